/*
 * Holds the main loop's shared variables with their start values, and small helpers around them.
 */
#include "model/appl_loop_state.h"

char PendingTestCommand[81] = "";
char PendingReaction[129] = "";
ApplLoopState ApplLoop;
int32_t APPL_InverseDisplay = 0;
int32_t APPL_SystemMenuState = 0;
int32_t APPL_SystemMenuPrevState = 0;
int32_t APPL_TransferLineCount = 0;
int32_t APPL_SystemScreenRedraw = 0;
ApplPendingPageWork ApplPageWork = {-1, -1, -1, -1, -1, -1, -1, 0, 0};

int APPL_KeepRunning() { return 1; }

void APPL_CountTransferLine() { ++APPL_TransferLineCount; }

// Medium 5 gives 33 = 32 + 1, so it shares bit 0 with medium 1; an unknown medium has no flags.
int32_t APPL_TransferMediumFlags(int32_t medium) {
  if (medium == 1) return 1;
  if (medium >= 2 && medium <= 4) return 16;
  if (medium == 5) return 33;
  return 0;
}
