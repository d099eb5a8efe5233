// The compile driver: preparation, the declaration pass, the code pass, the
// linking pass, event-handler binding, include expansion and the line table.
#include "script/cli_script_driver.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "devices/tim_timebase.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "script/cli_script_context.h"
#include "script/cli_script_decode.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_events.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_scan.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

namespace {
// Indexed by event code. The entries point at symbols, so they are cleared before the symbol table
// is and filled again at the end of a successful compilation.
ScriptSymbol* g_eventHandlers[32];
// The context's source text points into this copy, so the caller's buffer isn't needed after the
// copy is made; the next compilation overwrites it.
char g_source[SCRIPT_SOURCE_SIZE + 1];

// Next line start after the cursor's line, null when the text ends on this line.
const char* NextLine(const char* p) {
  // A newline at the very end gives a pointer to the terminating zero, which Inside then rejects.
  const char* nl = std::strchr(p, '\n');
  return nl ? nl + 1 : nullptr;
}

bool Inside(const ScriptContext* ctx, const char* p) {
  return p >= ctx->sourceText && p < ctx->sourceText + ctx->sourceLength && *p;
}

// Moves the cursor to the next line when the handler left it on the line; false at the end.
bool AdvanceLine(ScriptHost* host, ScriptContext* ctx, int32_t line) {
  // A handler that consumed several lines has moved both the cursor and the line number, so moving
  // again would skip a line.
  if (ctx->currentLine != line) return Inside(ctx, host->source);
  const char* next = NextLine(host->source);
  // On the last line the line number is left alone, and Finish relies on it as the number of the
  // last line.
  if (!next) return false;
  host->source = next;
  ++ctx->currentLine;
  return true;
}

void RecordLineError(ScriptHost* host) {
  int line = host->errorLine;
  // The first error recorded for a line is kept.
  if (line >= 0 && line < SCRIPT_MAX_LINES && !Script_LineTable()[line].errorCode)
    Script_LineTable()[line].errorCode = host->errorCode;
}

struct Progress {
  void (*fn)(ScriptContext*);
  uint64_t last;
  void Tick(ScriptContext* ctx, bool force) {
    if (!fn) return;
    uint64_t now = Clock_Millis() / 10;
    // Times are in units of 10 ms. With the last call at 1000 the next one happens at 1021 or
    // later. The second comparison restarts the interval if the clock has gone backwards.
    if (force || now > last + 20 || now < last) {
      last = now;
      fn(ctx);
    }
  }
};

void Prepare() {
  Script_CloseLibraryHandles();
  Script_BuildDispatchTable();
  Script_RefreshRunTable();
  Script_RegisterTypes();
  // Cleared before the symbols they point to are removed, so no lookup can return a stale handler.
  for (ScriptSymbol*& h : g_eventHandlers) h = nullptr;
  Script_ClearSymbols();
  ScriptLineInfo* lines = Script_LineTable();
  for (int i = 0; i < SCRIPT_MAX_LINES; ++i) {
    // Bit 4 of the flags is the one thing in a line's entry that survives a new compilation; a
    // code start of -1 means none assigned.
    lines[i].flags &= 4u;
    lines[i].codeMarks = 0;
    lines[i].errorCode = 0;
    lines[i].codeStart = -1;
  }
}

void Initialise(ScriptHost* host, ScriptContext* ctx, int encoding, int length) {
  // Has to come before the context is zeroed, because afterwards the old stack's state would be
  // gone.
  Script_ClearStack(ctx);
  std::memset(static_cast<void*>(ctx), 0, sizeof *ctx);
  std::memset(Script_CodeArea(), 0, SCRIPT_CODE_SIZE);
  Script_NoteCodeChange();
  Script_ResetLabelIndex();
  host->errorCode = 0;
  host->errorLine = 0;
  host->context = ctx;
  ctx->host = host;
  host->defaultEncoding = encoding;
  ctx->sourceText = g_source;
  ctx->sourceLength = length;
  ctx->codeStart = ctx->pc = Script_CodeAddr();
  ctx->stackChanged = ctx->globalsChanged = ctx->boundChanged = 1;
}

void EnterNoinitGlobals(ScriptContext* ctx) {
  // The old globals are usable only if the marker says that an earlier compilation left them
  // valid.
  if (Script_PersistenceMarker() != SCRIPT_MARKER_VALID) return;
  ScriptVariable* globals = Script_Globals();
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i) {
    ScriptVariable& r = globals[i];
    if (!((r.kind == SVK_SCALAR || r.kind == SVK_ARRAY) && r.name[0] && (r.attributes & SVA_NOINIT))) continue;
    // Enters the variable in scope 0 under its existing index i, before any source is read, so the
    // name already refers to the slot that holds the old value.
    if (!Script_DefineSymbol(ctx, r.name, 0, i, -1, r.value.type)) {
      Script_ErrorWithText(ctx, IE_SYMBOL_TABLE_OVERFLOW, "symbol table overflow");
      return;
    }
  }
}

