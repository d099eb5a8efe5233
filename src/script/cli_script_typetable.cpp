// The type table: built-in and library descriptors, user types in typedef
// blocks of the code area, and lookups by code, name and component.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "display/disp_table.h"
#include "model/appl_data.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "script/canvas.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_paths.h"
#include "script/cli_script_values.h"
#include "script/script_table.h"

namespace {
// dim is the element count, or the bit count of a bit field; dim2 the bit
// position of a bit field or the member size behind an access function.
struct ComponentRow {
  // Copied into the store by Store(). Script_FindComponent matches it case-sensitively.
  const char* name;
  uint32_t type;
  uint32_t offset;
  int32_t dim;
  // Selects the function that Script_CallAccess runs for this member; rows that carry 0 describe
  // data lying at their offset.
  uint32_t access;
  int32_t dim2 = 0;
};

struct TypeRow {
  uint32_t code;
  uint32_t size;
  const char* name;
  // Index into kHooks; 0 stands for a type without a hook.
  uint32_t hook;
  bool inTable;  // int16 and int64 have descriptors but no table entry
  const ComponentRow* components;
  int rows;
  // The larger of room and rows becomes the count of the descriptor. Reserved rows stay zeroed,
  // and a row whose name is 0 ends a search.
  uint32_t room = 0;  // component count declared when above the rows given
};

// Both members go through access functions; the two words, type at 0 and value at 4, make up the 8
// bytes of the type.
const ComponentRow kVariantComponents[] = {
    {"type", STC_INT, 0, 0, SACCESS_VARIANT_TYPE},
    {"value", STC_ANY, 4, 0, SACCESS_VARIANT_VALUE},
};

// Describes the 64 bytes in front of the array data. size and len hold three dimensions each: size
// fills bytes 4 to 15, len bytes 16 to 27, and fifo_mode follows at 28.
const ComponentRow kArrayHeaderComponents[] = {
    {"type", STC_INT, 0, 0, SACCESS_ARRAY_HEADER},
    {"size", STC_INT | ST_ARRAY1, 4, 3, SACCESS_ARRAY_HEADER},
    {"len", STC_INT | ST_ARRAY1, 16, 3, SACCESS_ARRAY_HEADER},
    {"fifo_mode", STC_INT, 28, 0, SACCESS_ARRAY_HEADER},
    {"fifo_head", STC_INT, 32, 0, SACCESS_ARRAY_HEADER},
    {"fifo_tail", STC_INT, 36, 0, SACCESS_ARRAY_HEADER},
    {"unix_time", STC_INT64, 48, 0, SACCESS_ARRAY_HEADER},
    {"t_sample", STC_FLOAT, 56, 0, SACCESS_ARRAY_HEADER},
};

const ComponentRow kScreenCellComponents[] = {
    {"bChar", STC_BYTE, 0, 0, 0},      {"bFlags", STC_BYTE, 1, 0, 0},     {"bFontNr", STC_BYTE, 2, 0, 0},
    {"bZoom", STC_BYTE, 3, 0, 0},      {"fg_color", STC_WORD, 4, 0, 0},   {"bg_color", STC_WORD, 6, 0, 0},
};

const ComponentRow kMessageComponents[] = {
    {"receiver", STC_INT, 0, 0, 0}, {"sender", STC_INT, 4, 0, 0}, {"msg", STC_INT, 8, 0, 0},
    {"param1", STC_INT, 12, 0, 0},  {"param2", STC_INT, 16, 0, 0}, {"param3", STC_INT, 20, 0, 0},
};

// Rows need not follow the offsets: user takes the 8 bytes from 12 to 19, and ts_next lies behind
// it at 24, which closes the 28 bytes of the type.
const ComponentRow kTimerComponents[] = {
    {"period_ticks", STC_DWORD, 0, 0, 0}, {"ts_next", STC_DWORD, 24, 0, 0}, {"expired", STC_BYTE, 8, 0, 0},
    {"running", STC_BYTE, 9, 0, 0},       {"pending", STC_BYTE, 10, 0, 0},  {"user", STC_VARIANT, 12, 0, 0},
};

// The arrays from b to f64 are views of the same 8 data bytes at offset 12, so a write through one
// changes what the others read. The bit fields at offset 0 are cut out of id in the same way: PGN
// is 17 bits from bit 8 and so covers PS (8 to 15), PF (16 to 23) and DP (24). For id 0x18FEF100
// that gives PRIO 6, PF 0xFE, PS 0xF1 and PGN 0xFEF1.
const ComponentRow kCanMsgComponents[] = {
    {"id", STC_DWORD, 0, 0, 0},
    {"tim", STC_DWORD, 4, 0, 0},
    {"len", STC_DWORD, 8, 0, 0},
    {"b", STC_BYTE | ST_ARRAY1, 12, 8, 0},
    {"w", STC_WORD | ST_ARRAY1, 12, 4, 0},
    {"dw", STC_DWORD | ST_ARRAY1, 12, 2, 0},
    {"i32", STC_INT | ST_ARRAY1, 12, 2, 0},
    {"f32", STC_FLOAT | ST_ARRAY1, 12, 2, 0},
    {"f64", STC_DOUBLE | ST_ARRAY1, 12, 1, 0},
    {"bitfield", STC_BITFIELD, 12, 0, SACCESS_CAN_BITFIELD, 8},
    {"PRIO", STC_BITFIELD, 0, 3, 0, 26},
    {"EDP", STC_BITFIELD, 0, 1, 0, 25},
    {"DP", STC_BITFIELD, 0, 1, 0, 24},
    {"PF", STC_BITFIELD, 0, 8, 0, 16},
    {"PS", STC_BITFIELD, 0, 8, 0, 8},
    {"SA", STC_BITFIELD, 0, 8, 0, 0},
    {"PGN", STC_BITFIELD, 0, 17, 0, 8},
    {"ID28_26", STC_BITFIELD, 0, 3, 0, 26},
    {"ID25_24", STC_BITFIELD, 0, 2, 0, 24},
    {"ID23_16", STC_BITFIELD, 0, 8, 0, 16},
    {"ISO_TA", STC_BITFIELD, 0, 8, 0, 8},
    {"ISO_SA", STC_BITFIELD, 0, 8, 0, 0},
};

const ComponentRow kHttpReqComponents[] = {
    {"path", STC_CHAR | ST_ARRAY1, 0, 512, 0},          {"queries", STC_CHAR | ST_ARRAY1, 512, 255, 0},
    {"n_query_pairs", STC_INT, 768, 0, 0},              {"method", STC_INT, 772, 0, 0},
    {"client_ip", STC_BYTE | ST_ARRAY1, 828, 4, 0},     {"error_msg", STC_CHAR | ST_ARRAY1, 836, 84, 0},
};

const ComponentRow kDirEntryComponents[] = {
    {"name", STC_CHAR | ST_ARRAY1, 0, 15, 0}, {"attributes", STC_INT, 16, 0, 0}, {"year", STC_INT, 20, 0, 0},
    {"month", STC_INT, 24, 0, 0},             {"mday", STC_INT, 28, 0, 0},       {"hour", STC_INT, 32, 0, 0},
    {"min", STC_INT, 36, 0, 0},               {"sec", STC_INT, 40, 0, 0},        {"size", STC_INT, 44, 0, 0},
    {"medium", STC_INT, 48, 0, 0},            {"index", STC_INT, 52, 0, 0},
};

// Offsets follow a fixed record, gaps included: Name takes bytes 0 to 39 and Unit starts at 41.
// Moving a row means reading other bytes.
const ComponentRow kDisplayVarDefComponents[] = {
    {"Name", STC_CHAR | ST_ARRAY1, 0, 40, 0},  {"Unit", STC_CHAR | ST_ARRAY1, 41, 8, 0},
    {"UpdateTime_ms", STC_INT, 52, 0, 0},      {"SDO_Data_Type", STC_BYTE, 57, 0, 0},
    {"AccessRights", STC_BYTE, 58, 0, 0},      {"CommChannel", STC_BYTE, 59, 0, 0},
    {"DAQ_Channel", STC_INT, 60, 0, 0},        {"CopIndex", STC_WORD, 64, 0, 0},
    {"CopSubindex", STC_BYTE, 66, 0, 0},
};

// The rows from pixel on are no data at offset 0, where width lies. Their access codes lead to the
// Canvas functions in Script_CallAccess.
const ComponentRow kCanvasComponents[] = {
    {"width", STC_INT, 0, 0, 0},
    {"height", STC_INT, 4, 0, 0},
    {"data", STC_VARIANT, 12, 0, 0},
    {"font_nr", STC_BYTE, 88, 0, 0},
    {"fg_color", STC_WORD, 90, 0, 0},
    {"bg_color", STC_WORD, 92, 0, 0},
    {"modified", STC_INT, 96, 0, 0},
    {"pixel", STC_WORD | ST_ARRAY1 | ST_ARRAY2, 0, 2, SACCESS_CANVAS_PIXEL},
    {"rect", STC_ANY, 0, 5, SACCESS_CANVAS_RECT},
    {"vscroll", STC_ANY, 0, 5, SACCESS_CANVAS_VSCROLL},
    {"hscroll", STC_ANY, 0, 5, SACCESS_CANVAS_HSCROLL},
    {"drawImage", STC_ANY, 0, -10, SACCESS_CANVAS_DRAW_IMAGE},
};

// The members of a table's record that scripts see.
const ComponentRow kTableComponents[] = {
    {"DataSource", STC_CHAR | ST_ARRAY1, offsetof(TableElement, dataSourceName), TABLE_NAME_SIZE, 0},
    {"RedrawFlags", STC_INT, offsetof(TableElement, redraw), 0, SACCESS_TABLE_REDRAW},
    {"X", STC_INT, offsetof(TableElement, x), 0, 0},
    {"Y", STC_INT, offsetof(TableElement, y), 0, 0},
    {"Width", STC_INT, offsetof(TableElement, width), 0, 0},
    {"Height", STC_INT, offsetof(TableElement, height), 0, 0},
};

// Row i belongs to desc[i] of the store, so both are read with the same index. The number behind a
// component array is kept by hand and has to match its rows: a larger one would make Store() read
// past the array.
const TypeRow kTypes[] = {
    {STC_ANY, 0, "anytype", 0, true, nullptr, 0},
    {STC_INT, 4, "int", 0, true, nullptr, 0},
    {STC_FLOAT, 4, "float", 0, true, nullptr, 0},
    {STC_STRING, 4, "string", 0, true, nullptr, 0},
    {STC_BYTE, 1, "byte", 0, true, nullptr, 0},
    {STC_WORD, 2, "word", 0, true, nullptr, 0},
    {STC_DWORD, 4, "dword", 0, true, nullptr, 0},
    {STC_INT16, 2, "int16", 0, false, nullptr, 0},
    {STC_BOOL, 4, "bool", 0, true, nullptr, 0},
    {STC_DOUBLE, 8, "double", 0, true, nullptr, 0},
    {STC_INT64, 8, "int64", 0, false, nullptr, 0},
    {STC_COLOR, 4, "tColor", 0, true, nullptr, 0},
    {STC_CHAR, 1, "char", 0, true, nullptr, 0},
    {STC_EXCONTEXT, 116, "ExContext", 0, true, nullptr, 0},
    {STC_TIMER, 28, "tTimer", 0, true, kTimerComponents, 6},
    {STC_CANMSG, 20, "tCANmsg", 0, true, kCanMsgComponents, 22},
    {STC_MESSAGE, 24, "tMessage", 0, true, kMessageComponents, 6},
    {STC_SCREENCELL, 8, "tScreenCell", 0, true, kScreenCellComponents, 6},
    {STC_CANVAS, 752, "tCanvas", SHOOK_ID_CANVAS, true, kCanvasComponents, 12},
    {STC_TABLE, sizeof(TableElement), "tTable", SHOOK_ID_TABLE, true, kTableComponents, 6, 32},
    {STC_HTTPREQ, 8, "tHttpReq", 0, true, kHttpReqComponents, 6},
    {STC_DIRENTRY, 64, "tDirEntry", 0, true, kDirEntryComponents, 11},
    {STC_VARIANT, 8, "anytype", 0, true, kVariantComponents, 2},
    {STC_ARRAYHEADER, 64, "tArrayHeader", 0, true, kArrayHeaderComponents, 8},
    {STC_DISPLAYVARDEF, 100, "tDisplayVarDef", 0, true, kDisplayVarDefComponents, 9, 25},
};
constexpr int kTypeCount = sizeof kTypes / sizeof kTypes[0];

// Hook functions by hook number.
const ScriptTypeHookFn kHooks[] = {nullptr, Canvas_TypeHook, TABLE_TypeHook};

// Descriptors and their names in the terminal address space.
struct TypeStore {
  // Runs parallel to kTypes; an address of 0 means that no store could be built.
  TAddr desc[kTypeCount];
  // Fills the table entries of codes without a type. TableEntry compares addresses with it, so
  // this one descriptor must not be shared with a real type.
  TAddr unknown;
};

// Has to hold the descriptors, rows and names of the whole of kTypes. Store() expects each
// descriptor to fit, so a longer table may need a larger size here.
constexpr uint32_t kStoreSize = 16384;

// Takes n zeroed bytes at the next multiple of 4. With 13 bytes used and n = 6 the block starts at
// 16 and used becomes 22. Returns 0 and leaves used alone when the block does not fit.
TAddr Bump(uint8_t* base, TAddr baseAddr, uint32_t* used, uint32_t n) {
  uint32_t at = (*used + 3u) & ~3u;
  if (at + n > kStoreSize) return 0;
  *used = at + n;
  std::memset(base + at, 0, n);
  return baseAddr + at;
}

// Copies the text with its terminator. The address minus baseAddr is the offset that leads back to
// the host pointer.
TAddr StoreText(uint8_t* base, TAddr baseAddr, uint32_t* used, const char* text) {
  uint32_t n = uint32_t(std::strlen(text)) + 1;
  TAddr a = Bump(base, baseAddr, used, n);
  if (a) std::memcpy(base + (a - baseAddr), text, n);
  return a;
}

const TypeStore& Store() {
  // The built-in types, built once into their arena region: a constant table, kept over resets.
  static TypeStore store = [] {
    // Starts with zero addresses, so after an early return TableEntry finds a table entry of 0
    // equal to unknown and answers null.
    TypeStore s{};
    TAddr baseAddr = TA_Region("script.types", kStoreSize);
    uint8_t* base = static_cast<uint8_t*>(TA_ToPtr(baseAddr, kStoreSize));
    if (!base) return s;  // no room in the arena: every type unknown
    uint32_t used = 0;
    s.unknown = Bump(base, baseAddr, &used, sizeof(ScriptTypeDesc));
    Script_Ptr<ScriptTypeDesc>(s.unknown)->name = StoreText(base, baseAddr, &used, "");
    for (int i = 0; i < kTypeCount; ++i) {
      const TypeRow& t = kTypes[i];
      // For tTable, room 32 beats its 6 rows: the count becomes 32, and rows 6 to 31 stay empty.
      uint32_t count = t.room > uint32_t(t.rows) ? t.room : uint32_t(t.rows);
      // The descriptor and its rows share one block. The one row beyond count stays zeroed, so the
      // rows also end with a name of 0.
      TAddr a = Bump(base, baseAddr, &used, sizeof(ScriptTypeDesc) + (count + 1) * sizeof(ScriptTypeComponent));
      s.desc[i] = a;
      ScriptTypeDesc* d = Script_Ptr<ScriptTypeDesc>(a);
      ScriptTypeComponent* rows = Script_DescComponents(d);
      for (int c = 0; c < t.rows; ++c) {
        const ComponentRow& cs = t.components[c];
        rows[c].type = cs.type;
        rows[c].offset = cs.offset;
        rows[c].dim[0] = cs.dim;
        rows[c].dim[1] = cs.dim2;
        rows[c].access = cs.access;
        rows[c].name = StoreText(base, baseAddr, &used, cs.name);
      }
      d->code = t.code;
      d->size = t.size;
      d->count = count;
      d->hook = t.hook;
      d->name = StoreText(base, baseAddr, &used, t.name);
    }
    return s;
  }();
  return store;
}

// Searches kTypes and answers from the store, not from the type table, so it also works before
// Script_RegisterTypes has run.
ScriptTypeDesc* Builtin(uint32_t code) {
  for (int i = 0; i < kTypeCount; ++i)
    if (kTypes[i].code == code) return Script_Ptr<ScriptTypeDesc>(Store().desc[i]);
  return nullptr;
}

// The typedef block at a code offset below the end of the code: opcode 202 at
// a 4-aligned offset, the descriptor 4 bytes behind it; null when none is there.
ScriptTypeDesc* TypedefAt(int32_t off, int32_t end) {
  const uint8_t* code = Script_CodeArea();
  // The bounds come first because code[off] may be read only once the offset is known to lie
  // inside the code.
  if (off < 0 || off % 4 || off + 4 + int32_t(sizeof(ScriptTypeDesc)) > end || code[off] != 202) return nullptr;
  ScriptTypeDesc* d = Script_Ptr<ScriptTypeDesc>(Script_CodeAddr() + off + 4);
  // A byte 202 can also turn up inside other data, so the would-be descriptor must carry a user
  // type code as well, compared without its ST_HAS_STRINGS flag.
  uint32_t c = d->code & ~ST_HAS_STRINGS;
  return c >= STC_FIRST_USER && c <= 255 ? d : nullptr;
}

// Without a context the end is 0 and no typedef is found. The cut at SCRIPT_CODE_SIZE keeps the
// walks inside the code area whatever length the context states.
int32_t CodeEnd() {
  ScriptContext* ctx = Script_HostContext();
  int32_t end = ctx ? ctx->codeLength : 0;
  return end > int32_t(SCRIPT_CODE_SIZE) ? SCRIPT_CODE_SIZE : end;
}

// Walks the typedef blocks of the code area.
template <typename F>
ScriptTypeDesc* FindTypedef(F match) {
  const int32_t end = CodeEnd();
  // Typedef blocks are 4-aligned, so steps of 4 miss none. The match with the lowest offset wins,
  // which FindNotedTypedef has to reproduce.
  for (int32_t off = 0; off + 4 + int32_t(sizeof(ScriptTypeDesc)) <= end; off += 4)
    if (ScriptTypeDesc* d = TypedefAt(off, end); d && match(d)) return d;
  return nullptr;
}

// The offsets of the typedef blocks the compiler emitted, so that a type name
// (and every name the cast scanner tries after "(") is not looked for by a
// walk over the whole code: the candidates are these blocks and the blocks the
// user entries of the type table point into. Each is checked against the code
// when used; blocks that the code no longer holds leave when the list is full,
// and a list that stays full gives way to the walk.
constexpr int kTypedefBlocks = 64;
int32_t g_typedefBlocks[kTypedefBlocks];
// Reaching kTypedefBlocks marks the list as full and sends name lookups to the walk.
int g_typedefBlockCount;

template <typename F>
ScriptTypeDesc* FindNotedTypedef(F match) {
  if (g_typedefBlockCount >= kTypedefBlocks) return FindTypedef(match);
  const int32_t end = CodeEnd();
  ScriptTypeDesc* first = nullptr;
  // Keeps the lowest matching offset, so the result does not depend on the order of the
  // candidates. If 240 matches first and 96 later, 96 replaces it; 300 is then passed over without
  // a test.
  int32_t firstAt = end;
  auto consider = [&](int32_t off) {
    if (off >= firstAt) return;
    if (ScriptTypeDesc* d = TypedefAt(off, end); d && match(d)) {
      first = d;
      firstAt = off;
    }
  };
  for (int i = 0; i < g_typedefBlockCount; ++i) consider(g_typedefBlocks[i]);
  const TAddr* table = Script_TypeTable();
  const TAddr code = Script_CodeAddr();
  // User entries point at the descriptor, TypedefAt wants the opcode 4 bytes before it: an entry
  // of code + 104 gives offset 100. Requiring at least code + 4 keeps the unsigned difference from
  // wrapping and the offset from going negative.
  for (int t = STC_FIRST_USER; t < SCRIPT_TYPE_TABLE_SIZE && t <= 255; ++t)
    if (table[t] >= code + 4 && table[t] - code < SCRIPT_CODE_SIZE) consider(int32_t(table[t] - code) - 4);
  return first;
}
}  // namespace

