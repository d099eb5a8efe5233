// CAN-via-UDP COMMAND and CAN_MSG payloads: connection handshake, clock
// exchange and CAN frames.
#include <cstdio>
#include <cstring>

#include "can/cvudp.h"
#include "base/common_bytes.h"
#include "platform/clock.h"
#include "base/msg_log.h"

CvUdpContext UCAN_CvUdpLink;
void (*CvUDP_RxRequestHook)(CvUdpContext* link, const CvUdpCanRecord* record) = nullptr;
uint32_t (*CvUDP_TickCountHook)() = nullptr;

namespace {

// Without the hook the count stays 0, which CvUDP_PeriodicWork treats as always due.
uint32_t TickCount() { return CvUDP_TickCountHook ? CvUDP_TickCountHook() : 0; }

struct CommandName {
  int code;
  const char* name;
};
constexpr CommandName kCommandNames[] = {
    {CVUDP_CMD_CONNECT, "CONNECT"},         {CVUDP_CMD_DISCONNECT, "DISCONNECT"},
    {CVUDP_CMD_TIMESTAMP, "Timestamp"},     {CVUDP_CMD_CAN_INIT_BUS, "CanInitBus"},
    {CVUDP_CMD_CAN_ADD_RX_ID, "CanAddRxID"}, {CVUDP_CMD_CAN_FILTER_MASK, "CanFilterMask"},
    {CVUDP_CMD_CAN_BIT_TIMING, "CanBitTiming"}, {CVUDP_CMD_TX_BUF_PARAMS, "TxBufParams"},
    {CVUDP_CMD_RX_BUF_PARAMS, "RxBufParams"}, {CVUDP_CMD_BUS_STATUS, "BusStatus"},
    {CVUDP_CMD_MSG_COUNTERS, "MsgCounters"},
};

bool SenderIsRemote(CvUdpContext* ctx, const uint8_t sender[4], uint16_t senderPort) {
  uint8_t local[4], remote[4];
  uint16_t localPort, remotePort;
  CvUDP_GetEnds(ctx, local, &localPort, remote, &remotePort);
  return std::memcmp(sender, remote, 4) == 0 && senderPort == remotePort;
}

// The peer puts its own address and port first (see SendConnectLike), so the first two arguments
// must equal our remote end.
bool BodyNamesRemote(CvUdpContext* ctx, const CvUdpCommand* cmd) {
  uint8_t local[4], remote[4];
  uint16_t localPort, remotePort;
  CvUDP_GetEnds(ctx, local, &localPort, remote, &remotePort);
  return cmd->argCount == 4 && cmd->args[0] == GetLE32(remote) && cmd->args[1] == remotePort;
}

// Our own end goes first and the peer's second; the receiver checks a DISCONNECT by that order.
int SendConnectLike(CvUdpContext* ctx, int code, int flags) {
  uint8_t local[4], remote[4];
  uint16_t localPort, remotePort;
  CvUDP_GetEnds(ctx, local, &localPort, remote, &remotePort);
  return CvUDP_SendCommand(ctx, code, 0, GetLE32(local), localPort, GetLE32(remote), remotePort, flags);
}

}  // namespace

// The buffer is written only for an unknown code (99 gives "?#99?"), so callers must use the
// returned pointer.
const char* CvUDP_CommandName(int code, char* buffer, int size) {
  for (const auto& c : kCommandNames)
    if (c.code == code) return c.name;
  std::snprintf(buffer, size_t(size), "?#%d?", code);
  return buffer;
}

// The link clock runs at 40000 Hz unless the context sets a positive rate: one second reads 40000.
// The 32-bit result wraps.
uint32_t CvUDP_GetTime(const CvUdpContext* ctx) {
  uint64_t rate = (ctx && ctx->tickRate > 0) ? uint64_t(ctx->tickRate) : 40000u;
  return uint32_t(Clock_Micros() * rate / 1000000u);
}

// The argument count is fixed at 4 because the handshake cases in CvUDP_HandleCommandFrom ignore
// commands with any other count.
int CvUDP_SendCommand(CvUdpContext* ctx, int code, int sub, uint32_t arg0, uint32_t arg1, uint32_t arg2, uint32_t arg3,
                      int flags) {
  uint8_t packet[4 + sizeof(CvUdpCommand)];
  CvUdpPacketHeader h{CVUDP_COMMAND, 0, uint16_t(sizeof(CvUdpCommand))};
  CvUdpCommand cmd{uint8_t(code), uint8_t(sub), uint8_t(flags), 4, {arg0, arg1, arg2, arg3}};
  std::memcpy(packet, &h, sizeof h);
  std::memcpy(packet + 4, &cmd, sizeof cmd);
  return CvUDP_Send(ctx, packet, sizeof packet);
}

int CvUDP_SendTimestamp(CvUdpContext* ctx) {
  return CvUDP_SendCommand(ctx, CVUDP_CMD_TIMESTAMP, 16, 40000, CvUDP_GetTime(ctx), 0, 0, 0);
}

