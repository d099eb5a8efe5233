// Component paths: resolution of a path to an address, a type and a size, the
// scalar loads with post-increment, the access functions of built-in
// components, the array member functions and the run halves of READ, WRITE,
// GET_ADDR, CALL and RCONST.
#include "script/cli_script_paths.h"

#include <cstring>

#include "model/can_signal.h"
#include "base/common_bytes.h"
#include "base/common_numbers.h"
#include "script/cli_script_bytes.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_operators.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
// Turns a variable and the path bytes of an instruction into an address, a type and a size, then
// loads, stores or passes on what lies there. The run halves decode the operand, record the
// variable as read or write target and resolve the path, popping one stack entry per index. READ
// and WRITE first try a shortcut for fully indexed arrays and fall back to the general walk. A
// component with an access function is handed to that function. Array member functions are run
// without a walk and find their variable through the recorded target.
constexpr uint8_t kIndexByte = SPATH_INDEX_BYTE;
// A path byte below 224 is a component number, and 224 to 238 select a field of the array header.
// From 240 up to the index byte it selects a member function of an array.
constexpr uint8_t kFirstMember = 240;
constexpr uint8_t kFirstHeaderComponent = 224;

uint32_t Masked(uint32_t type) { return type & ST_ATTR_CLEAR; }
// Leaves the bare element type, without the reference, pointer, array and code bits. Descriptors
// are looked up by this number.
uint32_t BaseOf(uint32_t type) { return type & ST_ATTR_CLEAR & ~(ST_REF | ST_PTR | ST_ARRAY_MASK | ST_CODE); }
bool InScript(ScriptContext* ctx, TAddr a) { return a && Script_MemoryKindOf(ctx, a) > 0; }

// A zero word that failed resolutions report as their address.
TAddr ZeroWord() {
  // Address of a named region of the arena (zeroed on each call): fixed for the process, kept over resets.
  static TAddr zero = 0;
  if (!zero) zero = TA_Region("script.path.zero", 16);
  uint8_t* p = static_cast<uint8_t*>(TA_ToPtr(zero, 16));
  if (p) std::memset(p, 0, 16);
  return zero;
}

int32_t ElementSizeOf(uint32_t type, const ScriptTypeComponent* row) {
  // A pointer takes 4 bytes whatever it points to. A bit field is rounded up to whole bytes, so 12
  // bits take 2, and an unknown type has size 0.
  if (type & ST_PTR) return 4;
  uint32_t base = BaseOf(type);
  if (base == STC_BITFIELD) return row ? (row->dim[0] + 7) / 8 : 0;
  ScriptTypeDesc* d = Script_GetTypeDescriptor(base);
  return d ? int32_t(d->size) : 0;
}

int DimensionCount(const int32_t dims[3]) { return (dims[0] > 0) + (dims[1] > 0) + (dims[2] > 0); }
}  // namespace

int Script_ArrayIndexKind(uint32_t* type) {
  uint32_t bits = *type & ST_ARRAY_MASK;
  if (!bits) return 0;
  // Takes one dimension off the type, as one index does: 0x7000 becomes 0x3000, then 0x1000, then
  // 0. The result is 0 if the type had none left.
  uint32_t next = bits == 0x7000 ? 0x3000u : bits == 0x3000 ? 0x1000u : 0u;
  *type = (*type & ~ST_ARRAY_MASK) | next;
  return 1;
}

uint32_t Script_DimensionFlags(int32_t d1, int32_t d2, int32_t d3) {
  static const uint32_t kFlags[] = {0, 0x1000, 0x3000, 0x7000};
  // The number of nonzero sizes selects the flags, so sizes 4, 5 and 0 give 0x3000.
  return kFlags[(d1 != 0) + (d2 != 0) + (d3 != 0)];
}

