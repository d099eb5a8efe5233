// CAN-via-UDP link: socket instances, receive thread, sending under one lock,
// reassembly of the received byte stream into packets, dispatch and trace.
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "can/cvudp.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/sys_error.h"
#include "platform/wsock.h"
#include "base/trace.h"
#include "base/msg_log.h"

// A later success does not clear the value; it holds the last recorded failure until
// CvUDP_ResetModule sets it to 0.
int CvUDP_LastError = 0;

namespace {

// A context keeps its instance even after disconnecting, so this limits the contexts that have
// ever connected since the last module reset, not the links open at once.
constexpr int kInstances = 4;
constexpr int kMaxDatagram = 8192;
constexpr uint32_t kQueueBytes = 256u * 1024u;

// What the receive thread hands to CvUDP_Poll.
enum : uint8_t { Q_PACKET = 1, Q_TRACE = 2 };
// The record is copied into the queue as raw bytes, followed by length bytes of payload. For a
// trace record, type holds the direction and the address stays unused.
struct QueueRecord {
  uint8_t kind;
  uint8_t type;
  uint16_t length;
  uint8_t addr[4];
  uint16_t port;
};

}  // namespace

// One socket with its receive thread and queue. The instances are static, so the pointer given to
// the thread stays valid while the thread runs.
struct CvUdpInstance {
  int sock = -1;
  uint16_t boundPort = 0;
  bool bound = false;
  // A null owner marks a free instance. The functions that use an instance compare the owner with
  // their context before they reuse or stop it.
  CvUdpContext* owner = nullptr;
  std::thread thread;
  // CvUDP_Disconnect sets stopRequest and the thread answers with stopped; each flag has one side
  // that raises it.
  std::atomic<bool> stopRequest{false};
  std::atomic<bool> stopped{false};
  uint64_t startMicros = 0;
  // Packets completed by the receive thread, waiting for CvUDP_Poll.
  std::mutex queueLock;
  std::condition_variable queued;  // a packet was put
  uint8_t queue[kQueueBytes];
  // The head is where bytes are written, the tail where they are read. When both are equal, qUsed
  // tells an empty queue from a full one. All three change under queueLock.
  uint32_t qHead = 0, qTail = 0, qUsed = 0;
  // This limits the log to one warning per run of losses; the next packet that fits clears it.
  bool overflowReported = false;
};

namespace {

bool g_setUp = false;
// Guards sending and the local and remote ends of the contexts. It is not recursive, so code
// holding it must not call CvUDP_GetEnds, CvUDP_Connect or CvUDP_Send.
std::mutex g_sendLock;
CvUdpInstance g_instances[kInstances];

bool IsZeroAddress(const uint8_t a[4]) { return !a[0] && !a[1] && !a[2] && !a[3]; }

// Tells PutTraceText whether it may call the user's callback directly.
bool OnReceiveThread(const CvUdpInstance* inst) {
  return inst && inst->thread.joinable() && inst->thread.get_id() == std::this_thread::get_id();
}

// ---- queue between the receive thread and CvUDP_Poll ----

void QueueCopyIn(CvUdpInstance* inst, const void* src, uint32_t n) {
  const uint8_t* s = static_cast<const uint8_t*>(src);
  // The copy is split at the end of the buffer. With the head at 262140 and 12 bytes to store, 4
  // go to the end and 8 to the start, and the head becomes 8. The caller holds queueLock and has
  // checked the room.
  uint32_t first = kQueueBytes - inst->qHead;
  if (first > n) first = n;
  std::memcpy(inst->queue + inst->qHead, s, first);
  std::memcpy(inst->queue, s + first, n - first);
  inst->qHead = (inst->qHead + n) % kQueueBytes;
  inst->qUsed += n;
}

// Copies n bytes from the front of the queue; consume moves the front past them.
void QueueCopyOut(CvUdpInstance* inst, void* dst, uint32_t n, bool consume = true) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  uint32_t first = kQueueBytes - inst->qTail;
  if (first > n) first = n;
  std::memcpy(d, inst->queue + inst->qTail, first);
  std::memcpy(d + first, inst->queue, n - first);
  // Without consume this is a look ahead: the same bytes are still at the front for the next call.
  if (!consume) return;
  inst->qTail = (inst->qTail + n) % kQueueBytes;
  inst->qUsed -= n;
}

void QueuePut(CvUdpContext* ctx, const QueueRecord& rec, const void* payload) {
  CvUdpInstance* inst = ctx->instance;
  std::lock_guard<std::mutex> guard(inst->queueLock);
  uint32_t need = uint32_t(sizeof rec) + rec.length;
  // Room for record and payload is checked together, so the reader can rely on finding the whole
  // payload behind a record.
  if (kQueueBytes - inst->qUsed < need) {
    ++ctx->packetsLost;
    // Lost CAN frames are counted one by one, not per packet, so that ReportDroppedFrames can give
    // their number.
    if (rec.kind == Q_PACKET && rec.type == CVUDP_CAN_MSG) ctx->framesDropped += rec.length / int(sizeof(CvUdpCanRecord));
    if (!inst->overflowReported)
      LogPrintf(MSG_LEVEL_WARNING, "CvUDP: receive queue full, packets dropped (link not polled) !");
    inst->overflowReported = true;
    return;
  }
  inst->overflowReported = false;
  QueueCopyIn(inst, &rec, sizeof rec);
  QueueCopyIn(inst, payload, rec.length);
  inst->queued.notify_one();
}

// ---- trace ----

