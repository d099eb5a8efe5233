// Stand-ins for the interpreter's state, scanner, float array and run mode that
// the application model uses before the runtime core exists.
#pragma once
#include <cstdint>

// Sets the run mode of the simulated terminal; returns the previous one.
int32_t APPL_SetRunMode(int32_t mode);
extern int32_t APPL_RunMode;

// The interpreter's float array.
struct FloatArray3 {
  uint16_t size[3];
  float value[4000];
};
extern FloatArray3 InterpFloatArray;
int Array_Dimension(FloatArray3* array, int size1, int size2, int size3);

// Interpreter state: the shared scan cursor.
struct InterpState {
  const char* scan_cursor;
};
extern InterpState Interp;

// Scanner functions at the shared scan cursor.
int32_t Scan_ParseInteger(int32_t flags);
double Scan_ParseFloat();

// English text of an interpreter error code.


// Pending command texts of the main loop: the test command and the deferred reaction.
extern char PendingTestCommand[81];
extern char PendingReaction[83];
