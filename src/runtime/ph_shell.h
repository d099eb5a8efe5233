// The terminal runtime as the shell's start-up and heartbeat call it.
#pragma once
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
