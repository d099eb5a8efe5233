// Script language: the host (compiler cursor and error slot), the execution
// context with its evaluation stack, and the line table. The virtual machine
// and the compile driver add their fields here.
#pragma once
#include <cstdint>

#include "script/cli_script_types.h"

constexpr int SCRIPT_STACK_SIZE = 256;
constexpr int SCRIPT_MAX_LINES = 10000;
constexpr int SCRIPT_MAX_CONST_BLOCKS = 256;

struct ScriptContext;

// Compile flags of the context.
constexpr uint32_t SSKIP_MULTILINE = 0x01;    // line ends and comments count as blanks
constexpr uint32_t SSKIP_DOUBLE_LITERALS = 0x02;
constexpr uint32_t SARG_FILE_NAMES = 0x01;    // the file library's names are constants

// The evaluation cursor of the script: the compiler cursor while compiling and
// the error slot of the run.
struct ScriptHost {
  const char* source;      // source position while compiling
  int32_t flags;           // bit 7: an address is wanted instead of a value
  int32_t errorCode;       // first error of the compilation or run, 0 none
  int32_t errorLine;
  int32_t reserved;
  int32_t defaultEncoding; // 0 none, 1 code page 850, 2 Windows-1252, 3 UTF-8
  ScriptContext* context;
};

typedef void (*ScriptCompletionFn)(ScriptContext* ctx, int eventCode, int result);

// Lives in the terminal address space: scripts may hold pointers into its stack.
struct ScriptContext {
  // execution
  TAddr pc;
  TAddr codeStart;
  uint32_t depth;
  int32_t spare;
  int32_t codeLength;
  int32_t compilePass;
  int32_t currentLine;
  int32_t errorLine;
  char errorText[44];
  // compiler
  int32_t inFunction;
  int32_t functionScope;
  uint32_t skipFlags;
  uint32_t argFlags;
  int32_t strict;
  int32_t constBlockCount;
  int32_t constBlocks[SCRIPT_MAX_CONST_BLOCKS];  // code offsets of the const blocks
  // run state
  int32_t running;         // 1 after a successful compilation: the context is initialised
  int32_t waitFlag;
  int32_t waitKind;
  int32_t handlingEvent;
  int32_t frameBase;
  int32_t scopeDepth;
  int32_t stopwatch;       // millisecond stopwatch of the slice
  ScriptCompletionFn completion;
  ScriptHost* host;
  // control by the tool and the display interpreter
  int32_t goFlag;          // the VM may run slices
  int32_t haltedFlag;
  int32_t stopRequested;
  int32_t callerCode;      // 13: a call from a display line
  int32_t debugCommand;
  const char* sourceText;  // the compiled source
  int32_t sourceLength;
  int32_t nSourceLines;
  ScriptValueSlot stack[SCRIPT_STACK_SIZE];
};

struct ScriptLineInfo {
  uint32_t codeMarks;
  uint32_t flags;
  int32_t errorCode;
  int32_t codeStart;
};
static_assert(sizeof(ScriptLineInfo) == 16);

// The one script host of the terminal and its context.
ScriptHost* Script_Host();
ScriptContext* Script_HostContext();
inline bool Script_ContextInitialised(const ScriptContext* ctx) { return ctx && ctx->running; }

ScriptLineInfo* Script_LineTable();
