// CAN-via-UDP file transfer: FILE_TR packets move files, listings and deletes
// in numbered blocks of up to 512 bytes, each acknowledged. Files are reached
// only through the file-operation callback of the link.
#include <cstring>

#include "can/cvudp.h"
#include "base/common_bytes.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "base/msg_log.h"

namespace {

// The count starts full with each transfer and is refilled whenever the peer makes progress, so it
// limits resends in a row, not resends over a whole file.
constexpr int kRetries = 10;
constexpr int kNameChars = 80;

uint32_t Now(CvUdpContext* ctx) { return ctx->fileNow = CvUDP_GetTime(ctx); }
void Renew(CvUdpContext* ctx) { ctx->fileDeadline = Now(ctx) + ctx->fileTimeout; }
// Once the last block is through, the wait is one second's worth of ticks, whatever fileTimeout
// says.
void RenewFinishing(CvUdpContext* ctx) { ctx->fileDeadline = Now(ctx) + uint32_t(ctx->tickRate > 0 ? ctx->tickRate : 40000); }

// Only a poll can time out; a received packet is judged by its contents, however late it comes.
bool TimedOut(CvUdpContext* ctx, bool poll) {
  if (!poll) return false;
  // The signed 32-bit difference survives the wrap of the tick counter: a deadline of 0xFFFFFFF0
  // and a clock of 0x10 give 32, which is late.
  const int64_t late = int32_t(Now(ctx) - ctx->fileDeadline);
  // A deadline absurdly far ahead counts as passed too, as after a backward jump of the clock.
  // With a time-out of 40000 that is more than 640000 ticks ahead.
  return late > 0 || late < -16 * int64_t(ctx->fileTimeout);
}

// The callback is called unchecked, so callers must know that one is installed. Negative results
// are errors, which CvUDP_MapFileError turns into protocol codes.
int32_t FileOp(CvUdpContext* ctx, int32_t op, int32_t number, void* pointer) {
  return ctx->fileCallback(ctx->fileUserData, op, number, pointer);
}

bool SendPayload(CvUdpContext* ctx, const uint8_t* payload, int size) {
  // The copy is made before sending, so a packet that failed to leave can be repeated too. ACKs
  // and errors also pass here; size is not tested and must fit fileLastPacket.
  std::memcpy(ctx->fileLastPacket, payload, size_t(size));
  ctx->fileLastLength = size;
  return CvUDP_SendBlock(ctx, CVUDP_FILE_TR, payload, size) != 0;
}

// A listing that ends, for whatever reason, ends the callback's search.
void EndListing(CvUdpContext* ctx) {
  if (ctx->fileState != CVUDP_FS_LISTING) return;
  // The state changes before the callback runs, so a second call finds no listing and FIND_CLOSE
  // is not repeated.
  ctx->fileState = CVUDP_FS_IDLE;
  if (ctx->fileCallback) FileOp(ctx, FTU_OP_FIND_CLOSE, 0, nullptr);
}

void ResendLast(CvUdpContext* ctx) {
  // The block is sent directly because SendPayload would copy fileLastPacket onto itself.
  if (ctx->fileLastLength > 0) CvUDP_SendBlock(ctx, CVUDP_FILE_TR, ctx->fileLastPacket, ctx->fileLastLength);
  Renew(ctx);
}

// A time-out resend of the last packet; after ten without progress the
// transfer ends with code 10.
void ResendOrGiveUp(CvUdpContext* ctx) {
  // Starting from 10, ten time-outs each send the packet again and bring the count to 0; the
  // eleventh aborts.
  if (ctx->fileRetries > 0) {
    --ctx->fileRetries;
    ResendLast(ctx);
    return;
  }
  CvUDP_AbortFileTransfer(ctx, 10);
}

// The name field of a request record (not terminated at 80 characters).
void RequestName(const uint8_t* packet, int length, char* out) {
  // The name starts at byte 16, so a 20-byte packet holds 4 characters. The clamps keep the copy
  // within 0 to 80, and out needs room for 81.
  int n = length - 16;
  if (n > kNameChars) n = kNameChars;
  if (n < 0) n = 0;
  std::memcpy(out, packet + 16, size_t(n));
  out[n] = 0;
  out[StrLenBounded(out, n + 1)] = 0;
}

void StoreError(CvUdpContext* ctx, int code) {
  // The first error of a transfer stays. If the peer's ERROR packet already stored 1, the general
  // code 8 set later does not replace it.
  if (code && !ctx->fileError) ctx->fileError = code;
}

// Start of every transfer: the file closed, the callback installed, names and
// counters set.
void Prepare(CvUdpContext* ctx, FtuFileFn callback, void* userData, const char* remoteName, const char* localName,
             int32_t size) {
  // This has to come first: the close must reach the old callback with its old user data, both of
  // which are replaced next.
  CvUDP_CloseFile(ctx, 0);
  ctx->fileCallback = callback;
  ctx->fileUserData = userData;
  ctx->fileError = 0;
  StrCopyBounded(ctx->localName, localName ? localName : "", sizeof ctx->localName);
  StrCopyBounded(ctx->remoteName, remoteName ? remoteName : "", kNameChars + 1);
  ctx->fileSize = size;
  ctx->fileBytes = 0;
  ctx->blockNumber = 0;
  ctx->fileFinished = ctx->fileAborted = 0;
  // The value is 0 while blocks are outstanding, 1 once the last block was sent and 2 once it was
  // received. Clearing it stops the new transfer from acknowledging the old one's final block.
  ctx->lastBlock = 0;
  ctx->fileOpen = 0;
  ctx->fileRetries = kRetries;
  std::memset(ctx->fileDate, 0, sizeof ctx->fileDate);
}

// An unconnected link takes up its peer: a server at once, a client with its
// CONNECT leaving now.
void ConnectForTransfer(CvUdpContext* ctx) {
  if (ctx->linkState == CVUDP_CONNECTED) return;
  // Bit 2 of mode marks a server, which has no CONNECT to send and may transfer right away.
  if (ctx->mode & 2) {
    ctx->linkState = CVUDP_CONNECTED;
  } else {
    ctx->lastConnectTick = 0;
    ctx->connectPending = 1;
    ctx->linkState = CVUDP_CONNECTING;
  }
}

bool PrepareSend(CvUdpContext* ctx, FtuFileFn callback, void* userData, const char* remoteName, const char* localName) {
  Prepare(ctx, callback, userData, remoteName, localName, 0);
  if (!callback) {
    ctx->fileError = 2;
    return false;
  }
  const char* wanted = PathFileName(ctx->localName);
  if (FileOp(ctx, FTU_OP_FIND_FIRST, 0, ctx->localName) >= 0) {
    DirEntry entry{};
    // The search supplies the date and size of the file. The limit ends the loop if the callback
    // keeps returning entries, and if several names match, the last one counts.
    for (int i = 0; i < 100000 && FileOp(ctx, FTU_OP_FIND_NEXT, 0, &entry) == 0; ++i) {
      if (CompareNoCase(entry.name, wanted) != 0) continue;
      const int32_t date[6] = {entry.year, entry.month, entry.day, entry.hour, entry.minute, entry.second};
      std::memcpy(ctx->fileDate, date, sizeof date);
      ctx->fileSize = entry.size;
    }
  }
  const int32_t opened = FileOp(ctx, FTU_OP_OPEN, 0, ctx->localName);
  if (opened < 0) {
    StoreError(ctx, CvUDP_MapFileError(opened));
  } else {
    ctx->fileOpen = 1;
    // A positive result of the open is the file's size and overrides the one from the directory; 0
    // leaves that one in place.
    if (opened > 0) ctx->fileSize = opened;
  }
  if (ctx->fileTimeout < uint32_t(ctx->tickRate)) ctx->fileTimeout = uint32_t(ctx->tickRate);
  Renew(ctx);
  return ctx->fileOpen != 0;
}

// The sender of a request becomes the peer, when it may: a link given a remote
// address at its opening takes requests from that address only. Each adoption
// is logged.
bool AdoptPeer(CvUdpContext* ctx, const char* what) {
  static const uint8_t kNone[4] = {0, 0, 0, 0};
  static const uint8_t kAll[4] = {255, 255, 255, 255};
  const uint8_t* a = ctx->senderAddr;
  const bool configured = std::memcmp(ctx->configuredAddr, kNone, 4) != 0 && std::memcmp(ctx->configuredAddr, kAll, 4) != 0;
  // Only the address is compared, so the configured peer may send its request from another port.
  if (configured && std::memcmp(ctx->configuredAddr, a, 4) != 0) {
    LogPrintf(MSG_LEVEL_WARNING, "CvUDP: file request (%s) from %d.%d.%d.%d:%d refused: not the configured peer", what, a[0], a[1],
              a[2], a[3], ctx->senderPort);
    return false;
  }
  LogPrintf(MSG_LEVEL_INFO, "CvUDP: file request (%s) from %d.%d.%d.%d:%d, peer taken", what, a[0], a[1], a[2], a[3],
            ctx->senderPort);
  // From here on the answers go to the sender of the request. That is why AdoptPeer runs before
  // NameAllowed, whose refusal must reach the same sender.
  CvUDP_AcceptPeer(ctx);
  Renew(ctx);
  return true;
}

bool FromPeer(CvUdpContext* ctx) {
  uint8_t local[4], remote[4];
  uint16_t localPort = 0, remotePort = 0;
  CvUDP_GetEnds(ctx, local, &localPort, remote, &remotePort);
  // Both address and port must match; senderAddr and senderPort were set by PollQueue for the
  // packet now being handled.
  return std::memcmp(remote, ctx->senderAddr, 4) == 0 && remotePort == ctx->senderPort;
}

// Names of the peer reach the files only when they stay below their folder.
bool NameAllowed(CvUdpContext* ctx, const char* name) {
  if (IsConfinedName(name)) return true;
  LogPrintf(MSG_LEVEL_WARNING, "CvUDP: file request for \"%s\" refused", name);
  CvUDP_SendFileError(ctx, 2, nullptr);
  return false;
}

void SendNextData(CvUdpContext* ctx) {
  uint8_t packet[4 + CVUDP_FT_BLOCK];
  PutLE16(packet, CVUDP_FT_DATA);
  // Prepare left the number at 0, so the first data block is number 1.
  ++ctx->blockNumber;
  PutLE16(packet + 2, ctx->blockNumber);
  int32_t n = 0;
  if (ctx->fileOpen) {
    n = FileOp(ctx, FTU_OP_READ, CVUDP_FT_BLOCK, packet + 4);
    if (n < 0) {
      StoreError(ctx, CvUDP_MapFileError(n));
      n = 0;
    }
    if (n > CVUDP_FT_BLOCK) n = CVUDP_FT_BLOCK;
  }
  ctx->fileBytes += n;
  // A block shorter than 512 bytes tells the receiver that the file ends. A file of 1000 bytes
  // goes as 512 and 488, one of 1024 bytes as 512, 512 and an empty block.
  if (n < CVUDP_FT_BLOCK) {
    // The file can be closed before the last block is acknowledged, since a resend takes the block
    // from fileLastPacket and not from the file.
    CvUDP_CloseFile(ctx, 1);
    ctx->lastBlock = 1;
  }
  SendPayload(ctx, packet, 4 + n);
  Renew(ctx);
}

void SendAck(CvUdpContext* ctx, uint16_t block) { CvUDP_SendFileCode(ctx, CVUDP_FT_ACK, block); }

void ListingStep(CvUdpContext* ctx, int opcode, bool poll) {
  switch (opcode) {
    case CVUDP_FT_ACK: {
      DirEntry entry{};
      // Each ACK of the peer fetches one more entry, so the listing advances at the peer's pace.
      const int32_t r = FileOp(ctx, FTU_OP_FIND_NEXT, 0, &entry);
      if (r == 0) {
        ctx->fileRetries = kRetries;
        CvUDP_SendDirEntry(ctx, &entry);
        Renew(ctx);
      } else {
        EndListing(ctx);
        CvUDP_SendFileCode(ctx, CVUDP_FT_FIN, r);
      }
      break;
    }
    case CVUDP_FT_ERROR:
    case CVUDP_FT_FIN: EndListing(ctx); break;
    case CVUDP_FT_RRQ:
    case CVUDP_FT_WRQ:
    case CVUDP_FT_DATA: break;
    default:
      if (TimedOut(ctx, poll)) ResendOrGiveUp(ctx);
      break;
  }
}

void SendingStep(CvUdpContext* ctx, int opcode, uint16_t block, bool poll) {
  switch (opcode) {
    case CVUDP_FT_ACK:
      // Block numbers and ACKs go in step: ACK 0 answers the WRQ and releases block 1, and the ACK
      // of block 1 releases block 2.
      if (block == ctx->blockNumber) {
        ctx->fileRetries = kRetries;
        if (ctx->lastBlock) {
          ctx->fileState = CVUDP_FS_FINISHING;
          RenewFinishing(ctx);
        } else {
          SendNextData(ctx);
        }
      } else if (ctx->fileRetries > 0) {
        // An ACK with another number means that the last packet did not arrive: if block 5 is out
        // and ACK 4 comes again, block 5 is repeated. This uses up the same retries as a time-out.
        --ctx->fileRetries;
        ResendLast(ctx);
      } else {
        CvUDP_AbortFileTransfer(ctx, 10);
      }
      break;
    case CVUDP_FT_ERROR:
      CvUDP_CloseFile(ctx, 0);
      ctx->fileState = CVUDP_FS_IDLE;
      // This code is kept only if the ERROR packet brought none of its own.
      StoreError(ctx, 8);
      ctx->fileAborted = 1;
      break;
    case CVUDP_FT_FIN:
      CvUDP_CloseFile(ctx, 1);
      ctx->fileState = CVUDP_FS_IDLE;
      ctx->fileFinished = 1;
      break;
    default:
      if (TimedOut(ctx, poll)) ResendOrGiveUp(ctx);
      break;
  }
}

void ReceivingStep(CvUdpContext* ctx, int opcode, uint16_t block, const uint8_t* packet, int length, bool poll) {
  switch (opcode) {
    case CVUDP_FT_DATA: {
      // The cast keeps the comparison right when the 16-bit number wraps: after block 65535 comes
      // block 0.
      if (block != uint16_t(ctx->blockNumber + 1)) break;  // duplicates and gaps: the sender resends
      const int n = length - 4;
      if (n > CVUDP_FT_BLOCK) {
        CvUDP_AbortFileTransfer(ctx, ctx->fileError ? ctx->fileError : 4);
        break;
      }
      Renew(ctx);
      ctx->fileRetries = kRetries;
      bool complete = true;
      if (n > 0) {
        const int32_t written = FileOp(ctx, FTU_OP_WRITE, n, const_cast<uint8_t*>(packet + 4));
        if (written < 0) StoreError(ctx, CvUDP_MapFileError(written));
        if (written > 0) ctx->fileBytes += written;
        // A partial write counts as failure, because the missing bytes cannot be asked for again.
        // Unless the callback gave an error, the peer is told code 3, disk full.
        if (written < n) complete = false;
      }
      ctx->blockNumber = block;
      if (!complete) {
        CvUDP_AbortFileTransfer(ctx, ctx->fileError ? ctx->fileError : 3);
        break;
      }
      if (n < CVUDP_FT_BLOCK) {
        CvUDP_CloseFile(ctx, 1);
        // The link lingers in the finishing state with this mark, so that CvUDP_FileTransferStep
        // can acknowledge the final block again if the ACK got lost.
        ctx->lastBlock = 2;
        ctx->fileState = CVUDP_FS_FINISHING;
        RenewFinishing(ctx);
      }
      // The ACK leaves only after the data was written, so an acknowledged block is one the
      // callback has accepted in full.
      SendAck(ctx, block);
      break;
    }
    case CVUDP_FT_ERROR:
    case CVUDP_FT_FIN: CvUDP_AbortFileTransfer(ctx, 11); break;
    default:
      if (TimedOut(ctx, poll)) ResendOrGiveUp(ctx);
      break;
  }
}

void ListRequest(CvUdpContext* ctx, const char* mask) {
  if (!AdoptPeer(ctx, "LIST") || !NameAllowed(ctx, mask)) return;
  CvUDP_CloseFile(ctx, 0);
  ctx->lastBlock = 0;
  StrCopyBounded(ctx->localName, mask, kNameChars + 1);
  ctx->fileRetries = kRetries;
  int32_t r = FileOp(ctx, FTU_OP_FIND_FIRST, 0, ctx->localName);
  DirEntry entry{};
  if (r >= 0) r = FileOp(ctx, FTU_OP_FIND_NEXT, 0, &entry);
  if (r == 0) {
    ctx->fileState = CVUDP_FS_LISTING;
    // The first entry goes out unasked; the ACK for it brings the next one through ListingStep. A
    // listing without entries is answered with FIN alone.
    CvUDP_SendDirEntry(ctx, &entry);
  } else {
    ctx->fileState = CVUDP_FS_IDLE;
    CvUDP_SendFileCode(ctx, CVUDP_FT_FIN, r);
  }
}

void DeleteRequest(CvUdpContext* ctx, const char* name) {
  if (!AdoptPeer(ctx, "DELETE") || !NameAllowed(ctx, name)) return;
  CvUDP_CloseFile(ctx, 0);
  ctx->lastBlock = 0;
  char target[kNameChars + 1];
  StrCopyBounded(target, name, sizeof target);
  if (FileOp(ctx, FTU_OP_DELETE, 0, target) >= 0)
    CvUDP_SendFileCode(ctx, CVUDP_FT_FIN, 0);
  else
    CvUDP_SendFileError(ctx, 4, "DELETE failed");
  // No ACK is expected for the answer, so the state merely runs out at a later poll.
  ctx->fileState = CVUDP_FS_FINISHING;
  RenewFinishing(ctx);
}

}  // namespace

