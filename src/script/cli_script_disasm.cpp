/*
 * Turns one bytecode instruction at a time into a line of text, and finds where the following
 * instruction starts. Both entry points reduce the code pointer to a bounds-checked view and take
 * the length from the keyword table. The disassembler then writes the address and hex bytes,
 * builds the mnemonic in a second buffer and joins the two at a text column. A static function
 * scope is carried from one call to the next, so frame slots get names when a function is
 * disassembled in order from its header.
 */
#include "script/cli_script_disasm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"

namespace {
// Every read of an instruction stays inside the code area.
struct Code {
  // Must point at the same position as offset: Byte checks the range through offset but reads
  // through this pointer.
  const uint8_t* at;
  int32_t offset;  // from the start of the code area
  uint8_t Byte(int32_t k) const {
    // A position outside the area reads as 0, so an instruction cut off by the end of the area
    // decodes as if zeros followed it.
    return k >= 0 && uint32_t(offset) + uint32_t(k) < SCRIPT_CODE_SIZE ? at[k] : 0;
  }
  uint32_t U16(int32_t k) const { return uint32_t(Byte(k)) | uint32_t(Byte(k + 1)) << 8; }
  // The cast through int16_t extends the sign: bytes FE FF give 0xFFFE, which becomes -2.
  int32_t S16(int32_t k) const { return int16_t(U16(k)); }
  uint32_t U24(int32_t k) const { return U16(k) | uint32_t(Byte(k + 2)) << 16; }
  uint32_t U32(int32_t k) const { return U16(k) | U16(k + 2) << 16; }
  // Characters from k on, at most n, up to a zero byte.
  void Text(int32_t k, int32_t n, char* out, int size) const {
    int i = 0;
    // The size includes the terminator, so size 12 with n 10 copies up to 10 characters. A zero or
    // negative n copies nothing, which lets callers subtract header bytes from a length byte
    // without checking the result first.
    for (; i < n && i + 1 < size && Byte(k + i); ++i) out[i] = char(Byte(k + i));
    out[i] = 0;
  }
};

// Half-open range: the address just past the area is rejected, and that is what ends a walk.
bool InCodeArea(const uint8_t* p) {
  const uint8_t* area = Script_CodeArea();
  return p && p >= area && p < area + SCRIPT_CODE_SIZE;
}

// Operand bytes of the instruction by the keyword table's rule; -1 for a
// declaration block of length 0 (the end of the code).
int32_t OperandLength(const Code& c) {
  const ScriptKeyword* row = Script_DispatchRow(c.Byte(0));
  int32_t n = row->operandLength;
  if (row->encoding & KWE_LEN8) {
    // The stored length counts its own byte but not the opcode: a value of 5 means operands in
    // bytes 1 to 5 and the next instruction at byte 6.
    n = c.Byte(1);
  } else if (row->encoding & KWE_LEN16) {
    n = int32_t(c.U16(1));
    if (n == 0) return -1;
  } else if (n > 0 && row->members) {
    // The opcode's fixed length is a default that a longer member replaces. Bit 7 is masked off
    // because it marks a write and is not part of the member token.
    const ScriptKeyword* m = Script_FindMemberByToken(row->members, c.Byte(1) & 0x7F);
    if (m && m->operandLength > 1) n = m->operandLength;
  }
  // An access may carry one more byte for increment or decrement. The two characters have the
  // values 0x21 and 0x22, the same as the INC and DEC opcodes, so such a byte directly after the
  // operands is always taken as part of this instruction.
  if ((row->encoding & KWE_INCDEC_SUFFIX) && (c.Byte(1 + n) == '!' || c.Byte(1 + n) == '"')) ++n;
  return n;
}

// The text under construction: bounded, always terminated.
struct Line {
  char* text;
  int size;
  int Length() const { return int(std::strlen(text)); }
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // Appends at the current terminator, so the buffer must hold a terminated string before the
    // first call. Text that doesn't fit is cut, and a full buffer ignores further calls.
    const int used = Length();
    if (used >= size - 1) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + used, size_t(size - used), format, args);
    va_end(args);
  }
};

