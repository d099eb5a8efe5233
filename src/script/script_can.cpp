/*
 * Compiles and runs the script's CAN members and turns messages into text. The compile functions
 * put the arguments on the script's stack and emit the opcode with a member byte; ScriptCan_Run
 * reads that byte back and takes the arguments off again, so both sides must agree on the stack
 * order. Members that take a message get it through ScriptCan_MessageArg, which accepts only
 * addresses in script memory. The filters themselves are kept elsewhere; here add_filter is only
 * compiled and passed on.
 */
#include "script/script_can.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "canopen/cop_slave.h"
#include "base/common_text.h"
#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_events.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

namespace {
// These numbers are part of the compiled code. They share a byte with the write flag in bit 7, so
// they have to stay below 128.
enum : uint8_t {
  kAddFilter = 0, kRxCounter = 1, kTxCounter = 2, kTxEnable = 3, kStatus = 4, kErrCounter = 5, kErrRegister = 6,
  kErrFrameCounter = 7, kPulseOut = 8, kDecodeMessage = 9, kEncodeMessage = 10, kVarNameToMessageId = 11,
  kMessageIdToVarName = 12, kStringFormat = 13, kTimestampOffset = 14, kTestId = 15, kTestAction = 16,
  kSetResponse = 17,
};
constexpr uint8_t kOpcode = 0xDF;
constexpr int kPorts = 4;

// A member that yields a value: 104 as an assignment target, 2 in another mode than read or statement.
int CheckValueMember(ScriptHost* c) {
  const uint8_t mode = c->context->exprMode;
  if (mode == 1) return Script_CompileError(c, IE_NOT_LVALUE);
  if (mode > 2) return Script_CompileError(c, IE_SYNTAX);
  return 0;
}

void EmitMember(ScriptContext* ctx, uint8_t member) {
  Script_EmitOpcode(ctx, kOpcode);
  Script_EmitByte(ctx, member);
  // Mode 2 is a statement that uses no result, so the pushed value is dropped at once to keep the
  // stack balanced.
  if (ctx->exprMode == 2) Script_EmitDrop(ctx, 1);
}

// The reference argument of DecodeMessage, EncodeMessage and SetResponse, then ")".
int CompileMessageReference(ScriptHost* c, uint8_t member) {
  if (Script_CompileAddressOf(c, nullptr)) return c->errorCode;
  if (!Script_AcceptChar(c, ')')) return Script_CompileError(c, IE_MISSING_RPAREN);
  EmitMember(c->context, member);
  return c->errorCode;
}

int CompileOneMessage(ScriptHost* c, uint8_t member) {
  if (CheckValueMember(c)) return c->errorCode;
  if (!Script_AcceptChar(c, '(')) return Script_CompileError(c, IE_MISSING_LPAREN);
  return CompileMessageReference(c, member);
}

bool InScriptMemory(ScriptContext* ctx, TAddr a) { return a && Script_MemoryKindOf(ctx, a) > 0; }

void PortCounter(ScriptContext* ctx, bool write) {
  // A write is turned down before anything is popped. A read takes the port number off and answers
  // 0 for every port.
  if (Script_RefuseWrite(ctx, write)) return;
  Script_PopIntValue(ctx);
  Script_PushInt(ctx, 0);
}

// A setting that reads 0 and ignores what is assigned.
void Placeholder(ScriptContext* ctx, bool write) {
  if (write) Script_Pop(ctx);
  else Script_PushInt(ctx, 0);
}

void Setting(ScriptContext* ctx, bool write, int32_t* value) {
  if (write) *value = Script_PopIntValue(ctx);
  else Script_PushInt(ctx, *value);
}

// The message argument on top: dropped; false with error 22 when there is none.
const ScriptCanMessage* TakeMessage(ScriptContext* ctx, ScriptCanMessage* copy) {
  const TAddr a = ScriptCan_MessageArg(ctx);
  if (!a) {
    Script_Error(ctx, IE_ILLEGAL_POINTER);
    return nullptr;
  }
  // The message is copied before the pop, so the result does not depend on what the pop does to
  // the value that designated it.
  std::memcpy(copy, TA_ToPtr(a, sizeof *copy), sizeof *copy);
  Script_Pop(ctx);
  return copy;
}

void VarNameToMessageId(ScriptContext* ctx) {
  const ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (!top || !Script_IsPlainString(top->v))
    return void(Script_Error(ctx, IE_MISSING_ARG));
  char name[256];
  Script_PopString(ctx, name, int32_t(sizeof name), nullptr);
  Script_PushInt(ctx, 0);
}

void AscLine(const ScriptContext* ctx, const ScriptCanMessage* m, char* line, int size) {
  int n = 0;
  // The difference is taken in 64 bits and counts 25 microsecond ticks. With offset 0, a time
  // stamp of 50000 gives 12500 units, printed as 1.2500 seconds.
  int64_t t = int64_t(m->tim) - (ctx ? ctx->canTimestampOffset : 0);
  const bool negative = t < 0;
  if (negative) t = -t;
  const int64_t units = t / 4;  // 100 microseconds
  char seconds[24];
  // The sign goes into the text because a whole part of 0 would lose it: -2000 ticks are 500 units
  // and print as -0.0500.
  std::snprintf(seconds, sizeof seconds, "%s%" PRId64, negative ? "-" : "", units / 10000);
  // The two top bits of the identifier word hold the port counted from 0, so 0 to 3 are printed as
  // 1 to 4.
  StrAppendCut(line, size, &n, "%4s.%04d %u ", seconds, int(units % 10000), unsigned((m->id >> 30) + 1));
  if (m->id & SCRIPT_CAN_ID_EXTENDED) StrAppendCut(line, size, &n, "%08Xx", unsigned(m->id & SCRIPT_CAN_ID_MASK));
  else StrAppendCut(line, size, &n, "%03X", unsigned(m->id & 0x7FF));
  while (n < 23 && n < size - 1) line[n++] = ' ';
  // The padding blanks replaced the terminating zero, so it is set again at the new end before
  // more text is appended.
  line[n] = 0;
  const bool remote = (m->len & SCRIPT_CAN_RTR) != 0;
  const unsigned dlc = m->len & 0x0F;
  StrAppendCut(line, size, &n, "Rx   %c %X", remote ? 'r' : 'd', dlc);
  // The length code can be up to 15 while a message has only eight data bytes: code 12 is printed
  // as C, followed by eight bytes.
  for (unsigned i = 0; i < dlc && i < 8; ++i) {
    if (remote) StrAppendCut(line, size, &n, " xx");
    else StrAppendCut(line, size, &n, " %02X", m->data[i]);
  }
}

void BraceLine(const ScriptCanMessage* m, int mode, char* line, int size) {
  int n = 0;
  // Identifier 0x123 with the two data bytes 01 and 02 becomes "{ 00000123 2 01 02}" in the plain
  // mode.
  StrAppendCut(line, size, &n, "%s %08X %d", mode == 2 ? "\\{" : "{", unsigned(m->id), int(int32_t(m->len)));
  for (uint32_t i = 0; i < m->len && i < 8; ++i) StrAppendCut(line, size, &n, " %02X", m->data[i]);
  StrAppendCut(line, size, &n, "%s", mode == 2 ? "\\}" : "}");
}
}  // namespace