void PutTraceText(CvUdpContext* ctx, int direction, const char* text) {
  // The pointer is read once, so the test and the call use the same callback even if it is changed
  // meanwhile.
  CvUdpTraceCallback callback = ctx->traceCallback;
  if (!callback) return;
  if (OnReceiveThread(ctx->instance)) {
    // On the receive thread the text is queued and PollQueue delivers it, so the callback does not
    // run on that thread. The length includes the terminator, at most 256 bytes.
    QueueRecord rec{Q_TRACE, uint8_t(direction), uint16_t(StrLenBounded(text, 255) + 1), {}, 0};
    QueuePut(ctx, rec, text);
  } else {
    callback(ctx, direction, text);
  }
}

void Append(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* out, int size, const char* format, ...) {
  int len = StrLenBounded(out, size);
  // Once the line is full, further pieces are left out; a piece that fits only partly is cut by
  // vsnprintf. The text in out must be terminated beforehand.
  if (len >= size - 1) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(out + len, size_t(size - len), format, ap);
  va_end(ap);
}

void AppendFileTrName(char* out, int size, const uint8_t* p, int n, int offset) {
  char name[81] = "";
  if (n > offset) {
    // The name is cut to what the packet holds and to 80 characters; a packet that ends before the
    // offset gives an empty name.
    int len = n - offset < 80 ? n - offset : 80;
    std::memcpy(name, p + offset, size_t(len));
    name[len] = 0;
  }
  Append(out, size, "\"%s\"", name);
}

void AppendPacketKind(char* out, int size, const uint8_t* b, int n) {
  // The bytes start with the 4-byte packet header and the payload follows. If a datagram carries
  // several packets, the line describes the first.
  if (n < 4) return;
  const uint8_t* p = b + 4;
  int plen = n - 4;
  switch (b[0]) {
    case CVUDP_HEADER: Append(out, size, "HEADER"); break;
    case CVUDP_STRING: Append(out, size, "STRING"); break;
    case CVUDP_COMMAND: {
      char name[16];
      Append(out, size, "COMMAND:%s", CvUDP_CommandName(plen > 0 ? p[0] : -1, name, sizeof name));
      break;
    }
    case CVUDP_CAN_MSG: Append(out, size, "CAN_MESSAGE"); break;
    case CVUDP_FILE_TR: {
      int op = plen >= 2 ? GetLE16(p) : 0;
      Append(out, size, "TFTP:");
      uint32_t fsize = plen >= 8 ? GetLE32(p + 4) : 0;
      int arg = plen >= 4 ? GetLE16(p + 2) : 0;
      switch (op) {
        case 0: Append(out, size, "NONE"); break;
        case 1: Append(out, size, "RRQ "); AppendFileTrName(out, size, p, plen, 16); Append(out, size, ",%ld", long(fsize)); break;
        case 2: Append(out, size, "WRQ "); AppendFileTrName(out, size, p, plen, 16); Append(out, size, ",%ld", long(fsize)); break;
        // The second number is the count of file bytes: a payload of 516 bytes is shown as 512.
        case 3: Append(out, size, "DATA[#%d,%d]", arg, plen > 4 ? plen - 4 : 0); break;
        case 4: Append(out, size, "ACK[#%d]", arg); break;
        case 5: Append(out, size, "ERROR[#%d]", arg); break;
        case 6: Append(out, size, "LIST "); AppendFileTrName(out, size, p, plen, 16); break;
        case 7: Append(out, size, "DIR_ENTRY "); AppendFileTrName(out, size, p, plen, 22); break;
        case 8: Append(out, size, "FIN"); break;
        case 9: Append(out, size, "DELETE "); AppendFileTrName(out, size, p, plen, 16); break;
        case 10: Append(out, size, "WRQRQ "); AppendFileTrName(out, size, p, plen, 16); break;
        default: Append(out, size, "?#%d?", op); break;
      }
      break;
    }
    case CVUDP_XUT_APP: Append(out, size, "XUT_APP"); break;
    default: break;
  }
}

void TraceDatagram(CvUdpContext* ctx, int direction, const uint8_t* bytes, int n) {
  if (!ctx->traceCallback || !ctx->traceFlags) return;
  char line[256];
  double seconds = ctx->instance ? double(Clock_Micros() - ctx->instance->startMicros) * 1e-6 : 0.0;
  uint8_t local[4], a[4];
  uint16_t localPort, remotePort;
  CvUDP_GetEnds(ctx, local, &localPort, a, &remotePort);
  std::snprintf(line, sizeof line, "CvUDP: %8.4lf %s %03d.%03d.%03d.%03d:%d", seconds, direction == 7 ? "TX" : "RX", a[0],
                a[1], a[2], a[3], remotePort);
  // The columns leave room for the longest usual prefix, 40 characters with a five-digit port.
  // Sixteen bytes in hex and the two dots add 50, so the packet kind then starts at 91 instead of
  // 43.
  int pad = 43;
  if (ctx->traceFlags & 1) {
    for (int i = 0; i < n && i < 16; ++i) Append(line, sizeof line, " %02x", bytes[i]);
    if (n > 16) Append(line, sizeof line, "..");
    pad = 91;
  }
  for (int len = StrLenBounded(line, sizeof line); len < pad && len < int(sizeof line) - 1; ++len) line[len] = ' ', line[len + 1] = 0;
  AppendPacketKind(line, sizeof line, bytes, n);
  PutTraceText(ctx, direction, line);
}

// ---- reassembly (receive thread) ----

