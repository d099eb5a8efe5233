#include "runtime/ph_w08.h"

#include "model/appl_data.h"
#include "model/common_text.h"

int APPL_VarIndexOfReference(const char* text) {
  if (!text) return VAR_NONE;
  while (*text == ' ') ++text;
  if (!*text || (text[0] == '-' && !text[1])) return VAR_NONE;
  if (*text == '"') return 32766;
  const int v = APPL_FindVariable(text);
  if (v >= 0 && v < MAX_NR_OF_VARIABLES) return v;
  int32_t n = 0;
  const int used = ParseDecimal(text, &n);
  if (used > 0 && !text[used] && n >= 1 && n <= 254) return n;
  return 32765;
}

int APPL_ReadMappedVar(int) { return 0; }

void APPL_ClearVarUpdateFlags() {
  VarVals* v = APPL_VarValues();
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i) v[i].flags &= uint8_t(~VV_HELD_BY_EDIT);
}

void APPL_PollCommunication(int) {}
void APPL_PollScriptTimers() {}
void APPL_RunEventCycle() {}
int APPL_EventHandlerReadiness() { return 4; }
int APPL_HandleEventMessage(int, int, int, int) { return 0; }
