// Built-in names of the display interpreter. The core's primary level calls
// Interp_CalcBuiltin (through InterpLink) with the scan cursor on the name; it
// returns 1 when the name was recognised (the value is in *value and the
// primary register), 0 when it goes to the fallback.
#pragma once
#include <cstdint>

int Interp_CalcBuiltin(uint8_t flags, int leadingLower, int reference, int32_t* value);
void Builtins_ResetModule();

// State kept by the built-ins that other modules read and write.
struct BuiltinState {
  int32_t TickMarker;
  int32_t EncMarkL, EncMarkR, EncMarkLB, EncMarkRB;
  uint8_t EncUsage;
  int32_t ScriptErrorPage;
  int32_t ElseValue;
  int16_t PkTime;
  uint8_t BlByte;       // the last "bl=" value
  uint8_t DrawModeByte; // the last "dm=" value
};
extern BuiltinState Builtins;