void ExpectHeader(CvUdpContext* ctx) {
  // The header is treated as a packet of its own with length 4, so Reassemble collects headers and
  // payloads with the same code.
  ctx->current.type = CVUDP_HEADER;
  ctx->current.subType = 0;
  ctx->current.length = 4;
  ctx->fillIndex = 0;
}

bool HeaderPossible(const CvUdpPacketHeader& h) {
  // Length 0 has to be refused: Reassemble looks for completion only after storing a byte, so an
  // empty packet would swallow the first byte of the next header.
  return h.length >= 1 && h.length <= CVUDP_MAX_RECEIVE && h.type >= 1 && h.type <= 10;
}

void ProcessCollected(CvUdpContext* ctx, const uint8_t sender[4], uint16_t senderPort) {
  int n = ctx->fillIndex;
  if (ctx->current.type == CVUDP_HEADER) {
    if (n < 4) {
      ExpectHeader(ctx);
      return;
    }
    // The bytes are type, subtype and a little-endian length: 0C 01 in the last two means 268
    // bytes of payload.
    CvUdpPacketHeader h{ctx->rxBuffer[0], ctx->rxBuffer[1], GetLE16(ctx->rxBuffer + 2)};
    if (!HeaderPossible(h)) {
      // A header that cannot be valid is dropped and the next 4 bytes are read
      // as a header, so that valid packets behind it in the datagram are kept.
      ++ctx->headersDropped;
      if (!ctx->resyncing)
        LogPrintf(MSG_LEVEL_WARNING, "CvUDP: illegal packet header (type %d, length %d) dropped !", h.type, h.length);
      ExpectHeader(ctx);
      // This is set after the warning, so a run of bad headers is logged once while headersDropped
      // counts each of them.
      ctx->resyncing = 1;
      return;
    }
    ctx->resyncing = 0;
    // With the real type and length in place, the next bytes are collected as payload into the
    // same buffer from its start.
    ctx->current = h;
    ctx->fillIndex = 0;
    return;
  }
  if (ctx->current.type == CVUDP_COMMAND) {
    // The link's own commands (connect, disconnect, clock) are handled here and
    // at once, not when the link is next polled.
    if (n >= 4 && ctx->rxBuffer[3] == (n - 4) / 4) {
      // Byte 3 of a command counts the 32-bit words behind its first four bytes, so 20 bytes need
      // a 4 there; a command that disagrees is dropped. The structure is zeroed so that a short
      // command leaves its missing fields at 0.
      CvUdpCommand cmd{};
      std::memcpy(&cmd, ctx->rxBuffer, size_t(n < int(sizeof cmd) ? n : int(sizeof cmd)));
      // The sender is passed along because ctx->senderAddr belongs to the polling thread, which
      // sets it for the packet it is dispatching.
      CvUDP_HandleCommandFrom(ctx, &cmd, sender, senderPort);
    }
    ExpectHeader(ctx);
    return;
  }
  // The sender travels with the packet, since other datagrams may have arrived by the time it is
  // dispatched.
  QueueRecord rec{Q_PACKET, ctx->current.type, uint16_t(n), {}, senderPort};
  std::memcpy(rec.addr, sender, 4);
  QueuePut(ctx, rec, ctx->rxBuffer);
  ExpectHeader(ctx);
}

void Reassemble(CvUdpContext* ctx, const uint8_t* bytes, int n, const uint8_t sender[4], uint16_t senderPort) {
  if (ctx->resyncing) {
    // The previous datagram ended while a header was being sought: its last
    // bytes are no start of a packet; this datagram starts afresh.
    ExpectHeader(ctx);
    ctx->resyncing = 0;
  }
  // Packet borders and datagram borders are independent: one datagram can hold several packets,
  // and a packet begun in one can end in the next, because the collecting state stays in the
  // context.
  for (int i = 0; i < n; ++i) {
    // The remainder keeps the index inside rxBuffer whatever fillIndex holds.
    ctx->rxBuffer[ctx->fillIndex % CVUDP_MAX_RECEIVE] = bytes[i];
    ++ctx->fillIndex;
    if (ctx->fillIndex >= ctx->current.length || ctx->fillIndex >= CVUDP_MAX_RECEIVE)
      ProcessCollected(ctx, sender, senderPort);
  }
}

bool SameAddress(const uint8_t a[4], const uint8_t b[4]) { return std::memcmp(a, b, 4) == 0; }

// A client only listens to the server it connected to.
bool SenderAccepted(CvUdpContext* ctx, const uint8_t sender[4], uint16_t port) {
  int32_t mode = ctx->mode;
  if (!(mode & 1) || (mode & 2)) return true;
  // The remote end can be changed by another thread, so address and port are compared under the
  // lock as one pair.
  std::lock_guard<std::mutex> guard(g_sendLock);
  return SameAddress(sender, ctx->remoteAddr) && port == ctx->remotePort;
}

void HandleDatagram(CvUdpContext* ctx, const uint8_t* bytes, int n, const uint8_t sender[4], uint16_t port) {
  if (!SenderAccepted(ctx, sender, port)) return;
  // Tracing comes first so that the queued trace line stands ahead of the packets taken from the
  // datagram.
  TraceDatagram(ctx, 6, bytes, n);
  Reassemble(ctx, bytes, n, sender, port);
  // Counted once queued: whoever sees the count finds the datagram's packets.
  ++ctx->datagramsReceived;
}

