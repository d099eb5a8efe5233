// Bridge from the display interpreter to the script: "script." names read or
// assign global script variables, read named constants and call script
// functions; helpers that split an argument list, turn a script value into an
// interpreter result, and evaluate one primary at a cursor of their own.
#pragma once
#include <cstdint>

struct ScriptValue;
struct EvalCursor;
struct ScriptContext;

// outValue is the integer, the float bits, or a terminal address (a text or a
// double), as outType tells. Returns 0 or an interpreter error code.
int CalcScriptComponent(const char** cursorRef, char* outText, int outSize, int32_t* outType, uint32_t* outValue);

constexpr int SCRIPT_CALL_MAX_ARGS = 16;
struct ScriptCallArgs {
  const char* Start[SCRIPT_CALL_MAX_ARGS];
  int Count;
};
int Interp_ParseScriptCallArgs(const char** cursorRef, ScriptCallArgs* call);
int Interp_ScriptValueToResult(const ScriptValue* value, const int32_t* indices, char* outText, int32_t* outType,
                               uint32_t* outValue, int outSize);

// Completion of a script function that a display line called: takes its result.
void Interp_ScriptCallDone(ScriptContext* ctx, int eventCode, int result);

int Eval_ArgAtCursor(EvalCursor* cursor, int32_t* outType, uint32_t* outValue);
int32_t Eval_ArgIntAtCursor(EvalCursor* cursor);
int32_t Eval_ArgIntAtPtr(const char** textRef);

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_ScriptBridgeInstallCalls(ApplCalls* calls);
