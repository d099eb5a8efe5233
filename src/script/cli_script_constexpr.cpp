// Constant operands and constant expressions (strictly left to right), and the
// lookup of named constants.
#include <cstring>

#include "base/common_text.h"
#include "model/appl_data.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"

namespace {
// Evaluates constant operands and expressions straight from the script source and resolves
// constant names. Script_EvalConstExpression alternates ReadOperand and Apply, so binary operators
// have no precedence; for parentheses ReadOperand calls back into the evaluator. Names reach
// Script_LookupConstant through Script_ReadConstantOperand. The lookup keeps two file-wide hash
// tables: the built-in one is filled once, the one for user constants grows as const blocks finish
// and must be emptied by Script_ResetConstantIndex before other blocks take their place.
bool IsIntLike(uint32_t t) { return t == STC_INT || t == STC_BOOL || t == STC_COLOR; }
bool IsBitwiseInt(uint32_t t) {
  return IsIntLike(t) || t == STC_BYTE || t == STC_WORD || t == STC_DWORD || t == STC_INT16;
}
bool IsFloating(uint32_t t) { return t == STC_FLOAT || t == STC_DOUBLE; }

void SetFloating(ScriptValue* v, double d, bool asDouble) {
  if (asDouble) {
    // A double does not fit the 32-bit value field, so value holds the address of separate
    // storage; without that storage nothing is written.
    if (Script_EnsureDoubleStorage(v, SOWN_CONST)) Script_StoreDoubleAt(v->value, d);
  } else {
    Script_SetFloat(v, 0);
    float f = float(d);
    std::memcpy(&v->value, &f, 4);
  }
}

const char* kFirmwareDate = __DATE__;
}  // namespace

void Script_SkipOperand(ScriptHost* cursor) {
  Script_SkipBlanks(cursor);
  const char* p = cursor->source;
  p += Script_IdentifierLength(p);
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '(' || *p == '[') {
      char open = *p, close = open == '(' ? ')' : ']';
      int depth = 0;
      // Only the bracket kind that opened is counted, so the [ ] within (a[1]) do not matter. A
      // line end stops the scan, which keeps an unclosed bracket from swallowing the next line.
      do {
        if (*p == open) ++depth;
        if (*p == close) --depth;
        ++p;
      } while (*p && *p != '\r' && *p != '\n' && depth > 0);
    } else if (*p == '.' && Script_IsNameStart(uint8_t(p[1]))) {
      p += 1 + Script_IdentifierLength(p + 1);
    } else {
      break;
    }
  }
  cursor->source = p;
}

int Script_ReadConstantOperand(ScriptHost* cursor, ScriptValue* out, int32_t owner) {
  ScriptCursorMark m = Script_SaveCursor(cursor);
  char c = Script_SkipBlanks(cursor);
  if (Script_ReadNumber(cursor, out)) return 1;
  if (Script_IsStringStart(cursor->source)) return Script_ReadStringConstant(cursor, out, owner);
  if (c == '\'') return Script_ReadCharLiteral(cursor, out);
  if (Script_IsNameStart(uint8_t(c))) {
    char name[44];
    Script_ReadIdentifier(cursor, name, nullptr);
    ScriptValue v = {0, 0};
    if (Script_LookupConstant(cursor->context, name, &v, nullptr)) {
      if (out) {
        *out = v;
      } else {
        // The lookup may have made storage for the value, which nobody else would release when the
        // caller wants none.
        Script_FreeValue(&v);
      }
      return 1;
    }
  }
  // A name that is no constant has been read by now; ReadOperand must find it again to skip it
  // with its subscripts and members.
  Script_RestoreCursor(cursor, m);
  return 0;
}