void ReceiveThread(CvUdpInstance* inst) {
  using clock = std::chrono::steady_clock;
  // The receive thread's scratch, filled by each read; static only to keep it off the stack.
  static thread_local uint8_t buffer[kMaxDatagram];
  CvUdpContext* ctx = inst->owner;
  while (!inst->stopRequest) {
    auto t0 = clock::now();
    // The 10 ms limit decides how quickly a stop request is seen and how often the periodic work
    // runs on a quiet link.
    int r = WSock_Poll(inst->sock, WSOCK_READABLE, 10);
    if (r < 0) {
      if (WSock_GetLastError() == WSAEINTR) continue;
      break;
    }
    if (r == 0) {
      // If the wait returned early with nothing to read, the thread sleeps here, as it would
      // otherwise spin without pause.
      if (clock::now() - t0 < std::chrono::milliseconds(9)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // Periodic work, such as the pending CONNECT, gets its turn only after a wait that brought
      // no datagram.
      CvUDP_PeriodicWork(ctx);
      continue;
    }
    // Datagrams already waiting are read in one go without polling for each. The limit of 256
    // returns control to the outer loop on a busy link.
    for (int k = 0; k < 256 && !inst->stopRequest; ++k) {
      uint8_t sender[4];
      uint16_t port = 0;
      int n = WSock_RecvFrom(inst->sock, buffer, sizeof buffer, sender, &port);
      // The socket is non-blocking, so a negative result usually means that it has been drained.
      if (n <= 0) break;
      HandleDatagram(ctx, buffer, n, sender, port);
    }
  }
  // This is the thread's last act on the instance, and CvUDP_Disconnect waits for it.
  inst->stopped = true;
}

void SetUpOnce() {
  if (g_setUp) return;
  g_setUp = true;
  for (auto& inst : g_instances) {
    inst.sock = -1;
    inst.owner = nullptr;
  }
}

}  // namespace

int CvUDP_StartupOnce() { return WSock_Startup(); }

int CvUDP_IsAvailable() { return 1; }

// Sets the fields to the state of a closed link but leaves the signature alone, which
// CvUDP_InitContext writes when everything else is ready.
static void ResetContextFields(CvUdpContext* ctx) {
  CvUdpInstance* keep = ctx->instance;
  ctx->localPort = ctx->remotePort = ctx->senderPort = 0;
  std::memset(ctx->localAddr, 0, 4);
  std::memset(ctx->remoteAddr, 0, 4);
  std::memset(ctx->senderAddr, 0, 4);
  ctx->mode = 0;
  ctx->linkState = CVUDP_CLOSED;
  ctx->connections = 0;
  ctx->packetsSent = 0;
  ctx->datagramsReceived = 0;
  ctx->connectPending = 0;
  ctx->lastConnectTick = 0;
  // The socket instance stays with its context for good.
  ctx->instance = (keep && keep->owner == ctx) ? keep : nullptr;
  ctx->packetHandler = nullptr;
  ctx->handlerValue = 0;
  ctx->traceCallback = nullptr;
  ctx->traceFlags = 0;
  ctx->tickRate = 0;
  ctx->serverTickRate = 0;
  ctx->serverTime = ctx->localTimeAtSync = 0;
  ctx->syncCount = 0;
  ctx->counterAtSync = 0;
  std::memset(ctx->txPacket, 0, sizeof ctx->txPacket);
  std::memset(ctx->rxRing, 0, sizeof ctx->rxRing);
  ctx->rxWrite = ctx->rxRead = 0;
  std::memset(ctx->rxBuffer, 0, sizeof ctx->rxBuffer);
  ctx->resyncing = 0;
  ctx->headersDropped = 0;
  ctx->framesRefused = 0;
  ctx->packetsLost = 0;
  ctx->framesDropped = 0;
  ctx->framesDroppedReported = 0;
  std::memset(ctx->configuredAddr, 0, 4);
  ctx->configuredPort = 0;
  ctx->fileState = CVUDP_FS_IDLE;
  ctx->fileFinished = ctx->fileAborted = 0;
  ctx->localName[0] = ctx->remoteName[0] = 0;
  ctx->fileCallback = nullptr;
  ctx->fileUserData = nullptr;
  ctx->fileNow = ctx->fileDeadline = ctx->fileTimeout = 0;
  ctx->fileRetries = 0;
  ctx->fileOpen = 0;
  ctx->lastBlock = 0;
  ctx->blockNumber = 0;
  ctx->fileSize = ctx->fileBytes = 0;
  std::memset(ctx->fileDate, 0, sizeof ctx->fileDate);
  ctx->fileError = 0;
  ctx->fileLastLength = 0;
  ExpectHeader(ctx);
}

void CvUDP_InitContext(CvUdpContext* ctx) {
  if (!ctx) return;
  // A valid signature means that the context is in use. File and link are closed first, while
  // callback, socket and peer are still known, because the reset forgets them.
  if (ctx->signature == CVUDP_SIGNATURE) {
    CvUDP_CloseFile(ctx, 0);
    CvUDP_CloseLink(ctx);
  }
  ResetContextFields(ctx);
  ctx->tickRate = 40000;
  // With 40000 ticks per second this is a time-out of one second.
  ctx->fileTimeout = 40000;
  ctx->signature = CVUDP_SIGNATURE;
}

void CvUDP_Exit(CvUdpContext* ctx) {
  if (!ctx || ctx->signature != CVUDP_SIGNATURE) return;
  CvUDP_CloseFile(ctx, 0);
  ctx->fileState = CVUDP_FS_IDLE;
  CvUDP_CloseLink(ctx);
  // Later calls that test the signature now do nothing. The instance still belongs to the context
  // and is used again after a new CvUDP_InitContext.
  ctx->signature = 0;
}

