/*
 * Wraps POSIX IPv4 sockets so that callers see Windows Sockets codes. Fail translates errno and
 * keeps the code in a per-thread variable, so it has to be fetched on the thread that made the
 * call. Addresses travel as four bytes in network order and ports in host order; MakeAddress and
 * TakeAddress convert between these and sockaddr_in. The own-address lookup has separate,
 * process-wide state: an injected address, the last lookup code and a flag that limits its message
 * to one until the module is reset.
 */
#include "platform/wsock.h"

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>


namespace {

// A successful call leaves the old code here, so it means something only right after a call that
// reported failure.
thread_local int t_lastError = 0;
std::atomic<bool> g_started{false};
std::atomic<bool> g_lookupReported{false};
std::atomic<int> g_lookupError{0};
// Guards the flag and the address bytes together, so a lookup cannot see a half-written address.
std::mutex g_injectLock;
bool g_injected = false;
uint8_t g_injectedAddress[4];

// One pair of the table below. Several errno values may share a code. EAGAIN and EWOULDBLOCK are
// the same number on Linux, which does no harm because both give 10035 and the search stops at the
// first match.
struct ErrnoCode {
  int err;
  int code;
};
// errno values and their Windows Sockets counterparts.
constexpr ErrnoCode kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},          {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},          {ENFILE, 10024},
    {EAGAIN, 10035},       {EWOULDBLOCK, 10035},     {EINPROGRESS, 10035},     {EALREADY, 10037},
    {ENOTSOCK, 10038},     {EDESTADDRREQ, 10039},    {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046}, {EAFNOSUPPORT, 10047},    {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},     {ENETUNREACH, 10051},     {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {EPIPE, 10054},           {ENOBUFS, 10055},         {ENOMEM, 10055},
    {EISCONN, 10056},      {ENOTCONN, 10057},        {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},    {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},       {EUSERS, 10068},
    {EDQUOT, 10069},       {ESTALE, 10070},          {EREMOTE, 10071},
};

// The standard texts of the Windows Sockets codes, without a full stop.
struct ErrorText {
  int code;
  const char* text;
};
// Wider than the errno table: 10093, for example, has no errno counterpart there, and the 11001 to
// 11004 texts belong to name lookups.
constexpr ErrorText kTexts[] = {
    {10004, "A blocking call was interrupted"},
    {10009, "The file handle given is not valid"},
    {10013, "Access to the socket was refused by its access permissions"},
    {10014, "A pointer argument of the call was not a valid address"},
    {10022, "An invalid argument was supplied"},
    {10024, "Too many open sockets"},
    {10035, "A non-blocking socket operation could not be completed immediately"},
    {10036, "A blocking operation is currently executing"},
    {10037, "An operation is already in progress on this non-blocking socket"},
    {10038, "An operation was attempted on something that is not a socket"},
    {10039, "A destination address is required for this operation"},
    {10040, "A datagram was larger than the buffer given for it, or than the largest message allowed"},
    {10041, "The protocol does not support the socket type"},
    {10042, "An unknown or unsupported option or level was given"},
    {10043, "The protocol is not supported or not configured"},
    {10044, "The socket type is not supported in this address family"},
    {10045, "The operation is not supported for this type of object"},
    {10046, "The protocol family is not supported or not configured"},
    {10047, "An address of a family the protocol does not support was used"},
    {10048, "Only one usage of each socket address (protocol/network address/port) is normally permitted"},
    {10049, "The requested address is not valid in its context"},
    {10050, "The network is down"},
    {10051, "The network cannot be reached"},
    {10052, "The connection was broken by keep-alive activity while an operation was in progress"},
    {10053, "An established connection was aborted by the software in your host machine"},
    {10054, "An existing connection was forcibly closed by the remote host"},
    {10055, "No buffer space was available or a queue was full"},
    {10056, "A connect request was made on an already connected socket"},
    {10057, "The socket is not connected and no address was given"},
    {10058, "Sending or receiving is not allowed after the socket was shut down"},
    {10059, "Too many references to a kernel object"},
    {10060, "A connection attempt failed because the connected party did not respond in time"},
    {10061, "No connection could be made for various possible reasons"},
    {10062, "A name could not be translated"},
    {10063, "A name or a host name was too long"},
    {10064, "The destination host is down"},
    {10065, "A socket operation was attempted to an unreachable host"},
    {10066, "A directory that is not empty cannot be removed"},
    {10067, "Too many processes use the socket library"},
    {10068, "The user quota was exceeded"},
    {10069, "The disk quota was exceeded"},
    {10070, "The file handle refers to something that is no longer available"},
    {10071, "The item is not available locally"},
    {10091, "The network subsystem is not ready"},
    {10092, "The requested socket library version is not supported"},
    {10093, "The socket library was not started"},
    {10101, "The other side is closing the connection gracefully"},
    {10102, "No more results can be returned"},
    {10103, "The call was cancelled"},
    {10104, "The procedure call table is not valid"},
    {10105, "The service provider is not valid"},
    {10106, "The service provider could not be loaded or initialised"},
    {10107, "A system call that should never fail failed"},
    {10108, "No such service is known"},
    {10109, "The class type was not found"},
    {10110, "No more results can be returned"},
    {10111, "The call was cancelled"},
    {10112, "The database query was refused"},
    {11001, "No such host is known"},
    {11002, "The host name could not be resolved now; try again later"},
    {11003, "A non-recoverable error occurred during the name lookup"},
    {11004, "The name is valid, but no data of the requested type was found"},
};

