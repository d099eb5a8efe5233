/*
 * Turns message boxes into log lines, replacing null texts first.
 */
#include "shell/ph_w07.h"

#include "shell/msg_log.h"

int ShowMessageBox(const char* text, const char* caption, uint32_t, int32_t) {
  LogPrintf(63, "%s: %s", caption ? caption : "Panelwright", text ? text : "");
  return 1;
}
