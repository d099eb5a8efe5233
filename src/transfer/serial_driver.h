// The PC's serial port driver.
#pragma once
#include <cstdint>

extern char SerialDeviceName[64];
void SerWin_Init();
void SerWin_Exit();
int SER_Open(int32_t port, int32_t baudrate, int32_t flags);
int32_t SER_GetBaudrate(int32_t port);
int SER_Transmit(int32_t port, const uint8_t* bytes, int32_t length);
int32_t SER_TxFree(int32_t port);
int SER_RemoteControlActive();
void SER_ReportCounters();
