// Texts of script values: quoting, encoded copies, scalars, and the value
// formatter behind string conversion.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/appl_data.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_timer.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script/cli_script_driver.h"
#include "script/script_can.h"

namespace {
// The code page of the encoding bits 20-21 of a type word; -1 for none.
int CodePageOf(uint32_t encodingBits) {
  // The masked bits shift down to 0..3, so 2u << 20 becomes 2 and selects Windows-1252. Without
  // encoding bits the -1 goes on to the string copy as a code page argument.
  switch ((encodingBits & ST_ENC_MASK) >> 20) {
    case 1: return ENC_CP850;
    case 2: return ENC_CP1252;
    case 3: return ENC_UTF8;
    default: return -1;
  }
}

// Both type and value must match, because the same number can stand for different constants in
// different types. The first match in table order wins, and null lets the caller print the number
// instead.
const char* ConstantNameOfType(uint32_t value, uint32_t type) {
  for (int i = 0; i < kScriptConstantCount; ++i)
    if (kScriptConstants[i].type == type && kScriptConstants[i].value == value) return kScriptConstants[i].name;
  return nullptr;
}

int Print(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The result is 1 even when the text was cut, so callers can return it directly as success; those
// that report failure together with a text write "Print(...), 0". The size must not be negative,
// since the cast would turn it into a huge limit.
int Print(char* buffer, int size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, size_t(size), format, args);
  va_end(args);
  return 1;
}

// "&name" targets of a pointer: a global record, or a heap address that a
// global pointer variable holds; null when it is neither.
const char* PointedVariableName(TAddr address) {
  const TAddr globals = Script_GlobalsAddr();
  const TAddr end = globals + TAddr(SCRIPT_MAX_GLOBALS) * TAddr(sizeof(ScriptVariable));
  ScriptVariable* g = Script_Globals();
  // Only the exact start of a record counts. An address inside a record leaves a remainder and
  // goes on to the heap test.
  if (address >= globals && address < end && (address - globals) % sizeof(ScriptVariable) == 0) {
    const ScriptVariable& r = g[(address - globals) / sizeof(ScriptVariable)];
    return r.name[0] ? r.name : nullptr;
  }
  if (!Script_IsHeapAddress(address)) return nullptr;
  // The pointer must hold exactly this address, not one inside the same block. When several global
  // pointers hold it, the one with the lowest index gives the name.
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i)
    if (g[i].name[0] && (g[i].value.type & ST_PTR) && g[i].value.value == address) return g[i].name;
  return nullptr;
}

float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
}  // namespace

// Reference and pointer bits survive the mask, so a reference to an int matches no case here and
// ends in the default branch. Script_FormatValue relies on that 0 to try its other types. With
// less than 10 bytes the buffer is left untouched.
int Script_FormatSimpleValue(const ScriptValue* v, char* buffer, int size, int flags) {
  if (!v || !buffer || size < 10) return 0;
  uint32_t t = v->type & ST_ATTR_CLEAR;
  uint32_t w = v->value;
  switch (t) {
    case STC_INT: return Print(buffer, size, "%ld", long(int32_t(w)));
    case STC_FLOAT: return Print(buffer, size, "%f", double(AsFloat(w)));
    case STC_BYTE: return Print(buffer, size, "%d", int(w & 0xFF));
    case STC_WORD: return Print(buffer, size, "%u", unsigned(w & 0xFFFF));
    case STC_DWORD: return Print(buffer, size, "%lu", static_cast<unsigned long>(w));
    // Narrowing to 16 bits before widening restores the sign: 0xFFFF prints as -1 here, but as
    // 65535 for STC_WORD.
    case STC_INT16: return Print(buffer, size, "%d", int(int16_t(uint16_t(w))));
    case STC_BOOL: {
      const char* name = ConstantNameOfType(w, STC_BOOL);
      return name ? Print(buffer, size, "%s", name) : Print(buffer, size, "%ld", long(int32_t(w)));
    }
    case STC_DOUBLE:
      // The value word of a double is the address of its 8 bytes. Without storage the text is NAN,
      // not the 0 that Script_DoubleAt would deliver.
      if (!w) return Print(buffer, size, "NAN");
      // 16 significant digits print 0.1 as 0.1, where 17 would show 0.10000000000000001. Buffers
      // below 20 bytes get 8 digits.
      return Print(buffer, size, size < 20 ? "%.8lg" : "%.16lg", Script_DoubleAt(w));
    case STC_COLOR: {
      if (const char* name = ConstantNameOfType(w, STC_COLOR)) return Print(buffer, size, "%s", name);
      // Expands the 5, 6 and 5 colour bits to 0..255. Adding the divisor less one rounds up: red
      // 16 gives (4080 + 30) / 31 = 132, and 31 gives 255. Rounding up means that a truncating
      // conversion back, 132 * 31 / 255 = 16, finds the original value again.
      int r = int(((w >> 11) & 31) * 255 + 30) / 31;
      int g = int(((w >> 5) & 63) * 255 + 62) / 63;
      int b = int((w & 31) * 255 + 30) / 31;
      return Print(buffer, size, "RGB(%d,%d,%d)", r, g, b);
    }
    case STC_CHAR: {
      char c = char(w & 0xFF);
      const char* quote = (flags & 1) ? "'" : "";
      // A zero character would end the text at once, so it is written as a backslash and a 0.
      if (!c) return Print(buffer, size, "%s\\0%s", quote, quote);
      if (c == '\'' && (flags & 1)) return Print(buffer, size, "'\\''");
      return Print(buffer, size, "%s%c%s", quote, c, quote);
    }
    case STC_CODEADDR: {
      const ScriptSymbol* s = Script_FindCallableByValue(int32_t(w));
      const char* name = s && s->name[0] ? s->name : nullptr;
      return name ? Print(buffer, size, "&%s", name) : Print(buffer, size, "c:%05X", unsigned(w));
    }
    default:
      // The text is filled in although the result is 0, so a caller that ignores the result still
      // has something to show.
      StrCopyBounded(buffer, "??", size_t(size));
      return 0;
  }
}

