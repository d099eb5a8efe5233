/*
 * Builds the script editor's debug views as RTF or plain text: disassembly, stack, memory blocks,
 * symbols, watches, text-panel buffer and trace history. Most builders stream their rows through a
 * small RtfBuf into the caller's string, and the value formatters call one another for arrays and
 * records. DbgView is the shared state: DbgView_TakeRefreshRequests turns the editor's refresh
 * requests into flags per view, and several builders clear their flag when they are done. The rest
 * keeps the view history and the watch list and finds the word under a click.
 */
#include "scripteditor/debug_views.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/sys_services.h"
#include "base/common_text.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_disasm.h"
#include "script/cli_script_hints.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script/script_can.h"
#include "base/trace.h"
#include "base/tool_settings.h"
#include "base/code_pages.h"
#include "display/disp_text_panel.h"
#include "scripteditor/script_ed_frame.h"
#include "scripteditor/script_source_view.h"

// The array is sized by DBGV_COUNT, so a view added without its text here leaves a null pointer at
// the end of the list.
const char* const kDebugViewNames[DBGV_COUNT] = {
    "Hide debug views",           "Show Disassembly",           "Show Trace History, running",
    "Show Trace History, paused", "Show buffer for 'Text Panels'", "Show Stack",
    "Symbol table, complete",     "Symbol table, global variables", "Symbol table, functions only",
    "Watch expressions",          "Dynamic memory blocks"};

DebugViewState DbgView;
int32_t ScriptEd_DebuggerActive = 0;

namespace {

// Filled by DbgView_BuildDisassembly; entries from g_lineCount on may be left over from an earlier
// run and must not be used.
DisasmLine g_lines[DISASM_MAX_LINES];
int32_t g_lineCount = 0;

constexpr int kRtfSize = 1024;
const char* const kFont = "Courier New";
constexpr int kFontSize = 11;

// An RtfBuf over its own storage writing into a string.
struct RtfDoc {
  char storage[kRtfSize];
  RtfBuf buf;
  explicit RtfDoc(std::string* out, int wrap = 0) {
    out->clear();
    // buf works on the storage of this same object, so an RtfDoc has to stay where it was built
    // and must not be copied.
    RtfBuf_Init(&buf, storage, kRtfSize, out, wrap);
    RtfBuf_BeginDocument(&buf, kFont, kFontSize);
  }
  void End() {
    // Closes the document's group and flushes the rest. No destructor does this, so each builder
    // that uses an RtfDoc calls End before it returns, on an early return too.
    RtfBuf_Append(&buf, "\\par }");
    RtfBuf_Flush(&buf);
  }
};

// A copy of the record at a script address (any alignment); false outside script memory.
template <typename T>
bool Read(TAddr a, T* out) {
  // On failure out keeps its old content, so callers preset it or check the result. The record
  // size goes along to TA_ToPtr because the whole record has to be readable, not just its first
  // byte.
  if (!a || !Script_IsValidPointer(a)) return false;
  const void* p = TA_ToPtr(a, sizeof(T));
  if (!p) return false;
  std::memcpy(out, p, sizeof(T));
  return true;
}

ScriptContext* MainContext() { return Script_HostContext(); }

// Inside the used entries of the main context's evaluation stack.
bool OnMainStack(TAddr a) {
  ScriptContext* ctx = MainContext();
  const TAddr base = TA_FromPtr(&ctx->stack[0]);
  // depth is capped at the size of the array before it serves as a limit, so a damaged depth
  // cannot widen the range past the stack.
  const uint32_t depth = ctx->depth <= uint32_t(SCRIPT_STACK_SIZE) ? ctx->depth : uint32_t(SCRIPT_STACK_SIZE);
  return base && a >= base && a < base + depth * sizeof(ScriptValueSlot);
}

void Link(RtfBuf* buf, const char* text) {
  RtfBuf_BeginLink(buf);
  RtfBuf_AppendEscaped(buf, text);
  RtfBuf_EndLink(buf);
}

void Row(RtfBuf* buf) {
  RtfBuf_Append(buf, "\\par ");
  // Flushing per row keeps the 1,024-byte storage from filling up over a long listing.
  RtfBuf_Flush(buf);
}

}  // namespace

void DbgView_Reset() {
  std::memset(&DbgView, 0, sizeof DbgView);
  DbgView.disasmTarget = -1;
  DbgView.selectedTraceId = -1;
  // Index 0 is a real symbol, so "nothing selected" has to be -1, set after the memset.
  DbgView.selectedSymbol = -1;
  // The same columns that DbgView_BuildSymbolTable works out for a width of 60 or less: 4, 20, 25
  // and 34.
  DbgView.symbolColumns[0] = 4;
  DbgView.symbolColumns[1] = 20;
  DbgView.symbolColumns[2] = 25;
  DbgView.symbolColumns[3] = 34;
  g_lineCount = 0;
  ScriptEd_DebuggerActive = 0;
}

void DbgView_SetCurrentView(int32_t view) {
  // A number out of range hides the views, so currentView stays a usable view number.
  if (view < 0 || view >= DBGV_COUNT) view = DBGV_HIDDEN;
  DbgView.currentView = view;
  ScriptEd_DebuggerActive = view == DBGV_DISASSEMBLY ? 1 : 0;
}

void DbgView_TakeRefreshRequests() {
  DebugViewState& s = DbgView;
  if (ScriptEd_Refresh.debugger) {
    // The request is cleared as it is taken, so it raises the flags once. A debugger request also
    // asks for the disassembly selection, which a change of variables does not need.
    ScriptEd_Refresh.debugger = 0;
    s.disasmSelection = s.stack = s.symbols = s.watches = 1;
  }
  if (ScriptEd_Refresh.variables) {
    ScriptEd_Refresh.variables = 0;
    s.symbols = s.watches = s.stack = 1;
  }
}

// ---- history ----------------------------------------------------------------------

void DbgView_PushHistory(const ViewHistoryEntry& current) {
  DebugViewState& s = DbgView;
  if (s.historyPosition < VIEW_HISTORY_SIZE) {
    s.history[s.historyPosition++] = current;
    if (s.historyCount < s.historyPosition) s.historyCount = s.historyPosition;
  } else {
    // With the list full, the oldest entry drops out and the others move down by one; the position
    // then stands behind the last entry.
    std::memmove(&s.history[0], &s.history[1], sizeof(ViewHistoryEntry) * (VIEW_HISTORY_SIZE - 1));
    s.history[VIEW_HISTORY_SIZE - 1] = current;
    s.historyPosition = s.historyCount = VIEW_HISTORY_SIZE;
  }
}

int DbgView_HistoryBack(const ViewHistoryEntry& current, ViewHistoryEntry* show) {
  DebugViewState& s = DbgView;
  if (s.historyPosition <= 0) return 0;
  // The view being left is saved at the position so that DbgView_HistoryForward can return to it.
  // After pushing A and B with C on screen, the position is 2: going back stores C there, raises
  // the count to 3 and shows B. Behind the last slot of a full list there is no place for it, and
  // it is not saved.
  if (s.historyPosition < VIEW_HISTORY_SIZE) {
    s.history[s.historyPosition] = current;
    if (s.historyCount <= s.historyPosition) s.historyCount = s.historyPosition + 1;
  }
  --s.historyPosition;
  if (show) *show = s.history[s.historyPosition];
  return 1;
}

int DbgView_HistoryForward(ViewHistoryEntry* show) {
  DebugViewState& s = DbgView;
  // The last entry that can be shown is historyCount - 1. With position 1 and count 3 one step
  // forward is possible; then 2 + 1 >= 3 stops it.
  if (s.historyPosition + 1 >= s.historyCount) return 0;
  ++s.historyPosition;
  if (show) *show = s.history[s.historyPosition];
  return 1;
}

// ---- disassembly ---------------------------------------------------------------------