void CvUDP_HandleCommand(CvUdpContext* ctx, const CvUdpCommand* cmd) {
  if (ctx) CvUDP_HandleCommandFrom(ctx, cmd, ctx->senderAddr, ctx->senderPort);
}

// Mode bit 0 makes this end the client, bit 1 the server. A client repeats CONNECT until the
// server's TIMESTAMP arrives, and that reply is what completes the connection on the client's
// side.
void CvUDP_HandleCommandFrom(CvUdpContext* ctx, const CvUdpCommand* cmd, const uint8_t sender[4], uint16_t senderPort) {
  if (!ctx || !cmd || !sender) return;
  switch (cmd->code) {
    case CVUDP_CMD_CONNECT: {
      if (!(ctx->mode & 2) && cmd->flags == 254) {
        // Another client connects to us: become its server.
        if (ctx->linkState == CVUDP_CONNECTED) {
          // Sent before CvUDP_SetRemotePeer below replaces the remote end, so that it still
          // reaches the old peer.
          SendConnectLike(ctx, CVUDP_CMD_DISCONNECT, 0);
          ctx->linkState = CVUDP_CLOSED;
        }
        ctx->mode = 2;
      }
      if ((ctx->mode & 2) && cmd->argCount == 4) {
        // The peer is the datagram's sender, whatever address the body names.
        CvUDP_SetRemotePeer(ctx, sender, senderPort);
        ctx->linkState = CVUDP_CONNECTED;
        ctx->connectPending = 0;
        ++ctx->connections;
        const uint8_t* a = sender;
        LogPrintf(MSG_LEVEL_INFO, "CvUDP Server: Connected by %d.%d.%d.%d:%d .", a[0], a[1], a[2], a[3], senderPort);
        if (cmd->sub == 0) CvUDP_SendTimestamp(ctx);
      }
      break;
    }
    case CVUDP_CMD_TIMESTAMP:
      if ((ctx->mode & 1) && cmd->argCount == 4) {
        // A TIMESTAMP on a link already connected only renews the clock pair and is not counted as
        // a new connection.
        if (ctx->linkState != CVUDP_CONNECTED) ++ctx->connections;
        ctx->connectPending = 0;
        ctx->linkState = CVUDP_CONNECTED;
        ctx->serverTickRate = int32_t(cmd->args[0]);
        ctx->serverTime = cmd->args[1];
        ctx->localTimeAtSync = CvUDP_GetTime(ctx);
        ctx->counterAtSync = Clock_Micros();
        // Logged for the first exchange only; a disconnect by the server clears the count, so the
        // next connection is reported again.
        if (ctx->syncCount++ == 0)
          LogPrintf(MSG_LEVEL_INFO, "CvUDP Server reports t=%ld, f=%ld Hz .", long(cmd->args[1]), long(cmd->args[0]));
      }
      break;
    case CVUDP_CMD_DISCONNECT: {
      // Only the peer itself may disconnect: the datagram comes from it and its
      // body names it (its address and port as the first two arguments).
      if (ctx->linkState == CVUDP_CLOSED || !SenderIsRemote(ctx, sender, senderPort) || !BodyNamesRemote(ctx, cmd))
        break;
      const uint8_t* a = sender;
      if (ctx->mode & 2) {
        ctx->linkState = CVUDP_CLOSED;
        ctx->connectPending = 0;
        LogPrintf(MSG_LEVEL_INFO, "CvUDP Server disconnected from %d.%d.%d.%d:%d .", a[0], a[1], a[2], a[3], senderPort);
      } else {
        // The client does not give up: the pending flag lets CvUDP_PeriodicWork repeat CONNECT,
        // and the tick stored here normally holds the first one back for 500 ticks.
        ctx->linkState = CVUDP_CONNECTING;
        ctx->syncCount = 0;
        ctx->lastConnectTick = TickCount();
        ctx->connectPending = 1;
        LogPrintf(MSG_LEVEL_INFO, "CvUDP Client disconnected BY SERVER, %d.%d.%d.%d:%d !", a[0], a[1], a[2], a[3], senderPort);
      }
      break;
    }
    default:
      break;  // the CAN configuration commands are vocabulary only
  }
}

int CvUDP_TransmitCan(CvUdpContext* ctx, uint32_t extraFlags, CanMessage* msg) {
  if (!ctx || !msg) return 0;
  CvUdpCanRecord rec{};
  // The length takes the low 8 bits of the flag word; extraFlags supplies marks such as the
  // transmit request.
  rec.flags = msg->length | extraFlags;
  if ((ctx->mode & 1) && UCAN_BusIndex(*msg) == 3) rec.flags |= CVUDP_FL_BUS1;
  if (msg->flags & CAN_FLAG_REMOTE) rec.flags |= CVUDP_FL_REMOTE;
  rec.id = msg->id;
  rec.timestamp = msg->timestamp;
  std::memcpy(rec.data, msg->data, 8);
  uint8_t packet[4 + sizeof rec];
  CvUdpPacketHeader h{CVUDP_CAN_MSG, 0, uint16_t(sizeof rec)};
  std::memcpy(packet, &h, sizeof h);
  std::memcpy(packet + 4, &rec, sizeof rec);
  int ok = CvUDP_Send(ctx, packet, sizeof packet);
  // The record carried the caller's time stamp. After a successful send the message gets the link
  // clock's time instead; after a failure it stays as it was.
  if (ok) msg->timestamp = CvUDP_GetTime(ctx);
  return ok;
}