// The order of the tests matters. Scalars and strings come first, then the record types with their
// own text, which also accept a reference. Only then do the general pointer and reference branches
// follow; placed earlier, they would show a referenced timer or CAN message as a mere type name.
int Script_FormatValue(ScriptContext* ctx, const ScriptValue* value, char* buffer, uint32_t* encodingOut, int flags,
                       int size) {
  if (!ctx) ctx = Script_HostContext();
  if (!buffer || size < 40) {
    // Even a refused call leaves an empty text, provided there is room for one byte.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  buffer[0] = 0;
  if (!value) return 0;
  // Works on a copy, so that following a pointer can replace it without changing the caller's
  // value.
  ScriptValue v = *value;
  // Compares the whole type word, so pointer types with further bits are not followed but reach
  // the ST_PTR branch below. Only one level is followed: a target that is itself a pointer is
  // printed as one.
  if (v.type == STC_PTR) {
    const ScriptValue* target = Script_IsValidPointer(v.value) ? Script_Ptr<ScriptValue>(v.value) : nullptr;
    if (!target) return Print(buffer, size, "<invalid ptr>"), 0;
    if (flags & 0x20) {
      if (const char* name = PointedVariableName(v.value)) return Print(buffer, size, "&%s", name);
    }
    v = *target;
  }
  uint32_t encoding = v.type & ST_ENC_MASK;
  // Flag 4 is tested after flag 2 and wins when both are set. The returns above leave encodingOut
  // unwritten, so the caller should preset it.
  if (flags & 2) encoding = 1u << 20;
  if (flags & 4) encoding = 2u << 20;
  if (encodingOut) *encodingOut = encoding;
  uint32_t t = v.type & ST_ATTR_CLEAR;
  if (Script_FormatSimpleValue(&v, buffer, size, flags)) return 1;
  if (t == STC_ANY) return Print(buffer, size, "<type unknown>"), 0;
  if (t == STC_STRING) {
    const char* text = Script_TextOf(&v);
    // Limited to the size of plain below, so a string is cut at this room even when the caller's
    // buffer is larger.
    int room = size < 1024 ? size : 1024;
    if (flags & 1) {
      char plain[1024];
      // Converts first and quotes afterwards, so that the quoting sees the characters in the
      // encoding of the result.
      Script_CopyStringEncoded(text, CodePageOf(v.type), plain, room, CodePageOf(encoding));
      Script_QuoteString(plain, buffer, room);
    } else {
      Script_CopyStringEncoded(text, CodePageOf(v.type), buffer, room, CodePageOf(encoding));
    }
    return 1;
  }
  if (t == STC_EXCONTEXT || t == (STC_EXCONTEXT | ST_REF)) {
    TAddr pc = 0;
    int32_t event = 0;
    if (!Script_SavedContextInfo(v.value, &pc, &event)) return Print(buffer, size, "<invalid address>");
    // The saved pc is a script address, while the line lookup takes an offset from the start of
    // the code.
    const int32_t offset = int32_t(pc - Script_CodeAddr());
    const int line = Script_LineFromCodeAddress(offset);
    // snprintf returns the length it wanted, which can exceed the buffer. Each further piece
    // therefore checks n against size before it computes buffer + n.
    int n = std::snprintf(buffer, size_t(size), "{ pc=c:%05X, ", unsigned(offset));
    if (line > 0 && n >= 0 && n < size) n += std::snprintf(buffer + n, size_t(size - n), "line=%d, ", line);
    if (n >= 0 && n < size) std::snprintf(buffer + n, size_t(size - n), "handlingEvent=%d }", int(event));
    return 1;
  }
  if (t == STC_TIMER || t == (STC_TIMER | ST_REF)) {
    const auto* timer = v.value ? static_cast<const ScriptTimerRecord*>(TA_ToPtr(v.value, sizeof(ScriptTimerRecord)))
                                : nullptr;
    if (!timer) return Print(buffer, size, "NULL");
    char user[40];
    Script_FormatSimpleValue(&timer->user, user, int(sizeof user), 0);
    return Print(buffer, size, "{ p=%ld n=%ld e=%d r=%d u=%s }", long(timer->periodTicks), long(timer->nextExpiry),
                 timer->expired, timer->running, user);
  }
  if (t == STC_CANMSG || t == (STC_CANMSG | ST_REF)) {
    const auto* m = v.value ? static_cast<const ScriptCanMessage*>(TA_ToPtr(v.value, sizeof(ScriptCanMessage)))
                            : nullptr;
    if (!m) return Print(buffer, size, "NULL");
    return ScriptCan_FormatMessage(ctx, m, 0, size, buffer, ctx->canStringFormat);
  }
  if (t == STC_MESSAGE || t == (STC_MESSAGE | ST_REF)) {
    // The 24 bytes are six 32-bit words: receiver, sender, message and three parameters. The
    // message comes first in the text but is word 2.
    const auto* m = v.value ? static_cast<const int32_t*>(TA_ToPtr(v.value, 24)) : nullptr;
    if (!m) return Print(buffer, size, "NULL");
    const char* name = Script_ConstantName(uint32_t(m[2]), "wm");
    int n = name ? std::snprintf(buffer, size_t(size), "{ msg=%s", name)
                 : std::snprintf(buffer, size_t(size), "{ msg=0x%lX", static_cast<unsigned long>(uint32_t(m[2])));
    if (n < 0 || n >= size) return 1;
    return Print(buffer + n, size - n, ",rcvr=0x%lX,sndr=0x%lX,p1=%ld,p2=%ld,p3=%ld }",
                 static_cast<unsigned long>(uint32_t(m[0])), static_cast<unsigned long>(uint32_t(m[1])), long(m[3]),
                 long(m[4]), long(m[5]));
  }
  if (t & ST_PTR) {
    TAddr globals = Script_GlobalsAddr();
    TAddr end = globals + TAddr(SCRIPT_MAX_GLOBALS) * TAddr(sizeof(ScriptVariable));
    // Only a pointer to the start of a named global record gets a name; anything else is printed
    // as a plain address. Script_FormatPointer resolves more kinds of targets.
    if (v.value >= globals && v.value < end && (v.value - globals) % sizeof(ScriptVariable) == 0) {
      const ScriptVariable& g = Script_Globals()[(v.value - globals) / sizeof(ScriptVariable)];
      if (g.name[0]) return Print(buffer, size, "&%s", g.name);
    }
    return Print(buffer, size, "0x%08lX", static_cast<unsigned long>(v.value));
  }
  if (t & ST_REF) {
    // The descriptor is looked up without the reference bit. The text gives the type only, never
    // the referenced data.
    const ScriptTypeDesc* d = Script_GetTypeDescriptor(t & ~ST_REF);
    if (d) return Print(buffer, size, "( 'raw' ptr to %s)", Script_DescName(d));
    return Print(buffer, size, "(can't eval 'raw' ptr, type 0x%X)", unsigned(t));
  }
  if (t & ST_ARRAY_MASK) {
    // Copied: a value word may point anywhere, aligned or not.
    ScriptArrayHeader header;
    const ScriptArrayHeader* h = nullptr;
    if (const void* at = Script_IsValidPointer(v.value) ? TA_ToPtr(v.value, sizeof header) : nullptr) {
      std::memcpy(&header, at, sizeof header);
      h = &header;
    }
    if (!h) return Print(buffer, size, "NULL-array");
    int n = Print(buffer, size, "[");
    // Each used dimension is written with a comma behind it, and the last comma then becomes the
    // closing bracket: sizes 4, 3, 0 give "[4,3," and finally "[4,3]". Without any dimension the
    // result is "[]".
    for (int i = 0; i < 3; ++i)
      if (h->size[i] > 0) {
        int used = int(std::strlen(buffer));
        std::snprintf(buffer + used, size_t(size - used), "%d,", int(h->size[i]));
      }
    int used = int(std::strlen(buffer));
    if (used > 1 && buffer[used - 1] == ',') --used;
    if (used + 2 <= size) buffer[used++] = ']';
    buffer[used < size ? used : size - 1] = 0;
    return n;
  }
  ScriptTypeDesc* d = Script_GetTypeDescriptor(t);
  if (!d) return Print(buffer, size, "(type#%d?)", int(t)), 0;
  if (!Script_DescName(d)[0]) return Print(buffer, size, "(illegal type)"), 0;
  char* cursor = buffer;
  return Script_FormatStructValue(&cursor, buffer + size, v.value, d, flags);
}

// ---- pointers and code addresses ---------------------------------------------------

namespace {
// Appends a formatted text behind what the buffer holds, within room bytes.
int Append(char* buffer, int room, const char* format, ...) __attribute__((format(printf, 3, 4)));
// The buffer must already hold a text, if only an empty one, because its length decides where
// writing starts. The result is the length wanted, which may be more than was written, or 0 when
// only the terminator has room.
int Append(char* buffer, int room, const char* format, ...) {
  const int used = int(strnlen(buffer, size_t(room)));
  if (used >= room - 1) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer + used, size_t(room - used), format, args);
  va_end(args);
  return n < 0 ? 0 : n;
}

// The component of a structure type at the byte offset, or null.
const char* ComponentNameAt(uint32_t structType, uint32_t offset) {
  ScriptTypeDesc* d = Script_GetTypeDescriptor(structType & ST_ATTR_CLEAR & ~ST_ARRAY_MASK);
  // Base codes below STC_EXCONTEXT are treated as types without components.
  if (!d || (d->code & ST_BASE_MASK) < STC_EXCONTEXT) return nullptr;
  const ScriptTypeComponent* rows = Script_DescComponents(d);
  const ScriptTypeComponent* best = nullptr;
  // Picks the row with the largest offset not beyond the given one: with rows at 0, 4 and 8,
  // offset 6 finds the row at 4. The rows need not be sorted, and of two with equal offsets the
  // later wins. An offset past the last component still yields that component.
  for (uint32_t i = 0; i < d->count && i < 256; ++i)
    if (rows[i].offset <= offset && (!best || rows[i].offset >= best->offset)) best = &rows[i];
  const char* name = best ? static_cast<const char*>(TA_ToPtr(best->name)) : nullptr;
  return name && name[0] ? name : nullptr;
}
}  // namespace

