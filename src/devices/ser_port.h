// The simulated terminal's serial port: receive modes, the framed shell,
// trace output and the "ser" function.
#pragma once
#include <cstdint>

void SER_Init();
void SER_SetRxMode(int32_t port, int32_t mode);
int SER_SendBytes(int32_t port, const uint8_t* bytes, int32_t length);
int SER_TraceOutputOn();
void SER_SendTraceHistory();
// Puts bytes into the receive ring as if received; returns the number taken.
int32_t SER_InjectRxData(int32_t port, const uint8_t* data, int32_t count);
// The display interpreter's "ser" function.
int32_t SER_EvalFunction(uint8_t flags);
// One byte of the 3964R link out through the COM port, counted; driver result.
int SER_PutByte(int32_t port, int32_t source, uint8_t byte);
// A received byte to the port's receiver, by its receive mode.
void SER_ReceiveChar(int32_t port, int32_t source, uint8_t byte);
// 1 and the next received byte of the COM port (trace requests handled on the way).
int SER_PollTraceRequest(int32_t port, int32_t source, uint8_t* byte);
// Receive mode: 0 off, 1 characters, 2 lines, 3 and 4 3964R, 5 XMODEM.
int32_t SER_GetRxMode(int32_t port);
