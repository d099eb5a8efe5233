// SDO server: the per-server state machine and its frames.
#include "canopen/sdoscomm.h"

#include <cstring>

#include "base/common_bytes.h"
#include "base/msg_log.h"

#define SDOS_ASSERT(expr) COP_ASSERT("sdoscomm", expr)

namespace {

constexpr uint32_t kDefaultTimeout = 5000;
constexpr uint16_t kDefaultServer = 0x1200;

// Points at the caller's table, not at a copy, so the rows must stay valid for as long as the
// module is in use. It is null before SdosInit and after SdosResetModule, which is why the loops
// below test it first.
SdosTabEntry* g_table = nullptr;
uint8_t g_count = 0;
uint32_t g_timeout = kDefaultTimeout;

// Outcome of one step: the finish event (1 read, 3 written, 5 aborted) and the
// abort code of a failure.
uint8_t g_finishEvent = 0;
// One variable serves all servers because a failing step and the abort frame that reports it
// happen within the same SdosStateMachine call.
uint32_t g_abortCode = 0;

enum : uint8_t { kFinishRead = 1, kFinishWritten = 3, kFinishAborted = 5 };

// A segmented download of a text is collected here and written into the object
// only after its last segment, so that an abort or a time-out keeps the old
// text. One server at a time uses it.
uint8_t g_textBuffer[4096];
// The owner is not cleared when a transfer ends. InitiateDownload therefore treats the buffer as
// taken only while the owner is still in the download state and its dataPos points into the
// buffer.
const SdosTabEntry* g_textOwner = nullptr;

bool IsText(const SdosTabEntry* e) { return e->dataType == kObdTypVString; }
bool IsDomain(const SdosTabEntry* e) { return e->dataType == kObdTypDomain; }

// Counts the abort and finished states as running too, not just the two segment states.
bool Running(const SdosTabEntry* e) { return e->state != kSdosStateNotReady && e->state != kSdosStateIdle; }

// Index 0 marks a row that has no server object, so it never matches, even if 0 is asked for.
SdosTabEntry* Find(uint16_t index) {
  for (uint8_t i = 0; g_table && i < g_count; ++i)
    if (g_table[i].index == index && index != 0) return &g_table[i];
  return nullptr;
}

// Sends a response framed by its command byte.
void Respond(SdosTabEntry* e, const uint8_t* built) {
  // Without a send object the response is dropped and the state machine carries on as if it had
  // been sent.
  if (!e->txCob.data) return;
  uint8_t f[8];
  std::memcpy(f, built, 8);
  uint8_t cs = f[0];
  // No server response built here starts at 0xA0 or above, so such a byte is turned into a general
  // abort.
  if (cs >= 0xA0) {
    cs = 0x80;
    f[0] = cs;
    PutLE32(f + 4, kSdoAbortGeneral);
  }
  // A download segment response consists of its command byte alone; the other seven bytes go out
  // as zero.
  if (cs >= 0x20 && cs <= 0x3F) std::memset(f + 1, 0, 7);
  // Initiate responses and aborts name the object, which is taken from e->access. Upload segments
  // (0x00 to 0x1F) skip this branch because their data starts at byte 1.
  if (cs >= 0x40 && cs <= 0x9F) {
    PutLE16(f + 1, e->access.index);
    f[3] = e->access.subindex;
  }
  if (cs >= 0x60 && cs <= 0x7F) std::memset(f + 4, 0, 4);
  std::memcpy(e->txCob.data, f, 8);
  *e->txCob.lengthPtr = 8;
  CobSend(e->txCob.handle, 1);
}

// Only the code is filled in here; 0x80 falls in the range for which Respond adds index and
// subindex.
void SendAbort(SdosTabEntry* e, uint32_t code) {
  uint8_t f[8] = {0x80};
  PutLE32(f + 4, code);
  Respond(e, f);
}

// The return value only says that the step failed. The reason travels in g_abortCode, from which
// the abort state builds its frame.
tCopKernel Fail(uint32_t abortCode) {
  g_abortCode = abortCode;
  return kCopSdosSizeMismatch;
}

// Reuses the access record that InitiateRequest filled, so the callback sees the index and
// subindex of the current transfer. When the callback refuses, its own abort code replaces the one
// set before.
tCopKernel CallBack(SdosTabEntry* e, uint8_t event, void* data) {
  e->access.event = event;
  e->access.data = data;
  tCopKernel r = ObdCallEntryCallback(e->callback, &e->access);
  if (r) g_abortCode = e->access.abortCode;
  return r;
}

// Sends 1 to 4 bytes inside the response and announces anything else for segments. An empty text
// also takes the segmented way: size 0 is announced, and the first segment is then the last one,
// with no data.
tCopKernel InitiateUpload(SdosTabEntry* e, void* data, uint16_t declared, uint8_t* response) {
  uint32_t size;
  if (IsDomain(e)) {
    // The object says where its bytes are and how many go out.
    e->domain = ObdDomainTransfer{declared, declared, data};
    // The callback may change both pointer and size, so both are read back from e->domain
    // afterwards.
    tCopKernel r = CallBack(e, kObdEvDomainPreRead, &e->domain);
    if (r) return r;
    if (!e->domain.data) return Fail(kSdoAbortNoData);
    data = e->domain.data;
    size = e->domain.size;
  } else {
    tCopKernel r = CallBack(e, kObdEvPreRead, data);
    if (r) return r;
    size = IsText(e) ? ObdGetStrLen(static_cast<const char*>(data), declared) : declared;
  }
  const bool basic = ObdIsBasicType(e->dataType);
  if (size >= 1 && size <= 4) {
    // Bits 2 and 3 hold the number of unused data bytes: size 4 gives 0x43, size 2 gives 0x4B and
    // size 1 gives 0x4F.
    response[0] = uint8_t(((4 - size) << 2) | 0x43);
    if (basic)
      ObdCopyToLe(response + 4, data, uint16_t(size), e->dataType);
    else
      std::memcpy(response + 4, data, size);
    g_finishEvent = kFinishRead;
    e->state = kSdosStateFinished;
    return kCopSuccessful;
  }
  response[0] = 0x41;
  PutLE32(response + 4, size);
  // The toggle field holds the bit of the last accepted segment. Starting at 0x10 makes the first
  // segment, which comes with toggle 0, count as new.
  e->toggle = 0x10;
  e->startTime = Cop_Now();
  e->remaining = uint16_t(size);
  if (basic) {
    // A basic value is copied once in wire order, so its segments belong together even if the
    // variable changes meanwhile. Other types are sent straight from the object's memory, which
    // must stay valid until the last segment.
    ObdCopyToLe(e->localBuffer, data, uint16_t(size), e->dataType);
    e->dataPos = e->localBuffer;
  } else {
    e->dataPos = static_cast<uint8_t*>(data);
  }
  e->state = kSdosStateUpload;
  return kCopSuccessful;
}

// A DOMAIN download: the object names the buffer for the announced bytes (or
// refuses them); expedited bytes go there at once.
tCopKernel InitiateDomainDownload(SdosTabEntry* e, const uint8_t* rx, uint32_t n, uint8_t* response) {
  // The domain counters are 16 bits wide, so a larger announced size would be cut off by the casts
  // below.
  if (n > 0xFFFF) return Fail(kSdoAbortTooLong);
  // The data pointer starts as null, so the test after the callback can tell whether the object
  // named a buffer.
  e->domain = ObdDomainTransfer{uint16_t(n), uint16_t(n), nullptr};
  tCopKernel r = CallBack(e, kObdEvDomainPreWrite, &e->domain);
  if (r) return r;
  if (!e->domain.data) return Fail(kSdoAbortCannotStore);
  response[0] = 0x60;
  if (rx[0] & 0x02) {
    std::memcpy(e->domain.data, rx + 4, n);
    g_finishEvent = kFinishWritten;
    e->state = kSdosStateFinished;
    return kCopSuccessful;
  }
  e->startTime = Cop_Now();
  // Segments go directly into the object's buffer as they arrive, unlike texts, which are
  // collected first.
  e->dataPos = static_cast<uint8_t*>(e->domain.data);
  e->remaining = uint16_t(n);
  e->toggle = 0x10;
  e->state = kSdosStateDownload;
  return kCopSuccessful;
}

tCopKernel InitiateDownload(SdosTabEntry* e, const uint8_t* rx, void* data, uint16_t declared, uint8_t* response) {
  const uint8_t cs = rx[0];
  uint32_t n;
  // Bit 1 marks an expedited transfer and bit 0 an indicated size. With both set, 0x2B gives (0x2B
  // >> 2) & 3 = 2 unused bytes, so n is 2. A request with neither bit set is refused.
  switch (cs & 0x03) {
    case 0x03: n = 4 - ((cs >> 2) & 3); break;
    case 0x02:
      // No size was indicated, so the object's own size decides, less the terminator for a text. A
      // frame carries at most 4 data bytes, hence the cap below.
      n = IsText(e) && declared > 0 ? declared - 1u : IsDomain(e) ? 4 : declared;
      if (n > 4) n = 4;
      break;
    case 0x01: n = GetLE32(rx + 4); break;
    default: return Fail(kSdoAbortParameter);
  }
  uint32_t abort = 0;
  // InitiateRequest has made this check with size 0; now that the size is known, it is repeated
  // with it.
  if (n > 0 && ObdCheckSdoAccess(e->access.index, e->access.subindex, true, n, &abort) != kCopSuccessful)
    return Fail(abort);
  if (IsDomain(e)) return InitiateDomainDownload(e, rx, n, response);
  uint16_t size = uint16_t(n);
  // The callback gets a copy of the size and can refuse it, but a change to it has no effect,
  // since n is used from here on.
  tCopKernel r = CallBack(e, kObdEvCheckSize, &size);
  if (r) return r;
  response[0] = 0x60;
  const bool basic = ObdIsBasicType(e->dataType);
  if (cs & 0x02) {
    // The value is built apart from the object so that the pre-write callback can look at it,
    // alter it or refuse it while the old value still stands.
    uint8_t value[8] = {};
    if (basic) {
      if (ObdCopyFromLe(value, rx + 4, uint16_t(n), e->dataType) != kCopSuccessful) return Fail(kSdoAbortInternal);
    } else {
      std::memcpy(value, rx + 4, n);
    }
    // n is at most 4 here, so the terminator fits into the 8 bytes.
    if (IsText(e)) value[n] = 0;
    r = CallBack(e, kObdEvPreWrite, value);
    if (r) return r;
    std::memcpy(data, value, IsText(e) ? n + 1 : n);
    g_finishEvent = kFinishWritten;
    e->state = kSdosStateFinished;
    return kCopSuccessful;
  }
  // The segments are collected apart from the object (a text with room for its terminator).
  if (!basic) {
    // The pointer test is needed because a former owner may by now be downloading into its local
    // buffer or a domain, which leaves this buffer free.
    const bool busy = g_textOwner && g_textOwner != e && g_textOwner->state == kSdosStateDownload &&
                      g_textOwner->dataPos >= g_textBuffer && g_textOwner->dataPos <= g_textBuffer + sizeof g_textBuffer;
    // The largest accepted size is 4095, which leaves the last of the 4096 bytes for the
    // terminator.
    if (busy || n >= sizeof g_textBuffer) return Fail(kSdoAbortOutOfMemory);
    g_textOwner = e;
  }
  e->startTime = Cop_Now();
  e->dataPos = basic ? e->localBuffer : g_textBuffer;
  e->remaining = uint16_t(n);
  e->toggle = 0x10;
  e->state = kSdosStateDownload;
  return kCopSuccessful;
}

// Step of state 1: answers an initiate request. On failure g_abortCode holds
// the code for the abort frame.
tCopKernel InitiateRequest(SdosTabEntry* e) {
  const uint8_t* rx = e->rxCob.data;
  const uint8_t cs = rx[0];
  // Filled before the first check because an abort frame takes its index and subindex from here.
  e->access = ObdCbParam{0, GetLE16(rx + 1), rx[3], nullptr, kSdoAbortGeneral};
  e->callback = nullptr;
  // The mask drops bits 2 to 4, which include the count of unused bytes: 0x2F becomes 0x23 and is
  // accepted. An upload request must be exactly 0x40.
  const bool download = (cs & 0xE3) >= 0x20 && (cs & 0xE3) <= 0x23;
  if (!download && cs != 0x40) return Fail(kSdoAbortCommand);
  ObdEntry* entry = nullptr;
  ObdSubindexEntry* s = nullptr;
  tCopKernel r = ObdGetEntry(e->access.index, e->access.subindex, &entry, &s);
  if (r) return Fail(r == kCopObdSubindexNotExist ? kSdoAbortNoSubindex : kSdoAbortNoObject);
  e->callback = entry->callback;
  e->subEntry = s;
  e->dataType = s->type;
  void* data = ObdGetObjectDataPtr(s);
  if ((s->access & kObdAccVar) && !IsDomain(e) && data == abObdTrashObject_g) {
    // Every such entry is linked at initialisation; an unlinked one is a fault
    // of the dictionary, not of the request.
    trace("SDO server: object 0x%04X.%02X is not linked to a variable\n", e->access.index, e->access.subindex);
    return Fail(kSdoAbortInternal);
  }
  uint32_t abort = 0;
  // Size 0 stands in here because a download's size has not been worked out yet.
  r = ObdCheckSdoAccess(e->access.index, e->access.subindex, download, 0, &abort);
  if (r) return Fail(abort);
  const uint16_t declared = uint16_t(ObdGetObjectSize(s));
  uint8_t response[8] = {};
  r = download ? InitiateDownload(e, rx, data, declared, response) : InitiateUpload(e, data, declared, response);
  if (r) return r;
  // Sent only after the step succeeded; otherwise the state machine sends an abort in its place,
  // so a request never gets both.
  Respond(e, response);
  return kCopSuccessful;
}

tCopKernel DownloadSegment(SdosTabEntry* e) {
  const uint8_t* rx = e->rxCob.data;
  const uint8_t cs = rx[0];
  // A download segment has zero in its top three bits.
  if (cs >> 5) return Fail(kSdoAbortCommand);
  const uint8_t toggle = cs & 0x10;
  // A segment must flip the toggle bit. One that repeats the last value ends the transfer with an
  // abort and is not stored a second time.
  if (toggle == e->toggle) return Fail(kSdoAbortToggle);
  e->toggle = toggle;
  // Bits 1 to 3 count the unused bytes: 0x05 gives 7 - 2 = 5 data bytes and, with bit 0 set, marks
  // the last segment.
  const uint16_t n = uint16_t(7 - ((cs >> 1) & 7));
  const bool last = cs & 1;
  // The last segment must bring exactly what is missing, and earlier ones no more than that. With
  // 10 bytes announced, 7 and then 3 fit. This check also keeps the copy below within the
  // announced size.
  if (last ? n != e->remaining : n > e->remaining) return Fail(kSdoAbortLength);
  std::memcpy(e->dataPos, rx + 1, n);
  e->dataPos += n;
  e->remaining = uint16_t(e->remaining - n);
  uint8_t response[8] = {uint8_t(toggle | 0x20)};
  if (!last) {
    // The time-out runs from the last accepted segment, not from the start of the transfer.
    e->startTime = Cop_Now();
    Respond(e, response);
    return kCopSuccessful;
  }
  // The bytes are already in the object's buffer, so there is no pre-write event and no final
  // copy.
  if (IsDomain(e)) {
    g_finishEvent = kFinishWritten;
    e->state = kSdosStateFinished;
    Respond(e, response);
    return kCopSuccessful;
  }
  void* data = ObdGetObjectDataPtr(e->subEntry);
  uint16_t size = uint16_t(ObdGetObjectSize(e->subEntry));
  uint8_t value[8] = {};
  void* newValue = g_textBuffer;
  if (IsText(e)) {
    // The whole text is here: only now does it replace the old one.
    *e->dataPos = 0;
    // Counts the terminator as well: five characters give size 6.
    size = uint16_t(e->dataPos - g_textBuffer + 1);
  } else {
    if (ObdCopyFromLe(value, e->localBuffer, size, e->dataType) != kCopSuccessful) return Fail(kSdoAbortInternal);
    newValue = value;
  }
  // A refusal here leaves the object as it was; the state machine then sends the callback's abort
  // code.
  tCopKernel r = CallBack(e, kObdEvPreWrite, newValue);
  if (r) return r;
  std::memcpy(data, newValue, size);
  g_finishEvent = kFinishWritten;
  e->state = kSdosStateFinished;
  // The last segment is confirmed only after the value is stored, so a client that sees the
  // response can read back the new value.
  Respond(e, response);
  return kCopSuccessful;
}

tCopKernel UploadSegment(SdosTabEntry* e) {
  const uint8_t cs = e->rxCob.data[0];
  if (cs < 0x60) return Fail(kSdoAbortCommand);
  const uint8_t toggle = cs & 0x10;
  if (toggle == e->toggle) return Fail(kSdoAbortToggle);
  e->toggle = toggle;
  // Exactly 7 remaining bytes already make the last segment, so 14 bytes take two segments and no
  // empty third one.
  const bool last = e->remaining <= 7;
  const uint16_t n = last ? e->remaining : 7;
  // Same layout as in a download segment: 3 last bytes with toggle 0 give (7 - 3) << 1 | 1 = 0x09,
  // and a full segment that is not the last gives 0x00.
  uint8_t response[8] = {uint8_t(toggle | ((7 - n) << 1) | (last ? 1 : 0))};
  std::memcpy(response + 1, e->dataPos, n);
  e->dataPos += n;
  e->remaining = uint16_t(e->remaining - n);
  if (last) {
    g_finishEvent = kFinishRead;
    e->state = kSdosStateFinished;
  } else {
    e->startTime = Cop_Now();
  }
  Respond(e, response);
  return kCopSuccessful;
}

bool TimedOut(SdosTabEntry* e) {
  // The unsigned difference stays right when a 32-bit time wraps: from 0xFFFFFFF0 to 0x10 it is
  // 0x20. A transfer whose age equals the time-out is still alive.
  if (uint32_t(Cop_Now() - e->startTime) <= e->timeout) return false;
  g_abortCode = kSdoAbortTimeout;
  e->state = kSdosStateAbort;
  return true;
}

// The argument is the row that SdosDefineCob registered, so a received frame is handled at once
// for its own server rather than in the next cycle.
tCopKernel CbReceive(void* argument, uint8_t) {
  return SdosStateMachine(static_cast<SdosTabEntry*>(argument), false);
}

// The numbers in cobIdRx and cobIdTx are kept, and SdosNmtEvent uses them to define the additional
// servers again.
void RemoveCobs(SdosTabEntry* e) {
  CobRelease(&e->rxCob);
  CobRelease(&e->txCob);
}

// Goes straight to not ready, so the object's callback gets no finish event. It must run before
// RemoveCobs, since the abort frame needs the send object.
void AbortRunning(SdosTabEntry* e, uint32_t code) {
  if (Running(e)) SendAbort(e, code);
  e->state = kSdosStateNotReady;
}

}  // namespace

