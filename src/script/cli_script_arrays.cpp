// Arrays: creation in the heap or the code area, element addresses, copies.
#include <cstring>

#include "base/common_text.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"

// A pointer counts as 4 bytes whatever it points to. A type without a descriptor gives 0, which
// Script_CopyArray reports as an illegal type.
int32_t Script_ElementSize(uint32_t elementType) {
  if (elementType & ST_PTR) return 4;
  ScriptTypeDesc* d = Script_GetTypeDescriptor(elementType & ST_ATTR_CLEAR & ~ST_ARRAY_MASK);
  return d ? int32_t(d->size) : 0;
}

// Multiplies up to the first dimension that is not positive: 4-byte elements with dims {3, 4, 0}
// need 4 * 3 * 4 = 48 bytes. The 64-byte header is not included.
static int64_t DataSize(int32_t elementSize, const int32_t dims[3]) {
  int64_t size = elementSize;
  for (int i = 0; i < 3 && dims[i] > 0; ++i) size *= dims[i];
  return size;
}

// Releases the old value of v before checking the element type, so a failed call does not bring it
// back. On success v holds the address of a 64-byte header with the elements right behind it.
int Script_CreateArray(ScriptContext* ctx, ScriptValue* v, uint32_t elementType, int32_t owner, int placement,
                       const int32_t dims[3]) {
  if (!v || !dims) return IE_ILLEGAL_ARRAY_TYPE;
  Script_ReleaseValue(v);
  uint32_t et = elementType & ST_ATTR_CLEAR;
  ScriptTypeDesc* d = (et >= 1 && et <= 255) ? Script_GetTypeDescriptor(et) : nullptr;
  if (!d || d->size == 0) return IE_ILLEGAL_ARRAY_TYPE;
  // A negative first dimension declares the type alone: v gets the array bits but no storage.
  if (dims[0] < 0) {
    v->value = 0;
    v->type = elementType | ST_ARRAY1 | (dims[1] ? ST_ARRAY2 : 0) | (dims[2] ? ST_ARRAY3 : 0);
    return 0;
  }
  int64_t size = DataSize(int32_t(d->size), dims);
  TAddr header = 0;
  if (size + 64 <= int64_t(SCRIPT_HEAP_SIZE)) {
    if (placement == 0) {
      header = Script_HeapAlloc(int32_t(size + 64), owner);
    } else if (placement == 1) {
      int32_t at = ctx ? Script_EmitZeros(ctx, int32_t(size + 64)) : -1;
      header = at >= 0 ? Script_CodeAddr() + TAddr(at) : 0;
    } else {
      return IE_NOT_IMPLEMENTED;
    }
  }
  if (!header) {
    v->type = 0;
    v->value = 0;
    return IE_OUT_OF_MEMORY;
  }
  // Zeroing also clears externalData, which tells readers that the elements follow the header, and
  // leaves string elements null.
  std::memset(TA_ToPtr(header, uint32_t(size + 64)), 0, size_t(size + 64));
  ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(header);
  h->type = elementType;
  for (int i = 0; i < 3; ++i) h->size[i] = dims[i];
  v->value = header;
  v->type = elementType | (dims[0] > 0 ? ST_ARRAY1 : 0) | (dims[1] > 0 ? ST_ARRAY2 : 0) |
            (dims[2] > 0 ? ST_ARRAY3 : 0);
  return 0;
}

static int DimensionCount(uint32_t type) {
  return !!(type & ST_ARRAY1) + !!(type & ST_ARRAY2) + !!(type & ST_ARRAY3);
}