// The result is never null, so callers can compare or print it without a test, even for a null
// descriptor.
const char* Script_DescName(const ScriptTypeDesc* d) {
  const char* n = d ? static_cast<const char*>(TA_ToPtr(d->name)) : nullptr;
  return n ? n : "";
}

namespace {
// Turns a nameless type into null, so that Script_TypeName can fall back to its text with the
// number.
const char* DescNameOrNull(ScriptTypeDesc* d) {
  const char* n = Script_DescName(d);
  return n[0] ? n : nullptr;
}
}  // namespace

// Composed names share one static buffer that the next composed name overwrites. A caller that
// needs two names at once has to copy the first, as InternalCvtError does.
const char* Script_TypeName(uint32_t type) {
  static char buf[80];
  const uint32_t t = type & ST_ATTR_CLEAR;
  switch (t) {
    case 0: return "UNKOWN";
    case STC_INT: return "integer";
    case STC_FLOAT: return "float";
    case STC_STRING:
      // The encoding is taken from the full type word, since t has already been reduced to the
      // bare string code here.
      switch ((type & ST_ENC_MASK) >> 20) {
        case 1: return "DOS-string";
        case 2: return "ANSI-string";
        case 3: return "UTF8-string";
        default: return "string";
      }
    case STC_BYTE: return "byte";
    case STC_WORD: return "word";
    case STC_DWORD: return "dword";
    case STC_DOUBLE: return "double";
    case STC_ERROR: return "ERROR";
    case STC_CODEADDR: return "CodeAddr";
    default: break;
  }
  uint32_t rest = t;
  buf[0] = 0;
  // Prefixes are written from the outside in and their bits removed, until the rest can be looked
  // up. ST_PTR, ST_ARRAY1 and STC_STRING together give "pointer to array of string". With both
  // ST_REF and ST_PTR set, the RAW form wins.
  if (rest & ST_REF) {
    StrCopyBounded(buf, "RAW ptr to ", sizeof buf);
    rest &= ~(ST_REF | ST_PTR);
  } else if (rest & ST_PTR) {
    StrCopyBounded(buf, "pointer to ", sizeof buf);
    rest &= ~(ST_REF | ST_PTR);
  }
  if (rest & ST_ARRAY1) {
    const size_t used = std::strlen(buf);
    StrCopyBounded(buf + used, "array of ", int(sizeof buf - used));
    rest &= ~ST_ARRAY1;
  }
  if (const char* name = DescNameOrNull(Script_GetTypeDescriptor(rest))) {
    const size_t used = std::strlen(buf);
    StrCopyBounded(buf + used, name, int(sizeof buf - used));
  } else {
    const size_t used = std::strlen(buf);
    std::snprintf(buf + used, sizeof buf - used, "unknown type (%d)", int(rest));
  }
  return buf;
}

