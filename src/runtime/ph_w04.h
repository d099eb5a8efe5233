// Stand-ins for the display interpreter's evaluator and scanner that the record
// codec uses before the interpreter exists: numbers with the "$", "0x", "#" and
// "%" prefixes, quoted strings, colour operands.
#pragma once
#include <cstdint>

#include "runtime/ph_w02b.h"

// Evaluation flag: the value comes from a file. Built-in functions with an outside
// effect (CAN, SDO, UDP, serial, files, script calls, sys. actions) are refused;
// numbers, prefixes, operators, parentheses, colour names and rgb( stay allowed.
constexpr uint8_t EVAL_NO_OUTSIDE_EFFECT = 0x80;
constexpr uint8_t EVAL_INTEGERS_ONLY = 0x04;

// Evaluates a sum at the scan cursor; returns its integer value.
int32_t CalcSum(uint8_t flags);
// The sum as a double.
double CalcSumAsFloat(uint8_t flags);
// A colour operand at the scan cursor as a DisplayColor code.
uint32_t CalcColour(uint8_t flags);
// Text of a colour code in one static buffer.
const char* Fmt_ColourValue(uint32_t code);
// A quoted string or a bare word into buffer (capacity + 1 bytes); 1/0.
int Scan_ParseStringOrName(char* buffer, int capacity);
// An unsigned number with prefixes; radix is the default radix (0 means 10).
uint32_t Scan_ParseUnsigned(int radix);
// Skips blanks at the scan cursor; returns the next character.
int Scan_SkipBlanks();

struct RtcDate {
  int32_t year;
  uint8_t month;
  uint8_t day;
};
struct RtcTime {
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};
// "yyyy-mm-dd[ hh:mm[:ss]]" at the scan cursor; 1 when well formed.
int Scan_ParseDateTime(RtcDate* date, RtcTime* time);

// Restarts the protocols of the simulated terminal after a load (0: no reset of the CAN layer).
void APPL_RestartProtocols(int32_t flags);

// Error text for the terminal's error list; empty when nothing is pending.
extern char APPL_PendingErrorText[1024];

// ---- interpreter state beyond the scan cursor ----
struct EvalResult {
  int32_t type;  // 0 none, 1 integer, 2 float, 3 string, 10 double, 15 error
  double value;
};
// The value an assignment from outside hands to the command interpreter.
struct PendingValue {
  int32_t int_value;
  double double_value;  // -3.0e37 after reset
  const char* text;
  uint8_t type;
};
extern EvalResult InterpPrimaryResult;
extern EvalResult InterpSumResult;
extern uint8_t InterpErrorCode;       // first error of the evaluation
extern char InterpStringBuffer[129];  // string result of a primary
extern PendingValue InterpPending;
extern uint8_t InterpContext;         // 0 idle, 1 events, 2 silent, 3 commands, 6 check
extern int32_t InterpLastVariable;    // last variable referenced, -1 none
// A primary expression at the scan cursor: a number or a quoted string.
int32_t CalcArg(uint8_t flags);
// A conditional text at the scan cursor into buffer (capacity + 1 bytes).
int Interp_SelectConditionalText(char* buffer, int capacity);
// A data-byte list at the scan cursor (hex bytes separated by ","); bytes stored.
int Scan_ParseDataBytes(uint8_t* destination, int capacity);

// ---- event cycle and timer tick ----
// Marks the display lines that show variable var for redraw.
void APPL_MarkVarLinesChanged(int var);
extern int32_t APPL_MarkVarLinesCount;
// 8-bit counter the 10 ms tick advances every tenth tick.
extern uint8_t APPL_Tick100Counter;
// CAN-database receive time-out in 100 ms units (0: off).
extern int32_t CanDbRxTimeoutSetting;

// Runs the command line at the scan cursor.
int Interp_ExecCommandLine(uint8_t flags);
// Flags of the command lines the stand-in was asked to run (tests read them).
extern uint8_t InterpExecFlagsSeen[16];
extern int32_t InterpExecCount;
// Set while a page preview is generated.
extern int32_t InterpGeneratingPreview;
