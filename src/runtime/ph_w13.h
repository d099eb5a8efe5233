// Services of the terminal runtime the CAN and CANopen layers call (stand-ins).
#pragma once

struct CvUdpContext;
struct CvUdpCanRecord;

// Receives every CAN-via-UDP frame record that carries the transmit-request bit.
void APPL_CvUdpRxHook(CvUdpContext* link, const CvUdpCanRecord* record);
// The firmware's trace output.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