const char* CvUDP_FileErrorText(int code) {
  switch (code) {
    case 0: return "no error code";
    case 1: return "file not found";
    case 2: return "access violation";
    case 3: return "disk full";
    case 4: return "illegal operation";
    case 5: return "unknown TID";
    case 6: return "file already exists";
    case 7: return "no such user";
    case 8: return "terminated by remote";
    case 10: return "timeout";
    case 11: return "other error";
    default: return "unknown error";
  }
}

// Results not in the table, positive ones included, become 11. Callers therefore pass negative
// results only.
int CvUDP_MapFileError(int32_t result) {
  switch (result) {
    case 0: return 0;
    case -16: return 2;
    case -13:
    case -11:
    case -10:
    case -9: return 1;
    case -12: return 6;
    case -8: return 3;
    case -4: return 10;
    default: return 11;
  }
}

void CvUDP_CloseFile(CvUdpContext* ctx, int complete) {
  if (!ctx) return;
  // A listing has no open file, so it must be ended before the fileOpen test returns.
  EndListing(ctx);
  if (!ctx->fileOpen) return;
  // The number tells the callback how the transfer went: 1 if the file is complete, 0 if it was
  // given up.
  if (ctx->fileCallback && ctx->fileUserData) FileOp(ctx, FTU_OP_CLOSE, complete ? 1 : 0, nullptr);
  ctx->fileOpen = 0;
}