// One operand: a literal, a constant, a parenthesized expression, a negated
// operand; anything else is skipped and makes the expression not constant.
static bool ReadOperand(ScriptHost* cursor, ScriptValue* v, bool* constant, bool first) {
  // A false return means that no operand could be read. A readable operand without a constant
  // value returns true and clears *constant, so parsing can go on behind it.
  char c = Script_SkipBlanks(cursor);
  ScriptContext* ctx = cursor->context;
  if (c == '#' && cursor->source[1] == '(') c = *++cursor->source;
  if (c == '(') {
    ++cursor->source;
    if (Script_EvalConstExpression(cursor, v) <= 0) *constant = false;
    if (Script_SkipBlanks(cursor) != ')') {
      Script_Error(ctx, IE_MISSING_RPAREN);
      return false;
    }
    ++cursor->source;
    return true;
  }
  if (first && c == '[') {
    ++cursor->source;
    ScriptValue inner = {0, 0};
    Script_EvalConstExpression(cursor, &inner);
    Script_FreeValue(&inner);
    *constant = false;
    if (Script_SkipBlanks(cursor) != ']') {
      Script_Error(ctx, IE_MISSING_RBRACKET);
      return false;
    }
    ++cursor->source;
    return true;
  }
  if (first && c == '&') {
    ++cursor->source;
    Script_SkipOperand(cursor);
    *constant = false;
    return true;
  }
  int kind = 0;
  ScriptCursorMark m = Script_SaveCursor(cursor);
  // 0x1E is the minus in front of an operand. The recursion takes one operand only, so -2+3 is
  // (-2)+3 = 1. On integers the unsigned subtraction wraps: 5 becomes 0xFFFFFFFB and INT32_MIN
  // stays INT32_MIN.
  if (Script_ScanOperator(cursor, 0, &kind, nullptr) == 0x1E) {
    if (!ReadOperand(cursor, v, constant, first)) return false;
    uint32_t t = v->type & ST_ATTR_CLEAR;
    if (IsIntLike(t))
      v->value = 0u - v->value;
    else if (IsFloating(t))
      SetFloating(v, -Script_ValueToDouble(v), t == STC_DOUBLE);
    else
      *constant = false;
    return true;
  }
  Script_RestoreCursor(cursor, m);
  if (Script_ReadConstantOperand(cursor, v, SOWN_CONST)) return true;
  if (!Script_IsNameStart(uint8_t(Script_SkipBlanks(cursor)))) return false;
  Script_SkipOperand(cursor);
  *constant = false;
  return true;
}

// Applies one operator to the value so far; false when the result is no constant.
static bool Apply(ScriptContext* ctx, int32_t op, ScriptValue* a, const ScriptValue* b, bool constantSoFar) {
  uint32_t ta = a->type & ST_ATTR_CLEAR, tb = b->type & ST_ATTR_CLEAR;
  bool ia = IsIntLike(ta), ib = IsIntLike(tb);
  uint32_t x = a->value, y = b->value;
  switch (op) {
    case 0x24: case 0x25: case 0x26:
      if (ia && ib) {
        // Works modulo 2^32 without signed overflow: 0x10000 * 0x10000 is 2^32 in 64 bits and 0
        // once cut. The type of a stays, so a bool on the left gives a bool.
        a->value = op == 0x24 ? x + y : op == 0x25 ? x - y : uint32_t(int64_t(int32_t(x)) * int32_t(y));
        return true;
      }
      if ((ia || IsFloating(ta)) && (ib || IsFloating(tb))) {
        double l = Script_ValueToDouble(a), r = Script_ValueToDouble(b);
        double d = op == 0x24 ? l + r : op == 0x25 ? l - r : l * r;
        bool asDouble = ta == STC_DOUBLE || tb == STC_DOUBLE;
        SetFloating(a, d, asDouble);
        return true;
      }
      return false;
    case 0x27:
      if (!ia || !ib) return false;
      if (y == 0) {
        if (constantSoFar) Script_Error(ctx, IE_DIV_ZERO);
        a->value = 0;
        return true;
      }
      // This quotient, 2^31, does not fit an int32_t and the division would be undefined, so the
      // wrapped result is given directly. Other quotients are cut toward zero: -7 / 2 is -3.
      if (int32_t(x) == INT32_MIN && int32_t(y) == -1)
        a->value = x;
      else
        a->value = uint32_t(int32_t(x) / int32_t(y));
      return true;
    case 0x31: case 0x32: case 0x33: case 0x34: case 0x35:
      if (!IsBitwiseInt(ta) || !IsBitwiseInt(tb)) return false;
      // The count is cut to 5 bits because C++ leaves shifts by 32 or more undefined: 1 << 33
      // gives 2. The right shift fills with zeros as x is unsigned: -1 >> 28 is 15.
      a->value = op == 0x31 ? x & y : op == 0x32 ? x | y : op == 0x33 ? x ^ y : op == 0x34 ? x << (y & 31) : x >> (y & 31);
      return true;
    default:
      return false;
  }
}

