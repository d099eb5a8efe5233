// Files written over whole: a disk that fills up in the middle of the write, or a
// rename that fails, leaves the old file byte for byte and nothing beside it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "disk_full.h"
#include "base/buffered_file.h"
#include "project/page_gallery.h"
#include "project/tool_module.h"
#include "appl_builder.h"

using namespace fixture;

namespace {

// Returns bare names without descending into subfolders. The order is that of the directory
// iterator, which is unspecified, so a caller expecting several names has to sort.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

// Builds the same 7085 bytes on each call, so tests can compare with a fresh copy instead of
// keeping one. The loop runs past the size and resize cuts the last line.
std::string OldBytes() {
  std::string old;
  for (int i = 0; old.size() < 7085; ++i) old += "; old application line " + std::to_string(i) + "\r\n";
  old.resize(7085);
  return old;
}

// Gives writers with different return conventions one shape, so the same test body can run over
// them all.
struct Writer {
  const char* name;
  std::function<bool(const std::string&)> write;  // true when it reports success
};

// SaveProgramFile reports success as 1 and WritePageGalleryFile as 0; the lambdas turn both into
// true. A new writer added here is covered by both tests that loop over the list.
const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"application file", [](const std::string& p) { return SaveProgramFile(p.c_str(), SAVE_MASK_ALL) == 1; }},
      {"page gallery file", [](const std::string& p) { return WritePageGalleryFile(p.c_str(), &eep_pages[0], nullptr) == 0; }},
      {"buffered file in replace mode",
       [](const std::string& p) {
         static BufferedFile f;
         if (!BFILE_Create(&f, p.c_str(), BFILE_CREATE_REPLACE)) return false;
         const std::string text(20000, 'n');
         BFILE_Write(&f, text.data(), int32_t(text.size()));
         // The result of BFILE_Write is not looked at, so a write that failed earlier has to show
         // up in the result of the close.
         return BFILE_Close(&f) == 1;
       }},
  };
  return writers;
}

class FileReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildDemoApplication();
    // Drops the messages of the build, so that a test finds only its own in the log.
    DrainLog();
    // The counter gives each test of this run a folder of its own, so the file lists hold nothing
    // from another test.
    folder_ = TempPath(("replace-" + std::to_string(counter_++)).c_str());
    std::filesystem::create_directories(folder_);
    target_ = folder_ + "/target.xut";
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the test body starts.
    std::ofstream(target_, std::ios::binary) << OldBytes();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  static inline int counter_ = 0;
  std::string folder_, target_;
};

TEST_F(FileReplace, DiskFullMidWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    bool ok;
    {
      // The limit lasts as long as this object. The inner block ends it before the files are read
      // back and the second write is tried.
      DiskFullAt full(500);
      ok = w.write(target_);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(OldBytes(), ReadFile(target_));
    EXPECT_EQ(std::vector<std::string>{"target.xut"}, FilesIn(folder_));
    // With room the same writer replaces the file, and only the file is there.
    ASSERT_TRUE(w.write(target_));
    const std::string written = ReadFile(target_);
    EXPECT_GT(written.size(), 500u) << "the limit lies inside the write";
    EXPECT_NE(OldBytes(), written);
    EXPECT_EQ(std::vector<std::string>{"target.xut"}, FilesIn(folder_));
    // Puts the old content back for the next writer in the loop.
    std::ofstream(target_, std::ios::binary) << OldBytes();
  }
}

TEST_F(FileReplace, FailedRenameRemovesTheTemporaryFile) {
  // A folder with something in it cannot be replaced by a file.
  const std::string blocked = folder_ + "/blocked";
  std::filesystem::create_directories(blocked + "/inside");
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.name);
    EXPECT_FALSE(w.write(blocked));
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
    std::vector<std::string> names = FilesIn(folder_);
    // Needed because the expected list below is in alphabetical order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"blocked", "target.xut"}), names);
  }
}

TEST_F(FileReplace, FailedApplicationSaveKeepsTheModifiedMarkAndSaysSo) {
  ApplicationModified = 1;
  {
    DiskFullAt full(1000);
    EXPECT_EQ(0, SaveProgramFile(target_.c_str(), SAVE_MASK_ALL));
  }
  // The changes are still unsaved, so the mark must survive the failed save.
  EXPECT_EQ(1, ApplicationModified);
  bool reported = false;
  for (const std::string& l : LogLines()) reported |= l.find("Could not write \"" + target_ + "\"") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST_F(FileReplace, WriteFileStringReportsAShortWrite) {
  const int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  const std::string text(3000, 'w');
  EXPECT_EQ(3000, WriteFileString(fd, text.c_str()));
  {
    // The limit counts from the start of the file: the first write took 3000 of the 4000 bytes.
    DiskFullAt full(4000);
    EXPECT_EQ(-1, WriteFileString(fd, text.c_str())) << "1000 of 3000 bytes fit";
  }
  ::close(fd);
  EXPECT_EQ(-1, WriteFileString(-1, "x"));
}

}  // namespace
