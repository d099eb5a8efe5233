// SDO client: channel definition and the per-channel state machine.
#include "canopen/sdoc.h"

#include <bitset>
#include <cstring>

#include "base/common_bytes.h"
#include "base/msg_log.h"

#define SDOC_ASSERT(expr) COP_ASSERT("sdoc", expr)

namespace {

constexpr uint32_t kDefaultTimeout = 5000;

// A transfer runs from a start state through an expedited or segmented state to kFinish and back
// to kReady; kAbortToSend comes in between when the server must be told of a local error.
// SdocProcess moves the start states on, received frames the others.
enum : uint8_t {
  kNotReady = 0,
  kReady = 1,
  kStartDownload = 2,
  kExpeditedDownload = 3,
  kSegmentedDownload = 4,
  kStartUpload = 5,
  kExpeditedUpload = 6,
  kSegmentedUpload = 7,
  kAbortToSend = 18,
  kFinish = 19,
};

// The table belongs to the caller of SdocInit and must stay alive until SdocShutDown or
// SdocResetModule drops the pointer. Null means not initialised, and the loops over the table test
// for it.
SdocTabEntry* g_table = nullptr;
uint8_t g_count = 0;
uint32_t g_timeout = kDefaultTimeout;

// Clients (0x1280..0x12FF, each direction) whose COB-ID is switched off. The
// condition is logged when the first one appears and when the last one goes, not
// on every definition: a start defines all clients again.
std::bitset<256> g_invalidCobs;

void NoteCobValidity(const SdocTabEntry* e, uint8_t cobType, uint32_t cobId) {
  if (e->index < 0x1280 || e->index > 0x12FF) return;
  // Two bits per client, the receive one second: client 0x1283 receiving uses bit 3 * 2 + 1 = 7.
  const size_t bit = size_t(e->index - 0x1280) * 2 + (cobType == kCobTypeRecv ? 1 : 0);
  const bool invalid = (cobId & 0x80000000u) != 0;
  if (invalid == g_invalidCobs[bit]) return;
  // Taken before the bit changes, otherwise the first invalid COB-ID could not be told from later
  // ones.
  const bool wasNone = g_invalidCobs.none();
  g_invalidCobs[bit] = invalid;
  if (invalid && wasNone)
    trace("SdocReDefineCob: ignoring 'kCopCobInvalidCanId'. ID=0x%08lX ?!? (client 0x%04X; further ones are not logged) .",
          static_cast<unsigned long>(cobId), unsigned(e->index));
  else if (!invalid && g_invalidCobs.none())
    trace("SdocReDefineCob: every SDO client has a valid COB-ID again .");
}

// Index 0 marks an entry without a dictionary object, so it is never found.
SdocTabEntry* Find(uint16_t index) {
  for (uint8_t i = 0; g_table && i < g_count; ++i)
    if (g_table[i].index == index && index != 0) return &g_table[i];
  return nullptr;
}

// A transfer that waits in a start state already counts as running, although no frame has gone
// out.
bool Running(const SdocTabEntry* e) { return e->state != kNotReady && e->state != kReady; }

// Frames are 8 bytes long whatever they carry; the callers' zero-initialised arrays fill the
// unused bytes. Without a defined transmit COB there is no data pointer and the send fails.
tCopKernel Send(SdocTabEntry* e, const uint8_t* frame) {
  if (!e->txCob.data) return kCopCobIllegalHdl;
  std::memcpy(e->txCob.data, frame, 8);
  *e->txCob.lengthPtr = 8;
  return CobSend(e->txCob.handle, 1);
}

void PutMultiplexor(uint8_t* f, const SdocTabEntry* e) {
  PutLE16(f + 1, e->objIndex);
  f[3] = e->objSubindex;
}

// Leaves the state alone. On the receive path SdocStateMachine sees the abort code and turns to
// kAbortToSend; the periodic callers set that state themselves.
void Fail(SdocTabEntry* e, uint32_t code) {
  e->abortCode = code;
  e->transferState = kSdocTransferLocalError;
}

// Ends a transfer and frees the client. With a callback the outcome is handed over and cleared;
// without one, transferState and abortCode stay for SdocGetState to fetch.
void Finish(SdocTabEntry* e) {
  e->result = SdocResult{e->index, e->transferState, e->abortCode};
  e->toggle = 0;
  e->data = nullptr;
  e->state = kReady;
  e->timeout = 0;
  e->objIndex = 0;
  e->objSubindex = 0;
  tSdocCallback callback = e->callback;
  e->callback = nullptr;
  if (callback) {
    e->transferState = kSdocTransferNone;
    e->abortCode = 0;
    // The callback gets a copy, so that it does not hold a pointer into the table entry.
    SdocResult result = e->result;
    callback(&result);
  }
  // Cleared only after the callback, which may still ask SdocGetTransferSize for the number of
  // bytes.
  e->count = 0;
  e->remaining = 0;
}

// The toggle bit starts at 0x10 and flips before each request, so the first one is 0x60, the
// second 0x70, and so on.
void SendSegmentRequest(SdocTabEntry* e) {
  e->toggle ^= 0x10;
  uint8_t f[8] = {uint8_t(0x60 | e->toggle)};
  e->startTime = Cop_Now();
  if (Send(e, f)) Fail(e, kSdoAbortCannotStore);
}

// Bits 1..3 hold the number of unused bytes, bit 0 marks the last segment. Ten bytes go out as
// command 0x00 with 7 bytes, then 0x19 with 3: toggle 0x10, 4 unused << 1, last 1.
void SendNextSegment(SdocTabEntry* e) {
  e->toggle ^= 0x10;
  const bool last = e->remaining <= 7;
  const uint16_t n = last ? e->remaining : 7;
  uint8_t f[8] = {uint8_t(e->toggle | ((7 - n) << 1) | (last ? 1 : 0))};
  std::memcpy(f + 1, e->data + e->count, n);
  e->count = uint16_t(e->count + n);
  e->remaining = uint16_t(e->remaining - n);
  e->startTime = Cop_Now();
  if (Send(e, f)) Fail(e, kSdoAbortCannotStore);
}

bool MultiplexorMatches(const SdocTabEntry* e, const uint8_t* rx) {
  return GetLE16(rx + 1) == e->objIndex && rx[3] == e->objSubindex;
}

// Up to 4 bytes travel in the first frame itself: 2 bytes give command 0x2B, 4 bytes 0x23. Longer
// data announces its size in bytes 4..7 and follows in segments once the server has confirmed.
void StartDownload(SdocTabEntry* e) {
  uint8_t f[8] = {0x21};
  PutMultiplexor(f, e);
  const uint16_t n = e->remaining;
  if (n <= 4) {
    f[0] = uint8_t(0x21 | 0x02 | ((4 - n) << 2));
    std::memcpy(f + 4, e->data, n);
    e->count = n;
    e->remaining = 0;
  } else {
    PutLE32(f + 4, n);
    e->count = 0;
  }
  if (Send(e, f)) {
    Fail(e, kSdoAbortCannotStore);
    e->state = kAbortToSend;
    return;
  }
  e->startTime = Cop_Now();
  e->state = e->remaining > 0 ? kSegmentedDownload : kExpeditedDownload;
}

void StartUpload(SdocTabEntry* e) {
  uint8_t f[8] = {0x40};
  PutMultiplexor(f, e);
  if (Send(e, f)) {
    Fail(e, kSdoAbortCannotStore);
    e->state = kAbortToSend;
    return;
  }
  e->startTime = Cop_Now();
  // Only a first assumption from the buffer size; the server's answer decides whether segments
  // follow.
  e->state = e->bufferSize < 5 ? kExpeditedUpload : kSegmentedUpload;
}

void DownloadAnswer(SdocTabEntry* e, const uint8_t* rx) {
  const uint8_t cs = rx[0];
  if (cs >= 0x20 && cs <= 0x3F) {
    // A confirmed segment must echo the toggle bit of the segment just sent, so a repeated or lost
    // one ends the transfer.
    if ((cs & 0x10) != e->toggle) {
      Fail(e, kSdoAbortToggle);
      return;
    }
  } else if (cs >= 0x60 && cs <= 0x7F) {
    if (!MultiplexorMatches(e, rx)) {
      e->abortCode = kSdoAbortGeneral;
      return;
    }
  } else {
    return;  // not an answer of a download
  }
  // The answer to the first frame also arrives here, and so triggers the first segment.
  if (e->state == kSegmentedDownload && e->remaining > 0) {
    SendNextSegment(e);
    return;
  }
  e->transferState = kSdocTransferFinished;
  e->state = kFinish;
}

void UploadAnswer(SdocTabEntry* e, const uint8_t* rx) {
  const uint8_t cs = rx[0];
  if (cs >= 0x40 && cs <= 0x5F) {
    if (!MultiplexorMatches(e, rx)) {
      e->abortCode = kSdoAbortGeneral;
      return;
    }
    if (cs & 0x02) {
      // With the size bit set, bits 2..3 count the unused bytes: 0x4B leaves 4 - 2 = 2. Without it
      // all four bytes are taken.
      const uint16_t n = (cs & 0x01) ? uint16_t(4 - ((cs >> 2) & 3)) : 4;
      // Never more than the caller's buffer.
      if (n > e->bufferSize) {
        Fail(e, kSdoAbortOutOfMemory);
        return;
      }
      std::memcpy(e->data, rx + 4, n);
      e->count = n;
      e->remaining = 0;
      e->transferState = kSdocTransferFinished;
      e->state = kFinish;
      return;
    }
    // An answer without a size may fill the whole buffer. The check comes before the cast to 16
    // bits: with a 2048-byte buffer, 70000 is refused rather than cut to 4464.
    const uint32_t size = (cs & 0x01) ? GetLE32(rx + 4) : e->bufferSize;
    if (size > e->bufferSize) {
      Fail(e, kSdoAbortOutOfMemory);
      return;
    }
    e->remaining = uint16_t(size);
    e->count = 0;
    // A segmented answer to a small buffer goes on with segments.
    e->state = kSegmentedUpload;
  } else if (cs <= 0x1F) {
    if (e->state != kSegmentedUpload) return;
    const uint16_t n = uint16_t(7 - ((cs >> 1) & 7));
    // Together count and remaining never exceed the buffer size, so this test keeps the copy below
    // inside the caller's buffer. Command 0x09, for example, carries 7 - 4 = 3 bytes.
    if (n > e->remaining) {
      Fail(e, kSdoAbortOutOfMemory);
      return;
    }
    if ((cs & 0x10) != e->toggle) {
      Fail(e, kSdoAbortToggle);
      return;
    }
    std::memcpy(e->data + e->count, rx + 1, n);
    e->count = uint16_t(e->count + n);
    e->remaining = uint16_t(e->remaining - n);
    // The server's last-segment bit ends the upload even if fewer bytes came than announced; count
    // then holds the real number.
    if (cs & 0x01) e->remaining = 0;
  } else {
    return;  // not an answer of an upload
  }
  if (e->remaining > 0) {
    SendSegmentRequest(e);
    return;
  }
  e->transferState = kSdocTransferFinished;
  e->state = kFinish;
}

// The time-out covers the wait for one answer, not the whole transfer, because each frame sent
// sets startTime again. Unsigned subtraction survives a clock wrap: 0x10 - 0xFFFFFFF0 is 0x20.
void CheckTimeout(SdocTabEntry* e) {
  const uint32_t elapsed = uint32_t(Cop_Now() - e->startTime);
  if (elapsed <= e->timeout) return;
  trace("SdocCheckTimeout: timeout! Now-Start=%ld, TMO=%ld, Idx=%04X.%02X .", long(elapsed), long(e->timeout),
        e->objIndex, e->objSubindex);
  Fail(e, kSdoAbortTimeout);
  e->state = kAbortToSend;
}

tCopKernel CbReceive(void* argument, uint8_t) {
  return SdocStateMachine(static_cast<SdocTabEntry*>(argument), false);
}

// Must run before Finish, which clears the object index and subindex that the frame names. The
// send result is ignored, as the transfer ends either way.
void SendAbortFrame(SdocTabEntry* e) {
  uint8_t f[8] = {0x80};
  PutMultiplexor(f, e);
  PutLE32(f + 4, e->abortCode);
  Send(e, f);
}

void RemoveCobs(SdocTabEntry* e) {
  CobRelease(&e->rxCob);
  CobRelease(&e->txCob);
}

}  // namespace