int Script_AccessComponent(ScriptContext* ctx, const ScriptValue* start, const uint8_t* path, int count, int write,
                           ScriptArrayHeader* slice, ScriptTypeComponent** rowOut, int32_t* sizeOut, TAddr* addrOut,
                           uint32_t* typeOut) {
  if (rowOut) *rowOut = nullptr;
  // Every error exit of this function goes through here, so the outputs requested are set to type
  // 0, size 0 and a readable zero word rather than left undefined.
  auto fail = [&](int code) {
    if (typeOut) *typeOut = 0;
    if (addrOut) *addrOut = ZeroWord();
    if (sizeOut) *sizeOut = 0;
    return code;
  };
  // A negative count comes from an operand whose length byte is below 4, see ReadOperand.
  if (count < 0 || count > 12) return fail(Script_Error(ctx, IE_INTERNAL_ERROR));
  if (!start) return fail(Script_Error(ctx, IE_ILLEGAL_POINTER));
  // A plain pointer to a value is followed once, so the rest of the path applies to the variable
  // it designates.
  if (Masked(start->type) & ST_PTR && !(start->type & ST_REF)) {
    if (!InScript(ctx, start->value) || !Script_Ptr<ScriptValue>(start->value))
      return fail(Script_ErrorWithText(ctx, IE_ILLEGAL_POINTER, "struct/array access"));
    start = Script_Ptr<ScriptValue>(start->value);
  }
  uint32_t type = start->type;
  TAddr address = 0;
  int32_t size = 0;
  int32_t dims[3] = {0, 0, 0};
  ScriptArrayHeader* header = nullptr;
  ScriptArrayHeader headerCopy{};
  // Holds an error code found on the way. It stops the walk and is returned through fail after the
  // loop.
  int pending = 0;
  int first = 0;  // path bytes already consumed
  ScriptTypeDesc* desc = nullptr;

  if (type & (ST_REF | ST_PTR)) {
    desc = Script_GetTypeDescriptor(BaseOf(type));
    size = desc ? int32_t(desc->size) : 0;
    // A type without components can only take an index, so this branch finishes the whole path
    // itself. Types with components go on to the walk below.
    bool plain = !desc || desc->count == 0;
    int32_t index = 0;
    if (plain && count > 0) {
      if (!Script_PopInt(ctx, &index)) return fail(ctx->host->errorCode);
      first = 1;
    }
    type = (type & ~ST_PTR) | ST_REF;
    // Here the address is that of the value field inside the script variable pointed to, not of
    // the variable's start, where the type may lie.
    if ((start->type & ST_PTR) && !(start->type & ST_REF))
      address = start->value + TAddr(offsetof(ScriptValue, value));
    else if (size > 4)
      address = InScript(ctx, start->value) || start->value == Script_Canvas4FBAddr() ? start->value : 0;
    else
      address = start->value;
    // Index 3 with a 4-byte element moves the address on by 12 bytes. Without an index nothing is
    // added.
    if (address) address += TAddr(size * index);
    if (!address) return fail(Script_Error(ctx, IE_ILLEGAL_POINTER));
    if (plain) {
      if (typeOut) *typeOut = type;
      if (addrOut) *addrOut = address;
      if (sizeOut) *sizeOut = size;
      return 0;
    }
  } else {
    // A simple value lies in the variable itself, so its address is that of the value field.
    // Larger types replace this address below.
    address = TA_FromPtr(&start->value);
    desc = Script_GetTypeDescriptor(BaseOf(type));
    size = (type & ST_PTR) ? 4 : (desc ? int32_t(desc->size) : 0);
    if (type & ST_ARRAY_MASK) {
      header = InScript(ctx, start->value) ? Script_Ptr<ScriptArrayHeader>(start->value) : nullptr;
      if (header) {
        headerCopy = *header;
        // The elements follow the 64-byte header in the same block, unless the header names
        // external data.
        address = header->externalData ? header->externalData : start->value + 64;
        std::memcpy(dims, header->size, sizeof dims);
        size = Script_ElementSize(BaseOf(type));
      } else {
        pending = 22;
      }
      type |= ST_REF;
    } else if (Masked(type) == STC_STRING && count == 1 && path[0] == kIndexByte) {
      // One index on a string treats it as an array of characters. The capacity of its block is
      // the limit, not the length of the text. A string without a block is given the zero word and
      // size 1, so index 0 reads 0.
      int32_t capacity = Script_HeapCapacityAt(start->value);
      address = capacity > 0 ? start->value : ZeroWord();
      dims[0] = capacity > 0 ? capacity : 1;
      type = STC_CHAR | ST_REF | ST_ARRAY1;
      desc = Script_GetTypeDescriptor(STC_CHAR);
      size = 1;
    } else {
      // Types larger than 4 bytes do not fit into the value field, which then holds the address of
      // the data.
      if (size > 4) address = start->value;
      type |= ST_REF;
    }
  }

  ScriptTypeComponent* row = nullptr;
  bool rowLast = false;  // the walk ended on the selected component
  int64_t linear = 0;
  int applied = 0;
  bool reported19 = false;
  for (int i = first; i < count && !pending; ++i) {
    uint8_t b = path[i];
    if (b == kIndexByte) {
      int32_t index = 0;
      if (!Script_PopInt(ctx, &index)) return fail(ctx->host->errorCode);
      // With no dimension left, an index moves on by whole elements of the current type, as in
      // pointer arithmetic.
      if (!(type & ST_ARRAY_MASK)) {
        rowLast = false;
      if (index > 0) address += TAddr(size * index);
        if (index != 0 && !(type & ST_REF)) return fail(Script_Error(ctx, IE_STACK_UNDERFLOW));
        continue;
      }
      rowLast = false;
      Script_ArrayIndexKind(&type);
      if (applied >= 3) {
        pending = 129;
      } else if (index >= 0 && index < dims[applied]) {
        // Rows are laid out one after another. In a 4 by 5 array, [2][3] gives 2 first and then 2
        // * 5 + 3 = 13. The first index byte takes the top of the stack.
        linear = applied ? linear * dims[applied] + index : index;
        // A write extends the used length to cover the element: index 6 makes it at least 7. This
        // happens during the walk, before the value itself is stored.
        if (write && header && header->len[applied] <= index) {
          header->len[applied] = index + 1;
          ctx->globalsChanged = 1;
        }
      } else {
        pending = Script_Error(ctx, IE_ILLEGAL_INDEX);
      }
      ++applied;
      continue;
    }
    // The index byte is also above this limit, so it must be tested first, as is done above.
    if (b >= kFirstMember) break;  // an array member function: the caller's business
    int n = b;
    // A header field belongs to the array as a whole, so indices collected so far are thrown away
    // and the address goes back to the header.
    if (b >= kFirstHeaderComponent && b != 239) {
      n = b - kFirstHeaderComponent;
      desc = Script_GetTypeDescriptor(STC_ARRAYHEADER);
      type = STC_ARRAYHEADER | ST_REF;
      address = header ? TA_FromPtr(header) : 0;
      if (!address) pending = Script_Error(ctx, IE_ILLEGAL_POINTER);
      linear = 0;
      applied = 0;
    }
    // The descriptor is that of the type reached so far, so a component number is checked against
    // the innermost structure.
    if (!desc || n >= int(desc->count)) {
      if (!reported19) Script_ErrorWithText(ctx, IE_UNKNOWN_COMPONENT, "component index > nComponents");
      reported19 = true;
      type = 0, desc = nullptr, size = 0;
      pending = 19;
      break;
    }
    row = &Script_DescComponents(desc)[n];
    rowLast = true;
    // An array must be indexed completely before one of its element's components can be selected.
    if (!(type & ST_REF) || (type & ST_ARRAY_MASK)) pending = Script_Error(ctx, IE_ARRAY_TYPE_MISMATCH);
    // The collected index counts elements of the type being left, so it must be applied while size
    // still belongs to that type.
    if (linear > 0 && size > 0) address += TAddr(linear * size);
    linear = 0;
    applied = 0;
    address += row->offset;
    type = row->type | ST_REF;
    desc = Script_GetTypeDescriptor(BaseOf(row->type));
    size = ElementSizeOf(row->type, row);
    // The step ends here, so that bytes such as the argument count of a call are not taken for
    // components.
    if (row->access) break;  // the access function takes the remaining bytes
    std::memcpy(dims, row->dim, sizeof dims);
    // For a bit field these three numbers describe its bits, not array dimensions. Left in place,
    // they would allow it to be indexed.
    if (BaseOf(row->type) == STC_BITFIELD) dims[0] = dims[1] = dims[2] = 0;
    // From here on, indices belong to an array inside the structure. They must not change the used
    // lengths of the outer array.
    header = nullptr;
  }
  // After a further index the row no longer describes what the path designates, so it is reported
  // only if the path ended on it or it has an access function.
  if (rowOut && row && (rowLast || row->access)) *rowOut = row;
  if (pending) return fail(pending);
  int total = DimensionCount(dims);
  // With fewer indices than dimensions the position is scaled up to whole rows: [2] in a 4 by 5
  // array starts at element 2 * 5 = 10.
  for (int d = applied; d < total && applied > 0; ++d) linear *= dims[d];
  if (linear > 0 && size > 0) address += TAddr(linear * size);
  if (slice) {
    *slice = headerCopy;
    // The slice describes what the indices left open and points into the original data without
    // copying it. For [2] in a 4 by 5 array its sizes become 5, 0 and 0.
    slice->type = type & ~ST_REF;
    slice->externalData = address;
    for (int d = 0; d < 3; ++d) {
      slice->size[d] = d + applied < 3 ? dims[d + applied] : 0;
      slice->len[d] = d + applied < 3 ? (header ? header->len[d + applied] : dims[d + applied]) : 0;
    }
  }
  if (typeOut) *typeOut = type;
  if (addrOut) *addrOut = address;
  if (sizeOut) *sizeOut = size;
  return 0;
}