// ---- compiling --------------------------------------------------------------------------------

int ScriptCan_Compile(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  const ScriptKeyword* member = Script_LibraryMember(c);
  if (!member) return c->errorCode;
  if (ctx->exprMode > 2) return Script_CompileError(c, IE_NOT_LVALUE);
  if (member->argCount > 0) {
    const char* positions[SCRIPT_MAX_ARGS];
    int n = 0;
    // The scan only notes where each argument starts, so that they can be compiled last to first
    // afterwards.
    if (Script_ScanArgumentList(c, 0, member->argCount, &n, positions)) return c->errorCode;
    if (n < member->argCount) return Script_CompileError(c, IE_MISSING_ARG);
    if (Script_CompileArgsReversed(c, n, 0, positions)) return c->errorCode;
  }
  // The assigned value is compiled after the arguments and so lies on top of the stack, where
  // Setting and Placeholder pop it.
  if (ctx->exprMode == 1 && Script_CompileAssignedValue(c)) return c->errorCode;
  Script_EmitLibraryMember(ctx, kOpcode, member);
  return c->errorCode;
}

int ScriptCan_CompileAddFilter(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  if (CheckValueMember(c)) return c->errorCode;
  if (!Script_AcceptChar(c, '(')) return Script_CompileError(c, IE_MISSING_LPAREN);
  // The arguments are compiled in source order, not reversed, because ScriptCan_AddFilter expects
  // the handler on top, the bitmask below it and the filter at the bottom.
  if (Script_CompileExpression(c, ctx)) return c->errorCode;
  if (!Script_AcceptComma(c)) return Script_CompileError(c, IE_MISSING_ARG);
  if (Script_CompileExpression(c, ctx)) return c->errorCode;
  if (Script_AcceptComma(c)) {
    // A function's name stands for its code address.
    const ScriptCursorMark mark = Script_SaveCursor(c);
    // This only looks ahead, past an optional "&", to learn whether a callable is named. The
    // cursor goes back before anything is compiled.
    if (Script_SkipBlanks(c) == '&') ++c->source;
    char name[44];
    const bool named = Script_ReadIdentifier(c, name, nullptr) != 0;
    const ScriptSymbol* s = named ? Script_FindSymbol(ctx, 0, name) : nullptr;
    Script_RestoreCursor(c, mark);
    // The condition covers both tests on the symbol: a callable's name is compiled as its address,
    // anything else, such as a string holding the name, as an ordinary expression.
    if (s && Script_SymbolIsCallable(s) ? Script_CompileAddressOf(c, nullptr) : Script_CompileExpression(c, ctx))
      return c->errorCode;
  } else {
    // A left-out handler becomes the integer 0, which ScriptCan_AddFilter takes as "no handler";
    // the stack holds three values either way.
    Script_EmitPushInt(ctx, 0);
  }
  if (!Script_AcceptChar(c, ')')) return Script_CompileError(c, IE_MISSING_RPAREN);
  EmitMember(ctx, kAddFilter);
  return c->errorCode;
}