// The procedure or function whose header was disassembled last, for local names.
int32_t g_functionScope = 0;

const char* GlobalName(int32_t index, char* scratch, int size) {
  if (index >= 0 && index < SCRIPT_MAX_GLOBALS && Script_Globals()[index].name[0]) return Script_Globals()[index].name;
  std::snprintf(scratch, size_t(size), "VAR#%d??", int(index));
  return scratch;
}

// The name of a frame slot of the current function, null when unknown.
const char* LocalName(int32_t offset) {
  // Scope 0 means that no function header is in effect, so no frame slot can be named.
  if (!g_functionScope) return nullptr;
  int i = 0;
  while (const ScriptSymbol* s = Script_NextSymbol(&i))
    if (s->scope == g_functionScope && Script_SymbolIsVariable(s) && s->value == offset) return s->name;
  return nullptr;
}

// The variable a 24-bit slot of a component access names.
void SlotName(int32_t slot, char* out, int size) {
  // Bit 15 marks a frame slot; without it the slot is a global index. The low 15 bits are a signed
  // offset with bit 14 as the sign: 0x8003 is BP[3], while 0xFFFE leaves 0x7FFE, and 32766 - 32768
  // gives BP[-2].
  if (slot & 0x8000) {
    int32_t offset = slot & 0x7FFF;
    if (offset & 0x4000) offset -= 0x8000;
    const char* name = LocalName(offset);
    if (name) StrCopyBounded(out, name, size_t(size));
    else std::snprintf(out, size_t(size), "BP[%d]??", int(offset));
    return;
  }
  char scratch[24];
  StrCopyBounded(out, GlobalName(slot, scratch, int(sizeof scratch)), size_t(size));
}

// Decodes the slot as SlotName does, but returns the type that PathAccess needs to name
// components. A result of 0 means unknown, and the path then falls back to component numbers.
uint32_t SlotType(int32_t slot) {
  if (slot & 0x8000) {
    int32_t offset = slot & 0x7FFF;
    if (offset & 0x4000) offset -= 0x8000;
    int i = 0;
    while (const ScriptSymbol* s = Script_NextSymbol(&i))
      if (s->scope == g_functionScope && Script_SymbolIsVariable(s) && s->value == offset) return s->flags;
    return 0;
  }
  if (slot < 0 || slot >= SCRIPT_MAX_GLOBALS) return 0;
  const ScriptVariable& v = Script_Globals()[slot];
  // The declared type wins; a variable without one is described by the type of the value it holds
  // at the moment, so the same code can show different component names later.
  return v.declaredType ? v.declaredType : v.value.type;
}

const char* ComponentName(uint32_t structType, int32_t index) {
  // Array, pointer and reference bits are stripped along with the attributes, so an array of a
  // structure or a pointer to it finds the descriptor of the structure itself.
  ScriptTypeDesc* d = Script_GetTypeDescriptor(structType & ST_ATTR_CLEAR & ~(ST_ARRAY_MASK | ST_PTR | ST_REF));
  if (!d || index < 0 || uint32_t(index) >= d->count) return nullptr;
  const char* name = static_cast<const char*>(TA_ToPtr(Script_DescComponents(d)[index].name));
  return name && name[0] ? name : nullptr;
}

uint32_t ComponentType(uint32_t structType, int32_t index) {
  ScriptTypeDesc* d = Script_GetTypeDescriptor(structType & ST_ATTR_CLEAR & ~(ST_ARRAY_MASK | ST_PTR | ST_REF));
  if (!d || index < 0 || uint32_t(index) >= d->count) return 0;
  return Script_DescComponents(d)[index].type;
}

