/*
 * Holds the shared transfer state, with no end request (-1) at start; of the calls, only
 * Transfer_Stop changes it.
 */
#include "transfer/ph_shell.h"

TransferUiState TransferUi = {0, 0, 0, 0, 0, 0, "", "", -1, 0, 0, 0, 0, 0, {0, 0, 0}, 0, "", 0, 0, 0, 0, 0, 0, ""};
char SerialDeviceName[64] = "";

void SerWin_Init() {}
uint8_t Transfer_Stop() {
  TransferUi.threadRunning = 0;
  return 1;
}
void Transfer_ShowWarnings() {}
void Transfer_Finish(int32_t) {}
void SER_ReportCounters() {}
