// Object dictionary: lookup, access, variable links and the part walk.
#include "canopen/obd_kest.h"

#include <cstring>

#include "base/msg_log.h"

#define OBD_ASSERT(expr) COP_ASSERT("obd_kest", expr)

// Variables of basic types point here until they are linked, so reading and writing them has valid
// memory of up to 8 bytes. Unlinked variables share these bytes.
uint8_t abObdTrashObject_g[8];

namespace {

constexpr uint16_t kEndIndex = 0xFFFF;

// In the order of kParts: generic, manufacturer, device. The tables stay with the caller, and null
// means the part is absent.
ObdEntry* g_parts[3] = {};
tObdStoreCallback g_storeCallback = nullptr;
uint8_t g_nmtState = 0;
uint8_t g_nodeId = 0;

struct PartRange {
  uint16_t first, last;
  uint8_t bit;
  const char* missing;
};
// An index outside these ranges, such as 0x0005, belongs to no part and gives kCopObdIllegalPart.
constexpr PartRange kParts[3] = {
    {0x1000, 0x1FFF, kObdPartGen, "ObdGetIndexIntern: missing GENERIC part in OD !\n"},
    {0x2000, 0x5FFF, kObdPartMan, "ObdGetIndexIntern: missing MANUFACTURER part in OD !\n"},
    {0x6000, 0x9FFE, kObdPartDev, "ObdGetIndexIntern: missing DEVICE-SPECIFIC part in OD !\n"},
};

bool IsVisibleString(const ObdSubindexEntry* s) { return s->type == kObdTypVString; }
bool IsVariable(const ObdSubindexEntry* s) { return (s->access & kObdAccVar) != 0; }
bool IsConstant(const ObdSubindexEntry* s) { return (s->access & kObdAccConst) != 0; }

// Valid only where currentValue points to a VarEntry, which is the case for linked variables and
// domains.
VarEntry* VarOf(const ObdSubindexEntry* s) { return static_cast<VarEntry*>(s->currentValue); }

// Data address with the trash trace naming the object.
void* DataPtr(uint16_t index, const ObdSubindexEntry* s) {
  if (!IsConstant(s) && IsVariable(s) && VarOf(s) && VarOf(s)->data == abObdTrashObject_g)
    trace("ObdGetObjectCurrentPtr(): TRASHED data pointer in object %04X.%02X\n", index, s->subindex);
  return ObdGetObjectDataPtr(s);
}

tCopKernel CallEntry(const ObdEntry* e, uint8_t event, uint8_t sub, void* data) {
  ObdCbParam p{event, e->index, sub, data, 0};
  return ObdCallEntryCallback(e->callback, &p);
}

// Copies a text and always terminates it within declared bytes. "ABC" into 10 bytes copies three
// characters and a zero; into 3 bytes it is cut to "AB".
void CopyText(char* dst, const char* src, uint32_t declared) {
  if (!dst || !src || declared == 0) return;
  uint32_t n = ObdGetStrLen(src, declared);  // with terminator, bounded
  if (n > declared - 1) n = declared - 1;
  else if (n > 0) n -= 1;
  std::memcpy(dst, src, n);
  dst[n] = 0;
}

// Copies the default into the current value (initialise, load, restore).
void DefaultToCurrent(ObdSubindexEntry* s, bool init) {
  if (IsConstant(s)) return;
  if (IsVisibleString(s)) {
    // A linked text keeps its link even on init; just its content is replaced, cut to the size of
    // the variable.
    if (IsVariable(s)) {
      VarEntry* v = VarOf(s);
      auto* d = static_cast<const ObdStringDefault*>(s->defaultValue);
      if (v && v->data && d && d->text) CopyText(static_cast<char*>(v->data), d->text, v->size);
      return;
    }
    auto* d = static_cast<const ObdStringDefault*>(s->defaultValue);
    auto* c = static_cast<ObdStringCurrent*>(s->currentValue);
    if (!d || !c || !d->buffer) return;
    if (init) {
      c->size = uint16_t(d->size);
      c->buffer = d->buffer;
    }
    CopyText(c->buffer, d->text, d->size);
    return;
  }
  if (IsVariable(s)) {
    VarEntry* v = VarOf(s);
    if (!v) return;
    if (!init) {
      // A linked, writable variable of a basic type gets its default like a text
      // does; a read-only one shows the terminal's own state (counts, inputs).
      if (s->type == kObdTypDomain || !(s->access & kObdAccWrite)) return;
      // Without a real link there is nothing to restore, and writing to the trash object would
      // change what other unlinked variables read.
      if (!v->data || v->data == abObdTrashObject_g || !s->defaultValue) return;
      uint32_t size = ObdGetObjectSize(s);
      // The linked variable may be smaller than the object type, so the copy must not run past it.
      if (size > v->size) size = v->size;
      std::memcpy(v->data, s->defaultValue, size);
      return;
    }
    // Init drops the link, so ObdDefineVar has to come after the init walk. A domain is left
    // without data, while a basic type gets the trash object with the size of its type.
    if (s->type == kObdTypDomain) {
      v->data = nullptr;
      v->size = 0;
    } else {
      v->data = abObdTrashObject_g;
      v->size = uint16_t(ObdGetObjectSize(s));
    }
    v->callback = nullptr;
    v->argument = 0;
    return;
  }
  uint32_t size = ObdGetObjectSize(s);
  if (s->defaultValue && s->currentValue && size) std::memcpy(s->currentValue, s->defaultValue, size);
}

// Without a registered callback each store event succeeds, so a load then amounts to setting the
// defaults.
tCopKernel StoreEvent(uint8_t event, uint8_t part, void* data, uint16_t size) {
  if (!g_storeCallback) return kCopSuccessful;
  ObdCbStoreParam p{event, part, data, size};
  return g_storeCallback(&p);
}

// Walks the subindexes of one part and applies one kind of action. Store is framed by events 1 and
// 3 and load by 4 and 6, while restore sends just 7 at the end. The first error ends the walk, and
// the closing event is not sent then.
tCopKernel WalkPart(ObdEntry* rows, uint8_t part, uint8_t kind) {
  tCopKernel r = kCopSuccessful;
  if (kind == kObdDirStore) r = StoreEvent(1, part, nullptr, 0);
  if (kind == kObdDirLoad) r = StoreEvent(4, part, nullptr, 0);
  if (r) return r;
  for (ObdEntry* e = rows; e->index != kEndIndex; ++e) {
    for (uint8_t i = 0; i < e->count && e->subindexTable; ++i) {
      ObdSubindexEntry* s = &e->subindexTable[i];
      switch (kind) {
        case kObdDirInit:
          DefaultToCurrent(s, true);
          break;
        case kObdDirStore:
          // Only objects with the store flag are handed over, as the address and size of their
          // live data.
          if (s->access & kObdAccStore) r = StoreEvent(2, part, ObdGetObjectDataPtr(s), uint16_t(ObdGetObjectSize(s)));
          break;
        case kObdDirLoad:
          // The default comes first so that an object for which the store callback supplies
          // nothing still holds a defined value.
          DefaultToCurrent(s, false);
          if (s->access & kObdAccStore) {
            void* data = ObdGetObjectDataPtr(s);
            uint32_t size = IsVisibleString(s) && data
                                ? ObdGetStrLen(static_cast<char*>(data), ObdGetObjectSize(s))
                                : ObdGetObjectSize(s);
            r = StoreEvent(5, part, data, uint16_t(size));
          }
          break;
        case kObdDirRestore:
          DefaultToCurrent(s, false);
          break;
        default:
          break;
      }
      if (r) return r;
    }
  }
  if (kind == kObdDirStore) r = StoreEvent(3, part, nullptr, 0);
  if (kind == kObdDirLoad) r = StoreEvent(6, part, nullptr, 0);
  if (kind == kObdDirRestore) r = StoreEvent(7, part, nullptr, 0);
  return r;
}

// A domain read here as over SDO: the callback names the bytes (event 0).
tCopKernel ReadDomain(const ObdEntry* e, const ObdSubindexEntry* s, uint8_t sub, void* buffer, uint16_t* size) {
  const uint16_t declared = uint16_t(ObdGetObjectSize(s));
  // The callback may replace address and size in this descriptor, so both are evaluated only after
  // the pre-read event.
  ObdDomainTransfer d{declared, declared, ObdGetObjectCurrentPtr(s)};
  tCopKernel r = CallEntry(e, kObdEvPreRead, sub, &d);
  if (r) return r;
  if (*size < d.size) return kCopObdValueLengthError;
  if (d.size && d.data) std::memcpy(buffer, d.data, d.size);
  *size = d.data ? d.size : 0;
  // The result of the post-read event is what the caller gets; that of the domain-end event is
  // ignored.
  r = CallEntry(e, kObdEvPostRead, sub, buffer);
  CallEntry(e, kObdEvDomainEnd, sub, buffer);
  return r;
}

// A domain written here as over SDO: the callback names the room (event 7).
tCopKernel WriteDomain(const ObdEntry* e, const ObdSubindexEntry* s, uint8_t sub, const void* data, uint16_t size) {
  if (!(s->access & kObdAccWrite)) return kCopObdWriteViolation;
  // The address starts as null, so a domain whose callback offers no room is refused with a length
  // error.
  ObdDomainTransfer d{size, size, nullptr};
  tCopKernel r = CallEntry(e, kObdEvDomainPreWrite, sub, &d);
  if (r) return r;
  if (!d.data || d.size2 < size) return kCopObdValueLengthError;
  // The source may lie inside the offered room, so the copy has to allow overlap.
  if (size) std::memmove(d.data, data, size);
  r = CallEntry(e, kObdEvPostWrite, sub, d.data);
  CallEntry(e, kObdEvDomainEnd, sub, d.data);
  return r;
}

}  // namespace

