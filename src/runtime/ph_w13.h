// The terminal runtime services that the CAN and CANopen layers call.
#pragma once
#include "runtime/appl_mainloop.h"
#include "runtime/appl_startup.h"
