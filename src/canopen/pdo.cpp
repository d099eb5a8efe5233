// PDO and SYNC: configuration callbacks, encoding, transmission and reception.
#include "canopen/pdo.h"

#include <cstring>

#include "base/msg_log.h"

// Direction of the latest variable callback: 1 when a value was encoded into a PDO, 2 when one was
// decoded from it. ConvertMapped sets it just before the call, so a callback shared by both
// directions can tell them apart.
uint8_t PdoLastVarAccess = 0;

namespace {

// The tables belong to the caller of PdoAddInstance. Only the pointers are kept, so the tables
// must live until PdoResetModule drops them.
PdoTabEntry* g_rpdo = nullptr;
PdoTabEntry* g_tpdo = nullptr;
uint16_t g_rpdoCount = 0, g_tpdoCount = 0;
tCopErrorCallback g_errorCallback = nullptr;
void (*g_syncCallback)() = nullptr;
void (*g_trafficCallback)(const PdoTabEntry*, uint8_t) = nullptr;
CobParam g_syncCob{};
// These three point straight at the dictionary's data and are null when the object is missing, so
// they show a new value as soon as the dictionary has stored it.
uint32_t* g_syncId = nullptr;      // 0x1005
uint32_t* g_syncCycle = nullptr;   // 0x1006, µs
uint32_t* g_syncWindow = nullptr;  // 0x1007, µs
// Period, time of the last SYNC and window are all counted in Cop_Now ticks of 100 µs. A period of
// 0 turns SYNC production off, and a window of 0 means no limit.
uint32_t g_syncPeriod = 0;
uint32_t g_lastSync = 0;
uint32_t g_window = 0;

// The role of an entry follows from its communication index alone. An entry whose commIndex is
// still 0 is neither a TPDO nor an RPDO.
bool IsTpdo(const PdoTabEntry* e) { return e->commIndex >= 0x1800 && e->commIndex <= 0x19FF; }
bool IsRpdo(const PdoTabEntry* e) { return e->commIndex >= 0x1400 && e->commIndex <= 0x15FF; }
bool Operational() { return ObdGetNmtState() == kNmtStateOperational; }
bool Valid(const PdoTabEntry* e) { return e->flags & kPdoValid; }
// The kinds for which a changed value matters. Cyclic synchronous PDOs and kPdoSyncRtr are sent on
// SYNC whether or not anything changed.
bool KindWatchesChanges(uint8_t kind) {
  return kind == kPdoSyncAcyclic || kind == kPdoAsyncRtr || kind == kPdoAsyncManufacturer || kind == kPdoAsyncProfile;
}
bool KindWithCallback(uint8_t kind) {
  return kind == kPdoSyncAcyclic || kind == kPdoSyncCyclic || kind == kPdoAsyncManufacturer || kind == kPdoAsyncProfile;
}

template <typename F>
void ForEach(PdoTabEntry* table, uint16_t count, F f) {
  for (uint16_t i = 0; table && i < count; ++i) f(&table[i]);
}
template <typename F>
void ForEachPdo(F f) {
  ForEach(g_rpdo, g_rpdoCount, f);
  ForEach(g_tpdo, g_tpdoCount, f);
}

// The meaning of `additional` depends on the code: the lookup result for a mapping error, the
// CobSend result for a send error, 0x40 or 0 for the start or end of a length error.
void ReportError(tCopKernel code, uint16_t commIndex, uint16_t varIndex, uint8_t varSub, uint8_t additional) {
  if (!g_errorCallback) return;
  PdoErrorRecord record{commIndex, varIndex, varSub, additional};
  g_errorCallback(&record, code);
}

// Without a handle only the field changes, and the next CobDefine gets it with the rest of the
// structure. With a live COB the new length has to be passed on at once.
void SetCobLength(PdoTabEntry* e, uint8_t length) {
  e->cob.length = length;
  if (e->cob.handle != kCobNoHandle) CobSetParam(&e->cob);
}

// Does not release a COB. The communication reset therefore calls CobRelease on the entry before
// coming here. The user callback and the dictionary parameters stay as they are.
void InitTabEntry(PdoTabEntry* e, bool receive) {
  e->flags = 0;
  e->lastSend = 0;
  CobInitParam(&e->cob);
  e->cob.callback = PdoCbReceive;
  e->cob.argument = e;
  e->cob.type = receive ? kCobTypeRecv : kCobTypeSend;
}

void RegisterTab(PdoTabEntry* table, uint16_t count, uint16_t first, uint16_t last, bool receive) {
  ForEach(table, count, [&](PdoTabEntry* e) {
    // Cleared first because the index is assigned by the callback below. An entry the callback is
    // not called for keeps 0, which lies outside both PDO ranges.
    e->commIndex = 0;
    InitTabEntry(e, receive);
  });
  ObdModuleTabParam p{first, last,
                      [](void* entry, uint16_t index) {
                        static_cast<PdoTabEntry*>(entry)->commIndex = index;
                        return tCopKernel(kCopSuccessful);
                      },
                      table, sizeof(PdoTabEntry), count};
  ObdInitModuleTab(&p);
}

// The variable of a mapped entry, null with the soft check when there is none.
VarEntry* MappedVar(const PdoMapping& m, const char* noVarText, const char* trashText) {
  if (!m.entry || !(m.entry->access & kObdAccVar) || !m.entry->currentValue) {
    Cop_SoftCheck(noVarText);
    return nullptr;
  }
  auto* v = static_cast<VarEntry*>(m.entry->currentValue);
  if (v->data == abObdTrashObject_g) {
    Cop_SoftCheck(trashText);
    return nullptr;
  }
  return v;
}

// A mapping value packs index, subindex and length in bits. 0x60410010 gives index 0x6041,
// subindex 0 and 0x10 = 16 bits, so 2 bytes.
uint16_t MappedIndex(uint32_t value) { return uint16_t(value >> 16); }
uint8_t MappedSub(uint32_t value) { return uint8_t(value >> 8); }
uint8_t MappedBytes(uint32_t value) { return uint8_t((value & 0xFF) / 8); }

// Whether a mapping value names an object the PDO may carry.
bool Mappable(const PdoTabEntry* e, uint32_t value, ObdSubindexEntry** out, tCopKernel* lookup) {
  ObdSubindexEntry* s = nullptr;
  *lookup = ObdGetEntry(MappedIndex(value), MappedSub(value), nullptr, &s);
  if (*lookup) return false;
  const uint8_t need = kObdAccVar | kObdAccPdo;
  if ((s->access & need) != need || ObdGetObjectSize(s) != MappedBytes(value)) return false;
  // An RPDO writes into the object, so a read-only one is refused there although a TPDO may map
  // it.
  if (IsRpdo(e) && !(s->access & kObdAccWrite)) return false;
  if (out) *out = s;
  return true;
}

void DisableRtr(PdoTabEntry* e) {
  if (IsTpdo(e) && Valid(e) && e->cob.handle != kCobNoHandle) CobDisableRtr(e->cob.handle);
}

void CallUserCallback(PdoTabEntry* e) {
  bool pending = e->flags & kPdoCallbackPending;
  // Cleared before the call, so a flag raised while the user callback runs is not wiped
  // afterwards.
  e->flags = uint8_t(e->flags & ~kPdoCallbackPending);
  if (pending && e->userCallback) e->userCallback(e->commIndex);
}

// Used after a communication reset, when no SDO write has gone through PdoCfgXxCommu. The CobCheck
// done there before a write is therefore made here, and skipped when bit 31 marks the PDO as
// invalid.
tCopKernel ApplyCommunication(PdoTabEntry* e) {
  if (!(e->cobId & 0x80000000u)) {
    tCopKernel r = CobCheck(e->cobId, &e->cob);
    if (r) return r;
  }
  e->flags = 0;
  tCopKernel r = PdoRedefineCob(e);
  if (r) CobRelease(&e->cob);
  if (!Operational()) DisableRtr(e);
  return r;
}

// Checks the total length before resolving the entries, so PdoUpdateMapping is reached only with a
// mapping that fits into 64 bits.
tCopKernel ApplyMappedCount(PdoTabEntry* e) {
  if (e->mappedCount == 0) {
    SetCobLength(e, 0);
    return kCopSuccessful;
  }
  tCopKernel r = PdoCheckMapping(e, e->mappedCount);
  if (r) return r;
  // A change or reception noted under the previous mapping says nothing about the new one.
  e->flags = uint8_t(e->flags & ~(kPdoChanged | kPdoReceived));
  return PdoUpdateMapping(e);
}

// Bit 30 of the value makes this node the SYNC producer. A producer gets no callback, because
// PdoProcessSync calls PdoCbSyncReceived itself after sending. The old COB is released first,
// since g_syncCob is reused for the new one.
void DefineSync(uint32_t value) {
  CobRelease(&g_syncCob);
  const bool producer = value & 0x40000000u;
  CobDefineAs(&g_syncCob, uint16_t(value & 0x7FF), uint8_t(kCobSync | (producer ? kCobTypeSend : kCobTypeRecv)), 0,
              producer ? nullptr : PdoCbSyncReceived, nullptr);
}

bool SyncProducer() {
  return g_syncCob.handle != kCobNoHandle && (g_syncCob.type & kCobTypeMask) == kCobTypeSend;
}

}  // namespace

