#include "transfer/t3964r.h"

#include "devices/ser_port.h"

int32_t T3964R_TickCount = 0;

void T3964R_Init(int32_t) {}

// Each received byte goes to the trace request and then to the serial port's receiver.
void T3964R_Poll() {
  for (int i = 0; i < 1000; ++i) {
    uint8_t byte = 0;
    if (!SER_PollTraceRequest(1, 16, &byte)) return;
    SER_ReceiveChar(1, 16, byte);
  }
}

void T3964R_Tick() { ++T3964R_TickCount; }
