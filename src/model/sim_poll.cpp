/*
 * Polls the receive callback, then paces the tick callback, both under one lock.
 */
#include "model/sim_poll.h"

#include <atomic>
#include <mutex>

#include "base/msg_log.h"
#include "platform/clock.h"

SimulatorCalls SimCalls;

namespace {
std::mutex g_pollLock;
std::atomic<bool> g_polling{false};
uint64_t g_nextTickMicros = 0;  // guarded by g_pollLock
}  // namespace

int PollCommunication() {
  if (!MsgQueue_IsEnabled()) return 0;
  bool idle = false;
  // Tested before the lock: a callback that polls again would otherwise deadlock on the
  // non-recursive mutex.
  if (!g_polling.compare_exchange_strong(idle, true)) return 0;
  int result = 0;
  {
    std::lock_guard<std::mutex> guard(g_pollLock);
    // The performance counter here counts microseconds.
    const uint64_t second = 1000000, tenMs = 10000;
    uint64_t now = Clock_Micros();
    if (SimCalls.pollReceive && SimCalls.pollReceive()) result = 1;
    if (g_nextTickMicros + second < now) g_nextTickMicros = now;
    if (g_nextTickMicros <= now) {
      g_nextTickMicros += tenMs;
      if (SimCalls.systemTick) SimCalls.systemTick();
      // After a 50 ms lag this drops the missed ticks, leaving one due at once.
      if (g_nextTickMicros < now) g_nextTickMicros = now;
    }
  }
  g_polling = false;
  return result;
}

// Callbacks must not call this, because they run with the lock held.
void PollCommunication_Reset() {
  std::lock_guard<std::mutex> guard(g_pollLock);
  g_nextTickMicros = Clock_Micros();
}