// Moves one client on by one step. SdocProcess calls it with periodic set, to start transfers and
// watch time-outs; CbReceive calls it without, to handle the frame in the receive COB. In the
// Stopped state it does nothing.
tCopKernel SdocStateMachine(SdocTabEntry* e, bool periodic) {
  SDOC_ASSERT(e != 0);
  if (ObdGetNmtState() == kNmtStateStopped) return kCopSuccessful;
  const uint8_t* rx = e->rxCob.data;
  if (!periodic && rx && rx[0] == 0x80) {
    if (!Running(e)) return kCopSuccessful;
    if (!MultiplexorMatches(e, rx)) {
      e->abortCode = kSdoAbortGeneral;
      return kCopSuccessful;
    }
    // The server's own abort needs no abort frame in reply, so the transfer goes straight to
    // kFinish with the server's code.
    e->transferState = kSdocTransferServerAbort;
    e->abortCode = GetLE32(rx + 4);
    e->state = kFinish;
  }
  switch (e->state) {
    case kNotReady:
      // A client becomes ready only once both its COBs are defined.
      if (e->rxCob.handle != kCobNoHandle && e->txCob.handle != kCobNoHandle) e->state = kReady;
      return kCopSuccessful;
    case kStartDownload:
      if (periodic) StartDownload(e);
      break;
    case kStartUpload:
      if (periodic) StartUpload(e);
      break;
    case kExpeditedDownload:
    case kSegmentedDownload:
    case kExpeditedUpload:
    case kSegmentedUpload:
      if (periodic) {
        CheckTimeout(e);
        break;
      }
      if (!rx) break;
      // An abort code left by a server's abort for another object ends the
      // transfer at its next frame.
      if (e->abortCode == 0) {
        if (e->direction == 0)
          DownloadAnswer(e, rx);
        else
          UploadAnswer(e, rx);
      }
      if (e->abortCode != 0 && e->state != kFinish) e->state = kAbortToSend;
      break;
    default:
      break;
  }
  // Follows the switch so that an error found above is sent and the transfer finished within the
  // same call.
  if (e->state == kAbortToSend) {
    SendAbortFrame(e);
    e->transferState = kSdocTransferLocalError;
    e->state = kFinish;
  }
  if (e->state == kFinish) Finish(e);
  return kCopSuccessful;
}