const char* Script_TypeShortName(uint32_t type) {
  if (type & ST_PROC) return (type & ST_FUNC) ? "func" : "proc";
  // Four buffers in turn let one message print up to four names; the fifth call overwrites the
  // first. 16 bytes suffice: one '*', up to 10 characters, "[]" and the terminator make 14.
  static char buffers[4][16];
  static int next = 0;
  char* out = buffers[next];
  next = (next + 1) & 3;
  int used = 0;
  if (type & (ST_REF | ST_PTR)) out[used++] = '*';
  const uint32_t t = type & ~uint32_t(0x7C00 | 0x10000 | ST_ENC_MASK);
  const char* name = nullptr;
  switch (t) {
    case 0: name = "?"; break;
    case STC_INT: name = "int"; break;
    case STC_FLOAT: name = "flt"; break;
    case STC_STRING: name = "str"; break;
    case STC_BYTE: name = "u8"; break;
    case STC_WORD: name = "u16"; break;
    case STC_DWORD: name = "u32"; break;
    case STC_DOUBLE: name = "dbl"; break;
    case STC_ERROR: name = "err"; break;
    case STC_TIMER: name = "tTimer"; break;
    case STC_CANMSG: name = "tCANmsg"; break;
    case STC_CODEADDR: name = "CodeAddr"; break;
    default: break;
  }
  if (name) {
    for (const char* p = name; *p; ++p) out[used++] = *p;
  } else {
    const char* entry = Script_DescName(Script_GetTypeDescriptor(t & 0xFF));
    int n = 0;
    // Stops at 10 characters, so tDisplayVarDef shows as tDisplayVa, and at the first byte from
    // 0x80 up, so that no multi-byte character is cut in half.
    for (; n < 10 && entry[n] && uint8_t(entry[n]) < 0x80; ++n) out[used++] = entry[n];
    if (n == 0) out[used++] = '?';
  }
  if (type & ST_ARRAY1) {
    out[used++] = '[';
    out[used++] = ']';
  }
  out[used] = 0;
  return out;
}

