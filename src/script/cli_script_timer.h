// Script language: the tTimer value as the timer statements and the runtime's
// timer service see it.
#pragma once
#include <cstdint>

#include "script/cli_script_memory.h"
#include "script/cli_script_types.h"

struct ScriptTimerRecord {
  uint32_t periodTicks;  // 40 per millisecond
  uint32_t nextExpiry;   // 40 kHz tick
  uint8_t expired;
  uint8_t running;
  uint8_t pending;
  uint8_t spare;
  ScriptValue user;
  TAddr handler;  // the handler function's symbol record
  TAddr next;     // next timer of the context's list, 0 at the end
};
static_assert(sizeof(ScriptTimerRecord) == 28);
// A timer list is walked at most this far.
constexpr int SCRIPT_MAX_TIMERS = 102;

// The timer record at an address of the script heap, else null.
inline ScriptTimerRecord* Script_TimerAt(TAddr address) {
  return Script_IsHeapAddress(address) ? Script_Ptr<ScriptTimerRecord>(address) : nullptr;
}