tCopKernel SdocInit(SdocTabEntry* table, uint8_t count, uint32_t timeout) {
  if (!table) return kCopSdocInvalidParam;
  g_table = table;
  g_count = count;
  g_timeout = timeout ? timeout : kDefaultTimeout;
  for (uint8_t i = 0; i < count; ++i) {
    SdocTabEntry& e = table[i];
    e.transferState = kSdocTransferNone;
    e.state = kNotReady;
    // Stays 0 unless the dictionary assigns an index through the function below; SdocProcess and
    // SdocNmtEvent skip such entries.
    e.index = 0;
    e.timeout = g_timeout;
    CobInitParam(&e.rxCob);
    CobInitParam(&e.txCob);
    e.callback = nullptr;
    e.data = nullptr;
  }
  ObdModuleTabParam p{0x1280, 0x12FF,
                      [](void* entry, uint16_t index) {
                        static_cast<SdocTabEntry*>(entry)->index = index;
                        return tCopKernel(kCopSuccessful);
                      },
                      table, sizeof(SdocTabEntry), count};
  return ObdInitModuleTab(&p);
}

// Checks the new COB-ID before the old COB is released, so that a refused value leaves the channel
// as it was. A COB-ID with bit 31 set switches the direction off: the old COB goes and no new one
// is defined.
tCopKernel SdocReDefineCob(SdocTabEntry* e, uint32_t cobId, uint8_t cobType, uint8_t flags) {
  SDOC_ASSERT(e != 0);
  CobParam& cob = cobType == kCobTypeRecv ? e->rxCob : e->txCob;
  tCopKernel r = CobCheck(cobId, &cob);
  if (r == kCopCobIllegalCanId || r == kCopCobAlreadyExist || r == kCopCobIllegalHdl) {
    trace("SdocReDefineCob: CobCheck failed, err=0x%04X .", r);
    return r;
  }
  if (flags & kSdocCheckOnly) {
    if (r == kCopCobInvalidCanId) trace("SdocReDefineCob: Ignoring 'kCopCobInvalidCanId' !");
    return kCopSuccessful;
  }
  CobRelease(&cob);
  bool attempted = false;
  r = kCopSuccessful;
  NoteCobValidity(e, cobType, cobId);
  if (!(cobId & 0x80000000u)) {
    // The entry is passed as the argument that CbReceive gets back with each frame.
    r = CobDefineAs(&cob, uint16_t(cobId & 0x7FF), cobType, 8, cobType == kCobTypeRecv ? CbReceive : nullptr, e);
    attempted = true;
  }
  // Kept even when switched off, since a communication reset defines the client again from these
  // values.
  if (cobType == kCobTypeRecv)
    e->cobIdRx = cobId;
  else
    e->cobIdTx = cobId;
  // Without a data pointer Send and the receive path have nothing to work on, so this is an error
  // even if CobDefineAs returned success.
  if (attempted && !cob.data) {
    if (cobType == kCobTypeRecv) trace("SdocReDefineCob: m_pbData==NULL, looks bad .");
    return r ? r : tCopKernel(kCopSdocInvalidParam);
  }
  return kCopSuccessful;
}