int DbgView_BuildDisassembly(ScriptContext* ctx, int width, std::string* rtf, void (*progress)(int64_t)) {
  const auto start = std::chrono::steady_clock::now();
  RtfDoc doc(rtf);
  RtfBuf_Flush(&doc.buf);
  // The limits keep the clipping below inside cut: w - 3 is at least 17, and the terminator at w
  // is at most index 254 of 256.
  const int w = width < 254 ? (width < 20 ? 20 : width) : 254;
  g_lineCount = 0;
  int32_t textOffset = 0;
  const uint8_t* code = Script_CodeArea();
  // A null context or a length that is not positive makes the range empty, and the result is a
  // document without instructions.
  const uint8_t* end = code + (ctx && ctx->codeLength > 0 ? uint32_t(ctx->codeLength) : 0u);
  char text[256];
  char cut[256];
  for (const uint8_t* p = code; p < end && g_lineCount < DISASM_MAX_LINES;) {
    const int length = Script_DisassembleInstruction(ctx, p, w - 2, int(sizeof text), text);
    // Without an instruction length p cannot move on, so the loop has to end here.
    if (length <= 0) break;
    StrCopyBounded(cut, text, int(sizeof cut));
    if (int(std::strlen(cut)) > w) {
      // With w = 20 a longer text keeps 17 characters, followed by the three dots.
      cut[w - 3] = '.';
      cut[w - 2] = '.';
      cut[w - 1] = '.';
      cut[w] = 0;
    }
    RtfBuf_AppendEscaped(&doc.buf, cut);
    RtfBuf_Append(&doc.buf, "\\par ");
    RtfBuf_Flush(&doc.buf);
    const int32_t textLength = int32_t(std::strlen(cut));
    // textOffset counts plain characters, not RTF, and takes a line end as two: a first line of 20
    // characters puts the second at 22.
    g_lines[g_lineCount++] = {int32_t(p - code), length, textOffset, textLength};
    textOffset += textLength + 2;
    p += length;
    if (progress)
      progress(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
  doc.End();
  DbgView.disasmRebuild = 0;
  return g_lineCount;
}

const DisasmLine* DbgView_DisasmLines() { return g_lines; }
int32_t DbgView_DisasmLineCount() { return g_lineCount; }

// Binary search, which works because DbgView_BuildDisassembly appends the lines in code order
// without gaps. An offset inside an instruction finds its line too: one at 10 with length 3
// answers to 10, 11 and 12. The result is -1 for an offset outside the listed code.
int32_t DbgView_DisasmLineOf(int32_t codeOffset) {
  int lo = 0, hi = g_lineCount - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const DisasmLine& l = g_lines[mid];
    if (codeOffset < l.codeOffset)
      hi = mid - 1;
    else if (codeOffset >= l.codeOffset + l.length)
      lo = mid + 1;
    else
      return mid;
  }
  return -1;
}

int32_t DbgView_DisasmSelectionOffset(ScriptContext* ctx) {
  // A target set in DbgView wins over the program counter; the -1 of DbgView_Reset, and 0 as well,
  // mean that there is none.
  if (DbgView.disasmTarget > 0) return DbgView.disasmTarget;
  return ctx ? int32_t(ctx->pc - Script_CodeAddr()) : 0;
}

// ---- value tree ------------------------------------------------------------------------

void ScriptEd_AppendTreeIndent(RtfBuf* buf, int level) {
  // Level 2 gives a blank, " |" twice and then "__ ", so deeper rows are drawn further to the
  // right.
  RtfBuf_Append(buf, " ");
  for (int i = 0; i < level; ++i) RtfBuf_Append(buf, " |");
  RtfBuf_Append(buf, "__ ");
}

namespace {
// Declared ahead because this function and ScriptEd_FormatValueRtf call each other.
void FormatArrayRows(RtfBuf* buf, int level, uint32_t elementType, const ScriptValue* array,
                     const ScriptArrayHeader& h, bool valueListing);
}

// With ST_REF set in type, address is the place where the value lies. header supplies the
// dimensions when the type is an array and may be null otherwise.
void ScriptEd_FormatValueRtf(RtfBuf* buf, int level, TAddr address, const ScriptArrayHeader* header, uint32_t type) {
  const uint32_t t = type & ST_ATTR_CLEAR;
  if ((t & ST_REF) && !OnMainStack(address) && !Script_IsValidPointer(address)) {
    RtfBuf_Printf(buf, "invalid pointer (%08lX)", static_cast<unsigned long>(address));
    return;
  }
  if ((t & ST_PTR) || t == ST_REF) {
    // For a reference to a pointer the target is the word stored at address; otherwise address
    // itself is the target. The target is shown by the name of its variable and not followed
    // further.
    TAddr target = address;
    if (t & ST_REF) {
      uint32_t word = 0;
      target = Read(address, &word) ? word : 0;
    }
    if (!target) {
      RtfBuf_Append(buf, "NULL");
      return;
    }
    const ScriptVariable* v = Script_VariableAtAddress(MainContext(), target);
    if (v && v->name[0])
      RtfBuf_PrintfEscaped(buf, "&%s", v->name);
    else
      RtfBuf_Append(buf, "invalid");
    return;
  }
  uint32_t word = 0;
  uint16_t half = 0;
  uint8_t byte = 0;
  // Read in the three widths a scalar can have here; a read that fails leaves its 0.
  Read(address, &word);
  Read(address, &half);
  Read(address, &byte);
  switch (t & ~ST_ARRAY_MASK) {
    case ST_REF | STC_INT:
    case ST_REF | STC_BOOL: RtfBuf_Printf(buf, "%ld", long(int32_t(word))); return;
    case ST_REF | STC_FLOAT: RtfBuf_Printf(buf, "%f", double(Script_BitsToFloat(word))); return;
    case ST_REF | STC_STRING: {
      if (!address) {
        RtfBuf_Append(buf, "NULL string");
        return;
      }
      const char* text = word ? static_cast<const char*>(TA_ToPtr(word)) : nullptr;
      // A zero word is an empty string rather than an error; any other word has to pass the
      // pointer check before its text is read.
      if (!word) {
        RtfBuf_Append(buf, "\"\"");
        return;
      }
      if (!text || !Script_IsValidPointer(word)) {
        RtfBuf_Append(buf, "illegal address");
        return;
      }
      const int from = ((type & ST_ENC_MASK) >> 20) == 1 ? 0 : ((type & ST_ENC_MASK) >> 20) == 3 ? 3 : 2;
      char ansi[256];
      Script_CopyStringEncoded(text, from, ansi, int(sizeof ansi), 2);
      RtfBuf_Append(buf, "\"");
      RtfBuf_AppendEscaped(buf, ansi);
      RtfBuf_Append(buf, "\"");
      return;
    }
    case ST_REF | STC_BYTE: RtfBuf_Printf(buf, "%d", int(byte)); return;
    case ST_REF | STC_WORD: RtfBuf_Printf(buf, "%d", int(half)); return;
    case ST_REF | STC_DWORD: RtfBuf_Printf(buf, "%lu", static_cast<unsigned long>(word)); return;
    case ST_REF | STC_INT16: RtfBuf_Printf(buf, "%d", int(int16_t(half))); return;
    case ST_REF | STC_COLOR: {
      ScriptValue v = {STC_COLOR, word};
      char text[40];
      Script_FormatSimpleValue(&v, text, int(sizeof text), 0);
      RtfBuf_AppendEscaped(buf, text);
      return;
    }
    case ST_REF | STC_VARIANT: {
      ScriptValue v;
      char text[256];
      // A variant keeps a complete ScriptValue at address, so the type to format comes from there
      // and not from the type argument.
      if (Read(address, &v) && Script_FormatValue(MainContext(), &v, text, nullptr, 0x20, int(sizeof text)))
        RtfBuf_AppendEscaped(buf, text);
      else
        RtfBuf_Append(buf, "<can't convert>");
      return;
    }
    default: break;
  }
  const uint32_t base = t & ST_BASE_MASK;
  if (!Script_GetTypeDescriptor(t & ~(ST_REF | ST_PTR | ST_ARRAY_MASK))) {
    RtfBuf_Append(buf, "<missing typedef>");
  } else if ((t & ST_ARRAY_MASK) && header) {
    // The value 0 makes FormatArrayRows compute the element addresses from the header's
    // externalData, as there is no array object to ask.
    ScriptValue array = {t & ~ST_REF, 0};
    FormatArrayRows(buf, level + 1, t & ~(ST_REF | ST_ARRAY_MASK), &array, *header, false);
    (void)address;
  } else if (base >= 32 && !(t & ST_ARRAY_MASK)) {
    ScriptEd_FormatStructRtf(buf, level + 1, t & ~ST_REF, address);
  } else {
    RtfBuf_Printf(buf, "<?type%d?>", int(t));
  }
}

void ScriptEd_FormatStructRtf(RtfBuf* buf, int level, uint32_t type, TAddr data) {
  ScriptTypeDesc* d = Script_GetTypeDescriptor(type & ST_ATTR_CLEAR & ~(ST_REF | ST_PTR | ST_ARRAY_MASK));
  if (!data || !d) {
    RtfBuf_Append(buf, "NULL-ptr");
    return;
  }
  RtfBuf_Append(buf, "\\{");
  if ((type & ST_BASE_MASK) == STC_CANMSG) {
    ScriptCanMessage m;
    if (Read(data, &m)) {
      RtfBuf_Printf(buf, " %08lX %d ", static_cast<unsigned long>(m.id), int(m.len));
      // Bounded twice, because len may name more bytes than the eight that are shown.
      for (uint32_t i = 0; i < 8 && i < m.len; ++i) RtfBuf_Printf(buf, "%02X ", unsigned(m.data[i]));
    } else {
      RtfBuf_Append(buf, "NULL");
    }
  } else {
    ScriptTypeComponent* rows = Script_DescComponents(d);
    const uint32_t count = d->count < 256 ? d->count : 256;
    for (uint32_t i = 0; i < count; ++i) {
      const ScriptTypeComponent& row = rows[i];
      const char* name = static_cast<const char*>(TA_ToPtr(row.name));
      if (name && uint8_t(name[0]) > ' ') RtfBuf_AppendEscaped(buf, name);
      const uint32_t rt = row.type & ST_ATTR_CLEAR;
      const bool isArray = (rt & ST_ARRAY_MASK) != 0;
      if (!isArray) RtfBuf_Append(buf, "=");
      ScriptTypeDesc* rd = Script_GetTypeDescriptor(rt);
      // A pointer or reference without a descriptor counts as 4 bytes, the width of an address;
      // other types without one get 0 and are not printable.
      const uint32_t size = rd ? rd->size : ((rt & (ST_REF | ST_PTR)) ? 4 : 0);
      const uint32_t rb = rt & ST_BASE_MASK;
      // A string component is followed if it is 4 bytes wide, the size of the text address that
      // ScriptEd_FormatValueRtf reads.
      const bool printable = size > 0 && ((rb >= 1 && rb <= 7) || (rt & (ST_REF | ST_PTR)) || rb >= 32) &&
                             !(rb == STC_STRING && size != 4);
      if (printable && isArray) {
        // An array inside a record is described by its component row, so a header is made up from
        // it: the dimensions from dim, the used length equal to the size, and the data at the
        // component's place in the record.
        ScriptArrayHeader h{};
        h.type = rt;
        for (int k = 0; k < 3; ++k) h.size[k] = h.len[k] = row.dim[k];
        h.externalData = data + row.offset;
        FormatArrayRows(buf, level + 1, rt & ~ST_ARRAY_MASK, nullptr, h, false);
      } else if (printable) {
        // The component's address is passed instead of its value, hence the added ST_REF.
        ScriptEd_FormatValueRtf(buf, level, data + row.offset, nullptr, rt | ST_REF);
      } else {
        RtfBuf_Printf(buf, "?type%d?", int(rt));
      }
      if (i + 1 < count) RtfBuf_Append(buf, ", ");
    }
  }
  RtfBuf_Append(buf, "\\}");
}

namespace {

// Elements in order, last index fastest; compact rows where the element type
// and the last dimension allow.
void FormatArrayRows(RtfBuf* buf, int level, uint32_t elementType, const ScriptValue* array,
                     const ScriptArrayHeader& h, bool valueListing) {
  // Unused dimensions are dropped: sizes 4, 0, 0 leave n = 1.
  int32_t dims[3] = {0, 0, 0};
  int n = 0;
  for (int k = 0; k < 3; ++k)
    if (h.size[k] > 0) dims[n++] = h.size[k];
  if (n == 0) {
    RtfBuf_Append(buf, "NULL-array");
    return;
  }
  // One-dimensional arrays stop at their used length: size 100 with len 5 lists five elements, and
  // len 0 lists none.
  if (n == 1 && h.len[0] >= 0 && h.len[0] < dims[0]) dims[0] = h.len[0];
  const uint32_t et = elementType & ST_ATTR_CLEAR & ST_BASE_MASK;
  // Estimated characters per element; 0 puts each element on a row of its own.
  int perElement = 0;
  if (valueListing)
    perElement = et == STC_INT ? 4 : et == STC_FLOAT ? 8 : et == STC_BYTE ? 3 : 0;
  else
    perElement = (et == STC_INT || et == STC_FLOAT || et == STC_DWORD) ? 8 : et == STC_BYTE ? 4
                 : (et == STC_WORD || et == STC_INT16) ? 6 : 0;
  const int32_t last = dims[n - 1];
  // In the record form an integer counts as 8, so 31 elements (248) share a row and 32 (256) do
  // not; in the value listing it counts as 4, which allows 63.
  const bool compact = perElement > 0 && int64_t(last) * perElement < 255;
  const char* open = valueListing ? " = \\{" : "=\\{";
  const char* single = valueListing ? " = " : "=";
  const int32_t esize = Script_ElementSize(elementType & ~ST_ARRAY_MASK);
  const TAddr data = h.externalData;
  auto elementAt = [&](const int32_t* idx, uint32_t* type) -> TAddr {
    // The elements of an array object are found by Script_GetArrayElement. Otherwise the place is
    // computed with the last index fastest: dimensions 2 and 3 with index [1][2] give 1 * 3 + 2 =
    // 5, times the element size.
    if (array && array->value) return Script_GetArrayElement(array, idx, n, type);
    int64_t flat = 0;
    for (int k = 0; k < n; ++k) flat = flat * dims[k] + idx[k];
    *type = (elementType & ~ST_ARRAY_MASK) | ST_REF;
    return data ? data + TAddr(flat * esize) : 0;
  };
  auto element = [&](const int32_t* idx) {
    uint32_t type = 0;
    const TAddr a = elementAt(idx, &type);
    // A string element whose type names no encoding is given encoding 3 here;
    // ScriptEd_FormatValueRtf would otherwise convert it from encoding 2.
    if ((type & ST_BASE_MASK) == STC_STRING && !(type & ST_ENC_MASK)) type |= 3u << 20;
    if (a && Script_IsValidPointer(a))
      ScriptEd_FormatValueRtf(buf, level, a, nullptr, type);
    else if (a)
      RtfBuf_Append(buf, "invalid pointer");
    else
      RtfBuf_Append(buf, "NULL pointer");
  };
  int32_t idx[3] = {0, 0, 0};
  int64_t rows = 1;
  // One row stands for each combination of the leading indexes; a single dimension leaves the
  // product at 1.
  for (int k = 0; k < n - 1; ++k) rows *= dims[k];
  if (dims[n - 1] <= 0) rows = 0;
  bool first = true;
  // The limit of 100,000 rows bounds the output for huge or damaged dimensions.
  for (int64_t r = 0; r < rows && r < 100000; ++r) {
    int64_t rest = r;
    for (int k = n - 2; k >= 0; --k) {
      // Takes the row number apart into the leading indexes: for dimensions 2, 3 and 4, row 4
      // gives 4 % 3 = 1 for the second index and then 1 for the first, so [1][1].
      idx[k] = int32_t(rest % dims[k]);
      rest /= dims[k];
    }
    if (compact) {
      // The first row continues the line the caller has begun; later rows open a paragraph of
      // their own and repeat the indent.
      if (!first) {
        RtfBuf_Append(buf, "\r\n\\par ");
        RtfBuf_Flush(buf);
        ScriptEd_AppendTreeIndent(buf, level);
      }
      first = false;
      for (int k = 0; k < n - 1; ++k) RtfBuf_Printf(buf, "[%d]", int(idx[k]));
      RtfBuf_Printf(buf, "[%d..%d]", 0, int(last - 1));
      RtfBuf_Append(buf, open);
      for (int32_t j = 0; j < last; ++j) {
        idx[n - 1] = j;
        if (j) RtfBuf_Append(buf, ",");
        element(idx);
      }
      RtfBuf_Append(buf, "\\}");
    } else {
      for (int32_t j = 0; j < last; ++j) {
        idx[n - 1] = j;
        if (!first) {
          RtfBuf_Append(buf, "\r\n\\par ");
          RtfBuf_Flush(buf);
          ScriptEd_AppendTreeIndent(buf, level);
        }
        first = false;
        for (int k = 0; k < n; ++k) RtfBuf_Printf(buf, "[%d]", int(idx[k]));
        RtfBuf_Append(buf, single);
        element(idx);
      }
    }
  }
}

}  // namespace

void ScriptEd_FormatArrayValueRtf(RtfBuf* buf, int level, uint32_t elementType, const ScriptValue* array) {
  ScriptArrayHeader h;
  if (!array || !Read(array->value, &h)) {
    RtfBuf_Append(buf, "NULL-array");
    return;
  }
  if (!h.externalData) h.externalData = array->value + 64;
  FormatArrayRows(buf, level, elementType, array, h, true);
}

const ScriptArrayHeader* ScriptEd_FormatArrayHeaderRtf(ScriptContext*, RtfBuf* buf, const ScriptValue* value,
                                                       ScriptArrayHeader* copy) {
  if (!(value->type & ST_ARRAY_MASK)) {
    const ScriptTypeDesc* d = Script_GetTypeDescriptor(value->type & ST_ATTR_CLEAR);
    RtfBuf_AppendEscaped(buf, d && Script_DescName(d)[0] ? Script_TypeName(value->type) : "?type?");
    return nullptr;
  }
  // The header goes into the caller's copy and the result points there, so it lives as long as
  // that variable. A null result means there is no header to go on with, which
  // ScriptEd_FormatTimestampRtf accepts.
  if (!Read(value->value, copy)) {
    RtfBuf_Printf(buf, "invalid array-header at %08lX", static_cast<unsigned long>(value->value));
    return nullptr;
  }
  RtfBuf_AppendEscaped(buf, Script_TypeName(value->type & ~ST_ARRAY_MASK));
  int n = 0;
  for (int k = 0; k < 3; ++k)
    if (copy->size[k] > 0) {
      RtfBuf_Printf(buf, "[%d]", int(copy->size[k]));
      ++n;
    }
  for (int k = 0; k < 3; ++k)
    if (copy->size[k] > 0) {
      // One dimension prints as "[100],len=5", two print as "[2][3],len(0)=2,len(1)=3".
      if (n == 1)
        RtfBuf_Printf(buf, ",len=%d", int(copy->len[k]));
      else
        RtfBuf_Printf(buf, ",len(%d)=%d", k, int(copy->len[k]));
    }
  return copy;
}

void ScriptEd_FormatTimestampRtf(RtfBuf* buf, const ScriptArrayHeader* header) {
  // An array with both time stamps at zero gets no extra line.
  if (!header || (header->unixTime == 0 && header->tSample == 0.0f)) return;
  RtfBuf_Append(buf, "\r\n\\par   |");
  const int64_t micros = header->unixTime;
  char when[40] = "";
  RTC_FormatDateTime("YYYY-MM-DD hh:mm:ss", uint32_t(micros / 1000000), when, int(sizeof when));
  // unixTime is in microseconds: 12,345,678 prints as second 12 and, from 345,678 / 10,000, ".34".
  // A negative time gives a negative remainder, which is set to 0.
  int hundredths = int((micros % 1000000) / 10000);
  if (hundredths < 0) hundredths = 0;
  RtfBuf_Printf(buf, " ut=%s.%02d", when, hundredths);
  RtfBuf_Printf(buf, ",ts=%fs", double(header->tSample));
}

// ---- stack, usage and memory ------------------------------------------------------------

void DbgView_BuildStack(ScriptContext* ctx, int width, std::string* rtf) {
  RtfDoc doc(rtf, width < 1022 ? width : 1022);
  RtfBuf* buf = &doc.buf;
  if (!ctx || ctx->depth == 0) {
    RtfBuf_Append(buf, "Stack : empty");
    Row(buf);
    doc.End();
    return;
  }
  const int depth = int(ctx->depth <= uint32_t(SCRIPT_STACK_SIZE) ? ctx->depth : uint32_t(SCRIPT_STACK_SIZE));
  for (int i = depth - 1, lines = 0; i >= 0 && lines < 2000; --i, ++lines) {
    const ScriptValue& v = ctx->stack[i].v;
    // The star marks the entry at the base of the current frame.
    RtfBuf_Printf(buf, "Stack[%03d]%c: ", i, i == ctx->run.frameBase ? '*' : ' ');
    const uint32_t t = v.type & ST_ATTR_CLEAR;
    char text[256];
    if (t == STC_INT) {
      RtfBuf_Printf(buf, "%d", int(int32_t(v.value)));
    } else if (t == STC_FLOAT) {
      RtfBuf_Printf(buf, "%f", double(Script_BitsToFloat(v.value)));
    } else if (t == STC_STRING) {
      const char* s = Script_TextOf(&v);
      RtfBuf_Append(buf, "\"");
      RtfBuf_AppendEscaped(buf, s ? s : "");
      RtfBuf_Append(buf, "\"");
    } else if (t == STC_BYTE) {
      RtfBuf_Printf(buf, "%u.u8", unsigned(v.value & 0xFF));
    } else if (t == STC_WORD) {
      RtfBuf_Printf(buf, "%u.u16", unsigned(v.value & 0xFFFF));
    } else if (t == STC_DWORD) {
      RtfBuf_Printf(buf, "%lu.u32", static_cast<unsigned long>(v.value));
    } else if (t == STC_INT16) {
      RtfBuf_Printf(buf, "%d.i16", int(int16_t(v.value)));
    } else if (t == STC_CODEADDR) {
      if (Script_FormatReturnAddress(ctx, int32_t(v.value), 2, int(sizeof text), text))
        RtfBuf_Append(buf, text);
    } else if (t & (ST_REF | ST_PTR)) {
      // References and pointers must be caught before the array and record tests, which look at
      // other bits of the same type and would take the address for their own data.
      if (Script_FormatPointer(ctx, &v, 80, text)) RtfBuf_AppendEscaped(buf, text);
    } else if ((t & ST_ARRAY_MASK) && v.value) {
      ScriptArrayHeader copy;
      const ScriptArrayHeader* h = ScriptEd_FormatArrayHeaderRtf(ctx, buf, &v, &copy);
      ScriptEd_FormatTimestampRtf(buf, h);
      // h is null when the header could not be read; the message is then already in the row and no
      // elements follow.
      if (h) {
        RtfBuf_Append(buf, "\r\n\\par ");
        RtfBuf_Flush(buf);
        ScriptEd_AppendTreeIndent(buf, 1);
        ScriptEd_FormatArrayValueRtf(buf, 1, v.type & ~ST_ARRAY_MASK, &v);
      }
    } else if ((t & ST_BASE_MASK) >= 32 && !(t & 0xFF00) && v.value) {
      RtfBuf_PrintfEscaped(buf, "%s=", Script_TypeName(t));
      ScriptEd_FormatStructRtf(buf, 0, t, v.value);
    } else if (t != 0 && Script_GetTypeDescriptor(t)) {
      RtfBuf_PrintfEscaped(buf, "%s=", Script_TypeName(t));
      RtfBuf_AppendEscaped(buf, Script_ValueToText(&v));
    } else {
      RtfBuf_Printf(buf, "?type%d?", int(t));
    }
    Row(buf);
  }
  doc.End();
}

std::string DbgView_StackUsage(ScriptContext* ctx) {
  if (!ctx || ctx->depth == 0) return "Stack : empty";
  char text[200];
  std::snprintf(text, sizeof text, "Stack[%d] : ", int(ctx->depth));
  std::string out = text;
  const int depth = int(ctx->depth <= uint32_t(SCRIPT_STACK_SIZE) ? ctx->depth : uint32_t(SCRIPT_STACK_SIZE));
  // Ends after 20 entries or once the text has reached 80 characters. The length is checked before
  // an entry is added, so the last one may run past 80.
  for (int i = depth - 1, n = 0; i >= 0 && n < 20 && out.size() < 80; --i, ++n) {
    const ScriptValue& v = ctx->stack[i].v;
    const uint32_t t = v.type & ST_ATTR_CLEAR;
    if (t == STC_STRING) {
      const char* s = Script_TextOf(&v);
      std::snprintf(text, sizeof text, "\"%.10s\"", s ? s : "");
    } else if (t == STC_BYTE) {
      std::snprintf(text, sizeof text, "%u.u8", unsigned(v.value & 0xFF));
    } else if (t == STC_WORD) {
      std::snprintf(text, sizeof text, "%u.u16", unsigned(v.value & 0xFFFF));
    } else if (t == STC_DWORD) {
      std::snprintf(text, sizeof text, "%lu.u32", static_cast<unsigned long>(v.value));
    } else if (t == STC_INT16) {
      std::snprintf(text, sizeof text, "%d.i16", int(int16_t(v.value)));
    } else if (t == STC_DOUBLE) {
      if (v.value)
        std::snprintf(text, sizeof text, "%.16gd", Script_DoubleAt(v.value));
      else
        StrCopyBounded(text, "double:NAN", int(sizeof text));
    } else if (t == STC_CODEADDR) {
      if (!Script_FormatReturnAddress(ctx, int32_t(v.value), 1, int(sizeof text), text)) text[0] = 0;
    } else if (t & (ST_REF | ST_PTR)) {
      if (!Script_FormatPointer(ctx, &v, 80, text)) text[0] = 0;
    } else if (t != 0 && Script_GetTypeDescriptor(t)) {
      StrCopyBounded(text, Script_ValueToText(&v), int(sizeof text));
      // A value with an empty text is shown by its type name, so that the entry does not vanish
      // from the line.
      if (!text[0]) StrCopyBounded(text, Script_TypeName(t), int(sizeof text));
    } else {
      std::snprintf(text, sizeof text, "type%d", int(t));
    }
    out += text;
    out += ' ';
  }
  return out;
}

std::string DbgView_MemoryUsage(ScriptContext* ctx) {
  int used = 0, maximum = 0, blocks = 0, total = 0, peak = 0;
  Script_CountGlobals(&used, &maximum);
  Script_CountHeapBlocks(&blocks, &total, &peak);
  char text[200];
  std::snprintf(text, sizeof text,
                "Memory Usage: %d of %d stack items, peak=%d; %d of %d variables; %d of %d data blocks, peak=%d .",
                ctx ? int(ctx->depth) : 0, SCRIPT_STACK_SIZE, ctx ? int(ctx->peakDepth) : 0, used, maximum, blocks,
                total, peak);
  return text;
}

void DbgView_BuildMemoryBlocks(ScriptContext* ctx, std::string* rtf) {
  RtfDoc doc(rtf);
  RtfBuf* buf = &doc.buf;
  const ScriptHeapBlock* table = Script_BlockTable();
  int usedBlocks = 0, objects = 0, freeBlocks = 0;
  for (int b = 0; b < SCRIPT_HEAP_BLOCKS;) {
    // The first entry of an object holds its number of blocks and the following ones count down:
    // an object of three blocks reads 3, 2, 1. Zero or less is a free block.
    const int32_t u = table[b].runLength;
    const int32_t owner = table[b].owner;
    if (u <= 0) {
      ++freeBlocks;
      ++b;
      continue;
    }
    RtfBuf_Printf(buf, "Block[%04d] : %4d byte, ", b, int(u * 64));
    if (owner == SOWN_NONE) {
      RtfBuf_Append(buf, "owner=unknown");
    } else if (owner == SOWN_STACK) {
      // An object owned by the stack belongs to the entry whose value is the address of its first
      // block; when the used part of the stack has no such entry, it is listed as orphaned.
      int found = -1;
      const int depth = ctx ? int(ctx->depth <= uint32_t(SCRIPT_STACK_SIZE) ? ctx->depth : SCRIPT_STACK_SIZE) : 0;
      const TAddr blockAddr = Script_HeapAddr() + TAddr(b) * SCRIPT_BLOCK_SIZE;
      for (int i = 0; i < depth && found < 0; ++i)
        if (ctx->stack[i].v.value == blockAddr) found = i;
      if (found >= 0) {
        RtfBuf_Printf(buf, "owner=stack[%d], type=", found);
        const ScriptValue& v = ctx->stack[found].v;
        if (v.type & ST_ARRAY_MASK) {
          ScriptArrayHeader copy;
          ScriptEd_FormatArrayHeaderRtf(ctx, buf, &v, &copy);
        } else {
          RtfBuf_AppendEscaped(buf, Script_TypeShortName(v.type));
        }
      } else {
        RtfBuf_Append(buf, "owner=stack (orphaned)");
      }
    } else if (owner == SOWN_TEMP) {
      RtfBuf_Append(buf, "owner=temp");
    } else if (owner == SOWN_CONST) {
      RtfBuf_Append(buf, "owner=CONST");
    } else if (owner == SOWN_DISPLAY) {
      RtfBuf_Append(buf, "owner=display");
    } else if (owner >= 0 && owner < SCRIPT_MAX_GLOBALS) {
      const ScriptVariable& g = Script_Globals()[owner];
      if (g.name[0]) {
        RtfBuf_Append(buf, "owner=");
        Link(buf, g.name);
      } else {
        RtfBuf_Printf(buf, "owner=var[%d]", int(owner));
      }
    } else {
      RtfBuf_Printf(buf, "?owner=%d?", int(owner));
    }
    // Every entry of the run counts down to 1; a run past the table's end is corrupted too.
    for (int32_t k = 1; k < u; ++k) {
      if (b + k >= SCRIPT_HEAP_BLOCKS) {
        RtfBuf_Printf(buf, " corrupted ! Usage[%d] is beyond the block table, expected %d", int(b + k), int(u - k));
        break;
      }
      if (table[b + k].runLength != u - k) {
        RtfBuf_Printf(buf, " corrupted ! Usage[%d] = %d, expected %d", int(b + k), int(table[b + k].runLength),
                      int(u - k));
        break;
      }
    }
    Row(buf);
    // A run that claims more blocks than are left is cut at the table's end, so the summary counts
    // real blocks and b stops at the limit: a run of 5 that starts two entries before the end
    // steps by 2.
    const int32_t step = u < SCRIPT_HEAP_BLOCKS - b ? u : SCRIPT_HEAP_BLOCKS - b;
    usedBlocks += step;
    ++objects;
    b += step;
  }
  RtfBuf_Printf(buf, "Summary: %d blocks in %d objects, %d blocks free.", usedBlocks, objects, freeBlocks);
  Row(buf);
  doc.End();
}

// ---- symbol table ----------------------------------------------------------------------

void DbgView_BuildSymbolTable(ScriptContext* ctx, int view, int width, std::string* rtf) {
  const int w = width < 1022 ? width : 1022;
  const int i = w - 60 > 0 ? w - 60 : 0;
  // The column positions follow the width: 80 gives i = 20, the line number at 30, the type at 35
  // and the value at 20 / 8 + 35 + 9 = 46. The line column stays within 20 to 35, so a wider view
  // gives its extra room to the type and the value.
  int line = i / 2 + 20;
  if (line < 20) line = 20;
  if (line > 35) line = 35;
  const int cName = 4, cLine = line, cType = line + 5, cValue = i / 8 + cType + 9;
  DbgView.symbolColumns[0] = cName;
  DbgView.symbolColumns[1] = cLine;
  DbgView.symbolColumns[2] = cType;
  DbgView.symbolColumns[3] = cValue;
  RtfDoc doc(rtf);
  RtfBuf_Flush(&doc.buf);
  RtfBuf* buf = &doc.buf;
  RtfBuf_Printf(buf, "Symbol table: %d of %d entries in use\\par ", Script_SymbolCount(), SCRIPT_MAX_SYMBOLS);
  RtfBuf_Flush(buf);
  RtfBuf_Append(buf, "Idx");
  RtfBuf_PadToColumn(buf, cName);
  RtfBuf_Append(buf, "Name");
  RtfBuf_PadToColumn(buf, cLine);
  RtfBuf_Append(buf, "Line");
  RtfBuf_PadToColumn(buf, cType);
  RtfBuf_Append(buf, "Type");
  RtfBuf_PadToColumn(buf, cValue);
  RtfBuf_Append(buf, "Value\\par ");
  RtfBuf_Flush(buf);
  const int32_t scopeNow = Script_CurrentScope(ctx);
  int at = 0;
  while (ScriptSymbol* s = Script_NextSymbol(&at)) {
    // Script_NextSymbol leaves at behind the symbol it returns.
    const int index = at - 1;
    const bool callable = (s->flags & SSYM_CALLABLE) != 0;
    const bool constant = (s->flags & SSYM_CONSTANT) != 0;
    // Scope 0 is the global one; callables and constants do not count as local whatever their
    // scope is.
    const bool local = !callable && !constant && s->scope != 0;
    if (view == DBGV_SYMBOLS_GLOBALS && (callable || constant || s->scope != 0)) continue;
    if (view == DBGV_SYMBOLS_FUNCTIONS && !callable) continue;
    RtfBuf_Printf(buf, "%03d ", index);
    const int room = cLine - cName - 1;
    char name[64];
    StrCopyBounded(name, s->name, room + 1 < int(sizeof name) ? room + 1 : int(sizeof name));
    // A name becomes a link when it is shown in full, since a cut name would not lead back to its
    // symbol. Locals stay plain text.
    if (!local && int(std::strlen(s->name)) <= room)
      Link(buf, name);
    else
      RtfBuf_AppendEscaped(buf, name);
    RtfBuf_PadToColumn(buf, cLine);
    if (s->line > 0) {
      char number[16];
      std::snprintf(number, sizeof number, "%d", int(s->line));
      // Right-aligns the number with one blank before the type column: "123" with the type at 25
      // starts at column 21.
      RtfBuf_PadToColumn(buf, cType - 1 - int(std::strlen(number)));
      Link(buf, number);
    }
    RtfBuf_PadToColumn(buf, cType);
    char type[48], value[96];
    value[0] = 0;
    if (callable) {
      const char* kind = (s->flags & SSYM_FUNCTION) ? "func" : "proc";
      if (s->count > 0)
        std::snprintf(type, sizeof type, "%s(%d)", kind, int(s->count));
      else
        StrCopyBounded(type, kind, int(sizeof type));
      Script_FormatCodeAddress(s->value, value, int(sizeof value));
    } else if (constant) {
      std::snprintf(type, sizeof type, "C,%s", Script_TypeShortName(s->constValue));
      ScriptValue v = {0, 0};
      if (Script_LookupConstant(ctx, s->name, &v, nullptr)) {
        StrCopyBounded(value, Script_ValueToText(&v), 81);
        // The constant that was looked up is released once its text is copied; an array is left
        // alone.
        if (!(v.type & ST_ARRAY_MASK)) Script_FreeValue(&v);
      }
    } else if (local) {
      // A local has a value to show while its function is the current scope; otherwise the row
      // gives the number of its scope.
      const ScriptVariable* v = scopeNow == s->scope ? Script_FindVariable(ctx, s->scope, s->name) : nullptr;
      std::snprintf(type, sizeof type, "L,%s", Script_TypeShortName(v ? v->value.type : 0));
      if (scopeNow == s->scope)
        StrCopyBounded(value, v ? Script_ValueToText(&v->value) : "local: n/a", 81);
      else
        std::snprintf(value, sizeof value, "local[%d]", int(s->scope));
    } else {
      const ScriptVariable* v = Script_FindVariable(ctx, 0, s->name);
      std::snprintf(type, sizeof type, "%c,%s", (s->flags & SSYM_TYPE) ? 'T' : 'V',
                    Script_TypeShortName(v ? v->value.type : 0));
      StrCopyBounded(value, v ? Script_ValueToText(&v->value) : "n/a", 81);
    }
    RtfBuf_PrintfEscaped(buf, "%-8s ", type);
    RtfBuf_PadToColumn(buf, cValue);
    Link(buf, value);
    Row(buf);
  }
  doc.End();
  DbgView.symbols = 0;
}

// ---- text screen ----------------------------------------------------------------------

int ScriptEd_NearestStandardColor(uint16_t c) {
  static const uint8_t kStandard[16][3] = {
      {0, 0, 0},     {0, 0, 255},     {0, 255, 255}, {0, 255, 0},   {255, 0, 255}, {255, 0, 0},
      {255, 255, 0}, {255, 255, 255}, {0, 0, 128},   {0, 128, 128}, {0, 128, 0},   {128, 0, 128},
      {128, 0, 0},   {128, 128, 0},   {128, 128, 128}, {192, 192, 192}};
  // Expands the 5, 6 and 5 bits to 0..255 to compare them with the table: 0xF800 becomes 255, 0, 0
  // and matches entry 5 exactly.
  const int r = ((c >> 11) & 31) * 255 / 31, g = ((c >> 5) & 63) * 255 / 63, b = (c & 31) * 255 / 31;
  int best = 0, bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const int d = std::abs(r - kStandard[i][0]) + std::abs(g - kStandard[i][1]) + std::abs(b - kStandard[i][2]);
    if (d == 0) return i;
    // The distance is the sum of the three differences; because of the strict comparison a tie
    // keeps the earlier entry.
    if (d < bestDistance) best = i, bestDistance = d;
  }
  return best;
}

