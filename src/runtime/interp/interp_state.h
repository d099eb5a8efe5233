// The display interpreter's shared state: value types, evaluation flags and
// contexts, the result registers, the evaluation cursor and the error codes.
// There is one interpreter; it runs on the graphical thread only.
#pragma once
#include <cstdint>

#include "base/common_numbers.h"
#include "base/msg_log.h"

// Value type codes of the evaluator.
enum : int32_t {
  VT_NONE = 0,
  VT_INT = 1,
  VT_FLOAT = 2,
  VT_STRING = 3,
  VT_DOUBLE = 10,
  VT_INT64 = 11,
  VT_INTVAR = 12,
  VT_ERROR = 15,
  VT_ARRAYREF = 16,  // 16..19: array reference in ring slot 0..3
};
// Bits 19..21 are modifiers; comparisons of codes use the type word AND this mask.
constexpr uint32_t VT_CODE_MASK = 0xFFC7FFFFu;
constexpr int32_t VT_ELEMENT_REF = 0x400;  // address of a script array element or component
constexpr int32_t VT_VAR_ADDR = 0x800;     // address of a script variable
inline int32_t VT_Code(int32_t type) { return int32_t(uint32_t(type) & VT_CODE_MASK); }
// String encoding number kept in bits 20 and 21 (3 = UTF-8).
inline int Interp_StringEncodingOfType(int32_t type) { return int((uint32_t(type) >> 20) & 3u); }

// Stands for "no numeric value" wherever a double is expected.
constexpr double EVAL_NO_VALUE = -3.0e37;

// Evaluation flags (one byte, passed down through all levels).
enum : uint8_t {
  EF_HEX = 0x01,
  EF_BIN = 0x02,
  EF_INT_ONLY = 0x04,
  EF_STRING_CTX = 0x08,
  EF_SYNTAX_ONLY = 0x10,
  EF_COMPONENT_READ = 0x20,
  EF_ASSIGN = 0x40,
  // The text comes from a file: built-ins with an outside effect (CAN, SDO, UDP,
  // serial, files, script calls, sys. actions, commands) are refused; it stays in
  // force for everything evaluated inside such an evaluation.
  EF_NO_OUTSIDE_EFFECT = 0x80,
};

// Interpreter contexts: the same byte as CurrentMessageSource.
enum : uint8_t { IC_IDLE = 0, IC_EVENTS = 1, IC_SILENT = 2, IC_COMMANDS = 3, IC_CHECK = 6 };