// Applies just the parts selected by the flags; with kSdocCheckOnly it tests them and changes
// nothing. A client with a running transfer is refused.
tCopKernel SdocDefineClient(const SdoClientParam* p) {
  SDOC_ASSERT(p != 0);
  if (p->clientIndex < 0x1280 || p->clientIndex > 0x12FF) return kCopSdoClientNotExist;
  SdocTabEntry* e = Find(p->clientIndex);
  if (!e) return kCopSdoClientNotExist;
  if (Running(e)) return kCopSdoClientBusy;
  const bool checkOnly = p->flags & kSdocCheckOnly;
  // Back to kNotReady until the state machine finds both COBs defined again.
  if (!checkOnly) e->transferState = e->state = 0;
  tCopKernel r;
  if ((p->flags & kSdocSetTx) && (r = SdocReDefineCob(e, p->cobIdTx, kCobTypeSend, p->flags)) != 0) {
    trace("SdocDefineClient: ReDefineCob failed, err=0x%04X .", r);
    return r;
  }
  if ((p->flags & kSdocSetRx) && (r = SdocReDefineCob(e, p->cobIdRx, kCobTypeRecv, p->flags)) != 0) {
    trace("SdocDefineClient: Rx CAN ID invalid, err=0x%04X .", r);
    return r;
  }
  if (p->flags & kSdocSetNodeId) {
    if (p->serverNodeId == 0 || p->serverNodeId > 127) {
      trace("SdocDefineClient: SERVER NODE ID invalid, err=0x%04X .", kCopSdocInvalidParam);
      return kCopSdocInvalidParam;
    }
    if (!checkOnly) e->serverNodeId = p->serverNodeId;
  }
  if ((p->flags & kSdocSetTimeout) && p->timeout && !checkOnly) e->timeout = p->timeout;
  return kCopSuccessful;
}

