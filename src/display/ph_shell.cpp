#include "display/ph_shell.h"

#include "model/common_text.h"

SimStatusSlot SimStatusMessages[SIM_STATUS_SLOTS] = {};

namespace {
int g_nextSlot = 0;
}

int32_t SIM_PostStatusMessage(int32_t kind, const char* text) {
  int slot = g_nextSlot;
  g_nextSlot = (g_nextSlot + 1) % SIM_STATUS_SLOTS;
  StrCopyBounded(SimStatusMessages[slot].text, text ? text : "", sizeof SimStatusMessages[slot].text);
  SimStatusMessages[slot].kind = uint8_t(kind);
  SimStatusMessages[slot].pending = 1;
  return slot;
}

int32_t DISP_SwitchPage(int32_t, int32_t) { return 1; }