// READ, WRITE, GET_ADDR, CALL, RCONST: the variable and its component path.
void PathAccess(const Code& c, int32_t n, Line& line) {
  static const char* const kNames[] = {"READ ", "WRITE ", "GET_ADDR ", "CALL ", "RCONST "};
  const uint8_t op = c.Byte(0);
  // The table is indexed from opcode 0x17, so this method may be called for 0x17 to 0x1B and no
  // other opcode.
  line.Add("%s", kNames[op - 0x17]);
  const int32_t length = c.Byte(1);
  const int32_t slot = int32_t(c.U24(2));
  uint32_t type = 0;
  if (op == 0x1B) {
    const ScriptSymbol* s = slot >= 0 && uint32_t(slot) < SCRIPT_CODE_SIZE ? Script_FindCallableByValue(slot) : nullptr;
    line.Add("%s", uint32_t(slot) >= SCRIPT_CODE_SIZE ? "<illegal>" : s && s->name[0] ? s->name : "<noname>");
    // For RCONST the slot is a code offset, not a variable. The whole record has to fit into the
    // code area before its type is read; otherwise the type stays 0 and components appear as
    // numbers.
    const auto* record = uint32_t(slot) + sizeof(ScriptConstRecord) <= SCRIPT_CODE_SIZE
                             ? reinterpret_cast<const ScriptConstRecord*>(Script_CodeArea() + slot)
                             : nullptr;
    type = record ? record->value.type : 0;
  } else {
    char name[48];
    SlotName(slot, name, int(sizeof name));
    line.Add("%s", name);
    type = SlotType(slot);
  }
  // Bytes 2 to 4 hold the slot, so the path starts at 5. The length byte counts itself, which
  // makes the byte at index length the last one of the path: a length of 6 leaves two path bytes,
  // 5 and 6.
  for (int32_t k = 5; k <= length; ++k) {
    const uint8_t b = c.Byte(k);
    if (b == 254) {
      line.Add(" []");
      // After an index the type is that of one element, so the next path byte is looked up in the
      // element's structure.
      type &= ~uint32_t(ST_ARRAY_MASK);
    } else if (b >= 240) {
      if (b - 240 < 3) line.Add(".%s", kScriptArrayFunctions[b - 240].name);
      else line.Add(".PMF[%d]", b - 240);
    } else if (b >= 224) {
      const char* name = ComponentName(STC_ARRAYHEADER, b - 224);
      if (name) line.Add(".%s", name);
      else line.Add(".%d", b - 224);
    } else {
      const char* name = ComponentName(type, b);
      if (name) line.Add(".%s", name);
      else line.Add(".%d", b);
      // Steps into the chosen component, so that the next byte is resolved against its type. This
      // must come after the name lookup, which still needs the enclosing type.
      type = ComponentType(type, b);
    }
  }
  // OperandLength adds one when it finds a suffix, so n exceeds the stored length exactly when
  // that byte belongs to this instruction.
  if (n > length) {
    const uint8_t suffix = c.Byte(length + 1);
    if (suffix == '!') line.Add(" : INC");
    if (suffix == '"') line.Add(" : DEC");
  }
}

// local(...), var(...): the names of the declaration records.
void DeclarationBlock(const Code& c, int32_t n, Line& line) {
  line.Add("%s(", c.Byte(0) == 0xC7 ? "local" : "var");
  bool first = true;
  // Records start at byte 4, after the opcode, the 16-bit length and one more byte. The block
  // occupies n + 1 bytes including the opcode, and a record that doesn't fit completely is not
  // read.
  for (int32_t k = 4; k + int32_t(sizeof(ScriptDeclaration)) <= n + 1; k += int32_t(sizeof(ScriptDeclaration))) {
    const uint32_t type = c.U32(k);
    // A type with its top bit set ends the list before the block's length does.
    if (int32_t(type) < 0) break;
    const uint32_t nameAt = c.U32(k + 20);
    if (!first) line.Add(",");
    first = false;
    // The name field is a code address, not an offset. Zero stands for an unnamed entry, shown by
    // its type instead.
    if (!nameAt) {
      line.Add("%s", Script_TypeShortName(type));
    } else if (!Script_IsCodeAddress(nameAt)) {
      line.Add("*ILLEGAL*");
    } else {
      Code text{Script_CodeArea() + (nameAt - Script_CodeAddr()), int32_t(nameAt - Script_CodeAddr())};
      char name[12];
      text.Text(0, 10, name, int(sizeof name));
      line.Add("%s", name);
    }
  }
  line.Add(")");
}

