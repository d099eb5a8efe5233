// The debugger pane's views, built headless as RTF (RtfBuf) for the pane to
// show: view numbers and their refresh flags, the back/forward history, the
// disassembly with its line table, the stack, the symbol table, the watch list
// with its value tree, the memory blocks and the trace history; the watch list
// itself and the trace history's excluded CAN identifiers.
#pragma once
#include <cstdint>
#include <string>

#include "script/cli_script_context.h"
#include "toolbase/rtf_buf.h"

enum : int32_t {
  DBGV_HIDDEN = 0,
  DBGV_DISASSEMBLY = 1,
  DBGV_TRACE_RUNNING = 2,
  DBGV_TRACE_PAUSED = 3,
  DBGV_TEXT_PANELS = 4,
  DBGV_STACK = 5,
  DBGV_SYMBOLS_ALL = 6,
  DBGV_SYMBOLS_GLOBALS = 7,
  DBGV_SYMBOLS_FUNCTIONS = 8,
  DBGV_WATCHES = 9,
  DBGV_MEMORY_BLOCKS = 10,
  DBGV_COUNT = 11,
};
// The items of the view box, by view number.
extern const char* const kDebugViewNames[DBGV_COUNT];

struct ViewHistoryEntry {
  int32_t view;
  int32_t scroll;
  int32_t caretLine;
  int32_t caretColumn;
};
constexpr int VIEW_HISTORY_SIZE = 8;

struct DebugViewState {
  int32_t currentView;
  // refresh flags
  int32_t disasmSelection, disasmRebuild, trace, textPanel, stack, symbols, watches, memoryBlocks, showAgain;
  int32_t disasmTarget;  // code offset, -1 the program counter
  int32_t traceHeadShown;
  int32_t tracePaused;
  int32_t selectedTraceId;  // -1 none
  int32_t selectedSymbol;   // -1 none
  char watchWord[256];
  int32_t symbolColumns[4];  // name, line, type, value
  ViewHistoryEntry history[VIEW_HISTORY_SIZE];
  int32_t historyPosition;
  int32_t historyCount;
};
extern DebugViewState DbgView;
void DbgView_Reset();
// Makes view current; a plain step is one instruction while view 1 is
// (ScriptEd_DebuggerActive follows it).
void DbgView_SetCurrentView(int32_t view);
// Takes the script editor's debugger and variables refresh requests
// (ScriptEd_Refresh) into the views' refresh flags and clears them.
void DbgView_TakeRefreshRequests();

// History: current is the state of the pane now (SaveViewState).
void DbgView_PushHistory(const ViewHistoryEntry& current);
// 1 with the entry to show in *show; 0 when there is none.
int DbgView_HistoryBack(const ViewHistoryEntry& current, ViewHistoryEntry* show);
int DbgView_HistoryForward(ViewHistoryEntry* show);

// Disassembly line table.
struct DisasmLine {
  int32_t codeOffset;
  int32_t length;
  int32_t textOffset;
  int32_t textLength;
};
constexpr int DISASM_MAX_LINES = 65536;
// Lists the code area (at most 65,536 instructions, lines of width characters,
// at most 254) into rtf; progress (may be null) is called after each
// instruction with the milliseconds spent. Returns the number of lines.
int DbgView_BuildDisassembly(ScriptContext* ctx, int width, std::string* rtf, void (*progress)(int64_t) = nullptr);
const DisasmLine* DbgView_DisasmLines();
int32_t DbgView_DisasmLineCount();
// The line whose code range holds offset, -1 none.
int32_t DbgView_DisasmLineOf(int32_t codeOffset);
// The code offset the disassembly selects: the target, or the program counter's.
int32_t DbgView_DisasmSelectionOffset(ScriptContext* ctx);

void DbgView_BuildStack(ScriptContext* ctx, int width, std::string* rtf);
void DbgView_BuildMemoryBlocks(ScriptContext* ctx, std::string* rtf);
// The script's text screen (view 4): columns clamped to 1..100, rows to
// 10,000 / columns, coloured cells in the 8-bit palette document.
void DbgView_BuildTextPanelBuffer(std::string* rtf);
// Index 0..15 of the standard colour nearest to an RGB565 colour.
int ScriptEd_NearestStandardColor(uint16_t rgb565);
// Views 6 (all), 7 (global variables) and 8 (functions); sets the columns.
void DbgView_BuildSymbolTable(ScriptContext* ctx, int view, int width, std::string* rtf);
void DbgView_BuildWatches(ScriptContext* ctx, std::string* rtf);
// The trace history as text lines; records the head index shown.
void DbgView_BuildTraceHistory(std::string* text);
// Text lines (LF between them) as one RTF document in the views' font: each
// line escaped and ended by \par.
void DbgView_TextAsRtf(const std::string& text, std::string* rtf);
// "Stack : empty" or "Stack[%d] : " with the top entries; the memory usage line.
std::string DbgView_StackUsage(ScriptContext* ctx);
std::string DbgView_MemoryUsage(ScriptContext* ctx);

// Value tree of the views (RTF).
void ScriptEd_AppendTreeIndent(RtfBuf* buf, int level);
void ScriptEd_FormatValueRtf(RtfBuf* buf, int level, TAddr address, const ScriptArrayHeader* header, uint32_t type);
void ScriptEd_FormatArrayValueRtf(RtfBuf* buf, int level, uint32_t elementType, const ScriptValue* array);
void ScriptEd_FormatStructRtf(RtfBuf* buf, int level, uint32_t type, TAddr data);
// Element type and dimensions; the header when the value is an array.
const ScriptArrayHeader* ScriptEd_FormatArrayHeaderRtf(ScriptContext* ctx, RtfBuf* buf, const ScriptValue* value,
                                                       ScriptArrayHeader* copy);
void ScriptEd_FormatTimestampRtf(RtfBuf* buf, const ScriptArrayHeader* header);

// The watch list (ToolSet.Watch, 20 entries). 0 for an empty expression or a
// full list; 1 when it is in the list already or was added.
int ScriptEd_AddWatch(const char* expression);
void ScriptEd_DeleteWatch(const char* expression);
void ScriptEd_HideWatch(const char* expression, int hidden);
void ScriptEd_DeleteAllWatches();

// The ten excluded CAN identifiers of the trace history.
std::string DbgView_ExcludedIdText(int place);
// Puts id into the first unused place: the place, or -1 when none is free.
int DbgView_ExcludeCanId(int32_t id);
std::string DbgView_ExcludeCaption(int32_t id);

// The word under a click: the expression start rule, then letters, digits, '_'
// (and '.' in a member expression) and a type suffix; the number it reads as
// (-1 when it does not start with a digit) and the word before a blank.
struct ClickWord {
  std::string word;
  std::string previous;
  int32_t number;
  bool codeAddress;  // "c:" stands right before the word
};
ClickWord DbgView_WordAt(const std::string& line, int column);