int Script_LoadComponentValue(uint32_t type, int increment, int32_t owner, ScriptValue* out, TAddr address,
                              const ScriptTypeComponent* row) {
  uint32_t t = Masked(type) & ~ST_ARRAY_MASK;
  // Only an array of characters can be loaded as a whole, since it becomes a string. Any other
  // array needs all its indices first.
  if (t != STC_CHAR + ST_REF && (type & ST_ARRAY_MASK)) return IE_SIMPLE_VARS_ONLY;
  auto aligned = [&](uint32_t n) { return address % n == 0; };
  uint8_t* p = static_cast<uint8_t*>(TA_ToPtr(address, 4));
  // The second try asks for one byte only, so that a byte at the very end of its memory can be
  // loaded too.
  if (!p && t != ST_REF) p = static_cast<uint8_t*>(TA_ToPtr(address, 1));
  if (!p) return IE_ILLEGAL_POINTER;
  auto set = [&](uint32_t ty, uint32_t v) {
    // The old content of out is released first, so the caller must hand in a valid value, such as
    // {0, 0}.
    Script_FreeValue(out);
    *out = {ty, v};
  };
  switch (t) {
    case ST_REF: return IE_ILLEGAL_ARRAY_TYPE;
    case ST_REF | STC_INT:
    case ST_REF | STC_DWORD:
    case ST_REF | STC_BOOL:
    case ST_REF | STC_COLOR: {
      if ((t == (ST_REF | STC_INT) || t == (ST_REF | STC_DWORD)) && !aligned(4)) return IE_ILLEGAL_POINTER;
      uint32_t v = uint32_t(Script_ReadInt32(p));
      set(t & ~ST_REF, v);
      // A post-increment: out already has the old value and the memory gets the new one. An
      // element of 7 with increment 1 yields 7 and becomes 8.
      if (increment) {
        v += uint32_t(increment);
        std::memcpy(p, &v, 4);
      }
      return 0;
    }
    case ST_REF | STC_FLOAT: {
      if (!aligned(4)) return IE_ILLEGAL_POINTER;
      float f = Script_ReadFloat(p);
      set(STC_FLOAT, Script_FloatToBits(f));
      if (increment) {
        // The increment is a whole number, converted to float before it is added.
        uint32_t bits = Script_FloatToBits(f + float(increment));
        std::memcpy(p, &bits, 4);
      }
      return 0;
    }
    case ST_REF | STC_STRING: {
      TAddr text = uint32_t(Script_ReadInt32(p));
      uint32_t enc = type & ST_ENC_MASK;
      // Text without an encoding of its own is marked with the encoding that StoreTop treats as
      // UTF-8.
      if (!enc) enc = 3u << 20;
      Script_FreeValue(out);
      *out = {STC_STRING | enc, 0};
      const char* s = static_cast<const char*>(TA_ToPtr(text, 1));
      // The text is copied for the given owner, so a later assignment to the element does not
      // change it. A missing or empty text needs no copy and leaves the value 0.
      return !s || !s[0] || Script_SetString(out, s, enc, owner) ? 0 : IE_OUT_OF_MEMORY;
    }
    case ST_REF | STC_BYTE:
      set(STC_BYTE, p[0]);
      // The sum is cut to 8 bits, so 255 incremented becomes 0.
      if (increment) p[0] = uint8_t(p[0] + increment);
      return 0;
    case ST_REF | STC_WORD:
    case ST_REF | STC_INT16: {
      if (!aligned(2)) return IE_ILLEGAL_POINTER;
      // An INT16 is sign-extended and a WORD is not, so the bytes FF FF load as -1 or as 65535.
      // The increment writes back the low 16 bits for both.
      uint32_t v = t == (ST_REF | STC_WORD) ? Script_ReadUInt16(p) : uint32_t(Script_ReadInt16(p));
      set(t & ~ST_REF, v);
      if (increment) {
        uint32_t w = v + uint32_t(increment);
        PutLE16(p, w);
      }
      return 0;
    }
    case ST_REF | STC_CHAR: {
      // A character array inside a structure is read as a string. It ends at the first zero or at
      // the array's size, so a completely filled array needs no terminator.
      if (row && row->dim[0] > 0 && (type & ST_ARRAY_MASK)) {
        int32_t n = 0;
        const char* s = static_cast<const char*>(TA_ToPtr(address, uint32_t(row->dim[0])));
        while (s && n < row->dim[0] && s[n]) ++n;
        Script_FreeValue(out);
        *out = {STC_STRING | (3u << 20), 0};
        return n == 0 || Script_SetStringN(out, s, 3u << 20, owner, n) ? 0 : IE_OUT_OF_MEMORY;
      }
      set(STC_CHAR, p[0]);
      if (increment) p[0] = uint8_t(p[0] + increment);
      return 0;
    }
    case ST_REF | STC_BITFIELD: {
      int32_t v = 0;
      if (row) {
        // Asks for as many bytes as the field's first two numbers span together: 5 and 6 give (11
        // + 7) / 8 = 2 bytes.
        const uint8_t* data = static_cast<const uint8_t*>(TA_ToPtr(address, uint32_t((row->dim[0] + row->dim[1] + 7) / 8)));
        v = Script_ReadBits(data, row->dim[0], row->dim[1], row->dim[2]);
      }
      set(STC_INT, uint32_t(v));
      return 0;
    }
    default: return IE_SIMPLE_VARS_ONLY;
  }
}

// ---- copies to addresses --------------------------------------------------------------------