// Runs for each received frame and, with periodic set, once per cycle. A step that must go on at
// once changes the state and continues the loop, so an expedited transfer passes from request to
// finish event in one call. A periodic call must not evaluate rxCob.data, which may still hold an
// old frame.
tCopKernel SdosStateMachine(SdosTabEntry* e, bool periodic) {
  SDOS_ASSERT(e != 0);
  if (!periodic && e->rxCob.data && e->rxCob.data[0] == 0x80) {
    // An abort from the client is never answered, and without a transfer there is nothing to end.
    if (!Running(e)) return kCopSuccessful;
    g_finishEvent = kFinishAborted;
    e->state = kSdosStateFinished;
  }
  if (ObdGetNmtState() == kNmtStateStopped) return kCopSuccessful;
  bool initiateFailed = false;
  for (;;) {
    switch (e->state) {
      case kSdosStateNotReady:
        // Both communication objects must exist before requests are served. The loop then goes on
        // to idle, so the frame that caused this call is not lost.
        if (e->rxCob.handle == kCobNoHandle || e->txCob.handle == kCobNoHandle) return kCopSuccessful;
        e->state = kSdosStateIdle;
        continue;
      case kSdosStateIdle:
        if (periodic) return kCopSuccessful;
        // Preset for a failure that names no code of its own.
        g_abortCode = kSdoAbortGeneral;
        if (InitiateRequest(e) != kCopSuccessful) {
          initiateFailed = true;
          e->state = kSdosStateAbort;
          continue;
        }
        if (e->state == kSdosStateFinished) continue;
        return kCopSuccessful;
      case kSdosStateDownload:
      case kSdosStateUpload: {
        if (periodic) {
          if (TimedOut(e)) continue;
          return kCopSuccessful;
        }
        const uint8_t cs = e->rxCob.data[0];
        const bool download = e->state == kSdosStateDownload;
        // Only a request in the same direction restarts. The old transfer ends without an abort
        // frame or finish event, and the frame passes through not ready and idle as a new request.
        // One in the other direction fails the command check and aborts.
        if ((download && (cs & 0xE0) == 0x20) || (!download && (cs & 0xE0) == 0x40)) {
          e->state = kSdosStateNotReady;  // a new initiate request restarts
          continue;
        }
        g_abortCode = kSdoAbortGeneral;
        if ((download ? DownloadSegment(e) : UploadSegment(e)) != kCopSuccessful) {
          e->state = kSdosStateAbort;
          continue;
        }
        if (e->state == kSdosStateFinished) continue;
        return kCopSuccessful;
      }
      case kSdosStateAbort:
        SendAbort(e, g_abortCode);
        // No transfer had started, so the object gets no finish event. A failure after the start
        // goes on to the finished state, where the callback receives event 5.
        if (initiateFailed) {
          e->state = kSdosStateNotReady;
          return kCopSuccessful;
        }
        g_finishEvent = kFinishAborted;
        e->state = kSdosStateFinished;
        continue;
      case kSdosStateFinished: {
        // Set before the callbacks, so that code they call finds no transfer running on this
        // server.
        e->state = kSdosStateNotReady;
        e->access.abortCode = 0;
        if (IsDomain(e)) {
          // A domain's bytes are where the object put them; the end follows.
          CallBack(e, g_finishEvent, e->domain.data);
          // Cleared again because the finish callback may have left a code in the shared record.
          // The end event follows aborted transfers as well.
          e->access.abortCode = 0;
          CallBack(e, kObdEvDomainEnd, e->domain.data);
          return kCopSuccessful;
        }
        // The result is ignored because the client already has its final frame.
        CallBack(e, g_finishEvent, e->subEntry ? ObdGetObjectDataPtr(e->subEntry) : nullptr);
        return kCopSuccessful;
      }
      default:
        e->state = kSdosStateNotReady;
        return kCopSuccessful;
    }
  }
}

