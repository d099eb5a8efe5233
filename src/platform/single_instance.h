// Named single-instance locks: an flock on a lock file named after the mutex in
// $XDG_RUNTIME_DIR (or /tmp, with the user id in the name). A lock once taken is
// kept until the process ends.
#pragma once

// 1 when this process now holds the lock, 0 when another holder has it, -1 when
// the lock file cannot be opened (the caller then goes on without a lock).
int NamedMutex_Acquire(const char* name);
