// Script language: the expression compiler, the argument-list helpers of the
// libraries, the statement, declaration and function compilers, and the run
// operations of the statements and built-in functions they compile.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"
#include "script/cli_script_keywords.h"

struct ScriptSymbol;

// ---- component paths ---------------------------------------------------------------
constexpr int SCRIPT_PATH_ELEMENTS = 12;
enum : int32_t {
  SPATH_INDEX = 1,        // computed index
  SPATH_HEADER = 2,       // component of the array header
  SPATH_COMPONENT = 3,    // structure component
  SPATH_ARRAY_FUNC = 4,   // size, cap, len
  SPATH_METHOD = 5,       // method call of a structure member
  SPATH_METHOD_ARG = 6,   // argument of such a call
};
struct ScriptPathElement {
  int32_t kind;
  int32_t number;     // component, header component or array function number
  int32_t argCount;   // arguments of a header component, array function or method
  char text[84];      // the expression of an index or argument
};
struct ScriptComponentPath {
  int32_t count;
  int32_t valueCount;  // values the path needs on the stack
  ScriptPathElement e[SCRIPT_PATH_ELEMENTS];
};

// The member path of the keyword being compiled and its row (read by library compile operations).
ScriptMemberPath* Script_CompilerMemberPath();
const ScriptKeyword* Script_CompilerRow();
// Calls the compile operation of the row (else of the main row), or emits the row's token.
int Script_CallCompileOperation(ScriptHost* cursor, const ScriptKeyword* row, const ScriptKeyword* mainRow);

// Records the error (with the detail text) for the cursor; the cursor's error code.
int Script_CompileError(ScriptHost* cursor, int code, const char* detail = nullptr);

// ---- expressions (all return the cursor's error code, 0 = success) -----------------
int Script_CompileExpression(ScriptHost* cursor, ScriptContext* ctx);
int Script_CompileExpressionFlags(ScriptHost* cursor, uint32_t flags);
int Script_OperatorPrecedence(int32_t token);
int32_t Script_CurrentFunctionScope(const ScriptContext* ctx);
int Script_CompileAddressOf(ScriptHost* cursor, uint32_t* typeOut);
int Script_CompileTypedAddress(ScriptHost* cursor, uint32_t type);
int Script_EmitPathAccess(ScriptContext* ctx, uint8_t opcode, int32_t ref, const ScriptComponentPath* path,
                          int32_t postfix);
int Script_CompilePathValues(ScriptHost* cursor, const ScriptComponentPath* path);
int Script_CompileOutputList(ScriptHost* cursor, int n);

// ---- argument lists -----------------------------------------------------------------
constexpr int SCRIPT_MAX_ARGS = 40;
int Script_ScanArgumentList(ScriptHost* cursor, uint32_t flags, int maximum, int* countOut, const char** positions);
int Script_CompileArgsInOrder(ScriptHost* cursor, int n, const char** positions);
int Script_CompileArgsReversed(ScriptHost* cursor, int n, uint32_t byAddressMask, const char** positions);
int Script_CompileIndexArgs(ScriptHost* cursor, const ScriptMemberPath* path, int level);
void Script_ClearArgPositions(int n, const char** positions);

// ---- statements, declarations, functions ----------------------------------------------
int Script_CompileCall(ScriptHost* cursor, ScriptSymbol* symbol, int mode);
int Script_CompileFunctionHeader(ScriptHost* cursor, int kind);
int Script_CompileParameterList(ScriptHost* cursor, ScriptSymbol* symbol);
void Script_ReportOpenBlock(ScriptContext* ctx, int32_t kind);
int Script_TimerDue(ScriptContext* ctx);
// Removes a timer from the timer list of the context (its storage is being released).
void Script_UnlinkTimer(ScriptContext* ctx, TAddr timer);

// Declarations: up to three "[n]" or "[]" (-1); the array bits of the type.
int Script_ParseArrayDims(ScriptHost* cursor, int32_t dims[3], uint32_t* bitsOut);
int Script_CompileDeclarationBlock(ScriptHost* cursor, int local);
int Script_CompileConstBlock(ScriptHost* cursor);
int Script_CompileTypedefBlock(ScriptHost* cursor);
// Notes the code offset of a typedef block just emitted, for the lookup of type names.
void Script_NoteTypedefBlock(int32_t offset);
// A struct ... endstruct block outside a type definition.
int Script_CompileStructBlock(ScriptHost* cursor);

