#include "transfer/serial_driver.h"

char SerialDeviceName[64] = "";

void SerWin_Init() {}
void SerWin_Exit() {}
int SER_Open(int32_t, int32_t, int32_t) { return 0; }
int32_t SER_GetBaudrate(int32_t) { return 19200; }
int SER_Transmit(int32_t, const uint8_t*, int32_t) { return 1; }
int32_t SER_TxFree(int32_t) { return 0; }
int SER_RemoteControlActive() { return 0; }
void SER_ReportCounters() {}
