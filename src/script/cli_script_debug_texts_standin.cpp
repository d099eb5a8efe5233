/*
 * Gives type names for display, along with heap counts and change checksums that work from value
 * words and block counts. The counts and checksums have the same signatures as those in
 * cli_script_debug_texts.cpp, so one program can link only one of the two files. The name
 * functions return static storage, which later calls overwrite.
 */
#include "script/cli_script_debug_texts.h"

#include <cstdio>
#include <cstring>

#include "model/common_hash.h"
#include "model/common_text.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"

const char* Script_TypeName(uint32_t type) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char buf[48];
  ScriptTypeDesc* d = Script_GetTypeDescriptor(type);
  const char* name = d ? static_cast<const char*>(TA_ToPtr(d->name)) : nullptr;
  if (name && name[0])
    StrCopyBounded(buf, name, sizeof buf);
  else
    std::snprintf(buf, sizeof buf, "type#%u", unsigned(type));
  // A type without a descriptor or with an empty name appears by its number, for example type#300.
  return buf;
}

const char* Script_TypeShortName(uint32_t type) {
  // Procedures are settled first and return literals, so they use up none of the rotating buffers.
  if (type & ST_PROC) return (type & ST_FUNC) ? "func" : "proc";
  // Returned texts: four in turn, so that a few can be used in one expression; nothing a reset must clear.
  static char buffers[4][16];
  static int next = 0;
  char* out = buffers[next];
  // The mask wraps 3 to 0, so the fifth text overwrites the first.
  next = (next + 1) & 3;
  out[0] = 0;
  if (type & (ST_REF | ST_PTR)) StrCopyBounded(out, "*", 16);
  // Drops flag and encoding bits that would keep a type from matching its case; the star and the
  // brackets are decided from the full type word.
  const uint32_t t = type & ~uint32_t(0x7C00 | 0x10000 | ST_ENC_MASK);
  const char* name = "?";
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
    default: {
      ScriptTypeDesc* d = Script_GetTypeDescriptor(t & 0xFF);
      const char* dn = d ? static_cast<const char*>(TA_ToPtr(d->name)) : nullptr;
      name = dn && dn[0] ? dn : "?";
      break;
    }
  }
  size_t used = std::strlen(out);
  // At most 10 characters, ending at the first byte outside ASCII. With a star and brackets that
  // makes 13 characters and the terminator, which fits the 16 bytes.
  for (int i = 0; i < 10 && name[i] && uint8_t(name[i]) < 0x80 && used + 1 < 14; ++i) out[used++] = name[i];
  out[used] = 0;
  if (type & ST_ARRAY1) StrCopyBounded(out + used, "[]", 16 - used);
  return out;
}

void Script_CountHeapBlocks(int* used, int* total, int* peak) {
  if (used) *used = Script_UsedBlocks();
  if (total) *total = SCRIPT_HEAP_BLOCKS;
  if (peak) *peak = Script_PeakBlocks();
}

// The checksums hash the value words (and the texts of strings) only.
uint32_t Script_GlobalsChecksum() {
  uint32_t h = 0x31415926;
  const ScriptVariable* globals = Script_Globals();
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i) {
    if (!globals[i].name[0]) continue;
    // Takes the whole value record, type included, so a variable that changes type but keeps its
    // word still changes the result. A string's characters are hashed after it, which shows a text
    // edited in place.
    h = MurmurHash2(&globals[i].value, sizeof globals[i].value, h);
    if ((globals[i].value.type & 0xFF) == STC_STRING)
      if (const char* text = static_cast<const char*>(TA_ToPtr(globals[i].value.value)))
        h = MurmurHash2(text, int(std::strlen(text)), h);
  }
  return h & 0x7FFFFFFFu;
}

uint32_t Script_StackChecksum(ScriptContext* ctx) {
  uint32_t h = 0x31415925;
  if (!ctx) return h;
  // A depth beyond the stack size fails the test at once, so nothing is hashed and the start value
  // comes back, as for an empty stack. Only value words count here: a string enters by its
  // address, not its characters.
  for (uint32_t i = ctx->depth; i > 0 && i <= uint32_t(SCRIPT_STACK_SIZE); --i) {
    const ScriptValue& v = ctx->stack[i - 1].v;
    h = MurmurHash2(&v.value, sizeof v.value, h);
  }
  return h & 0x7FFFFFFFu;
}

uint32_t Script_LayoutChecksum(ScriptContext* ctx) {
  // Uses the number of used blocks, so no walk over the block table is needed here.
  uint32_t sum = uint32_t(Script_SymbolCount()) + uint32_t(Script_UsedBlocks());
  if (ctx) sum += uint32_t(ctx->sourceLength) + uint32_t(ctx->codeLength) + ctx->depth;
  return sum;
}
