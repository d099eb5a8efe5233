// CAN object layer: COB tables, sending, remote answers and dispatch.
#include "canopen/cob.h"

#include <cstring>

#include "base/msg_log.h"

#define COB_ASSERT(expr) COP_ASSERT("cob", expr)

namespace {

// Both tables belong to the caller of CobInit and must outlive their use here; until then the
// pointers are null and lookups find nothing.
CobEntry* g_rx = nullptr;
CobEntry* g_tx = nullptr;
uint8_t g_rxCount = 0, g_txCount = 0;
tCopErrorCallback g_errorCallback = nullptr;

uint8_t LowType(uint8_t type) { return type & kCobTypeMask; }

// Types outside these two belong to the transmit table, so the type alone settles which table is
// searched.
bool InReceiveTable(uint8_t type) { return LowType(type) == kCobTypeRecv || LowType(type) == kCobTypeRecvRtr; }
bool Entered(uint8_t type) { return LowType(type) != kCobTypeUnused && LowType(type) != kCobTypeSendOnDemand; }
bool AnswersRtr(uint8_t type) {
  uint8_t t = LowType(type);
  return t == kCobTypeRtrOnly || t == kCobTypeSendRtr || t == kCobTypeSendOnDemand;
}

// The handle encodes the table: values from kCobTransmitHandles on index the transmit table, lower
// ones the receive table. The used mark is not checked here, so callers have to do it.
CobEntry* EntryOf(uint8_t handle) {
  if (handle == kCobNoHandle) return nullptr;
  if (handle >= kCobTransmitHandles) {
    int i = handle - kCobTransmitHandles;
    return g_tx && i < g_txCount ? &g_tx[i] : nullptr;
  }
  return g_rx && handle < g_rxCount ? &g_rx[handle] : nullptr;
}

// The reverse of EntryOf; the pointer must lie in one of the two tables.
uint8_t HandleOf(const CobEntry* e) {
  if (g_rx && e >= g_rx && e < g_rx + g_rxCount) return uint8_t(e - g_rx);
  return uint8_t(kCobTransmitHandles + (e - g_tx));
}

// Message flags of a COB type: type 4 is entered as a remote answer (3).
uint8_t FlagsOf(uint8_t type) {
  uint8_t low = LowType(type) == kCobTypeSendRtr ? uint8_t(kCdrvMsgRtrAnswer) : LowType(type);
  return uint8_t((type & ~kCobTypeMask) | low);
}

// Step 2 of the entry: 0 to go on, the record's own entry (done), or 0x21.
tCopKernel SearchEntry(const CobParam* p, bool* ownEntry) {
  COB_ASSERT(p != 0);
  *ownEntry = false;
  CobEntry* table = InReceiveTable(p->type) ? g_rx : g_tx;
  uint8_t count = InReceiveTable(p->type) ? g_rxCount : g_txCount;
  bool other = false;
  for (uint8_t i = 0; table && i < count; ++i) {
    if (!table[i].used || table[i].msg.id != p->cobId) continue;
    // Finding the record's own entry ends the search at once, which makes a repeated definition
    // succeed.
    if (HandleOf(&table[i]) == p->handle) {
      *ownEntry = true;
      return kCopSuccessful;
    }
    other = true;
  }
  if (other && p->handle != kCobNoHandle) return kCopCobAlreadyExist;
  return kCopSuccessful;
}

void UpdateAnswer(CobEntry* e) {
  // Also removes the no-answer mark, so the next CobSend of a remote-answer COB lifts an earlier
  // CobDisableRtr.
  e->msg.flags = uint8_t(((e->type & ~kCobTypeMask) | kCdrvMsgRtrAnswer) & ~kCdrvMsgNoRtrAnswer);
}

CobEntry* FindForMessage(const CopCanMsg& m) {
  if (m.flags & kCdrvMsgExtended) return nullptr;  // a 29-bit frame is no COB's
  // Remote requests are matched against the COBs that send, data frames against those that
  // receive. With equal identifiers the lowest index wins.
  bool remote = (m.flags & kCdrvMsgRtrRequest) != 0;
  CobEntry* table = remote ? g_tx : g_rx;
  uint8_t count = remote ? g_txCount : g_rxCount;
  for (uint8_t i = 0; table && i < count; ++i)
    if (table[i].used && table[i].msg.id == m.id) return &table[i];
  return nullptr;
}

}  // namespace

