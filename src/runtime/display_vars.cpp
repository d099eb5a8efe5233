#include "runtime/display_vars.h"

#include "model/appl_data.h"

void APPL_RecountVariables() {
  EEP_VarDef* defs = APPL_VarDefs();
  VarVals* vals = APPL_VarValues();
  int count = 0;
  for (int i = 0; i < MAX_NR_OF_VARIABLES; i++) {
    if (VarSlotInUse(defs[i])) count = i + 1;
    vals[i].scaled_int = int32_t(defs[i].DefaultValue);
    vals[i].scaled_double = defs[i].DefaultValue;
    vals[i].valid = defs[i].CommChannel == 30 ? 0 : 1;
  }
  bool changed = count != nr_of_variables;
  nr_of_variables = count;
  if (changed) APPL_BuildVarNameIndex();
}