void DbgView_BuildTextPanelBuffer(std::string* rtf) {
  // Static, so two calls must not run at the same time. A row is flushed as a whole: 100 cells,
  // each with both colour words and a Unicode escape of about 26 bytes together, stay well under
  // 8,192.
  static char storage[8192];
  rtf->clear();
  RtfBuf buf;
  RtfBuf_Init(&buf, storage, int32_t(sizeof storage), rtf);
  const char* font = ToolSet.ScriptDebuggerFontName[0] ? ToolSet.ScriptDebuggerFontName : kFont;
  RtfBuf_BeginPaletteDocument(&buf, font, ToolSet.ScriptDebuggerFontSize > 0 ? ToolSet.ScriptDebuggerFontSize : kFontSize);
  int columns = DISP_TextScreen.columns;
  if (columns < 1) columns = 1;
  if (columns > 100) columns = 100;
  int rows = DISP_TextScreen.rows;
  // Keeps row * columns + column inside DISP_TextScreenCells whatever geometry is stored.
  if (rows > TEXTSCR_CELLS / columns) rows = TEXTSCR_CELLS / columns;
  if (rows < 1) rows = 1;
  char word[32];
  for (int row = 0; row < rows; ++row) {
    RtfBuf_Append(&buf, "\\par ");
    bool spaceNeeded = false;
    int lastBg = -1, lastFg = -1;
    for (int column = 0; column < columns; ++column) {
      const TextScreenCell& cell = DISP_TextScreenCells[row * columns + column];
      const int bg = ScriptEd_NearestStandardColor(cell.bg);
      if (lastBg < 0 || bg != lastBg) {
        // The standard colours take the palette entries 1 to 16, hence the + 1; the text colours
        // follow from entry 17.
        std::snprintf(word, sizeof word, "\\highlight%d", bg + 1);
        RtfBuf_Append(&buf, word);
        lastBg = bg;
        spaceNeeded = true;
      }
      const int c = cell.fg;
      // Reduces the 16-bit colour to 3 bits of red in bits 0 to 2, 3 of green in bits 3 to 5 and 2
      // of blue in bits 6 and 7: 0xFC08 gives 7 + 32 + 64 = 103, written as colour 120.
      const int fg = ((c >> 13) & 7) | ((c >> 5) & 0x38) | ((c << 3) & 0xC0);
      if (lastFg < 0 || fg != lastFg) {
        std::snprintf(word, sizeof word, "\\cf%d", 17 + fg);
        RtfBuf_Append(&buf, word);
        lastFg = fg;
        spaceNeeded = true;
      }
      // A cell never written holds 0 and shows as a blank on the terminal.
      const uint8_t ch = cell.ch ? cell.ch : ' ';
      if (ch < 32 || ch >= 128) {
        const char bytes[2] = {char(ch), 0};
        // The "?" is what an RTF reader without Unicode support shows instead.
        std::snprintf(word, sizeof word, "\\u%u?", unsigned(CharCodeAt(bytes, ENC_CP850, 0)));
        RtfBuf_Append(&buf, word);
        spaceNeeded = false;
      } else if (ch == '\\' || ch == '{' || ch == '}') {
        RtfBuf_PutChar(&buf, '\\');
        RtfBuf_PutChar(&buf, char(ch));
        spaceNeeded = false;
      } else {
        // A control word needs a blank before plain text, or a following letter or digit would be
        // read as part of it; the reader swallows that blank. The escapes above start with a
        // backslash, which ends the word by itself.
        if (spaceNeeded) RtfBuf_PutChar(&buf, ' ');
        spaceNeeded = false;
        RtfBuf_PutChar(&buf, char(ch));
      }
    }
    RtfBuf_Append(&buf, "\r\n");
    RtfBuf_Flush(&buf);
  }
  RtfBuf_Append(&buf, "\\par }");
  RtfBuf_Flush(&buf);
  DbgView.textPanel = 0;
}

