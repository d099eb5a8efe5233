// Stand-ins for the display interpreter, the scanner, number formats, variable
// references, the event cycle and the script bridge that the page engine calls
// before the runtime core exists. Least behaviour only.
#pragma once
#include <cstdint>
#include "runtime/ph_w02b.h"

// Result registers of the display interpreter.
struct EvalResult {
  int32_t type;            // 0 none, 1 integer, 2 float, 3 string, 10 double, 15 error, 16..19 array references
  int32_t int_value;
  float float_value;
  double double_value;
  char string[256];
  int32_t string_type;     // value type word of a string; encoding in bits 20..21
  int32_t error_code;      // kept when already set
  int32_t err_global_event;  // error location: -1 none
  int32_t err_page;
  int32_t err_line;
  int32_t context;         // 2 = watch window
};
extern EvalResult Eval;

// Stand-in evaluator: a sum of numbers, parenthesised sums and display-variable
// names (their scaled value) at the shared scan cursor.
int32_t CalcSum(int32_t flags);
double CalcSumAsFloat(int32_t flags);
// One primary at the scan cursor: a number, a parenthesised sum or a variable name.
int32_t CalcArg(int32_t flags);

// Scanner at the shared scan cursor.
void Scan_SkipBlanks();
int Scan_AcceptChar(char c);
int Scan_AcceptText(const char* text);
int Scan_AcceptComma();
int Scan_AcceptOpenParen();
int Scan_AcceptCloseParen();
int Scan_SkipToCloseParen();
int Scan_ParseStringOrName(char* buffer, int size);
int Scan_ParseStringExpr(char* buffer, int size, int flags);

// Parsed value-field picture of a display line.
struct FmtInfo {
  int32_t sign_place;      // 1 when the picture has a '+' or '-' place
  int32_t position;        // offset of the first place, -1 none
  int32_t zero_places;
  int32_t digit_places;
  int32_t width;           // places including the decimal separator
  int32_t decimals;        // -1 none
  char decimal_char;       // '.' or ','
  int32_t clear_background;
};
int Fmt_ParseDisplayFormat(const char* text, FmtInfo* info);

// Output cursor of the number formatter.
struct FmtOutput {
  char* cursor;
  char* end;               // last byte usable for the terminator
};
extern FmtOutput Fmt_Out;
// Writes value with printf rules (%*.*f) at the output cursor; flag 1 '+', 0x10 leading zeros.
int Fmt_Float(double value, int width, int decimals, int flags);

// Display-variable reference of a text: index 0..254, 0x7FFF for "-" or nothing,
// 32765 for an expression, 32766 for a quoted string.
int APPL_VarIndexOfReference(const char* text);
int APPL_ReadMappedVar(int variable);
void APPL_ClearVarUpdateFlags();
void APPL_PollCommunication(int mode);
void APPL_PollScriptTimers();
void APPL_RunEventCycle();
// 0 when a script handler may be called now; the stand-in has no script (4).
int APPL_EventHandlerReadiness();
// Offers a system message to the script's dispatcher; 0 = not taken.
int APPL_HandleEventMessage(int type, int p1, int p2, int p3);
// Executes the command line at the scan cursor; the stand-in skips it.
int Interp_ExecCommandLine(int32_t flags);
// Selects one text of a conditional list at the scan cursor; the stand-in takes the first quoted text.
int Interp_SelectConditionalText(char* buffer, int size, int flags);
// Evaluates a "script." reference at the cursor into buffer; returns an error
// code (0 none). The stand-in answers "<script not running>".
int CalcScriptComponent(const char** cursor, char* buffer, int size, int32_t* valueType);
int Interp_StringEncodingOfType(int32_t typeWord);

void SYS_PerfStart(int slot, const char* name);
void SYS_PerfStop(int slot);
