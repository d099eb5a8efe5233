/*
 * Answers the serial-port calls without keeping any port state. Only the single-byte calls reach
 * the driver; a block send reports 1 and an injection its full count, though no bytes are moved.
 */
#include "devices/ser_port.h"

#include "runtime/interp_state.h"
#include "transfer/serial_driver.h"

void SER_Init() {}
void SER_SetRxMode(int32_t, int32_t) {}
int SER_SendBytes(int32_t, const uint8_t*, int32_t) { return 1; }
int SER_TraceOutputOn() { return 0; }
void SER_SendTraceHistory() {}
int32_t SER_InjectRxData(int32_t, const uint8_t*, int32_t count) { return count; }
int32_t SER_EvalFunction(uint8_t) { return Interp_IntResult(0); }
int SER_PutByte(int32_t, int32_t, uint8_t byte) { return SER_SendByte(byte); }
void SER_ReceiveChar(int32_t, int32_t, uint8_t) {}
int SER_PollTraceRequest(int32_t, int32_t, uint8_t* byte) { return SER_ReceiveByte(byte); }
int32_t SER_GetRxMode(int32_t) { return 0; }
