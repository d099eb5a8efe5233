/*
 * Gives scripts non-blocking sockets, kept in a fixed table of records and named by handles that
 * start at 1. The compile side puts the arguments on the evaluation stack in reverse and emits an
 * opcode with a member byte; the run side pops them, acts and pushes the result. A connect, send
 * or recv that cannot finish at once puts its context into a wait, and the poll callback carries
 * it on until it ends or its deadline passes, then pushes the result. The items of a transfer stay
 * on the stack meanwhile, while their bytes pass through the record's transmit buffer or receive
 * ring.
 */
#include "script/inet.h"

#include <cstdio>
#include <cstring>

#include "base/common_bytes.h"
#include "base/common_text.h"
#include "base/ip_address.h"
#include "platform/clock.h"
#include "platform/wsock.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/trace.h"
#include "base/msg_log.h"

namespace {
constexpr uint8_t kOpcode = 0xE4;
// Top bit of the member byte: the script assigns to the member. The lower seven bits are left for
// the member number.
constexpr uint8_t kAssign = 0x80;

enum Member : int32_t {
  kMyAddr = 2, kSocket = 6, kClose = 7, kBind = 8, kListen = 9, kAccept = 10, kConnect = 11, kSend = 12,
  kRecv = 13, kHostName = 14, kPeerName = 15, kSockState = 16, kLastError = 17, kSetRemoteAddress = 18,
};
enum WaitOperation : int32_t { kWaitConnect = 11, kWaitSend = 12, kWaitRecv = 13 };

// The script's constants.
constexpr int32_t kAfInet = 1;
constexpr int32_t kSockStream = 1, kSockDgram = 2;
constexpr int32_t kProtoTcp = 6, kProtoUdp = 17;
// Failures are negative, so one integer result can carry a handle, a byte count or an error.
enum : int32_t {
  SOCK_ERROR = -1, SOCK_EINVALID = -2, SOCK_EWOULDBLOCK = -4, SOCK_EMEMNOTAVAIL = -5, SOCK_ECLOSED = -6,
  SOCK_ETIMEOUT = -8, SOCK_EINPROGRESS = -9, SOCK_ENONAME = -10, SOCK_ECONNREFUSED = -11, SOCK_ETHREADING = -13,
  SOCK_ENCONNRESET = -54, SOCK_ENOBUFFERS = -55, SOCK_EISCONNECTED = -56, SOCK_ENOTCONNECTED = -57,
};
enum : int32_t {
  SCKS_ERROR = -1, SCKS_NOT_IN_USE = 0, SCKS_CREATED = 1, SCKS_ACCEPTED = 3, SCKS_CONNECTED = 5,
  SCKS_CLOSING = 6, SCKS_CLOSED = 7,
};

// The Windows Sockets codes with a script code other than SOCK_ERROR.
struct ScriptCode {
  int wsaCode;
  int32_t scriptCode;
};
// Several system codes may share one script code: a refused connection (10061) and an unreachable
// host (10065) look the same to a script.
constexpr ScriptCode kScriptCodes[] = {
    {10035, SOCK_EWOULDBLOCK},  {10036, SOCK_EINPROGRESS},   {10038, SOCK_EINVALID},     {10053, SOCK_ECLOSED},
    {10054, SOCK_ENCONNRESET},  {10055, SOCK_ENOBUFFERS},    {10056, SOCK_EISCONNECTED}, {10057, SOCK_ENOTCONNECTED},
    {10060, SOCK_ETIMEOUT},     {10061, SOCK_ECONNREFUSED},  {10065, SOCK_ECONNREFUSED}, {11001, SOCK_ENONAME},
};

constexpr int kRingSize = 16384;  // a power of two: indexes wrap by masking
constexpr int kTxSize = 2048;
constexpr int kRxRecords = 16;
constexpr int kMaxItems = 10;
constexpr int kMaxArgs = 16;
constexpr int kLineScan = 255;

// Describes one read into the ring: who sent it, which local port took it, and the ring index and
// number of its bytes.
struct RxRecord {
  uint8_t from[4];
  uint16_t localAddressWord;
  uint16_t fromPort;
  uint16_t localPort;
  int32_t count;
  int32_t start;
};

// One script socket with its buffers. It must stay plain data, because ClearRecord wipes it with
// memset. A record outlives its system socket: after a close its fields keep their values until
// the record is taken again.
struct ScriptSocket {
  int32_t inUse;
  uint8_t remote[4];
  uint8_t local[4];
  int32_t family, type, protocol;
  int32_t bound;
  int32_t state;
  int32_t lastError;
  ScriptContext* connectContext;  // the context that started the last connect
  int32_t stringOwner;            // owner code of received strings
  int32_t localPort, remotePort;
  // the running send or recv: its items on the evaluation stack, first on top
  ScriptValueSlot* items[kMaxItems];
  // Items before nextItem are done and popped; items[nextItem] should be the top of the stack.
  int32_t itemCount, nextItem;
  int32_t itemOffset;  // bytes of the next send item already queued (a long string goes in pieces)
  uint8_t ring[kRingSize];
  // Next index to write and next to read; equal indexes mean an empty ring.
  int32_t ringWrite, ringRead;
  RxRecord rx[kRxRecords];
  // The record the next read fills; after the last one it starts again at 0 and overwrites the
  // oldest.
  int32_t rxIndex;
  int32_t delivered;
  uint8_t terminator;
  uint8_t tx[kTxSize];
  // Bytes from txSent up to txFill still wait for the system. queued counts the bytes the running
  // send has put into the buffer and becomes its result.
  int32_t txFill, txSent, queued;
  int sock;
};

bool g_initialised = false;
ScriptSocket g_sockets[INET_SOCKETS];
// Shared by all sockets, so its content must be used up within the step that wrote it.
uint8_t g_scratch[kRingSize];  // a datagram or a line on its way

// ---- records ----------------------------------------------------------------------

ScriptSocket* ByHandle(int32_t handle) {
  // Handle 1 is record 0. Closed records are found too, which is how a script can still ask for
  // the last error after a close.
  return handle >= 1 && handle <= INET_SOCKETS ? &g_sockets[handle - 1] : nullptr;
}

ScriptSocket* UsedByHandle(int32_t handle) {
  ScriptSocket* r = ByHandle(handle);
  return r && r->inUse ? r : nullptr;
}

int32_t HandleOf(const ScriptSocket* r) { return int32_t(r - g_sockets) + 1; }
bool IsUdp(const ScriptSocket* r) { return r->type == kSockDgram; }

// Does not mark the record; TakeRecord has to follow before the next search, or the same one is
// found again.
ScriptSocket* FreeRecord() {
  for (ScriptSocket& r : g_sockets)
    if (!r.inUse) return &r;
  return nullptr;
}

void ClearRecord(ScriptSocket* r) {
  std::memset(r, 0, sizeof *r);
  // Zero could be a real socket number, so "no socket" needs a value of its own after the wipe.
  r->sock = -1;
}

// Wipes first, so buffers, counters and errors of the record's former user do not reach the new
// socket. Fields beyond these arguments must be set after this call.
void TakeRecord(ScriptSocket* r, int32_t family, int32_t type, int32_t protocol) {
  ClearRecord(r);
  r->inUse = 1;
  r->family = family;
  r->type = type;
  r->protocol = protocol;
  r->terminator = 13;
  r->stringOwner = SOWN_NONE;
}

bool Tracing() { return (Trace_EnableMask.load() & TRACE_TCP) != 0; }

// Logs "<what> failed : "<text>" (<code>)" at level 63; the script code, kept
// as the record's last error (a would-block answer is no failure to keep).
int32_t Fail(ScriptSocket* r, const char* what, int code) {
  const char* text = nullptr;
  const int32_t result = Inet_MapWsaError(code, &text);
  LogPrintf(MSG_LEVEL_WARNING, "%s failed : \"%s\" (%d)", what, text, code);
  if (r && code != WSAEWOULDBLOCK) r->lastError = result;
  return result;
}

// Stores a script code without logging it, unlike Fail, and passes it through so that it can be
// returned in one expression.
int32_t Keep(ScriptSocket* r, int32_t result) {
  r->lastError = result;
  return result;
}

// Cut to 32 bits, so at 40 ticks per millisecond it wraps after about 29.8 hours. Compare two
// values by their signed difference, not by size.
uint32_t Now() { return uint32_t(Clock_Ticks40k()); }

// ---- members without waits ------------------------------------------------------------

int32_t OpenSocket(int32_t family, int32_t type, int32_t protocol) {
  ScriptSocket* r = FreeRecord();
  if (!r) return SOCK_EMEMNOTAVAIL;
  TakeRecord(r, family, type, protocol);
  WSock_GetOwnAddress(r->local);
  // Only Internet stream and datagram sockets: other families and types would
  // reach raw or packet sockets of this system.
  int code = 0;
  // Protocol 0 fits both types. Otherwise it must match: type 1 with protocol 17 is refused, type
  // 2 with 17 is accepted.
  if (family != kAfInet) code = WSAEAFNOSUPPORT;
  else if (type != kSockStream && type != kSockDgram) code = WSAESOCKTNOSUPPORT;
  else if (protocol != 0 && protocol != (type == kSockStream ? kProtoTcp : kProtoUdp)) code = WSAEPROTONOSUPPORT;
  if (!code) {
    r->sock = WSock_Socket(type == kSockStream ? WSOCK_TCP : WSOCK_UDP);
    if (r->sock < 0 || WSock_SetNonBlocking(r->sock, 1) < 0) code = WSock_GetLastError();
    // The error code was fetched before this close, which could replace the system's last error
    // with its own.
    if (code && r->sock >= 0) WSock_Close(r->sock);
    if (code) r->sock = -1;
  }
  if (code) {
    if (Tracing()) Trace_AddText(TRACE_KIND_ERROR, "Inet: FAILED to create socket");
    return Fail(r, "inet.socket", code);
  }
  r->state = SCKS_CREATED;
  if (Tracing()) Trace_AddText(TRACE_KIND_TEXT, "Inet: created new socket");
  return HandleOf(r);
}

// A failing system close is logged and kept as the last error, but the record is given up all the
// same. An operation still waiting on it finds sock at -1 at its next step.
void CloseRecord(ScriptSocket* r) {
  r->state = SCKS_CLOSING;
  if (r->sock >= 0 && WSock_Close(r->sock) < 0) Fail(r, "inet.close", WSock_GetLastError());
  r->sock = -1;
  r->inUse = 0;
  r->bound = 0;
  if (Tracing()) Trace_AddText(TRACE_KIND_TEXT, "Inet: closed a socket");
}

// Binds the system socket to the record's local port on every local address
// (TCP port 0: one the system picks); 0 or the failure's code.
int32_t BindNow(ScriptSocket* r) {
  // A record that is bound already, or has no socket, counts as success, so callers need not check
  // first.
  if (r->sock < 0 || r->bound) return 0;
  if (IsUdp(r) && r->localPort == 0) {
    LogPrintf(MSG_LEVEL_WARNING, "auto-bind failed : Don't know the UDP port number !");
    return 0;
  }
  char what[40];
  std::snprintf(what, sizeof what, "auto-bind(port=%d)", r->localPort);
  // Checked before the cast to 16 bits, which would turn port 65537 into port 1.
  if (r->localPort < 0 || r->localPort > 0xFFFF) return Fail(r, what, WSAEINVAL);
  if (!IsUdp(r)) WSock_SetReuseAddress(r->sock, 1);  // a listener can come back while old connections linger
  static const uint8_t kAny[4] = {0, 0, 0, 0};
  if (WSock_Bind(r->sock, kAny, uint16_t(r->localPort)) < 0) return Fail(r, what, WSock_GetLastError());
  r->bound = 1;
  // For port 0 the number the system picked is read back, so that log lines and accepted records
  // show the real port.
  if (r->localPort == 0) r->localPort = WSock_LocalPort(r->sock);
  return 0;
}

int32_t Bind(int32_t handle, int32_t port) {
  ScriptSocket* r = UsedByHandle(handle);
  if (!r) return SOCK_EINVALID;
  // Stored first, because BindNow takes the port from the record.
  r->localPort = port;
  return BindNow(r);
}

int32_t Listen(int32_t handle, int32_t backlog) {
  ScriptSocket* r = UsedByHandle(handle);
  if (!r || r->sock < 0) return SOCK_EINVALID;
  if (WSock_Listen(r->sock, backlog) < 0) {
    if (Tracing()) Trace_AddText(TRACE_KIND_ERROR, "Inet: FAILED to 'listen'");
    return Fail(r, "inet.listen", WSock_GetLastError());
  }
  if (Tracing()) Trace_Printf(TRACE_KIND_TEXT, "Inet : listening on port %d ", r->localPort);
  return 0;
}

// Does not wait: a script calls it again until it gives a handle. The new connection gets a record
// of its own, and the listening socket goes on unchanged.
int32_t Accept(int32_t handle) {
  ScriptSocket* r = UsedByHandle(handle);
  if (!r || r->sock < 0) return SOCK_EINVALID;
  uint8_t peer[4] = {0, 0, 0, 0};
  uint16_t peerPort = 0;
  const int s = WSock_Accept(r->sock, peer, &peerPort);
  if (s < 0) {
    const int code = WSock_GetLastError();
    // No caller yet is the normal answer while polling, so it is neither logged nor kept as the
    // last error.
    if (code == WSAEWOULDBLOCK) return Inet_MapWsaError(code, nullptr);
    if (Tracing()) Trace_AddText(TRACE_KIND_ERROR, "Inet: FAILED to 'accept'");
    if (code != WSAEINVAL) return Fail(r, "inet.accept", code);
    LogPrintf(MSG_LEVEL_WARNING, "inet.accept failed : \"accept\" without prior \"listen\" ?");
    return Keep(r, Inet_MapWsaError(code, nullptr));
  }
  ScriptSocket* n = FreeRecord();
  if (!n) {
    // Without a free record nothing would hold the accepted socket, so it is closed at once and
    // the caller loses the connection.
    WSock_Close(s);
    return SOCK_EMEMNOTAVAIL;
  }
  // The new record takes its kind from the listener. This has to come before the assignments
  // below, which it would wipe.
  TakeRecord(n, r->family, r->type, r->protocol);
  n->sock = s;
  n->state = SCKS_ACCEPTED;
  std::memcpy(n->remote, peer, 4);
  n->remotePort = peerPort;
  std::memcpy(n->local, r->local, 4);
  n->localPort = r->localPort;
  WSock_SetNonBlocking(s, 1);
  if (Tracing()) Trace_Printf(TRACE_KIND_TEXT, "Inet : accepted connection on port %d ", r->localPort);
  return HandleOf(n);
}

void PeerName(int32_t handle, char* text, int size) {
  text[0] = 0;
  ScriptSocket* r = UsedByHandle(handle);
  uint8_t a[4];
  uint16_t port = 0;
  if (r && r->sock >= 0 && WSock_PeerName(r->sock, a, &port))
    std::snprintf(text, size_t(size), "%d.%d.%d.%d:%u", a[0], a[1], a[2], a[3], unsigned(port));
}

// ---- waits ----------------------------------------------------------------------------

void Inet_StartWait(ScriptContext* ctx, ScriptSocket* r, int32_t operation, int32_t timeoutMs) {
  // There are 40 ticks in a millisecond, so 60000 ms make 2400000 ticks. The product is formed in
  // 64 bits and then limited to 0x7FFFFFFF, about 14.9 hours, because Inet_WaitPoll reads the
  // distance to the deadline as a signed 32-bit number. A negative timeout counts as 0.
  int64_t ticks = int64_t(timeoutMs) * 40;
  if (ticks < 0) ticks = 0;
  if (ticks > 0x7FFFFFFF) ticks = 0x7FFFFFFF;
  ctx->run.waitFlag = 1;
  ctx->run.runFlag = 0;
  ctx->run.waitCallback = Inet_WaitPoll;
  ctx->run.wakeTick = Now() + uint32_t(ticks);
  ctx->run.waitOperation = operation;
  const char* label = operation == kWaitConnect ? "inet.connect"
                      : operation == kWaitSend  ? "inet.send"
                      : operation == kWaitRecv  ? "inet.recv"
                                                : "inet.xyz";
  StrCopyBounded(ctx->run.waitLabel, label, int(sizeof ctx->run.waitLabel));
  // With waitOperation this is all the poll gets to find its way back: the record and which step
  // to carry on.
  ctx->run.waitObject = r;
}

// Pushes the value the script's call has been waiting for. The items of a transfer must be off the
// stack by then, so that the result takes their place.
void EndWait(ScriptContext* ctx, int32_t result) {
  ctx->run.waitFlag = 0;
  ctx->run.waitOperation = 0;
  ctx->run.waitLabel[0] = 0;
  ctx->run.waitObject = nullptr;
  Script_PushInt(ctx, result);
}

// Keeps the n values below the top of the stack as the items of a send or
// recv, the first (the top) first.
void KeepItems(ScriptSocket* r, ScriptContext* ctx, int32_t n) {
  r->itemCount = n;
  r->nextItem = 0;
  r->itemOffset = 0;
  for (int32_t i = 0; i < n; ++i) r->items[i] = Script_StackTop(ctx, i);
}

// Drops the items not taken yet (those still on top of the stack).
void DropItems(ScriptSocket* r, ScriptContext* ctx) {
  // An item is popped only while it is the top entry, so values someone else has put there are
  // left alone.
  for (; r->nextItem < r->itemCount; ++r->nextItem)
    if (Script_StackTop(ctx, 0) == r->items[r->nextItem]) Script_Pop(ctx);
  r->itemCount = r->nextItem = 0;
}

// ---- connect ----------------------------------------------------------------------------

// Connects to "a.b.c.d[:port]"; true when the context now waits for it,
// else the result is set.
bool Inet_Connect(ScriptContext* ctx, ScriptSocket* r, int32_t timeoutMs, const char* address, int32_t* result) {
  const char* p = address;
  uint8_t a[4] = {0, 0, 0, 0};
  NET_ParseIpAddressAt(&p, a);
  int32_t port = 0;
  if (*p == ':') ParseDecimal(p + 1, &port);
  // Kept whether or not the connect succeeds, because a UDP send takes its destination from the
  // record.
  std::memcpy(r->remote, a, 4);
  r->remotePort = port;
  r->connectContext = ctx;
  if (r->sock < 0) {
    *result = SOCK_EINVALID;
    return false;
  }
  int code = 0;
  if (!(a[0] | a[1] | a[2] | a[3])) code = WSAEADDRNOTAVAIL;  // no host: this system would take its own
  else if (port < 0 || port > 0xFFFF) code = WSAEINVAL;
  else if (WSock_Connect(r->sock, a, uint16_t(port)) == 0) {
    r->state = SCKS_CONNECTED;
    if (Tracing()) Trace_Printf(TRACE_KIND_TEXT, "Inet : connecting port %d ", port);
    *result = 0;
    return false;
  } else {
    code = WSock_GetLastError();
  }
  *result = Fail(r, "inet.connect", code);
  // The usual answer of a non-blocking connect that has been started. The result set above is then
  // not used; EndWait pushes the final one.
  if (code == WSAEWOULDBLOCK) {
    Inet_StartWait(ctx, r, kWaitConnect, timeoutMs);
    return true;
  }
  if (Tracing()) Trace_Printf(TRACE_KIND_ERROR, "Inet : can't connect %s", address);
  return false;
}

// The pending connect: true when it has ended (result set).
bool ConnectCheck(ScriptSocket* r, bool deadlinePassed, int32_t* result) {
  // A record whose socket has been closed during the wait is treated like a failed poll.
  const int ready = r->sock >= 0 ? WSock_Poll(r->sock, WSOCK_WRITABLE, 0) : -1;
  int code = 0;
  if (ready < 0) {
    code = WSock_PendingError(r->sock);
    if (!code) code = WSock_GetLastError();
    // Last resort when neither the socket nor the system names a reason; a code of 0 must not be
    // passed on as the cause of a failure.
    if (!code) code = WSAEHOSTUNREACH;
    *result = Keep(r, Inet_MapWsaError(code, nullptr));
    return true;
  }
  // A refused connect is writable and failed at once here: the error comes first.
  if (ready & (WSOCK_FAILED | WSOCK_WRITABLE)) code = WSock_PendingError(r->sock);
  // A failure flag without a code ends the connect as well, with the general SOCK_ERROR.
  if ((ready & WSOCK_FAILED) || code) {
    r->state = SCKS_ERROR;
    *result = Keep(r, code ? Inet_MapWsaError(code, nullptr) : SOCK_ERROR);
    return true;
  }
  if (ready & WSOCK_WRITABLE) {
    r->state = SCKS_CONNECTED;
    *result = 0;
    return true;
  }
  // Neither connected nor failed so far: the wait goes on until the deadline.
  if (!deadlinePassed) return false;
  *result = Keep(r, SOCK_ETIMEOUT);
  return true;
}

// ---- send -------------------------------------------------------------------------------

// Bytes an item sends: 4 for int, float and dword, 1 for byte, 2 for word, a
// string's characters; -1 for any other type.
int ItemBytes(const ScriptValue& v, const uint8_t** bytes, uint8_t number[4]) {
  const uint32_t t = v.type & ST_ATTR_CLEAR;
  // Numbers go out low byte first, so the shorter types just send fewer bytes: the word 0x1234 is
  // sent as 34 12. The pointer handed back leads into the caller's array or the string's own text
  // and is good only as long as these are.
  PutLE32(number, v.value);
  *bytes = number;
  switch (t) {
    case STC_INT: case STC_FLOAT: case STC_DWORD: return 4;
    case STC_BYTE: return 1;
    case STC_WORD: return 2;
    case STC_STRING: {
      const char* text = Script_TextOf(&v);
      *bytes = reinterpret_cast<const uint8_t*>(text ? text : "");
      return int(std::strlen(text ? text : ""));
    }
    default: return -1;
  }
}

// Sends what the transmit buffer holds: 0, or the code of a failure.
int32_t Flush(ScriptSocket* r) {
  // Space in front of txSent is not used again until the whole buffer has gone out; then both
  // indexes return to 0 and all 2048 bytes are free.
  if (r->txSent >= r->txFill) {
    r->txFill = r->txSent = 0;
    return 0;
  }
  if (r->sock < 0) return Keep(r, SOCK_EINVALID);
  const uint8_t* pending = r->tx + r->txSent;
  const int length = r->txFill - r->txSent;
  const int n = IsUdp(r) ? WSock_SendTo(r->sock, pending, length, r->remote, uint16_t(r->remotePort))
                         : WSock_Send(r->sock, pending, length);
  if (n < 0) {
    const int code = WSock_GetLastError();
    return code == WSAEWOULDBLOCK ? 0 : Fail(r, "inet.send", code);  // no room yet: the wait goes on
  }
  // The system may take fewer bytes than offered; the next call goes on with the rest.
  r->txSent += n;
  if (r->txSent >= r->txFill) r->txFill = r->txSent = 0;
  return 0;
}

// One step of a send: true when it has ended (result set).
bool Inet_SendStep(ScriptContext* ctx, ScriptSocket* r, bool deadlinePassed, int32_t* result) {
  // Bytes left from earlier go first, which keeps the order and makes room for the next items.
  int32_t res = Flush(r);
  bool ended = res < 0;
  while (!ended && r->nextItem < r->itemCount) {
    ScriptValueSlot* item = r->items[r->nextItem];
    // During a wait other code may have used the stack. If another entry is on top, popping would
    // remove a value that does not belong to this send.
    if (Script_StackTop(ctx, 0) != item) {
      res = SOCK_ETHREADING;
      break;
    }
    const uint8_t* bytes = nullptr;
    uint8_t number[4];
    int length = ItemBytes(item->v, &bytes, number);
    // A type that cannot be sent counts as no bytes, so the item is popped and skipped; RunSend
    // records the type conflict.
    if (length < 0) length = 0;
    int take = length - r->itemOffset;
    const int room = kTxSize - r->txFill;
    if (take > room) {
      // Numbers and strings of up to 2048 bytes are queued whole and wait for enough room. Longer
      // strings go in pieces: with an empty buffer each time, 5000 characters are queued as 2048,
      // 2048 and 904.
      const bool longString = (item->v.type & ST_ATTR_CLEAR) == STC_STRING && length > kTxSize;
      if (!longString || room == 0) break;  // waits for room
      take = room;
    }
    std::memcpy(r->tx + r->txFill, bytes + r->itemOffset, size_t(take));
    r->txFill += take;
    r->queued += take;
    r->itemOffset += take;
    // The string stays on the stack until its last piece is copied, since its text is still read
    // from there.
    if (r->itemOffset < length) break;
    Script_Pop(ctx);
    ++r->nextItem;
    r->itemOffset = 0;
  }
  // A send ends when its last item is in the buffer. What the system does not take now stays there
  // for the Flush at the start of a later send step, so the result counts bytes queued, not bytes
  // sent.
  if (!ended && r->nextItem >= r->itemCount) {
    ended = true;
    res = Flush(r);
  }
  if (!ended && deadlinePassed) {
    ended = true;
    // A failure already found is reported rather than the time-out.
    if (res >= 0) res = Keep(r, SOCK_ETIMEOUT);
  }
  if (!ended) return false;
  DropItems(r, ctx);
  *result = res < 0 ? res : r->queued;
  return true;
}

// ---- recv -------------------------------------------------------------------------------

int Held(const ScriptSocket* r) { return (r->ringWrite - r->ringRead) & (kRingSize - 1); }
// i counts from the oldest byte held and wraps with the ring: with ringRead at 16380, byte 6 is at
// index 2.
uint8_t PeekHeld(const ScriptSocket* r, int i) { return r->ring[(r->ringRead + i) & (kRingSize - 1)]; }

void TakeHeld(ScriptSocket* r, uint8_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = PeekHeld(r, i);
  r->ringRead = (r->ringRead + n) & (kRingSize - 1);
}

// One read into the ring (a datagram wraps round its end rather than being cut
// there); 0, or the code of a failure.
int32_t ReadIntoRing(ScriptSocket* r) {
  // One byte of the ring stays free, because a full ring would have equal indexes and look empty.
  const int room = kRingSize - 1 - Held(r);
  uint8_t from[4];
  uint16_t fromPort = 0;
  const int got =
      IsUdp(r) ? WSock_RecvFrom(r->sock, g_scratch, room, from, &fromPort) : WSock_Recv(r->sock, g_scratch, room);
  if (got < 0) {
    const int code = WSock_GetLastError();
    return code == WSAEWOULDBLOCK ? 0 : Fail(r, "inet.recv", code);
  }
  // Zero bytes mean the end of the stream for TCP, but just an empty datagram for UDP. The result
  // is still 0, so bytes already in the ring can be delivered.
  if (got == 0 && !IsUdp(r)) {  // the peer closed its side
    r->state = SCKS_CLOSED;
    r->lastError = SOCK_ECLOSED;
    return 0;
  }
  RxRecord& rec = r->rx[r->rxIndex];
  std::memcpy(rec.from, IsUdp(r) ? from : r->remote, 4);
  rec.fromPort = IsUdp(r) ? fromPort : uint16_t(r->remotePort);
  rec.localAddressWord = GetLE16(r->local);
  rec.localPort = uint16_t(r->localPort);
  rec.count = got;
  rec.start = r->ringWrite;
  r->rxIndex = (r->rxIndex + 1) % kRxRecords;
  for (int i = 0; i < got; ++i) r->ring[(r->ringWrite + i) & (kRingSize - 1)] = g_scratch[i];
  r->ringWrite = (r->ringWrite + got) & (kRingSize - 1);
  return 0;
}

// The value a recv reference designates: a pointer to a global variable or to
// an entry of the context's evaluation stack; null for anything else.
ScriptValue* ReferencedValue(ScriptContext* ctx, const ScriptValue& v) {
  if (!(v.type & ST_PTR)) return nullptr;
  const TAddr a = v.value;
  const TAddr globals = Script_GlobalsAddr();
  const TAddr globalsEnd = globals + TAddr(SCRIPT_MAX_GLOBALS * sizeof(ScriptVariable));
  // The address must be the exact start of an entry; one that points inside is refused instead of
  // being rounded down to its entry.
  if (a >= globals && a < globalsEnd && (a - globals) % sizeof(ScriptVariable) == 0)
    return &Script_Globals()[(a - globals) / sizeof(ScriptVariable)].value;
  const TAddr stack = TA_FromPtr(&ctx->stack[0]);
  // The range ends at the current depth, so a reference to an entry already popped is not
  // followed.
  const TAddr stackEnd = stack + TAddr(ctx->depth * sizeof(ScriptValueSlot));
  if (a >= stack && a < stackEnd && (a - stack) % sizeof(ScriptValueSlot) == 0)
    return &ctx->stack[(a - stack) / sizeof(ScriptValueSlot)].v;
  return nullptr;
}

// Bytes a referenced type needs at least; -1 for a type recv cannot fill.
int NeededBytes(const ScriptValue* v) {
  switch (v->type & ST_ATTR_CLEAR) {
    case STC_INT: case STC_FLOAT: case STC_DWORD: return 4;
    case STC_STRING: case STC_BYTE: return 1;
    case STC_WORD: return 2;
    default: return -1;
  }
}

// Lies far outside the script's error codes, so one result can mean bytes taken, an error or "wait
// for more".
constexpr int kNeedMore = -1000;

// The length of the next line held: up to and including the first carriage
// return within the first 255 bytes (with a line feed right behind it), or up
// to a zero byte, which stays held; -1 when no line end is held. After the
// peer closed, everything held up to a zero byte is the line.
int LineLength(const ScriptSocket* r) {
  const int held = Held(r);
  // With "AB", a carriage return, a line feed and "C" held, the result is 4. If the line feed has
  // not arrived yet it is 3, and the line feed will then begin the next line.
  const int scan = r->state == SCKS_CLOSED ? held : (held < kLineScan ? held : kLineScan);
  for (int i = 0; i < scan; ++i) {
    const uint8_t c = PeekHeld(r, i);
    if (c == 0) return i;
    if (c == r->terminator) return i + 1 < held && PeekHeld(r, i + 1) == 10 ? i + 2 : i + 1;
  }
  return r->state == SCKS_CLOSED ? held : -1;
}

// Fills one referenced value from the bytes held: the bytes taken, kNeedMore,
// or SOCK_EMEMNOTAVAIL when a string could not grow.
int32_t FillValue(ScriptSocket* r, ScriptValue* v) {
  const int need = NeededBytes(v);
  if ((v->type & ST_ATTR_CLEAR) == STC_STRING) {
    const int n = LineLength(r);
    if (n < 0) return kNeedMore;
    TakeHeld(r, g_scratch, n);
    // The ring holds at most 16383 bytes, so there is still a place for the closing zero in the
    // 16384 bytes of scratch space.
    g_scratch[n] = 0;
    if (!Script_SetStringN(v, reinterpret_cast<const char*>(g_scratch), v->type & ST_ENC_MASK, r->stringOwner, n))
      return SOCK_EMEMNOTAVAIL;
    return n;
  }
  if (Held(r) < need) return kNeedMore;
  // The bytes not received stay 0, so a byte or word clears the upper part of the value: 34 12
  // becomes 0x1234.
  uint8_t b[4] = {0, 0, 0, 0};
  TakeHeld(r, b, need);
  v->value = GetLE32(b);
  return need;
}

// One step of a recv: true when it has ended (result set).
bool Inet_ReceiveStep(ScriptContext* ctx, ScriptSocket* r, bool deadlinePassed, int32_t* result) {
  int32_t res = 0;
  bool ended = false;
  // A full ring is not read into: a read without room could return 0 bytes, which ReadIntoRing
  // takes for a closed TCP connection.
  if (Held(r) < kRingSize - 1 && r->sock >= 0) {
    // Gives a UDP socket another try if its port is set but an earlier bind did not succeed.
    if (IsUdp(r) && !r->bound && r->localPort != 0) BindNow(r);
    res = ReadIntoRing(r);
    ended = res < 0;
  }
  // The socket was closed while the recv waited, so no more bytes can come and the wait must end.
  if (!ended && r->sock < 0) {
    ended = true;
    if (r->state != SCKS_NOT_IN_USE && r->state != SCKS_CLOSING && r->state != SCKS_CLOSED) r->state = SCKS_ERROR;
  }
  // A read that has just failed keeps its own code; otherwise the last error kept in the record
  // says why the socket is unusable.
  if (r->state == SCKS_ERROR && res >= 0) {
    ended = true;
    res = r->lastError < 0 ? r->lastError : SOCK_ERROR;
  }
  while (res >= 0 && r->nextItem < r->itemCount && Held(r) > 0) {
    ScriptValueSlot* item = r->items[r->nextItem];
    if (Script_StackTop(ctx, 0) != item) {
      res = SOCK_ETHREADING;
      break;
    }
    ScriptValue* target = ReferencedValue(ctx, item->v);
    // A reference that no longer leads to a value takes no bytes and is popped like a filled one.
    const int32_t took = target ? FillValue(r, target) : 0;
    if (took == kNeedMore) break;
    if (took < 0) {
      res = took;
      ended = true;
      break;
    }
    Script_Pop(ctx);
    ++r->nextItem;
    r->delivered += took;
  }
  // A closed connection becomes an error only after the bytes held are used up and with items
  // still unfilled.
  if (!ended && res >= 0 && r->state == SCKS_CLOSED && Held(r) == 0 && r->nextItem < r->itemCount) {
    ended = true;
    res = r->lastError < 0 ? r->lastError : SOCK_ECLOSED;
  }
  if (!ended && r->nextItem >= r->itemCount) ended = true;
  if (!ended && deadlinePassed) {
    ended = true;
    res = 0;  // the count delivered so far, not a time-out code
  }
  if (!ended) return false;
  DropItems(r, ctx);
  *result = res < 0 ? res : r->delivered;
  return true;
}

// ---- send and recv members --------------------------------------------------------------

// The checks both members share; the record (the timeout popped) or null with
// the error recorded. The item count goes to itemsOut.
ScriptSocket* TakeTransferArguments(ScriptContext* ctx, int32_t* timeoutOut, int32_t* itemsOut) {
  // From the top down the stack holds the argument count, the handle, the timeout and the items,
  // so a transfer with one item needs four entries.
  if (ctx->depth <= 3) {
    Script_Error(ctx, IE_MISSING_ARG);
    return nullptr;
  }
  int32_t count = 0;
  Script_PeekInt(ctx, 0, &count);
  // The count includes the handle and the timeout: inet.send(s, 500, a, b) arrives with 4 and has
  // 2 items. It must be below the depth, as the count itself takes an entry. The limit of 10
  // leaves at most 8 items, which fit into the record's list.
  if (count <= 1 || uint32_t(count) >= ctx->depth || count > kMaxItems) {
    Script_Error(ctx, IE_WRONG_ARG_COUNT);
    return nullptr;
  }
  Script_Pop(ctx);
  // A closed record is accepted here; its missing socket is noticed by the transfer step itself.
  ScriptSocket* r = ByHandle(Script_PopIntValue(ctx));
  if (!r) {
    Script_Error(ctx, IE_ILLEGAL_HANDLE);
    return nullptr;
  }
  *timeoutOut = Script_PopIntValue(ctx);
  *itemsOut = count - 2;
  return r;
}

void RunSend(ScriptContext* ctx) {
  int32_t timeout = 0, n = 0;
  ScriptSocket* r = TakeTransferArguments(ctx, &timeout, &n);
  if (!r) return;
  int total = 0;
  bool badType = false;
  // Adds up the bytes before anything is queued, so a send without content gives 0 and does not
  // touch the socket.
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* bytes = nullptr;
    uint8_t number[4];
    const int length = ItemBytes(Script_StackTop(ctx, i)->v, &bytes, number);
    if (length < 0) badType = true;
    else total += length;
  }
  int32_t result = 0;
  if (total == 0) {
    Script_PopN(ctx, n);
    Script_PushInt(ctx, 0);
  } else {
    KeepItems(r, ctx, n);
    r->queued = 0;
    // The first step runs at once, so a short send ends without a wait. Otherwise the result is
    // pushed later by Inet_WaitPoll, and pushing one here too would leave an extra value on the
    // stack.
    if (Inet_SendStep(ctx, r, false, &result)) Script_PushInt(ctx, result);
    else Inet_StartWait(ctx, r, kWaitSend, timeout);
  }
  // Recorded last, so that the items with usable types are still processed.
  if (badType) Script_Error(ctx, IE_TYPE_CONFLICT);
}