// init_done: optional "()"; sets the flag and (in the code pass) emits its opcode.
int CompileInitDone(ScriptHost* host, ScriptContext* ctx) {
  if (Script_SkipBlanksInLine(host) == '(') {
    ++host->source;
    if (Script_SkipBlanksInLine(host) != ')') return IE_MISSING_RPAREN;
    ++host->source;
  }
  // Finish reads this flag: with it set, the program starts with event handlers disabled.
  ctx->initDone = 1;
  return 0;
}

void DeclarationPass(ScriptHost* host, ScriptContext* ctx, Progress* progress) {
  ctx->compilePass = 0;
  ctx->currentLine = 0;
  host->source = ctx->sourceText;
  while (Inside(ctx, host->source) && !host->errorCode && ctx->currentLine <= 9999) {
    int32_t line = ctx->currentLine;
    int r = 0;
    switch (Script_MatchWord(host, kScriptPass1Words)) {
      case 1: r = Script_CompileProc(host); break;
      case 2: r = Script_CompileFunc(host); break;
      case 3: r = Script_CompileConstBlock(host); break;
      case 4: r = Script_CompileTypedefBlock(host); break;
      case 5: r = Script_CompilePragma(host); break;
      case 6: r = Script_ExpandInclude(host); break;
      case 7: r = CompileInitDone(host, ctx); break;
      case 0x71: r = Script_CompileEndproc(host); break;
      case 0x75: r = Script_CompileEndfunc(host); break;
      default: break;
    }
    // Both 0 and 1 count as success here; anything else is an error code. A handler may have
    // reported its error already, and that report is not overwritten.
    if (r != 0 && r != 1) {
      if (!host->errorCode) Script_Error(ctx, r);
      RecordLineError(host);
      break;
    }
    progress->Tick(ctx, false);
    if (!AdvanceLine(host, ctx, line)) break;
  }
  progress->Tick(ctx, true);
}

void CodePass(ScriptHost* host, ScriptContext* ctx, Progress* progress) {
  ctx->compilePass = 1;
  // The declaration pass runs the procedure and function handlers too, so their counters and the
  // code position start again from zero here.
  ctx->inFunction = ctx->functionScope = ctx->functionCount = 0;
  ctx->constBlockCount = 0;
  ctx->currentLine = 0;
  ctx->codeLength = 0;
  ctx->pc = ctx->codeStart;
  Script_ResetLabelIndex();
  host->source = ctx->sourceText;
  ScriptLineInfo* lines = Script_LineTable();
  while (Inside(ctx, host->source) && !host->errorCode && ctx->currentLine <= 9999) {
    int32_t line = ctx->currentLine;
    Script_SetLineCodeStart(line, ctx->codeLength);
    ctx->lineFirstKeyword = 0;
    ctx->lineFlags = 0;
    int r = Script_CompileStatement(host);
    if (r && !host->errorCode) Script_Error(ctx, r);
    if (host->errorCode > 1) RecordLineError(host);
    // Marks a line as one with code unless the statement compiler has set flags itself. Finish
    // takes the mark away again if the line turns out to have produced no bytes.
    if (!ctx->lineFlags && ctx->lineFirstKeyword > 2) ctx->lineFlags |= 1;
    if (line < SCRIPT_MAX_LINES - 1) lines[line].codeMarks |= ctx->lineFlags;
    progress->Tick(ctx, false);
    if (host->errorCode || !AdvanceLine(host, ctx, line)) break;
    int cur = ctx->currentLine;
    // Giving the next line its start now closes the range of the line just compiled, which runs up
    // to the start of the line after it.
    if (cur >= 0 && cur < SCRIPT_MAX_LINES && lines[cur].codeStart < 0) lines[cur].codeStart = ctx->codeLength;
  }
  // Anything left on the stack at the end of the source is a block that was never closed; the
  // topmost, innermost one is reported.
  if (!host->errorCode && ctx->depth > 0) Script_ReportOpenBlock(ctx, int32_t(ctx->stack[ctx->depth - 1].v.type));
  progress->Tick(ctx, true);
}