tCopKernel SdocUndefineClient(uint16_t clientIndex) {
  SdocTabEntry* e = Find(clientIndex);
  if (!e) return kCopSdoClientNotExist;
  if (Running(e)) {
    e->abortCode = kSdoAbortGeneral;
    // The abort has to go out before RemoveCobs releases the transmit COB.
    SendAbortFrame(e);
  }
  RemoveCobs(e);
  e->transferState = e->state = 0;
  return kCopSuccessful;
}

// Only records the request; the first frame goes out at the next SdocProcess. The data is not
// copied, so the caller's buffer must stay valid until the transfer ends.
tCopKernel SdocInitTransfer(const SdocTransferParam* p) {
  if (!p || !p->data || p->objIndex == 0 || p->size == 0) return kCopSdocInvalidParam;
  SdocTabEntry* e = Find(p->clientIndex);
  if (!e) return kCopSdoClientNotExist;
  if (Running(e)) return kCopSdoClientBusy;
  if (p->direction > 1) return kCopSdocInvalidParam;
  e->timeout = p->timeout ? p->timeout : e->timeout ? e->timeout : kDefaultTimeout;
  e->objIndex = p->objIndex;
  e->objSubindex = p->objSubindex;
  e->data = p->data;
  e->bufferSize = p->size;
  e->count = e->remaining = p->size;
  e->direction = p->direction;
  e->abortCode = 0;
  // The first flip turns this into 0, the toggle value of the first segment.
  e->toggle = 0x10;
  e->startTime = 0;
  e->callback = p->callback;
  e->result = SdocResult{};
  e->state = p->direction == 0 ? kStartDownload : kStartUpload;
  e->transferState = kSdocTransferRunning;
  return kCopSuccessful;
}

