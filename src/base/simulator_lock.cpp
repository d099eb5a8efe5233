/*
 * Owns one process-wide recursive mutex behind a plain pointer; destroying it leaves pointers
 * handed out earlier dangling, so users must finish first.
 */
#include "base/simulator_lock.h"

#include <memory>

namespace {
std::unique_ptr<std::recursive_mutex> g_simulatorLock;
}  // namespace

std::recursive_mutex* GetSimulatorLock() { return g_simulatorLock.get(); }

void SimulatorLock_Create() {
  if (!g_simulatorLock) g_simulatorLock = std::make_unique<std::recursive_mutex>();
}

void SimulatorLock_Destroy() { g_simulatorLock.reset(); }
