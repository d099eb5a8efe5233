#include "runtime/ph_w12.h"

#include "devices/msg_queue.h"

int32_t APPL_TimerTickCount = 0;
uint32_t DigitalInputs = 0;
uint32_t DigitalOutputs = 0;
uint8_t SimulatedLeds[16][4] = {};
int32_t APPL_HardwareReady = 0;
int32_t APPL_PagesLoaded = 0;

void APPL_TimerTick() { ++APPL_TimerTickCount; }

int APPL_ProcessMessages(int) {
  int n = 0;
  while (SysMessage* m = MSG_Get(nullptr, 0, 0)) {
    MSG_DefaultHandler(m);
    ++n;
  }
  return n;
}