void ConstBlock(const Code& c, int32_t n, Line& line) {
  line.Add("const(");
  // End of the block as an offset from the start of the code area; the extra 1 is the opcode byte.
  const uint32_t blockEnd = uint32_t(c.offset) + uint32_t(n) + 1;
  uint32_t at = uint32_t(c.offset) + 4;
  for (int count = 0; at + sizeof(ScriptConstRecord) <= blockEnd && at + sizeof(ScriptConstRecord) <= SCRIPT_CODE_SIZE &&
                      count < 1000;
       ++count) {
    const auto* r = reinterpret_cast<const ScriptConstRecord*>(Script_CodeArea() + at);
    if (count) line.Add(",");
    if (Script_IsCodeAddress(r->name)) {
      Code text{Script_CodeArea() + (r->name - Script_CodeAddr()), int32_t(r->name - Script_CodeAddr())};
      char name[12];
      text.Text(0, 10, name, int(sizeof name));
      line.Add("%s", name);
    } else {
      line.Add("*ILLEGAL*");
    }
    // Records form a chain through code addresses. Following only links that lead forward keeps a
    // damaged chain from looping; the count limit in the loop bounds the work as well.
    if (!Script_IsCodeAddress(r->next) || r->next - Script_CodeAddr() <= at) break;
    at = r->next - Script_CodeAddr();
  }
  line.Add(")");
}

void TypedefBlock(const Code& c, Line& line) {
  // The block's contents start at byte 4 and the name's address lies 12 bytes into them.
  const uint32_t nameAt = c.U32(4 + 12);
  char name[44] = "";
  if (Script_IsCodeAddress(nameAt)) {
    Code text{Script_CodeArea() + (nameAt - Script_CodeAddr()), int32_t(nameAt - Script_CodeAddr())};
    text.Text(0, 40, name, int(sizeof name));
  }
  if (name[0]) line.Add("typedef(\"%s\")", name);
  else line.Add("typedef(unnamed!)");
}

// 0xD9: display elements, pages, variables and the page diagram.
void DisplayObject(const Code& c, Line& line) {
  const int32_t length = c.Byte(1);
  const uint8_t member = c.Byte(2);
  const ScriptKeyword* row = Script_DispatchRow(0xD9);
  // Member 0x14 is followed by a path through nested keyword tables. The other members are
  // followed by plain text, handled further down.
  if ((member & 0x7F) == 0x14) {
    bool write = false;
    // The write mark may sit on any byte of the path, so all of them are checked before the prefix
    // is printed.
    for (int32_t k = 2; k <= length; ++k) write = write || (c.Byte(k) & 0x80);
    line.Add("%sdisplay", write ? "WR " : "");
    const ScriptKeyword* table = row->members;
    for (int32_t k = 2; k <= length && table; ++k) {
      const ScriptKeyword* m = Script_FindMemberByToken(table, c.Byte(k) & 0x7F);
      if (!m) {
        line.Add(".#%d", c.Byte(k) & 0x7F);
        break;
      }
      line.Add(".%s", m->name);
      // Descends one level. A member without a table of its own ends the loop, even if path bytes
      // remain.
      table = m->members;
    }
    return;
  }
  const ScriptKeyword* m = Script_FindMemberByToken(row->members, member & 0x7F);
  line.Add("%sdisplay.%s", (member & 0x80) ? "WR " : "", m ? m->name : "");
  char text[48];
  // The length byte counts itself and the member byte: a length of 6 leaves 4 characters, in bytes
  // 3 to 6.
  c.Text(3, length - 2, text, int(sizeof text));
  line.Add("%s%s", m && m->name[0] && text[0] ? "." : "", text);
}