tCopKernel SdosInit(SdosTabEntry* table, uint8_t count, uint32_t timeout) {
  if (!table) return kCopSdoServerInitError;
  g_table = table;
  g_count = count;
  g_timeout = timeout ? timeout : kDefaultTimeout;
  for (uint8_t i = 0; i < count; ++i) {
    SdosTabEntry& e = table[i];
    e = SdosTabEntry{};
    e.timeout = g_timeout;
    CobInitParam(&e.rxCob);
    CobInitParam(&e.txCob);
  }
  if (count == 0) return kCopSuccessful;
  table[0].index = kDefaultServer;
  // Row 0 is always 0x1200; the others get their index through the callback. Rows it does not
  // reach keep index 0 and are skipped later.
  if (count > 1) {
    ObdModuleTabParam p{0x1201, 0x127F,
                        [](void* entry, uint16_t index) {
                          static_cast<SdosTabEntry*>(entry)->index = index;
                          return tCopKernel(kCopSuccessful);
                        },
                        &table[1], sizeof(SdosTabEntry), uint16_t(count - 1)};
    ObdInitModuleTab(&p);
  }
  return kCopSuccessful;
}

tCopKernel SdosDefineCob(SdosTabEntry* e, uint32_t cobId, uint8_t cobType, uint8_t flags) {
  SDOS_ASSERT(e != 0);
  CobParam& cob = cobType == kCobTypeRecv ? e->rxCob : e->txCob;
  tCopKernel r = CobCheck(cobId, &cob);
  if (r == kCopCobIllegalCanId) trace("Invalid CAN-ID for SDO Server !");
  // kCopCobInvalidCanId is let through, so an entry can be switched off; other errors end the call
  // before the old object is released.
  if (r && r != kCopCobInvalidCanId) return r;
  if (flags & kSdosCheckOnly) return kCopSuccessful;
  CobRelease(&cob);
  // Bit 31 marks the COB-ID as not in use: the number is stored but no object is created, so the
  // server stays not ready.
  if (!(cobId & 0x80000000u)) {
    r = CobDefineAs(&cob, uint16_t(cobId & 0x7FF), cobType, 8, cobType == kCobTypeRecv ? CbReceive : nullptr, e);
    if (r) {
      trace("Error adding COB for SDO Server");
      return r;
    }
  }
  if (cobType == kCobTypeRecv)
    e->cobIdRx = cobId;
  else
    e->cobIdTx = cobId;
  return kCopSuccessful;
}

