/*
 * Replaces a file as a whole by writing a temporary file and renaming it. The order is begin, one
 * or more writes, then commit or abandon; AtomicFile_Replace runs it for a single block. The
 * record carries the state between the calls: a non-empty temp tells that there is a temporary
 * file to clean up, and a recorded error makes the commit fail.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<unsigned> g_counter{0};

// A short name in the target's folder that no other writer uses: the target's
// own name may already be as long as a name can be.
void TempName(AtomicFile* file, unsigned attempt) {
  const unsigned long long now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const char* slash = std::strrchr(file->target, '/');
  // The folder part keeps its slash: "/data/a.txt" gives 6 and so "/data/". Staying in that folder
  // matters because rename cannot move a file across file systems.
  const int folder = slash ? int(slash - file->target) + 1 : 0;
  std::snprintf(file->temp, sizeof file->temp, "%.*s.tmp-%x-%06llx", folder, file->target, unsigned(getpid()),
                (now ^ (static_cast<unsigned long long>(g_counter.fetch_add(1)) << 20) ^ attempt) & 0xFFFFFFull);
}

int Fail(AtomicFile* file, int err) {
  // The first error is kept, as later ones may only follow from it.
  if (!file->error) file->error = err ? err : EIO;
  AtomicFile_Abandon(file);
  return 0;
}

}  // namespace

int FD_WriteAll(int fd, const void* bytes, size_t count) {
  const char* p = static_cast<const char*>(bytes);
  while (count > 0) {
    // A write may take less than asked: if 4 of 10 bytes go out, the loop continues with the other
    // 6.
    const ssize_t n = ::write(fd, p, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno ? errno : EIO;
    if (n == 0) return -1;
    p += n;
    count -= size_t(n);
  }
  return 0;
}

int AtomicFile_Begin(AtomicFile* file, const char* path, unsigned mode) {
  file->fd = -1;
  file->error = 0;
  file->temp[0] = 0;
  file->target[0] = 0;
  if (!path || !path[0]) {
    file->error = EINVAL;
    return 0;
  }
  if (std::strlen(path) >= sizeof file->target) {
    file->error = ENAMETOOLONG;
    return 0;
  }
  std::memcpy(file->target, path, std::strlen(path) + 1);
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    TempName(file, attempt);
    // O_EXCL refuses a name that exists, so another writer's file is never opened. Only that
    // refusal leads to a new name.
    int fd = ::open(file->temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(mode & 07777));
    if (fd >= 0) {
      file->fd = fd;
      return 1;
    }
    // The record must not keep a name it did not create, or a later abandon would delete someone
    // else's file.
    file->temp[0] = 0;
    if (errno != EEXIST) {
      file->error = errno;
      return 0;
    }
  }
  file->error = EEXIST;
  return 0;
}

int AtomicFile_WriteAll(AtomicFile* file, const void* bytes, size_t count) {
  if (!file->temp[0] || file->fd < 0) {
    if (!file->error) file->error = EBADF;
    return 0;
  }
  const int err = FD_WriteAll(file->fd, bytes, count);
  if (err == 0) return 1;
  if (!file->error) file->error = err > 0 ? err : ENOSPC;
  return 0;
}

int AtomicFile_Commit(AtomicFile* file) {
  if (!file->temp[0] || file->fd < 0 || file->error) return Fail(file, file->error ? file->error : EBADF);
  // The bytes must reach the disk before the rename; otherwise a crash could leave the target's
  // name on incomplete data.
  if (::fsync(file->fd) != 0) return Fail(file, errno);
  const int fd = file->fd;
  // Given up before the close, since Linux releases the descriptor even when close reports an
  // error, and Fail must not close it again.
  file->fd = -1;
  if (::close(fd) != 0) return Fail(file, errno);
  if (::rename(file->temp, file->target) != 0) return Fail(file, errno);
  // The temporary name is gone after the rename, so a later abandon finds nothing to do.
  file->temp[0] = 0;
  return 1;
}

void AtomicFile_Abandon(AtomicFile* file) {
  // A zeroed record holds no file: fd means something only beside a name.
  if (!file->temp[0]) return;
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  ::unlink(file->temp);
  file->temp[0] = 0;
}

int AtomicFile_Replace(const char* path, const void* bytes, size_t count, unsigned mode, int* error) {
  AtomicFile file;
  // After a failed begin temp is empty and the abandon below does nothing; after a failed write it
  // removes the file. A failed commit cleans up by itself.
  int ok = AtomicFile_Begin(&file, path, mode) && AtomicFile_WriteAll(&file, bytes, count);
  if (ok) ok = AtomicFile_Commit(&file);
  else AtomicFile_Abandon(&file);
  if (error) *error = ok ? 0 : file.error;
  return ok;
}
