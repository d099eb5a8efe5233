#include "script/ph_w02b.h"

#include <cstring>

#include "model/common_text.h"

int32_t Script_DisplayPaused = 0;
int Script_StubCompileError = 0;
int Script_StubCompileErrorLine = 0;
int Script_StubCompileCount = 0;

namespace {
int CountLines(const char* text, int length) {
  if (!text || length <= 0) return 0;
  int n = 1;
  for (int i = 0; i < length && text[i]; ++i)
    if (text[i] == '\n') ++n;
  return n;
}
}  // namespace

int Script_Compile(ScriptHost* host, ScriptContext* context, const char* source, void (*)(ScriptContext*), int encoding,
                   int length) {
  ++Script_StubCompileCount;
  if (!host || !context) return 54;
  host->errorCode = 0;
  host->errorLine = -1;
  host->defaultEncoding = encoding;
  host->context = context;
  context->host = host;
  context->sourceText = source;
  context->sourceLength = length;
  context->codeStart = context->pc = Script_CodeAddr();
  context->nSourceLines = CountLines(source, length);
  context->errorLine = -1;
  context->currentLine = -1;
  context->errorText[0] = 0;
  context->goFlag = context->haltedFlag = context->running = 0;
  ScriptLineInfo* lines = Script_LineTable();
  for (int i = 0; i < SCRIPT_MAX_LINES; ++i) {
    lines[i].flags &= 4u;
    lines[i].codeMarks = 0;
    lines[i].codeStart = -1;
  }
  if (Script_StubCompileError) {
    host->errorCode = Script_StubCompileError;
    host->errorLine = context->errorLine = Script_StubCompileErrorLine;
    StrCopyBounded(context->errorText, "near here", sizeof context->errorText);
    return Script_StubCompileError;
  }
  context->codeLength = context->nSourceLines > 0 ? 1 : 0;
  if (context->nSourceLines > 0) lines[0].codeStart = 0;  // all code counts as line 0
  context->running = 1;
  return 0;
}

void Script_CountHeapBlocks(int* used, int* total, int* peak) {
  if (used) *used = Script_UsedBlocks();
  if (total) *total = SCRIPT_HEAP_BLOCKS;
  if (peak) *peak = Script_PeakBlocks();
}

const char* Script_CountSourceLines(int line, const char* source, int length) {
  if (!source || line < 0) return nullptr;
  int i = 0;
  for (int l = 0; l < line; ++l) {
    while (i < length && source[i] && source[i] != '\n') ++i;
    if (i >= length || !source[i]) return nullptr;
    ++i;
  }
  return source + i;
}

void Script_SetDebugCommand(ScriptContext* context, int command) {
  if (context) context->debugCommand = command;
}

void ScriptFile_CloseAll() {}

void Inet_CloseAllSockets() {}
