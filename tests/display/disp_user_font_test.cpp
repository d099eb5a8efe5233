// User fonts: a font file made by Python, loaded through an application file's
// reference into its slot and drawn as display font 10.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "runtime/appl_load.h"
#include "python_lines.h"
#include "devices/storage.h"
#include "disp_test_util.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "base/tool_settings.h"

namespace {

// Puts a complete and a shortened font file in a temporary directory, points the global
// ToolDirs.Fonts there and loads an application text that names both. Slot 0 must then hold the
// data while slot 1 stays empty, and the text AB is drawn on a page and compared pixel by pixel.
// The end puts ToolDirs back and frees the slots, as both outlive the test.
TEST(UserFonts, APythonMadeFontDrawsAsFont10AndACutOneLeavesItsSlotEmpty) {
  GuardedFrames frames;
  ResetDisplayWorld(frames, 320, 240);
  TempDir dir;
  const ToolDirectories saved = ToolDirs;
  StrCopyBounded(ToolDirs.Fonts, dir.path().c_str(), sizeof ToolDirs.Fonts);
  ASSERT_EQ(PythonScriptLines("tests/display/make_font.py", ("'" + (dir / "pyfont.fnt") + "'").c_str()),
            std::vector<std::string>{"56"});  // 8 + 2 characters of 12 rows of 2 bytes
  // 32 bytes are the 8 leading ones and a single character of 12 * 2 = 24.
  ASSERT_EQ(PythonScriptLines("tests/display/make_font.py", ("'" + (dir / "cut.fnt") + "' cut").c_str()),
            std::vector<std::string>{"32"});
  const std::string app = dir / "fonts.xut";
  std::ofstream(app, std::ios::binary) << "f ufont0 = \"pyfont\"\r\nf ufont1 = \"cut\"\r\n";
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, app.c_str(), nullptr, 0), 1);
  const UserFontSlot* slot = STOR_GetFontSlot(0);
  ASSERT_NE(slot->data, nullptr);
  EXPECT_EQ(slot->size, 56);
  EXPECT_STREQ(slot->name, "pyfont");
  EXPECT_EQ(STOR_GetFontSlot(1)->data, nullptr);  // shorter than its header says
  EXPECT_EQ(STOR_GetFontSlot(1)->size, 0);
  EXPECT_EQ(STOR_GetFontMemorySize(1), 56);

  DefinePage(0, "Fonts", 320, 240);
  DefineLine(0, 0, 40, 30, "AB").fn = 10;
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  // Each glyph is 10 pixels wide: A is the diagonal, so its rows 10 and 11 are blank, and B is its
  // first and last column, 10 and 19.
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool diagonal = x < 10 && x == y;
      const bool edges = x == 10 || x == 19;
      EXPECT_EQ(ShownPixel(40 + x, 30 + y) != 0, diagonal || edges) << x << "," << y;
    }
  ToolDirs = saved;
  STOR_FreeAllFontSlots();
}

}  // namespace
