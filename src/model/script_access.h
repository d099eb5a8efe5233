// What the display elements and the system menu ask of the script above them:
// its values, names, constants, canvases and state. The script installs its
// functions at start (Script_InstallAccess, called by APPL_InstallHooks); the
// SA_ calls answer as for a script that defines nothing while none is
// installed.
#pragma once
#include <cstdint>

#include "model/terminal_script_types.h"

struct ScriptContext;

// The host script's state as the system menu shows it.
struct ScriptStatus {
  int32_t running;  // compiled
  int32_t goFlag;
  int32_t haltedFlag;
  int32_t waitFlag;
  int32_t handlingEvent;
  int32_t sourceLength;
  int32_t codeLength;
  int32_t depth;
  int32_t peakDepth;
  uint32_t pcOffset;
  char errorText[44];
};

struct ScriptAccess {
  // Values (Script_FreeValue ... of script/cli_script_values.h).
  void (*freeValue)(ScriptValue* v);
  void (*setInt)(ScriptValue* v, int32_t n);
  void (*setFloat)(ScriptValue* v, uint32_t floatBits);
  void (*setDouble)(ScriptValue* v, double d);
  int (*setString)(ScriptValue* v, const char* text, uint32_t encodingBits, int32_t owner);
  int32_t (*valueToInt)(const ScriptValue* v);
  float (*valueToFloat)(const ScriptValue* v);
  double (*valueToDouble)(const ScriptValue* v);
  TAddr (*arrayElement)(const ScriptValue* v, const int32_t* indices, int count, uint32_t* typeOut);
  int (*formatValue)(const ScriptValue* v, char* buffer, uint32_t* encodingOut, int flags, int size);
  // The host script: its context (null before the first compilation), its
  // global names and the symbol table in definition order.
  ScriptContext* (*hostContext)();
  void (*status)(ScriptStatus* out);
  ScriptSymbol* (*findSymbol)(const char* name);
  ScriptSymbol* (*nextSymbol)(int* indexInOut);
  int (*symbolCount)();
  ScriptVariable* (*findVariable)(const char* name);
  ScriptVariable* (*globals)();
  int32_t (*constantAsInt)(const char* name);
  int (*functionMatchesEvent)(const ScriptSymbol* function, int code);
  // A constant expression at the cursor, moved behind it; 0 when none was read.
  int (*constExpression)(const char** cursor, ScriptValue* out);
  void (*countHeapBlocks)(int* used, int* total, int* peak);
  // Canvases: the frame buffer's, and the global canvas of that name drawn
  // into the rectangle (width and height above 0 set its visible size first):
  // -1 without such a canvas, 0 when nothing was copied.
  TAddr (*frameBufferCanvas)();
  void (*resetFrameBufferCanvas)();
  int (*drawCanvas)(const char* name, int width, int height, int x1, int y1, int x2, int y2);
};

// Installs the script's functions (null removes them).
void SA_Install(const ScriptAccess* access);
// The installed functions; each may be null.
extern ScriptAccess SA_Linked;

void SA_FreeValue(ScriptValue* v);
void SA_SetInt(ScriptValue* v, int32_t n);
void SA_SetFloat(ScriptValue* v, uint32_t floatBits);
void SA_SetDouble(ScriptValue* v, double d);
int SA_SetString(ScriptValue* v, const char* text, uint32_t encodingBits, int32_t owner);
int32_t SA_ValueToInt(const ScriptValue* v);
float SA_ValueToFloat(const ScriptValue* v);
double SA_ValueToDouble(const ScriptValue* v);
TAddr SA_ArrayElement(const ScriptValue* v, const int32_t* indices, int count, uint32_t* typeOut);
// The value's text (flags as Script_FormatValue's); 0 and an empty text without a script.
int SA_FormatValue(const ScriptValue* v, char* buffer, uint32_t* encodingOut, int flags, int size);
ScriptContext* SA_HostContext();
// All zero without a script.
ScriptStatus SA_Status();
ScriptSymbol* SA_FindSymbol(const char* name);
ScriptSymbol* SA_NextSymbol(int* indexInOut);
int SA_SymbolCount();
ScriptVariable* SA_FindVariable(const char* name);
ScriptVariable* SA_Globals();
// 0x80000000 when there is no such constant.
int32_t SA_ConstantAsInt(const char* name);
int SA_FunctionMatchesEvent(const ScriptSymbol* function, int code);
int SA_ConstExpression(const char** cursor, ScriptValue* out);
void SA_CountHeapBlocks(int* used, int* total, int* peak);
TAddr SA_FrameBufferCanvas();
void SA_ResetFrameBufferCanvas();
int SA_DrawCanvas(const char* name, int width, int height, int x1, int y1, int x2, int y2);
