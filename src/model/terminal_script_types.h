// Script language: typed values, type codes, variable, descriptor and symbol
// records, their plain reads, the codes of the script's events.
// The script's own header (script/cli_script_types.h) includes this one; the
// display's elements that hold script values use it directly.
// Everything a 32-bit script value word can point at lives in the terminal
// address space, so every address field here is a TAddr.
#pragma once
#include <cstdint>
#include <cstring>

#include "model/terminal_memory.h"

// Type word bits.
constexpr uint32_t ST_BASE_MASK = 0xFF;
constexpr uint32_t ST_CODE = 0x100;        // code address alone; in a reference: constant in code
constexpr uint32_t ST_REF = 0x400;         // reference (lvalue)
constexpr uint32_t ST_PTR = 0x800;         // pointer
constexpr uint32_t ST_ARRAY1 = 0x1000;
constexpr uint32_t ST_ARRAY2 = 0x2000;
constexpr uint32_t ST_ARRAY3 = 0x4000;
constexpr uint32_t ST_ARRAY_MASK = 0x7000;
constexpr uint32_t ST_PROC = 0x8000;
constexpr uint32_t ST_FUNC = 0x40000;
constexpr uint32_t ST_HAS_STRINGS = 0x80000;
constexpr uint32_t ST_ENC_MASK = 0x300000;
constexpr uint32_t ST_ATTR_CLEAR = 0xFFC7FFFF;  // masks bits 19..21

// Type codes.
enum : uint32_t {
  STC_ANY = 0, STC_INT = 1, STC_FLOAT = 2, STC_STRING = 3, STC_BYTE = 4, STC_WORD = 5, STC_DWORD = 6,
  STC_INT16 = 7, STC_BOOL = 8, STC_DOUBLE = 10, STC_INT64 = 11, STC_COLOR = 12, STC_CHAR = 13,
  STC_BITFIELD = 14, STC_ERROR = 15, STC_EXCONTEXT = 32, STC_TIMER = 33, STC_CANMSG = 34, STC_MESSAGE = 35,
  STC_SCREENCELL = 36, STC_CANVAS = 37, STC_TABLE = 38, STC_HTTPREQ = 39, STC_DIRENTRY = 40, STC_VARIANT = 41,
  STC_ARRAYHEADER = 43, STC_DISPLAYVARDEF = 44, STC_FIRST_USER = 64, STC_CODEADDR = 256, STC_PTR = 0x800,
};

// Heap owner codes (besides a global variable index 0..511).
constexpr int32_t SOWN_NONE = -99999;
constexpr int32_t SOWN_STACK = -99998;
constexpr int32_t SOWN_TEMP = -99997;
constexpr int32_t SOWN_CONST = -99996;
constexpr int32_t SOWN_DISPLAY = -99995;

struct ScriptValue {
  uint32_t type;
  uint32_t value;
};
static_assert(sizeof(ScriptValue) == 8);

// A row of values: the value and a word that belongs to the container (owner).
struct ScriptValueSlot {
  ScriptValue v;
  int32_t owner;
};
static_assert(sizeof(ScriptValueSlot) == 12);

// Variable kinds and attributes.
constexpr int32_t SVK_FREE = 0, SVK_SCALAR = 1, SVK_ARRAY = 3;
constexpr int32_t SVA_PRIVATE = 1, SVA_PUBLIC = 2, SVA_LOGGED = 4, SVA_NOINIT = 8;

struct ScriptVariable {
  ScriptValue value;
  uint32_t declaredType;
  int32_t kind;
  int32_t attributes;
  char name[44];
  int32_t binding;
};
static_assert(sizeof(ScriptVariable) == 68);

struct ScriptHeapBlock {
  int32_t runLength;
  int32_t owner;
};

// Type descriptor header; the component rows follow it directly. The hook is a
// number into the table of type hooks (0 none), since a 32-bit field cannot
// hold a host function.
struct ScriptTypeDesc {
  uint32_t code;
  uint32_t size;
  uint32_t count;
  TAddr name;
  uint32_t hook;
};
static_assert(sizeof(ScriptTypeDesc) == 20);

// Component row; access is a number into the table of access functions (0 none).
struct ScriptTypeComponent {
  uint32_t type;
  uint32_t offset;
  int32_t dim[3];
  TAddr name;
  uint32_t access;
};
static_assert(sizeof(ScriptTypeComponent) == 28);

inline ScriptTypeComponent* Script_DescComponents(ScriptTypeDesc* d) {
  return reinterpret_cast<ScriptTypeComponent*>(d + 1);
}

