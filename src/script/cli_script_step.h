// Script language: running an instruction by its run operation, what the
// paths of a run slice share: the run operations by opcode (filled by the
// slice's module), one instruction run by its operation, and the decoded
// form of the code while fast forms are on.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_decode.h"
#include "script/cli_script_keywords.h"

// Run operations by opcode, copied from the dispatch table whenever it is rebuilt.
extern ScriptRunOp g_scriptRunOps[256];
// Off: every instruction runs by its run operation.
extern bool g_scriptFastForms;

inline bool Script_PcInside(const ScriptContext* ctx) {
  return ctx->pc >= ctx->codeStart && ctx->pc < ctx->codeStart + TAddr(ctx->codeLength);
}

// Executes the instruction at the program counter by its run operation.
inline void Script_StepInstruction(ScriptContext* ctx, const uint8_t* code) {
  uint8_t op = code[ctx->pc - ctx->codeStart];
  ctx->pc += 1;
  g_scriptRunOps[op](ctx);
}

// The decoded form of the running code, null while fast forms are off. Taken
// anew before each decoded run: an operation may have compiled other code.
inline const ScriptDecodedCode* Script_RunningDecodedCode(const ScriptContext* ctx) {
  return g_scriptFastForms ? Script_DecodedCode(ctx, g_scriptRunOps) : nullptr;
}