int Script_CopyToAddress(ScriptContext* ctx, uint32_t type, const uint8_t* source, int mode, TAddr dest) {
  uint32_t t = BaseOf(type);
  auto copy = [&](uint32_t n) {
    uint8_t* d = static_cast<uint8_t*>(TA_ToPtr(dest, n));
    if (!d) return 0;
    // Without a source, up to 4 bytes are set to zero. The move allows source and destination to
    // overlap.
    if (source)
      std::memmove(d, source, n);
    else if (n <= 4)
      std::memset(d, 0, n);
    return 1;
  };
  switch (t) {
    case STC_INT: case STC_FLOAT: case STC_DWORD: return copy(4);
    case STC_BYTE: return copy(1);
    case STC_WORD: return copy(2);
    case STC_DOUBLE: return source ? copy(8) : 1;
    case STC_ANY: return 0;
    default: break;
  }
  // Beyond the simple types above, only strings and type numbers 32 to 255 can be copied,
  // following their descriptors.
  if (t != STC_STRING && (t < 32 || t > 255)) return 0;
  ScriptTypeDesc* desc = Script_GetTypeDescriptor(t);
  int kind = Script_MemoryKindOf(ctx, dest);
  TAddr from = TA_FromPtr(source);
  // Mode 0 checks the destination, refuses code memory and reports an error. Mode 1 only needs a
  // descriptor and a source, and fails without a message.
  if (mode == 0 && (kind <= 0 || kind == SMK_CODE || !desc || !from)) {
    Script_ErrorWithText(ctx, IE_ILLEGAL_POINTER, "destination address invalid");
    return 0;
  }
  if (mode == 1 && (!desc || !from)) return 0;
  return Script_CopyStructData(from, dest, desc) ? 1 : 0;
}

// ---- access functions of built-in components ---------------------------------------------------

namespace {
int32_t* WordAt(TAddr a) { return Script_Ptr<int32_t>(a); }

int AccessVariant(ScriptContext* ctx, int mode, TAddr address) {
  if (mode == 0) {
    int32_t* w = WordAt(address);
    Script_PushInt(ctx, w ? *w : 0);
    return 0;
  }
  // Mode 0 reads and mode 1 writes. A written value is popped and thrown away, which keeps the
  // stack balanced although the field stays unchanged.
  if (mode == 1) {
    int32_t ignored;
    Script_PopInt(ctx, &ignored);
    return 0;
  }
  return Script_Error(ctx, IE_TYPE_CONFLICT);
}

// Pops a dimension index 0..2.
int PopDimension(ScriptContext* ctx, int32_t* d) {
  if (!ctx->depth) return Script_Error(ctx, IE_STACK_UNDERFLOW);
  Script_PopInt(ctx, d);
  // The index is taken off the stack even when it is out of range.
  return *d < 0 || *d > 2 ? Script_Error(ctx, IE_ILLEGAL_INDEX) : 0;
}

void StoreLength(ScriptContext* ctx, ScriptArrayHeader* h, int d, int32_t value) {
  // Keeps the used length between 0 and the allocated size: with size 10, 15 is stored as 10 and
  // -3 as 0.
  int32_t n = value < 0 ? 0 : value > h->size[d] ? h->size[d] : value;
  if (h->len[d] != n) {
    h->len[d] = n;
    ctx->globalsChanged = 1;
  }
}

int AccessArrayHeader(ScriptContext* ctx, const ScriptTypeComponent* row, int mode, TAddr address) {
  // address is that of the field, so subtracting the field's offset leads back to the start of the
  // header. The same offset then selects the case below.
  auto* h = Script_Ptr<ScriptArrayHeader>(address - row->offset);
  if (!h) return Script_Error(ctx, IE_ILLEGAL_POINTER);
  switch (row->offset) {
    case offsetof(ScriptArrayHeader, type):
      // The element type says how the data is laid out: read-only.
      if (mode == 0) Script_PushInt(ctx, int32_t(h->type));
      if (mode == 1) Script_Pop(ctx);
      return 0;
    case offsetof(ScriptArrayHeader, size):
    case offsetof(ScriptArrayHeader, len): {
      int32_t d = 0;
      // The dimension index lies on top. In a write, the new value is the entry below it.
      if (int r = PopDimension(ctx, &d)) return r;
      int32_t* word = row->offset == offsetof(ScriptArrayHeader, size) ? &h->size[d] : &h->len[d];
      if (mode == 0) {
        Script_PushInt(ctx, *word);
      } else if (mode == 1) {
        int32_t v = 0;
        Script_PopInt(ctx, &v);
        // Both fields are limited by the present size. A write to size can therefore shrink a
        // dimension but not enlarge it beyond its elements: 10 can become 6, while 20 leaves it at
        // 10.
        int32_t n = v < 0 ? 0 : v > h->size[d] ? h->size[d] : v;
        if (*word != n) *word = n, ctx->globalsChanged = 1;
      }
      return 0;
    }
    case offsetof(ScriptArrayHeader, fifoMode):
    case offsetof(ScriptArrayHeader, fifoHead):
    case offsetof(ScriptArrayHeader, fifoTail): {
      int32_t* word = WordAt(address);
      if (mode == 0) Script_PushInt(ctx, *word);
      if (mode == 1) Script_PopInt(ctx, word);
      return 0;
    }
    case offsetof(ScriptArrayHeader, unixTime):
      if (mode == 0) {
        // The header counts whole microseconds and scripts see seconds, so 1500000 is read as 1.5.
        double seconds = double(h->unixTime) * 1e-6;
        Script_PushDouble(ctx, &seconds);
      } else if (mode == 1) {
        double seconds = 0;
        Script_PopDouble(ctx, &seconds);
        double us = seconds * 1e6;
        h->unixTime = DoubleToInt64(us);
      }
      return 0;
    case offsetof(ScriptArrayHeader, tSample):
      if (mode == 0) Script_PushFloat(ctx, Script_FloatToBits(h->tSample));
      if (mode == 1) Script_PopFloat(ctx, &h->tSample);
      return 0;
    default:
      // Other header fields read as 0. A write still has to take its value off the stack.
      if (mode == 0) Script_PushInt(ctx, 0);
      if (mode == 1) Script_Pop(ctx);
      return 0;
  }
}

int AccessCanBitfield(ScriptContext* ctx, const ScriptTypeComponent* row, int mode, TAddr address) {
  if (row->dim[0] != 0 && row->dim[0] != 2) return Script_Error(ctx, IE_INTERNAL_ERROR);
  if (ctx->depth < 2) return Script_Error(ctx, IE_STACK_UNDERFLOW);
  int32_t position = 0, count = 0;
  // The position is on top, the number of bits below it and, in a write, the value below both. All
  // are popped before the address is checked.
  Script_PopInt(ctx, &position);
  Script_PopInt(ctx, &count);
  uint8_t* data = static_cast<uint8_t*>(TA_ToPtr(address, 8));
  if (!data) return Script_Error(ctx, IE_ILLEGAL_POINTER);
  // A field that starts outside the payload reads 0 and drops a written value;
  // one reaching past bit 63 is cut to the bits inside the payload.
  const bool inside = position >= 0 && position <= 63 && count >= 1 && count <= 64;
  if (mode == 0) {
    uint64_t v = 0;
    if (inside) CanSignalExtract(data, 'U', 'I', &v, int16_t(count), int16_t(position));
    // Only the low 32 bits of the field fit into an INT, even if more were extracted.
    Script_PushInt(ctx, int32_t(uint32_t(v)));
  } else if (mode == 1) {
    int32_t v = 0;
    Script_PopInt(ctx, &v);
    // The value is sign-extended to 64 bits, so -1 fills a field wider than 32 bits with ones as
    // well.
    if (inside) CanSignalInsert(data, 'U', 'I', int16_t(count), int16_t(position), uint64_t(int64_t(v)));
  }
  return 0;
}
}  // namespace

