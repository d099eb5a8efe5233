#include "script/ph_w02b.h"

#include <cstring>

#include "model/common_text.h"

ScriptLineInfo ScriptLines[SCRIPT_MAX_LINES];
ScriptHost ScriptHostRec;
ScriptContext ScriptContextRec;
int32_t Script_DisplayPaused = 0;
int Script_StubCompileError = 0;
int Script_StubCompileErrorLine = 0;
int Script_StubCompileCount = 0;

namespace {
constexpr uint32_t kCodeAreaSize = 131072;

TAddr CodeArea() {
  static TAddr area = TA_Region("script.code", kCodeAreaSize);
  return area;
}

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
  std::memset(context, 0, sizeof *context);
  host->error_code = 0;
  host->error_line = -1;
  host->default_string_encoding = encoding;
  host->context = context;
  context->host = host;
  context->source_text = source;
  context->source_length = length;
  context->code_start = context->program_counter = CodeArea();
  context->n_source_lines = CountLines(source, length);
  context->error_line = -1;
  context->current_line = -1;
  for (ScriptLineInfo& l : ScriptLines) {
    l.flags &= 4u;
    l.code_marks = 0;
    l.code_start = -1;
  }
  if (Script_StubCompileError) {
    host->error_code = Script_StubCompileError;
    host->error_line = context->error_line = Script_StubCompileErrorLine;
    StrCopyBounded(context->error_text, "near here", sizeof context->error_text);
    return Script_StubCompileError;
  }
  context->code_length = context->n_source_lines > 0 ? 1 : 0;
  context->running_flag = 1;
  return 0;
}

void Script_ResetRuntime() {}

void Script_RestartContext(ScriptContext* context) {
  if (!context) return;
  context->program_counter = context->code_start;
  context->stack_depth = 0;
}

void Script_ClearGlobals() {}

void Script_ClearStack(ScriptContext* context) {
  if (context) context->stack_depth = 0;
}

void Script_CountHeapBlocks(int* used, int* total, int* peak) {
  if (used) *used = 0;
  if (total) *total = 16384;
  if (peak) *peak = 0;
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

int Script_LineFromCodeAddress(int32_t offset) { return offset >= 0 ? 0 : -1; }

void Script_SetDebugCommand(ScriptContext* context, int command) {
  if (context) context->debug_command = command;
}

void ScriptFile_CloseAll() {}

void Inet_CloseAllSockets() {}
