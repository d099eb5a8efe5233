// Trace history entries the CAN layer and the CAN-via-UDP link write (stand-in).
#pragma once
#include <cstdint>

// Trace filter enable mask; bit 2 records every CAN-via-UDP datagram sent.
extern uint32_t Trace_EnableMask;
void Trace_AddText(uint16_t kind, const char* text);
void Trace_AddCvUdp(uint16_t flags, const uint8_t* bytes, int length);
// Last text added and the number of entries added (for tests of the callers).
const char* Trace_PhLastText();
int Trace_PhCount();
