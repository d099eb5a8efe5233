// Script language: the host (compiler cursor and error slot), the execution
// context with its evaluation stack, and the line table. The virtual machine
// and the compile driver add their fields here.
#pragma once
#include <cstdint>

#include "script/cli_script_types.h"

constexpr int SCRIPT_STACK_SIZE = 256;
constexpr int SCRIPT_MAX_LINES = 10000;
constexpr int SCRIPT_MAX_CONST_BLOCKS = 256;

constexpr int SCRIPT_MAX_PARAMS = 16;
constexpr int SCRIPT_SCOPE_DEPTH = 40;

struct ScriptContext;

// A parameter of the function being compiled.
struct ScriptParamEntry {
  char name[44];
  uint32_t type;
};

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

// The run state that a call from outside changes: saved with the context when
// the call begins and restored in one piece when it returns.
struct ScriptRunState {
  int32_t waitFlag;
  int32_t waitKind;
  int32_t handlingEvent;
  int32_t frameBase;
  int32_t stopwatch;       // millisecond stopwatch of the slice
  uint32_t wakeTick;       // 40 kHz tick at which a timed wait ends
  int32_t runFlag;         // cleared by an instruction to end the slice
  int32_t handlersEnabled;
  int32_t mainEnded;
  int32_t callerCode;      // 13: a call from a display line
  ScriptCompletionFn completion;
  int32_t (*waitCallback)(ScriptContext* ctx);  // an untimed wait ends when it clears the wait flag
  // A library's wait: its operation (11 connect, 12 send, 13 receive of the
  // socket library), its label ("inet.connect" ...) and the record it waits for.
  int32_t waitOperation;
  char waitLabel[16];
  void* waitObject;
};

// Lives in the terminal address space: scripts may hold pointers into its stack.
struct ScriptContext {
  ScriptRunState run;  // saved and restored around calls from outside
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
  int32_t functionCount;   // functions defined so far in this pass (their scopes)
  int32_t globalCount;     // next global slot of a declaration
  int32_t localCount;      // next local slot of the current function
  int32_t paramCount;
  ScriptParamEntry params[SCRIPT_MAX_PARAMS];
  int32_t initDone;        // the script uses init_done
  uint8_t lastOpcode;
  uint8_t exprMode;        // 0 value, 1 assignment target, 2 statement
  uint8_t lineFirstKeyword;
  uint8_t lineFlags;
  // run state
  int32_t running;         // 1 after a successful compilation: the context is initialised
  uint32_t callDeadline;   // 40 kHz tick (low word) by which a call from outside should have returned
  int32_t scopeDepth;
  int32_t scopeStack[SCRIPT_SCOPE_DEPTH];
  int32_t scopesSkipped;   // calls whose scope found the stack full, above its top
  TAddr timerList;         // first tTimer of the timer list, 0 none
  uint32_t peakDepth;
  int32_t stackChanged;    // the debugger's stack view must be refreshed
  int32_t debugStepOutDepth;
  ScriptHost* host;
  // control by the tool and the display interpreter
  int32_t goFlag;          // the VM may run slices
  int32_t haltedFlag;
  int32_t stopRequested;
  int32_t debugCommand;
  const char* sourceText;  // the compiled source
  int32_t sourceLength;
  int32_t nSourceLines;
  // debugger and machine state
  int32_t debuggerActive;  // the run slice takes the debugger path
  int32_t lineCodeStart;   // cached code range of the current line
  int32_t lineCodeEnd;
  int32_t diagOffset;      // offset of the instruction being run (debugger path)
  int32_t stepStartLine;   // line on which a step over began
  uint32_t randomState;
  int32_t globalsChanged;
  int32_t boundChanged;
  TAddr lastReadComponent;     // variable of the last component read, for the debugger views
  TAddr lastWrittenComponent;  // variable of the last component written
  // the CAN library's text form of tCANmsg values and its time-stamp offset (40 kHz ticks)
  int32_t canStringFormat;
  int32_t canTimestampOffset;
  ScriptValueSlot stack[SCRIPT_STACK_SIZE];
};

struct ScriptLineInfo {
  uint32_t codeMarks;
  uint32_t flags;
  int32_t errorCode;
  int32_t codeStart;
};
static_assert(sizeof(ScriptLineInfo) == 16);

// True when the debugger path may pass into the line without stopping there:
// it ran before and has no breakpoint.
inline bool Script_QuietLine(const ScriptLineInfo* lines, int line) {
  return unsigned(line) < unsigned(SCRIPT_MAX_LINES - 1) && (lines[line].flags & 5u) == 1u;
}

// The one script host of the terminal and its context.
ScriptHost* Script_Host();
ScriptContext* Script_HostContext();
inline bool Script_ContextInitialised(const ScriptContext* ctx) { return ctx && ctx->running; }

// A called function's scope onto the scope stack; on a full stack only counted.
inline void Script_PushScope(ScriptContext* ctx, int32_t scope) {
  if (ctx->scopeDepth < SCRIPT_SCOPE_DEPTH) [[likely]]
    ctx->scopeStack[ctx->scopeDepth++] = scope;
  else
    ++ctx->scopesSkipped;
}

// Takes back what the innermost call's push did: a counted one first, then the top.
inline void Script_PopScope(ScriptContext* ctx) {
  const int32_t d = ctx->scopeDepth;
  if (uint32_t(d) - 1u < uint32_t(SCRIPT_SCOPE_DEPTH - 1)) [[likely]]
    ctx->scopeDepth = d - 1;
  else if (d == SCRIPT_SCOPE_DEPTH) {
    if (ctx->scopesSkipped > 0) --ctx->scopesSkipped;
    else ctx->scopeDepth = d - 1;
  }
}

// The line table; each call counts as a change of it (a breakpoint set or cleared,
// lines reset) and changes g_scriptLineStamp.
ScriptLineInfo* Script_LineTable();
extern uint32_t g_scriptLineStamp;
// The same for the run's own line tracking, which only marks lines run: no change counted.
ScriptLineInfo* Script_RunLineTable();
// For readers only: no change counted.
const ScriptLineInfo* Script_LineTableView();
