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