// Returns 1 for a constant result, else 0. For 2+3*4, Apply turns v from 2 into 5 and then into
// 20. What out held before is overwritten without being freed.
int Script_EvalConstExpression(ScriptHost* cursor, ScriptValue* out) {
  if (!cursor || !cursor->source) return 0;
  ScriptValue v = {0, 0};
  bool constant = true;
  if (!ReadOperand(cursor, &v, &constant, true)) {
    if (out) *out = v;
    return 0;
  }
  for (;;) {
    const char* before = cursor->source;
    char c = Script_SkipBlanks(cursor);
    if (c == ')' || c == ']') break;
    int kind = 0;
    int32_t op = Script_ScanOperator(cursor, 1, &kind, nullptr);
    if (!op || kind != 2) {
      // An operator that is not binary is left to the caller, so the cursor returns to the place
      // before it.
      if (op) cursor->source = before;
      break;
    }
    ScriptValue r = {0, 0};
    bool rightConstant = true;
    if (!ReadOperand(cursor, &r, &rightConstant, false)) break;
    // Once one side is not constant, Apply is no longer called, so x/0 with a variable x reports
    // no division by zero. The loop still runs on to move the cursor over the rest.
    if (!rightConstant || !constant || !Apply(cursor->context, op, &v, &r, constant)) constant = false;
    Script_FreeValue(&r);
    if (cursor->source == before) break;
  }
  if (out) {
    out->type = 0;
    out->value = 0;
    Script_CopyValue(&v, out, SOWN_CONST);
  }
  Script_FreeValue(&v);
  return constant ? 1 : 0;
}

int32_t Script_ConstIntExpression(ScriptHost* cursor) {
  ScriptValue v = {0, 0};
  int constant = Script_EvalConstExpression(cursor, &v);
  int32_t n = constant > 0 && Script_IsIntegerType(v.type & ST_ATTR_CLEAR) ? int32_t(v.value) : 0;
  Script_FreeValue(&v);
  return n;
}

static bool FirstExactRestNoCase(const char* a, const char* b) { return a[0] == b[0] && CompareNoCase(a, b) == 0; }

namespace {
// The built-in constants by name (first character exact, the rest ignoring
// case), the first row of each name in table order: every name of an
// expression is looked up here.
constexpr int kConstantSlots = 1024;
const ScriptConstant* g_constantSlots[kConstantSlots];
bool g_constantsIndexed;

// Must treat letters exactly as FirstExactRestNoCase does, or equal names would start at different
// slots and be missed. The name must not be empty, as the loop starts at its second character.
uint32_t ConstantSlot(const char* name) {
  uint32_t h = (2166136261u ^ uint8_t(name[0])) * 16777619u;
  for (const char* p = name + 1; *p; ++p) {
    const uint8_t c = uint8_t(*p);
    h = (h ^ uint32_t(c >= 'A' && c <= 'Z' ? c + 32 : c)) * 16777619u;
  }
  return h & (kConstantSlots - 1);
}

// Returns the slot that holds the name, or the free one where the probing ended. It does end,
// because at most half of the slots are filled.
int FindConstantSlot(const char* name) {
  int slot = int(ConstantSlot(name));
  while (g_constantSlots[slot] && !FirstExactRestNoCase(g_constantSlots[slot]->name, name))
    slot = (slot + 1) & (kConstantSlots - 1);
  return slot;
}

const ScriptConstant* FindBuiltinConstant(const char* name) {
  if (!g_constantsIndexed) {
    int rows = 0;
    for (const ScriptConstant* c = kScriptConstants; c->name; ++c) ++rows;
    if (rows > kConstantSlots / 2) {  // no room: compare with every row
      for (const ScriptConstant* c = kScriptConstants; c->name; ++c)
        if (FirstExactRestNoCase(c->name, name)) return c;
      return nullptr;
    }
    for (const ScriptConstant* c = kScriptConstants; c->name; ++c) {
      const int slot = FindConstantSlot(c->name);
      if (!g_constantSlots[slot]) g_constantSlots[slot] = c;
    }
    g_constantsIndexed = true;
  }
  return g_constantSlots[FindConstantSlot(name)];
}
}  // namespace

