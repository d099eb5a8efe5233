/*
 * Provides the transfer interface without running a thread: starting, finishing and the resets do
 * nothing, and stopping only clears the running flag. Raw bytes still reach the serial driver, for
 * medium 3 alone.
 */
#include "transfer/transfer.h"

#include "model/appl_file.h"
#include "model/common_text.h"
#include "transfer/serial_driver.h"

TransferUiState TransferUi = {0, 0, 0, 0, 0, 0, 0, "", "", -1, 0, 0, 0, 0, 0, {0, 0, 0}, 0, "", 0, 0, 0, 0, 0, 0, ""};
int32_t TransferStateWords[2] = {0, 0};
char TransferPasswordHint[41];

int TransferThreadActive() { return TransferUi.threadRunning; }

void Transfer_Start(int32_t, int32_t) {}
uint8_t Transfer_Stop() {
  TransferUi.threadRunning = 0;
  return 1;
}
void Transfer_RequestStop() {}
int Transfer_SendRaw(int32_t medium, const uint8_t* bytes, int32_t length) {
  return medium == 3 && bytes ? SER_Transmit(1, bytes, length) : 0;
}
void Transfer_ShowWarnings() {}
void Transfer_Finish(int32_t) {}
void Transfer_ResetPartnerInfo() {}
void Transfer_ClearLoadCounters() {}

// Returns 1 to go on and 2 to refuse. A non-empty text of kind 2 is refused outright, as nobody is
// asked here; a text of kind 3 is only kept as the hint.
int Transfer_ProgramHeaderCallback(const ProgramHeaderInfo* info) {
  if (!info) return 1;
  if (info->kind == 3) StrCopyBounded(TransferPasswordHint, info->text ? info->text : "", sizeof TransferPasswordHint);
  if (info->kind == 2 && info->text && info->text[0]) return 2;
  return 1;
}
