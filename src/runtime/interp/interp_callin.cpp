/*
 * Runs command text or evaluates an expression for callers that pass an interface version, by
 * pointing the interpreter's scan cursor at their text. A wrong version returns 121 and a missing
 * argument 22, before any interpreter state changes.
 */
#include "runtime/interp/interp_callin.h"

#include <cstring>

#include "model/terminal_memory.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_link.h"
#include "runtime/interp/interp_state.h"

int Interp_ExecCommandText(int version, const char* text) {
  if (version != INTERP_CALLIN_VERSION) return 121;
  if (!text) return 22;
  ScanCursorGuard keep;
  Intp->ScanPtr = text;
  Interp_RunLinkedCommandLine(0);
  return Intp->ErrorCode;
}

int Interp_EvalExpressionText(int version, const char* text, uint32_t* outValue, const char** outEnd,
                              int32_t* outType) {
  if (version != INTERP_CALLIN_VERSION) return 121;
  if (!text || !outValue || !outType) return 22;
  ScanCursorGuard keep;
  const uint8_t savedContext = Interp_Context();
  Intp->ScanPtr = text;
  Intp->ErrEvent = Intp->ErrPage = Intp->ErrLine = -1;
  Interp_SetContext(uint8_t(version));
  // Cleared first, so that the test after CalcSum sees only errors of this expression.
  Intp->ErrorCode = 0;
  int32_t i = CalcSum(0);
  if (outEnd) *outEnd = Intp->ScanPtr;
  Interp_SetContext(savedContext);
  if (Intp->ErrorCode != 0) {
    *outValue = 0;
    *outType = VT_ERROR;
    return Intp->ErrorCode;
  }
  const int32_t type = Intp->SumRes.Type;
  *outType = type;
  switch (VT_Code(type)) {
    case 1: case 4: case 5: case 6: *outValue = uint32_t(i); break;
    case VT_FLOAT: case VT_DOUBLE: {
      float f = float(Intp->SumRes.Value);
      // The result is narrowed to float and its bit pattern stored, so 1.0 arrives as 0x3F800000;
      // the caller needs outType to interpret the word.
      std::memcpy(outValue, &f, sizeof f);
      break;
    }
    case VT_STRING: *outValue = TA_FromPtr(Eval_SumText()); break;
    default: break;
  }
  return 0;
}
