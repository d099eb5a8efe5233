/*
 * Exchanges datagrams between processes over Unix sockets whose file names are built from a
 * number. Opening binds the socket of one number, and sending builds the path of another number in
 * the same way. Receiving hands back the sender's address, which DgramLink_SendToAddress can
 * answer. The filter on the sender's user relies on the kernel attaching credentials, which
 * DgramLink_Open switches on.
 */
#include "platform/dgram_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool DgramLink_Path(int64_t id, char* out, size_t size) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  // A relative folder would depend on the working directory, and two processes could then build
  // different paths for the same number.
  if (!dir || dir[0] != '/') return false;
  int n = std::snprintf(out, size, "%s/panelwright-link-%lld", dir, static_cast<long long>(id));
  // snprintf returns the length it wanted, so a result of size or more means the path was cut. It
  // must also fit a socket address, even if the caller's buffer is larger.
  return n > 0 && size_t(n) < size && size_t(n) < sizeof(sockaddr_un::sun_path);
}

namespace {
bool MakeAddress(int64_t id, DgramAddress* a) {
  std::memset(a, 0, sizeof *a);
  a->addr.sun_family = AF_UNIX;
  if (!DgramLink_Path(id, a->addr.sun_path, sizeof a->addr.sun_path)) return false;
  a->length = socklen_t(offsetof(sockaddr_un, sun_path) + std::strlen(a->addr.sun_path) + 1);
  return true;
}
}  // namespace

int DgramLink_Open(int64_t id) {
  DgramAddress a;
  if (!MakeAddress(id, &a)) return -1;
  struct stat st;
  // Only a leftover socket of our own user is removed.
  if (lstat(a.addr.sun_path, &st) == 0) {
    // lstat examines a symbolic link itself, so a link at this path is refused instead of
    // followed.
    if (!S_ISSOCK(st.st_mode) || st.st_uid != getuid()) return -1;
    // bind fails while the file exists, even when no process holds the socket any more.
    unlink(a.addr.sun_path);
  }
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  // Credentials are switched on before bind gives the socket its address, so no datagram can
  // arrive earlier without them.
  if (setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0 || chmod(a.addr.sun_path, 0600) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void DgramLink_Close(int fd, int64_t id) {
  // A failed open owns no endpoint, so the file, which may be another process's, is left alone.
  if (fd < 0) return;
  close(fd);
  char path[sizeof(sockaddr_un::sun_path)];
  if (DgramLink_Path(id, path, sizeof path)) unlink(path);
}

int DgramLink_SendToAddress(int fd, const DgramAddress& to, const void* data, size_t length) {
  if (fd < 0) return EBADF;
  ssize_t n;
  do n = sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to.addr), to.length);
  while (n < 0 && errno == EINTR);
  if (n < 0) return errno ? errno : EIO;
  return size_t(n) == length ? 0 : EMSGSIZE;
}

int DgramLink_SendTo(int fd, int64_t id, const void* data, size_t length) {
  DgramAddress a;
  if (!MakeAddress(id, &a)) return ENOENT;
  return DgramLink_SendToAddress(fd, a, data, length);
}

long DgramLink_Receive(int fd, void* buffer, size_t size, int waitMs, DgramAddress* from) {
  if (fd < 0) return -1;
  // The end time is fixed once, so dropped datagrams and interrupted waits do not extend it. Even
  // with waitMs 0 the socket is read once before the time is checked.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    DgramAddress src;
    std::memset(&src, 0, sizeof src);
    iovec iov{buffer, size};
    // The control macros read headers in place, hence the alignment.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_name = &src.addr;
    msg.msg_namelen = sizeof src.addr;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n >= 0) {
      const ucred* cred = nullptr;
      for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
          cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
      if (cred && cred->uid == getuid() && !(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        src.length = msg.msg_namelen;
        src.pid = int32_t(cred->pid);
        if (from) *from = src;
        return long(n);
      }
      continue;  // another user's, or cut short: dropped
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    // Rounded down to whole milliseconds, so less than 1 ms left ends the wait.
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left <= 0) return -1;
    pollfd p{fd, POLLIN, 0};
    // The result is not needed: the next recvmsg shows whether something came.
    poll(&p, 1, left);
  }
}