// Stores the pointers without copying, so the tables must stay valid while in use. They must be
// sorted by index and end with a 0xFFFF row.
void ObdSetPartTables(ObdEntry* generic, ObdEntry* manufacturer, ObdEntry* device) {
  g_parts[0] = generic;
  g_parts[1] = manufacturer;
  g_parts[2] = device;
}

ObdEntry* ObdGetGenericPartTab() { return g_parts[0]; }
ObdEntry* ObdGetManufacturerPartTab() { return g_parts[1]; }
ObdEntry* ObdGetDevicePartTab() { return g_parts[2]; }

// Picks the part by range, then searches it row by row. *entry is written only on success, and the
// error tells an index outside all parts from one that its part lacks.
tCopKernel ObdGetIndexIntern(uint16_t index, ObdEntry** entry) {
  OBD_ASSERT(entry != 0);
  for (int p = 0; p < 3; ++p) {
    if (index < kParts[p].first || index > kParts[p].last) continue;
    ObdEntry* rows = g_parts[p];
    if (!rows) {
      trace("%s", kParts[p].missing);
      return kCopObdIndexNotExist;
    }
    for (ObdEntry* e = rows; e->index != kEndIndex; ++e) {
      // Rows ascend, so a larger index proves that the wanted one is absent.
      if (e->index > index) break;
      if (e->index == index) {
        *entry = e;
        return kCopSuccessful;
      }
    }
    return kCopObdIndexNotExist;
  }
  return kCopObdIllegalPart;
}

