/*
 * Takes a named lock for one user by holding flock on a small file. The result is 1 when the lock
 * was taken, 0 when it is already held, even by this process, and -1 on an error.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {
std::string LockFilePath(const char* name) {
  std::string clean;
  // Keeps the name a single path component: "a/b" becomes "a_b".
  for (const char* p = name; *p; ++p) clean += (*p == '/' || *p == '\\') ? '_' : *p;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + clean + ".lock";
  // /tmp is shared, so the user id keeps different users' locks apart.
  return "/tmp/" + clean + "-" + std::to_string(getuid()) + ".lock";
}
}  // namespace

int NamedMutex_Acquire(const char* name) {
  if (!name || !*name) return -1;
  std::string path = LockFilePath(name);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? 0 : -1;
  }
  return 1;  // the descriptor stays open: the lock lives until the process ends
}