tCopKernel SdocGetState(uint16_t clientIndex, uint8_t* transferState, uint32_t* abortCode) {
  SDOC_ASSERT(transferState != 0);
  SDOC_ASSERT(abortCode != 0);
  SdocTabEntry* e = Find(clientIndex);
  if (!e) return kCopSdoClientNotExist;
  *transferState = e->transferState;
  *abortCode = e->abortCode;
  // A finished or failed outcome is handed out once; the next call finds it cleared.
  if (e->transferState == kSdocTransferFinished || e->abortCode != 0) {
    e->transferState = kSdocTransferNone;
    e->abortCode = 0;
  }
  return kCopSuccessful;
}

tCopKernel SdocGetTransferSize(uint16_t clientIndex, uint16_t* count) {
  SDOC_ASSERT(count != 0);
  SdocTabEntry* e = Find(clientIndex);
  if (!e) return kCopSdoClientNotExist;
  *count = e->count;
  return kCopSuccessful;
}

// Client index 0 aborts every running transfer. Finish still reports each one to its callback, as
// a local error with the given code.
tCopKernel SdocAbortTransfer(uint16_t clientIndex, uint32_t abortCode) {
  for (uint8_t i = 0; g_table && i < g_count; ++i) {
    SdocTabEntry& e = g_table[i];
    if ((clientIndex != 0 && e.index != clientIndex) || !Running(&e)) continue;
    e.abortCode = abortCode;
    SendAbortFrame(&e);
    e.transferState = kSdocTransferLocalError;
    Finish(&e);
    e.state = kNotReady;
  }
  return kCopSuccessful;
}

// The channel is a position in the table, not an object index.
bool SdocIsClientDefined(int channel) {
  return g_table && channel >= 0 && channel < g_count && g_table[channel].txCob.handle != kCobNoHandle;
}

const SdocTabEntry* SdocGetEntry(int channel) {
  return g_table && channel >= 0 && channel < g_count ? &g_table[channel] : nullptr;
}