int CvUDP_SetFileCallback(CvUdpContext* ctx, FtuFileFn callback, void* userData) {
  if (!ctx || ctx->signature != CVUDP_SIGNATURE) return 0;
  CvUDP_CloseFile(ctx, 0);
  ctx->fileCallback = callback;
  ctx->fileUserData = userData;
  return 1;
}

void CvUDP_SetTimeoutScale(CvUdpContext* ctx, int seconds) {
  if (!ctx) return;
  // Three seconds at 40000 ticks per second give 120000. The tick rate is read now, so a later
  // change of it does not rescale the time-out.
  ctx->fileTimeout = uint32_t(seconds > 1 ? seconds : 1) * uint32_t(ctx->tickRate > 0 ? ctx->tickRate : 40000);
}

int CvUDP_SendFile(CvUdpContext* ctx, FtuFileFn callback, void* userData, const char* remoteName, const char* localName) {
  if (!ctx) return 0;
  if (!PrepareSend(ctx, callback, userData, remoteName, localName)) return 0;
  ConnectForTransfer(ctx);
  // Nothing is sent yet. The file is open, and the WRQ leaves from CvUDP_FileTransferStep once the
  // link is connected, so the link has to be polled.
  ctx->fileState = CVUDP_FS_SEND_PENDING;
  return 1;
}