void RunRecv(ScriptContext* ctx) {
  int32_t timeout = 0, n = 0;
  ScriptSocket* r = TakeTransferArguments(ctx, &timeout, &n);
  if (!r) return;
  // Checks all references before any byte is taken from the ring, so a wrong one cannot leave the
  // recv half done.
  for (int32_t i = 0; i < n; ++i) {
    const ScriptValue* target = ReferencedValue(ctx, Script_StackTop(ctx, i)->v);
    if (!target) {
      Script_ErrorWithText(ctx, IE_TYPE_CONFLICT, "inet.recv expects REFERENCES");
      return;
    }
    if (NeededBytes(target) < 0) {
      Script_Error(ctx, IE_TYPE_CONFLICT);
      return;
    }
  }
  if (n == 0) {
    Script_PushInt(ctx, 0);
    return;
  }
  KeepItems(r, ctx, n);
  // Counts for this recv alone. The ring is not emptied: bytes the previous recv left over are
  // delivered first.
  r->delivered = 0;
  int32_t result = 0;
  if (Inet_ReceiveStep(ctx, r, false, &result)) Script_PushInt(ctx, result);
  else Inet_StartWait(ctx, r, kWaitRecv, timeout);
}

// connect and SetRemoteAddress: the socket, the timeout (SetRemoteAddress: 0)
// and the address text are on the stack.
void RunConnect(ScriptContext* ctx, bool write, bool withTimeout) {
  // All arguments are popped before a write can be refused, so the stack is left the same either
  // way.
  const int32_t handle = Script_PopIntValue(ctx);
  const int32_t timeout = withTimeout ? Script_PopIntValue(ctx) : 0;
  char address[256] = "";
  Script_PopString(ctx, address, int32_t(sizeof address), nullptr);
  if (Script_RefuseWrite(ctx, write)) return;
  ScriptSocket* r = UsedByHandle(handle);
  // Remains the result when the handle names no open socket.
  int32_t result = SOCK_EINVALID;
  if (r && Inet_Connect(ctx, r, timeout, address, &result)) return;  // the wait pushes the result
  Script_PushInt(ctx, result);
}
}  // namespace