// Splits the transmission type into the kinds the rest of the module switches on: 0 is acyclic, 1
// to 240 cyclic, 252 to 255 have one kind each. 241 to 251 are reserved, and PdoRedefineCob
// defines no COB for them.
uint8_t PdoGetKind(uint8_t tt) {
  if (tt == 0) return kPdoSyncAcyclic;
  if (tt <= 240) return kPdoSyncCyclic;
  switch (tt) {
    case 252: return kPdoSyncRtr;
    case 253: return kPdoAsyncRtr;
    case 254: return kPdoAsyncManufacturer;
    case 255: return kPdoAsyncProfile;
    default: return kPdoReserved;
  }
}

// The dictionary's part tables must be installed before this call, because it registers the PDO
// tables with the dictionary and looks up the SYNC objects there. No COB is defined yet; that
// happens on kNmtEvResetCommunication or on a later write to the parameters.
tCopKernel PdoAddInstance(const PdoInitParam* p) {
  if (!p) return kCopPdoInitError;
  // Mappings are handled in whole bytes, so only a granularity of 8 bits is accepted.
  if (p->granularity != 8) return kCopPdoGranularityMismatch;
  g_errorCallback = p->errorCallback;
  if (!p->rpdo) Cop_SoftCheck("PdoRegisterPdoTab(): invalid pointer to RX-PDO table!\n");
  if (!p->tpdo) Cop_SoftCheck("PdoRegisterPdoTab(): invalid pointer to TX-PDO table!\n");
  g_rpdo = p->rpdo;
  // A missing table gets a count of 0 whatever the caller passed, so the loops over it do nothing.
  g_rpdoCount = p->rpdo ? p->rpdoCount : 0;
  g_tpdo = p->tpdo;
  g_tpdoCount = p->tpdo ? p->tpdoCount : 0;
  RegisterTab(g_rpdo, g_rpdoCount, 0x1400, 0x15FF, true);
  RegisterTab(g_tpdo, g_tpdoCount, 0x1800, 0x19FF, false);
  CobInitParam(&g_syncCob);
  g_syncId = static_cast<uint32_t*>(ObdFindObjectData(0x1005, 0));
  g_syncCycle = static_cast<uint32_t*>(ObdFindObjectData(0x1006, 0));
  g_syncWindow = static_cast<uint32_t*>(ObdFindObjectData(0x1007, 0));
  if (!g_syncId) Cop_SoftCheck("PdoAddInstance(): data of object 0x1005 does not exist!\n");
  if (!g_syncCycle) Cop_SoftCheck("PdoAddInstance(): data of object 0x1006 does not exist!\n");
  g_syncPeriod = g_lastSync = g_window = 0;
  return kCopSuccessful;
}