int ScriptCan_CompileDecode(ScriptHost* c) { return CompileOneMessage(c, kDecodeMessage); }
int ScriptCan_CompileSetResponse(ScriptHost* c) { return CompileOneMessage(c, kSetResponse); }

int ScriptCan_CompileEncode(ScriptHost* c) {
  if (CheckValueMember(c)) return c->errorCode;
  if (!Script_AcceptChar(c, '(')) return Script_CompileError(c, IE_MISSING_LPAREN);
  // The first argument goes on the stack before the message reference, since the run side takes
  // the message from the top and then pops the value under it.
  if (Script_CompileExpression(c, c->context)) return c->errorCode;
  if (!Script_AcceptComma(c)) return Script_CompileError(c, IE_MISSING_ARG);
  return CompileMessageReference(c, kEncodeMessage);
}

// ---- running ----------------------------------------------------------------------------------

int32_t ScriptCan_StatusBits(uint32_t word) {
  // The tests are independent and their bits add up: word 0x50 has 0x10, giving 0x80, and 0x40
  // from the error classes, giving 0x40, together 0xC0.
  int32_t bits = 0;
  if (word & 0x10) bits |= 0x80;           // cCANStatusBusOff
  if (word & 0x01) bits |= 0x40;           // cCANStatusWarning
  if (word & 0x04) bits |= 0x20;           // cCANStatusBusError
  if (word & (0x20 | 0x1400)) bits |= 0x02;  // cCANStatusRxOverflow
  if (word & 0x3C0) bits |= 0x40;          // error classes: cCANStatusWarning
  return bits;
}