void Namespace(const Code& c, const ScriptKeyword* row, Line& line) {
  const uint8_t memberByte = c.Byte(1);
  const ScriptKeyword* m = Script_FindMemberByToken(row->members, memberByte & 0x7F);
  if (m) line.Add(".%s", m->name);
  else line.Add(".#%d", memberByte & 0x7F);
  // A member that returns a structure and has more than one operand byte uses the second one to
  // pick a component of that result.
  if (m && m->operandLength > 1 && m->resultType) {
    const char* component = ComponentName(m->resultType, c.Byte(2));
    if (component) line.Add(".%s", component);
  }
  if (memberByte & 0x80) line.Add(" (WR)");
  else if (m && (m->flags & KWF_VALUE)) line.Add(" (rd)");
}

void Mnemonic(ScriptContext* ctx, const Code& c, int32_t n, Line& line) {
  static const char* const kOperators[] = {"ADD",     "SUBTRACT", "MULTIPLY", "DIVIDE",  "DIV_MODULO", "COMP >=",
                                           "COMP <=", "COMP ==",  "COMP <>",  "COMP >",  "COMP <",     "BOOL_AND",
                                           "BOOL_OR", "BIT_AND",  "BIT_OR",   "EXOR",    "SHL",        "SHR"};
  static const char* const kConversions[] = {"CONV INT", "CONV FLOAT", "CONV STRING",
                                             "CONV BYTE", "CONV WORD", "CONV DWORD"};
  static const char* const kTextFunctions[] = {"atoi",    "itoa",    "atof",     "ftoa",         "strpos",
                                               "strpos2", "stripos", "strrpos",  "strripos",     "substr",
                                               "ParseInteger", "ParseFloat", "ParseHexString", "ParseBinaryString"};
  const uint8_t op = c.Byte(0);
  char name[48];
  int32_t localOffset = 0;
  bool local = false;
  switch (op) {
    case 0x01: {
      // The label's length byte counts itself, so a value of 5 means 4 characters; names are cut
      // at 10.
      c.Text(2, c.Byte(1) - 1 < 10 ? c.Byte(1) - 1 : 10, name, int(sizeof name));
      line.Add("LABEL \"%s\"", name);
      break;
    }
    case 0x02: line.Add("NOP"); break;
    case 0x04: line.Add("JUMP 0x%04X", unsigned(c.U24(1))); break;
    case 0x06: line.Add("POPJZ 0x%06lX", static_cast<unsigned long>(c.U24(1))); break;
    case 0x13: line.Add("PUSH %s", GlobalName(c.S16(1), name, int(sizeof name))); break;
    case 0x14: line.Add("PUSH %s", GlobalName(int8_t(c.Byte(1)), name, int(sizeof name))); break;
    case 0x15: line.Add("ASSIGN %s", GlobalName(c.S16(1), name, int(sizeof name))); break;
    case 0x16: line.Add("ASSIGN %s", GlobalName(c.Byte(1), name, int(sizeof name))); break;
    case 0x17: case 0x18: case 0x19: case 0x1A: case 0x1B: PathAccess(c, n, line); break;
    case 0x1C: line.Add("PUSH &%s", GlobalName(c.S16(1), name, int(sizeof name))); break;
    case 0x21: line.Add("INC  %s", GlobalName(c.S16(1), name, int(sizeof name))); break;
    case 0x22: line.Add("DEC  %s", GlobalName(c.S16(1), name, int(sizeof name))); break;
    case 0x1D: {
      // The same signed 15-bit frame offset as in SlotName, here without a test of bit 15 because
      // the opcode already implies a frame slot.
      int32_t o = int32_t(c.U16(1) & 0x7FFF);
      if (o & 0x4000) o -= 0x8000;
      line.Add("PUSH &BP[%d]", int(o));
      local = true;
      localOffset = o;
      break;
    }
    case 0x1E: line.Add("U_MINUS"); break;
    case 0x1F: line.Add("NOT"); break;
    case 0x40: case 0x41: case 0x42: case 0x43:
      line.Add("PUSH BP[%d]", op - 0x40);
      local = true;
      localOffset = op - 0x40;
      break;
    case 0x44: case 0x45: case 0x46: case 0x47:
      line.Add("POP  BP[%d]", op - 0x44);
      local = true;
      localOffset = op - 0x44;
      break;
    case 0x4A: case 0x4B: case 0x4C: case 0x4D: {
      // Odd opcodes of this group address below the frame base: 0x4B with operand 3 is shown as
      // "PUSH BP[-3]".
      const bool negative = op & 1;
      line.Add("%s BP[%s%d]", op < 0x4C ? "PUSH" : "POP ", negative ? "-" : "", c.Byte(1));
      local = true;
      localOffset = negative ? -int32_t(c.Byte(1)) : int32_t(c.Byte(1));
      break;
    }
    case 0x50: line.Add("TYPECAST <%s>", Script_TypeName(c.U32(1))); break;
    case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: line.Add("%s", kConversions[op - 0x51]); break;
    case 0x57: line.Add("CONV %s,%d", Script_TypeName(c.U32(1)), c.Byte(5)); break;
    case 0x60: case 0x61: case 0x62: case 0x63: {
      static const char* const kPrefix[] = {"", "d", "a", "u"};
      char text[48], quoted[100];
      // Two is taken off the length byte to get the text length. The display is cut at 40
      // characters, and ".." shows that more follow.
      const int32_t length = c.Byte(1) - 2;
      c.Text(2, length < 40 ? length : 40, text, int(sizeof text));
      Script_QuoteString(text, quoted, int(sizeof quoted));
      line.Add("PUSH %s%s%s", kPrefix[op - 0x60], quoted, length > 40 ? ".." : "");
      break;
    }
    case 0x64: case 0x65: {
      const ScriptValue v{op == 0x64 ? uint32_t(STC_COLOR) : uint32_t(STC_BOOL), c.U32(1)};
      char text[48];
      Script_FormatSimpleValue(&v, text, int(sizeof text), 0);
      line.Add("PUSH %s", text);
      break;
    }
    case 0x66: {
      // The type comes first and the value second here, whereas 0x7B stores the value first and
      // the type at byte 5.
      const ScriptValue v{c.U32(1), c.U32(5)};
      char text[100];
      Script_FormatPointer(ctx, &v, int(sizeof text), text);
      line.Add("PUSH %s", text);
      break;
    }
    case 0x70: case 0x74: {
      const char* kind = op == 0x70 ? "PROC" : "FUNC";
      // The symbol is found by the header's own offset. Its scope becomes the current one, so the
      // frame slots in the lines that follow can be named; an unknown header clears it, which
      // prevents names from the previous function being shown.
      const ScriptSymbol* s = Script_FindCallableByValue(c.offset);
      if (s && (s->flags & SSYM_CALLABLE)) {
        line.Add("%s(%s,#%d,end=0x%04X)", kind, s->name, int(s->scope), unsigned(c.offset + int32_t(c.U16(1))));
        g_functionScope = s->scope;
      } else {
        line.Add("%s(anonymous)", kind);
        g_functionScope = 0;
      }
      break;
    }
    case 0x71: line.Add("ENDPROC"); g_functionScope = 0; break;
    case 0x75: line.Add("ENDFUNC"); g_functionScope = 0; break;
    case 0x72: line.Add("RETPROC"); break;
    case 0x76: line.Add("RETFUNC"); break;
    case 0x73: case 0x77: {
      const char* kind = op == 0x73 ? "PROC" : "FUNC";
      const int32_t target = int32_t(c.U24(1));
      const ScriptSymbol* s = Script_FindCallableByValue(target);
      if (s && (s->flags & SSYM_CALLABLE)) line.Add("CALL %s %s", kind, s->name);
      else line.Add("CALL %s 0x%06lX", kind, static_cast<unsigned long>(target));
      break;
    }
    case 0x78: line.Add("POP (%d)", c.Byte(1)); break;
    case 0x79: line.Add("POP (1)"); break;
    case 0x7A: line.Add("PUSH ADDR 0x%06lX", static_cast<unsigned long>(c.U24(1))); break;
    case 0x7B: line.Add("PUSH %s 0x%08X", Script_TypeShortName(c.U32(5)), unsigned(c.U32(1))); break;
    case 0x89:
      // Case distances are signed and count from the start of this instruction: at 0x0100 a
      // distance of 0x20 is shown as 0x0120.
      line.Add("case #%ld,0x%04X", long(int32_t(c.U32(3))), unsigned(c.offset + c.S16(1)));
      break;
    case 0x8A:
      line.Add("case #%ld to #%ld,0x%04X", long(int32_t(c.U32(3))), long(int32_t(c.U32(7))),
               unsigned(c.offset + c.S16(1)));
      break;
    case 0x8B: {
      char text[48];
      // The length byte covers itself and the two distance bytes, so the text is 3 shorter and
      // starts at byte 4.
      c.Text(4, c.Byte(1) - 3, text, 41);
      line.Add("case \"%s\",0x%04X", text, unsigned(c.offset + c.S16(2)));
      break;
    }
    case 0x8C: line.Add("case_else 0x%04X", unsigned(c.offset + c.S16(1))); break;
    case 0x91:
      line.Add("FOR_TO %s,0x%06lX", GlobalName(int32_t(c.U16(1)), name, int(sizeof name)),
               static_cast<unsigned long>(c.U24(3)));
      break;
    case 0xAD:
      if (c.Byte(1) < 14) line.Add("%s", kTextFunctions[c.Byte(1)]);
      else line.Add("str3_0x%02X", c.Byte(1));
      break;
    case 0xC0: line.Add("PUSH ZERO"); break;
    case 0xC1: line.Add("PUSH ONE"); break;
    case 0xC2: line.Add("PUSH %d", int(int8_t(c.Byte(1)))); break;
    case 0xC3: line.Add("PUSH %d", int(c.S16(1))); break;
    case 0xC4: line.Add("PUSH %d", int(int32_t(c.U32(1)))); break;
    case 0xC5: {
      const uint32_t bits = c.U32(1);
      float f;
      // Copies the bit pattern, since a conversion would change the value and the operand may be
      // unaligned.
      std::memcpy(&f, &bits, 4);
      line.Add("PUSH %f", double(f));
      break;
    }
    case 0xC6: {
      const uint64_t bits = uint64_t(c.U32(1)) | uint64_t(c.U32(5)) << 32;
      double d;
      std::memcpy(&d, &bits, 8);
      line.Add("PUSH %lf", d);
      break;
    }
    case 0xC7: case 0xCC: case 0xCA: case 0xCE:
      // Records in these blocks are read as aligned structures, so the block must start at a
      // multiple of 4. Fewer than 8 bytes in total leave no room for contents.
      if ((c.offset & 3) || n + 1 < 8) line.Add("misaligned!");
      else if (op == 0xCA) TypedefBlock(c, line);
      else if (op == 0xCE) ConstBlock(c, n, line);
      else DeclarationBlock(c, n, line);
      break;
    case 0xD9: DisplayObject(c, line); break;
    default: {
      // Eighteen consecutive opcodes share the operator table: 0x24 is ADD and 0x35, index 17, is
      // SHR.
      if (op >= 0x24 && op <= 0x35) {
        line.Add("%s", kOperators[op - 0x24]);
        break;
      }
      const ScriptKeyword* row = Script_DispatchRow(op);
      // The dispatch row may carry a different token than the opcode, and then its name doesn't
      // apply; the raw opcode is shown instead.
      if (row->token == op && row->name[0]) line.Add("%s", row->name);
      else line.Add("NoNameToken%02X", op);
      if (row->token == op && row->members && row->operandLength > 0) Namespace(c, row, line);
      if (row->encoding & KWE_SHOW_S16) line.Add(" %d", int(c.S16(1)));
      if (row->encoding & KWE_SHOW_ADDR24) line.Add(" 0x%06lX", static_cast<unsigned long>(c.U24(1)));
      break;
    }
  }
  if (local) {
    if (const char* localName = LocalName(localOffset)) {
      while (line.Length() < 11 && line.Length() < line.size - 1) line.Add(" ");
      // Space left without the terminator. The name needs 3 more characters for " ; "; when it is
      // cut, 5 are reserved for " ; " and "..", so 12 free characters show the first 7 of the
      // name.
      const int room = line.size - 1 - line.Length();
      const int need = 3 + int(std::strlen(localName));
      if (need <= room) {
        line.Add(" ; %s", localName);
      } else if (room > 5) {
        line.Add(" ; %.*s..", room - 5, localName);
      }
    }
  }
}
}  // namespace

