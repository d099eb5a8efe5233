/*
 * Gives the terminal's reset and main loop constant answers: bit rate 125, and zero for errors,
 * node scan and console. Only COP_Start has an effect: it sets COP_StubRunning, after which
 * COP_IsRunning reports 1.
 */
#include "canopen/ph_w05.h"

#include "canopen/ph_w04.h"

int32_t COP_GetBitRate() { return 125; }
void COP_Start() { COP_StubRunning = 1; }
void COP_UpdateKeyMatrix(uint8_t, uint8_t) {}
void COP_UpdateDigitalInputs(uint32_t) {}
int32_t COP_PdoErrorCount() { return 0; }
uint32_t COP_FirstPdoErrorId() { return 0; }
void CliSdoResetSlots() {}
void NodeScanReset() {}
void NodeScanProcess() {}
int NodeScanIsBusy() { return 0; }
int NodeScanDisplayActive() { return 0; }
int NodeScanWindowOpen() { return 0; }
int NodeScanHandleKey(uint8_t) { return 0; }
void NodeScan() {}
int ConsoleDomain_Append(const uint8_t*, int32_t) { return 0; }
int32_t ConsoleDomain_Free() { return 0; }