int Script_FormatArrayIndices(ScriptContext*, uint32_t pointerType, const ScriptVariable* var, int room, char* buffer,
                              int32_t offset) {
  if (!var || !buffer || room < 20) return 0;
  // For a scalar the variable's own type serves as the element type; an array replaces it with the
  // type from its header.
  uint32_t elementType = var->value.type & ST_ATTR_CLEAR;
  const ScriptArrayHeader* h = nullptr;
  if ((var->value.type & ST_ARRAY_MASK) && Script_IsValidPointer(var->value.value))
    h = Script_Ptr<ScriptArrayHeader>(var->value.value);
  if (h) {
    elementType = h->type & ST_ATTR_CLEAR & ~ST_ARRAY_MASK;
    // Array data normally follow the header in the same block, so the header is taken off first. A
    // pointer to the header itself becomes negative here and gets neither index nor component.
    if (!h->externalData) offset -= int32_t(sizeof(ScriptArrayHeader));
    const int32_t size = Script_ElementSize(elementType);
    if (size > 0 && offset >= 0) {
      // f is the flat element number, and what remains in offset is the position inside that
      // element, used for the component name below.
      const int32_t f = offset / size;
      offset -= f * size;
      // An unused dimension counts as 1, which keeps the divisions valid. The last index runs
      // fastest: with sizes 2, 3, 4 element 17 gives 17 / 12 = 1, (17 / 4) % 3 = 1 and 17 % 4 = 1,
      // so "[1][1][1]". The first index is not limited by its size.
      const int32_t size2 = h->size[1] > 0 ? h->size[1] : 1, size3 = h->size[2] > 0 ? h->size[2] : 1;
      if (h->size[2] > 0)
        Append(buffer, room, "[%d][%d][%d]", int(f / (size2 * size3)), int((f / size3) % size2), int(f % size3));
      else if (h->size[1] > 0)
        Append(buffer, room, "[%d][%d]", int(f / size2), int(f % size2));
      else
        Append(buffer, room, "[%d]", int(f));
    }
  }
  // A pointer of the element's own type at offset 0 means the whole element. A pointer of another
  // type at the same place means its first component, so the name is added.
  const bool plainElement = (pointerType & ST_ATTR_CLEAR & ~(ST_PTR | ST_REF)) == elementType && offset == 0;
  if (!plainElement && offset >= 0)
    if (const char* name = ComponentNameAt(elementType, uint32_t(offset))) Append(buffer, room, ".%s", name);
  return 1;
}

