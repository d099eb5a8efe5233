// The runtime services that the page engine calls: the communication poll, the
// script timers, the event cycle and the event-handler gate.
#pragma once
#include <cstdint>

#include "runtime/appl_events.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_messages.h"
#include "runtime/display_vars.h"
#include "runtime/ph_w02b.h"