int Script_AccessAnytypeType(ScriptContext* ctx, ScriptTypeComponent*, int mode, TAddr address, uint32_t) {
  return AccessVariant(ctx, mode, address);
}
int Script_AccessAnytypeValue(ScriptContext* ctx, ScriptTypeComponent*, int mode, TAddr address, uint32_t) {
  return AccessVariant(ctx, mode, address);
}
int Script_AccessArrayHeader(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t) {
  return AccessArrayHeader(ctx, row, mode, address);
}
int Script_AccessCanBitfield(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t type) {
  if ((BaseOf(type) != STC_BITFIELD && BaseOf(type) != STC_BYTE)) return Script_Error(ctx, IE_TYPE_CONFLICT);
  return AccessCanBitfield(ctx, row, mode, address);
}

namespace {
// ---- operands ----

struct PathOperand {
  int32_t ref;
  int count;
  // Points into the script's code, nothing is copied.
  const uint8_t* bytes;
  // 1 or -1 if the instruction has an increment or decrement suffix, otherwise 0.
  int increment;
};

PathOperand ReadOperand(ScriptContext* ctx, bool suffixAllowed) {
  const uint8_t* p = Script_PcPtr(ctx);
  PathOperand o{};
  // The length byte counts itself, the three bytes of the reference and the path. A length of 6
  // means 2 path bytes, and the program counter moves on by 6.
  int32_t length = p[0];
  o.ref = int32_t(Script_ReadU24(p + 1));
  o.count = length - 4;
  o.bytes = p + 4;
  ctx->pc += TAddr(length < 4 ? 4 : length);
  if (suffixAllowed) {
    // The suffix is a separate byte behind the operand and is not part of its length. Only READ
    // allows it. For other instructions the same byte is the next opcode and must stay unread.
    uint8_t next = Script_PcPtr(ctx)[0];
    if (next == '!' || next == '"') {
      o.increment = next == '!' ? 1 : -1;
      ctx->pc += 1;
    }
  }
  return o;
}

// Pops the dimension index of a member function and finds the header of the
// instruction's target variable (write target first); the header is null for a
// target that is no array or an index outside 0..2. False after error 49.
bool MemberTarget(ScriptContext* ctx, ScriptArrayHeader** header, int32_t* d, bool* write) {
  if (!ctx->depth) return Script_Error(ctx, IE_STACK_UNDERFLOW), false;
  Script_PopInt(ctx, d);
  *write = ctx->lastWrittenComponent != 0;
  // Target sets one of the two fields and clears the other, so a nonzero write target also tells
  // that the member is being assigned.
  const ScriptValue* target = Script_Ptr<ScriptValue>(*write ? ctx->lastWrittenComponent : ctx->lastReadComponent);
  bool ok = target && (target->type & ST_ARRAY_MASK) && InScript(ctx, target->value) && *d >= 0 && *d <= 2;
  *header = ok ? Script_Ptr<ScriptArrayHeader>(target->value) : nullptr;
  return true;
}

void RunMember(ScriptContext* ctx, uint8_t member) {
  const ScriptKeyword* row = Script_FindMemberByToken(kScriptArrayFunctions, member - kFirstMember);
  if (!row || !row->run) return void(Script_Error(ctx, IE_ILLEGAL_SUBTOKEN));
  row->run(ctx);
}

// A member function has to be the whole path. The index byte is left out, because it lies above
// the member range.
bool IsMemberPath(const PathOperand& o) { return o.count == 1 && o.bytes[0] >= kFirstMember && o.bytes[0] < kIndexByte; }

struct Resolved {
  ScriptTypeComponent* row;
  int32_t size;
  TAddr address;
  uint32_t type;
  ScriptArrayHeader slice;
};

// Resolves the operand's path; false after an error.
bool Resolve(ScriptContext* ctx, const ScriptValue* start, const PathOperand& o, int write, Resolved* r) {
  if (Script_AccessComponent(ctx, start, o.bytes, o.count, write, &r->slice, &r->row, &r->size, &r->address,
                             &r->type))
    return false;
  // A path can succeed and still give no address, for instance if the variable holds no data, so
  // this is checked once for all callers.
  if (!r->address) return Script_Error(ctx, IE_ILLEGAL_POINTER), false;
  return true;
}

// The common path resolved without the general walk: an element of an array
// variable at as many int indices on the stack as it has dimensions, every
// one inside its size. Pops the indices and notes a write's used lengths as
// the walk does; false (nothing done) for anything else.
bool ResolveIndexed(ScriptContext* ctx, const ScriptValue* start, const PathOperand& o, int write, Resolved* r) {
  const uint32_t type = start->type;
  const int dims = (type & ST_ARRAY_MASK) == 0x7000 ? 3 : (type & ST_ARRAY_MASK) == 0x3000 ? 2
                   : (type & ST_ARRAY_MASK) == 0x1000 ? 1 : 0;
  if (!dims || (type & (ST_REF | ST_PTR)) || o.count != dims || ctx->depth < uint32_t(dims)) return false;
  for (int k = 0; k < dims; ++k)
    if (o.bytes[k] != kIndexByte) return false;
  if (!InScript(ctx, start->value)) return false;
  ScriptArrayHeader* h = Script_Ptr<ScriptArrayHeader>(start->value);
  // The flags in the type and the sizes in the header must agree on the number of dimensions.
  // Otherwise the general walk decides.
  if (!h || DimensionCount(h->size) != dims) return false;
  // the first index byte takes the top of the stack
  const ScriptValueSlot* top = &ctx->stack[ctx->depth - 1];
  int64_t linear = 0;
  // This pass only checks and computes. Every way to return false lies before the first change, so
  // the general walk finds the stack and the lengths untouched.
  for (int k = 0; k < dims; ++k) {
    const ScriptValue& v = top[-k].v;
    // Only entries of exactly the type INT are taken. Other types and indices out of range go to
    // the general walk, which converts them or reports the error.
    if (v.type != STC_INT || int32_t(v.value) < 0 || int32_t(v.value) >= h->size[k]) return false;
    linear = linear * h->size[k] + int32_t(v.value);
  }
  const int32_t size = Script_ElementSize(BaseOf(type));
  const TAddr address = (h->externalData ? h->externalData : start->value + 64) + TAddr(linear * size);
  if (!address) return false;
  // All indices are valid by now. The lengths are raised before the indices are popped, since they
  // are still read from the stack here.
  for (int k = 0; k < dims; ++k) {
    const int32_t index = int32_t(top[-k].v.value);
    if (write && h->len[k] <= index) {
      h->len[k] = index + 1;
      ctx->globalsChanged = 1;
    }
  }
  for (int k = 0; k < dims; ++k) Script_Pop(ctx);
  *r = {nullptr, size, address, (type & ~ST_ARRAY_MASK) | ST_REF, {}};
  return true;
}

// Pushes the element a READ or RCONST reached (owner: the stack).
void PushElement(ScriptContext* ctx, const Resolved& r, int increment) {
  uint32_t t = Masked(r.type);
  // Elements larger than 4 bytes are pushed as a block of their own. Bit fields are left out,
  // because they load as an INT whatever their size.
  if (r.size > 4 && !(t & ST_ARRAY_MASK) && BaseOf(t) != STC_BITFIELD) {
    if (BaseOf(t) == STC_VARIANT) {
      const ScriptValue* variant = Script_Ptr<ScriptValue>(r.address);
      ScriptValueSlot* e = Script_PushEmpty(ctx);
      if (!e) return void(Script_Error(ctx, IE_RPN_STACK_OVERFLOW));
      if (!variant) return;
      // A variant pushes the value it contains with that value's own type. Storage behind it is
      // copied, so that the stack entry and the variable do not share it.
      if (Script_TypeIsIndirect(variant->type) && variant->value) {
        if (!Script_CopyValue(variant, &e->v, SOWN_STACK)) Script_Error(ctx, IE_OUT_OF_MEMORY);
      } else {
        e->v = *variant;
      }
      return;
    }
    TAddr block = Script_HeapAlloc(r.size, SOWN_STACK);
    if (!block) return void(Script_Error(ctx, IE_OUT_OF_MEMORY));
    if (!Script_CopyToAddress(ctx, t, static_cast<const uint8_t*>(TA_ToPtr(r.address, uint32_t(r.size))), 0,
                              block)) {
      Script_HeapFree(block);
      return void(Script_Error(ctx, IE_TYPE_CONFLICT));
    }
    // The reference bit is removed, since the entry now stands for a copy in a stack-owned block
    // and not for the variable.
    Script_PushTyped(ctx, r.type & ~ST_REF, block);
    return;
  }
  ScriptValue v = {0, 0};
  // The value is loaded before an entry is pushed, so a failed load leaves no empty entry behind.
  if (int err = Script_LoadComponentValue(r.type, increment, SOWN_STACK, &v, r.address, r.row))
    return void(Script_Error(ctx, err));
  ScriptValueSlot* e = Script_PushEmpty(ctx);
  if (!e) {
    // Without an entry to take it over, the loaded text would have no owner, so it is released
    // here.
    Script_FreeValue(&v);
    return void(Script_Error(ctx, IE_RPN_STACK_OVERFLOW));
  }
  e->v = v;
}

// Marks a variable changed: the globals indicator, and the bound one for a bound global.
void MarkChanged(ScriptContext* ctx, int32_t ref) {
  ctx->globalsChanged = 1;
  // References outside the range of globals, such as -1, set only the general flag and must not
  // index the table.
  if (ref >= 0 && ref < SCRIPT_MAX_GLOBALS && Script_Globals()[ref].binding >= 0) ctx->boundChanged = 1;
}

bool Aligned(TAddr a, uint32_t n) { return a % n == 0; }

// Stores the top into the resolved element; error code or 0.
int StoreTop(ScriptContext* ctx, const Resolved& r, int32_t ref, bool* keepTop) {
  ScriptValueSlot* top = Script_StackTop(ctx, 0);
  uint32_t t = Masked(r.type);
  uint32_t base = BaseOf(t);
  if (t & ST_ARRAY_MASK) {
    // The room of an array component is its first dimension times the element size: 16 characters
    // of 1 byte give 16 bytes. Without a component row it is 0 and the store is refused.
    int32_t room = (r.row ? r.row->dim[0] : 0) * Script_ElementSize(base);
    uint8_t* dest = static_cast<uint8_t*>(TA_ToPtr(r.address, uint32_t(room > 0 ? room : 1)));
    if (!dest || room <= 0) return IE_ILLEGAL_POINTER;
    int err = Script_StoreValueAs(&top->v, t & ~ST_REF, room, dest);
    if (!err) MarkChanged(ctx, ref);
    return err;
  }
  if (base == STC_VARIANT) {
    auto* variant = Script_Ptr<ScriptValue>(r.address);
    if (!variant) return IE_ILLEGAL_POINTER;
    Script_FreeValue(variant);
    *variant = top->v;
    // The value has moved into the variant with its storage. Emptying the entry keeps the pop that
    // follows from freeing that storage.
    top->v = {0, 0};
    *keepTop = true;
    MarkChanged(ctx, ref);
    return 0;
  }
  if (base == STC_BITFIELD) {
    if (!r.row) return IE_SIMPLE_VARS_ONLY;
    uint8_t* data = static_cast<uint8_t*>(TA_ToPtr(r.address, uint32_t((r.row->dim[0] + r.row->dim[1] + 7) / 8)));
    if (!data) return IE_ILLEGAL_POINTER;
    Script_WriteBits(uint32_t(Script_ValueToInt(&top->v)), data, r.row->dim[0], r.row->dim[2], r.row->dim[1]);
    MarkChanged(ctx, ref);
    return 0;
  }
  if (t == (ST_REF | ST_PTR)) {
    if (!Aligned(r.address, 4) || !Aligned(top->v.value, 4)) return IE_ILLEGAL_POINTER;
  } else if (r.size > 4) {
    // The source must hold an address as its value, because a whole block is copied. The change is
    // marked without comparing old and new content.
    if (!Script_TypeIsIndirect(top->v.type)) return IE_ILLEGAL_POINTER;
    if (!Script_CopyToAddress(ctx, t, static_cast<const uint8_t*>(TA_ToPtr(top->v.value, uint32_t(r.size))), 0,
                              r.address))
      return IE_TYPE_CONFLICT;
    MarkChanged(ctx, ref);
    return 0;
  }
  uint8_t* p = static_cast<uint8_t*>(TA_ToPtr(r.address, base == STC_BYTE || base == STC_CHAR ? 1 : 4));
  if (!p) return IE_ILLEGAL_POINTER;
  // The 4-byte cases only prepare this word. The comparison with the old content and the write are
  // shared at the end.
  uint32_t word;
  switch (base) {
    case STC_INT: case STC_BOOL: case STC_COLOR: case STC_DWORD:
      if (!Aligned(r.address, 4)) return IE_ILLEGAL_POINTER;
      word = uint32_t(Script_ValueToInt(&top->v));
      break;
    case STC_FLOAT:
      if (!Aligned(r.address, 4)) return IE_ILLEGAL_POINTER;
      word = Script_FloatToBits(Script_ValueToFloat(&top->v));
      break;
    case STC_BYTE: case STC_CHAR:
      // Compared before the write, so that storing an equal value does not count as a change.
      if (p[0] != uint8_t(Script_ValueToInt(&top->v))) MarkChanged(ctx, ref);
      p[0] = uint8_t(Script_ValueToInt(&top->v));
      return 0;
    case STC_WORD: case STC_INT16: {
      if (!Aligned(r.address, 2)) return IE_ILLEGAL_POINTER;
      uint32_t v = uint32_t(Script_ValueToInt(&top->v));
      if (GetLE16(p) != uint16_t(v)) MarkChanged(ctx, ref);
      PutLE16(p, v);
      return 0;
    }
    case STC_STRING: {
      if (Masked(top->v.type) != STC_STRING || (top->v.type & (ST_REF | ST_PTR))) return IE_TYPE_CONFLICT;
      TAddr old = uint32_t(Script_ReadInt32(p));
      if (old && Script_IsHeapAddress(old)) Script_HeapFree(old);
      // The element is emptied right after its old text was freed. If the allocation below fails,
      // it holds no address of freed memory.
      std::memset(p, 0, 4);
      const char* text = Script_TextOf(&top->v);
      int32_t length = 0, wide = 0;
      bool utf8 = (top->v.type & ST_ENC_MASK) == (3u << 20);
      for (; text && text[length]; ++length)
        if (uint8_t(text[length]) > 127 && !utf8) ++wide;
      uint32_t target = t & ~ST_REF;
      if (!(target & ST_ENC_MASK)) target |= 3u << 20;
      // Leaves room for the conversion to UTF-8, where a byte above 127 may need one more. A text
      // of 5 characters with 2 of these gets 5 + 2 + 8 = 15 bytes.
      int32_t room = length + wide + 8;
      // The block belongs to the global variable with this number, or to no one if the reference
      // is no global.
      TAddr block = Script_HeapAlloc(room, ref >= 0 && ref < SCRIPT_MAX_GLOBALS ? ref : SOWN_NONE);
      uint8_t* dest = block ? static_cast<uint8_t*>(TA_ToPtr(block, uint32_t(room))) : nullptr;
      if (!dest) return IE_OUT_OF_MEMORY;
      Script_StoreValueAs(&top->v, target, room, dest);
      // The element stores only the address of the block, in 4 bytes.
      std::memcpy(p, &block, 4);
      MarkChanged(ctx, ref);
      return 0;
    }
    default: return IE_SIMPLE_VARS_ONLY;
  }
  if (Script_ReadInt32(p) != int32_t(word)) MarkChanged(ctx, ref);
  std::memcpy(p, &word, 4);
  return 0;
}
// The operand's variable, recorded as the read or the write target; null after an error.
ScriptValue* Target(ScriptContext* ctx, const PathOperand& o, bool write) {
  ScriptValue* start = Script_ResolveVariableSlot(ctx, o.ref);
  if (ctx->host->errorCode) return nullptr;
  (write ? ctx->lastWrittenComponent : ctx->lastReadComponent) = TA_FromPtr(start);
  (write ? ctx->lastReadComponent : ctx->lastWrittenComponent) = 0;
  return start;
}
}  // namespace

