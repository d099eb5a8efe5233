#include "can/ph_shell.h"

uint8_t UCAN_BusFlags[4] = {};
UCAN_BusStatistics UCAN_BusStats = {};
char UCAN_StatusText[256] = "";
void (*UCAN_RxHook)(const CanMessage* msg) = nullptr;
void (*UCAN_TxHook)(const CanMessage* msg) = nullptr;
void (*UCAN_MsgHook)(int severity, const char* text) = nullptr;

void CanSim_Init() {}
void CanIntf_LoadSettings(const char*) {}
int CanIntf_SaveSettings(const char*) { return 1; }