tCopKernel ObdGetSubindexIntern(ObdEntry* entry, uint8_t subindex, ObdSubindexEntry** subEntry) {
  if (!entry) {
    Cop_SoftCheck("ObdGetSubindexIntern(): pointer to index is NULL!\n");
    return kCopObdIndexNotExist;
  }
  if (!entry->subindexTable) {
    Cop_SoftCheck("ObdGetSubindexIntern(): pointer to subindex is NULL!\n");
    return kCopObdSubindexNotExist;
  }
  if (entry->count == 0) {
    Cop_SoftCheck("ObdGetSubindexIntern(): invalid subindex table within index table!\n");
    return kCopObdSubindexNotExist;
  }
  for (uint8_t i = 0; i < entry->count; ++i) {
    ObdSubindexEntry* s = &entry->subindexTable[i];
    // Subindexes ascend with gaps: among 0, 1, 2, 3 and 5, a search for 4 ends at 5.
    if (s->subindex > subindex) break;
    if (s->subindex == subindex) {
      *subEntry = s;
      return kCopSuccessful;
    }
  }
  return kCopObdSubindexNotExist;
}

// The common lookup behind reads, writes, links and the SDO check. entry may be null when only the
// subindex matters; subEntry may not.
tCopKernel ObdGetEntry(uint16_t index, uint8_t subindex, ObdEntry** entry, ObdSubindexEntry** subEntry) {
  OBD_ASSERT(subEntry != 0);
  ObdEntry* e = nullptr;
  tCopKernel r = ObdGetIndexIntern(index, &e);
  if (r) return r;
  r = ObdGetSubindexIntern(e, subindex, subEntry);
  if (r == kCopObdSubindexNotExist)
    trace("ObdGetEntry(): Found index but not subindex for: 0x%04X.%02X\n", index, subindex);
  if (r) return r;
  if (entry) *entry = e;
  return kCopSuccessful;
}