int Script_FormatReturnAddress(ScriptContext*, int32_t offset, int style, int room, char* buffer) {
  if (!buffer || room < 40) return 0;
  buffer[0] = 0;
  // Must precede the range test, which would reject -1.
  if (offset == -1) return Print(buffer, room, "c:EVENT_HANDLER");
  if (offset < 0 || offset > 0x20000) return 0;
  const ScriptSymbol* s = Script_FindCallableByValue(offset);
  if (s && s->name[0] && (s->flags & SSYM_CALLABLE)) return Print(buffer, room, "&%s", s->name);
  // The call before a return address: its opcode 4 bytes back, never before the code.
  const uint8_t* code = Script_CodeArea();
  // The range tests stand first so that the bytes are read only inside the code area.
  if (offset >= 4 && uint32_t(offset) <= SCRIPT_CODE_SIZE && (code[offset - 4] == 0x73 || code[offset - 4] == 0x77)) {
    // Looks up the line of the call itself, since the return address may already belong to the
    // next line. Lines outside 0..9999 fall through to the plain address form.
    const int line = Script_LineFromCodeAddress(offset - 4);
    if (line >= 0 && line <= 9999) {
      if (style == 0) return Print(buffer, room, "return_to_%d", line);
      if (style == 1) return Print(buffer, room, "return to line %d", line);
      return Print(buffer, room, "return to line \\cf9\\ul %d\\cf0\\ul0 ", line);
    }
  }
  Script_FormatCodeAddress(offset, buffer, room);
  return 1;
}

