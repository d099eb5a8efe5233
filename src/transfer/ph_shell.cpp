#include "transfer/ph_shell.h"

char SerialDeviceName[64] = "";
int32_t TransferThreadRunning = 0;
int32_t TransferBusOff = 0;

void SerWin_Init() {}