int CvUDP_RequestFile(CvUdpContext* ctx, FtuFileFn callback, void* userData, const char* remoteName,
                      const char* localName) {
  if (!ctx) return 0;
  Prepare(ctx, callback, userData, remoteName, localName, 0);
  Renew(ctx);
  // The peer is asked to send the file and answers with a WRQ of its own. That WRQ, arriving in
  // the requested state, is stored under the localName kept here.
  const int sent = CvUDP_SendFileRequest(ctx, CVUDP_FT_WRQRQ, ctx->remoteName, 0);
  ctx->fileState = sent ? CVUDP_FS_REQUESTED : CVUDP_FS_IDLE;
  return sent;
}

int CvUDP_ReceiveFile(CvUdpContext* ctx, FtuFileFn callback, void* userData, int32_t size, const char* remoteName,
                      const char* localName) {
  if (!ctx) return 0;
  Prepare(ctx, callback, userData, remoteName, localName, size);
  if (!callback) {
    ctx->fileError = 2;
    return 0;
  }
  const int32_t r = FileOp(ctx, FTU_OP_CREATE, size, ctx->localName);
  if (r < 0) StoreError(ctx, CvUDP_MapFileError(r));
  else ctx->fileOpen = 1;
  Renew(ctx);
  if (ctx->fileOpen) ConnectForTransfer(ctx);
  return ctx->fileOpen;
}