tCopKernel SdosDefineServer(const SdosServerParam* p) {
  SDOS_ASSERT(p != 0);
  if (p->index < 0x1200 || p->index > 0x127F) return kCopSdoServerNotExist;
  SdosTabEntry* e = Find(p->index);
  if (!e) return kCopSdoServerNotExist;
  // Refused during a transfer, so its communication objects are not exchanged underneath it.
  if (Running(e)) return kCopSdoServerBusy;
  e->state = kSdosStateNotReady;
  tCopKernel r;
  // The flags are passed on whole, so kSdosCheckOnly also reaches SdosDefineCob and keeps it from
  // changing anything.
  if ((p->flags & kSdosSetTx) && (r = SdosDefineCob(e, p->cobIdTx, kCobTypeSend, p->flags)) != 0) return r;
  if ((p->flags & kSdosSetRx) && (r = SdosDefineCob(e, p->cobIdRx, kCobTypeRecv, p->flags)) != 0) return r;
  if (p->flags & kSdosSetNodeId) {
    if (p->clientNodeId == 0 || p->clientNodeId > 127) return kCopSdoServerInitError;
    if (!(p->flags & kSdosCheckOnly)) e->clientNodeId = p->clientNodeId;
  }
  // A time-out of 0 keeps the present one.
  if ((p->flags & kSdosSetTimeout) && p->timeout) e->timeout = p->timeout;
  return kCopSuccessful;
}

