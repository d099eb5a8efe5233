// Stand-ins for the CANopen stack services, the node scan and the console domain
// that the terminal's reset and main loop call (least behaviour each).
#pragma once
#include <cstdint>

#include "canopen/ph_w08.h"

int32_t COP_GetBitRate();
void COP_Start();
void COP_UpdateKeyMatrix(uint8_t byte0, uint8_t byte1);
void COP_UpdateDigitalInputs(uint32_t inputs);
int32_t COP_PdoErrorCount();
uint32_t COP_FirstPdoErrorId();
void CliSdoResetSlots();
void NodeScanReset();
void NodeScanProcess();
int NodeScanIsBusy();
int NodeScanDisplayActive();
int NodeScanWindowOpen();
int NodeScanHandleKey(uint8_t key);
void NodeScan();
int ConsoleDomain_Append(const uint8_t* bytes, int32_t length);
int32_t ConsoleDomain_Free();
