// Files opened on a user's word: only regular files, never a wait on a FIFO;
// and files written over whole under the longest names a folder takes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fifo_watchdog.h"
#include "temp_dir.h"
#include "base/buffered_file.h"
#include "base/common_path.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

namespace {

TEST(RegularFile, OnlyRegularFilesOpenAndNothingWaits) {
  TempDir dir;
  const std::string file = dir / "plain.txt", folder = dir / "folder", fifo = dir / "fifo", missing = dir / "missing";
  std::ofstream(file) << "abc";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A device whose reads never end (some sandboxes make /dev/null a plain file).
  std::string device;
  for (const char* d : {"/dev/zero", "/dev/null", "/dev/full"}) {
    struct stat st {};
    if (device.empty() && stat(d, &st) == 0 && S_ISCHR(st.st_mode)) device = d;
  }
  struct Case {
    std::string path;
    int error;
  } cases[] = {
      {file, 0}, {folder, EISDIR}, {fifo, kErrNotRegularFile}, {device, kErrNotRegularFile}, {missing, ENOENT},
  };
  for (const Case& c : cases) {
    if (c.path.empty()) continue;
    int fd = -1, err = 0;
    EXPECT_TRUE(ReturnsWithoutWaitingOn(fifo, [&] {
      fd = OpenRegularFile(c.path.c_str(), O_RDONLY);
      err = fd < 0 ? errno : 0;
    })) << c.path;
    EXPECT_EQ(err, c.error) << c.path;
    if (fd >= 0) {
      // The descriptor is blocking again, as a plain open leaves it.
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
      close(fd);
    }
    // The stream, the whole-file read and the buffered file refuse the same.
    std::FILE* f = nullptr;
    std::string bytes;
    BufferedFile buffered;
    int readError = -1, opened = 0;
    EXPECT_TRUE(ReturnsWithoutWaitingOn(fifo, [&] {
      f = OpenRegularFileStream(c.path.c_str());
      ReadRegularFile(c.path.c_str(), &bytes, 1024, &readError);
      opened = BFILE_Open(&buffered, c.path.c_str(), BFILE_O_RDONLY);
    })) << c.path;
    EXPECT_EQ(f != nullptr, c.error == 0) << c.path;
    if (f) std::fclose(f);
    EXPECT_EQ(readError, c.error) << c.path;
    EXPECT_EQ(opened, c.error == 0 ? 1 : 0) << c.path;
    if (opened) BFILE_Close(&buffered);
    else EXPECT_EQ(int(buffered.last_error), c.error) << c.path;
  }
  std::string bytes;
  ASSERT_TRUE(ReadRegularFile(file.c_str(), &bytes, 3, nullptr));
  EXPECT_EQ(bytes, "abc");
  int error = 0;
  EXPECT_FALSE(ReadRegularFile(file.c_str(), &bytes, 2, &error));
  EXPECT_EQ(error, EFBIG);
  EXPECT_STREQ(OpenErrorText(kErrNotRegularFile), "not a regular file");
  EXPECT_STREQ(OpenErrorText(EISDIR), "Is a directory");
}

// The temporary file beside the target has a short name of its own, so the
// longest name the folder takes can be written over whole; a longer one says why.
TEST(RegularFile, LongestNamesAreWrittenOverWhole) {
  TempDir dir;
  const std::string name250 = std::string(246, 'n') + ".xut", name300 = std::string(296, 'n') + ".xut";
  const std::string path = dir / name250;
  std::ofstream(path) << "old";
  int error = -1;
  ASSERT_EQ(AtomicFile_Replace(path.c_str(), "new", 3, 0644, &error), 1) << error;
  std::ifstream written(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "new");
  EXPECT_EQ(AtomicFile_Replace((dir / name300).c_str(), "x", 1, 0644, &error), 0);
  EXPECT_EQ(error, ENAMETOOLONG);
  // Nothing is left behind: only the target is in the folder.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(FileNameLimitExceeded(dir.path().c_str(), name250.c_str()), 0);
  EXPECT_EQ(FileNameLimitExceeded(dir.path().c_str(), name300.c_str()), 255);
}

}  // namespace