// On entry *size is the room in buffer, on success the number of bytes delivered. The object's
// callback runs before and after the copy and can refuse the read by returning an error.
tCopKernel ObdReadEntry(uint16_t index, uint8_t subindex, void* buffer, uint16_t* size) {
  OBD_ASSERT(buffer != 0);
  OBD_ASSERT(size != 0);
  ObdEntry* e = nullptr;
  ObdSubindexEntry* s = nullptr;
  tCopKernel r = ObdGetEntry(index, subindex, &e, &s);
  if (r) return r;
  if (!(s->access & kObdAccRead)) return kCopObdReadViolation;
  if (s->type == kObdTypDomain) return ReadDomain(e, s, subindex, buffer, size);
  void* data = DataPtr(index, s);
  // Runs before the size is measured, so a callback that refreshes a text also determines the
  // length that is read.
  r = CallEntry(e, kObdEvPreRead, subindex, data);
  if (r) return r;
  // Texts count up to and including their terminator: "Hi" in a 20 byte buffer reads as 3 bytes.
  uint32_t current = ObdGetObjectCurrentSize(s);
  if (*size < current) return kCopObdValueLengthError;
  if (current && data) std::memcpy(buffer, data, current);
  *size = uint16_t(current);
  // The callback gets the caller's copy here, not the object's own data.
  return CallEntry(e, kObdEvPostRead, subindex, buffer);
}

// Checks, then asks the callback about size and value, and only then stores. The write flag is
// tested here for domains alone; ObdCheckSdoAccess tests it for the other types, so local code can
// set objects that are read-only on the bus.
tCopKernel ObdWriteEntry(uint16_t index, uint8_t subindex, const void* data, uint16_t size) {
  OBD_ASSERT(data != 0 || size == 0);
  ObdEntry* e = nullptr;
  ObdSubindexEntry* s = nullptr;
  tCopKernel r = ObdGetEntry(index, subindex, &e, &s);
  if (r) return r;
  if (s->type == kObdTypDomain && !IsConstant(s)) return WriteDomain(e, s, subindex, data, size);
  void* dst = IsConstant(s) ? nullptr : DataPtr(index, s);
  // Constants and objects without storage have no destination.
  if (!dst) return kCopObdAccessViolation;
  uint32_t allowed = ObdGetObjectSize(s);
  // One byte stays reserved for the terminator written after the copy.
  if (IsVisibleString(s) && allowed) allowed -= 1;
  if (size > allowed) return kCopObdValueLengthError;
  // The callback gets the address of size and may reduce it; the second test catches an increase.
  r = CallEntry(e, kObdEvCheckSize, subindex, &size);
  if (r) return r;
  if (size > allowed) return kCopObdValueLengthError;  // the size check may not grow it
  // A callback sees the whole new value: a shorter write of a basic type only
  // replaces the leading bytes of the current one.
  uint8_t image[8];
  const void* newValue = data;
  // Writing the single byte 0x05 to a 16-bit value of 0x1234 shows the callback 0x1205, which is
  // also what the object holds afterwards.
  if (ObdIsBasicType(s->type) && allowed <= sizeof image && size < allowed) {
    std::memcpy(image, dst, allowed);
    if (size) std::memcpy(image, data, size);
    newValue = image;
  }
  // The last point at which a callback can reject the value while the object is still unchanged.
  r = CallEntry(e, kObdEvPreWrite, subindex, const_cast<void*>(newValue));
  if (r) return r;
  if (size) std::memmove(dst, data, size);
  if (IsVisibleString(s)) static_cast<char*>(dst)[size] = 0;
  // An error from this event reaches the caller, but the new value stays in the object.
  return CallEntry(e, kObdEvPostWrite, subindex, dst);
}

tCopKernel CcmReadObjectValue(uint16_t index, uint8_t subindex, void* buffer, uint16_t* size) {
  return ObdReadEntry(index, subindex, buffer, size);
}

tCopKernel CcmWriteObjectValue(uint16_t index, uint8_t subindex, const void* data, uint16_t size) {
  return ObdWriteEntry(index, subindex, data, size);
}