void CvUDP_SetPacketHandler(CvUdpContext* ctx, CvUdpPacketHandler handler, int32_t value) {
  if (!ctx || ctx->signature != CVUDP_SIGNATURE) return;
  // The handler runs inside CvUDP_Poll. By returning a value with bit 0x10000 set it takes the
  // packet, and CAN frames or file packets then go no further.
  ctx->packetHandler = handler;
  ctx->handlerValue = value;
}

void CvUDP_SetTraceCallback(CvUdpContext* ctx, uint32_t flags, CvUdpTraceCallback callback) {
  if (!ctx || ctx->signature != CVUDP_SIGNATURE) return;
  // Zero flags silence the datagram lines, and bit 1 adds the first bytes in hex. Reports of
  // dropped frames need only the callback.
  ctx->traceFlags = flags;
  ctx->traceCallback = callback;
}

int CvUDP_Open(CvUdpContext* ctx, int32_t mode, const uint8_t remoteAddress[4], uint16_t localPort,
               const uint8_t localAddress[4], uint16_t remotePort) {
  if (!ctx || ctx->signature != CVUDP_SIGNATURE) return 0;
  CvUDP_CloseLink(ctx);
  // Half a packet from the former link must not be joined to bytes of the new one. The receive
  // thread has ended by now, so its state can be changed here.
  ExpectHeader(ctx);
  {
    std::lock_guard<std::mutex> guard(g_sendLock);
    ctx->localPort = localPort;
    std::memcpy(ctx->localAddr, localAddress, 4);
    ctx->remotePort = remotePort;
    std::memcpy(ctx->remoteAddr, remoteAddress, 4);
  }
  // The address given at opening is kept apart from remoteAddr, which CvUDP_AcceptPeer overwrites;
  // AdoptPeer judges later requests by this copy.
  std::memcpy(ctx->configuredAddr, remoteAddress, 4);
  ctx->configuredPort = remotePort;
  ctx->mode = mode;
  ctx->connectPending = 0;
  ctx->serverTickRate = ctx->tickRate;
  ctx->rxWrite = ctx->rxRead = 0;
  // With neither the client nor the server bit set, the settings are stored but no socket is
  // opened.
  if (!(mode & 3)) return 1;
  if (mode & 1) {
    // The first CONNECT leaves at the receive thread's next idle moment.
    ctx->lastConnectTick = 0;
    // These are set before CvUDP_Connect because the receive thread started there may look at them
    // at once.
    ctx->linkState = CVUDP_CONNECTING;
    ctx->connectPending = 1;
  }
  int result = CvUDP_Connect(ctx);
  if (!result && (mode & 1)) {
    ctx->connectPending = 0;
    ctx->linkState = CVUDP_CLOSED;
  }
  return result;
}

void CvUDP_CloseLink(CvUdpContext* ctx) {
  if (!ctx) return;
  if (ctx->linkState == CVUDP_CONNECTED) {
    ctx->linkState = CVUDP_DISCONNECTING;
    uint32_t local = 0, remote = 0;
    std::memcpy(&local, ctx->localAddr, 4);
    std::memcpy(&remote, ctx->remoteAddr, 4);
    // The DISCONNECT must leave before CvUDP_Disconnect closes the socket it is sent through.
    CvUDP_SendCommand(ctx, CVUDP_CMD_DISCONNECT, 0, local, ctx->localPort, remote, ctx->remotePort, 0);
  }
  CvUDP_Disconnect(ctx);
  ctx->connectPending = 0;
  ctx->linkState = CVUDP_CLOSED;
}