void LinkPass(ScriptHost* host, ScriptContext* ctx, Progress* progress) {
  ctx->compilePass = 2;
  uint8_t* code = Script_CodeArea();
  const ScriptLineInfo* lines = Script_LineTableView();
  for (int32_t p = 0; p < ctx->codeLength && !host->errorCode;) {
    uint8_t op = code[p];
    int32_t n = Script_InstructionOperandLength(code + p);
    if (op == 0x73 || op == 0x77 || op == 0x7A) {
      int32_t line = int32_t(Script_ReadU24(code + p + 1));
      ScriptSymbol* s = Script_FindSymbolByLine(line);
      if (!s) {
        char text[44];
        std::snprintf(text, sizeof text, "no code found for line %d", int(line));
        Script_ErrorWithText(ctx, IE_LINK_FAILED, text);
        break;
      }
      Script_Patch24(ctx, p + 1, uint32_t(s->value));
    } else if (op == 0x80 || op == 0x81) {
      int32_t line = int32_t(Script_ReadU24(code + p + 1) & 0xFFFF);
      int32_t target = line < SCRIPT_MAX_LINES ? lines[line].codeStart : 0;
      Script_Patch24(ctx, p + 1, uint32_t(target) & 0xFFFFFF);
    }
    // Steps over whole instructions, so an operand byte that happens to equal 0x73 or 0x80 is not
    // taken for an opcode.
    p += 1 + n;
  }
  progress->Tick(ctx, true);
}

void Finish(ScriptHost* host, ScriptContext* ctx) {
  ctx->pc = ctx->codeStart;
  ctx->nSourceLines = ctx->currentLine;
  ctx->depth = 0;
  ScriptLineInfo* lines = Script_LineTable();
  // the last line's code range ends with the code
  int last = ctx->currentLine;
  // Gives the last line an end, without which Script_LineFromCodeAddress would find no line for
  // its code.
  if (last >= 0 && last + 1 < SCRIPT_MAX_LINES && lines[last].codeStart >= 0 && lines[last + 1].codeStart < 0)
    lines[last + 1].codeStart = ctx->codeLength;
  // Two neighbours with the same start mean that the first has no code, so its mark is removed.
  for (int i = 0; i < SCRIPT_MAX_LINES - 1; ++i)
    if (lines[i].codeStart == lines[i + 1].codeStart) lines[i].codeMarks &= ~1u;
  // After an error the line table is still completed, but the program isn't marked as running and
  // no handlers are bound.
  if (host->errorCode) return;
  ctx->running = 1;
  ctx->run.handlersEnabled = ctx->initDone ? 0 : 1;
  Script_SetPersistenceMarker(SCRIPT_MARKER_VALID);
  TIM_StopwatchStart(&ctx->run.stopwatch);
  ctx->currentLine = -1;
  ctx->lineCodeStart = ctx->lineCodeEnd = -1;
  // Handlers are ordinary symbols of scope 0 found by the event's name; an event the script
  // doesn't define stays null, as do codes 0 to 2.
  for (int code = 3; code < 32; ++code) g_eventHandlers[code] = Script_FindSymbol(ctx, 0, Script_EventName(code));
}
}  // namespace

ScriptSymbol* Script_EventHandler(int eventCode) {
  return eventCode >= 0 && eventCode < 32 ? g_eventHandlers[eventCode] : nullptr;
}

int Script_Compile(ScriptHost* host, ScriptContext* ctx, const char* source, void (*progressFn)(ScriptContext*),
                   int encoding, int length) {
  Progress progress{progressFn, Clock_Millis() / 10};
  // Runs before the arguments are checked, so even a refused call discards the previous symbols,
  // handlers and line data.
  Prepare();
  if (!host || !ctx) {
    if (host) host->errorCode = IE_BAD_INPUT;
    if (ctx) progress.Tick(ctx, true);
    return IE_BAD_INPUT;
  }
  if (!source || length < 0) length = 0;
  if (length > SCRIPT_SOURCE_SIZE - 1) length = SCRIPT_SOURCE_SIZE - 1;
  // The text ends at the first zero byte or at the length limit, whichever comes first; a null
  // source has length 0 and compiles as empty text.
  int n = 0;
  while (n < length && source[n]) ++n;
  std::memcpy(g_source, source ? source : "", size_t(n));
  g_source[n] = 0;
  Initialise(host, ctx, encoding, n);
  EnterNoinitGlobals(ctx);
  ctx->timerList = 0;
  ctx->errorLine = -1;
  DeclarationPass(host, ctx, &progress);
  if (!host->errorCode) {
    CodePass(host, ctx, &progress);
    // An operand byte 9 (global 9, a count of 9) is no end_script of its own.
    if (ctx->codeLength > 0 && !host->errorCode &&
        !(Script_CodeArea()[ctx->codeLength - 1] == 9 && ctx->lastOpcode == 9))
      Script_EmitOpcode(ctx, 9);
    if (!host->errorCode) LinkPass(host, ctx, &progress);
  }
  // Also runs after a failed pass, because it resets the program counter and stack depth and
  // completes the line table.
  Finish(host, ctx);
  Script_NoteCodeChange();  // the line table is final now
  return host->errorCode;
}