void Script_ArraySizeMember(ScriptContext* ctx) {
  ScriptArrayHeader* h = nullptr;
  int32_t d = 0;
  bool write = false;
  if (!MemberTarget(ctx, &h, &d, &write)) return;
  // Assigning to the size only takes the value off the stack. The dimension does not change.
  if (write) return Script_Pop(ctx);
  Script_PushInt(ctx, h ? h->size[d] : 0);
}

void Script_ArrayLenMember(ScriptContext* ctx) {
  ScriptArrayHeader* h = nullptr;
  int32_t d = 0;
  bool write = false;
  if (!MemberTarget(ctx, &h, &d, &write)) return;
  // An array gives its used length. A target without an array header gives 0 when read and ignores
  // a write.
  if (!write) return Script_PushInt(ctx, h ? h->len[d] : 0);
  int32_t v = 0;
  Script_PopInt(ctx, &v);
  if (h) StoreLength(ctx, h, d, v);
}

void Script_OpRead(ScriptContext* ctx) {
  if (ctx->depth >= uint32_t(SCRIPT_STACK_SIZE)) return void(Script_Error(ctx, IE_RPN_STACK_OVERFLOW));
  PathOperand o = ReadOperand(ctx, true);
  ScriptValue* start = Target(ctx, o, false);
  if (!start) return;
  // Must come before the path is resolved: the general walk stops at a member byte and would give
  // the array instead.
  if (IsMemberPath(o)) return RunMember(ctx, o.bytes[0]);
  Resolved r{};
  if (!ResolveIndexed(ctx, start, o, 0, &r) && !Resolve(ctx, start, o, 0, &r)) return;
  // The access function itself pushes the result, so no element is pushed here.
  if (r.row && r.row->access) return void(Script_CallAccess(ctx, r.row, 0, r.address, r.type));
  PushElement(ctx, r, o.increment);
}