void CobInit(CobEntry* rxTable, uint8_t rxCount, CobEntry* txTable, uint8_t txCount, tCopErrorCallback errorCallback) {
  g_rx = rxTable;
  g_rxCount = rxTable ? rxCount : 0;
  g_tx = txTable;
  g_txCount = txTable ? txCount : 0;
  g_errorCallback = errorCallback;
  // Zeroing makes each entry free, since used becomes 0; handles from before are void.
  if (g_rx) std::memset(static_cast<void*>(g_rx), 0, sizeof(CobEntry) * g_rxCount);
  if (g_tx) std::memset(static_cast<void*>(g_tx), 0, sizeof(CobEntry) * g_txCount);
}

// Has to run before the first CobDefine with a record, because the search there already reads its
// handle.
void CobInitParam(CobParam* p) {
  COB_ASSERT(p != 0);
  p->handle = kCobNoHandle;
  p->data = nullptr;
  p->lengthPtr = nullptr;
}

tCopKernel CobDefine(CobParam* p) {
  COB_ASSERT(p != 0);
  // Unused and send-on-demand types take no entry: the call succeeds and the record's handle stays
  // as it was.
  if (!Entered(p->type)) return kCopSuccessful;
  bool own = false;
  tCopKernel r = SearchEntry(p, &own);
  // A record that is already entered keeps its entry unchanged; a new callback or length takes
  // effect through CobSetParam.
  if (r || own) {
    if (r) trace("Error in CobDefine()");
    return r;
  }
  CobEntry* table = InReceiveTable(p->type) ? g_rx : g_tx;
  uint8_t count = InReceiveTable(p->type) ? g_rxCount : g_txCount;
  CobEntry* e = nullptr;
  for (uint8_t i = 0; table && i < count && !e; ++i)
    if (!table[i].used) e = &table[i];
  if (!e) {
    trace("Error in CobDefine()");
    return kCopCobNoFreeEntry;
  }
  e->used = 1;
  e->type = p->type;
  e->msg = CopCanMsg{};
  e->msg.id = p->cobId;
  e->msg.flags = FlagsOf(p->type);
  e->msg.length = p->length;
  e->callback = p->callback;
  e->argument = p->argument;
  p->handle = HandleOf(e);
  // The owner gets pointers into the table entry itself. Data written there is what CobSend
  // transmits, and they hold only until the COB is undefined.
  p->data = e->msg.data;
  p->lengthPtr = &e->msg.length;
  r = CdrvDefineBuffer(&e->msg);
  std::memset(e->msg.data, 0, sizeof e->msg.data);
  if (r) trace("Error in CobDefine()");
  return r;
}

tCopKernel CobDefineAs(CobParam* p, uint16_t cobId, uint8_t type, uint8_t length, tCobCallback callback,
                       void* argument) {
  COB_ASSERT(p != 0);
  p->cobId = cobId;
  p->type = type;
  p->length = length;
  p->callback = callback;
  p->argument = argument;
  return CobDefine(p);
}

// An unknown or already free handle counts as success, so undefining twice does no harm.
tCopKernel CobUndefine(uint8_t handle) {
  CobEntry* e = EntryOf(handle);
  if (!e || !e->used) return kCopSuccessful;
  CdrvUndefineBuffer(&e->msg);
  e->used = 0;
  return kCopSuccessful;
}

void CobRelease(CobParam* p) {
  COB_ASSERT(p != 0);
  CobUndefine(p->handle);
  // Resets the handle and the pointers, which would otherwise still lead into the freed entry.
  CobInitParam(p);
}

tCopKernel CobSetParam(CobParam* p) {
  if (!p) {
    Cop_SoftCheck("CobSetParam(): illegal parameter for pCobParam_p!\n");
    return kCopInvalidInstanceParam;
  }
  if (p->handle == kCobNoHandle) return kCopSuccessful;
  CobEntry* e = EntryOf(p->handle);
  if (!e || !e->used) return kCopCobIllegalHdl;
  if (e->msg.id != p->cobId || e->type != p->type)
    Cop_SoftCheck("CobSetParam(): can only be called if COB ID and COB type are not changed!\n");
  // Identifier and type are not taken over; changing them needs a release and a new definition.
  e->msg.length = p->length;
  e->callback = p->callback;
  e->argument = p->argument;
  return kCopSuccessful;
}

tCopKernel CobGetParam(CobParam* p) {
  COB_ASSERT(p != 0);
  CobEntry* e = EntryOf(p->handle);
  if (!e || !e->used) return kCopCobIllegalHdl;
  p->cobId = e->msg.id;
  p->type = e->type;
  p->length = e->msg.length;
  p->callback = e->callback;
  p->argument = e->argument;
  p->data = e->msg.data;
  p->lengthPtr = &e->msg.length;
  return kCopSuccessful;
}

