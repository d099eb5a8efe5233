/*
 * Walks the three object dictionary parts and reports every subindex that passes the mode filter,
 * with its size and name. Passes and DeclaredSize judge an entry from its table data, and the name
 * comes from the variable table.
 */
#include "canopen/PdoMapEnumerator.h"

#include "canopen/cop_slave.h"
#include "canopen/obd_kest.h"
#include "base/common_text.h"

namespace {

// The declared size of an entry in bytes, without reading a variable.
uint32_t DeclaredSize(const ObdSubindexEntry& s) {
  // A variable's own nonzero size takes precedence over the size implied by its type.
  if (s.access & kObdAccVar) {
    const auto* v = static_cast<const VarEntry*>(s.currentValue);
    if (v && v->size) return v->size;
  }
  switch (s.type) {
    case kObdTypBool:
    case kObdTypInt8:
    case kObdTypUInt8: return 1;
    case kObdTypInt16:
    case kObdTypUInt16: return 2;
    case kObdTypInt32:
    case kObdTypUInt32:
    case kObdTypReal32: return 4;
    case kObdTypReal64: return 8;
    default: return 0;
  }
}

bool Passes(int32_t mode, const ObdSubindexEntry& s) {
  const uint8_t a = s.access;
  bool ok = false;
  // Bits 1 and 2 select the same PDO test; bit 4 adds readable and writable variables, and mode 0
  // passes nothing.
  if (mode & 3) {
    uint32_t size = DeclaredSize(s);
    ok = ok || (s.type >= kObdTypInt8 && s.type <= kObdTypReal32 && (a & kObdAccPdo) && size >= 1 && size <= 32);
  }
  if (mode & 4) ok = ok || ((a & kObdAccRead) && (a & kObdAccWrite) && (a & kObdAccVar));
  return ok;
}

}  // namespace

void PdoMapEnumerator_Name(uint16_t index, uint8_t subindex, char* out, int size) {
  if (size <= 0) return;
  out[0] = 0;
  const ObdVarParam* table = nullptr;
  uint16_t count = 0;
  COP_GetVarTable(&table, &count);
  bool row = false;
  for (uint16_t i = 0; i < count; ++i) {
    if (table[i].index != index || table[i].subindex != subindex) continue;
    const char* name = reinterpret_cast<const char*>(table[i].argument);
    if (name && name[0] >= 'A' && name[0] <= 'z') {
      StrCopyBounded(out, name, size_t(size < 41 ? size : 41));
      return;
    }
    // A matching row without a usable name does not end the search, as a later row may have one.
    // Without any matching row the name stays empty.
    row = true;
  }
  if (row) StrCopyBounded(out, "NoName", size_t(size));
}

int32_t PdoMapEnumerator_Enumerate(int32_t mode, PdoMapCallback callback, void* context) {
  ObdEntry* parts[3] = {ObdGetGenericPartTab(), ObdGetManufacturerPartTab(), ObdGetDevicePartTab()};
  int32_t n = 0;
  for (ObdEntry* part : parts) {
    for (ObdEntry* o = part; o && o->index != 0xFFFF; ++o) {
      for (int i = 0; i < o->count; ++i) {
        const ObdSubindexEntry& s = o->subindexTable[i];
        if (!Passes(mode, s)) continue;
        PdoMapObjectInfo info{};
        info.index = o->index;
        info.subindex = s.subindex;
        info.lengthBits = uint8_t(DeclaredSize(s) * 8);
        PdoMapEnumerator_Name(o->index, s.subindex, info.name, sizeof info.name);
        ++n;
        // The record lives only during this call, so the callback must copy what it keeps. A null
        // callback just counts.
        if (callback) callback(&info, context);
      }
    }
  }
  return n;
}