namespace {
// The records of the user constants in a const block's chain (address and
// name), in order, while the callback returns false; the record where it
// returned true, else 0.
template <typename F>
TAddr WalkConstBlock(const ScriptContext* ctx, int block, F&& f) {
  TAddr rec = Script_CodeAddr() + TAddr(ctx->constBlocks[block]);
  // The count bounds the walk should the next links form a ring.
  for (int guard = 0; Script_IsCodeAddress(rec) && guard < 65536; ++guard) {
    const ScriptConstRecord* r = Script_Ptr<ScriptConstRecord>(rec);
    if (!r || !Script_IsCodeAddress(r->name)) break;
    if (f(rec, static_cast<const char*>(TA_ToPtr(r->name)))) return rec;
    rec = r->next;
  }
  return 0;
}

// The user constants of the finished const blocks of the pass by name, the
// first record of each name in block and chain order, so that a name of an
// expression is not compared with every constant. A block is finished once the
// next one began; the last block may still be read and is walked.
constexpr int kUserSlots = 16384;
// record and name run in parallel, and name counts only where record is not 0. The names point
// into the script's code memory, so the entries hold only as long as that code stays.
struct UserConstants {
  int blocks;  // finished blocks entered
  int entered;
  bool full;  // too many records: every block is walked
  TAddr record[kUserSlots];  // 0 free
  const char* name[kUserSlots];
};
UserConstants g_user;

uint32_t UserSlot(const char* name) {
  uint32_t h = 2166136261u;
  for (const char* p = name; *p; ++p) h = (h ^ uint8_t(*p)) * 16777619u;
  return h & (kUserSlots - 1);
}

uint32_t FindUserSlot(const char* name) {
  uint32_t slot = UserSlot(name);
  while (g_user.record[slot] && std::strcmp(g_user.name[slot], name) != 0) slot = (slot + 1) & (kUserSlots - 1);
  return slot;
}

TAddr FindUserConstant(const ScriptContext* ctx, const char* name) {
  const int blocks = ctx->constBlockCount < SCRIPT_MAX_CONST_BLOCKS ? ctx->constBlockCount : SCRIPT_MAX_CONST_BLOCKS;
  if (blocks <= 0) return 0;
  auto same = [name](TAddr, const char* recordName) { return std::strcmp(recordName, name) == 0; };
  // Resumes where the last lookup stopped, so each finished block is entered once. With 3 blocks,
  // 0 and 1 go into the table and 2 is left to the walk at the end.
  for (; !g_user.full && g_user.blocks < blocks - 1; ++g_user.blocks)
    WalkConstBlock(ctx, g_user.blocks, [](TAddr rec, const char* recordName) {
      const uint32_t slot = FindUserSlot(recordName);
      if (g_user.record[slot]) return false;  // an earlier record keeps the name
      // The limit of 8192 entries leaves free slots for the probing to end at. Returning true
      // stops the walk, and the partly filled table is not consulted again until the reset.
      if (g_user.entered >= kUserSlots / 2) return g_user.full = true;
      g_user.name[slot] = recordName;
      g_user.record[slot] = rec;
      ++g_user.entered;
      return false;
    });
  if (g_user.full) {
    for (int b = 0; b < blocks; ++b)
      if (const TAddr rec = WalkConstBlock(ctx, b, same)) return rec;
    return 0;
  }
  if (const TAddr rec = g_user.record[FindUserSlot(name)]) return rec;
  return WalkConstBlock(ctx, blocks - 1, same);
}
}  // namespace

