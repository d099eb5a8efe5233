// The remote terminal's text screen: printing into the cells and the RTF
// document read back by unrtf.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "devices/text_scr.h"

namespace {

// The string is as long as the screen is wide at that moment, so expected rows carry their
// trailing blanks: "one" on 10 columns reads back with seven of them.
std::string Row(int line) {
  std::string s;
  for (int x = 0; x < TextScr_Columns(); ++x) s += char(TextScr_Cell(x, line)->ch);
  return s;
}

class TextScrTest : public ::testing::Test {
 protected:
  // Size, colours and cursor belong to the module, not to a test object. Without a reset on both
  // sides, the 10-column screen of one test would carry over into the next.
  void SetUp() override { TextScr_ResetModule(); }
  void TearDown() override { TextScr_ResetModule(); }
  static std::pair<int, int> Cursor() {
    int x = -1, y = -1;
    TextScr_Cursor(&x, &y);
    return {x, y};
  }
};

struct PrintCase {
  const char* what;
  int column;         // cursor before printing
  std::string text;
  int wantColumn, wantLine;
  std::string row0;   // first row's first 12 cells afterwards ("" not checked)
};

TEST_F(TextScrTest, PrintCases) {
  const PrintCase cases[] = {
      {"tab at 3 to 8", 3, "\t", 8, 0, ""},
      {"tab at 8 to 16", 8, "\t", 16, 0, ""},
      {"tab at 78 writes two blanks", 78, "\t", 80, 0, ""},
      {"80 characters leave the column at 80", 0, std::string(80, 'a'), 80, 0, ""},
      {"the 81st wraps", 0, std::string(80, 'a') + "b", 1, 1, ""},
      {"CR and LF", 5, "ab\r\ncd", 2, 1, "     ab     "},
      {"LF keeps the column", 2, "x\ny", 4, 1, "  x         "},
      {"control characters are cells", 0, std::string("\x01z"), 2, 0, "\x01z          "},
  };
  for (const PrintCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cells outlive the iteration, and the blanks expected in row0 depend on this clearing.
    TextScr_Clear();
    TextScr_GotoXY(c.column, 0);
    TextScr_Print(c.text.c_str());
    EXPECT_EQ(Cursor(), std::make_pair(c.wantColumn, c.wantLine));
    if (!c.row0.empty()) {
      EXPECT_EQ(Row(0).substr(0, 12), c.row0);
    }
  }
  TextScr_Clear();
  TextScr_Print((std::string(80, 'a') + "b").c_str());
  EXPECT_EQ(char(TextScr_Cell(0, 1)->ch), 'b');
  // a later call first puts the cursor back on the last column
  TextScr_Clear();
  TextScr_Print(std::string(80, 'a').c_str());
  TextScr_Print("Z");
  // The first call left the column at 80, one past the last cell. Z therefore replaces the last
  // "a" at column 79 instead of wrapping, as it would if all 81 characters came in one call.
  EXPECT_EQ(char(TextScr_Cell(79, 0)->ch), 'Z');
  EXPECT_EQ(Cursor(), std::make_pair(80, 0));
}

TEST_F(TextScrTest, ScrollingColoursAndSize) {
  TextScr_SetSize(200, 1);
  // Both values are clamped: 200 columns to 128, and 1 line up to 2.
  EXPECT_EQ(TextScr_Columns(), 128);
  EXPECT_EQ(TextScr_Lines(), 2);
  TextScr_SetSize(10, 3);
  TextScr_SetTextColour(2);
  TextScr_SetBackColour(5);
  TextScr_Print("one\r\ntwo\r\nsix");
  TextScr_SetSize(10, 3);  // the same size again keeps the cells
  EXPECT_EQ(Row(0), "one       ");
  TextScr_SetReverse(1);
  // The cursor is on the last of three lines, so this line feed scrolls: "two" and "six" move up,
  // and a blank line enters in the swapped colours.
  TextScr_Print("\n");
  EXPECT_EQ(Row(0), "two       ");
  EXPECT_EQ(Row(2), "          ");
  EXPECT_EQ(TextScr_Cell(0, 2)->fg, 5);  // swapped while the reverse flag is set
  EXPECT_EQ(TextScr_Cell(0, 2)->bg, 2);
  EXPECT_EQ(TextScr_Cell(0, 1)->fg, 2);  // printed cells keep the colours
  TextScr_GotoXY(4, 1);
  TextScr_ClearToEnd();
  EXPECT_EQ(Row(1), "six       ");
  EXPECT_EQ(TextScr_Cell(4, 1)->fg, 2);  // no reverse for the end of the line
  EXPECT_EQ(Row(2), "          ");
  TextScr_GotoXY(99, -4);
  // On 10 columns, 99 is held to 9, and line -4 to 0.
  EXPECT_EQ(Cursor(), std::make_pair(9, 0));
}

TEST_F(TextScrTest, DocumentRenderedOnceAndReadBackByUnrtf) {
  TextScr_SetSize(12, 3);
  TextScr_Print("a\\b {c} d\r\n");
  TextScr_SetTextColour(4);
  TextScr_SetBackColour(1);
  TextScr_Print("red  on blue");
  TextScr_SetTextColour(0);
  TextScr_Print("\r\nblack");
  EXPECT_EQ(TextScr_RenderRtf(nullptr), 1);
  EXPECT_EQ(TextScr_RenderRtf(nullptr), 0);  // unchanged
  const std::string doc = TextScr_Document();
  EXPECT_EQ(doc.rfind("{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl", 0), 0u);
  EXPECT_NE(doc.find("\\red192\\green128\\blue0;\\red192\\green192\\blue192;}\r\n"), std::string::npos);
  EXPECT_NE(doc.find("\\pard\\plain\\cf8\\f2\\fs20 \\cf0 a\\\\b \\{c\\} d"), std::string::npos);  // colour 0 written
  EXPECT_NE(doc.find("\\cf4 \\highlight1 red"), std::string::npos);
  EXPECT_EQ(doc.substr(doc.size() - 16), "\\cf0\\cb0\r\n\\par }");

  TempDir dir;
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before unrtf opens it.
  std::ofstream(dir / "screen.rtf", std::ios::binary) << doc;
  FILE* pipe = popen(("unrtf --text '" + (dir / "screen.rtf") + "' 2>/dev/null").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  char buf[256];
  bool body = false;
  while (std::fgets(buf, sizeof buf, pipe)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Storing comes before the separator check, so the dashed line itself is left out and lines[0]
    // is the first screen row.
    if (body) lines.push_back(line);
    if (line.rfind("-----", 0) == 0) body = true;
  }
  // The status is also nonzero when the shell cannot find unrtf, so the test needs that program
  // installed.
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_GE(lines.size(), 3u);
  // unrtf gives runs of blanks as one; the characters themselves come back whole
  auto squeezed = [](std::string s) {
    std::string out;
    for (char c : s)
      if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  };
  for (int y = 0; y < 3; ++y) EXPECT_EQ(squeezed(lines[size_t(y)]), squeezed(Row(y))) << y;
  // The loop compares document with cells; this literal ties row 0 to the printed text as well.
  EXPECT_EQ(squeezed(lines[0]), "a\\b {c} d");
}

}  // namespace
