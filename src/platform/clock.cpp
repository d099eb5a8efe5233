/*
 * Supplies time either from the real steady clock or from a manual count that threads share
 * through atomics. Milliseconds and 40 kHz ticks are derived from Clock_Micros, so a change of
 * mode reaches them as well.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
using steady = std::chrono::steady_clock;
const steady::time_point g_origin = steady::now();
std::atomic<bool> g_manual{false};
std::atomic<uint64_t> g_manualMicros{0};
std::atomic<uint64_t> g_manualStep{0};
thread_local uint64_t t_sleptMicros = 0;

uint64_t RealMicros() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(steady::now() - g_origin).count());
}
}  // namespace

// fetch_add returns the value before the step: at 100 with a step of 10, this reading gives 100
// and the next 110.
uint64_t Clock_Micros() { return g_manual ? g_manualMicros.fetch_add(g_manualStep.load()) : RealMicros(); }
uint32_t Clock_Millis() { return uint32_t(Clock_Micros() / 1000u); }
uint64_t Clock_Ticks40k() { return Clock_Micros() / 25u; }

void Clock_SleepMs(uint32_t ms) {
  if (g_manual) {
    g_manualMicros += uint64_t(ms) * 1000u;
    return;
  }
  const uint64_t start = RealMicros();
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  // The measured time is added rather than ms, because a sleep can last longer than asked.
  t_sleptMicros += RealMicros() - start;
}

uint64_t Clock_SleptMicros() { return t_sleptMicros; }

void Clock_SetManual(bool manual) {
  // Manual time starts at the current real reading, so it does not jump on entry. A repeated call
  // while already manual keeps the count.
  if (manual && !g_manual) g_manualMicros = RealMicros();
  g_manual = manual;
  g_manualStep = 0;
}
bool Clock_IsManual() { return g_manual; }
void Clock_AdvanceMicros(uint64_t us) { g_manualMicros += us; }
void Clock_SetManualStep(uint64_t us) { g_manualStep = us; }