// ---- watches ----------------------------------------------------------------------------

int ScriptEd_AddWatch(const char* expression) {
  if (!expression || !expression[0]) return 0;
  // An expression that is already listed counts as success and is not added twice.
  for (const ScriptWatch& w : ToolSet.Watch)
    if (std::strcmp(w.expr, expression) == 0) return 1;
  for (ScriptWatch& w : ToolSet.Watch)
    if (!w.expr[0]) {
      // ScriptEd_DeleteAllWatches clears just the first character, so the slot may still hold old
      // flags; wiping it stops a new watch from starting out hidden.
      std::memset(&w, 0, sizeof w);
      StrCopyBounded(w.expr, expression, int(sizeof w.expr));
      DbgView.watches = 1;
      return 1;
    }
  return 0;
}

void ScriptEd_DeleteWatch(const char* expression) {
  if (!expression) return;
  constexpr int n = int(sizeof ToolSet.Watch / sizeof ToolSet.Watch[0]);
  for (int i = 0; i < n;) {
    if (ToolSet.Watch[i].expr[0] && std::strcmp(ToolSet.Watch[i].expr, expression) == 0) {
      // i stays where it is after a removal, because the next entry has moved into its place and
      // may match as well. Wiping the last slot removes the copy that the move leaves there.
      std::memmove(&ToolSet.Watch[i], &ToolSet.Watch[i + 1], sizeof(ScriptWatch) * size_t(n - 1 - i));
      std::memset(&ToolSet.Watch[n - 1], 0, sizeof(ScriptWatch));
    } else {
      ++i;
    }
  }
  DbgView.watches = 1;
}

