// Stand-ins for the script compiler and virtual machine that the tool's script
// control drives before the script language exists.
#pragma once
#include <cstdint>

#include "model/terminal_memory.h"

struct ScriptContext;

// The host record of the one script.
struct ScriptHost {
  const char* source_cursor;
  int32_t flags;
  int32_t error_code;  // first error of a run; 126 a breakpoint in a display call
  int32_t error_line;
  int32_t reserved;
  int32_t default_string_encoding;
  ScriptContext* context;
};

// Execution and compilation state of the one script (the fields the tool reads).
struct ScriptContext {
  TAddr program_counter;
  TAddr code_start;
  uint32_t stack_depth;
  int32_t code_length;
  int32_t compile_pass;
  int32_t current_line;
  int32_t error_line;
  char error_text[44];
  int32_t caller_code;  // 13: a call from a display line
  int32_t go_flag;
  int32_t halted_flag;
  int32_t stop_requested;
  int32_t running_flag;  // compiled code may run
  const char* source_text;
  int32_t source_length;
  int32_t n_source_lines;
  int32_t debug_command;
  ScriptHost* host;
};

// One entry per source line.
struct ScriptLineInfo {
  uint32_t code_marks;
  uint32_t flags;  // bit 0 executed, bit 2 breakpoint
  int32_t error_code;
  int32_t code_start;
};
constexpr int SCRIPT_MAX_LINES = 10000;
extern ScriptLineInfo ScriptLines[SCRIPT_MAX_LINES];

extern ScriptHost ScriptHostRec;
extern ScriptContext ScriptContextRec;
// Set by display.pause.
extern int32_t Script_DisplayPaused;

// Compiles source; 0 or an interpreter error code.
int Script_Compile(ScriptHost* host, ScriptContext* context, const char* source, void (*progress)(ScriptContext*),
                   int encoding, int length);
void Script_ResetRuntime();
void Script_RestartContext(ScriptContext* context);
void Script_ClearGlobals();
void Script_ClearStack(ScriptContext* context);
void Script_CountHeapBlocks(int* used, int* total, int* peak);
const char* Script_CountSourceLines(int line, const char* source, int length);
int Script_LineFromCodeAddress(int32_t offset);
void Script_SetDebugCommand(ScriptContext* context, int command);
void ScriptFile_CloseAll();
void Inet_CloseAllSockets();

// Behaviour of the stand-ins (tests set them).
extern int Script_StubCompileError;
extern int Script_StubCompileErrorLine;
extern int Script_StubCompileCount;