PdoTabEntry* PdoSearchTabEntry(uint16_t commIndex) {
  // Clearing bit 9 turns a mapping index into its communication index, so both callbacks can
  // search with their own index: 0x1A03 becomes 0x1803 and 0x1600 becomes 0x1400, while 0x1803
  // stays the same.
  const uint16_t index = uint16_t(commIndex & ~0x0200);
  PdoTabEntry* table = g_rpdo;
  uint16_t count = g_rpdoCount;
  if (index >= 0x1800 && index <= 0x19FF) {
    table = g_tpdo;
    count = g_tpdoCount;
  } else if (index < 0x1400 || index > 0x15FF) {
    Cop_SoftCheck("PdoSearchTabEntry(): wrong PDO communication index in PDO table!\n");
  }
  for (uint16_t i = 0; table && i < count; ++i)
    if (table[i].commIndex == index) return &table[i];
  return nullptr;
}

// Rebuilds the COB from cobId and transmissionType, which must already hold the new values. The
// PDO is valid again only if a handle was obtained. Success alone does not mean that: a disabled
// PDO and a reserved transmission type also return kCopSuccessful, but without kPdoValid.
tCopKernel PdoRedefineCob(PdoTabEntry* e) {
  CobRelease(&e->cob);
  e->kind = PdoGetKind(e->transmissionType);
  e->flags = uint8_t(e->flags & ~kPdoValid);
  if (e->cobId & 0x80000000u) return kCopSuccessful;
  e->cob.cobId = uint16_t(e->cobId & 0x7FF);
  if (IsRpdo(e)) {
    e->cob.type = kCobTypeRecv;
  } else if (IsTpdo(e)) {
    // Bit 30 of a TPDO's COB-ID forbids remote requests. 0x40000181 gives identifier 0x181 as a
    // plain send object, 0x00000181 the same identifier with RTR allowed. The two RTR kinds
    // override this choice.
    e->cob.type = (e->cobId & 0x40000000u) ? kCobTypeSend : kCobTypeSendRtr;
    if (e->kind == kPdoSyncRtr || e->kind == kPdoAsyncRtr) e->cob.type = kCobTypeRtrOnly;
  } else {
    Cop_SoftCheck("PdoRedefineCob(): wrong communication index in PDO table!\n");
    return kCopPdoNotExist;
  }
  // Loading the full count makes the first transmission come after that many SYNCs, not on the
  // next one.
  if (e->kind == kPdoSyncCyclic) e->syncCounter = e->transmissionType;
  if (e->kind == kPdoReserved) return kCopSuccessful;
  e->cob.callback = PdoCbReceive;
  e->cob.argument = e;
  tCopKernel r = CobDefine(&e->cob);
  if (r == kCopSuccessful && e->cob.handle != kCobNoHandle) e->flags |= kPdoValid;
  return r;
}