tCopKernel SdosAbortTransfer(uint16_t index, uint32_t abortCode) {
  SdosTabEntry* e = Find(index);
  if (!e) return kCopSdoServerNotExist;
  AbortRunning(e, abortCode);
  return kCopSuccessful;
}

// Drops a transfer silently: no abort frame and no finish event.
tCopKernel SdosResetState(uint16_t index) {
  SdosTabEntry* e = Find(index);
  if (!e) return kCopSdoServerNotExist;
  e->state = kSdosStateNotReady;
  return kCopSuccessful;
}

tCopKernel SdosUndefineServer(uint16_t index, uint32_t abortCode) {
  SdosTabEntry* e = Find(index);
  if (!e) return kCopSdoServerNotExist;
  AbortRunning(e, abortCode);
  RemoveCobs(e);
  return kCopSuccessful;
}

// Called twice for a write: before it, the value is only checked, and after it, the same path
// applies the value.
tCopKernel SdosCbConfigServer(ObdCbParam* p) {
  if (p->event != kObdEvPreWrite && p->event != kObdEvPostWrite) return kCopSuccessful;
  // The default server's IDs follow from the node ID, so writes to 0x1200 are refused.
  if (p->index == kDefaultServer) {
    p->abortCode = p->subindex == 3 ? kSdoAbortNoSubindex : kSdoAbortReadOnly;
    return kCopObdWriteViolation;
  }
  SdosServerParam sp{};
  sp.index = p->index;
  sp.flags = p->event == kObdEvPreWrite ? kSdosCheckOnly : 0;
  const uint32_t value =
      p->subindex == 3 ? *static_cast<const uint8_t*>(p->data) : *static_cast<const uint32_t*>(p->data);
  switch (p->subindex) {
    case 1: sp.flags |= kSdosSetRx; sp.cobIdRx = value; break;
    case 2: sp.flags |= kSdosSetTx; sp.cobIdTx = value; break;
    case 3: sp.flags |= kSdosSetNodeId; sp.clientNodeId = uint8_t(value); break;
    default: return kCopSuccessful;
  }
  tCopKernel r = SdosDefineServer(&sp);
  if (r) p->abortCode = r == kCopCobIllegalCanId ? kSdoAbortValueRange : kSdoAbortParameter;
  return r;
}

