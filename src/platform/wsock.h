// Sockets of the simulated terminal and the CAN-via-UDP link: POSIX sockets used
// non-blocking with poll, failures reported as Windows Sockets error codes (so
// the callers' codes and texts apply), the host name and the own IPv4 address.
//
// A failed call returns -1 and leaves its code for WSock_GetLastError on the
// calling thread. Sends never raise SIGPIPE.
#pragma once
#include <cstdint>

// The Windows Sockets codes callers test for by name.
enum : int {
  WSAEINTR = 10004,
  WSAEBADF = 10009,
  WSAEACCES = 10013,
  WSAEINVAL = 10022,
  WSAEWOULDBLOCK = 10035,
  WSAEALREADY = 10037,
  WSAENOTSOCK = 10038,
  WSAEMSGSIZE = 10040,
  WSAEPROTOTYPE = 10041,
  WSAEPROTONOSUPPORT = 10043,
  WSAESOCKTNOSUPPORT = 10044,
  WSAEAFNOSUPPORT = 10047,
  WSAEADDRINUSE = 10048,
  WSAEADDRNOTAVAIL = 10049,
  WSAECONNABORTED = 10053,
  WSAECONNRESET = 10054,
  WSAEISCONN = 10056,
  WSAENOTCONN = 10057,
  WSAETIMEDOUT = 10060,
  WSAECONNREFUSED = 10061,
  WSAEHOSTUNREACH = 10065,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
};

enum : int { WSOCK_UDP = 1, WSOCK_TCP = 2 };
// Readiness bits of WSock_Poll.
enum : int { WSOCK_READABLE = 1, WSOCK_WRITABLE = 2, WSOCK_FAILED = 4 };

// Code of the last failed call on this thread.
int WSock_GetLastError();
// Windows Sockets code of an errno value: would-block, and a non-blocking
// connect in progress, give WSAEWOULDBLOCK. An errno without a counterpart is
// returned as it is (below 10000, so it names no Windows Sockets code).
int WSock_ErrorFromErrno(int err);
// Windows Sockets code of a getaddrinfo result (11001..11004).
int WSock_ErrorFromLookup(int lookupResult);
// The standard text of a Windows Sockets code, without a full stop; null for
// a code that is none of them.
const char* WSock_ErrorText(int code);

// Marks the socket library started (one flag for all callers); 1.
int WSock_Startup();
int WSock_IsStarted();

int WSock_Socket(int kind);  // WSOCK_UDP or WSOCK_TCP; the descriptor or -1
int WSock_Close(int sock);
// Two connected local sockets, both non-blocking: a byte sent into one makes
// the other readable, which wakes a thread that waits on it among its sockets.
// 0, or -1 (both -1).
int WSock_WakePair(int out[2]);
int WSock_SetNonBlocking(int sock, int on);
int WSock_SetBroadcast(int sock, int on);
int WSock_SetNoDelay(int sock, int on);
int WSock_SetReuseAddress(int sock, int on);
int WSock_SetReceiveBufferSize(int sock, int bytes);
// SO_SNDBUF of the socket, -1 on failure.
int WSock_SendBufferSize(int sock);
int WSock_Bind(int sock, const uint8_t address[4], uint16_t port);
// Port the socket is bound to, 0 when none.
uint16_t WSock_LocalPort(int sock);
int WSock_Listen(int sock, int backlog);
// The accepted socket, or -1 (WSAEWOULDBLOCK when none is waiting). peer and
// peerPort may be null.
int WSock_Accept(int sock, uint8_t peer[4], uint16_t* peerPort);
// The same, the accepted socket already non-blocking (one call instead of three).
int WSock_AcceptNonBlocking(int sock, uint8_t peer[4], uint16_t* peerPort);
// 0 when connected; -1 with WSAEWOULDBLOCK while a non-blocking connect goes on.
int WSock_Connect(int sock, const uint8_t address[4], uint16_t port);
// The pending error of a socket (a finished non-blocking connect), as a code; 0 none.
int WSock_PendingError(int sock);
// Bytes sent or -1.
int WSock_Send(int sock, const void* data, int length);
// Two pieces sent in one call, the first one first (a head and its body): bytes
// sent in all, or -1.
int WSock_SendPair(int sock, const void* first, int firstLength, const void* second, int secondLength);
int WSock_SendTo(int sock, const void* data, int length, const uint8_t address[4], uint16_t port);
// Bytes received, 0 when the peer closed, -1 on failure.
int WSock_Recv(int sock, void* buffer, int size);
int WSock_RecvFrom(int sock, void* buffer, int size, uint8_t from[4], uint16_t* fromPort);
// Address and port of the connected peer; 0 (the code kept) when there is none.
int WSock_PeerName(int sock, uint8_t address[4], uint16_t* port);
int WSock_ShutdownSend(int sock);
// Datagrams with the interface they came in on: IP_PKTINFO on a UDP socket,
// then a receive that also gives the receiving interface's index (may be null)
// and the local address the datagram reached (may be null; for a broadcast the
// interface's own address).
int WSock_SetPacketInfo(int sock, int on);
int WSock_RecvFromInterface(int sock, void* buffer, int size, uint8_t from[4], uint16_t* fromPort, int* ifIndex,
                            uint8_t local[4]);
// A datagram sent out of one interface only, from the given source address.
int WSock_SendToInterface(int sock, const void* data, int length, const uint8_t address[4], uint16_t port,
                          int ifIndex, const uint8_t source[4]);
// The first IPv4 address of an interface; 0 when it has none. loopback (may be
// null) is set for the loopback interface.
int WSock_InterfaceAddress(int ifIndex, uint8_t address[4], int* loopback);
// The index of the interface that has this IPv4 address, 0 when none has.
int WSock_InterfaceOfAddress(const uint8_t address[4]);
// Readiness bits among events (WSOCK_READABLE, WSOCK_WRITABLE; WSOCK_FAILED is
// always reported), waiting at most ms (0: not at all); -1 on failure.
int WSock_Poll(int sock, int events, int ms);
// Many sockets in one call (the first WSOCK_POLL_MOST; later entries get no bits): each
// entry's ready gets its readiness bits (0 for a negative sock). The number of
// entries with any bit, or -1 on failure.
constexpr int WSOCK_POLL_MOST = 256;
struct WSockPollEntry {
  int32_t sock;
  int32_t events;
  int32_t ready;
};
int WSock_PollMany(WSockPollEntry* entries, int count, int ms);

// The PC's host name (80 characters at most); empty when it cannot be had.
const char* WSock_GetHostName();
// The own IPv4 address: the first interface that is up and not loopback, else
// the address the host name resolves to. 1, or 0 with the failure logged once
// ("WSock: gethostname() failed !" or "WSock: gethostbyname("%s") failed !",
// one shared flag) and its code kept for WSock_LookupError.
int WSock_GetOwnAddress(uint8_t address[4]);
// Byte index (0..3, first byte of the dotted form first) of the own address; a
// negative index gives all four bytes, the first in the lowest 8 bits; any other
// index and a failed lookup give 0. Looked up afresh on every call.
int32_t WSock_GetOwnIpAddress(int index);
// Code of the last failed own-address lookup, 0 when the last one succeeded.
int WSock_LookupError();
// Tests: the own address to report (null: the system's again).
void WSock_InjectOwnAddress(const uint8_t* address);
// Start state: library not started, log flags and lookup error cleared, nothing injected.
void WSock_ResetModule();

// Where the layer's own messages go (the message log installs it; null: nowhere).
void WSock_SetMessageHook(void (*hook)(int level, const char* text));