void ScriptEd_HideWatch(const char* expression, int hidden) {
  // Bit 0 of flags hides the value; DbgView_BuildWatches then prints the expression alone.
  for (ScriptWatch& w : ToolSet.Watch)
    if (expression && w.expr[0] && std::strcmp(w.expr, expression) == 0) w.flags = hidden ? (w.flags | 1) : (w.flags & ~1);
  DbgView.watches = 1;
}

void ScriptEd_DeleteAllWatches() {
  for (ScriptWatch& w : ToolSet.Watch) w.expr[0] = 0;
  DbgView.watches = 1;
}

namespace {

// The value line of a variable's value.
void WatchValue(RtfBuf* buf, ScriptContext* ctx, const ScriptValue& v) {
  const uint32_t t = v.type & ST_ATTR_CLEAR;
  if (t & ST_ARRAY_MASK) {
    ScriptEd_FormatArrayValueRtf(buf, 1, v.type & ~ST_ARRAY_MASK, &v);
  } else if ((t & ST_PTR) && !(t & ST_REF)) {
    // A pointer without ST_REF holds the address of a ScriptValue, which is checked before it is
    // turned into a host pointer.
    const ScriptValue* target = Script_IsValidPointer(v.value) ? Script_Ptr<ScriptValue>(v.value) : nullptr;
    if (!v.value)
      RtfBuf_Append(buf, "NULL (pointer)");
    else if (target)
      RtfBuf_AppendEscaped(buf, Script_ValueToText(target));
    else
      RtfBuf_Printf(buf, " : invalid pointer (%08lX)", static_cast<unsigned long>(v.value));
  } else if (t & ST_REF) {
    if (!v.value) {
      RtfBuf_Append(buf, "NULL (pointer)");
      return;
    }
    // A reference to a variable shows that variable's name, or its index if it has none, and its
    // value. Another address is formatted by its type when its memory kind is above 0; otherwise
    // the row gives the address and the name of the kind.
    if (const ScriptVariable* g = Script_VariableAtAddress(ctx, v.value)) {
      if (g->name[0])
        RtfBuf_PrintfEscaped(buf, "->%s: ", g->name);
      else
        RtfBuf_Printf(buf, "->var[%d]: ", int(g - Script_Globals()));
      RtfBuf_AppendEscaped(buf, Script_ValueToText(&g->value));
      return;
    }
    const int kind = Script_MemoryKindOf(ctx, v.value);
    if (kind > 0) {
      ScriptEd_FormatValueRtf(buf, 1, v.value, nullptr, t);
    } else {
      RtfBuf_Printf(buf, "0x%08lX", static_cast<unsigned long>(v.value));
      RtfBuf_Printf(buf, " [%s]", Script_MemoryKindName(kind));
    }
  } else if ((t & ST_BASE_MASK) >= 32 && !(t & 0xFF00)) {
    if (v.value && Script_IsValidPointer(v.value))
      ScriptEd_FormatStructRtf(buf, 1, t, v.value);
    else
      RtfBuf_Printf(buf, " : invalid pointer (%08lX)", static_cast<unsigned long>(v.value));
  } else {
    RtfBuf_AppendEscaped(buf, Script_ValueToText(&v));
  }
}

}  // namespace

