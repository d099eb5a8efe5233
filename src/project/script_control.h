// The tool's control of the application script: compile, reset, run, stop,
// reposition and single step; the per-line marks, breakpoint reports and the
// event breakpoint of the simulator.
#pragma once
#include <cstdint>

struct ScriptContext;

// Action bits of ScriptControl.
enum : int {
  SC_STEP_OVER = 0x01,
  SC_STEP_OUT = 0x02,
  SC_COMPILE = 0x04,
  SC_RUN = 0x08,
  SC_STOP = 0x10,
  SC_STEP = 0x20,
  SC_REPOSITION = 0x40,
  SC_RESET = 0x80,
};

// Line flag bits.
enum : uint32_t { SL_BEEN_HERE = 0x01, SL_BREAKPOINT = 0x04 };

// The event breakpoint: page -1 for the global events; state 0 disarmed, 1 armed, 2 triggered.
struct EventBreakpointRec {
  int32_t page;
  int32_t index;
  int32_t state;
};
extern EventBreakpointRec EventBreakpoint;

// Tells the main timer that the script state changed.
extern int32_t ScriptStateChanged;

ScriptContext* GetScriptRuntime();
void GetScriptPosition(int* line, int* offset);
void MarkScriptLine(int line, int code);
void ClearScriptLineErrors();
void ClearBeenHereMarkers();
void RemoveAllBreakpoints();
void ReportScriptBreakpoint(ScriptContext* context, int value);
// message (when given) holds messageSize bytes.
int ScriptControl(int mask, int line, int* lineOut, char* message, int messageSize);
int SetEventBreakpoint(int page, int index);
void ClearEventBreakpoint();
