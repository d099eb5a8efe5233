// The simulated terminal's calls the tool drives (the runtime sets them,
// runtime/sim_calls.h), and the communication poll that waiting loops run.
#pragma once
#include <cstdint>

// Calls into the simulated terminal that tests may watch; the runtime sets
// them to the neighbours' own functions (SimCalls_Reset).
struct SimulatorCalls {
  int32_t (*currentPage)();        // page shown, -2 for the system menu
  const char* (*pageName)(int32_t page);
  void (*systemTick)();
  int32_t (*pollReceive)();
  void (*mainLoop)();
  void (*hardwareInit)();
  void (*mainInit)();
};
extern SimulatorCalls SimCalls;

// The communication poll: the CANopen driver's receive poll, then at most one
// simulated 10 ms tick when the schedule is due; a lag of more than a second is
// never caught up. Returns 1 when the driver reported traffic; 0 at once when the
// ring is disabled or a poll is running (nested or on another thread).
int PollCommunication();
void PollCommunication_Reset();