int Script_CompilePragma(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  if (Script_MatchWord(c, kScriptPragmaWords) == 1) ctx->strict = 1;
  while (*c->source && *c->source != '\r' && *c->source != '\n') ++c->source;
  return 0;
}

// ---- line table ------------------------------------------------------------------------

void Script_SetLineCodeStart(int line, int32_t offset) {
  if (line < 0 || line >= SCRIPT_MAX_LINES) return;
  ScriptLineInfo* lines = Script_LineTable();
  lines[line].codeStart = offset;
  for (int i = line - 1; i >= 0 && lines[i].codeStart == -1; --i) lines[i].codeStart = offset;
}

void Script_InsertLines(int line, int n, uint32_t flags) {
  if (line < 0 || n < 1 || line >= SCRIPT_MAX_LINES) return;
  ScriptLineInfo* lines = Script_LineTable();
  // Moves from the end downwards so that no entry is overwritten before it is copied; the last n
  // entries of the table drop out.
  for (int i = SCRIPT_MAX_LINES - 1; i >= line + n; --i) lines[i] = lines[i - n];
  for (int i = line; i < line + n && i < SCRIPT_MAX_LINES; ++i) lines[i] = {0, flags, 0, -1};
}

void Script_DeleteLines(int line, int n) {
  if (line < 0 || n < 1 || line >= SCRIPT_MAX_LINES) return;
  ScriptLineInfo* lines = Script_LineTable();
  // Moves upwards, since each entry is taken from further down the table; the places freed at the
  // end become empty entries.
  for (int i = line; i < SCRIPT_MAX_LINES; ++i)
    lines[i] = i + n < SCRIPT_MAX_LINES ? lines[i + n] : ScriptLineInfo{0, 0, 0, -1};
}

// Binary search: after a compilation the code starts never decrease along the
// lines that have one, and the lines without one follow the last compiled line.
int Script_LineFromCodeAddress(int32_t offset) {
  const ScriptLineInfo* lines = Script_LineTableView();
  // The search stops one short of the last entry so that found + 1 can always be read.
  int lo = 0, hi = SCRIPT_MAX_LINES - 2, found = -1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int32_t start = lines[mid].codeStart;
    // Among equal starts the last line wins, and that is the one owning the code: with starts 40,
    // 52, 52, 60 the offset 52 finds the third line. An entry of -1 sends the search to the lower
    // lines.
    if (start >= 0 && start <= offset) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  if (found < 0) return -1;
  // An offset at or past the end of the compiled code has no greater start after it, so the result
  // is -1.
  int32_t next = lines[found + 1].codeStart;
  return next > offset ? found : -1;
}

int Script_GetSourceLine(const char* text, int line, char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = 0;
  if (!text || line < 0) return 0;
  const char* p = text;
  for (int i = 0; i < line; ++i) {
    p = NextLine(p);
    // The empty rest after a final newline doesn't count as a line here.
    if (!p || !*p) return 0;
  }
  int n = 0;
  while (p[n] && p[n] != '\n' && p[n] != '\r') ++n;
  // The buffer is optional: without one the result still tells whether the line exists. A longer
  // line is cut to size - 1 characters and still returns 1.
  if (buffer && size > 0) {
    int m = n < size - 1 ? n : size - 1;
    std::memcpy(buffer, p, size_t(m));
    buffer[m] = 0;
  }
  return 1;
}

const char* Script_CountSourceLines(int line, const char* source, int length) {
  if (!source || line < 0) return nullptr;
  int i = 0;
  for (int l = 0; l < line; ++l) {
    while (i < length && source[i] && source[i] != '\n') ++i;
    if (i >= length || !source[i]) return nullptr;
    ++i;
  }
  // Unlike Script_GetSourceLine, this accepts the position after a final newline, so the result
  // may point just past the given length and must be checked before it is read.
  return source + i;
}

// With the marker invalid, the next compilation skips EnterNoinitGlobals and carries no variables
// over.
void Script_InvalidatePreviousCompilation() { Script_SetPersistenceMarker(SCRIPT_MARKER_INVALID); }