// Finds the link record of a variable. Objects that exist but hold their value directly give
// kCopObdVarEntryNotExist.
tCopKernel ObdSearchVarEntry(uint16_t index, uint8_t subindex, VarEntry** varEntry) {
  OBD_ASSERT(varEntry != 0);
  ObdSubindexEntry* s = nullptr;
  tCopKernel r = ObdGetEntry(index, subindex, nullptr, &s);
  if (r) {
    trace("ObdSearchVarEntry(): Couldn't find Entry : 0x%04X.%02X\n", index, subindex);
    return r;
  }
  if (!IsVariable(s) || !s->currentValue) return kCopObdVarEntryNotExist;
  *varEntry = VarOf(s);
  return kCopSuccessful;
}

// Links a program variable to an object. Only the fields named in flags change, so size, data,
// callback and argument can be set in separate calls. The data pointer is kept, so the variable
// must outlive the link.
tCopKernel ObdDefineVar(const ObdVarParam* p) {
  OBD_ASSERT(p != 0);
  VarEntry* v = nullptr;
  tCopKernel r = ObdSearchVarEntry(p->index, p->subindex, &v);
  if (r) {
    trace("ObdDefineVar(): Couldn't find VarEntry for: 0x%04X.%02X\n", p->index, p->subindex);
    return r;
  }
  if (p->flags & kObdVarSize) v->size = p->size;
  if (p->flags & kObdVarData) v->data = p->data;
  if (p->flags & kObdVarCallback) v->callback = p->callback;
  if (p->flags & kObdVarArgument) v->argument = p->argument;
  return kCopSuccessful;
}

// Stops at the first entry that fails; links made before it remain.
tCopKernel CcmDefineVarTab(const ObdVarParam* table, uint16_t count) {
  OBD_ASSERT(table != 0);
  for (uint16_t i = 0; i < count; ++i) {
    tCopKernel r = ObdDefineVar(&table[i]);
    if (r) {
      trace("CcmDefineVarTab(): Something screwed up in ObdDefineVar AGAIN (ODBuilder bug?), Obj=0x%04X.%02X Ret=%d \n",
            table[i].index, table[i].subindex, r);
      return r;
    }
  }
  return kCopSuccessful;
}

// Applies one action to the parts in the mask. Absent parts are skipped, and kCopObdIllegalPart
// results only if none was walked. An error ends the call before the later parts.
tCopKernel ObdAccessOdPart(uint8_t partMask, uint8_t kind) {
  if (!g_parts[0]) Cop_SoftCheck("ObdAccessOdPart(): no generic OD part is defined!\n");
  bool walked = false;
  for (int p = 0; p < 3; ++p) {
    if (!(partMask & kParts[p].bit) || !g_parts[p]) continue;
    walked = true;
    tCopKernel r = WalkPart(g_parts[p], kParts[p].bit, kind);
    if (r) return r;
  }
  return walked ? kCopSuccessful : kCopObdIllegalPart;
}

// Calls a module's callback once for each generic object in an index range and gives each the next
// table slot.
tCopKernel ObdInitModuleTab(const ObdModuleTabParam* p) {
  if (!p) {
    Cop_SoftCheck("ObdInitModuleTab(): pointer to table parameter is NULL!\n");
    return kCopInvalidInstanceParam;
  }
  if (!p->callback) {
    Cop_SoftCheck("ObdInitModuleTab(): function pointer is NULL!\n");
    return kCopInvalidInstanceParam;
  }
  if (!p->table) {
    Cop_SoftCheck("ObdInitModuleTab(): pointer to table is NULL!\n");
    return kCopInvalidInstanceParam;
  }
  tCopKernel r = kCopSuccessful;
  uint16_t used = 0;
  for (ObdEntry* e = g_parts[0]; e && e->index != kEndIndex && used < p->entryCount; ++e) {
    if (e->index < p->firstIndex || e->index > p->lastIndex) continue;
    // Slots follow the order of the rows, not the index value: 0x1400, 0x1401 and 0x1402 get slots
    // 0, 1 and 2, and gaps take up no slot.
    r = p->callback(static_cast<uint8_t*>(p->table) + size_t(used) * p->entrySize, e->index);
    ++used;
    if (r) break;
  }
  return r;
}

void ObdRegisterStoreCallback(tObdStoreCallback callback) { g_storeCallback = callback; }

