// The script's "system" library: clocks, digital and analog inputs and
// outputs, the beeper, LEDs, the non-volatile values, the watchdog of calls
// from outside, shut-down, reboot and loading another application.
#pragma once
#include <cstdint>

#include "model/terminal_leds.h"  // SIM_LedTable
#include "script/cli_script_context.h"

// Compile and run operation of the namespace (opcode 0xD7).
int ScriptSys_Compile(ScriptHost* cursor);
void ScriptSys_Run(ScriptContext* ctx);

// For an index 0..15 stores the low 8 bits of each of the four values that is
// not negative; other indexes are ignored.
void ScriptSys_SetLed(int32_t index, int32_t pattern, int32_t red, int32_t green, int32_t blue);

// The LEDs off, the melody text and the name of the application before the
// first system.exec forgotten (tests).
void ScriptSys_ResetModule();
