/*
 * Answers CAN calls from plain globals that a test presets: UCAN_Init copies its preset result
 * into the open flag, and resets are merely counted.
 */
#include "can/ph_w02b.h"

CanIntfSettings CanIntf_Settings = {0};
char UCAN_ErrorText[256] = "";
int UCAN_StubOpen = 0;
int UCAN_StubInitResult = 1;
uint32_t UCAN_StubStatus = 0;
int UCAN_StubResetCount = 0;

void CanIntf_ApplySettings() {}

int UCAN_Init(const CanIntfSettings*) {
  UCAN_StubOpen = UCAN_StubInitResult;
  return UCAN_StubInitResult;
}

int UCAN_IsChannelOpen(int) { return UCAN_StubOpen; }

uint32_t UCAN_Status(int) { return UCAN_StubStatus; }

int UCAN_ResetController(int) {
  ++UCAN_StubResetCount;
  return 1;
}