// Dictionary callback of the communication parameters. A new COB-ID is checked before it is
// stored, while the write can still be refused with an abort code. After the write the entry's
// fields hold the new value and the COB is rebuilt from them.
tCopKernel PdoCfgXxCommu(ObdCbParam* p) {
  if (p->subindex == 0) return kCopSuccessful;
  PdoTabEntry* e = PdoSearchTabEntry(p->index);
  if (!e) {
    Cop_SoftCheck("PdoCfgXxCommu(): PDO could not be found!\n");
    return kCopSuccessful;
  }
  if (p->event == kObdEvPreWrite && p->subindex == 1) {
    uint32_t value = *static_cast<const uint32_t*>(p->data);
    if (!(value & 0x80000000u)) {
      tCopKernel r = CobCheck(value, &e->cob);
      if (r) {
        p->abortCode = kSdoAbortParameter;
        return r;
      }
    }
    return kCopSuccessful;
  }
  if (p->event != kObdEvPostWrite) return kCopSuccessful;
  // The event timer is in milliseconds and Cop_Now counts 100 µs, so 50 ms become 500 ticks. The
  // inhibit time needs no such step because PdoProcessAsync compares it with ticks directly.
  if (p->subindex == 5) e->eventTicks = uint32_t(e->eventTimer) * 10u;
  // The transmission type matters here as well as the COB-ID, because it decides the COB type and
  // the start of the SYNC counter.
  if (p->subindex == 1 || p->subindex == 2) {
    // Drops requests, changes and a latched length error that belong to the old configuration.
    e->flags = 0;
    tCopKernel r = PdoRedefineCob(e);
    if (r) CobRelease(&e->cob);
    if (!Operational()) DisableRtr(e);
  }
  return kCopSuccessful;
}

// Looks only at the mapping values: none of the first `count` may be 0, and their lengths may add
// up to at most 64 bits. Four 16-bit entries make 64 and pass; one more of 8 bits makes 72 and
// fails. Whether the objects exist is left to Mappable.
tCopKernel PdoCheckMapping(PdoTabEntry* e, uint8_t count) {
  uint32_t bits = 0;
  for (uint8_t i = 0; i < count; ++i) {
    const uint32_t value = e->mapping[i].value;
    if (value == 0) {
      trace("PdoCheckMapping(): Meaningless mapping value(ob=0x%04lX.%02lX, mv=0x%08lX )\n",
            static_cast<unsigned long>(e->commIndex), static_cast<unsigned long>(i + 1u),
            static_cast<unsigned long>(value));
      return kCopPdoErrorMapp;
    }
    bits += value & 0xFF;
  }
  if (bits > 64) {
    trace("PdoCheckMapping(): Max PDO length exceeded ( %d bits instead of 64  )\n", int(bits));
    return kCopPdoLengthExceeded;
  }
  return kCopSuccessful;
}

// Resolves the mapping values to dictionary entries and derives the COB length. An entry that
// fails is reported and left null, but the loop goes on and its bits still count, so the other
// values keep their places in the PDO.
tCopKernel PdoUpdateMapping(PdoTabEntry* e) {
  uint32_t bits = 0;
  tCopKernel result = kCopSuccessful;
  for (uint8_t i = 0; i < e->mappedCount && i < 8; ++i) {
    PdoMapping& m = e->mapping[i];
    bits += m.value & 0xFF;
    tCopKernel lookup = kCopSuccessful;
    m.entry = nullptr;
    if (!Mappable(e, m.value, &m.entry, &lookup)) {
      m.entry = nullptr;
      ReportError(kCopPdoErrorMapp, e->commIndex, MappedIndex(m.value), MappedSub(m.value), lookup);
      result = kCopPdoErrorMapp;
    }
  }
  if (bits > 64) Cop_SoftCheck("PdoUpdateMapping(): count of bits exceedes 64 for PDO!\n");
  // For example, a 16-bit and a 32-bit entry make 48 bits, so 6 bytes. The length never exceeds
  // the 8 bytes of a CAN frame.
  SetCobLength(e, uint8_t(bits > 64 ? 8 : bits / 8));
  return result;
}

// Enforces the order in which a mapping is changed: write 0 to subindex 0, then the entries, then
// the new count. The count write checks the entries stored so far, and only after it is stored are
// they resolved and the COB length set.
tCopKernel PdoCbConfigMapp(ObdCbParam* p) {
  PdoTabEntry* e = PdoSearchTabEntry(p->index);
  if (!e) {
    Cop_SoftCheck("PdoCbConfigMapp(): PDO could not be found!\n");
    return kCopSuccessful;
  }
  if (p->event == kObdEvPreWrite && p->subindex >= 1 && p->subindex <= 8) {
    // While the count is nonzero, the entries are in use by encoding and decoding, so they may not
    // change.
    if (e->mappedCount != 0) {
      trace("PdoCbConfigMapp(): Error, count of mapped objects must be zero before mapping\n");
      p->abortCode = kSdoAbortNoAccess;
      return kCopObdAccessViolation;
    }
    const uint32_t value = *static_cast<const uint32_t*>(p->data);
    tCopKernel lookup;
    if (!Mappable(e, value, nullptr, &lookup)) {
      trace("PdoCbConfigMapp(): Object 0x%04X.%02X is not PDO-mappable\n", MappedIndex(value), MappedSub(value));
      p->abortCode = kSdoAbortNotMappable;
      return kCopObdAccessViolation;
    }
    return kCopSuccessful;
  }
  if (p->subindex != 0) return kCopSuccessful;
  if (p->event == kObdEvPreWrite) {
    const uint8_t count = *static_cast<const uint8_t*>(p->data);
    if (count == 0) {
      SetCobLength(e, 0);
      return kCopSuccessful;
    }
    if (count > 8) {
      p->abortCode = kSdoAbortValueTooHigh;  // more entries than the object has
      return kCopPdoErrorMapp;
    }
    tCopKernel r = PdoCheckMapping(e, count);
    // A zero entry within the count means fewer objects are mapped than the count claims, hence
    // the abort code for a value that is too high.
    if (r == kCopPdoErrorMapp) p->abortCode = kSdoAbortValueTooHigh;
    if (r == kCopPdoLengthExceeded) p->abortCode = kSdoAbortPdoLength;
    return r;
  }
  if (p->event == kObdEvPostWrite && e->mappedCount != 0) {
    e->flags = uint8_t(e->flags & ~(kPdoChanged | kPdoReceived));
    PdoUpdateMapping(e);
  }
  return kCopSuccessful;
}