// Must run straight after the failed call, before anything else can change errno.
int Fail() {
  t_lastError = WSock_ErrorFromErrno(errno);
  return -1;
}
// 0 for a call that succeeded, else -1 with the code kept.
int Result(int r) { return r < 0 ? Fail() : 0; }

// A null address leaves sin_addr zero, which is INADDR_ANY, so WSock_Bind with null binds to all
// local addresses. The four bytes are in network order already and are copied as they stand; only
// the port is converted.
sockaddr_in MakeAddress(const uint8_t address[4], uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  if (address) std::memcpy(&sa.sin_addr.s_addr, address, 4);
  return sa;
}

void TakeAddress(const sockaddr_in& sa, uint8_t address[4], uint16_t* port) {
  if (address) std::memcpy(address, &sa.sin_addr.s_addr, 4);
  if (port) *port = ntohs(sa.sin_port);
}

int SetIntOption(int sock, int level, int name, int value) {
  return Result(setsockopt(sock, level, name, &value, sizeof value));
}

// The first IPv4 interface that is up and not loopback.
bool InterfaceAddress(uint8_t out[4]) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
    // An entry without an address has a null ifa_addr, so that is tested before the family.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    std::memcpy(out, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr, 4);
    found = true;
  }
  freeifaddrs(list);
  return found;
}

// A datagram's message header with room for one IP_PKTINFO record.
struct PacketInfoControl {
  // The CMSG macros treat these bytes as a cmsghdr, for which a plain char array need not be
  // aligned.
  alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(in_pktinfo))];
};
// The returned header only points at the caller's address, iovec and control buffer, so all three
// must outlive the sendmsg or recvmsg call. The full msg_controllen tells recvmsg how much room
// there is, and lets CMSG_FIRSTHDR find the first record when sending.
msghdr PacketInfoMessage(sockaddr_in* address, iovec* data, PacketInfoControl* control) {
  msghdr msg{};
  msg.msg_name = address;
  msg.msg_namelen = sizeof *address;
  msg.msg_iov = data;
  msg.msg_iovlen = 1;
  msg.msg_control = control->bytes;
  msg.msg_controllen = sizeof control->bytes;
  return msg;
}

std::atomic<void (*)(int, const char*)> g_messageHook{nullptr};

void ReportLookupOnce(const char* host) {
  // exchange sets the flag and gives its old value in one step, so when several threads fail at
  // once only one reports.
  if (g_lookupReported.exchange(true)) return;
  char text[300];
  // An empty name means that gethostname itself failed. The longest other text is 22 + 250 + 11 =
  // 283 characters, which fits into the buffer.
  if (!host[0])
    std::snprintf(text, sizeof text, "WSock: gethostname() failed !");
  else
    std::snprintf(text, sizeof text, "WSock: gethostbyname(\"%.250s\") failed !", host);
  // Loaded once, so the hook cannot become null between the test and the call. The flag is already
  // taken here, so a hook must be installed before the first failing lookup to get the message.
  if (auto hook = g_messageHook.load()) hook(63, text);
}

}  // namespace

