#include "runtime/ph_w03.h"

#include <cstring>

#include "model/ph_w03.h"
#include "model/terminal_memory.h"
#include "runtime/interp_eval.h"
#include "runtime/interp_scan.h"

RuntimePhState RuntimePh;

uint16_t Interp_ParseVarComponent(const char** cursorRef) {
  const char* p = *cursorRef;
  if (p[0] == '.' && p[1] >= 'a' && p[1] <= 'z' && p[2] >= 'a' && p[2] <= 'z') {
    *cursorRef = p + 3;
    return uint16_t((p[1] << 8) | p[2]);
  }
  return 0;
}

int32_t Interp_ReadVarComponent(int var, uint16_t, const char* nameText) {
  Intp->ArgRes = {VT_INT, 0.0};
  if (var < 0 || var >= 255) {
    if (Interp_IsSilent()) {
      Intp->ArgRes.Type = VT_ERROR;
    } else {
      ReportInterpreterError(127, "Invalid var-reference (%s).", nameText ? nameText : "");
      if (Interp_Context() == IC_CHECK) {
        Intp->ArgRes.Type = VT_ERROR;
        Interp_SetError(33);
      }
    }
    return 0;
  }
  Intp->Dynamic = 1;
  return var < 16 ? RuntimePh.VarValues[var] : 0;
}

int32_t Interp_IndirectVar(uint8_t) {
  return Interp_IntResult(0);
}