void Script_ResetConstantIndex() {
  // Clearing record is enough: a name is not read where its record is 0.
  std::memset(g_user.record, 0, sizeof g_user.record);
  g_user.blocks = g_user.entered = 0;
  g_user.full = false;
}

// The first source that knows the name wins, so a user constant cannot replace a built-in one.
// recordOut is written for user constants only. The value in out may own storage, which the caller
// has to free.
int Script_LookupConstant(ScriptContext* ctx, const char* name, ScriptValue* out, TAddr* recordOut) {
  if (!name || !name[0]) return 0;
  ScriptValue v = {0, 0};
  if (std::strcmp(name, "__LINE__") == 0) {
    v = {STC_INT, uint32_t(ctx ? ctx->currentLine : 0)};
  } else if (const ScriptConstant* k = FindBuiltinConstant(name)) {
    v = {k->type, k->value};
  } else if (CompareNoCase(name, "cPI") == 0) {
    v = {STC_FLOAT, 0x40490FDB};
  } else if (CompareNoCase(name, "cTimestampFrequency") == 0) {
    float f = 40000.0f;
    v.type = STC_FLOAT;
    std::memcpy(&v.value, &f, 4);
  } else if (CompareNoCase(name, "cFirmwareCompDate") == 0) {
    if (out) {
      out->type = 0;
      out->value = 0;
      Script_SetString(out, kFirmwareDate, Script_EncodingTypeBits(2), SOWN_CONST);
    }
    return 1;
  } else {
    if (ctx && ctx->compilePass == 1) {
      const TAddr rec = FindUserConstant(ctx, name);
      if (rec) {
        const ScriptConstRecord* r = Script_Ptr<ScriptConstRecord>(rec);
        if (recordOut) *recordOut = rec;
        if (out) {
          out->type = 0;
          out->value = 0;
          // An array is handed out as it stands and still refers to the record's data; other
          // values are copied so that freeing them leaves the record alone.
          if (r->value.type & ST_ARRAY_MASK)
            *out = r->value;
          else
            Script_CopyValue(&r->value, out, SOWN_CONST);
        }
        return 1;
      }
    }
    ScriptSymbol* s = Script_FindSymbol(ctx, 0, name);
    uint32_t t = s ? s->flags & 0xFF : 0;
    if (!s || s->scope != 0 || !(s->flags & SSYM_CONSTANT) || (s->flags & (ST_ARRAY_MASK | ST_REF | ST_PTR)) ||
        (t != STC_INT && t != STC_FLOAT))
      return 0;
    v = {t, s->constValue};
  }
  if (out) *out = v;
  return 1;
}

// 0x80000000 stands for an unknown name and for a constant that is not an integer, so a constant
// with that very value looks the same.
int32_t Script_ConstantAsInt(ScriptContext* ctx, const char* name) {
  ScriptValue v = {0, 0};
  if (!Script_LookupConstant(ctx, name, &v, nullptr)) return int32_t(0x80000000u);
  int32_t n = Script_IsIntegerType(v.type & ST_ATTR_CLEAR) ? int32_t(v.value) : int32_t(0x80000000u);
  Script_FreeValue(&v);
  return n;
}

// Compares no more than the first two characters of the prefix; an empty prefix fits every name.
// Of several constants with the value, the first row is returned.
const char* Script_ConstantName(uint32_t value, const char* prefix) {
  if (!prefix) return nullptr;
  int n = StrLenBounded(prefix, 2);
  for (const ScriptConstant* c = kScriptConstants; c->name; ++c)
    if (c->value == value && std::strncmp(c->name, prefix, size_t(n)) == 0) return c->name;
  return nullptr;
}