// Error codes the interpreter and the script language set; Interp_ErrorText
// gives their texts.
enum : uint8_t {
  IE_NONE = 0,
  IE_SYNTAX = 2,
  IE_MISSING_ARG = 3,
  IE_MISSING_LPAREN = 4,
  IE_MISSING_RPAREN = 5,
  IE_MISSING_LBRACKET = 6,
  IE_MISSING_RBRACKET = 7,
  IE_MISSING_LBRACE = 8,
  IE_MISSING_RBRACE = 9,
  IE_MISSING_OPERAND = 10,
  IE_TYPE_CONFLICT = 11,
  IE_DIV_ZERO = 12,
  IE_ILLEGAL_VALUE = 13,
  IE_FUNC_UNKNOWN = 14,
  IE_ILLEGAL_INDEX = 17,
  IE_FUNC_UNAVAILABLE = 16,  // "function temporarily unavailable": refused without outside effects
  IE_MISSING_COMPONENT = 18,
  IE_UNKNOWN_COMPONENT = 19,
  IE_BAD_SUBSCRIPT = 21,
  IE_ILLEGAL_POINTER = 22,
  IE_ILLEGAL_HANDLE = 23,
  IE_TOO_MANY_ARGS = 25,
  IE_WRONG_ARG_COUNT = 26,
  IE_INCOMPATIBLE_ARG = 27,
  IE_SEMICOLON_EXPECTED = 30,
  IE_COMMA_EXPECTED = 31,
  IE_NAME_EXPECTED = 32,
  IE_VAR_NAME_EXPECTED = 33,
  IE_ASSIGNMENT_EXPECTED = 34,
  IE_TYPE_EXPECTED = 35,
  IE_CONSTANT_EXPECTED = 36,
  IE_AMBIGUOUS_SUFFIX = 37,
  IE_INT_EXPECTED = 38,
  IE_STRING_EXPECTED = 39,
  IE_UNDEFINED_VARIABLE = 40,
  IE_OUT_OF_MEMORY = 41,
  IE_SYMBOL_TABLE_OVERFLOW = 42,
  IE_BLOCK_TOO_LARGE = 43,
  IE_STRUCT_ADDRESS_ERROR = 44,
  IE_ILLEGAL_CHANNEL = 45,
  IE_LABEL_NOT_FOUND = 46,
  IE_RETURN_WITHOUT_GOSUB = 47,
  IE_NESTING = 48,  // "stack overflow": expressions or calls nested too deep
  IE_STACK_UNDERFLOW = 49,
  IE_STACK_CORRUPTED = 50,
  IE_NAME_TOO_LONG = 52,
  IE_SUBSCRIPT_TOO_LONG = 53,
  IE_BAD_INPUT = 54,
  IE_FOR_WITHOUT_NEXT = 60,
  IE_NEXT_WITHOUT_FOR = 61,
  IE_LOOP_VAR_MISMATCH = 62,
  IE_LOOP_VAR_UNSPECIFIED = 63,
  IE_IF_WITHOUT_ENDIF = 70,  // no text of its own
  IE_ELSE_WITHOUT_IF = 71,
  IE_ENDIF_WITHOUT_IF = 72,
  IE_CASE_WITHOUT_SELECT = 73,
  IE_DUPLICATE_CASE = 74,
  IE_ENDSELECT_WITHOUT_SELECT = 75,
  IE_SELECT_WITHOUT_ENDSELECT = 76,
  IE_SELECT_WITHOUT_CASE = 77,
  IE_WHILE_WITHOUT_ENDWHILE = 78,
  IE_ENDWHILE_WITHOUT_WHILE = 79,
  IE_REPEAT_WITHOUT_UNTIL = 80,
  IE_UNTIL_WITHOUT_REPEAT = 81,
  IE_ONLY_FROM_SCRIPT = 83,
  IE_CANNOT_DEFINE_HERE = 84,
  IE_CANNOT_BREAK_OUT = 85,
  IE_PROC_WITHOUT_ENDPROC = 86,  // no text of its own
  IE_ENDPROC_WITHOUT_PROC = 87,
  IE_ENDFUNC_WITHOUT_FUNC = 88,
  IE_SIMPLE_VARS_ONLY = 90,
  IE_READ_ONLY = 91,
  IE_CANNOT_WRITE_BACK = 92,
  IE_NOT_IMPLEMENTED = 94,
  IE_RPN_STACK_OVERFLOW = 100,
  IE_RPN_STACK_UNDERFLOW = 101,
  IE_ILLEGAL_CODE_POINTER = 102,
  IE_ILLEGAL_SUBTOKEN = 103,
  IE_NOT_LVALUE = 104,
  IE_FUNC_AS_PROC = 106,
  IE_PROC_ONLY = 107,
  IE_FUNC_ONLY = 108,
  IE_ILLEGAL_ARRAY_TYPE = 110,
  IE_ARRAY_TYPE_MISMATCH = 111,
  IE_NAME_ALREADY_DEFINED = 113,
  IE_MISSING_STRUCT = 114,
  IE_INCLUDE_NOT_FOUND = 115,
  IE_SCRIPT_CALL_TIMEOUT = 123,
  IE_SCRIPT_NOT_INIT = 125,
  IE_PARTIAL_ARRAY_FREE = 127,
  IE_LINK_FAILED = 128,
  IE_INTERNAL_ERROR = 129,
};

// Maximum nesting of parentheses, operators and primaries in one evaluation.
constexpr int INTERP_MAX_DEPTH = 64;

struct EvalResult {
  int32_t Type;
  double Value;
};

struct InterpState {
  const char* ScanPtr;   // scan cursor
  char* OutPtr;          // output cursor of the formatters
  uint8_t ErrorCode;     // first error of the current evaluation
  char StringBuf[129];
  int32_t PendingInt;
  double PendingDouble;
  const char* PendingText;
  uint8_t PendingType;
  int32_t Dynamic;
  char LastErrorText[256];
  int32_t ErrEvent, ErrPage, ErrLine;
  EvalResult ArgRes, ProdRes, SumRes;
  uint16_t ArrDim[3];
  int32_t FloatDigits;
  int32_t Depth;  // current nesting of the evaluator levels
  int32_t NoOutsideEffect;  // nesting of evaluations under EF_NO_OUTSIDE_EFFECT
};

// The interpreter's record; lives in terminal memory so that its texts have terminal addresses.
extern InterpState* const Intp;