int CvUDP_Connect(CvUdpContext* ctx) {
  if (!ctx) return 0;
  SetUpOnce();
  // A context that connected before gets its own instance back, so reopening does not use up
  // another one.
  CvUdpInstance* inst = (ctx->instance && ctx->instance->owner == ctx) ? ctx->instance : nullptr;
  if (!inst) {
    for (auto& candidate : g_instances)
      if (!candidate.owner) {
        inst = &candidate;
        inst->sock = -1;
        inst->bound = false;
        inst->boundPort = 0;
        inst->owner = ctx;
        break;
      }
    if (!inst) {
      LogPrintf(MSG_LEVEL_WARNING, "CvUDP_Connect: All instances are occupied !");
      return 0;
    }
    ctx->instance = inst;
  }
  inst->startMicros = Clock_Micros();
  if (IsZeroAddress(ctx->localAddr)) {
    CvUDP_StartupOnce();
    uint8_t own[4];
    if (!WSock_GetOwnAddress(own)) {
      CvUDP_LastError = WSock_LookupError();
      LogPrintf(MSG_LEVEL_WARNING, "CvUDP_Connect: Couldn't retrieve 'my' IP !");
      return 0;
    }
    std::lock_guard<std::mutex> guard(g_sendLock);
    std::memcpy(ctx->localAddr, own, 4);
  }
  const uint8_t* la = ctx->localAddr;
  LogPrintf(MSG_LEVEL_INFO, "CvUDP_Connect: Using local IP %d.%d.%d.%d, port %d .", la[0], la[1], la[2], la[3], ctx->localPort);
  if (inst->sock >= 0 && inst->bound && inst->boundPort != ctx->localPort) {
    // A bound socket cannot move to another port: start over with a new one.
    CvUDP_Disconnect(ctx);
  }
  if (inst->sock < 0) {
    inst->sock = WSock_Socket(WSOCK_UDP);
    inst->bound = false;
    inst->boundPort = 0;
    if (inst->sock < 0) {
      CvUDP_LastError = WSock_GetLastError();
      LogPrintf(MSG_LEVEL_WARNING, "CvUDP_Connect: socket() failed !");
    } else {
      // Non-blocking mode is what lets the receive thread read until nothing is left, and lets
      // CvUDP_Send limit its wait for a full buffer.
      WSock_SetNonBlocking(inst->sock, 1);
      // Four mebibytes are asked for, so that bursts can wait in the system while the receive
      // thread is busy.
      WSock_SetReceiveBufferSize(inst->sock, 4 << 20);
    }
  }
  int result = 0;
  if (inst->sock >= 0 && (!inst->bound || inst->boundPort != ctx->localPort)) {
    if (WSock_Bind(inst->sock, ctx->localAddr, ctx->localPort) != 0) {
      // The error number is saved first, because the calls that follow may change errno.
      int err = errno;
      CvUDP_LastError = WSock_GetLastError();
      LogPrintf(MSG_LEVEL_WARNING, "CvUDP_Connect: bind(port=%d) failed (\"%s\") !", ctx->localPort, FormatSystemErrorText(err));
      WSock_Close(inst->sock);
      inst->sock = -1;
      inst->bound = false;
      return 0;
    }
    inst->bound = true;
    inst->boundPort = WSock_LocalPort(inst->sock);
    // The lock is held to the end of this block only; the port is read by senders and by the
    // trace.
    std::lock_guard<std::mutex> guard(g_sendLock);
    ctx->localPort = inst->boundPort;  // port 0 asks the system for a free one
    // Only a fresh bind gives 1. A link already bound to its port keeps socket and thread, and the
    // call returns 0.
    result = 1;
  }
  if (result == 1 && !inst->thread.joinable()) {
    // Both flags are still set from the thread that ran before and must be cleared before the new
    // one looks at them.
    inst->stopRequest = false;
    inst->stopped = false;
    inst->thread = std::thread(ReceiveThread, inst);
  }
  return result;
}

void CvUDP_Disconnect(CvUdpContext* ctx) {
  if (!ctx || !ctx->instance || ctx->instance->owner != ctx) return;
  CvUdpInstance* inst = ctx->instance;
  if (inst->thread.joinable()) {
    inst->stopRequest = true;
    // The thread notices the request within one 10 ms wait; it is never killed.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    while (!inst->stopped && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!inst->stopped) LogPrintf(MSG_LEVEL_WARNING, "CvUDP_Disconnect: thread didn't terminate !!!!");
    // The join waits without limit, after a warning if the first second was not enough. A thread
    // cannot join itself, so this must not run on the receive thread.
    inst->thread.join();
  }
  // The socket is closed only after the thread has ended, so the thread cannot read from a
  // descriptor that the system has given to something else.
  WSock_Close(inst->sock);
  inst->sock = -1;
  inst->bound = false;
  inst->boundPort = 0;
  std::lock_guard<std::mutex> guard(inst->queueLock);
  // Packets not yet polled are discarded. The owner stays, which keeps the instance reserved for
  // its context.
  inst->qHead = inst->qTail = inst->qUsed = 0;
}

int CvUDP_Send(CvUdpContext* ctx, const uint8_t* bytes, int length) {
  if (!g_setUp || !ctx || !ctx->instance || length < 0) return 0;
  CvUdpInstance* inst = ctx->instance;
  int ok = 0;
  {
    // The lock covers the whole attempt, so the remote end cannot change halfway and datagrams of
    // several links go out one after another.
    std::lock_guard<std::mutex> guard(g_sendLock);
    if (inst->sock < 0) {
      LogPrintf(MSG_LEVEL_WARNING, "CvUDP_Send: socket not 'connected' !");
    } else {
      int sent = -1;
      // Fifty waits of 2 ms limit the delay to about 100 ms, during which other senders wait for
      // the lock.
      for (int attempt = 0; attempt < 50; ++attempt) {
        sent = WSock_SendTo(inst->sock, bytes, length, ctx->remoteAddr, ctx->remotePort);
        if (sent >= 0 || WSock_GetLastError() != WSAEWOULDBLOCK) break;
        WSock_Poll(inst->sock, WSOCK_WRITABLE, 2);  // the socket's send buffer is full: wait briefly for room
      }
      if (sent < 0) {
        CvUDP_LastError = WSock_GetLastError();
        LogPrintf(MSG_LEVEL_WARNING, "UDP_Send: sendto failed, error code %d !", CvUDP_LastError);
      } else {
        ok = 1;
        ++ctx->packetsSent;
        if (sent < length) LogPrintf(MSG_LEVEL_WARNING, "CvUDP_Send: sendto only sent %d instead of %d bytes !", sent, length);
      }
    }
  }
  // Tracing happens after the lock is released, because TraceDatagram calls CvUDP_GetEnds, which
  // takes the same lock.
  if (ok) TraceDatagram(ctx, 7, bytes, length);
  if (Trace_EnableMask & TRACE_CAN_UDP) Trace_AddCvUdp(TRACE_TX, bytes, length);
  return ok;
}

int CvUDP_SendBlock(CvUdpContext* ctx, int type, const void* payload, int size) {
  if (!ctx) return 0;
  if (size < 0 || size > CVUDP_MAX_SEND) {
    LogPrintf(MSG_LEVEL_INFO, "CvUDP SendBlock: illegal size (%d)", size);
    return 0;
  }
  uint8_t* p = ctx->txPacket;
  // This is the header that ProcessCollected reads: type, subtype 0 and the payload size without
  // the header. A size of 516 is stored as 04 02.
  p[0] = uint8_t(type);
  p[1] = 0;
  PutLE16(p + 2, uint32_t(size));
  if (size) std::memcpy(p + 4, payload, size_t(size));
  return CvUDP_Send(ctx, p, size + 4);
}

