/*
 * Carries out the message members as a fixed exchange on the script's stack. The compile function
 * leaves the arguments there and emits opcode 0xE3 with a member byte; the run function pops those
 * values and pushes zeros in their place. The two must agree for each member, since a differing
 * count would shift the stack for the code that follows.
 */
#include "script/script_msg.h"

#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_vm.h"

namespace {
enum : uint8_t { kRegister = 0, kDeregister = 1, kPeek = 2, kGet = 3, kPost = 4 };
constexpr int kOutputs = 3;

void EmitMember(ScriptContext* ctx, uint8_t member) {
  Script_EmitOpcode(ctx, 0xE3);
  Script_EmitByte(ctx, member);
}

// (queue, out a, out b, out c): the expression, the instruction, then the write-backs.
int CompileRead(ScriptHost* c, uint8_t member) {
  ScriptContext* ctx = c->context;
  if (!Script_AcceptChar(c, '(')) return Script_CompileError(c, IE_MISSING_LPAREN);
  if (Script_CompileExpression(c, ctx)) return c->errorCode;
  if (!Script_AcceptComma(c)) return Script_CompileError(c, IE_COMMA_EXPECTED);
  // Emitted before the output list is compiled, because the values to store exist only once the
  // instruction has run; the first of its zeros is the call's own value.
  EmitMember(ctx, member);
  if (Script_CompileOutputList(c, kOutputs)) return c->errorCode;
  if (!Script_AcceptChar(c, ')')) return Script_CompileError(c, IE_MISSING_RPAREN);
  if (ctx->exprMode == 2) Script_EmitDrop(ctx, 1);
  return c->errorCode;
}
}  // namespace

int ScriptMsg_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* member = Script_LibraryMember(c);
  if (!member) return c->errorCode;
  // The members have no value to assign.
  if (ctx->exprMode == 1 || ctx->exprMode > 2) return Script_CompileError(c, IE_NOT_LVALUE);
  const uint8_t code = uint8_t(member->token & 0x7F);
  switch (code) {
    case kRegister: case kDeregister: {
      const char* positions[SCRIPT_MAX_ARGS];
      int n = 0;
      if (Script_ScanArgumentList(c, 0, 3, &n, positions)) return c->errorCode;
      if (n < 3) return Script_CompileError(c, IE_MISSING_ARG);
      if (Script_CompileArgsReversed(c, n, 0, positions)) return c->errorCode;
      break;
    }
    case kPeek: case kGet: return CompileRead(c, code);
    default:
      // Parentheses are optional here and looked for on the same line only, but once opened they
      // must close empty.
      if (Script_SkipBlanksInLine(c) == '(') {
        ++c->source;
        if (!Script_AcceptChar(c, ')')) return Script_CompileError(c, IE_MISSING_RPAREN);
      }
      break;
  }
  EmitMember(ctx, code);
  if (ctx->exprMode == 2) Script_EmitDrop(ctx, 1);
  return c->errorCode;
}

void ScriptMsg_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  if (memberByte & 0x80) return;
  switch (memberByte) {
    case kRegister: case kDeregister:
      Script_PopN(ctx, 3);
      return Script_PushInt(ctx, 0);
    case kPeek: case kGet:
      Script_Pop(ctx);
      // The bound is inclusive: four zeros, one as the result and three for the write-backs.
      for (int i = 0; i <= kOutputs; ++i) Script_PushInt(ctx, 0);
      return;
    case kPost: return Script_PushInt(ctx, 0);
    default: return;
  }
}