// ---- the module ---------------------------------------------------------------------------

void Inet_Init() {
  // Clearing records again while sockets are open would lose their socket numbers, and nothing
  // could close them any more.
  if (g_initialised) return;
  g_initialised = true;
  for (ScriptSocket& r : g_sockets) ClearRecord(&r);
}

void Inet_CloseAllSockets() {
  // Before Inet_Init the records hold 0 instead of -1 in sock, and the loop would take that for
  // open sockets.
  if (!g_initialised) return;
  for (ScriptSocket& r : g_sockets) {
    if (r.sock >= 0) WSock_Close(r.sock);
    r.sock = -1;
    r.inUse = 0;
    r.bound = 0;
  }
}

void Inet_ResetModule() {
  // Closing comes first, as Inet_Init wipes the records and with them the socket numbers. Clearing
  // the flag is what makes it do so again.
  Inet_CloseAllSockets();
  g_initialised = false;
  Inet_Init();
}

int32_t Inet_MapWsaError(int code, const char** description) {
  const char* text = WSock_ErrorText(code);
  // The caller gets a text for unknown codes as well, so it can be printed without a check. Codes
  // that have a text but no table entry give SOCK_ERROR.
  if (description) *description = text ? text : "unknown WSA-error-code";
  if (!text) return SOCK_ERROR;
  for (const ScriptCode& e : kScriptCodes)
    if (e.wsaCode == code) return e.scriptCode;
  return SOCK_ERROR;
}

