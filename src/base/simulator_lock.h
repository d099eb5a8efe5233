// The simulator lock: held around each simulator step and each transfer step;
// null before SimulatorLock_Create and after SimulatorLock_Destroy (the tool
// module's init and exit). The main timer uses try_lock.
#pragma once
#include <mutex>

std::recursive_mutex* GetSimulatorLock();
// Creates the lock when missing; an existing one is kept.
void SimulatorLock_Create();
void SimulatorLock_Destroy();
