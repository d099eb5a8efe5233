// What the display interpreter's core asks of the terminal above it: the
// built-in names, the display variables by name, the compiled script's
// constants and variables, and the command interpreter. The runtime installs
// its functions at start (APPL_InstallHooks); a missing one makes a name
// unknown, a command run nothing and a reset skip that part.
#pragma once
#include <cstdint>

struct InterpLink {
  // A lower-case name at the scan cursor: 1 when recognised (the value in
  // *value and the primary register), 0 when it goes on to the script's names.
  int (*builtin)(uint8_t flags, int leadingLower, int reference, int32_t* value);
  // A display variable's component after its name, and the variable's value.
  uint16_t (*parseVarComponent)(const char** cursor);
  int32_t (*readVarComponent)(int var, uint16_t component, const char* nameText);
  // The compiled script's constant of that name (0 when there is none), and
  // its scalar variable (0 when there is none, else 1 with the value read).
  int (*scriptConstant)(const char* name, int32_t* type, int32_t* intValue, double* doubleValue, char* text,
                        int capacity);
  int (*scriptVariable)(const char* name, int reference, int32_t* value);
  // Runs the command text under the scan cursor with the flags.
  int32_t (*execCommandLine)(uint8_t flags);
  // The built-ins' own state, and the script's run time, back to their start.
  void (*resetBuiltins)();
  void (*resetScriptRuntime)();
};

// Installs the terminal's functions (null removes them).
void Interp_InstallLink(const InterpLink* link);
// The installed functions; each may be null.
extern InterpLink Interp_Linked;
// Runs the command text under the scan cursor through the installed command
// interpreter (Interp_ExecCommandLine); 0 without one.
int32_t Interp_RunLinkedCommandLine(uint8_t flags);