int CvUDP_ParseAddress(const char* text, uint8_t address[4], uint16_t* port) {
  if (!text || !address) return 0;
  const char* p = text;
  uint8_t bytes[4];
  bool numeric = true;
  for (int i = 0; i < 4 && numeric; ++i) {
    int32_t v = 0;
    int used = ParseDecimal(p, &v);
    const char* digits = p;
    while (*digits == ' ' || *digits == '\t') ++digits;
    if (used == 0 || !(*digits >= '0' && *digits <= '9') || v < 0 || v > 255) {
      numeric = false;
      break;
    }
    bytes[i] = uint8_t(v);
    p += used;
    if (i < 3) {
      while (*p == ' ') ++p;
      if (*p != '.') numeric = false;
      else ++p;
    }
  }
  if (numeric) {
    std::memcpy(address, bytes, 4);
  } else {
    char host[81];
    int n = 0;
    // The name is read from the beginning again, since the numeric attempt may have moved p.
    p = text;
    while (*p == ' ') ++p;
    while (p[n] && p[n] != ' ' && p[n] != ':' && n < 80) {
      host[n] = p[n];
      ++n;
    }
    host[n] = 0;
    if (!n) return 0;
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return 0;
    // The address is already in network byte order, so its bytes can be copied as they stand.
    std::memcpy(address, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr, 4);
    freeaddrinfo(res);
    p += n;
  }
  // A caller that passes no port pointer gets the address alone and whatever follows it is
  // ignored; otherwise a colon and a port from 0 to 65535 are required.
  if (!port) return 1;
  while (*p == ' ') ++p;
  if (*p != ':') return 0;
  ++p;
  int32_t v = 0;
  const char* digits = p;
  while (*digits == ' ') ++digits;
  if (!ParseDecimal(p, &v) || !(*digits >= '0' && *digits <= '9') || v < 0 || v > 65535) return 0;
  *port = uint16_t(v);
  return 1;
}

void CvUDP_AcceptPeer(CvUdpContext* ctx) {
  if (!ctx) return;
  bool reconnect = false;
  if (!WSock_IsStarted()) {
    CvUDP_StartupOnce();
    reconnect = true;
  }
  if (ctx->localAddr[0] == 0) reconnect = true;
  {
    // The block ends before CvUDP_Connect, which takes the lock itself.
    std::lock_guard<std::mutex> guard(g_sendLock);
    ctx->remotePort = ctx->senderPort;
    if (ctx->senderPort == 51234 && (ctx->localPort == 55556 || ctx->localPort == 55557)) ctx->localPort = 51234;
    std::memcpy(ctx->remoteAddr, ctx->senderAddr, 4);
  }
  // A connected link with a local address keeps its socket and only changes its remote end.
  if (reconnect || ctx->linkState != CVUDP_CONNECTED) CvUDP_Connect(ctx);
  ctx->connectPending = 0;
  ctx->linkState = CVUDP_CONNECTED;
}

void CvUDP_GetEnds(CvUdpContext* ctx, uint8_t local[4], uint16_t* localPort, uint8_t remote[4], uint16_t* remotePort) {
  // Both ends are copied under one lock, so a caller does not see the address of one peer with the
  // port of another.
  std::lock_guard<std::mutex> guard(g_sendLock);
  std::memcpy(local, ctx->localAddr, 4);
  std::memcpy(remote, ctx->remoteAddr, 4);
  *localPort = ctx->localPort;
  *remotePort = ctx->remotePort;
}

void CvUDP_SetRemotePeer(CvUdpContext* ctx, const uint8_t address[4], uint16_t port) {
  std::lock_guard<std::mutex> guard(g_sendLock);
  std::memcpy(ctx->remoteAddr, address, 4);
  ctx->remotePort = port;
}

uint16_t CvUDP_BoundPort(const CvUdpContext* ctx) {
  // This is the port the system really assigned, which matters after opening with port 0; 0 means
  // that the link is not bound.
  return (ctx && ctx->instance && ctx->instance->bound) ? ctx->instance->boundPort : 0;
}

// ---- dispatch (caller's thread) ----

static void DispatchPacket(CvUdpContext* ctx, int type, int length, uint8_t* payload) {
  // Without a handler, or without bit 0x10000 in its result, the packet counts as not taken.
  auto offer = [&](const uint8_t* data) -> bool {
    if (!ctx->packetHandler) return false;
    return (ctx->packetHandler(ctx, ctx->handlerValue, type, length, data) & 0x10000) != 0;
  };
  switch (type) {
    case CVUDP_STRING:
      payload[length] = 0;  // the buffer has one spare byte
      offer(payload);
      break;
    case CVUDP_CAN_MSG: {
      if (offer(payload)) break;
      CvUdpCanRecord records[CVUDP_MAX_RECEIVE / sizeof(CvUdpCanRecord)];
      // Only whole records count; leftover bytes at the end of the packet are ignored.
      int count = length / int(sizeof(CvUdpCanRecord));
      std::memcpy(records, payload, size_t(count) * sizeof(CvUdpCanRecord));
      CvUDP_StoreRxFrames(ctx, records, count);
      break;
    }
    case CVUDP_FILE_TR:
      // What the packet handler leaves goes to the file-transfer engine.
      if (!offer(payload) && length >= 2) CvUDP_FileTransferStep(ctx, GetLE16(payload), payload, length);
      break;
    default:
      // XUT_APP and the rest: the packet handler takes them.
      offer(payload);
      break;
  }
}