void CvUDP_AbortFileTransfer(CvUdpContext* ctx, int32_t code) {
  if (!ctx) return;
  // An idle link sends no ERROR, so aborting twice does not bother the peer a second time.
  if (ctx->fileState != CVUDP_FS_IDLE || ctx->fileOpen) {
    ctx->fileAborted = 1;
    CvUDP_SendFileError(ctx, code, nullptr);
  }
  CvUDP_CloseFile(ctx, 0);
  ctx->fileState = CVUDP_FS_IDLE;
  StoreError(ctx, code);
}

int CvUDP_SendFileRequest(CvUdpContext* ctx, int opcode, const char* name, int32_t size) {
  uint8_t p[CVUDP_FT_REQUEST_SIZE] = {};
  PutLE16(p, uint32_t(opcode));
  PutLE32(p + 4, uint32_t(size));
  // Only a WRQ carries the year of the file, taken from the date that PrepareSend found.
  if (opcode == CVUDP_FT_WRQ) PutLE16(p + 14, uint32_t(ctx->fileDate[0]));
  // A name of 80 characters fills its field without a terminator; RequestName adds one on the
  // receiving side.
  const int n = StrLenBounded(name ? name : "", kNameChars);
  if (n) std::memcpy(p + 16, name, size_t(n));
  return SendPayload(ctx, p, sizeof p);
}