// Sorts each record on its own: transmit requests go to the hook and never enter the ring, illegal
// lengths are refused, and a full ring drops the frame. In each case the loop carries on with the
// next record.
void CvUDP_StoreRxFrames(CvUdpContext* ctx, const CvUdpCanRecord* records, int count) {
  if (!ctx || !records) return;
  for (int i = 0; i < count; ++i) {
    const CvUdpCanRecord& r = records[i];
    if (r.flags & CVUDP_FL_TX_REQUEST) {
      if (CvUDP_RxRequestHook) CvUDP_RxRequestHook(ctx, &r);
      continue;
    }
    int length = int(r.flags & 0xFF);
    if (length > 8) {
      ++ctx->framesRefused;
      LogPrintf(MSG_LEVEL_WARNING, "CvUDP: CAN frame 0x%lX with illegal length %d refused !", long(r.id & CAN_ID_MASK_29), length);
      continue;
    }
    // One entry stays empty, because equal indices mean an empty ring; that leaves 255 usable.
    int next = (ctx->rxWrite + 1) % CVUDP_RING;
    if (next == ctx->rxRead % CVUDP_RING) {
      ++ctx->framesDropped;  // ring full
      continue;
    }
    CanMessage& m = ctx->rxRing[ctx->rxWrite % CVUDP_RING];
    // The peer's buses appear as bus 2 (even) and bus 3 (odd) here.
    const uint32_t bus = (r.flags & CVUDP_FL_BUS1) ? 3u : 2u;
    // The sender's bus bits are cut off first, or they would mix with the bus number given here.
    m.id = (r.id & ((1u << CAN_ID_BUS_SHIFT) - 1u)) | bus << CAN_ID_BUS_SHIFT;
    m.timestamp = r.timestamp;
    m.flags = uint8_t((r.flags & CVUDP_FL_REMOTE) ? CAN_FLAG_FRAME | CAN_FLAG_REMOTE : CAN_FLAG_FRAME);
    m.length = uint8_t(length);
    m.status = 0;
    std::memcpy(m.data, r.data, 8);
    m.spare = 0;
    ctx->rxWrite = next;
  }
}

int CvUDP_RxRingFree(const CvUdpContext* ctx) {
  // Adding the ring size keeps the difference positive after the write index has wrapped: write 3
  // and read 250 give 9 used and 246 free.
  int used = (ctx->rxWrite - ctx->rxRead + CVUDP_RING) % CVUDP_RING;
  return CVUDP_RING - 1 - used;
}

// Polls the link for up to 64 packets when the ring is empty, so a peek can run packet handlers.
// The pointer leads into the ring, and its frame is not overwritten before CvUDP_PopRxFrame
// releases it. On 0, out is left untouched.
int CvUDP_PeekRxFrame(CvUdpContext* ctx, CanMessage** out) {
  if (!ctx) return 0;
  if (ctx->rxRead % CVUDP_RING == ctx->rxWrite % CVUDP_RING) CvUDP_Poll(ctx, 64);
  if (ctx->rxRead % CVUDP_RING == ctx->rxWrite % CVUDP_RING) return 0;
  if (out) *out = &ctx->rxRing[ctx->rxRead % CVUDP_RING];
  return 1;
}

// Does not poll: it releases only a frame that is already in the ring.
int CvUDP_PopRxFrame(CvUdpContext* ctx) {
  if (!ctx || ctx->rxRead % CVUDP_RING == ctx->rxWrite % CVUDP_RING) return 0;
  ctx->rxRead = (ctx->rxRead + 1) % CVUDP_RING;
  return 1;
}

void CvUDP_PeriodicWork(CvUdpContext* ctx) {
  if (!ctx || !(ctx->mode & 1) || !ctx->connectPending) return;
  uint32_t now = TickCount();
  uint32_t last = ctx->lastConnectTick;
  // Due at once when no CONNECT has been timed yet (0) or the tick count has gone back; otherwise
  // after 500 ticks, 5 seconds. With a last tick of 1000 the next goes out at 1500.
  if (last != 0 && now < last + 500 && now >= last) return;
  if (SendConnectLike(ctx, CVUDP_CMD_CONNECT, 254)) {
    int32_t closed = CVUDP_CLOSED;
    // Only a closed link moves to connecting, so a connected state is not overwritten.
    ctx->linkState.compare_exchange_strong(closed, CVUDP_CONNECTING);
  }
  // Stored after a failed send too, so failures are also retried at the normal interval.
  ctx->lastConnectTick = now;
}