void Script_RegisterTypes() {
  TAddr* table = Script_TypeTable();
  // With a valid marker the entries of user types keep what they hold; otherwise they all start as
  // unknown.
  if (Script_PersistenceMarker() != SCRIPT_MARKER_VALID)
    for (int i = 0; i < SCRIPT_TYPE_TABLE_SIZE; ++i) table[i] = Store().unknown;
  // Built-in entries are written in both cases, and after the fill above, which would wipe them. A
  // type with inTable false gets no entry and is found through the table by nobody.
  for (int i = 0; i < kTypeCount; ++i)
    if (kTypes[i].inTable) table[kTypes[i].code] = Store().desc[i];
}

namespace {
// The table entry of a code; null where the code has no type (the unknown entry).
ScriptTypeDesc* TableEntry(uint32_t code) {
  // The code is not checked here; both calls in Script_GetTypeDescriptor pass 255 at most.
  TAddr d = Script_TypeTable()[code];
  return d == Store().unknown ? nullptr : Script_Ptr<ScriptTypeDesc>(d);
}
}  // namespace

ScriptTypeDesc* Script_GetTypeDescriptor(uint32_t type) {
  uint32_t t = type & ST_ATTR_CLEAR;
  switch (t) {
    // These types come from the store, so a changed table entry cannot replace them. Other codes
    // depend on the table being registered.
    case STC_INT: case STC_FLOAT: case STC_STRING: case STC_BYTE: case STC_WORD: case STC_DWORD:
    case STC_DOUBLE: case STC_COLOR: case STC_EXCONTEXT: case STC_TIMER: case STC_CANMSG:
    case STC_SCREENCELL: case STC_CANVAS:
      return Builtin(t);
    default:
      break;
  }
  if (t <= 255) return TableEntry(t);
  // An array type has the descriptor of its element: ST_ARRAY1 with the code of tMessage yields
  // that of tMessage.
  uint32_t e = t & ~ST_ARRAY_MASK;
  if (e <= 255) return TableEntry(e);
  if (t & ST_PTR) return nullptr;
  return FindTypedef([e](ScriptTypeDesc* d) { return (d->code & ~ST_HAS_STRINGS) == e; });
}

