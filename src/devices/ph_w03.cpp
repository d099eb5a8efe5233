#include "devices/ph_w03.h"

#include "model/common_text.h"
#include "runtime/interp_state.h"

DevicePhState DevicePh;

namespace {
char g_currentLine[129];
}

int32_t SER_EvalFunction(uint8_t) {
  return Interp_IntResult(0);
}

int STOR_ReadTextLine(int index) {
  g_currentLine[0] = 0;
  if (index < 0 || index >= 4) return 0;
  StrCopyBounded(g_currentLine, DevicePh.TextLines[index], sizeof g_currentLine);
  return 1;
}

int STOR_FindTextLine(int number) {
  for (int i = 0; i < 4; ++i)
    if (DevicePh.TextLines[i][0] && DevicePh.TextLineNumbers[i] == number) return i;
  return -1;
}

const char* STOR_CurrentLineText() { return g_currentLine; }