// Before the write the new COB-ID is only checked; after it, the SYNC COB is defined from the
// stored value. PdoNmtEvent runs the same two steps by hand after a communication reset.
tCopKernel PdoCbConfigSyncId(ObdCbParam* p) {
  if (p->event == kObdEvPreWrite) {
    const uint32_t value = *static_cast<const uint32_t*>(p->data);
    g_lastSync = Cop_Now();
    // The check uses a copy with the type the new value asks for, because g_syncCob still
    // describes the SYNC object in use and must stay untouched if the value is refused.
    CobParam probe = g_syncCob;
    probe.type = (value & 0x40000000u) ? uint8_t(kCobSync | kCobTypeSend) : uint8_t(kCobSync | kCobTypeRecv);
    if (CobCheck(value & ~0x80000000u, &probe) != kCopSuccessful) {
      p->abortCode = kSdoAbortValueRange;
      return kCopCobIllegalCanId;
    }
    return kCopSuccessful;
  }
  if (p->event == kObdEvPostWrite && g_syncId) DefineSync(*g_syncId);
  return kCopSuccessful;
}

tCopKernel PdoCbCfgSyncCycle(ObdCbParam* p) {
  if (p->event != kObdEvPostWrite) return kCopSuccessful;
  if (!g_syncCycle) {
    Cop_SoftCheck("PdoCbCfgSyncCycle(): data of object 0x1006 does not exist!\n");
    return kCopSuccessful;
  }
  // Microseconds to ticks: 10000 µs become 100. A value below 100 µs gives 0, which switches
  // production off. Restarting g_lastSync makes the first SYNC come one full new period from now.
  g_syncPeriod = *g_syncCycle / 100u;
  g_lastSync = Cop_Now();
  return kCopSuccessful;
}

tCopKernel PdoCbConfigSyncWindow(ObdCbParam* p) {
  if (p->event == kObdEvPostWrite && g_syncWindow) g_window = *g_syncWindow / 100u;
  return kCopSuccessful;
}

namespace {
// Converts every mapped entry between its variable and the PDO bytes (encode:
// into the PDO), with the variable callbacks while one is pending.
void ConvertMapped(PdoTabEntry* e, bool encode) {
  const char* const noVar = encode ? "PdoEncode(): const object can not be mapped to PDO!\n"
                                   : "PdoDecode(): const object can not be mapped to PDO!\n";
  const char* const trash = encode ? "PdoEncode(): VarEntry for mapping object does not exist!\n"
                                   : "PdoDecode(): VarEntry for mapping object does not exist!\n";
  uint8_t offset = 0;
  for (uint8_t i = 0; i < e->mappedCount && i < 8; ++i) {
    const PdoMapping& m = e->mapping[i];
    const uint8_t bytes = MappedBytes(m.value);
    VarEntry* v = MappedVar(m, noVar, trash);
    if (v && !v->data) {
      Cop_SoftCheck("PdoDecode(): invalid address to variable!\n");
    } else if (v && offset + bytes <= 8) {
      uint8_t* pdo = e->cob.data + offset;
      tCopKernel r = encode ? ObdCopyToLe(pdo, v->data, bytes, m.entry->type)
                            : ObdCopyFromLe(v->data, pdo, bytes, m.entry->type);
      if (r != kCopSuccessful) {
        ReportError(encode ? kCopPdoErrorPdoEncode : kCopPdoErrorPdoDecode, e->commIndex, MappedIndex(m.value),
                    MappedSub(m.value), 0);
      } else if ((e->flags & kPdoCallbackPending) && v->callback) {
        PdoLastVarAccess = encode ? 1 : 2;
        v->callback(v->argument);
      }
    }
    // Advances for skipped entries too, so the following values stay at their mapped positions.
    // The sum cannot wrap: 8 entries of at most 255 / 8 = 31 bytes make 248.
    offset = uint8_t(offset + bytes);
  }
}
}  // namespace

tCopKernel PdoEncode(PdoTabEntry* e) {
  if (e->cob.data) ConvertMapped(e, true);
  return kCopSuccessful;
}

tCopKernel PdoDecode(PdoTabEntry* e) {
  if (!e->cob.data || !e->cob.lengthPtr) return kCopSuccessful;
  const uint8_t received = *e->cob.lengthPtr;
  if (g_errorCallback) {
    // kPdoLengthError latches the state, so a run of PDOs with the wrong length is reported once
    // with 0x40, and the first correct one reports the end with 0. A PDO that is too long is
    // reported as well but still decoded below.
    if (received == e->cob.length && (e->flags & kPdoLengthError)) {
      e->flags = uint8_t(e->flags & ~kPdoLengthError);
      ReportError(kCopPdoErrorEmcyPdoLen, e->commIndex, 0, 0, 0);
    } else if (received != e->cob.length && !(e->flags & kPdoLengthError)) {
      e->flags |= kPdoLengthError;
      ReportError(kCopPdoErrorEmcyPdoLen, e->commIndex, 0, 0, 0x40);
    }
  }
  // A PDO shorter than its mapping carries no complete value: nothing is taken.
  if (received < e->cob.length) return kCopSuccessful;
  if (KindWithCallback(e->kind)) ConvertMapped(e, false);
  return kCopSuccessful;
}

