// Placeholder: what the display interpreter needs of the runtime modules built
// later (arrays, the script bridge, system values, the
// command interpreter, reset and timers), with the least behaviour it needs.
#pragma once
#include <cstdint>

// ---- arrays ----
struct FloatArray3 {
  uint16_t Size[3];
  float Data[4000];
};
struct ArrayRef {
  FloatArray3* Array;
  int32_t Count;
};
void Array_InitRef(ArrayRef* ref, FloatArray3* array);
int Array_ParseRefRange(ArrayRef* ref, int dimMode);
double Array_RefReadValue(ArrayRef* ref);
// The interpreter's float array and its ring of four references.
FloatArray3* Array_InterpArray();
ArrayRef* Array_RingRef(int slot);

// ---- script bridge, system values, command interpreter ----
int CalcScriptComponent(const char** cursorRef, char* outText, int outSize, int32_t* outType, uint32_t* outValue);
int32_t CalcSysName(uint8_t flags);
int32_t CalcCard(uint8_t flags);
int32_t Interp_ExecCommandLine(uint8_t flags);
// Flags of the command lines the stand-in was asked to run (tests read them).
extern uint8_t InterpExecFlagsSeen[16];
extern int32_t InterpExecCount;

// State of later runtime modules that the built-ins read.
struct RuntimePhState {
  int32_t NvValues[32];       // non-volatile values (nv)
  uint8_t BlByte;             // bl command
  int32_t DisplayFlag;        // di command
  uint8_t DisplayMode;        // dm command
  int32_t EncoderOffset;      // rot.p offset
  uint32_t TickCounter;       // application tick counter
  uint16_t Timers[10];        // t0..t9 remaining values
  uint32_t MillisSinceRestart;
  int32_t PowerState;
  int32_t Gesture;
};
extern RuntimePhState RuntimePh;