const uint8_t* Script_NextInstruction(const uint8_t* code) {
  if (!InCodeArea(code)) return nullptr;
  const Code c{code, int32_t(code - Script_CodeArea())};
  const int32_t n = OperandLength(c);
  const uint8_t* end = Script_CodeArea() + SCRIPT_CODE_SIZE;
  // An instruction that reaches or passes the end yields the end pointer. Passing that pointer in
  // again returns null, so a loop over instructions terminates.
  if (n < 0 || n + 1 >= end - code) return end;
  return code + 1 + n;
}

int Script_DisassembleInstruction(ScriptContext* ctx, const uint8_t* code, int width, int bufferSize, char* buffer) {
  if (!buffer || bufferSize < 40 || !InCodeArea(code)) {
    if (buffer && bufferSize > 0) buffer[0] = 0;
    return 0;
  }
  const int size = bufferSize < 255 ? bufferSize : 255;
  // Also gives Line::Add the terminated empty string it starts from.
  std::memset(buffer, 0, size_t(size));
  const Code c{code, int32_t(code - Script_CodeArea())};
  int32_t n = OperandLength(c);
  // The end-of-code block has no usable length, so its opcode and two length bytes are shown and 3
  // is returned. Script_NextInstruction goes to the end of the area for the same block.
  if (n < 0) n = 2;
  Line line{buffer, size};
  line.Add("0x%04X: ", unsigned(c.offset));
  const int32_t inArea = int32_t(SCRIPT_CODE_SIZE) - c.offset;
  // The returned length is clipped to the area but not to the 80 bytes shown in hex.
  const int32_t bytes = n + 1 < inArea ? n + 1 : inArea;
  for (int32_t k = 0; k < bytes && k < 80; ++k) line.Add("%02X ", c.Byte(k));
  // A width of 80 puts the mnemonic at column 41 and a width of 40 at column 21. For 30 the
  // formula gives 16, which is raised to 20. Longer hex output pushes the mnemonic further right.
  int column = (width - 40) / 2 + 21;
  if (column < 20) column = 20;
  while (line.Length() < column && line.Length() < size - 1) line.Add(" ");
  char mnemonic[256] = "";
  Line text{mnemonic, int(sizeof mnemonic)};
  Mnemonic(ctx, c, n, text);
  // The mnemonic is added whole or not at all, so a narrow buffer never shows a misleading
  // fragment of it.
  if (line.Length() + int(std::strlen(mnemonic)) < size) line.Add("%s", mnemonic);
  return int(bytes);
}
