/*
 * Runs the socket wrapper over real loopback connections and checks that failures come out as
 * Windows Sockets codes. Both ends of a connection live in one thread, so the sockets are
 * non-blocking and WSock_Poll waits, with a time limit, for each step before the next call. The
 * last test covers the machine's own address, which is module state and is reset before and after.
 */
#include "platform/wsock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

namespace {
const uint8_t kLoopback[4] = {127, 0, 0, 1};

// A listening TCP socket on 127.0.0.1 and a free port.
int Listener(int backlog, uint16_t* port) {
  int s = WSock_Socket(WSOCK_TCP);
  EXPECT_GE(s, 0);
  // Port 0 lets the system pick a free port, so it can be read back only after the bind.
  EXPECT_EQ(WSock_Bind(s, kLoopback, 0), 0);
  EXPECT_EQ(WSock_Listen(s, backlog), 0);
  *port = WSock_LocalPort(s);
  return s;
}
}  // namespace

TEST(WSock, ErrnoValuesBecomeWindowsSocketsCodes) {
  struct Case {
    int err, code;
  } cases[] = {{EAGAIN, WSAEWOULDBLOCK},  {EINPROGRESS, WSAEWOULDBLOCK}, {ECONNREFUSED, WSAECONNREFUSED},
               {EADDRINUSE, WSAEADDRINUSE}, {EPIPE, WSAECONNRESET},       {ECONNRESET, WSAECONNRESET},
               {EACCES, WSAEACCES},        {ENOTCONN, WSAENOTCONN},       {ENOENT, ENOENT}};
  for (const Case& c : cases) EXPECT_EQ(WSock_ErrorFromErrno(c.err), c.code) << c.err;
  EXPECT_EQ(WSock_ErrorFromLookup(EAI_NONAME), WSAHOST_NOT_FOUND);
  EXPECT_EQ(WSock_ErrorFromLookup(EAI_AGAIN), WSATRY_AGAIN);
}

// A non-blocking connect takes the would-block path and finishes; a connect to a
// closed port reports the refusal; a send to a closed peer fails without SIGPIPE.
TEST(WSock, NonBlockingConnectRefusalAndClosedPeer) {
  uint16_t port = 0;
  int listener = Listener(4, &port);
  ASSERT_EQ(WSock_SetNonBlocking(listener, 1), 0);
  // Nothing has connected yet, so accept has to return at once instead of waiting.
  EXPECT_EQ(WSock_Accept(listener, nullptr, nullptr), -1);
  EXPECT_EQ(WSock_GetLastError(), WSAEWOULDBLOCK);

  int client = WSock_Socket(WSOCK_TCP);
  ASSERT_EQ(WSock_SetNonBlocking(client, 1), 0);
  // A loopback connect may also succeed at once, so the error is checked only when it did not.
  if (WSock_Connect(client, kLoopback, port) != 0) {
    EXPECT_EQ(WSock_GetLastError(), WSAEWOULDBLOCK);
  }
  EXPECT_EQ(WSock_Poll(client, WSOCK_WRITABLE, 2000) & WSOCK_WRITABLE, WSOCK_WRITABLE);
  EXPECT_EQ(WSock_PendingError(client), 0);
  ASSERT_EQ(WSock_Poll(listener, WSOCK_READABLE, 2000), WSOCK_READABLE);
  uint8_t peer[4] = {};
  uint16_t peerPort = 0;
  int server = WSock_Accept(listener, peer, &peerPort);
  ASSERT_GE(server, 0);
  EXPECT_EQ(peer[0], 127);
  EXPECT_EQ(peerPort, WSock_LocalPort(client));
  EXPECT_GT(WSock_SendBufferSize(server), 0);
  EXPECT_EQ(WSock_Send(client, "hi", 2), 2);
  char buf[8];
  ASSERT_EQ(WSock_Poll(server, WSOCK_READABLE, 2000), WSOCK_READABLE);
  EXPECT_EQ(WSock_Recv(server, buf, sizeof buf), 2);
  WSock_Close(server);
  // The peer is gone: the first send may still be taken, a later one fails.
  int r = 0;
  // Up to 50 tries with at most 20 ms between them give the peer's reset about a second to arrive.
  for (int i = 0; i < 50 && r >= 0; ++i) {
    r = WSock_Send(client, "x", 1);
    if (r >= 0) WSock_Poll(client, WSOCK_READABLE, 20);
  }
  EXPECT_EQ(r, -1);
  EXPECT_EQ(WSock_GetLastError(), WSAECONNRESET);
  WSock_Close(client);

  int refused = WSock_Socket(WSOCK_TCP);
  WSock_SetNonBlocking(refused, 1);
  // The port was in use until the listener closes on the next line, so nobody should be listening
  // there when the connect follows.
  uint16_t closedPort = port;
  WSock_Close(listener);
  if (WSock_Connect(refused, kLoopback, closedPort) != 0 && WSock_GetLastError() == WSAEWOULDBLOCK) {
    WSock_Poll(refused, WSOCK_WRITABLE, 2000);
    EXPECT_EQ(WSock_PendingError(refused), WSAECONNREFUSED);
  } else {
    EXPECT_EQ(WSock_GetLastError(), WSAECONNREFUSED);
  }
  WSock_Close(refused);
}

TEST(WSock, OwnAddressPackingAndInjection) {
  WSock_ResetModule();
  EXPECT_EQ(WSock_IsStarted(), 0);
  const uint8_t injected[4] = {10, 1, 2, 3};
  WSock_InjectOwnAddress(injected);
  EXPECT_EQ(WSock_GetOwnIpAddress(0), 10);
  EXPECT_EQ(WSock_GetOwnIpAddress(3), 3);
  // Index -1 packs the four bytes with the first one lowest: 10 + (1 << 8) + (2 << 16) + (3 << 24)
  // = 0x0302010A.
  EXPECT_EQ(WSock_GetOwnIpAddress(-1), 0x0302010A);
  EXPECT_EQ(WSock_GetOwnIpAddress(4), 0);
  EXPECT_EQ(WSock_IsStarted(), 1);
  WSock_InjectOwnAddress(nullptr);
  uint8_t own[4] = {};
  ASSERT_EQ(WSock_GetOwnAddress(own), 1) << "this machine has an address";
  EXPECT_EQ(WSock_LookupError(), 0);
  EXPECT_NE(own[0], 0);
  WSock_ResetModule();
}