// For a text that is not a variable, the default is a record, so its text pointer is returned.
// Other types get the address of the default value itself.
const void* ObdGetObjectDefaultPtr(const ObdSubindexEntry* s) {
  if (!s) {
    Cop_SoftCheck("ObdGetObjectDefaultPtr(): pointer to SubEntry not valid!\n");
    return nullptr;
  }
  if (IsVisibleString(s) && !IsVariable(s) && s->defaultValue)
    return static_cast<const ObdStringDefault*>(s->defaultValue)->text;
  return s->defaultValue;
}

// Resolves the storage forms: a link for variables and domains, a buffer record for plain texts,
// and the value itself for the rest. The result can be null, so callers must test it.
void* ObdGetObjectCurrentPtr(const ObdSubindexEntry* s) {
  if (!s) return nullptr;
  if (IsVariable(s)) return VarOf(s) ? VarOf(s)->data : nullptr;
  if (IsVisibleString(s)) {
    auto* c = static_cast<ObdStringCurrent*>(s->currentValue);
    return c ? c->buffer : nullptr;
  }
  if (s->type == kObdTypDomain) return s->currentValue ? VarOf(s)->data : nullptr;
  return s->currentValue;
}

void* ObdGetObjectDataPtr(const ObdSubindexEntry* s) {
  if (!s) {
    Cop_SoftCheck("ObdGetObjectDataPtr(): pointer to SubEntry not valid!\n");
    return nullptr;
  }
  // The const is cast away only to share one return type. Constants must not be written through
  // this pointer; ObdWriteEntry rejects them before it asks for the address.
  if (IsConstant(s)) return const_cast<void*>(ObdGetObjectDefaultPtr(s));
  return ObdGetObjectCurrentPtr(s);
}

// Gives direct access to the data without running callbacks; null when the object does not exist
// or has no data.
void* ObdFindObjectData(uint16_t index, uint8_t subindex) {
  ObdSubindexEntry* s = nullptr;
  if (ObdGetEntry(index, subindex, nullptr, &s) != kCopSuccessful) return nullptr;
  return ObdGetObjectDataPtr(s);
}

// The declared size in bytes: fixed for basic types, taken from the link for variable texts and
// domains, and from the default record for plain texts. Unknown types give 0.
uint32_t ObdGetObjectSize(const ObdSubindexEntry* s) {
  if (!s) return 0;
  switch (s->type) {
    case kObdTypInt8:
    case kObdTypUInt8:
      return 1;
    case kObdTypInt16:
    case kObdTypUInt16:
      return 2;
    case kObdTypInt32:
    case kObdTypUInt32:
    case kObdTypReal32:
      return 4;
    case kObdTypVString:
      if (IsVariable(s)) return VarOf(s) ? VarOf(s)->size : 0;
      return s->defaultValue ? static_cast<const ObdStringDefault*>(s->defaultValue)->size : 0;
    case kObdTypDomain:
      return s->currentValue ? VarOf(s)->size : 0;
    default:
      return 0;
  }
}

// Counts the terminator if there is one within the limit: "AB" in 8 bytes gives 3, while 8
// characters without a zero give 8.
uint32_t ObdGetStrLen(const char* text, uint32_t declaredSize) {
  if (!text) return 0;
  uint32_t n = 0;
  while (n < declaredSize && text[n]) ++n;
  return n < declaredSize ? n + 1 : declaredSize;
}

// Differs from the declared size only for texts that can change; a constant text reports its
// declared size.
uint32_t ObdGetObjectCurrentSize(const ObdSubindexEntry* s) {
  uint32_t declared = ObdGetObjectSize(s);
  if (!s || !IsVisibleString(s) || IsConstant(s)) return declared;
  const char* text = static_cast<const char*>(ObdGetObjectCurrentPtr(s));
  return text ? ObdGetStrLen(text, declared) : declared;
}

bool ObdIsBasicType(uint8_t type) { return type != kObdTypVString && type != kObdTypDomain; }

// An object without a callback accepts each event.
tCopKernel ObdCallEntryCallback(tObdCallback callback, ObdCbParam* param) {
  OBD_ASSERT(param != 0);
  return callback ? callback(param) : tCopKernel(kCopSuccessful);
}

// The type serves only to reject unknown ones before anything is copied. The size is taken as
// given, so the caller must make it fit both buffers.
static tCopKernel CopyLe(uint8_t* dst, const uint8_t* src, uint16_t size, uint8_t type) {
  switch (type) {
    case kObdTypInt8:
    case kObdTypUInt8:
    case kObdTypInt16:
    case kObdTypUInt16:
    case kObdTypInt32:
    case kObdTypUInt32:
    case kObdTypReal32:
    case kObdTypVString:
    case kObdTypDomain:
      // The host is little-endian like the bus: values copy byte for byte.
      std::memcpy(dst, src, size);
      return kCopSuccessful;
    default:
      return kCopObdUnknownObjectType;
  }
}