void WSock_SetMessageHook(void (*hook)(int level, const char* text)) { g_messageHook = hook; }

int WSock_GetLastError() { return t_lastError; }

int WSock_ErrorFromErrno(int err) {
  for (const ErrnoCode& e : kErrnoCodes)
    if (e.err == err) return e.code;
  return err;
}

int WSock_ErrorFromLookup(int lookupResult) {
  switch (lookupResult) {
    case 0: return 0;
    case EAI_NONAME: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    // The real cause is in errno, so this function has to be called before errno can change.
    case EAI_SYSTEM: return WSock_ErrorFromErrno(errno);
#ifdef EAI_NODATA
    // This code and EAI_ADDRFAMILY are extensions to POSIX that a C library may leave out, hence
    // the guards.
    case EAI_NODATA: return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY: return WSANO_DATA;
#endif
    // Takes EAI_FAIL and the rest, such as EAI_MEMORY.
    default: return WSANO_RECOVERY;
  }
}

// The result is a string literal and stays valid. FormatSystemErrorText takes null as the sign to
// ask strerror_r instead.
const char* WSock_ErrorText(int code) {
  for (const ErrorText& e : kTexts)
    if (e.code == code) return e.text;
  return nullptr;
}

int WSock_Startup() {
  g_started = true;  // POSIX sockets need no start-up
  return 1;
}
int WSock_IsStarted() { return g_started ? 1 : 0; }

int WSock_Socket(int kind) {
  // Any kind other than WSOCK_TCP gives a datagram socket. SOCK_CLOEXEC is set at creation, so a
  // program started by another thread at that moment cannot inherit the descriptor.
  int s = kind == WSOCK_TCP ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                            : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return s < 0 ? Fail() : s;
}

// A negative descriptor counts as closed already, so the result of a failed WSock_Socket may be
// passed in.
int WSock_Close(int sock) { return sock < 0 ? 0 : Result(close(sock)); }

int WSock_WakePair(int out[2]) {
  if (!out) return -1;
  // Set beforehand because Linux leaves the array alone when socketpair fails.
  out[0] = out[1] = -1;
  return Result(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, out));
}

int WSock_SetNonBlocking(int sock, int on) {
  // F_SETFL replaces the whole set of status flags, so the present ones are read first and only
  // O_NONBLOCK is changed.
  int flags = fcntl(sock, F_GETFL);
  if (flags < 0) return Fail();
  flags = on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
  return Result(fcntl(sock, F_SETFL, flags));
}

