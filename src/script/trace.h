// The trace history: one ring of entries that the log, the CAN layer, the
// CAN-via-UDP link and the trace library write.
#pragma once
#include <cstdint>

void Trace_Init();
// Trace filter enable mask; bit 2 records every CAN-via-UDP datagram sent.
extern uint32_t Trace_EnableMask;
// Appends a text entry (up to 63 characters).
void Trace_AddText(uint16_t type, const char* text);
void Trace_AddCvUdp(uint16_t flags, const uint8_t* bytes, int length);
// Oldest and newest index of the ring (0..255), -1 when it is empty.
int Trace_OldestIndex();
int Trace_NewestIndex();
// The text of one entry; an empty text for a bad index.
const char* Trace_EntryText(int index);
// Last text added and the number of entries added (tests of the callers read them).
const char* Trace_PhLastText();
int Trace_PhCount();
