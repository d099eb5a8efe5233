#include "runtime/ph_w06.h"

#include "runtime/interp_eval.h"
#include "runtime/interp_state.h"
#include "runtime/ph_w03.h"

int APPL_AssignVarComponent(int var, uint16_t component, int32_t valueType, const char*, double doubleValue,
                            int32_t intValue) {
  if (var < 0 || var >= 16) return 0;
  if (component != 0) return 1;
  const int32_t t = VT_Code(valueType);
  RuntimePh.VarValues[var] = (t == VT_FLOAT || t == VT_DOUBLE) ? Eval_DoubleToInt(doubleValue) : intValue;
  return 1;
}

void APPL_MarkVarLinesChanged(int) {}