ScriptTypeDesc* Script_FindTypeByName(ScriptContext* ctx, const char* name) {
  if (!ctx || !name) return nullptr;
  // Built-in words come first and match in any case, so a user type cannot hide one of them. User
  // names below must match exactly.
  for (const ScriptWord* w = kScriptTypeWords; w->word; ++w)
    if (CompareNoCase(w->word, name) == 0) return Script_GetTypeDescriptor(uint32_t(w->value));
  // The name must lie in the code area, where the compiler puts it; this also turns away blocks
  // that merely look like a typedef.
  return FindNotedTypedef([name](ScriptTypeDesc* d) {
    return Script_IsCodeAddress(d->name) && std::strcmp(Script_DescName(d), name) == 0;
  });
}

// Repeated offsets are dropped, so compiling to the same place again does not fill the list.
void Script_NoteTypedefBlock(int32_t offset) {
  for (int i = 0; i < g_typedefBlockCount && i < kTypedefBlocks; ++i)
    if (g_typedefBlocks[i] == offset) return;
  if (g_typedefBlockCount >= kTypedefBlocks) {  // keep the blocks the code still holds
    const int32_t end = CodeEnd();
    // Closes the gaps in place. kept is never ahead of i, so no entry is overwritten before it was
    // read. If 3 of 64 blocks are gone, 61 stay and the new one makes 62.
    int kept = 0;
    for (int i = 0; i < kTypedefBlocks; ++i)
      if (TypedefAt(g_typedefBlocks[i], end)) g_typedefBlocks[kept++] = g_typedefBlocks[i];
    g_typedefBlockCount = kept;
  }
  if (g_typedefBlockCount < kTypedefBlocks) g_typedefBlocks[g_typedefBlockCount++] = offset;
  else g_typedefBlockCount = kTypedefBlocks;  // full: names are looked for by the walk
}

