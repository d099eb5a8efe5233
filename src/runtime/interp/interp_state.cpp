/*
 * Holds the single interpreter record, turns error codes into text and sends messages to the log.
 * Interp_Report and Interp_Log both go through Emit, which drops the message in the silent
 * context; Interp_Report then passes through ReportInterpreterError, which adds the error location
 * and keeps the first text. Interp_Reset puts the record back to its start values between runs.
 * The script run time and the command line are reached only through the table that
 * Interp_InstallLink fills, and an empty entry there means the call is skipped.
 */
#include "runtime/interp/interp_state.h"

#include <cstdarg>
#include <cstdio>

#include "model/appl_data.h"
#include "base/common_text.h"
#include "base/tool_settings.h"
#include "model/terminal_memory.h"
#include "runtime/interp/interp_link.h"
#include "runtime/interp/interp_scan.h"


namespace {
// Runs during static initialisation of Intp. Both cursors are aimed at StringBuf at once, so they
// point at a readable buffer before the first evaluation; a null region is handed back as it is.
InterpState* AllocState() {
  auto* s = TA_RegionPtr<InterpState>("interp.state");
  if (s) {
    s->ScanPtr = s->StringBuf;
    s->OutPtr = s->StringBuf;
    s->PendingDouble = EVAL_NO_VALUE;
    // The locations start at -1 because 0 is a valid event, page or line for
    // ReportInterpreterError.
    s->ErrEvent = s->ErrPage = s->ErrLine = -1;
  }
  return s;
}

struct ErrorTextEntry {
  uint8_t code;
  const char* text;
};

// The table is searched by code and not indexed, so gaps such as 70 and 86 are allowed and lead to
// the fallback text.
constexpr ErrorTextEntry kErrorTexts[] = {
    {0, "no error"},
    {2, "syntax error"},
    {3, "missing argument"},
    {4, "missing left parenthesis"},
    {5, "missing right parenthesis"},
    {6, "missing ' [ '"},
    {7, "missing ' ] '"},
    {8, "missing ' { ' (opening brace)"},
    {9, "missing ' } ' (closing brace)"},
    {10, "missing operand"},
    {11, "type conflict"},
    {12, "division by zero"},
    {13, "illegal value"},
    {14, "function unknown"},
    {15, "function permanently unavailable"},
    {16, "function temporarily unavailable"},
    {17, "illegal array index or similar"},
    {18, "missing component"},
    {19, "unknown component"},
    {20, "function failed"},
    {21, "bad array subscript"},
    {22, "illegal pointer address"},
    {23, "illegal handle"},
    {24, "comma or closing parenthesis expected"},
    {25, "too many arguments"},
    {26, "wrong number of arguments"},
    {27, "incompatible argument"},
    {28, "cannot call from interpreter"},
    {30, "expecting a semicolon"},
    {31, "expecting a comma"},
    {32, "name expected"},
    {33, "var-name expected"},
    {34, "expecting an assignment"},
    {35, "expecting a data type"},
    {36, "expecting a numeric or symbolic CONSTANT"},
    {37, "ambiguous type suffix, insert space after the name"},
    {38, "expecting an integer value"},
    {39, "expecting a string value"},
    {40, "undefined variable"},
    {41, "out of memory"},
    {42, "symbol table overflow"},
    {43, "struct or block too large"},
    {44, "address error in struct"},
    {45, "illegal channel"},
    {46, "label not found"},
    {47, "return without gosub"},
    {48, "stack overflow"},
    {49, "stack underflow"},
    {50, "stack corrupted"},
    {51, "too many local vars"},
    {52, "name too long"},
    {53, "subscript too long"},
    {54, "bad input"},
    {60, "'for' without 'next'"},
    {61, "'next' without 'for'"},
    {62, "Loop variable mismatch after 'next'"},
    {63, "Warning: Loop variable not specified after 'next'"},
    {71, "'else' without 'if'"},
    {72, "'endif' without 'if'"},
    {73, "'case' without 'select'"},
    {74, "duplicate 'case' value"},
    {75, "'endselect' without 'select'"},
    {76, "'select' without 'endselect'"},
    {77, "'select' without 'case'"},
    {78, "'while' without 'endwhile'"},
    {79, "'endwhile' without 'while'"},
    {80, "'repeat' without 'until'"},
    {81, "'until' without 'repeat'"},
    {82, "no loop to exit from"},
    {83, "only callable from SCRIPT"},
    {84, "cannot define a function or procedure here"},
    {85, "cannot break out of the current block"},
    {87, "'endproc' without 'proc'"},
    {88, "'endfunc' without 'func'"},
    {90, "Use simple variables only"},
    {91, "variable or element is READ-ONLY"},
    {92, "cannot write-back an 'output' argument"},
    {93, "illegal opcode"},
    {94, "function not implemented yet"},
    {100, "RPN stack overflow"},
    {101, "RPN stack underflow"},
    {102, "illegal code pointer"},
    {103, "illegal sub-token after opcode"},
    {104, "cannot use as LVALUE (in assignment)"},
    {105, "cannot use as RVALUE (not readable)"},
    {106, "cannot call function as a PROCEDURE"},
    {107, "can only call this as a PROCEDURE"},
    {108, "can only call this as a FUNCTION"},
    {110, "not an allowed ARRAY type"},
    {111, "ARRAY type mismatch (dimensions, etc)"},
    {112, "only one pointer indirection"},
    {113, "name already defined"},
    {114, "missing 'struct' or 'endstruct'"},
    {115, "include file not found / not loaded"},
    {120, "file access failed"},
    {121, "multitasking conflict"},
    {123, "timeout in script function"},
    {124, "script not compiled"},
    {125, "script not initialized"},
    {126, "script hit a breakpoint"},
    {127, "tried to free data from a PARTIAL array reference"},
    {128, "failed 'linking'"},
    {129, "internal error - SORRY !"},
};

// Shared by all unknown codes: a pointer kept from one call shows the text of the next unknown
// code.
char g_unknownText[40];
}  // namespace