// The channel is not reserved: until a transfer starts on it, another call can return the same
// one.
tCopKernel SdocGetFreeClient(uint8_t* channel) {
  SDOC_ASSERT(channel != 0);
  for (uint8_t i = 0; g_table && i < g_count; ++i) {
    if (!Running(&g_table[i]) && g_table[i].transferState != kSdocTransferRunning) {
      *channel = i;
      return kCopSuccessful;
    }
  }
  return kCopSdoClientBusy;
}

tCopKernel SdocGetClientCount(uint8_t* count) {
  SDOC_ASSERT(count != 0);
  *count = g_count;
  return kCopSuccessful;
}

// Runs twice for a write to a client object: before it, only to check the value, so that a bad one
// is refused with an abort code, and after it, to apply the value. The data must be a uint32_t for
// subindex 1 and 2, a uint8_t for 3.
tCopKernel SdocCbConfigClient(ObdCbParam* p) {
  if (p->event != kObdEvPreWrite && p->event != kObdEvPostWrite) return kCopSuccessful;
  SdoClientParam cp{};
  cp.clientIndex = p->index;
  cp.flags = p->event == kObdEvPreWrite ? kSdocCheckOnly : 0;
  switch (p->subindex) {
    case 1: cp.flags |= kSdocSetTx; cp.cobIdTx = *static_cast<const uint32_t*>(p->data); break;
    case 2: cp.flags |= kSdocSetRx; cp.cobIdRx = *static_cast<const uint32_t*>(p->data); break;
    case 3: cp.flags |= kSdocSetNodeId; cp.serverNodeId = *static_cast<const uint8_t*>(p->data); break;
    default:
      p->abortCode = kSdoAbortNoSubindex;
      return kCopSdocInitError;
  }
  tCopKernel r = SdocDefineClient(&cp);
  if (r) p->abortCode = r == kCopCobIllegalCanId ? kSdoAbortValueRange : kSdoAbortParameter;
  return r;
}

tCopKernel SdocNmtEvent(uint8_t event) {
  tCopKernel result = kCopSuccessful;
  for (uint8_t i = 0; g_table && i < g_count; ++i) {
    SdocTabEntry& e = g_table[i];
    if (e.index == 0) continue;
    switch (event) {
      case kNmtEvResetCommBegin:
        e.transferState = e.state = 0;
        e.abortCode = kSdoAbortGeneral;
        // Releases the COBs but leaves cobIdRx and cobIdTx in the entry, from which
        // kNmtEvResetCommunication defines the client again.
        RemoveCobs(&e);
        break;
      case kNmtEvResetCommunication: {
        SdoClientParam cp{kSdocSetRx | kSdocSetTx | kSdocSetNodeId | kSdocSetTimeout, g_timeout, e.index,
                          e.cobIdRx, e.cobIdTx, e.serverNodeId};
        result = SdocDefineClient(&cp);
        if (result) trace("SdocNmtEvent: Cannot define client, error=0x%02X", result);
        break;
      }
      case kNmtEvEnterStopped:
        // The COBs stay defined, so the state machine makes the client ready again after the node
        // leaves Stopped.
        e.transferState = e.state = 0;
        break;
      default:
        break;
    }
  }
  return result;
}

// Must be called regularly: without it no transfer starts and no time-out is noticed.
tCopKernel SdocProcess() {
  for (uint8_t i = 0; g_table && i < g_count; ++i)
    if (g_table[i].index != 0) SdocStateMachine(&g_table[i], true);
  return kCopSuccessful;
}

// Undefines the clients while the table is still known, which aborts running transfers and
// releases the COBs.
void SdocShutDown() {
  for (uint8_t i = 0; g_table && i < g_count; ++i)
    if (g_table[i].index != 0) SdocUndefineClient(g_table[i].index);
  g_table = nullptr;
  g_count = 0;
}

// Unlike SdocShutDown, this just forgets the table: it sends no abort and releases no COB.
void SdocResetModule() {
  g_invalidCobs.reset();
  g_table = nullptr;
  g_count = 0;
  g_timeout = kDefaultTimeout;
}