int32_t Inet_WaitPoll(ScriptContext* ctx) {
  auto* r = static_cast<ScriptSocket*>(ctx->run.waitObject);
  // The signed difference stays right when the counter wraps: with the deadline at 0x10 and the
  // time at 0xFFFFFFF0 it is -32, so the deadline is still ahead.
  const bool passed = int32_t(Now() - ctx->run.wakeTick) >= 0;
  int32_t result = SOCK_ERROR;
  // A wait without a record or with an unknown operation ends at once with SOCK_ERROR instead of
  // holding the context for good.
  bool ended = true;
  if (r) {
    switch (ctx->run.waitOperation) {
      case kWaitConnect: ended = ConnectCheck(r, passed, &result); break;
      case kWaitSend: ended = Inet_SendStep(ctx, r, passed, &result); break;
      case kWaitRecv: ended = Inet_ReceiveStep(ctx, r, passed, &result); break;
      default: break;
    }
  }
  if (ended) EndWait(ctx, result);
  return 0;
}

// ---- compiling ------------------------------------------------------------------------------

int ScriptInet_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  int level = 0;
  const ScriptKeyword* member = Script_LibraryMember(c, &level);
  if (!member) return c->errorCode;
  // Mode 0 needs a value, mode 1 is an assignment and mode 2 a statement that ignores the result.
  const int mode = ctx->exprMode;
  if (mode > 2) return Script_CompileError(c, IE_SYNTAX);
  const bool yieldsValue = member->token != kClose;
  if (mode == 1 && member->resultCount > 0) return Script_CompileError(c, IE_NOT_LVALUE);
  if (mode == 0 && !yieldsValue) return Script_CompileError(c, IE_PROC_ONLY);
  // These two take a varying number of arguments and get the count as an extra push, which
  // TakeTransferArguments reads first.
  const bool list = member->token == kSend || member->token == kRecv;
  const bool indexed = member->token == kMyAddr;
  const char* positions[SCRIPT_MAX_ARGS];
  int n = 0;
  if (!indexed) {
    if (Script_ScanArgumentList(c, 0, list ? kMaxArgs : member->argCount, &n, positions)) return c->errorCode;
    if (!list && n < member->argCount && (member->flags & KWF_ALL_ARGS)) return Script_CompileError(c, IE_MISSING_ARG);
  }
  // Compiled ahead of the arguments, so it lies below them at run time and is reached by
  // Script_RefuseWrite once they are popped.
  if (mode == 1 && Script_CompileAssignedValue(c)) return c->errorCode;
  if (indexed) {
    const ScriptMemberPath* path = Script_CompilerMemberPath();
    if (path->level[level].indexCount < 1) Script_EmitPushInt(ctx, -1);  // the whole address
    else if (Script_CompileIndexArgs(c, path, level)) return c->errorCode;
  } else {
    // Arguments left out become zeros. They go on first because the order is reversed: with
    // argCount 3 and one argument given, two zeros are pushed and then the argument.
    if (!list)
      for (int i = member->argCount - 1; i >= n; --i) Script_EmitPushInt(ctx, 0);
    if (Script_CompileArgsReversed(c, n, 0, positions)) return c->errorCode;
    if (list) Script_EmitPushInt(ctx, n);
  }
  Script_EmitOpcode(ctx, kOpcode);
  // Member 11 is emitted as 0x0B, and as 0x8B when it is assigned to.
  Script_EmitByte(ctx, uint8_t((member->token & 0x7F) | (mode == 1 ? kAssign : 0)));
  // A statement does not use the result, so it is dropped to keep the stack from growing.
  if (mode == 2 && yieldsValue) Script_EmitDrop(ctx, 1);
  return c->errorCode;
}