void WriteArray(ScriptContext* ctx) {
  PathOperand o = ReadOperand(ctx, false);
  ScriptValue* start = Target(ctx, o, true);
  if (!start) return;
  if (IsMemberPath(o)) return RunMember(ctx, o.bytes[0]);
  Resolved r{};
  // The indices lie above the value to be stored. Once they are popped, that value is the top
  // entry, which StoreTop relies on.
  if (!ResolveIndexed(ctx, start, o, 1, &r) && !Resolve(ctx, start, o, 1, &r)) return;
  if (r.row && r.row->access) return void(Script_CallAccess(ctx, r.row, 1, r.address, r.type));
  if (!ctx->depth) return void(Script_ErrorWithText(ctx, IE_RPN_STACK_UNDERFLOW, "in WriteArray"));
  bool keepTop = false;
  if (int err = StoreTop(ctx, r, o.ref, &keepTop)) return void(Script_ErrorWithText(ctx, err, "in WriteArray"));
  // The value is dropped only after a successful store, so it stays on the stack after an error.
  Script_Pop(ctx);
}

void Script_OpGetAddr(ScriptContext* ctx) {
  // One case below pushes two entries, so room for two is required in advance.
  if (ctx->depth >= uint32_t(SCRIPT_STACK_SIZE) - 2) return void(Script_Error(ctx, IE_RPN_STACK_OVERFLOW));
  PathOperand o = ReadOperand(ctx, false);
  ScriptValue* start = Target(ctx, o, false);
  if (!start) return;
  Resolved r{};
  if (!Resolve(ctx, start, o, 0, &r)) return;
  uint32_t t = Masked(r.type);
  if ((t & ST_REF) && r.row && r.row->dim[0] > 1 && (r.row->type & ST_ARRAY_MASK) && (t & ST_ARRAY_MASK)) {
    // An array inside a structure needs two entries: the component row, which knows the
    // dimensions, and above it the reference to the data.
    Script_PushTypedConst(ctx, TA_FromPtr(r.row), STC_TEXTCOMPONENT);
    Script_PushReference(ctx, 0, r.address, o.ref);
    return;
  }
  if (!(t & ST_REF) || !(t & ST_ARRAY_MASK)) return Script_PushTypedConst(ctx, r.address, r.type & ~ST_ARRAY_MASK);
  // The address of a whole or partly indexed array is passed as a header of its own. Its data
  // pointer leads to the variable's elements, so access through it reaches the original.
  TAddr block = Script_HeapAlloc(64, SOWN_STACK);
  auto* h = Script_Ptr<ScriptArrayHeader>(block);
  if (!h) return void(Script_Error(ctx, IE_OUT_OF_MEMORY));
  *h = r.slice;
  Script_PushTypedConst(ctx, block, STC_ARRAYSLICE);
}