// Frames dropped since the last report go to the log and the packet trace.
static void ReportDroppedFrames(CvUdpContext* ctx) {
  // The receive thread may go on counting, so one reading serves both for the text and for the
  // remembered value, and later losses appear in the next report.
  int32_t dropped = ctx->framesDropped;
  if (dropped == ctx->framesDroppedReported) return;
  char text[120];
  std::snprintf(text, sizeof text, "CvUDP: %d received CAN frame(s) dropped, %d in all (not read in time) !",
                int(dropped - ctx->framesDroppedReported), int(dropped));
  ctx->framesDroppedReported = dropped;
  LogPrintf(MSG_LEVEL_WARNING, "%s", text);
  PutTraceText(ctx, 6, text);
}

// A file transfer waiting for its peer's next packet.
static bool FileTransferWaits(const CvUdpContext* ctx) {
  // The finishing state is absent because it only waits for time to pass, and a pending send has
  // nothing to receive yet.
  const int32_t s = ctx->fileState;
  return ctx->linkState == CVUDP_CONNECTED && (s == CVUDP_FS_LISTING || s == CVUDP_FS_SENDING ||
                                               s == CVUDP_FS_REQUESTED || s == CVUDP_FS_RECEIVING);
}

// Waits until the receive thread queued something, at most until deadline.
static bool WaitQueued(CvUdpInstance* inst, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> guard(inst->queueLock);
  // The condition is tested before waiting, so a packet queued just before the call is not missed.
  return inst->queued.wait_until(guard, deadline, [inst] { return inst->qUsed > 0; });
}

static int PollQueue(CvUdpContext* ctx, int maxPackets);

int CvUDP_Poll(CvUdpContext* ctx, int maxPackets) {
  if (!ctx || ctx->signature != CVUDP_SIGNATURE) return 0;
  // With maxPackets above 0 this pass is all that happens; 0 or less empties the queue as far as
  // possible.
  int handled = PollQueue(ctx, maxPackets);
  // A running file transfer is served a little longer: each packet of the peer
  // is answered as it arrives, not at the next poll, and the engine still runs
  // on this thread only.
  if (ctx->instance && maxPackets <= 0 && FileTransferWaits(ctx)) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(CVUDP_FILE_POLL_US);
    while (FileTransferWaits(ctx) && WaitQueued(ctx->instance, deadline)) handled += PollQueue(ctx, 0);
  }
  return handled;
}

static int PollQueue(CvUdpContext* ctx, int maxPackets) {
  CvUdpInstance* inst = ctx->instance;
  int handled = 0;
  uint8_t payload[CVUDP_MAX_RECEIVE + 1];
  while (inst && (maxPackets <= 0 || handled < maxPackets)) {
    QueueRecord rec;
    {
      std::lock_guard<std::mutex> guard(inst->queueLock);
      if (inst->qUsed < sizeof rec) break;
      // The record is only looked at here, so it can stay in the queue if its frames do not fit.
      // Packets behind it then wait as well, which keeps the order of arrival.
      QueueCopyOut(inst, &rec, sizeof rec, false);
      // Frames wait in the queue until the ring has room for all of them.
      if (rec.kind == Q_PACKET && rec.type == CVUDP_CAN_MSG &&
          CvUDP_RxRingFree(ctx) < rec.length / int(sizeof(CvUdpCanRecord)))
        break;
      QueueCopyOut(inst, &rec, sizeof rec);
      // The lock ends with this block, so handlers run without it and the receive thread can go on
      // queueing meanwhile.
      QueueCopyOut(inst, payload, rec.length);
    }
    if (rec.kind == Q_TRACE) {
      payload[CVUDP_MAX_RECEIVE] = 0;
      CvUdpTraceCallback callback = ctx->traceCallback;
      if (callback) callback(ctx, rec.type, reinterpret_cast<const char*>(payload));
      // Trace lines are delivered in between but do not count towards maxPackets.
      continue;
    }
    // Replies and peer checks of the file transfer use this sender, so it must be set before the
    // packet is dispatched.
    ctx->senderPort = rec.port;
    std::memcpy(ctx->senderAddr, rec.addr, 4);
    DispatchPacket(ctx, rec.type, rec.length, payload);
    ++handled;
  }
  ReportDroppedFrames(ctx);
  // The file transfer's time-outs.
  if (ctx->fileState != CVUDP_FS_IDLE && ctx->linkState == CVUDP_CONNECTED) CvUDP_FileTransferStep(ctx, 0, nullptr, 0);
  return handled;
}

void CvUDP_ResetModule() {
  for (auto& inst : g_instances) {
    if (inst.owner) {
      CvUdpContext* ctx = inst.owner;
      // The owner must still be set here, since CvUDP_Disconnect does nothing for an instance that
      // is not owned by the context.
      CvUDP_Disconnect(ctx);
      ctx->instance = nullptr;
      // The context counts as uninitialised from now on and needs CvUDP_InitContext before it can
      // be opened again.
      ctx->signature = 0;
    }
    inst.owner = nullptr;
    inst.sock = -1;
  }
  // CvUDP_Send refuses to work until the next CvUDP_Connect sets the module up again.
  g_setUp = false;
  CvUDP_LastError = 0;
}