// Returns a pointer into the descriptor itself, not a copy. indexOut is written on a match and
// left alone otherwise.
ScriptTypeComponent* Script_FindComponent(ScriptTypeDesc* desc, const char* name, int* indexOut) {
  if (!desc || !name) return nullptr;
  ScriptTypeComponent* rows = Script_DescComponents(desc);
  // Either limit ends the search: for tTable the count is 32, but row 6 has no name and stops it.
  for (uint32_t i = 0; i < desc->count && rows[i].name; ++i) {
    const char* n = static_cast<const char*>(TA_ToPtr(rows[i].name));
    if (n && std::strcmp(n, name) == 0) {
      if (indexOut) *indexOut = int(i);
      return &rows[i];
    }
  }
  return nullptr;
}

void Script_CallTypeHook(ScriptTypeDesc* desc, int op, int32_t owner, TAddr data) {
  // Types without a hook and numbers beyond kHooks are passed over silently, so callers need not
  // ask Script_TypeHasHook first.
  if (!desc || desc->hook >= sizeof kHooks / sizeof kHooks[0] || !kHooks[desc->hook]) return;
  kHooks[desc->hook](desc, op, owner, data);
}

bool Script_TypeHasHook(uint32_t type) {
  ScriptTypeDesc* d = Script_GetTypeDescriptor(type);
  return d && d->hook != 0;
}

