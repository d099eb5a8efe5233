// Script language: the one read-only table of keywords, operators, built-in
// functions, instructions and library namespaces, with their member tables,
// the alias table, the word tables and the built-in named constants.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

typedef void (*ScriptRunOp)(ScriptContext* ctx);
typedef int (*ScriptCompileOp)(ScriptHost* cursor);

// Kind flags.
constexpr uint32_t KWF_UNARY = 0x100;
constexpr uint32_t KWF_BINARY = 0x200;
constexpr uint32_t KWF_WRITABLE = 0x800;
constexpr uint32_t KWF_VALUE = 0x1000;
constexpr uint32_t KWF_FREE_NAME = 0x2000;
constexpr uint32_t KWF_ALL_ARGS = 0x4000;
constexpr uint32_t KWF_ARGC_PUSHED = 0x8000;
constexpr uint32_t KWF_INDEX_MASK = 0x30000;
constexpr uint32_t KWF_INDEX1 = 0x10000;
constexpr uint32_t KWF_INDEX2 = 0x20000;
constexpr uint32_t KWF_INDEX3 = 0x30000;
constexpr uint32_t KWF_ARG1_REF = 0x100000;
constexpr uint32_t KWF_ARG2_REF = 0x200000;
constexpr uint32_t KWF_ARG3_REF = 0x400000;

// Encoding flags.
constexpr uint32_t KWE_LEN8 = 0x01;
constexpr uint32_t KWE_LEN16 = 0x02;
constexpr uint32_t KWE_SHOW_S16 = 0x04;
constexpr uint32_t KWE_SHOW_ADDR24 = 0x08;
constexpr uint32_t KWE_INCDEC_SUFFIX = 0x10;

// One row. The result type is the code of the structure type whose components
// may follow a "." (0 none); it is looked up with Script_GetTypeDescriptor.
struct ScriptKeyword {
  const char* name;  // "" for rows reached only by token; null ends a table
  int32_t token;
  const ScriptKeyword* members;
  uint32_t resultType;
  int32_t operandLength;
  int32_t argCount;
  int32_t resultCount;
  ScriptRunOp run;
  ScriptCompileOp compile;
  uint32_t flags;
  int32_t extraCount;
  uint32_t encoding;
  const char* hint;
};

struct ScriptWord {
  const char* word;
  int32_t value;
};

struct ScriptConstant {
  const char* name;
  uint32_t value;
  uint32_t type;
};

constexpr int SCRIPT_PATH_LEVELS = 4;

struct ScriptMemberPathLevel {
  const char* indexSource[3];
  int32_t indexCount;
  int32_t component;  // -1 none
  const ScriptKeyword* row;
  char freeName[44];
};

struct ScriptMemberPath {
  ScriptMemberPathLevel level[SCRIPT_PATH_LEVELS];
};

extern const ScriptKeyword kScriptKeywords[];       // the main table
extern const ScriptKeyword kScriptArrayFunctions[];
extern const ScriptWord kScriptAliases[];
extern const ScriptWord kScriptPass1Words[];
extern const ScriptWord kScriptPragmaWords[];
extern const ScriptWord kScriptDirectionWords[];
extern const ScriptWord kScriptTypeWords[];
extern const ScriptWord kScriptConstEndWords[];
extern const ScriptWord kScriptTypedefKindWords[];
extern const ScriptWord kScriptTypedefEndWords[];
extern const ScriptWord kScriptStructEndWords[];
extern const ScriptWord kScriptVarBlockWords[];
extern const ScriptConstant kScriptConstants[];      // int, bool and colour constants
extern const int kScriptConstantCount;

const ScriptKeyword* Script_FindKeyword(const char* name, const ScriptKeyword* table, const ScriptWord* aliases);
const ScriptKeyword* Script_FindKeywordExact(const char* name, const ScriptKeyword* table);
const ScriptKeyword* Script_FindMemberByToken(const ScriptKeyword* table, int32_t number);
const ScriptKeyword* Script_FindMemberOfRow(const ScriptKeyword* row, int32_t number);

void Script_BuildDispatchTable();
const ScriptKeyword* Script_DispatchRow(uint8_t opcode);

// Value of the word at the cursor (case-insensitive, whole word), -32 when none.
int32_t Script_MatchWord(ScriptHost* cursor, const ScriptWord* words);
const ScriptKeyword* Script_ParseMemberReference(ScriptHost* cursor, const ScriptKeyword* row,
                                                 ScriptMemberPath* path);

// Operand length of the instruction at code (the opcode byte).
int32_t Script_InstructionOperandLength(const uint8_t* code);

// The run operation of the words that do nothing when run.
void Script_RunNothing(ScriptContext* ctx);