void Script_OpCallComponent(ScriptContext* ctx) {
  PathOperand o = ReadOperand(ctx, false);
  // The second path byte is the number of arguments, not a component. The walk does not reach it
  // when the first one selects a component with an access function.
  int32_t args = o.count >= 2 ? o.bytes[1] : 0;
  ScriptValue* start = Script_ResolveVariableSlot(ctx, o.ref);
  if (ctx->host->errorCode) return;
  uint32_t depth = ctx->depth;
  Resolved r{};
  if (!Resolve(ctx, start, o, 0, &r)) return;
  if (r.row && r.row->access) Script_CallAccess(ctx, r.row, 2, TA_FromPtr(start), STC_VARIANT, args);
  uint32_t consumed = depth > ctx->depth ? depth - ctx->depth : 0;
  if (consumed < uint32_t(args)) Script_PopN(ctx, args - int32_t(consumed));
}

void ReadConst(ScriptContext* ctx) {
  if (ctx->depth >= uint32_t(SCRIPT_STACK_SIZE)) return void(Script_Error(ctx, IE_RPN_STACK_OVERFLOW));
  PathOperand o = ReadOperand(ctx, false);
  // The reference is an offset into the code. It must be a multiple of 4 and lie inside the loaded
  // code, because a record is read there directly.
  if (o.ref < 0 || o.ref > 0x1FFFF || (o.ref & 3) || o.ref >= ctx->codeLength)
    return void(Script_ErrorWithText(ctx, IE_ILLEGAL_CODE_POINTER, "in ReadConst"));
  auto* record = Script_Ptr<ScriptConstRecord>(Script_CodeAddr() + TAddr(o.ref));
  if (!record) return void(Script_ErrorWithText(ctx, IE_ILLEGAL_CODE_POINTER, "in ReadConst"));
  const ScriptValue* table = &record->value;
  bool isArray = (table->type & ST_ARRAY_MASK) && Script_Ptr<ScriptArrayHeader>(table->value) &&
                 Script_Ptr<ScriptArrayHeader>(table->value)->size[0] > 0;
  // A constant array without indices is pushed as a pointer to its header in place, without a
  // copy.
  if (isArray && o.count == 0) return Script_PushTypedConst(ctx, table->value, STC_PTR);
  Resolved r{};
  if (!Resolve(ctx, table, o, 0, &r)) return;
  if (r.row && r.row->access) return void(Script_CallAccess(ctx, r.row, 0, r.address, r.type));
  uint32_t t = Masked(r.type);
  if (t & ST_ARRAY_MASK) {
    // Some dimensions are still open, so a slice header is pushed that points to the selected part
    // of the constant array.
    TAddr block = Script_HeapAlloc(64, SOWN_STACK);
    auto* h = Script_Ptr<ScriptArrayHeader>(block);
    if (!h) return void(Script_Error(ctx, IE_OUT_OF_MEMORY));
    *h = r.slice;
    return Script_PushTypedConst(ctx, block, STC_ARRAYSLICE);
  }
  uint32_t base = BaseOf(t);
  // Of the small types only INT, FLOAT and STRING can be read from a constant. Another, such as a
  // single byte, ends in the error below.
  if (r.size > 4 || base == STC_INT || base == STC_FLOAT || base == STC_STRING) return PushElement(ctx, r, 0);
  Script_ErrorWithText(ctx, IE_SIMPLE_VARS_ONLY, "in ReadConst");
}