// ---- running --------------------------------------------------------------------------------

void ScriptInet_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  const bool write = (memberByte & kAssign) != 0;
  const int32_t member = memberByte & 0x7F;
  // These members reject an assignment before popping anything; the others pop their arguments and
  // then let Script_RefuseWrite deal with the value.
  if (write && (member == kSocket || member == kBind || member == kListen || member == kAccept || member == kSend ||
                member == kRecv)) {
    Script_Error(ctx, IE_ILLEGAL_SUBTOKEN);
    return;
  }
  switch (member) {
    case kMyAddr: {
      const int32_t index = Script_PopIntValue(ctx);
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, WSock_GetOwnIpAddress(index));
      return;
    }
    case kHostName:
      if (!Script_RefuseWrite(ctx, write)) Script_PushString(ctx, WSock_GetHostName(), 0);
      return;
    case kPeerName: {
      char text[32];
      PeerName(Script_PopIntValue(ctx), text, int(sizeof text));
      if (!Script_RefuseWrite(ctx, write)) Script_PushString(ctx, text, 0);
      return;
    }
    case kSockState: {
      // An open record is needed here, so a closed or unknown handle reads as SCKS_ERROR.
      const ScriptSocket* r = UsedByHandle(Script_PopIntValue(ctx));
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, r ? r->state : SCKS_ERROR);
      return;
    }
    case kLastError: {
      // Finds closed records too, so the reason for a failure can still be read after a close,
      // until the record is taken again.
      const ScriptSocket* r = ByHandle(Script_PopIntValue(ctx));
      if (!Script_RefuseWrite(ctx, write)) Script_PushInt(ctx, r ? r->lastError : SOCK_EINVALID);
      return;
    }
    case kSocket: {
      // The first argument is on top. The pops are in separate initialisers because these run from
      // left to right, while the order of several pops within one argument list is not fixed.
      const int32_t family = Script_PopIntValue(ctx), type = Script_PopIntValue(ctx);
      Script_PushInt(ctx, OpenSocket(family, type, Script_PopIntValue(ctx)));
      return;
    }
    case kClose: {
      ScriptSocket* r = UsedByHandle(Script_PopIntValue(ctx));
      // Pushes no result, matching the compile side, which refuses close where a value is needed.
      // A handle that is not open is ignored.
      if (!Script_RefuseWrite(ctx, write) && r) CloseRecord(r);
      return;
    }
    case kBind: {
      const int32_t handle = Script_PopIntValue(ctx);
      Script_PushInt(ctx, Bind(handle, Script_PopIntValue(ctx)));
      return;
    }
    case kListen: {
      const int32_t handle = Script_PopIntValue(ctx);
      Script_PushInt(ctx, Listen(handle, Script_PopIntValue(ctx)));
      return;
    }
    case kAccept: Script_PushInt(ctx, Accept(Script_PopIntValue(ctx))); return;
    case kConnect: RunConnect(ctx, write, true); return;
    case kSetRemoteAddress: RunConnect(ctx, write, false); return;
    case kSend: RunSend(ctx); return;
    case kRecv: RunRecv(ctx); return;
    default: Script_Error(ctx, IE_ILLEGAL_SUBTOKEN); return;
  }
}