// May be called without a send request; it then only delivers a pending user callback.
// kCopCdrvBusy is not reported as an error: the request flag stays set and a later pass tries
// again.
tCopKernel PdoTransmit(PdoTabEntry* e, uint8_t sendNow) {
  tCopKernel r = kCopSuccessful;
  if (e->flags & kPdoSendRequest) {
    // Encoding must come before CallUserCallback, which clears the pending flag that the variable
    // callbacks depend on.
    PdoEncode(e);
    e->lastSend = Cop_Now();
    r = CobSend(e->cob.handle, sendNow);
    if (r == kCopSuccessful) {
      e->flags = uint8_t(e->flags & ~(kPdoChanged | kPdoSendRequest));
      if (g_trafficCallback) g_trafficCallback(e, 1);
    } else if (r != kCopCdrvBusy) {
      ReportError(kCopPdoErrorSend, e->commIndex, 0, 0, r);
    }
    // Remembers what was last handed over for sending. PdoProcessCheckVar compares new values with
    // this copy.
    if (e->cob.data) std::memcpy(e->lastData, e->cob.data, 8);
  }
  CallUserCallback(e);
  return r;
}

// COB callback of every PDO, where `kind` 0 is received data and 1 a remote request. The argument
// is the table entry stored by InitTabEntry or PdoRedefineCob. Outside the operational state
// nothing is processed.
tCopKernel PdoCbReceive(void* argument, uint8_t kind) {
  auto* e = static_cast<PdoTabEntry*>(argument);
  if (!e || !Operational()) return kCopSuccessful;
  if (!Valid(e)) {
    Cop_SoftCheck("PdoCbReceive(): PDO was received which is configured as invalid!\n");
    return kCopSuccessful;
  }
  if (kind == 0 && IsRpdo(e)) {
    e->flags |= kPdoReceived;
    if (e->kind == kPdoSyncAcyclic || e->kind == kPdoSyncCyclic) {
      PdoDecode(e);
    } else if (e->kind == kPdoAsyncManufacturer || e->kind == kPdoAsyncProfile) {
      // Set before decoding, so that the variable callbacks run too and not only the user callback
      // at the end.
      e->flags |= kPdoCallbackPending;
      PdoDecode(e);
    }
    if (g_trafficCallback) g_trafficCallback(e, 0);
  } else if (kind == 1 && IsTpdo(e) && e->kind == kPdoAsyncRtr) {
    PdoEncode(e);
    e->flags |= kPdoCallbackPending;
  }
  CallUserCallback(e);
  return kCopSuccessful;
}

// Runs for a received SYNC and also for one this node has just produced. The SYNC callback comes
// first, so values it updates still go into the TPDOs of this SYNC. Then the TPDOs are sent, and
// last the received synchronous RPDOs are handled.
tCopKernel PdoCbSyncReceived(void*, uint8_t kind) {
  if (kind != 0) {
    Cop_SoftCheck("PdoCbSyncReceived(): SYNC object always has to be received here!\n");
    return kCopSuccessful;
  }
  if (!Operational()) return kCopSuccessful;
  if (g_syncCallback) g_syncCallback();
  const uint32_t start = Cop_Now();
  for (uint16_t i = 0; g_tpdo && i < g_tpdoCount; ++i) {
    PdoTabEntry* e = &g_tpdo[i];
    // Checked before each TPDO. Once the window is over, the remaining TPDOs are left out for this
    // SYNC and one error names the first of them; the RPDOs below are still handled. The unsigned
    // difference stays correct when the tick counter wraps.
    if (g_window && uint32_t(Cop_Now() - start) >= g_window) {
      ReportError(kCopPdoErrorSyncWin, e->commIndex, 0, 0, 0);
      break;
    }
    if (Valid(e)) {
      if (e->kind == kPdoSyncAcyclic && (e->flags & kPdoChanged)) {
        e->flags |= kPdoSendRequest | kPdoCallbackPending;
      } else if (e->kind == kPdoSyncCyclic) {
        // With transmission type 3 the counter goes 3, 2, 1, 0: the third SYNC sends and reloads
        // it.
        if (--e->syncCounter == 0) {
          e->syncCounter = e->transmissionType;
          e->flags |= kPdoSendRequest | kPdoCallbackPending;
        }
      } else if (e->kind == kPdoSyncRtr) {
        e->flags |= kPdoSendRequest | kPdoCallbackPending;
      }
    }
    // Called for each TPDO reached, requested now or not, so a request left over from a busy
    // driver is tried again here.
    PdoTransmit(e, 1);
  }
  ForEach(g_rpdo, g_rpdoCount, [](PdoTabEntry* e) {
    // kPdoReceived limits this to RPDOs that arrived since the last SYNC. It is cleared at the
    // end, so one reception is announced once.
    if (!Valid(e) || !(e->flags & kPdoReceived)) return;
    if (e->kind != kPdoSyncAcyclic && e->kind != kPdoSyncCyclic) return;
    e->flags |= kPdoCallbackPending;
    PdoDecode(e);
    if (e->userCallback) e->userCallback(e->commIndex);
    e->flags = uint8_t(e->flags & ~(kPdoReceived | kPdoCallbackPending));
  });
  return kCopSuccessful;
}