void DbgView_BuildWatches(ScriptContext* ctx, std::string* rtf) {
  RtfDoc doc(rtf);
  RtfBuf* buf = &doc.buf;
  RtfBuf_Append(buf, "\\par ");
  RtfBuf_Flush(buf);
  const int32_t scope = Script_CurrentScope(ctx);
  for (int j = 0; j < 20; ++j) {
    const ScriptWatch& w = ToolSet.Watch[j];
    if (!w.expr[0]) continue;
    const bool hidden = (w.flags & 1) != 0;
    Link(buf, w.expr);
    RtfBuf_Append(buf, " : ");
    if (!hidden) {
      // The current scope is searched before scope 0, so a local hides a global of the same name.
      ScriptSymbol* s = scope ? Script_FindSymbol(ctx, scope, w.expr) : nullptr;
      if (!s) s = Script_FindSymbol(ctx, 0, w.expr);
      ScriptVariable* var = scope ? Script_FindVariable(ctx, scope, w.expr) : nullptr;
      // Script_FindVariable hands out a local in the shared scratch variable, and that address
      // tells a local from a global here.
      const bool local = var != nullptr && scope != 0 && var == Script_ScratchVariable();
      if (!var) var = Script_FindVariable(ctx, 0, w.expr);
      if (s && (s->flags & SSYM_CALLABLE)) {
        RtfBuf_Append(buf, (s->flags & SSYM_FUNCTION) ? "func" : "proc");
      } else if (s && (s->flags & SSYM_CONSTANT)) {
        RtfBuf_Append(buf, "const ");
        ScriptValue v = {0, 0};
        if (Script_LookupConstant(ctx, w.expr, &v, nullptr)) {
          ScriptArrayHeader copy;
          // The inner call prints the type and dimensions and gives back the header, or null for a
          // value that is no array; the outer call then adds the time stamp if there is one.
          ScriptEd_FormatTimestampRtf(buf, ScriptEd_FormatArrayHeaderRtf(ctx, buf, &v, &copy));
          if (!(v.type & ST_ARRAY_MASK)) Script_FreeValue(&v);
        } else {
          RtfBuf_Append(buf, "?type?");
        }
      } else if (var) {
        ScriptArrayHeader copy;
        ScriptEd_FormatTimestampRtf(buf, ScriptEd_FormatArrayHeaderRtf(ctx, buf, &var->value, &copy));
        if (var->value.type & (ST_REF | ST_PTR)) {
          char text[96];
          if (Script_FormatPointer(ctx, &var->value, 80, text)) {
            RtfBuf_Append(buf, " ");
            RtfBuf_AppendEscaped(buf, text);
          }
        } else {
          if (var->attributes & SVA_PRIVATE) RtfBuf_Append(buf, ",private");
          if (var->attributes & SVA_PUBLIC) RtfBuf_Append(buf, ",public");
          if (var->attributes & SVA_LOGGED) RtfBuf_Append(buf, ",logged");
          if (var->attributes & SVA_NOINIT) RtfBuf_Append(buf, ",noinit");
          if (local) RtfBuf_Append(buf, ",local");
        }
      } else {
        RtfBuf_Append(buf, "can't find variable");
      }
    }
    RtfBuf_Append(buf, "\r\n\\par ");
    RtfBuf_Flush(buf);
    if (hidden) continue;
    ScriptEd_AppendTreeIndent(buf, 1);
    // For the value line the global and the local meaning are looked up separately, so that the
    // choice below can prefer the local variable and still tell why nothing can be shown.
    ScriptSymbol* g = Script_FindSymbol(ctx, 0, w.expr);
    ScriptVariable* var = Script_FindVariable(ctx, 0, w.expr);
    ScriptVariable* inScope = scope ? Script_FindVariable(ctx, scope, w.expr) : nullptr;
    if (!g && !inScope) {
      RtfBuf_Append(buf, "not found in symbol table");
    } else if (g && (g->flags & SSYM_CALLABLE)) {
      char text[48];
      Script_FormatCodeAddress(g->value, text, int(sizeof text));
      Link(buf, text);
    } else if (g && (g->flags & SSYM_CONSTANT)) {
      ScriptValue v = {0, 0};
      if (Script_LookupConstant(ctx, w.expr, &v, nullptr)) {
        WatchValue(buf, ctx, v);
        if (!(v.type & ST_ARRAY_MASK)) Script_FreeValue(&v);
      } else {
        RtfBuf_Append(buf, "can't find typedef");
      }
    } else if (inScope || (var && g && g->scope == 0)) {
      WatchValue(buf, ctx, (inScope ? inScope : var)->value);
    } else {
      RtfBuf_Append(buf, scope || (g && g->scope != 0) ? "cannot evaluate local variable" : "n/a");
    }
    Row(buf);
  }
  doc.End();
  DbgView.watches = 0;
}