int WSock_SetBroadcast(int sock, int on) { return SetIntOption(sock, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }
int WSock_SetNoDelay(int sock, int on) { return SetIntOption(sock, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }
int WSock_SetReuseAddress(int sock, int on) { return SetIntOption(sock, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }
int WSock_SetReceiveBufferSize(int sock, int bytes) { return SetIntOption(sock, SOL_SOCKET, SO_RCVBUF, bytes); }

int WSock_SendBufferSize(int sock) {
  int value = 0;
  socklen_t len = sizeof value;
  if (getsockopt(sock, SOL_SOCKET, SO_SNDBUF, &value, &len) != 0) return Fail();
  return value;
}

int WSock_Bind(int sock, const uint8_t address[4], uint16_t port) {
  sockaddr_in sa = MakeAddress(address, port);
  return Result(bind(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

// Failure gives 0 and leaves the kept error code alone. After a bind to port 0 this returns the
// port the system chose.
uint16_t WSock_LocalPort(int sock) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

int WSock_Listen(int sock, int backlog) { return Result(listen(sock, backlog)); }

int WSock_Accept(int sock, uint8_t peer[4], uint16_t* peerPort) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // On Linux the new socket does not inherit O_NONBLOCK from the listener, so it starts out
  // blocking here.
  int s = accept4(sock, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
  if (s < 0) return Fail();
  TakeAddress(sa, peer, peerPort);
  return s;
}

int WSock_AcceptNonBlocking(int sock, uint8_t peer[4], uint16_t* peerPort) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  int s = accept4(sock, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (s < 0) return Fail();
  TakeAddress(sa, peer, peerPort);
  return s;
}

// EINPROGRESS becomes 10035 through the table. The caller can then wait for WSOCK_WRITABLE with
// WSock_Poll and get the outcome from WSock_PendingError.
int WSock_Connect(int sock, const uint8_t address[4], uint16_t port) {
  sockaddr_in sa = MakeAddress(address, port);
  return Result(connect(sock, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
}

int WSock_PendingError(int sock) {
  int value = 0;
  socklen_t len = sizeof value;
  // Reading SO_ERROR also clears it, so the outcome can be fetched once. A failure of getsockopt
  // itself is returned as a code too, and t_lastError is not set.
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &value, &len) != 0) return WSock_ErrorFromErrno(errno);
  return value ? WSock_ErrorFromErrno(value) : 0;
}

int WSock_Send(int sock, const void* data, int length) {
  // A negative length would become a huge size_t.
  if (length < 0) length = 0;
  // With MSG_NOSIGNAL a broken connection gives EPIPE, reported as 10054, in place of the signal.
  // A stream may take fewer bytes than asked, so the caller has to compare the result with length.
  ssize_t n = send(sock, data, size_t(length), MSG_NOSIGNAL);
  return n < 0 ? Fail() : int(n);
}

int WSock_SendPair(int sock, const void* first, int firstLength, const void* second, int secondLength) {
  // iovec has one non-const pointer for both directions, hence the casts; sendmsg only reads the
  // data.
  iovec parts[2] = {{const_cast<void*>(first), size_t(firstLength > 0 ? firstLength : 0)},
                    {const_cast<void*>(second), size_t(secondLength > 0 ? secondLength : 0)}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = 2;
  // The count runs over both pieces: with a head of 4 bytes and a body of 10, a result of 6 means
  // the head and two body bytes were sent.
  ssize_t n = sendmsg(sock, &msg, MSG_NOSIGNAL);
  return n < 0 ? Fail() : int(n);
}

int WSock_SendTo(int sock, const void* data, int length, const uint8_t address[4], uint16_t port) {
  if (length < 0) length = 0;
  sockaddr_in sa = MakeAddress(address, port);
  ssize_t n = sendto(sock, data, size_t(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return n < 0 ? Fail() : int(n);
}

int WSock_Recv(int sock, void* buffer, int size) {
  // A size of zero or less, or an empty datagram, also gives 0, so 0 means a closed peer only for
  // a stream read with a positive size.
  ssize_t n = recv(sock, buffer, size_t(size > 0 ? size : 0), 0);
  return n < 0 ? Fail() : int(n);
}

int WSock_RecvFrom(int sock, void* buffer, int size, uint8_t from[4], uint16_t* fromPort) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  // A datagram longer than size is cut to it, and the rest is lost without an error.
  ssize_t n = recvfrom(sock, buffer, size_t(size > 0 ? size : 0), 0, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) return Fail();
  TakeAddress(sa, from, fromPort);
  return int(n);
}

int WSock_PeerName(int sock, uint8_t address[4], uint16_t* port) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (getpeername(sock, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    // Called for the code it keeps; its -1 is dropped because this function reports failure as 0.
    Fail();
    return 0;
  }
  TakeAddress(sa, address, port);
  return 1;
}

// Ends only the sending half: the peer reads the end of the stream, while WSock_Recv still
// delivers what the peer sends.
int WSock_ShutdownSend(int sock) { return Result(shutdown(sock, SHUT_WR)); }

int WSock_SetPacketInfo(int sock, int on) { return SetIntOption(sock, IPPROTO_IP, IP_PKTINFO, on ? 1 : 0); }

int WSock_RecvFromInterface(int sock, void* buffer, int size, uint8_t from[4], uint16_t* fromPort, int* ifIndex,
                            uint8_t local[4]) {
  sockaddr_in sa{};
  iovec iov{buffer, size_t(size > 0 ? size : 0)};
  PacketInfoControl control{};
  msghdr msg = PacketInfoMessage(&sa, &iov, &control);
  ssize_t n = recvmsg(sock, &msg, 0);
  if (n < 0) return Fail();
  TakeAddress(sa, from, fromPort);
  // Cleared first, so a datagram without an IP_PKTINFO record, as when WSock_SetPacketInfo was not
  // switched on, gives index 0 and address 0.0.0.0.
  if (ifIndex) *ifIndex = 0;
  if (local) std::memset(local, 0, 4);
  // recvmsg has set msg_controllen to the bytes it filled, which bounds this walk.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
    in_pktinfo info;
    // Copied, not cast, because CMSG_DATA need not be aligned for in_pktinfo.
    std::memcpy(&info, CMSG_DATA(c), sizeof info);
    if (ifIndex) *ifIndex = info.ipi_ifindex;
    // ipi_addr would be the destination in the packet's header, which for a broadcast is the
    // broadcast address.
    if (local) std::memcpy(local, &info.ipi_spec_dst.s_addr, 4);
  }
  return int(n);
}

int WSock_SendToInterface(int sock, const void* data, int length, const uint8_t address[4], uint16_t port,
                          int ifIndex, const uint8_t source[4]) {
  sockaddr_in sa = MakeAddress(address, port);
  iovec iov{const_cast<void*>(data), size_t(length > 0 ? length : 0)};
  PacketInfoControl control{};
  msghdr msg = PacketInfoMessage(&sa, &iov, &control);
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  // CMSG_LEN counts header and data without the trailing padding that CMSG_SPACE adds to the
  // buffer size.
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  // A zero index, or a null source that leaves ipi_spec_dst zero, leaves that choice to the
  // system's routing.
  info.ipi_ifindex = ifIndex;
  if (source) std::memcpy(&info.ipi_spec_dst.s_addr, source, 4);
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  ssize_t n = sendmsg(sock, &msg, MSG_NOSIGNAL);
  return n < 0 ? Fail() : int(n);
}

int WSock_InterfaceAddress(int ifIndex, uint8_t address[4], int* loopback) {
  char name[IF_NAMESIZE];
  // getifaddrs lists interfaces by name, so the index is turned into a name to compare with. The
  // outputs are written only when a match is found.
  if (ifIndex <= 0 || !if_indextoname(unsigned(ifIndex), name)) return 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  int found = 0;
  for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || std::strcmp(i->ifa_name, name) != 0) continue;
    std::memcpy(address, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr, 4);
    if (loopback) *loopback = (i->ifa_flags & IFF_LOOPBACK) ? 1 : 0;
    found = 1;
  }
  freeifaddrs(list);
  return found;
}

int WSock_InterfaceOfAddress(const uint8_t address[4]) {
  ifaddrs* list = nullptr;
  if (!address || getifaddrs(&list) != 0) return 0;
  int index = 0;
  // The loop goes on while index is 0, so a match whose name no longer has an index does not end
  // the search.
  for (ifaddrs* i = list; i && !index; i = i->ifa_next)
    if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET &&
        std::memcmp(&reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr, address, 4) == 0)
      index = int(if_nametoindex(i->ifa_name));
  freeifaddrs(list);
  return index;
}

int WSock_Poll(int sock, int events, int ms) {
  pollfd p{sock, short(((events & WSOCK_READABLE) ? POLLIN : 0) | ((events & WSOCK_WRITABLE) ? POLLOUT : 0)), 0};
  // A negative ms would make poll wait without limit, so it becomes no wait. poll is not restarted
  // after a signal handler, even one set with SA_RESTART, so a wait may end with -1 and WSAEINTR.
  int r = poll(&p, 1, ms < 0 ? 0 : ms);
  if (r < 0) return Fail();
  int ready = 0;
  if (p.revents & POLLIN) ready |= WSOCK_READABLE;
  if (p.revents & POLLOUT) ready |= WSOCK_WRITABLE;
  // poll reports these three unasked. A hang-up with data still to read can give WSOCK_READABLE
  // and WSOCK_FAILED together, 1 + 4 = 5, so a caller should read before it gives the socket up.
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) ready |= WSOCK_FAILED;
  return ready;
}

int WSock_PollMany(WSockPollEntry* entries, int count, int ms) {
  constexpr int kMost = WSOCK_POLL_MOST;
  if (count < 0) count = 0;
  // Runs before count is cut, so entries past the limit keep no old bits: of 300 entries, 256 to
  // 299 get 0 here.
  for (int i = kMost; i < count; ++i) entries[i].ready = 0;
  if (count > kMost) count = kMost;
  pollfd p[kMost];
  for (int i = 0; i < count; ++i) {
    const int e = entries[i].events;
    // poll skips a negative descriptor and sets its revents to 0, so unused entries may stay in
    // the array.
    p[i] = {entries[i].sock, short(((e & WSOCK_READABLE) ? POLLIN : 0) | ((e & WSOCK_WRITABLE) ? POLLOUT : 0)), 0};
  }
  int r = poll(p, nfds_t(count), ms < 0 ? 0 : ms);
  // The polled entries keep their former ready values on failure, so they must not be read after
  // -1.
  if (r < 0) return Fail();
  for (int i = 0; i < count; ++i) {
    int ready = 0;
    if (p[i].revents & POLLIN) ready |= WSOCK_READABLE;
    if (p[i].revents & POLLOUT) ready |= WSOCK_WRITABLE;
    if (p[i].revents & (POLLERR | POLLHUP | POLLNVAL)) ready |= WSOCK_FAILED;
    entries[i].ready = ready;
  }
  return r;
}

const char* WSock_GetHostName() {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static thread_local char host[81];
  if (gethostname(host, sizeof host - 1) != 0) host[0] = 0;
  // gethostname need not terminate a name it had to cut, so the last byte is kept back for the
  // zero.
  host[sizeof host - 1] = 0;
  return host;
}

int WSock_GetOwnAddress(uint8_t address[4]) {
  WSock_Startup();
  {
    // Held only for the copy; the interface and name lookups below, which may be slow, run without
    // it.
    std::lock_guard<std::mutex> guard(g_injectLock);
    if (g_injected) {
      std::memcpy(address, g_injectedAddress, 4);
      g_lookupError = 0;
      return 1;
    }
  }
  if (InterfaceAddress(address)) {
    g_lookupError = 0;
    return 1;
  }
  const char* host = WSock_GetHostName();
  if (!host[0]) {
    // errno is still that of gethostname, since WSock_GetHostName makes no other library call
    // after it.
    g_lookupError = WSock_ErrorFromErrno(errno);
    ReportLookupOnce(host);
    return 0;
  }
  addrinfo hints{};
  // Limits the results to IPv4, which the cast to sockaddr_in below relies on.
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  int r = getaddrinfo(host, nullptr, &hints, &res);
  if (r != 0 || !res) {
    // Success with an empty list counts as an unknown host, 11001.
    g_lookupError = WSock_ErrorFromLookup(r != 0 ? r : EAI_NONAME);
    ReportLookupOnce(host);
    return 0;
  }
  std::memcpy(address, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr, 4);
  freeaddrinfo(res);
  g_lookupError = 0;
  return 1;
}

int32_t WSock_GetOwnIpAddress(int index) {
  if (index > 3) return 0;
  uint8_t a[4];
  if (!WSock_GetOwnAddress(a)) return 0;
  if (index >= 0) return a[index];
  return int32_t(uint32_t(a[0]) | uint32_t(a[1]) << 8 | uint32_t(a[2]) << 16 | uint32_t(a[3]) << 24);
}

int WSock_LookupError() { return g_lookupError; }

void WSock_InjectOwnAddress(const uint8_t* address) {
  std::lock_guard<std::mutex> guard(g_injectLock);
  g_injected = address != nullptr;
  if (address) std::memcpy(g_injectedAddress, address, 4);
}

// Clears the error code of the calling thread only, and leaves the message hook installed.
void WSock_ResetModule() {
  g_started = false;
  g_lookupReported = false;
  g_lookupError = 0;
  t_lastError = 0;
  WSock_InjectOwnAddress(nullptr);
}
