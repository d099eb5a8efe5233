/*
 * Keeps the tick state and measures time spans per slot: SYS_PerfStart stamps a slot, and
 * SYS_PerfStop writes the microseconds since then.
 */
#include "model/appl_tick_state.h"

#include "base/common_text.h"
#include "platform/clock.h"

ApplTickState ApplTick;
PerfSlot PerfSlots[PERF_SLOTS];
int64_t APPL_PerfFrequency = 1000000;  // the counter counts microseconds

namespace {
bool g_perfInitialised = false;
}  // namespace

void SYS_PerfStart(int slot, const char* name) {
  int64_t now = int64_t(Clock_Micros());
  // Stamps all slots at the first start, even one with a bad slot number, so a later stop without
  // its own start counts from here.
  if (!g_perfInitialised) {
    g_perfInitialised = true;
    for (PerfSlot& p : PerfSlots) p = PerfSlot{{0}, now, 0};
  }
  if (slot < 0 || slot >= PERF_SLOTS) return;
  if (name) StrCopyBounded(PerfSlots[slot].name, name, sizeof PerfSlots[slot].name);
  PerfSlots[slot].start = now;
}

void SYS_PerfStop(int slot) {
  int64_t now = int64_t(Clock_Micros());
  if (slot < 0 || slot >= PERF_SLOTS) return;
  // The floor of 1000 keeps the division below from dividing by zero. At 1000 Hz, 2500 us become 2
  // counts and read as 2000 us.
  int64_t frequency = APPL_PerfFrequency < 1000 ? 1000 : APPL_PerfFrequency;
  // The clock counts microseconds; other frequencies scale through it.
  int64_t counts = (now - PerfSlots[slot].start) * APPL_PerfFrequency / 1000000;
  PerfSlots[slot].elapsed_us = int32_t(counts * 1000000 / frequency);
}

void SYS_PerfResetModule() {
  g_perfInitialised = false;
  for (PerfSlot& p : PerfSlots) p = PerfSlot{};
  APPL_PerfFrequency = 1000000;
}