// ---- trace ------------------------------------------------------------------------------

void DbgView_BuildTraceHistory(std::string* text) {
  text->clear();
  const int head = Trace_GetHeadIndex();
  char line[TRACE_TEXT_SIZE + 8];
  int n = 0;
  // The ring has 256 places and the head itself is not listed: oldest 250 and head 3 give 250 to
  // 255 and 0 to 2, nine entries. The counter n ends the loop should i not meet the head.
  for (int i = Trace_GetOldestIndex(); i != head && n < 65536; i = (i + 1) & 255, ++n) {
    Trace_EntryToText(i, line, int(sizeof line));
    *text += line;
    *text += '\n';
  }
  // The head read at the start is kept, so entries added during the build do not count as shown.
  DbgView.traceHeadShown = head;
}

void DbgView_TextAsRtf(const std::string& text, std::string* rtf) {
  RtfDoc doc(rtf);
  for (size_t i = 0; i < text.size(); ++i) {
    // A character can grow to several bytes when it is escaped, so some room is kept free before
    // the next one is added.
    if (doc.buf.length + 8 >= doc.buf.capacity) RtfBuf_Flush(&doc.buf);
    if (text[i] == '\n') {
      // A line feed at the very end makes no paragraph, as End adds one.
      if (i + 1 < text.size()) RtfBuf_Append(&doc.buf, "\\par ");
    } else if (text[i] != '\r') {
      ScriptEd_AppendRtfChar(&doc.buf, text[i]);
    }
  }
  doc.End();
}