inline uint8_t Interp_Context() { return CurrentMessageSource; }
inline void Interp_SetContext(uint8_t context) { CurrentMessageSource = context; }
inline bool Interp_IsSilent() { return CurrentMessageSource == IC_SILENT; }
// Keeps the first error: sets the code only while it is still 0.
inline void Interp_SetError(uint8_t code) {
  if (Intp->ErrorCode == 0) Intp->ErrorCode = code;
}

// Fixed English text of an error code; codes without text give
// "unknown error code (%d)" in one static buffer.
const char* Interp_ErrorText(uint8_t code);

// "INTP: " and the error location (the global event, or the page and line),
// then the message, into the message log; the first one of an evaluation is
// kept as the last error text.
void ReportInterpreterError(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reports through the interpreter error report at level 63 unless silent.
void Interp_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs at level 63 through LogPrintf unless silent.
void Interp_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct EvalCursor {
  const char* Text;   // start; after evaluation where it stopped
  int32_t Flags;      // low byte: evaluation flags
  int32_t Error;      // 0, or 2 (no value) / 11 (type conflict) from the integer wrappers
  int32_t Reserved1;
  int32_t Dynamic;    // swapped with the interpreter's dynamic flag
  int32_t Reserved2;
  void* ReservedPtr;
};

void Eval_InitCursor(EvalCursor* cursor, const char* text);
void Eval_DoneCursor(EvalCursor* cursor);

// Context, buffers, cursors, error code, pending value and error location to
// their start values; resets the script run time.
void Interp_Reset();
// Runs the command text under the scan cursor in assignment mode; returns 1.
int Interp_AssignEditedValue();

// Sets the primary register to an integer result and returns it.
inline int32_t Interp_IntResult(int32_t value) {
  Intp->ArgRes = {VT_INT, double(value)};
  return value;
}
// Sets the primary register to a float or double result; returns its integer value.
inline int32_t Interp_FloatResult(int32_t type, double value) {
  Intp->ArgRes = {type, value};
  return DoubleToInt32(value);
}
// Keeps the error and marks the primary register failed; returns 0.
inline int32_t Interp_FailResult(uint8_t code) {
  Interp_SetError(code);
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}

// Counts the nesting of the evaluator levels; ok() is false beyond the limit.
class EvalDepthGuard {
 public:
  EvalDepthGuard() : ok_(++Intp->Depth <= INTERP_MAX_DEPTH) {}
  ~EvalDepthGuard() { --Intp->Depth; }
  EvalDepthGuard(const EvalDepthGuard&) = delete;
  EvalDepthGuard& operator=(const EvalDepthGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// True while built-ins with an outside effect are refused: the flags carry
// EF_NO_OUTSIDE_EFFECT or an enclosing evaluation did.
inline bool Interp_OutsideEffectsRefused(uint8_t flags) {
  return (flags & EF_NO_OUTSIDE_EFFECT) != 0 || Intp->NoOutsideEffect > 0;
}

// Keeps EF_NO_OUTSIDE_EFFECT in force for the evaluations nested inside one
// that carries it (built-ins evaluate their arguments with flags of their own).
class NoOutsideEffectScope {
 public:
  explicit NoOutsideEffectScope(uint8_t flags) : active_((flags & EF_NO_OUTSIDE_EFFECT) != 0) {
    if (active_) ++Intp->NoOutsideEffect;
  }
  ~NoOutsideEffectScope() {
    if (active_) --Intp->NoOutsideEffect;
  }
  NoOutsideEffectScope(const NoOutsideEffectScope&) = delete;
  NoOutsideEffectScope& operator=(const NoOutsideEffectScope&) = delete;

 private:
  bool active_;
};

// Saves the scan cursor and a value, restores both when it leaves scope.
class ScanCursorGuard {
 public:
  ScanCursorGuard() : saved_(Intp->ScanPtr), savedArgType_(Intp->ArgRes.Type) {}
  ~ScanCursorGuard() {
    Intp->ScanPtr = saved_;
    Intp->ArgRes.Type = savedArgType_;
  }
  ScanCursorGuard(const ScanCursorGuard&) = delete;
  ScanCursorGuard& operator=(const ScanCursorGuard&) = delete;

 private:
  const char* saved_;
  int32_t savedArgType_;
};

// Change flags of the command interpreter and the input-watch flags of the key functions.
extern int32_t Interp_ChangeFlags;
extern int32_t Interp_InputWatchFlags;
// Set while a page preview is generated.
extern int32_t InterpGeneratingPreview;
// While set the engine renders the working page for the tool's preview without
// showing it: the built-ins evaluate without acting on the bus, ports or scans.
extern int32_t DISP_OfflineRendering;