// Meant to be called cyclically. The next period counts from the actual time of this pass, so a
// late call shifts the following SYNCs and no missed ones are made up.
tCopKernel PdoProcessSync() {
  if (g_syncPeriod == 0) return kCopSuccessful;
  const uint32_t now = Cop_Now();
  if (uint32_t(now - g_lastSync) < g_syncPeriod) return kCopSuccessful;
  g_lastSync = now;
  // SYNC is also produced in the pre-operational state. PdoCbSyncReceived then returns early, so
  // no PDO is handled.
  if (ObdGetNmtState() == kNmtStateStopped || !SyncProducer()) return kCopSuccessful;
  if (CobSend(g_syncCob.handle, 1) == kCopSuccessful) PdoCbSyncReceived(nullptr, 0);
  return kCopSuccessful;
}

// Finds changes by encoding the current values and comparing them with lastData. It only marks the
// TPDO; PdoProcessAsync or the next SYNC sends it. Entries already marked are skipped, as a
// further difference would add nothing.
tCopKernel PdoProcessCheckVar() {
  if (!Operational()) return kCopSuccessful;
  ForEach(g_tpdo, g_tpdoCount, [](PdoTabEntry* e) {
    if (!Valid(e) || !KindWatchesChanges(e->kind) || (e->flags & kPdoChanged) || !e->cob.data) return;
    PdoEncode(e);
    if (std::memcmp(e->cob.data, e->lastData, e->cob.length > 8 ? 8 : e->cob.length) != 0) e->flags |= kPdoChanged;
  });
  return kCopSuccessful;
}

tCopKernel PdoProcessAsync() {
  if (!Operational()) return kCopSuccessful;
  const uint32_t now = Cop_Now();
  ForEach(g_tpdo, g_tpdoCount, [now](PdoTabEntry* e) {
    if (!Valid(e)) return;
    if (e->kind == kPdoAsyncRtr && (e->flags & kPdoChanged)) e->flags |= kPdoSendRequest;
    if (e->kind == kPdoAsyncManufacturer || e->kind == kPdoAsyncProfile) {
      const uint32_t sinceSend = uint32_t(now - e->lastSend);
      // The event timer and a change are independent triggers, and only the change waits for the
      // inhibit time. With inhibitTime 100, a change 40 ticks after the last send stays marked and
      // goes out once 100 ticks (10 ms) have passed.
      if (e->eventTicks != 0 && sinceSend >= e->eventTicks) e->flags |= kPdoSendRequest | kPdoCallbackPending;
      if ((e->flags & kPdoChanged) && (e->inhibitTime == 0 || sinceSend >= e->inhibitTime))
        e->flags |= kPdoSendRequest | kPdoCallbackPending;
    }
    PdoTransmit(e, 1);
  });
  return kCopSuccessful;
}

// Sends at once if it can. Outside the operational state, or for an invalid PDO, it returns
// success without sending; only an index that is no known TPDO is an error.
tCopKernel PdoRequestSend(uint16_t commIndex) {
  if (!Operational()) return kCopSuccessful;
  PdoTabEntry* e = PdoSearchTabEntry(commIndex);
  if (!e || !IsTpdo(e)) return kCopPdoNotExist;
  if (!Valid(e)) return kCopSuccessful;
  e->flags |= kPdoSendRequest;
  if (KindWithCallback(e->kind)) e->flags |= kPdoCallbackPending;
  return PdoTransmit(e, 1);
}

namespace {
// Marks as changed every valid, unchanged TPDO that watches changes and maps
// an entry the predicate names; 0x79 when there is none.
template <typename Matches>
tCopKernel MarkChanged(Matches matches) {
  bool found = false;
  ForEach(g_tpdo, g_tpdoCount, [&](PdoTabEntry* e) {
    // Because marked TPDOs are passed over, a second signal before the send returns
    // kCopPdoVarNotFound unless another unmarked TPDO matches.
    if (!Valid(e) || (e->flags & kPdoChanged) || !KindWatchesChanges(e->kind)) return;
    for (uint8_t i = 0; i < e->mappedCount && i < 8; ++i) {
      if (!matches(e->mapping[i])) continue;
      e->flags |= kPdoChanged;
      found = true;
      // Leaves only the lambda: one match is enough for this PDO, and the walk goes on to the
      // next, since several TPDOs may map the same object.
      return;
    }
  });
  return found ? kCopSuccessful : kCopPdoVarNotFound;
}
}  // namespace

// Compares addresses, so the pointer must be exactly the one linked to the dictionary entry. A
// pointer into the middle of a linked variable does not match.
tCopKernel PdoSignalVarChanged(const void* variable) {
  if (!Operational()) return kCopSuccessful;
  return MarkChanged([variable](const PdoMapping& m) {
    const ObdSubindexEntry* s = m.entry;
    return s && (s->access & kObdAccVar) && s->currentValue &&
           static_cast<const VarEntry*>(s->currentValue)->data == variable;
  });
}