int CvUDP_SendFileCode(CvUdpContext* ctx, int opcode, int number) {
  uint8_t p[4];
  PutLE16(p, uint32_t(opcode));
  // The number travels as 16 bits, so a callback result of -12 in a FIN goes out as 0xFFF4.
  PutLE16(p + 2, uint32_t(number));
  return SendPayload(ctx, p, sizeof p);
}

int CvUDP_SendFileError(CvUdpContext* ctx, int code, const char* text) {
  uint8_t p[CVUDP_FT_ERROR_SIZE] = {};
  PutLE16(p, CVUDP_FT_ERROR);
  PutLE16(p + 2, uint32_t(code));
  if (text) std::memcpy(p + 4, text, size_t(StrLenBounded(text, 40)));
  return SendPayload(ctx, p, sizeof p);
}

int CvUDP_SendDirEntry(CvUdpContext* ctx, const DirEntry* e) {
  uint8_t p[CVUDP_FT_DIR_ENTRY_SIZE] = {};
  PutLE16(p, CVUDP_FT_DIR_ENTRY);
  PutLE32(p + 4, uint32_t(e->size));
  PutLE16(p + 10, uint32_t(e->attributes));
  p[12] = uint8_t(e->volume);
  PutLE16(p + 14, uint32_t(e->year));
  const int32_t parts[5] = {e->month, e->day, e->hour, e->minute, e->second};
  for (int i = 0; i < 5; ++i) p[16 + i] = uint8_t(parts[i]);
  // The name starts at byte 22 here, not at 16 as in a request; the trace in AppendPacketKind
  // reads it from the same place.
  std::memcpy(p + 22, e->name, size_t(StrLenBounded(e->name, sizeof e->name)));
  return SendPayload(ctx, p, sizeof p);
}