// Only the default server's result is returned; a failure of another server does not show in it.
tCopKernel SdosNmtEvent(uint8_t event) {
  tCopKernel result = kCopSuccessful;
  for (uint8_t i = 0; g_table && i < g_count; ++i) {
    SdosTabEntry& e = g_table[i];
    if (e.index == 0) continue;
    switch (event) {
      // Clients of running transfers are told first, while the send objects still exist.
      case kNmtEvResetCommBegin:
        AbortRunning(&e, kSdoAbortGeneral);
        RemoveCobs(&e);
        break;
      case kNmtEvResetCommunication: {
        // Worked out anew at each reset, so a changed node ID takes effect: node 5 receives on
        // 0x605 and sends on 0x585.
        if (e.index == kDefaultServer) {
          e.cobIdRx = 0x600u + ObdGetNodeId();
          e.cobIdTx = 0x580u + ObdGetNodeId();
          e.clientNodeId = 1;
        }
        SdosServerParam sp{kSdosSetRx | kSdosSetTx | kSdosSetNodeId | kSdosSetTimeout, e.clientNodeId, e.index,
                           e.cobIdRx, e.cobIdTx, e.timeout};
        tCopKernel r = SdosDefineServer(&sp);
        if (e.index == kDefaultServer) result = r;
        break;
      }
      case kNmtEvEnterStopped:
        // A running transfer is dropped without an abort frame or finish event.
        e.state = kSdosStateNotReady;
        break;
      default:
        break;
    }
  }
  return result;
}

// Brings servers from not ready to idle and finds time-outs; requests are answered from CbReceive.
tCopKernel SdosProcess() {
  for (uint8_t i = 0; g_table && i < g_count; ++i)
    if (g_table[i].index != 0) SdosStateMachine(&g_table[i], true);
  return kCopSuccessful;
}

void SdosShutDown() {
  for (uint8_t i = 0; g_table && i < g_count; ++i) {
    SdosTabEntry& e = g_table[i];
    if (e.index == kDefaultServer) AbortRunning(&e, kSdoAbortInternal);
    RemoveCobs(&e);
  }
}

// Resets the module's variables only. Communication objects are not released here, so SdosShutDown
// has to come first, while the table is still known.
void SdosResetModule() {
  g_table = nullptr;
  g_count = 0;
  g_timeout = kDefaultTimeout;
  g_finishEvent = 0;
  g_abortCode = 0;
  g_textOwner = nullptr;
}
