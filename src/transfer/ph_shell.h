// Stand-ins for target communication as far as the shell's heartbeat needs it.
#pragma once
#include <cstdint>

// Starts the serial driver for the device name in SerialDeviceName.
void SerWin_Init();
extern char SerialDeviceName[64];
// The transfer thread runs.
extern int32_t TransferThreadRunning;
// The transfer thread ended on a CAN bus-off.
extern int32_t TransferBusOff;