void CvUDP_FileTransferStep(CvUdpContext* ctx, int opcode, const uint8_t* packet, int length) {
  if (!ctx || !ctx->fileCallback) return;
  // A null packet marks the regular poll, which exists to check time-outs and to start a pending
  // send.
  const bool poll = packet == nullptr;
  if (poll) {
    opcode = CVUDP_FT_NONE;
    length = 0;
  }
  uint16_t block = 0;
  if ((opcode == CVUDP_FT_DATA || opcode == CVUDP_FT_ACK) && length >= 4) block = uint16_t(GetLE16(packet + 2));
  if (opcode == CVUDP_FT_ERROR && length >= 4) StoreError(ctx, GetLE16(packet + 2));
  char name[kNameChars + 1] = "";
  const bool request = opcode == CVUDP_FT_RRQ || opcode == CVUDP_FT_WRQ || opcode == CVUDP_FT_WRQRQ ||
                       opcode == CVUDP_FT_LIST || opcode == CVUDP_FT_DELETE;
  if (request) {
    // Without 16 bytes there is no name field, so the request is dropped unanswered.
    if (length < 16) return;
    RequestName(packet, length, name);
  }

  // The other packets of a transfer come from its peer only.
  if (!poll && !request && !FromPeer(ctx)) return;
  // The sender did not see the ACK of the last block it sent and sends that
  // block again: it is acknowledged again, while finishing and after.
  if (opcode == CVUDP_FT_DATA && ctx->lastBlock == 2 && block == ctx->blockNumber &&
      (ctx->fileState == CVUDP_FS_FINISHING || ctx->fileState == CVUDP_FS_IDLE)) {
    SendAck(ctx, block);
    return;
  }

  // Requests answered whatever the state.
  switch (opcode) {
    case CVUDP_FT_RRQ:
      if (!AdoptPeer(ctx, "RRQ") || !NameAllowed(ctx, name)) return;
      if (!PrepareSend(ctx, ctx->fileCallback, ctx->fileUserData, name, name)) {
        CvUDP_SendFileError(ctx, ctx->fileError, nullptr);
        return;
      }
      // Prepare has just set blockNumber to 0, so the ACK of block 0 made up below matches in
      // SendingStep and sends the first data.
      ctx->fileState = CVUDP_FS_SENDING;
      opcode = CVUDP_FT_ACK;  // block 1 leaves now
      block = 0;
      break;
    case CVUDP_FT_WRQ: {
      if (!AdoptPeer(ctx, "WRQ") || !NameAllowed(ctx, name)) return;
      char local[sizeof ctx->localName];
      // After our own request the file keeps the name chosen locally; otherwise the peer's name is
      // used. The separate copy is needed because CvUDP_ReceiveFile writes ctx->localName from
      // this argument.
      StrCopyBounded(local, ctx->fileState == CVUDP_FS_REQUESTED ? ctx->localName : name, sizeof local);
      const int32_t size = length >= 8 ? int32_t(GetLE32(packet + 4)) : 0;
      if (!CvUDP_ReceiveFile(ctx, ctx->fileCallback, ctx->fileUserData, size, name, local)) {
        ctx->fileState = CVUDP_FS_IDLE;
        CvUDP_SendFileError(ctx, ctx->fileError, nullptr);
        return;
      }
      ctx->fileState = CVUDP_FS_RECEIVING;
      // ACK 0 accepts the file and makes the sender start with block 1.
      SendAck(ctx, 0);
      ctx->blockNumber = 0;
      Renew(ctx);
      return;
    }
    case CVUDP_FT_WRQRQ:
      if (!AdoptPeer(ctx, "WRQRQ") || !NameAllowed(ctx, name)) return;
      if (!PrepareSend(ctx, ctx->fileCallback, ctx->fileUserData, name, name)) {
        CvUDP_SendFileError(ctx, ctx->fileError, nullptr);
        return;
      }
      // The answer to a WRQRQ is a WRQ for the same file; data starts when the peer acknowledges
      // it with block 0.
      if (CvUDP_SendFileRequest(ctx, CVUDP_FT_WRQ, ctx->remoteName, ctx->fileSize)) {
        ctx->fileState = CVUDP_FS_SENDING;
        Renew(ctx);
      }
      return;
    default: break;
  }

  switch (ctx->fileState) {
    case CVUDP_FS_LISTING: ListingStep(ctx, opcode, poll); break;
    case CVUDP_FS_SEND_PENDING:
      // If the send fails, the state stays pending and the next poll tries again.
      if (ctx->linkState == CVUDP_CONNECTED && CvUDP_SendFileRequest(ctx, CVUDP_FT_WRQ, ctx->remoteName, ctx->fileSize)) {
        ctx->fileState = CVUDP_FS_SENDING;
        Renew(ctx);
      }
      break;
    case CVUDP_FS_SENDING: SendingStep(ctx, opcode, block, poll); break;
    case CVUDP_FS_REQUESTED:
      // An ERROR answer (file not found, ...) ends the request at once.
      if (opcode == CVUDP_FT_ERROR) {
        ctx->fileState = CVUDP_FS_IDLE;
        ctx->fileAborted = 1;
      } else if (TimedOut(ctx, poll)) {
        ResendOrGiveUp(ctx);
      }
      break;
    case CVUDP_FS_RECEIVING: ReceivingStep(ctx, opcode, block, packet, length, poll); break;
    case CVUDP_FS_FINISHING:
      // Reaching the time-out is the normal end here: the peer had its chance to repeat the last
      // block.
      if (TimedOut(ctx, poll)) {
        ctx->fileState = CVUDP_FS_IDLE;
        ctx->fileFinished = 1;
      }
      break;
    default: break;
  }

  // Both handlers first close a file or listing still in progress, so a new request replaces what
  // was running.
  if (opcode == CVUDP_FT_LIST) ListRequest(ctx, name);
  if (opcode == CVUDP_FT_DELETE) DeleteRequest(ctx, name);
}