// Compares the raw mapping values, not the resolved entries, so no linked variable is needed for a
// match.
tCopKernel PdoSignalObjectChanged(uint16_t index, uint8_t subindex) {
  if (!Operational()) return 0x09;
  return MarkChanged([index, subindex](const PdoMapping& m) {
    return MappedIndex(m.value) == index && MappedSub(m.value) == subindex;
  });
}

// A null callback removes the current one. The callback survives a communication reset but not
// kNmtEvInitialisation, so it has to be set after that event.
tCopKernel PdoSetCallback(uint16_t commIndex, void (*callback)(uint16_t)) {
  PdoTabEntry* e = PdoSearchTabEntry(commIndex);
  if (!e) return kCopPdoNotExist;
  e->userCallback = callback;
  return kCopSuccessful;
}

void PdoSetSyncCallback(void (*callback)()) { g_syncCallback = callback; }
void PdoSetTrafficCallback(void (*callback)(const PdoTabEntry*, uint8_t)) { g_trafficCallback = callback; }

// Ties the module to the NMT state machine. kNmtEvResetCommBegin takes down all COBs and run-time
// flags, and kNmtEvResetCommunication builds them again from the values the dictionary then holds.
tCopKernel PdoNmtEvent(uint8_t event) {
  switch (event) {
    case kNmtEvInitialisation:
      ForEachPdo([](PdoTabEntry* e) {
        e->userCallback = nullptr;
        SetCobLength(e, 0);
      });
      return kCopSuccessful;
    case kNmtEvResetCommBegin:
      CobRelease(&g_syncCob);
      ForEach(g_rpdo, g_rpdoCount, [](PdoTabEntry* e) {
        CobRelease(&e->cob);
        InitTabEntry(e, true);
      });
      ForEach(g_tpdo, g_tpdoCount, [](PdoTabEntry* e) {
        CobRelease(&e->cob);
        InitTabEntry(e, false);
      });
      return kCopSuccessful;
    case kNmtEvResetCommunication: {
      if (g_syncId) {
        ObdCbParam p{kObdEvPreWrite, 0x1005, 0, g_syncId, 0};
        tCopKernel r = PdoCbConfigSyncId(&p);
        // A refused SYNC identifier ends the event here, before any PDO is configured.
        if (r) return r;
        p.event = kObdEvPostWrite;
        PdoCbConfigSyncId(&p);
      }
      ObdCbParam window{kObdEvPostWrite, 0x1007, 0, g_syncWindow, 0};
      PdoCbConfigSyncWindow(&window);
      ObdCbParam cycle{kObdEvPostWrite, 0x1006, 0, g_syncCycle, 0};
      // Tested here because PdoCbCfgSyncCycle raises a soft check on a missing object, whereas the
      // window callback simply ignores it.
      if (g_syncCycle) PdoCbCfgSyncCycle(&cycle);
      tCopKernel result = kCopSuccessful;
      ForEachPdo([&](PdoTabEntry* e) {
        // ForEachPdo cannot be left early, so after the first failure the remaining entries are
        // passed over and that first error is returned.
        if (result) return;
        result = ApplyCommunication(e);
        if (!result) result = ApplyMappedCount(e);
        // Compared with zeros, any nonzero value counts as a change on the first check after the
        // reset.
        std::memset(e->lastData, 0, sizeof e->lastData);
        e->eventTicks = uint32_t(e->eventTimer) * 10u;
      });
      return result;
    }
    case kNmtEvEnterPreOperational:
    case kNmtEvEnterStopped:
      ForEach(g_tpdo, g_tpdoCount, [](PdoTabEntry* e) { DisableRtr(e); });
      return kCopSuccessful;
    case kNmtEvEnterOperational:
      ForEach(g_tpdo, g_tpdoCount, [](PdoTabEntry* e) {
        // Types from 252 up are sent once on entering the operational state; the synchronous types
        // below wait for their SYNC. No callback flag is raised, so this first send calls neither
        // variable nor user callbacks.
        if (!Valid(e) || e->transmissionType < 252) return;
        e->flags |= kPdoSendRequest;
        PdoTransmit(e, 1);
      });
      return kCopSuccessful;
    default:
      return kCopSuccessful;
  }
}

// Gives back the COBs but keeps tables, callbacks and settings.
void PdoShutDown() {
  ForEachPdo([](PdoTabEntry* e) { CobRelease(&e->cob); });
  CobRelease(&g_syncCob);
}

// Forgets everything without releasing a COB. Call PdoShutDown first if COBs are defined, because
// the tables can no longer be reached from here afterwards.
void PdoResetModule() {
  g_rpdo = g_tpdo = nullptr;
  g_rpdoCount = g_tpdoCount = 0;
  g_errorCallback = nullptr;
  g_syncCallback = nullptr;
  g_trafficCallback = nullptr;
  CobInitParam(&g_syncCob);
  g_syncId = g_syncCycle = g_syncWindow = nullptr;
  g_syncPeriod = g_lastSync = g_window = 0;
  PdoLastVarAccess = 0;
}