int Script_CallAccess(ScriptContext* ctx, ScriptTypeComponent* row, int mode, TAddr address, uint32_t type,
                      int argCount) {
  // A new access code needs a case here as well as its row, or the member ends in
  // IE_NOT_IMPLEMENTED. argCount reaches Canvas_DrawImage alone.
  switch (row->access) {
    case SACCESS_VARIANT_TYPE: return Script_AccessAnytypeType(ctx, row, mode, address, type);
    case SACCESS_VARIANT_VALUE: return Script_AccessAnytypeValue(ctx, row, mode, address, type);
    case SACCESS_ARRAY_HEADER: return Script_AccessArrayHeader(ctx, row, mode, address, type);
    case SACCESS_CAN_BITFIELD: return Script_AccessCanBitfield(ctx, row, mode, address, type);
    case SACCESS_CANVAS_PIXEL: return Canvas_AccessPixel(ctx, row, mode, address, type);
    case SACCESS_CANVAS_RECT: return Canvas_Rect(ctx, row, mode, address, type);
    case SACCESS_CANVAS_VSCROLL: return Canvas_VScroll(ctx, row, mode, address, type);
    case SACCESS_CANVAS_HSCROLL: return Canvas_HScroll(ctx, row, mode, address, type);
    case SACCESS_CANVAS_DRAW_IMAGE: return Canvas_DrawImage(ctx, row, mode, address, type, argCount);
    case SACCESS_TABLE_REDRAW: return TABLE_RedrawFlagsMember(ctx, row, mode, address, type);
    default: return Script_Error(ctx, IE_NOT_IMPLEMENTED);
  }
}