TAddr ScriptCan_MessageArg(ScriptContext* ctx) {
  const ScriptValueSlot* top = Script_StackTop(ctx, 0);
  if (!top) return 0;
  const uint32_t t = top->v.type & ST_ATTR_CLEAR;
  // A reference holds the message address directly. A pointer holds the address of a script value,
  // whose own value is the message address, so that path follows one more step and checks both
  // addresses.
  if (t == (ST_REF | STC_CANMSG)) return InScriptMemory(ctx, top->v.value) ? top->v.value : 0;
  if (t != STC_PTR && t != (ST_PTR | STC_CANMSG)) return 0;
  if (!InScriptMemory(ctx, top->v.value)) return 0;
  const ScriptValue* target = Script_Ptr<ScriptValue>(top->v.value);
  if (!target) return 0;
  const uint32_t tt = target->type & ST_ATTR_CLEAR;
  if (tt != STC_CANMSG && tt != (ST_REF | STC_CANMSG)) return 0;
  // The address must lie in script memory and also translate for the full 20 bytes of a message.
  return InScriptMemory(ctx, target->value) && TA_ToPtr(target->value, sizeof(ScriptCanMessage)) ? target->value : 0;
}

int ScriptCan_FormatMessage(ScriptContext* ctx, const ScriptCanMessage* m, int mode, int room, char* text,
                            int32_t formatBits) {
  if (!text || room <= 0) return 0;
  // Emptied first, so that a missing message or too small a room leaves a valid empty text.
  text[0] = 0;
  if (!m) return 0;
  char line[128];
  // The ASC format needs more room than the brace form: with the ASC bit set and room for 60, the
  // brace form is written instead.
  if ((formatBits & SCRIPT_CAN_SF_VECTOR_ASC) && room >= 80) AscLine(ctx, m, line, int(sizeof line));
  else if (room >= 40) BraceLine(m, mode, line, int(sizeof line));
  else return 0;
  StrCopyBounded(text, line, size_t(room));
  return 1;
}

void ScriptCan_Run(ScriptContext* ctx) {
  const uint8_t memberByte = Script_ReadMemberByte(ctx);
  const bool write = (memberByte & 0x80) != 0;
  ScriptCanMessage message;
  switch (memberByte & 0x7F) {
    case kAddFilter: return ScriptCan_AddFilter(ctx);
    case kRxCounter: case kTxCounter: case kErrCounter: case kErrRegister: case kErrFrameCounter:
      return PortCounter(ctx, write);
    case kTxEnable: case kTestId: case kTestAction: return Placeholder(ctx, write);
    case kStatus: {
      if (Script_RefuseWrite(ctx, write)) return;
      const int32_t port = Script_PopIntValue(ctx);
      // Scripts count ports from 1 and the driver from 0. A port outside 1 to 4 reads as status
      // word 0, which gives the result 0.
      const uint32_t word = port >= 1 && port <= kPorts ? uint32_t(COP_GetCanStatus(uint8_t(port - 1))) : 0;
      return Script_PushInt(ctx, ScriptCan_StatusBits(word));
    }
    case kPulseOut: Script_PopN(ctx, 2); return;
    case kDecodeMessage:
      // When TakeMessage fails, it has already recorded the error and no result is pushed.
      if (TakeMessage(ctx, &message)) Script_PushInt(ctx, 0);
      return;
    case kEncodeMessage:
      if (!TakeMessage(ctx, &message)) return;
      Script_PopIntValue(ctx);
      return Script_PushInt(ctx, 0);
    case kVarNameToMessageId: return VarNameToMessageId(ctx);
    case kMessageIdToVarName:
      Script_PopN(ctx, 2);
      return Script_PushString(ctx, nullptr, 2u << 20);
    case kStringFormat: return Setting(ctx, write, &ctx->canStringFormat);
    case kTimestampOffset: return Setting(ctx, write, &ctx->canTimestampOffset);
    case kSetResponse:
      if (TakeMessage(ctx, &message)) Script_PushInt(ctx, message.len != 0 ? 1 : 0);
      return;
    default: Script_Error(ctx, IE_ILLEGAL_SUBTOKEN); return;
  }
}
