// Stand-ins for the runtime state that the application files and the display
// variables use before its modules exist: the CAN-database receive time-out and
// the page preview flag. The runtime's own services come from its modules.
#pragma once
#include <cstdint>

#include "runtime/appl_events.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"

// CAN-database receive time-out in 100 ms units (0: off).
extern int32_t CanDbRxTimeoutSetting;

// Set while a page preview is generated.
extern int32_t InterpGeneratingPreview;