// Compile operations of the keyword table.
int Script_CompileVar(ScriptHost* c);
int Script_CompileLocal(ScriptHost* c);
int Script_CompileGoto(ScriptHost* c);
int Script_CompileReturn(ScriptHost* c);
int Script_CompileIf(ScriptHost* c);
int Script_CompileElif(ScriptHost* c);
int Script_CompileElse(ScriptHost* c);
int Script_CompileEndif(ScriptHost* c);
int Script_CompileSelect(ScriptHost* c);
int Script_CompileCase(ScriptHost* c);
int Script_CompileDefault(ScriptHost* c);
int Script_CompileBreak(ScriptHost* c);
int Script_CompileEndselect(ScriptHost* c);
int Script_CompileWhile(ScriptHost* c);
int Script_CompileEndwhile(ScriptHost* c);
int Script_CompileRepeat(ScriptHost* c);
int Script_CompileUntil(ScriptHost* c);
int Script_CompileFor(ScriptHost* c);
int Script_CompileNext(ScriptHost* c);
int Script_CompileRem(ScriptHost* c);
int Script_CompileFillerWord(ScriptHost* c);
int Script_CompileNotImplemented(ScriptHost* c);
int Script_CompileMisplaced(ScriptHost* c);
int Script_CompileSetTimer(ScriptHost* c);
int Script_CompileWaitMs(ScriptHost* c);
int Script_CompileSimpleStatement(ScriptHost* c);
int Script_CompileStopwatch(ScriptHost* c);
int Script_CompileProc(ScriptHost* c);
int Script_CompileFunc(ScriptHost* c);
int Script_CompileEndproc(ScriptHost* c);
int Script_CompileEndfunc(ScriptHost* c);
int Script_CompileKeywordFunction(ScriptHost* c);
int Script_CompileStringFunction(ScriptHost* c);
int Script_CompileAddr(ScriptHost* c);
int Script_CompileAppend(ScriptHost* c);
int Script_CompileLimit(ScriptHost* c);
int Script_CompileSizeof(ScriptHost* c);
// The common compile operation of a library member (arguments, indices, namespace opcode, member byte).
int Script_CompileLibraryCall(ScriptHost* c);
// The row of the deepest member of the library reference being compiled (and
// its level); null with IE_MISSING_COMPONENT when only the namespace was named.
const ScriptKeyword* Script_LibraryMember(ScriptHost* c, int* levelOut = nullptr);
// The arguments of a library member in parentheses, the last first: missing
// trailing ones as 0 (IE_MISSING_ARG when all are required), or their count
// pushed behind them.
int Script_CompileMemberArguments(ScriptHost* c, const ScriptKeyword* member);
// The subscripts of every level of the member path down to deepest
// (IE_BAD_SUBSCRIPT when a level has too few).
int Script_CompileMemberSubscripts(ScriptHost* c, const ScriptMemberPath* path, int deepest);
// The library's opcode and the member byte (bit 7 for an assignment); in a
// statement the value of a member that yields one is dropped.
void Script_EmitLibraryMember(ScriptContext* ctx, uint8_t opcode, const ScriptKeyword* member);
// The value of a library member's assignment: "=" or ":=" and the expression.
int Script_CompileAssignedValue(ScriptHost* c);

// Run operations of the keyword table (called after the opcode byte was read).
void Script_RunJump(ScriptContext* ctx);
void Script_RunPopJumpZero(ScriptContext* ctx);
void Script_RunGosub(ScriptContext* ctx);
void Script_RunReturnGosub(ScriptContext* ctx);
void Script_RunSelect(ScriptContext* ctx);
void Script_RunCaseReached(ScriptContext* ctx);
void Script_RunForStart(ScriptContext* ctx);
void Script_RunForTest(ScriptContext* ctx);
void Script_RunCall(ScriptContext* ctx);
void Script_RunFunctionHeader(ScriptContext* ctx);
void Script_RunReturn(ScriptContext* ctx);
void Script_RunReturnValue(ScriptContext* ctx);
void Script_RunPushCodeAddress(ScriptContext* ctx);
void Script_RunPushTyped(ScriptContext* ctx);
void Script_RunDropN(ScriptContext* ctx);
void Script_RunDropOne(ScriptContext* ctx);
void Script_RunStop(ScriptContext* ctx);
void Script_RunEndScript(ScriptContext* ctx);
void Script_RunInitDone(ScriptContext* ctx);
void Script_RunSkipBlock(ScriptContext* ctx);
void Script_RunSkipLength8(ScriptContext* ctx);
void Script_RunSetTimer(ScriptContext* ctx);
void Script_RunWaitMs(ScriptContext* ctx);
void Script_RunWaitResume(ScriptContext* ctx);
void Script_RunStartStopwatch(ScriptContext* ctx);
void Script_RunReadStopwatch(ScriptContext* ctx);
void Script_RunLimit(ScriptContext* ctx);
void Script_RunSizeofTypeof(ScriptContext* ctx);
void Script_RunAppend(ScriptContext* ctx);
void Script_RunVar(ScriptContext* ctx);
void Script_RunLocal(ScriptContext* ctx);
void Script_RunPushConstant(ScriptContext* ctx);
