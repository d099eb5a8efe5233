/*
 * Checks which names may be joined to a root folder, how the joined path is written, and what
 * happens when it does not fit or when symbolic links lead elsewhere. IsConfinedName judges the
 * text of a name alone, while JoinConfinedPath also looks at the links on disk.
 */
#include "base/common_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <string>

#include "temp_dir.h"

TEST(CommonPath, NamesThatStayBelowTheirFolder) {
  const struct {
    const char* name;
    int confined;
  } cases[] = {
      {"a/b.txt", 1}, {"a\\b", 1}, {"...", 1}, {"a/..b", 1}, {"a..b", 1}, {"..a/b", 1}, {"a/", 1}, {"./a", 1},
      {"bild\xF8.bmp", 1},  // bytes of the code page are letters
      {"..", 0}, {"../x", 0}, {"..\\x", 0}, {"a/../../x", 0}, {"a/..", 0}, {"a\\..\\b", 0},
      {"/etc/passwd", 0}, {"\\x", 0}, {"C:\\x", 0}, {"c:x", 0}, {"a:stream", 0},
      {"", 0}, {"a\x01" "b", 0}, {"a\tb", 0}, {"a\x7F", 0},
  };
  // Both separators count on each platform. Dots matter only as a whole component: "a..b" passes,
  // but "a/.." is refused although it would end at the root itself.
  for (const auto& c : cases) EXPECT_EQ(IsConfinedName(c.name), c.confined) << '"' << c.name << '"';
  EXPECT_EQ(IsConfinedName(nullptr), 0);
}

TEST(CommonPath, JoinedBelowTheRoot) {
  const struct {
    const char* root;
    const char* name;
    const char* path;  // "" when refused
  } cases[] = {
      {"/data/storage", "icons\\a.bmp", "/data/storage/icons/a.bmp"},
      {"/data/", "a", "/data/a"},
      {"D:\\inc", "x.h", "D:/inc/x.h"},  // the root is trusted, only its separators change
      {"", "a/b", "a/b"},
      {nullptr, "a", "a"},
      {"/data", "../a", ""},
      {"/data", "/a", ""},
  };
  for (const auto& c : cases) {
    // The old text shows that a refusal empties the output as well as returning 0.
    char out[64] = "old";
    EXPECT_EQ(JoinConfinedPath(out, sizeof out, c.root, c.name), int(std::string(c.path).size())) << c.name;
    EXPECT_STREQ(out, c.path) << c.name;
  }
}

TEST(CommonPath, JoinedPathIsBoundedByTheOutput) {
  char out[8];
  // Seven characters and the terminating zero fill the 8 bytes exactly.
  EXPECT_EQ(JoinConfinedPath(out, sizeof out, "root", "ab"), 7);
  EXPECT_STREQ(out, "root/ab");
  EXPECT_EQ(JoinConfinedPath(out, sizeof out, "root", "abc"), 0);  // one byte too many
  EXPECT_STREQ(out, "");
  EXPECT_EQ(JoinConfinedPath(out, 4, "", "abcd"), 0);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(JoinConfinedPath(nullptr, 8, "root", "a"), 0);
  EXPECT_EQ(JoinConfinedPath(out, 0, "root", "a"), 0);
}

TEST(CommonPath, LinksOutOfTheRootAreRefused) {
  TempDir dir;
  const std::string root = dir / "root";
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
  std::ofstream(dir / "outside.txt") << "x";
  ASSERT_EQ(::symlink((dir / "outside.txt").c_str(), (root + "/out.txt").c_str()), 0);
  ASSERT_EQ(::symlink(dir.path().c_str(), (root + "/up").c_str()), 0);
  ASSERT_EQ(::symlink("sub", (root + "/down").c_str()), 0);
  // The target does not exist, so the link must be judged by where it points: creating a file
  // through it would put that file beside the root.
  ASSERT_EQ(::symlink("../missing.txt", (root + "/dangling").c_str()), 0);
  const struct {
    const char* name;
    bool allowed;
  } cases[] = {
      {"new.txt", true},     {"sub/new.txt", true}, {"down/new.txt", true}, {"out.txt", false},
      {"up/outside.txt", false}, {"up/new.txt", false}, {"dangling", false},
  };
  char out[512];
  // A file that does not exist yet is allowed, as long as its folder, with links followed, lies
  // below the root.
  for (const auto& c : cases) EXPECT_EQ(JoinConfinedPath(out, sizeof out, root.c_str(), c.name) > 0, c.allowed) << c.name;
}
