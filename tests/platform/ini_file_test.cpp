/*
 * Checks the INI class first on text in memory, then on real files. Parse() or the path
 * constructor fills the object, the Write calls change it in memory, and Text() or UpdateFile()
 * gives the result. What the caller did not touch must come through in its old order.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"

namespace {
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

TEST(IniFile, IntegersInDecimalAndHex) {
  IniFile ini;
  // The default is 7, so a 7 below means the value was refused: the whole value must be a number
  // that fits 32 bits. $FFFFFFFF fits as a bit pattern and reads as -1.
  ini.Parse("[S]\na=0x1F\nb=$1F\nc=-12\nd=0X1f\ne=1.5\nf=12abc\ng=\nh=$FFFFFFFF\ni=99999999999\nj= 42 \n");
  struct { const char* key; int32_t want; } cases[] = {
      {"a", 31}, {"b", 31}, {"c", -12}, {"d", 31}, {"e", 7}, {"f", 7},
      {"g", 7}, {"h", -1}, {"i", 7}, {"j", 42}, {"missing", 7}};
  for (auto& c : cases) EXPECT_EQ(ini.ReadInteger("S", c.key, 7), c.want) << c.key;
}

TEST(IniFile, KeepsOrderForeignSectionsAndComments) {
  IniFile ini;
  ini.Parse("; head comment\n[Foreign]\nZ=1\n; keep me\nA=2\n[Mine]\nk=old\n");
  ini.WriteString("Mine", "k", "new");
  ini.WriteString("Mine", "later", "x");
  ini.WriteInteger("Added", "n", 1073742079);
  EXPECT_EQ(ini.Text(),
            "; head comment\n\n[Foreign]\nZ=1\n; keep me\nA=2\n\n[Mine]\nk=new\nlater=x\n\n[Added]\nn=1073742079\n\n");
  EXPECT_EQ(ini.ReadString("mine", "K", ""), "new");  // names ignore case
  // A byte order mark and CRLF line ends are dropped; blanks are trimmed around the key but kept
  // in the value.
  ini.Parse("\xEF\xBB\xBF[S]\r\n  spaced key =  value with blanks \r\n");
  EXPECT_EQ(ini.Sections(), std::vector<std::string>{"S"});
  EXPECT_EQ(ini.ReadString("S", "spaced key", ""), "  value with blanks ");
  // Cut at the line break, or "line2=3" would become a key of its own when read back.
  ini.WriteString("Mine", "bad", "line1\r\nline2=3");
  EXPECT_EQ(ini.ReadString("Mine", "bad", ""), "line1");
}

TEST(IniFile, UpdateFileWritesWholeFileWithMode0600) {
  TempDir dir;
  std::string path = dir / "s.ini";
  {
    // The inner scope closes the stream, so the text is on disk before IniFile loads it.
    std::ofstream out(path);
    out << "[Other]\nkeep=yes\n";
  }
  IniFile ini(path);
  EXPECT_EQ(ini.LoadError(), "");
  ini.WriteString("Mine", "v", "1");
  std::string err;
  ASSERT_TRUE(ini.UpdateFile(&err)) << err;
  EXPECT_EQ(ReadAll(path), "[Other]\nkeep=yes\n\n[Mine]\nv=1\n\n");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // no temporary file is left beside it
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(IniFile, FailedUpdateLeavesNothingAndReportsWhy) {
  IniFile ini("/nonexistent-folder-xut/s.ini");
  ini.WriteString("A", "b", "c");
  std::string err;
  EXPECT_FALSE(ini.UpdateFile(&err));
  EXPECT_NE(err.find("/nonexistent-folder-xut/s.ini"), std::string::npos);
}
