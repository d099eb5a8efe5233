/*
 * Defines the shared state words with their start values. WindowState_Reset repeats the same
 * values as assignments, so a changed start value must be changed in both places.
 */
#include "toolbase/window_state.h"

#include "base/common_text.h"

int32_t OverviewRefreshFlags = 0x84;
int32_t PendingSimulatorPage = -1;
int32_t CurrentPageNr = -1;
int32_t EditorStartupPending = 1;
char ProductTitle[160] = "CANopen Panelwright";
int32_t FontEditSlot = -1;
char FontEditPath[256] = "";
int32_t MainWindowInYield = 0;

void WindowState_Reset() {
  OverviewRefreshFlags = 0x84;
  PendingSimulatorPage = -1;
  CurrentPageNr = -1;
  EditorStartupPending = 1;
  StrCopyBounded(ProductTitle, "CANopen Panelwright", sizeof ProductTitle);
  FontEditSlot = -1;
  FontEditPath[0] = '\0';
  MainWindowInYield = 0;
}