std::string DbgView_ExcludedIdText(int place) {
  char text[128];
  const int32_t id = Trace_GetBlacklistEntry(place);
  if (id == -1) {
    std::snprintf(text, sizeof text, "&%c: ---- (unused entry)", 'A' + place);
  } else {
    // Bits 0 to 28 hold the identifier, bit 29 marks an extended frame and bits 30 and 31 select
    // the bus: 0x60000123 prints as 0x00000123, Bus 2, extended. The remainder keeps the bus
    // within 1 to 3.
    std::snprintf(text, sizeof text, "&%c: 0x%08lX, Bus %d, %s", 'A' + place,
                  static_cast<unsigned long>(uint32_t(id) & 0x1FFFFFFF), int(((uint32_t(id) >> 30) % 3) + 1),
                  (id & 0x20000000) ? "extended CAN frame (29 bit)" : "standard CAN frame (11 bit)");
  }
  return text;
}

int DbgView_ExcludeCanId(int32_t id) {
  // -1 marks a free place, as in DbgView_ExcludedIdText. The first free one is taken and returned;
  // the result is -1 when none is left.
  for (int place = 0; place < TRACE_BLACKLIST_SIZE; ++place)
    if (Trace_GetBlacklistEntry(place) == -1) {
      Trace_SetBlacklistEntry(place, id);
      return place;
    }
  return -1;
}

std::string DbgView_ExcludeCaption(int32_t id) {
  char text[96];
  std::snprintf(text, sizeof text, "exclude CAN-ID %08lX from the trace history", static_cast<unsigned long>(uint32_t(id)));
  return text;
}

// ---- clicks ------------------------------------------------------------------------------

ClickWord DbgView_WordAt(const std::string& line, int column) {
  // Answer for a column outside the line: no words, number -1 and no code address.
  ClickWord out{{}, {}, -1, false};
  if (column < 0 || column >= int(line.size())) return out;
  int member = 0;
  const char* text = line.c_str();
  int endOfName = column;
  // Goes to the end of the name first, so a click in the middle of it still yields the whole word.
  while (endOfName < int(line.size()) && (std::isalnum(static_cast<unsigned char>(text[endOfName])) || text[endOfName] == '_'))
    ++endOfName;
  const char* start = Script_FindExpressionStart(text, endOfName, &member);
  const char* p = start;
  while (*p && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || (member && *p == '.'))) out.word += *p++;
  // A type suffix belongs to the variable's name and is kept with the word.
  if (*p && Script_TypeSuffixToType(p, nullptr)) out.word += *p;
  if (!out.word.empty() && std::isdigit(static_cast<unsigned char>(out.word[0]))) out.number = std::atoi(out.word.c_str());
  const long at = long(start - text);
  // When the word "0012" stands behind "c:", the number is 12 and codeAddress is true. The test at
  // >= 2 keeps the look back inside the line.
  out.codeAddress = at >= 2 && text[at - 2] == 'c' && text[at - 1] == ':';
  if (at >= 1 && text[at - 1] == ' ') {
    long e = at - 1, b = e;
    while (b > 0 && (std::isalnum(static_cast<unsigned char>(text[b - 1])) || text[b - 1] == '_')) --b;
    out.previous.assign(text + b, size_t(e - b));
  }
  return out;
}