// Tries the memory areas one after another and returns at the first that contains the address.
// Some failures return 0 but still leave a readable text.
int Script_FormatPointer(ScriptContext* ctx, const ScriptValue* value, int room, char* buffer) {
  if (!buffer || room < 40) return 0;
  buffer[0] = 0;
  if (!ctx) ctx = Script_HostContext();
  if (!value || !(value->type & (ST_PTR | ST_REF))) return Print(buffer, room, "<not a pointer>"), 0;
  const TAddr a = value->value;
  if (!a) return Print(buffer, room, "NULL");
  // the evaluation stack
  const TAddr stack = ctx ? TA_FromPtr(ctx->stack) : 0;
  if (ctx && a >= stack && a < stack + TAddr(SCRIPT_STACK_SIZE * sizeof(ScriptValueSlot)))
    return Print(buffer, room, "&BP[%d]", int(int32_t((a - stack) / sizeof(ScriptValueSlot)) - ctx->run.frameBase));
  // the global table
  const TAddr globals = Script_GlobalsAddr();
  if (a >= globals && a < globals + TAddr(SCRIPT_MAX_GLOBALS * sizeof(ScriptVariable))) {
    const int index = int((a - globals) / sizeof(ScriptVariable));
    const ScriptVariable& r = Script_Globals()[index];
    // Unlike Script_FormatValue, an address inside a record is accepted: 8 bytes into the record x
    // gives "&x,offs=+8".
    const int32_t offs = int32_t(a - (globals + TAddr(index) * TAddr(sizeof(ScriptVariable))));
    if (!r.name[0]) return Print(buffer, room, "&var[%d]", index), 0;
    Print(buffer, room, "&%s", r.name);
    if (offs) Append(buffer, room, ",offs=%+d", int(offs));
    return 1;
  }
  // the pointable area: event arguments and CAN message buffers
  const TAddr pointable = Script_PointableAddr();
  if (a == Script_Canvas4FBAddr()) return Print(buffer, room, "&Canvas4FB");
  if (a >= pointable && a < pointable + SCRIPT_POINTABLE_SIZE) {
    const uint32_t off = a - pointable;
    const uint32_t slot = off / sizeof(ScriptValueSlot);
    if (off % sizeof(ScriptValueSlot) == 0 && slot < uint32_t(SCRIPT_EVENT_ARG_SLOTS)) {
      const int n = Print(buffer, room, "EventHandlerArg[%d], ", int(slot));
      const int used = int(std::strlen(buffer));
      const auto* held = Script_Ptr<ScriptValueSlot>(a);
      // The nested call needs 40 bytes of room, and a slot that points to itself is not followed.
      // Slots pointing to each other also come to an end, because each level uses at least 20
      // characters of the room.
      if (n && held && room - used >= 40 && (held->v.type & (ST_PTR | ST_REF)) && held->v.value != a)
        Script_FormatPointer(ctx, &held->v, room - used, buffer + used);
      return 1;
    }
    // The CAN buffers lie directly behind the event argument slots. Only the start of a buffer is
    // shown as a message; other addresses appear as an offset into the area.
    const uint32_t canBase = SCRIPT_EVENT_ARG_SLOTS * sizeof(ScriptValueSlot);
    if (off >= canBase && (off - canBase) % SCRIPT_CANMSG_SIZE == 0 &&
        (off - canBase) / SCRIPT_CANMSG_SIZE < uint32_t(SCRIPT_CAN_RX_BUFFERS)) {
      Print(buffer, room, "CAN:");
      // Writes behind the 4 characters of "CAN:", with the room reduced to match.
      ScriptCan_FormatMessage(ctx, Script_Ptr<ScriptCanMessage>(a), 0, room - 4, buffer + 4, ctx->canStringFormat);
      return 1;
    }
    return Print(buffer, room, "&ptMem[%u]", unsigned(off));
  }
  // the heap
  if (Script_IsHeapAddress(a)) {
    TAddr start = 0;
    int32_t bytes = 0, owner = 0;
    if (!Script_HeapFindAllocation(a, &start, &bytes, &owner)) return Print(buffer, room, "<unresolvable ptr (HEAP)>");
    // An owner in this range is the index of the global variable that holds the block, which
    // supplies the name. The distance from the start of the block, array header included, then
    // gives indices and component.
    if (owner >= 0 && owner < SCRIPT_MAX_GLOBALS) {
      const ScriptVariable& r = Script_Globals()[owner];
      Print(buffer, room, "&%s", r.name[0] ? r.name : "?");
      if (r.kind == SVK_SCALAR || r.kind == SVK_ARRAY)
        Script_FormatArrayIndices(ctx, value->type, &r, room, buffer, int32_t(a - start));
      return 1;
    }
    // Blocks owned by the stack have no variable name, so type and size are shown. Other owners
    // continue with the tests below.
    if (owner == SOWN_STACK)
      return Print(buffer, room, ", %s on stack, %d bytes",
                   Script_TypeShortName(value->type & ~uint32_t(ST_PTR | ST_REF)), int(bytes));
  }
  // the display-variable definitions
  EEP_VarDef* defs = APPL_VarDefs();
  const TAddr defsAt = defs ? TA_FromPtr(defs) : 0;
  if (defs && a >= defsAt && a < defsAt + TAddr(MAX_NR_OF_VARIABLES * sizeof(EEP_VarDef))) {
    const int index = int((a - defsAt) / sizeof(EEP_VarDef));
    if (defs[index].Name[0]) return Print(buffer, room, "&DisplayVarDef[%.40s]", defs[index].Name);
    return Print(buffer, room, "&DisplayVarDef[%d]", index);
  }
  // The result can be 0 with an empty text, when the offset is beyond what
  // Script_FormatReturnAddress accepts.
  if (Script_IsCodeAddress(a)) return Script_FormatReturnAddress(ctx, int32_t(a - Script_CodeAddr()), 0, room, buffer);
  // A reference that fits no area is still described by its type and counts as success, while a
  // pointer is reported as invalid.
  if (value->type & ST_REF) return Print(buffer, room, "%s", Script_TypeShortName(value->type & ~uint32_t(ST_REF)));
  return Print(buffer, room, "<invalid ptr>"), 0;
}