// Array header in front of every array's data (64 bytes).
struct ScriptArrayHeader {
  uint32_t type;
  int32_t size[3];
  int32_t len[3];
  int32_t fifoMode;
  int32_t fifoHead;
  int32_t fifoTail;
  uint32_t reserved[2];
  int64_t unixTime;
  float tSample;
  TAddr externalData;
};
static_assert(sizeof(ScriptArrayHeader) == 64);

// One entry of a var or local declaration block (24 bytes in the code area).
struct ScriptDeclaration {
  uint32_t type;
  int32_t attributes;
  int32_t dim[3];
  TAddr name;
};
static_assert(sizeof(ScriptDeclaration) == 24);

// Type hook operations.
constexpr int SHOOK_CREATED = 1;
constexpr int SHOOK_RELEASE = 2;

// A constant record inside a const block of the code area (4-byte aligned),
// followed by its data and its name; the records of a block are chained.
struct ScriptConstRecord {
  ScriptValue value;
  TAddr name;
  TAddr next;
};
static_assert(sizeof(ScriptConstRecord) == 16);

// Host pointer of a terminal address inside script memory (null when invalid).
template <typename T>
inline T* Script_Ptr(TAddr a) { return static_cast<T*>(TA_ToPtr(a, sizeof(T))); }

// Plain reads of values.
inline uint32_t Script_FloatToBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
inline float Script_BitsToFloat(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
// The text of a string value; null for the empty string.
inline const char* Script_TextOf(const ScriptValue* v) {
  if (!v || !v->value) return nullptr;
  return static_cast<const char*>(TA_ToPtr(v->value));
}
inline int Script_IsIntegerType(uint32_t code) {
  switch (code) {
    case 1: case 4: case 5: case 6: case 7: case 8: case 12: case 14: case 15:
      return 1;
    default:
      return 0;
  }
}
// The code page number (bits 20..21) of a type word.
inline int Script_EncodingOfType(uint32_t type) { return int((type >> 20) & 3); }

// Kind bits of a symbol's flags.
constexpr uint32_t SSYM_CALLABLE = 0x8000;
constexpr uint32_t SSYM_FUNCTION = 0x40000;
constexpr uint32_t SSYM_CONSTANT = 0x10000;
constexpr uint32_t SSYM_TYPE = 0x20000;

// A row of the script's symbol table (script/cli_script_symbols.h).
struct ScriptSymbol {
  char name[44];
  uint32_t flags;
  uint32_t constValue;
  int32_t scope;
  int32_t line;
  int32_t value;
  int32_t count;
  uint32_t params[16];
};
static_assert(sizeof(ScriptSymbol) == 132);

inline bool Script_SymbolIsCallable(const ScriptSymbol* s) { return s && (s->flags & SSYM_CALLABLE); }
inline bool Script_SymbolIsVariable(const ScriptSymbol* s) { return s && !(s->flags & (SSYM_CALLABLE | SSYM_TYPE)); }

// Event codes (their names are those of the handler functions).
enum : int32_t {
  EVK_NONE = 0,
  EVK_OTHER = 1,
  EVK_CALL_FROM_DISPLAY = 2,
  EVK_KEY_DOWN = 3,
  EVK_KEY_UP = 4,
  EVK_KEY_MATRIX = 5,
  EVK_ENCODER_BUTTON = 6,
  EVK_ENCODER_DELTA = 7,
  EVK_PEN_DOWN = 8,
  EVK_PEN_UP = 9,
  EVK_PEN_MOVE = 10,
  EVK_GESTURE = 11,
  EVK_ERASE_BACKGROUND = 12,
  EVK_PAGE_LOADED = 13,
  EVK_PAGE_ENTER = 14,
  EVK_PAGE_QUIT = 15,
  EVK_PAGE_UPDATE = 16,
  EVK_SYSTEM_SHUTDOWN = 17,
  EVK_CONTROL = 18,
  EVK_HTTP_GET = 19,
  EVK_HTTP_POST = 20,
  EVK_CAN_RECEIVE = 21,
  EVK_TIMER = 22,
  EVK_SET_FOCUS = 23,
  EVK_KILL_FOCUS = 24,
  EVK_TABLE_CLICK = 25,
  EVK_TABLE_SCROLL = 26,
  EVK_SELECT_CELL = 27,
  EVK_GET_CELL_TEXT = 28,
  EVK_GET_EDIT_TEXT = 29,
  EVK_SET_EDIT_TEXT = 30,
  EVK_COUNT = 32,  // codes 0..31
};
