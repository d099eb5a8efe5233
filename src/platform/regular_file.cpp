/*
 * Opens a file first and checks its kind on the descriptor afterwards. The stream and whole-file
 * readers both build on OpenRegularFile and pass its errno on.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys_error.h"

int OpenRegularFile(const char* path, int flags, unsigned mode) {
  if (!path || !path[0]) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    // O_NOCTTY keeps a terminal named by the path from becoming the controlling terminal before
    // the kind check refuses it.
    fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode_t(mode & 07777));
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  int err = 0;
  if (::fstat(fd, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = kErrNotRegularFile;
  else if (!(flags & O_NONBLOCK)) {
    // Only the flag added here is taken away; a caller that asked for O_NONBLOCK keeps it.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err) {
    ::close(fd);
    // Set after close, which may change errno itself.
    errno = err;
    return -1;
  }
  return fd;
}

std::FILE* OpenRegularFileStream(const char* path) {
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

int ReadRegularFile(const char* path, std::string* bytes, size_t limit, int* error) {
  if (error) *error = 0;
  if (bytes) bytes->clear();
  const int fd = OpenRegularFile(path, O_RDONLY);
  int err = fd < 0 ? errno : 0;
  std::string data;
  char block[65536];
  while (!err) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno;
    if (n <= 0) break;
    // Checked before appending, so data never grows past the limit; a file of exactly limit bytes
    // passes.
    if (data.size() + size_t(n) > limit) err = EFBIG;
    else data.append(block, size_t(n));
  }
  if (fd >= 0) ::close(fd);
  if (err) {
    if (error) *error = err;
    return 0;
  }
  // The caller's string is filled only after a complete read and stays empty on failure.
  if (bytes) bytes->swap(data);
  return 1;
}

const char* OpenErrorText(int error) {
  return error == kErrNotRegularFile ? "not a regular file" : FormatSystemErrorText(error);
}
