// Script language: the virtual machine. Evaluation stack operations, the run
// slice with its fast path and its debugger path, debug commands, and saving
// and restoring an execution context around calls from outside.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

// ---- pushes: all record IE_NESTING on a full stack -------------------------------
void Script_PushInt(ScriptContext* ctx, int32_t value);
void Script_PushFloat(ScriptContext* ctx, uint32_t floatBits);
void Script_PushDouble(ScriptContext* ctx, const double* value);
void Script_PushString(ScriptContext* ctx, const char* text, uint32_t encodingBits);
void Script_PushPointer(ScriptContext* ctx, TAddr address, int32_t owner);
void Script_PushTyped(ScriptContext* ctx, uint32_t type, uint32_t value);
void Script_PushReference(ScriptContext* ctx, uint32_t baseType, TAddr object, int32_t owner);
void Script_PushCodeAddress(ScriptContext* ctx, int32_t offset);
void Script_PushEmptyValue(ScriptContext* ctx, uint32_t type);
// Bytes of a type by its descriptor size: above 4 into a new stack-owned block,
// else into the value word (null source = zeros); IE_TYPE_CONFLICT without a
// descriptor, IE_OUT_OF_MEMORY without a block.
void Script_PushRawTyped(ScriptContext* ctx, uint32_t type, const uint8_t* source);
// A float, a string (copied), a bool or colour, else an int32 read from the address.
void Script_PushFromMemory(ScriptContext* ctx, uint32_t type, TAddr address);
// Constant pushes record IE_RPN_STACK_OVERFLOW on a full stack.
void Script_PushIntConst(ScriptContext* ctx, int32_t value);
void Script_PushTypedConst(ScriptContext* ctx, uint32_t value, uint32_t type);

// ---- pops and peeks --------------------------------------------------------------
int Script_PopInt(ScriptContext* ctx, int32_t* out);
int Script_PeekInt(ScriptContext* ctx, int32_t index, int32_t* out);
int Script_PopFloat(ScriptContext* ctx, float* out);
int Script_PeekFloat(ScriptContext* ctx, int32_t index, float* out);
int Script_PopDouble(ScriptContext* ctx, double* out);
// A pointer to an int value or a reference to an int inside script memory:
// pops it and gives the int's address; 0 and nothing popped otherwise.
int Script_PopIntReference(ScriptContext* ctx, TAddr* address);
// An int reference on top gives its address (and the int); anything else pops as
// an integer with a null address. Records IE_STACK_UNDERFLOW on an empty stack.
int Script_PopIntOrReference(ScriptContext* ctx, int32_t* out, TAddr* address);
// Also takes the two-entry text component reference and an array slice of strings.
int Script_PopString(ScriptContext* ctx, char* buffer, int32_t size, uint32_t* encodingOut);
int32_t Script_PopCodeAddress(ScriptContext* ctx);
// Library members: the member byte behind the opcode (the program counter moves
// past it); an int popped (0 when missing, the underflow recorded); a value
// assigned to a member that may only be read, dropped with IE_READ_ONLY (true
// when write was set).
uint8_t Script_ReadMemberByte(ScriptContext* ctx);
int32_t Script_PopIntValue(ScriptContext* ctx);
bool Script_RefuseWrite(ScriptContext* ctx, bool write);
int Script_HasRoomForCall(ScriptContext* ctx);

// ---- execution contexts ----------------------------------------------------------
int Script_PushContext(ScriptContext* ctx);
int Script_RestoreContext(ScriptContext* ctx);
// The program counter and the handling event a saved context (an ExContext
// block on the stack) holds; 0 when the block is none.
int Script_SavedContextInfo(TAddr block, TAddr* pc, int32_t* handlingEvent);
// Forgets every saved run state, so that nothing of an earlier run can be restored.
void Script_ResetSavedContexts();

// ---- running ---------------------------------------------------------------------
// Runs at most budget instructions; the host's error code (0 while running).
int Script_RunSlice(ScriptHost* host, int32_t budget, int32_t callerCode);
void Script_SetDebugCommand(ScriptContext* ctx, int command);
// Off: every instruction runs by its run operation, the reference the decoded
// and fused forms must match (for tests and comparisons).
void Script_SetFastForms(bool on);
// Takes the run operations from the dispatch table (after it was rebuilt).
void Script_RefreshRunTable();
// "c:EVENT_HANDLER" for -1, else "c:%05lX"; nothing for a size of 15 or less.
void Script_FormatCodeAddress(int32_t offset, char* buffer, int32_t size);