InterpState* const Intp = AllocState();

// Known codes return a constant string; only the fallback is formatted.
const char* Interp_ErrorText(uint8_t code) {
  for (const ErrorTextEntry& e : kErrorTexts)
    if (e.code == code) return e.text;
  std::snprintf(g_unknownText, sizeof g_unknownText, "unknown error code (%d)", int(code));
  return g_unknownText;
}

// The global event takes precedence over page and line, and a page without a line counts as no
// location. This function does not test the silent context itself; Emit does that for its callers.
void ReportInterpreterError(int32_t level, const char* format, ...) {
  char message[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  char text[512];
  const InterpState& s = *Intp;
  if (s.ErrEvent >= 0)
    std::snprintf(text, sizeof text, "INTP: (global event #%d) ", int(s.ErrEvent));
  else if (s.ErrPage >= 0 && s.ErrLine >= 0)
    std::snprintf(text, sizeof text, "INTP: (page %d, line %d) ", int(s.ErrPage), int(s.ErrLine));
  else
    StrCopyBounded(text, "INTP: ", sizeof text);
  // The message gets what the prefix leaves free: after "INTP: " with 6 characters, 506 of the 512
  // bytes.
  const int used = int(std::strlen(text));
  StrCopyBounded(text + used, message, int(sizeof text) - used);
  // Levels up to the warning level appear only when ShowIntprMessages is set; higher ones need
  // just a running log.
  if (!MsgLog_IsStopped() && (ToolSet.ShowIntprMessages || level > MSG_LEVEL_WARNING))
    MsgQueue_Put(CurrentMessageSource, level, 254, text);
  // Done even when the log took nothing, so the first error can still be looked up. Interp_Reset
  // empties the text, which lets the next one in.
  if (Intp->LastErrorText[0] == 0) StrCopyBounded(Intp->LastErrorText, text, 256);
}

namespace {
// Formats a level-63 message unless the context is silent and hands it on.
void Emit(bool throughReport, const char* format, va_list ap) {
  // Tested before formatting, so a silent evaluation spends no time on texts nobody sees.
  if (Interp_IsSilent()) return;
  char text[400];
  std::vsnprintf(text, sizeof text, format, ap);
  // The finished text goes in as an argument of "%s", so a percent sign quoted from a definition
  // is not taken as a format again.
  if (throughReport)
    ReportInterpreterError(MSG_LEVEL_WARNING, "%s", text);
  else
    LogPrintf(MSG_LEVEL_WARNING, "%s", text);
}
}  // namespace

void Interp_Report(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  Emit(true, format, ap);
  va_end(ap);
}

void Interp_Log(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  Emit(false, format, ap);
  va_end(ap);
}

void Eval_InitCursor(EvalCursor* cursor, const char* text) {
  // A null cursor is ignored. Otherwise flags, error and the dynamic flag start at zero, and only
  // the text position is set.
  if (!cursor) return;
  *cursor = EvalCursor{};
  cursor->Text = text;
}

void Eval_DoneCursor(EvalCursor*) {}

// ArgRes, ProdRes, SumRes, ArrDim, FloatDigits and Dynamic keep their old contents here.
void Interp_Reset() {
  InterpState& s = *Intp;
  Interp_SetContext(IC_IDLE);
  s.StringBuf[0] = 0;
  s.ScanPtr = s.StringBuf;
  s.OutPtr = s.StringBuf;
  s.ErrorCode = 0;
  s.PendingInt = 0;
  s.PendingDouble = EVAL_NO_VALUE;
  s.PendingText = nullptr;
  s.PendingType = 0;
  s.LastErrorText[0] = 0;
  s.ErrEvent = s.ErrPage = s.ErrLine = -1;
  // Must not happen while an EvalDepthGuard or NoOutsideEffectScope is alive, because their
  // destructors would then count below zero.
  s.Depth = 0;
  s.NoOutsideEffect = 0;
  Scan_ResetBlankReports();
  if (Interp_Linked.resetScriptRuntime) Interp_Linked.resetScriptRuntime();
}

// The result of the command line is dropped, so the 1 says nothing about success.
int Interp_AssignEditedValue() {
  if (Interp_Linked.execCommandLine) Interp_Linked.execCommandLine(EF_ASSIGN);
  return 1;
}

InterpLink Interp_Linked = {};

// The table is copied, so the caller need not keep its own; null unlinks everything.
void Interp_InstallLink(const InterpLink* link) { Interp_Linked = link ? *link : InterpLink{}; }

// Without a linked command line the result is 0, the same as a handler that returned 0.
int32_t Interp_RunLinkedCommandLine(uint8_t flags) {
  return Interp_Linked.execCommandLine ? Interp_Linked.execCommandLine(flags) : 0;
}

int32_t Interp_ChangeFlags = 0;
int32_t Interp_InputWatchFlags = 0;
int32_t InterpGeneratingPreview = 0;
int32_t DISP_OfflineRendering = 0;