tCopKernel ObdCopyToLe(void* destination, const void* value, uint16_t size, uint8_t type) {
  OBD_ASSERT(destination != 0);
  OBD_ASSERT(value != 0);
  return CopyLe(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(value), size, type);
}

tCopKernel ObdCopyFromLe(void* destination, const void* bytes, uint16_t size, uint8_t type) {
  OBD_ASSERT(destination != 0);
  OBD_ASSERT(bytes != 0);
  return CopyLe(static_cast<uint8_t*>(destination), static_cast<const uint8_t*>(bytes), size, type);
}

// Decides before a transfer whether an SDO access is allowed and names the abort code, which is 0
// on success. It checks existence, then storage, access rights and length, so the first obstacle
// found sets the code.
tCopKernel ObdCheckSdoAccess(uint16_t index, uint8_t subindex, bool download, uint32_t size, uint32_t* abortCode) {
  OBD_ASSERT(abortCode != 0);
  ObdSubindexEntry* s = nullptr;
  tCopKernel r = ObdGetEntry(index, subindex, nullptr, &s);
  if (r) {
    *abortCode = r == kCopObdSubindexNotExist ? kSdoAbortNoSubindex : kSdoAbortNoObject;
    return r;
  }
  uint32_t declared = ObdGetObjectSize(s);
  // A domain's bytes and size come from its callback with each transfer.
  const bool domain = s->type == kObdTypDomain;
  if (!domain && (!ObdGetObjectDataPtr(s) || declared == 0)) {
    *abortCode = kSdoAbortNoSubindex;
    return kCopObdAccessViolation;
  }
  if (download && !(s->access & kObdAccWrite)) {
    *abortCode = (s->access & kObdAccRead) ? kSdoAbortReadOnly : kSdoAbortNoAccess;
    return kCopObdWriteViolation;
  }
  if (!download && !(s->access & kObdAccRead)) {
    *abortCode = (s->access & kObdAccWrite) ? kSdoAbortWriteOnly : kSdoAbortNoAccess;
    return kCopObdReadViolation;
  }
  // A size of 0 skips the length test, as does a domain, whose callback judges the size itself.
  if (download && size && !domain) {
    bool text = IsVisibleString(s);
    // Texts leave room for the terminator: with 22 declared bytes, 21 are accepted and 22 are too
    // long.
    if (size > declared || (text && size > declared - 1)) {
      *abortCode = kSdoAbortTooLong;
      return kCopObdValueLengthError;
    }
    // Basic types need their exact size over SDO, so 2 bytes for a 32-bit object are too short,
    // although ObdWriteEntry would take them.
    if (!text && s->type != kObdTypDomain && size < declared) {
      *abortCode = kSdoAbortTooShort;
      return kCopObdValueLengthError;
    }
  }
  *abortCode = 0;
  return kCopSuccessful;
}

uint8_t ObdGetNmtState() { return g_nmtState; }

void ObdSetNmtState(uint8_t state) {
  // The values are the CANopen state codes: 0 boot-up, 4 stopped, 5 operational and 0x7F
  // pre-operational.
  OBD_ASSERT(state == 0 || state == 4 || state == 5 || state == 0x7F);
  g_nmtState = state;
}

uint8_t ObdGetNodeId() { return g_nodeId; }

tCopKernel ObdSetNodeId(uint8_t id) {
  // Accepts 1 to 127 and also 0xFF, which CANopen uses for a node without a configured id. A
  // rejected id leaves the old one in place.
  if (id == 0 || (id >= 0x80 && id <= 0xFE)) return kCopInvalidNodeId;
  g_nodeId = id;
  return kCopSuccessful;
}

// Drops the tables and the store callback, so ObdSetPartTables has to be called again before an
// object can be found.
void ObdResetModule() {
  g_parts[0] = g_parts[1] = g_parts[2] = nullptr;
  g_storeCallback = nullptr;
  g_nmtState = 0;
  g_nodeId = 0;
  std::memset(abObdTrashObject_g, 0, sizeof abObdTrashObject_g);
}
