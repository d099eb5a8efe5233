// Stand-in for the interpreter's float array that the application model uses
// before the array module exists; the run mode and the pending command texts
// come from the runtime's own modules.
#pragma once
#include <cstdint>

#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/ph_w03.h"