tCopKernel CobCheck(uint32_t cobId, const CobParam* p) {
  if (cobId & 0x80000000u) return kCopCobInvalidCanId;
  // Rejects bit 29, identifier bits 11 to 28 and identifier 0: 0x181 passes, 0x800 does not. Bit
  // 31 was refused above with its own code.
  if ((cobId & 0x20000000u) || (cobId & 0x1FFFF800u) || (cobId & 0x7FF) == 0) return kCopCobIllegalCanId;
  // The search works on a copy, so the caller's record keeps its old identifier.
  CobParam copy = *p;
  copy.cobId = uint16_t(cobId & 0x7FF);
  bool own = false;
  return SearchEntry(&copy, &own);
}

tCopKernel CobSend(uint8_t handle, uint8_t sendNow) {
  CobEntry* e = EntryOf(handle);
  if (!e || !e->used) return kCopCobIllegalHdl;
  switch (LowType(e->type)) {
    case kCobTypeSend:
    case kCobTypeRecvRtr:
      // For a receiving COB of the remote type this sends the request; the answer arrives through
      // CobProcessRecvQueue.
      return CdrvWriteMsg(&e->msg);
    case kCobTypeRtrOnly:
      UpdateAnswer(e);
      return CdrvUpdateRtrData(&e->msg);
    case kCobTypeSendRtr:
      UpdateAnswer(e);
      // The stored answer is refreshed first so that a remote request gets the same data; only the
      // result of the send is returned.
      CdrvUpdateRtrData(&e->msg);
      return CdrvWriteMsg(&e->msg);
    case kCobTypeSendOnDemand: {
      UpdateAnswer(e);
      tCopKernel r = CdrvUpdateRtrData(&e->msg);
      // Only this type looks at sendNow; without it, just the stored answer is renewed.
      return sendNow ? CdrvWriteMsg(&e->msg) : r;
    }
    default:
      return kCopSuccessful;
  }
}

tCopKernel CobDisableRtr(uint8_t handle) {
  CobEntry* e = EntryOf(handle);
  if (!e || !e->used) return kCopCobIllegalHdl;
  if (LowType(e->type) == kCobTypeRtrOnly || LowType(e->type) == kCobTypeSendRtr)
    e->msg.flags = uint8_t(e->msg.flags | kCdrvMsgNoRtrAnswer);
  return kCopSuccessful;
}

// Ignores the no-answer mark, so a request for a COB silenced by CobDisableRtr still counts as
// taken.
bool CobTakesFrame(const CopCanMsg& m) {
  const CobEntry* e = FindForMessage(m);
  if (!e) return false;
  return (m.flags & kCdrvMsgRtrRequest) ? AnswersRtr(e->type) : true;
}

tCopKernel CobProcessRecvQueue(uint8_t maxCount) {
  uint16_t status = 0;
  // The callback receives the address of a local variable, so it must copy the status if it needs
  // it later.
  if (CdrvGetStatus(&status) == kCopSuccessful && status != 0 && g_errorCallback)
    g_errorCallback(&status, kCopCobCdrvStateSet);
  for (uint8_t handled = 0; handled < maxCount;) {
    CopCanMsg* m = nullptr;
    tCopKernel r = CdrvReadMsg(&m);
    if (r == kCopCdrvNoMsg) break;
    if (r != kCopCdrvMsgLow && r != kCopCdrvMsgHigh) return r;
    // Only low-priority messages count against the limit: with maxCount 2, the sequence high, low,
    // high, low is handled completely.
    if (r == kCopCdrvMsgLow) ++handled;
    CobEntry* e = FindForMessage(*m);
    if (e && InReceiveTable(e->type)) {
      // The whole message is overwritten by the received one, so the entry's own buffer number is
      // saved and put back.
      uint8_t buffer = e->msg.buffer;
      e->msg = *m;
      e->msg.buffer = buffer;
      // The data is already in the entry when the callback runs. Its second argument is 0 for
      // received data and 1 for an answered request.
      if (e->callback) e->callback(e->argument, 0);
    } else if (e && AnswersRtr(e->type) && !(e->msg.flags & kCdrvMsgNoRtrAnswer)) {
      e->msg.length = m->length;
      r = CdrvWriteMsg(&e->msg);
      if (r) return r;
      if (e->callback) e->callback(e->argument, 1);
    }
    CdrvReleaseMsg();
  }
  return kCopSuccessful;
}

void CobResetModule() {
  // Only the references are dropped; the tables' contents stay as they are until CobInit clears
  // them.
  g_rx = g_tx = nullptr;
  g_rxCount = g_txCount = 0;
  g_errorCallback = nullptr;
}
