// CAN frames in the message log: the CAN layer's trace and message hooks.
#pragma once
#include <cstdint>

struct CanMessage;

// Formats one CAN or LIN frame and puts it with source 4 and the kind as level
// (4 received, 5 sent, bit 7 a frame of the simulated bus).
void FormatCanFrameTrace(int32_t kind, const CanMessage* frame, int32_t counter);
// The CAN layer's hooks: received frame, sent frame, layer message.
void CanTrace_RxHook(const CanMessage* msg);
void CanTrace_TxHook(const CanMessage* msg);
void UCAN_LogMessage(int severity, const char* text);