// Folds the indices in row order; dimensions without an index still multiply, so fewer indices
// address the start of a row. With sizes {3, 4, 0}, indices 2 and 1 give 2 * 4 + 1 = 9, and index
// 2 alone gives 2 * 4 = 8. Too many indices or one out of range gives 0.
TAddr Script_GetArrayElement(const ScriptValue* v, const int32_t* indices, int count, uint32_t* typeOut) {
  if (!v || !(v->type & ST_ARRAY_MASK) || count < 0 || count > 3 || (count && !indices)) return 0;
  if (!Script_IsValidPointer(v->value) || DimensionCount(v->type) < count) return 0;
  const ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(v->value);
  int64_t flat = 0;
  for (int k = 0; k < 3; ++k) {
    int32_t size = h->size[k] > 0 ? h->size[k] : (k == 0 ? 1 : 0);
    if (k < count) {
      if (indices[k] < 0 || indices[k] >= size) return 0;
      flat = flat * (size > 0 ? size : 1) + indices[k];
    } else if (size > 0) {
      flat *= size;
    }
  }
  uint32_t elementType = h->type & ~ST_ARRAY_MASK;
  int32_t es = Script_ElementSize(elementType);
  TAddr data = h->externalData ? h->externalData : v->value + 64;
  if (typeOut) *typeOut = elementType | ST_REF;
  return data + TAddr(flat * es);
}

// Returns 1 when dst holds the elements and 0 when the block is too large or cannot be allocated;
// other results are error codes. The size test leaves dst untouched, but a failed allocation comes
// after its release.
int Script_CopyArray(const ScriptValue* src, ScriptValue* dst, int32_t owner) {
  if (!src || !dst || !Script_IsValidPointer(src->value)) return IE_ILLEGAL_ARRAY_TYPE;
  const ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(src->value);
  int32_t es = Script_ElementSize(h->type);
  if (es == 0) return IE_ILLEGAL_ARRAY_TYPE;
  int64_t size = DataSize(es, h->size);
  if (size + 64 > int64_t(SCRIPT_HEAP_SIZE)) return 0;
  ScriptArrayHeader header = *h;
  TAddr from = h->externalData ? h->externalData : src->value + 64;
  // Must come before the release: when both values share one block, releasing dst could free the
  // elements that src still needs.
  if (src->value == dst->value) return 1;
  int32_t old = owner;
  Script_ReleaseValueEx(dst, &old);
  TAddr block = Script_HeapAlloc(int32_t(size + 64), old);
  if (!block) return 0;
  header.externalData = 0;  // the copy holds its own elements
  std::memcpy(TA_ToPtr(block, 64), &header, 64);
  uint8_t* to = static_cast<uint8_t*>(TA_ToPtr(block + 64, uint32_t(size) + 1));
  const void* fromPtr = TA_ToPtr(from, uint32_t(size) + 1);
  if (fromPtr && size > 0) std::memcpy(to, fromPtr, size_t(size));
  uint32_t et = h->type & ST_ATTR_CLEAR & ~ST_ARRAY_MASK;
  if (et == STC_STRING) {
    // Each element gets a text of its own, so releasing one array leaves the other intact.
    for (int64_t i = 0; i < size / 4; ++i) {
      uint32_t text;
      std::memcpy(&text, to + i * 4, 4);
      // Stays 0 for a text outside the heap and code area or one that finds no room, so the
      // element becomes null instead of sharing the source's address.
      uint32_t copy = 0;
      const char* t = text && Script_IsHeapOrCodeAddress(text) ? static_cast<const char*>(TA_ToPtr(text)) : nullptr;
      if (t) {
        int n = StrLenBounded(t, SCRIPT_MAX_TEXT);
        copy = Script_HeapAlloc(n + 8, old);
        if (copy) std::memcpy(TA_ToPtr(copy, uint32_t(n) + 1), t, size_t(n) + 1);
      }
      std::memcpy(to + i * 4, &copy, 4);
    }
  } else if (et >= STC_FIRST_USER && et <= 255) {
    ScriptTypeDesc* d = Script_GetTypeDescriptor(et);
    if (d && d->size > 0)
      for (int64_t i = 0; i < size / d->size; ++i)
        Script_CopyStructData(from + TAddr(i * d->size), block + 64 + TAddr(i * d->size), d);
  }
  dst->type = src->type;
  dst->value = block;
  return 1;
}
