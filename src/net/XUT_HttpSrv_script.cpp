// The script inspector of the web server: the script's globals, resources,
// stack and marked source as page sections, the poll record the page polls,
// and the debugger commands of a logged-in browser.
#include <cstring>

#include "display/disp_page.h"
#include "base/common_hash.h"
#include "base/common_text.h"
#include "base/json.h"
#include "project/script_control.h"
#include "net/XUT_HttpSrv.h"
#include "net/XUT_HttpSrv_pages.h"
#include "net/XUT_HttpSrv_remote.h"
#include "script/cli_script_context.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "script/script_editor_link.h"

// A poll by a logged-in browser and a breakpoint toggle set this to 1; HttpSrv_ResetRemoteControl
// puts it back to 0.
int32_t HttpSrv_WebDebuggerAttached = 0;

namespace {

// Size in bytes (400 * 1024) of the response buffer that UpdateAfterDebuggerCmd asks for before it
// builds any kind of answer.
constexpr uint32_t kInspectorBuffer = 409600;

// The answer to a debugger command is this constant text, so the browser cannot tell from it
// whether the command took effect; the page polls afterwards to see the result.
const char kXmlAnswer[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n <response>\r\n </response>\r\n\r\n";

// Pads before escaping, so that a column is counted in visible characters: a "<" takes one place
// in the cell although its escaped form is longer. The copy size includes the terminator, so width
// 36 keeps up to 36 characters, and cell limits a column to 199.
void AppendPadded(char** out, const char* end, const char* text, int width, bool escape) {
  char cell[200];
  StrCopyBounded(cell, text, width + 1 < int(sizeof cell) ? width + 1 : int(sizeof cell));
  HttpSrv_PadWithSpaces(cell, width);
  if (escape) HttpSrv_AppendHtmlEscaped(out, end, cell);
  else HttpSrv_AppendString(out, end, cell);
}

// The encoding that the formatter reports is dropped. On false the text must not be used; the
// callers print "n/a" instead.
bool FormatValue(ScriptContext* ctx, const ScriptValue* value, char* text, int size) {
  uint32_t encoding = 0;
  if (!Script_FormatValue(ctx, value, text, &encoding, 0, size)) return false;
  return true;
}

// Either bit 0 or bit 3 of codeMarks is enough (mask 9).
bool HoldsCode(const ScriptLineInfo& l) { return (l.codeMarks & 9u) != 0; }

// Mark and background of a source line.
void LineLook(const ScriptLineInfo& l, bool current, const char** mark, const char** colour) {
  const bool executed = l.flags & SL_BEEN_HERE, breakpoint = l.flags & SL_BREAKPOINT;
  *mark = " ";
  *colour = nullptr;
  // The order of the tests is the priority: an error hides the current-line mark, and the current
  // line hides the marks for code. The marks are finished HTML and must not be escaped again; a
  // null colour means that no span is written around the line number.
  if (l.errorCode) {
    *colour = "ff0";
  } else if (current) {
    *mark = breakpoint ? "<b>&gt;</b>" : "&gt;";
    *colour = breakpoint ? (executed ? "f00" : "fcc") : "0f0";
  } else if (HoldsCode(l)) {
    // A breakpoint shows only on lines that hold code or are current. Red (f00) means that the
    // line has been executed, pink (fcc) that it has not.
    if (breakpoint) {
      *mark = executed ? "*" : "x";
      *colour = executed ? "f00" : "fcc";
    } else if (executed) {
      *mark = "+";
      *colour = "cff";
    } else {
      *mark = "&#9675;";
    }
  }
}

// Returns the number of the first entry with this key, or the fallback when there is none. The
// character after the key has to be "=", so looking for "t" does not stop at "to=5".
int32_t QueryNumber(const HttpConnection* c, const char* key, int32_t fallback) {
  const size_t n = std::strlen(key);
  for (const char* e = c->queries; *e; e += std::strlen(e) + 1)
    if (std::strncmp(e, key, n) == 0 && e[n] == '=') {
      int32_t v = fallback;
      ParseDecimal(e + n + 1, &v);
      return v;
    }
  return fallback;
}

// "c": a debugger command from the first query entry; only a logged-in
// client's command takes effect.
void DebuggerCommand(HttpConnection* c) {
  // Only the first entry counts, and its key must be a single letter, as in "b=12" or "k=120".
  // Other input falls through to the same answer without doing anything.
  const char* e = c->queries;
  if (c->loggedIn && e[0] && e[1] == '=') {
    int32_t v = -1;
    const bool number = ParseDecimal(e + 2, &v) > 0;
    ScriptContext* ctx = GetScriptRuntime();
    // The range test protects the line table, because v comes from the browser and is used as an
    // index.
    if (e[0] == 'b' && number && v >= 0 && v < SCRIPT_MAX_LINES) {
      Script_LineTable()[v].flags ^= SL_BREAKPOINT;
      HttpSrv_WebDebuggerAttached = 1;
      ScriptLink_RequestSidebarRedraw();
    } else if (e[0] == 'k' && number && ctx) {
      // Translates key codes to debugger states: 119 to 3, 120 to 2, 121 to 6 and 122 to 4. Other
      // codes give 0, which is not passed on. The buttons of the full page send 119, 120 and 122.
      const int state = v == 119 ? 3 : v == 120 ? 2 : v == 121 ? 6 : v == 122 ? 4 : 0;
      if (state) Script_SetDebugCommand(ctx, state);
    }
  }
  c->responseHead = HttpSrv_XmlHead;
  char* out = reinterpret_cast<char*>(c->responseBuffer);
  char* o = out;
  HttpSrv_AppendString(&o, out + c->responseBufferSize, kXmlAnswer);
  HttpSrv_SetPageBody(c, int32_t(o - out));
}

// Names the state of the script for the poll record; the first condition that holds decides, so
// the tests run from "no code" to the running states. The result is either a constant or the
// caller's buffer, so that buffer must live as long as the result is in use.
const char* StateText(const ScriptContext* ctx, char* buffer, int size) {
  if (!ctx || ctx->codeLength <= 0) return "Script not compiled, stopped in";
  if (!ctx->running) return "Script not initialized, stopped in";
  if (ctx->stopRequested) return "Stopped near";
  if (ctx->goFlag && ctx->debugCommand >= 4 && ctx->debugCommand <= 7) return "Single stepping, ";
  if (ctx->run.waitFlag) {
    if (!ctx->run.waitLabel[0]) return "Waiting, will continue in";
    // One byte more than waitLabel leaves room for the terminator when a label fills its whole
    // array.
    char label[sizeof ctx->run.waitLabel + 1];
    StrCopyBounded(label, ctx->run.waitLabel, sizeof label);
    char* o = buffer;
    HttpSrv_AppendString(&o, buffer + size, "Waiting for ");
    // The label is escaped because the page puts this text into innerHTML.
    HttpSrv_AppendHtmlEscaped(&o, buffer + size, label);
    HttpSrv_AppendString(&o, buffer + size, ", will continue in");
    return buffer;
  }
  if (ctx->goFlag && !ctx->haltedFlag) return "Running, ";
  return "Stopped by debugger near";
}

// Builds the small JSON record that the page fetches twice a second. It carries the position and
// one checksum per section, so the browser can reload only those sections whose content has
// changed.
void PollRecord(HttpConnection* c) {
  ScriptContext* ctx = GetScriptRuntime();
  int line = -1, pc = 0;
  if (ctx) GetScriptPosition(&line, &pc);
  // A script may have more lines than the table has entries; only the entries that exist are
  // hashed. Without a script the count and the hash are 0.
  const int lines = ctx && ctx->nSourceLines > 0 ? (ctx->nSourceLines < SCRIPT_MAX_LINES ? ctx->nSourceLines : SCRIPT_MAX_LINES) : 0;
  // The hash covers the whole entries, flags included, so setting a breakpoint changes it as well
  // as new source does, and the browser reloads the source section.
  const uint32_t hashLines = lines ? HashBytes(Script_LineTableView(), int(lines * sizeof(ScriptLineInfo))) : 0;
  char* out = reinterpret_cast<char*>(c->responseBuffer);
  char* o = out;
  const char* end = out + c->responseBufferSize;
  // The hash4 names must match the keys of sections in kInspectorScript, which looks them up by
  // name; a renamed key would no longer trigger a reload.
  HttpSrv_AppendFormatted(&o, end,
                          "{ \"line\":%d, \"pc\":%d, \"sp\":%d, \"bp\":%d, \"pn\":%d, \"hash4lines\":%ld, "
                          "\"hash4gvars\":%ld, \"hash4resrc\":%ld, \"hash4stack\":%ld, ",
                          line, pc, ctx ? int(ctx->depth) : 0, ctx ? int(ctx->run.frameBase) : 0, DISP_GetCurrentPage(),
                          long(hashLines), long(Script_GlobalsChecksum()), long(Script_LayoutChecksum(ctx)),
                          long(Script_StackChecksum(ctx)));
  // The info line is put together as HTML in its own buffer first, since it has to pass through
  // JSON_WriteString as one value before it goes into the record.
  char state[96], info[256];
  const char* text = StateText(ctx, state, sizeof state);
  char* i = info;
  HttpSrv_AppendString(&i, info + sizeof info, text);
  const size_t n = std::strlen(text);
  // Texts such as "Running, " already end in a blank, while "Stopped near" gets one here, so both
  // read properly before "line".
  if (n && text[n - 1] != ' ') HttpSrv_AppendChar(&i, info + sizeof info, ' ');
  // The link leads to the anchor that the source page writes for the same line number.
  HttpSrv_AppendFormatted(&i, info + sizeof info, "line <a href=\"#%d\">%d</a>", line, line);
  HttpSrv_AppendString(&o, end, "\"di\":");
  JSON_WriteString(&o, end, info);
  HttpSrv_AppendString(&o, end, " }");
  // Polling alone marks the debugger as attached, but only for a logged-in client.
  if (c->loggedIn) HttpSrv_WebDebuggerAttached = 1;
  c->responseHead = HttpSrv_JsonHead;
  HttpSrv_SetPageBody(c, int32_t(o - out));
}

// One fragment as the whole answer.
void Fragment(HttpConnection* c, int section, int flags) {
  char* out = reinterpret_cast<char*>(c->responseBuffer);
  char* o = out;
  const char* end = out + c->responseBufferSize;
  switch (section) {
    case INSPECT_GLOBALS: HttpSrv_ScriptGlobalsPage(&o, end, flags); break;
    case INSPECT_RESOURCES: HttpSrv_ScriptStatusPage(&o, end, flags); break;
    case INSPECT_STACK: HttpSrv_ScriptStackPage(&o, end, flags); break;
    default: HttpSrv_ScriptSourcePage(c, &o, end, flags); break;
  }
  // This compares for equality, so flags has to be exactly one of the two fragment flags;
  // INSPECT_TEXT combined with INSPECT_HTML would be sent as HTML.
  c->responseHead = flags == INSPECT_TEXT ? HttpSrv_PlainHead : HttpSrv_PageHead;
  HttpSrv_SetPageBody(c, int32_t(o - out));
}

// The browser's half of the inspector. Periodic polls every 500 ms while its box is checked, and
// Poll reloads a section when its hash differs from the last one seen; hashes starts empty, so the
// first poll loads each section on the page. The current line is not part of the line hash, so a
// changed line sets hash4lines to -1 to force a reload. Breakpoints must run after each load,
// because replacing innerHTML discards the old anchors together with their click handlers.
constexpr char kInspectorScript[] = R"html(<script>
var hashes = {};
var sections = { "hash4gvars": ["globals", "/script/globals.htm"], "hash4resrc": ["resrc", "/script/resrc.htm"],
                 "hash4stack": ["stack", "/script/stack.htm"], "hash4lines": ["source", "/script/source.htm"] };
function Load(id, url) {
  var box = document.getElementById(id);
  if (!box) return;
  var request = new XMLHttpRequest();
  request.onreadystatechange = function() {
    if (request.readyState == 4 && request.status == 200) { box.innerHTML = request.responseText; Breakpoints(); }
  };
  request.open("GET", url, true);
  request.setRequestHeader("X-Xut-Page", "1");
  request.send(null);
}
function Breakpoints() {
  var box = document.getElementById("source");
  if (!box) return;
  var anchors = box.getElementsByTagName("a");
  for (var i = 0; i < anchors.length; ++i)
    anchors[i].onclick = function() { SendCmdToDebugger('b', this.name); };
}
function UpdateAfterDebuggerCmd() { Load("source", "/script/source.htm"); }
function SendCmdToDebugger(command, value) {
  var request = new XMLHttpRequest();
  request.onreadystatechange = function() { if (request.readyState == 4) { Poll(); UpdateAfterDebuggerCmd(); } };
  request.open("GET", "/script/c?" + command + "=" + value, true);
  request.setRequestHeader("X-Xut-Page", "1");
  request.send(null);
}
function Poll() {
  var request = new XMLHttpRequest();
  request.onreadystatechange = function() {
    if (request.readyState != 4 || request.status != 200) return;
    var poll = JSON.parse(request.responseText);
    var info = document.getElementById("debug_info");
    if (info) info.innerHTML = poll.di;
    if (poll.line != hashes.line) { hashes.line = poll.line; hashes.hash4lines = -1; }
    for (var key in sections)
      if (hashes[key] != poll[key]) { hashes[key] = poll[key]; Load(sections[key][0], sections[key][1]); }
  };
  request.open("GET", "../script/poll.json", true);
  request.setRequestHeader("X-Xut-Page", "1");
  request.send(null);
}
function Periodic() {
  var box = document.getElementById("PeriodicUpdate");
  if (!box || box.checked) Poll();
  setTimeout(Periodic, 500);
}
setTimeout(Periodic, 100);
</script>
)html";

// Builds the whole inspector page with its sections already filled in, so it can be read before
// the first poll arrives. The sections argument is a combination of the section flags.
void FullPage(HttpConnection* c, int sections) {
  HttpSrv_EndDownload(c);
  char* out = reinterpret_cast<char*>(c->responseBuffer);
  char* o = out;
  const char* end = out + c->responseBufferSize;
  HttpSrv_AppendString(&o, end,
                       "<!DOCTYPE html>\r\n<HTML lang=\"en\" style=\"height:100%\">\r\n<HEAD><TITLE>Script Inspector</TITLE>\r\n"
                       "<meta http-equiv=\"pragma\" content=\"NO-CACHE\">\r\n"
                       "<meta http-equiv=\"cache-control\" content=\"NO-CACHE\">\r\n<style>\r\n");
  if (const char* css = HttpSrv_FindPageText("head_styles.css", c->pageVariant)) HttpSrv_AppendString(&o, end, css);
  HttpSrv_AppendString(&o, end,
                       ".box { overflow: auto; border: 1px solid #000099; }\r\n"
                       "#footer { position: fixed; bottom: 0; left: 0; right: 0; background: #eeeeff; padding: 4px; }\r\n"
                       "</style>\r\n");
  HttpSrv_AppendString(&o, end, kInspectorScript);
  HttpSrv_AppendString(&o, end, "</HEAD>\r\n<body style=\"height:100%\">\r\n");
  if (const char* menu = HttpSrv_FindPageText("top_menu.htm", c->pageVariant)) HttpSrv_AppendString(&o, end, menu);
  HttpSrv_AppendString(&o, end, "<form name=\"Login\" method=\"POST\" enctype=\"text/plain\">\r\n");
  HttpSrv_AppendInfoTableStart(&o, end, HttpSrv_LoginLevel(c));
  HttpSrv_AppendString(&o, end, "<h2>Script Inspector</h2>\r\n</form>\r\n");
  HttpSrv_AppendString(&o, end, "<input type=\"checkbox\" id=\"PeriodicUpdate\" checked=\"checked\"> Periodic Update\r\n");
  HttpSrv_AppendString(&o, end,
                       "<p><a href=\"/script/a\">All</a> | <a href=\"/script/g\">Globals</a> | "
                       "<a href=\"/script/r\">Resources</a> | <a href=\"/script/s\">Stack</a> | "
                       "<a href=\"/script/d\">Source</a> | <a href=\"/trace.htm\">Trace</a></p>\r\n");
  HttpSrv_AppendString(&o, end, "<div id=\"footer\">");
  // The debugger buttons are shown only after login, in line with DebuggerCommand, which ignores
  // the commands of other clients.
  if (c->loggedIn)
    HttpSrv_AppendString(&o, end,
                         "<input type=\"button\" value=\"Pause (F8)\" onclick=\"SendCmdToDebugger('k',119);\">\r\n"
                         "<input type=\"button\" value=\"Run (F9)\" onclick=\"SendCmdToDebugger('k',120);\">\r\n"
                         "<input type=\"button\" value=\"Step (F11)\" onclick=\"SendCmdToDebugger('k',122);\">\r\n");
  HttpSrv_AppendString(&o, end, "<span id=\"debug_info\"></span></div>\r\n");
  int count = 0;
  for (int bit = 1; bit <= 8; bit <<= 1) count += (sections & bit) != 0;
  // Shares the window height out in percent: one section gets 70, two get (86 - 12) / 2 = 37,
  // three get 68 / 3 = 22 and four get 62 / 4 = 15. The first case also keeps a count of 0 away
  // from the division.
  const int height = count <= 1 ? 70 : (86 - 6 * count) / count;
  struct Section {
    int bit;
    const char* heading;
    const char* link;
    const char* id;
  };
  // The ids are the element names that kInspectorScript loads into, so both places have to change
  // together. The table also fixes the order on the page, whatever order the letters had in the
  // path.
  static const Section kSections[] = {
      {INSPECT_GLOBALS, "Global Script Variables (script/g)", "/script/g", "globals"},
      {INSPECT_RESOURCES, "Global Script Resources (script/r)", "/script/r", "resrc"},
      {INSPECT_STACK, "Script Stack (script/s)", "/script/s", "stack"},
      {INSPECT_SOURCE, "Source-level debugger (script/d)", "/script/d", "source"},
  };
  for (const Section& s : kSections) {
    if (!(sections & s.bit)) continue;
    HttpSrv_AppendFormatted(&o, end, "<h3><a href=\"%s\">%s</a></h3>\r\n<div class=\"box\" id=\"%s\" style=\"height:%d%%\">",
                            s.link, s.heading, s.id, height);
    switch (s.bit) {
      // Each section is given an end 64 bytes early, so that after a full last section there is
      // still room for its closing div (8 bytes) and the end of the page (28 bytes).
      case INSPECT_GLOBALS: HttpSrv_ScriptGlobalsPage(&o, end - 64, INSPECT_HTML); break;
      case INSPECT_RESOURCES: HttpSrv_ScriptStatusPage(&o, end - 64, INSPECT_HTML); break;
      case INSPECT_STACK: HttpSrv_ScriptStackPage(&o, end - 64, INSPECT_HTML); break;
      default: HttpSrv_ScriptSourcePage(c, &o, end - 64, INSPECT_HTML); break;
    }
    HttpSrv_AppendString(&o, end, "</div>\r\n");
  }
  HttpSrv_AppendString(&o, end, "<br><br><br></body></HTML>\r\n");
  c->responseHead = HttpSrv_PageHead;
  HttpSrv_SetPageBody(c, int32_t(o - out));
}

}  // namespace

// Lists the global variables by walking the symbol table, which supplies the names, and reading
// the values from the globals array through each symbol's slot number.
void HttpSrv_ScriptGlobalsPage(char** out, const char* end, int flags) {
  const bool html = flags & INSPECT_HTML;
  if (html) HttpSrv_AppendString(out, end, "<pre>");
  ScriptContext* ctx = GetScriptRuntime();
  const ScriptVariable* globals = Script_Globals();
  int index = 0;
  // Stops while a complete row still fits: an unescaped row has at most 36 characters of name, 163
  // of value and the line end, 201 in all.
  while (end - *out >= 256) {
    const ScriptSymbol* s = Script_NextSymbol(&index);
    if (!s) break;
    // Local symbols, symbols that are not variables, and constants are passed over; the cursor in
    // index has already moved on, so the loop cannot hang on them.
    if (s->scope != 0 || !Script_SymbolIsVariable(s) || (s->flags & SSYM_CONSTANT)) continue;
    AppendPadded(out, end, s->name, 36, html);
    char value[164];
    // The slot number is checked before it is used as an index. A slot outside the array, a slot
    // without a name or a value that cannot be formatted shows as "n/a".
    const bool found = s->value >= 0 && s->value < SCRIPT_MAX_GLOBALS && globals[s->value].name[0] &&
                       FormatValue(ctx, &globals[s->value].value, value, sizeof value);
    if (html) HttpSrv_AppendHtmlEscaped(out, end, found ? value : "n/a");
    else HttpSrv_AppendString(out, end, found ? value : "n/a");
    HttpSrv_AppendCRLF(out, end);
  }
  if (html) HttpSrv_AppendString(out, end, "</pre>\r\n");
}

void HttpSrv_ScriptStatusPage(char** out, const char* end, int flags) {
  const bool html = flags & INSPECT_HTML;
  const ScriptContext* ctx = GetScriptRuntime();
  // Rounds up to whole kBytes: 1 byte counts as 1, 1025 bytes as 2, and an empty source as 0.
  const int source = ctx ? (ctx->sourceLength + 1023) / 1024 : 0;
  const int code = ctx ? (ctx->codeLength + 1023) / 1024 : 0;
  int used = 0, total = 0, peak = 0;
  Script_CountHeapBlocks(&used, &total, &peak);
  int pc = 0;
  if (ctx) GetScriptPosition(nullptr, &pc);
  if (html) HttpSrv_AppendString(out, end, "<pre>");
  // Both format strings are used with the same arguments, so the HTML and the text form must keep
  // the same conversions in the same order.
  HttpSrv_AppendFormatted(out, end, html ? " <a href=\"../script/d\">Sourcecode</a>  : %d of %d kByte,\r\n"
                                         : " Sourcecode  : %d of %d kByte,\r\n",
                          source, 256);
  HttpSrv_AppendFormatted(out, end, " Bytecode    : %d of %d kByte,\r\n", code, 128);
  HttpSrv_AppendFormatted(out, end, " Symbol table: %d of %d entries,\r\n", Script_SymbolCount(), SCRIPT_MAX_SYMBOLS);
  HttpSrv_AppendFormatted(out, end, html ? " <a href=\"../script/s\">Stack</a> space : %d of %d entries, peak=%d\r\n"
                                         : " Stack space : %d of %d entries, peak=%d\r\n",
                          ctx ? int(ctx->depth) + 1 : 0, SCRIPT_STACK_SIZE, ctx ? int(ctx->peakDepth) : 0);
  HttpSrv_AppendFormatted(out, end, " Heap memory : %d of %d blocks in use.\r\n", used, total);
  HttpSrv_AppendFormatted(out, end, " Pgm Counter : 0x%04X\r\n", unsigned(pc));
  if (html) HttpSrv_AppendString(out, end, "</pre>\r\n");
}

// Prints the stack from the top downwards, so the newest items survive when the row limit or the
// buffer cuts the list short.
void HttpSrv_ScriptStackPage(char** out, const char* end, int flags) {
  const bool html = flags & INSPECT_HTML;
  ScriptContext* ctx = GetScriptRuntime();
  if (html) HttpSrv_AppendString(out, end, "<pre>");
  HttpSrv_AppendString(out, end, html ? "<u>Stack Item    Type         Value</u>\r\n" : "Stack Item    Type         Value\r\n");
  // The depth is limited to the array size before it serves as an index; without a script it is 0
  // and the page reports an empty stack.
  const int depth = ctx ? int(ctx->depth < uint32_t(SCRIPT_STACK_SIZE) ? ctx->depth : SCRIPT_STACK_SIZE) : 0;
  if (depth == 0) HttpSrv_AppendString(out, end, " Stack : empty\r\n");
  for (int i = depth - 1, shown = 0; i >= 0 && shown < 2000 && end - *out >= 256; --i, ++shown) {
    char item[32];
    // The star marks the item at the frame base. The text has 15 characters for a three-digit
    // index, and the cell keeps 14, which drops the last blank and matches the width of the "Stack
    // Item" heading.
    std::snprintf(item, sizeof item, " Stack[%03d]%c : ", i, i == ctx->run.frameBase ? '*' : ' ');
    AppendPadded(out, end, item, 14, false);
    const ScriptValue& v = ctx->stack[i].v;
    AppendPadded(out, end, Script_TypeShortName(v.type), 27, html);
    char value[81];
    if (!FormatValue(ctx, &v, value, sizeof value)) StrCopyBounded(value, "n/a", sizeof value);
    if (html) HttpSrv_AppendHtmlEscaped(out, end, value);
    else HttpSrv_AppendString(out, end, value);
    HttpSrv_AppendCRLF(out, end);
  }
  if (html) HttpSrv_AppendString(out, end, "</pre>\r\n");
}

void HttpSrv_ScriptSourcePage(HttpConnection* c, char** out, const char* end, int flags) {
  // The source is shown only after login. This test lies here rather than in the callers, so it
  // covers the full page and both fragment forms.
  if (!c->loggedIn) {
    HttpSrv_AppendString(out, end, "Please log in with a password to load the sourcecode.\r\n");
    return;
  }
  const bool html = flags & INSPECT_HTML;
  const ScriptContext* ctx = GetScriptRuntime();
  int current = -1;
  if (ctx) GetScriptPosition(&current, nullptr);
  int32_t first = QueryNumber(c, "f", 0), last = QueryNumber(c, "t", 9999);
  const int32_t window = QueryNumber(c, "n", 0);
  if (window > 0) {
    first = current - window / 2;
    last = first + window - 1;
  }
  const ScriptLineInfo* lines = Script_LineTableView();
  // The rows are written against this earlier limit, so the closing tag, written against the real
  // end, still finds room.
  const char* limit = end - 256;
  if (html) HttpSrv_AppendString(out, limit, "<pre>");
  const char* p = ctx ? ctx->sourceText : nullptr;
  const char* stop = p ? p + ctx->sourceLength : nullptr;
  char text[1024];
  // Lines before the range are walked too, since their ends are the only way to find where the
  // next line starts. A zero byte ends the text even before sourceLength is reached.
  for (int line = 0; p && p < stop && *p && line <= last && *out < limit; ++line) {
    const char* eol = p;
    while (eol < stop && *eol && *eol != '\r' && *eol != '\n') ++eol;
    if (line >= first) {
      // A longer line is cut to 1023 characters for display, but p later moves on from the real
      // line end, so the rest does not turn up as another line.
      const int n = int(eol - p) < int(sizeof text) - 1 ? int(eol - p) : int(sizeof text) - 1;
      std::memcpy(text, p, size_t(n));
      text[n] = 0;
      if (html) {
        const char *mark = " ", *colour = nullptr;
        // Lines beyond the table have no entry and keep the blank mark without a colour.
        if (line < SCRIPT_MAX_LINES) LineLook(lines[line], line == current, &mark, &colour);
        if (colour) HttpSrv_AppendFormatted(out, limit, "<span style='background-color:#%s'>", colour);
        // The anchor name is the line number: the click handler sends it as the breakpoint to
        // toggle, and the link in the poll record jumps to it.
        HttpSrv_AppendFormatted(out, limit, "%s <a name=\"%d\">%4d</a>:", mark, line, line);
        if (colour) HttpSrv_AppendString(out, limit, "</span>");
        HttpSrv_AppendChar(out, limit, ' ');
        HttpSrv_AppendHtmlEscaped(out, limit, text);
      } else {
        HttpSrv_AppendFormatted(out, limit, "%4d: ", line);
        HttpSrv_AppendString(out, limit, text);
      }
      HttpSrv_AppendCRLF(out, limit);
    }
    p = eol;
    // CR, LF and CR LF each end one line, so "a", CR, LF, "b" counts as two lines, while two LF in
    // a row leave an empty line between them that keeps its number.
    if (p < stop && *p == '\r') ++p;
    if (p < stop && *p == '\n') ++p;
  }
  if (html) HttpSrv_AppendString(out, end, "</pre>\r\n");
}

int UpdateAfterDebuggerCmd(HttpConnection* c, const char* rest) {
  // With "script.htm" nothing is left after this step, and the page with the default sections
  // follows.
  if (std::strncmp(rest, ".htm", 4) == 0) rest += 4;
  // The whole inspector needs the access of remote control; a command also a page of this site.
  const bool command = (rest[0] == '/' || rest[0] == '\\') && rest[1] == 'c';
  if (int why = command ? HttpSrv_ChangeAccess(c, 1) : HttpSrv_ControlAccess(c)) {
    HttpSrv_AnswerForbidden(c, why);
    return 0;
  }
  // The larger buffer has to be in place before any builder runs, because they all write straight
  // into responseBuffer.
  if (!HttpSrv_FreshResponseBuffer(c, kInspectorBuffer)) return HttpSrv_AnswerUnavailable(c);
  c->responseHead = HttpSrv_PageHead;
  int sections = 0;
  if (rest[0] == '/' || rest[0] == '\\') {
    // At each position the rest of the path is compared with the fragment names before its letter
    // is looked at; otherwise "stack.htm" would be taken as the section letter s. A path such as
    // "/gs" collects globals and stack for one full page.
    for (const char* p = rest + 1; *p; ++p) {
      struct Answer {
        const char* name;
        int section;
        int flags;
      };
      static const Answer kAnswers[] = {
          {"globals.htm", INSPECT_GLOBALS, INSPECT_HTML}, {"globals.txt", INSPECT_GLOBALS, INSPECT_TEXT},
          {"resrc.htm", INSPECT_RESOURCES, INSPECT_HTML}, {"source.htm", INSPECT_SOURCE, INSPECT_HTML},
          {"source.txt", INSPECT_SOURCE, INSPECT_TEXT},   {"stack.htm", INSPECT_STACK, INSPECT_HTML},
      };
      for (const Answer& a : kAnswers)
        if (std::strcmp(p, a.name) == 0) {
          Fragment(c, a.section, a.flags);
          return c->bodyRemaining;
        }
      if (std::strcmp(p, "poll.json") == 0) {
        PollRecord(c);
        return c->bodyRemaining;
      }
      switch (*p) {
        // 15 is the sum of the four section flags.
        case 'a': sections |= 15; break;
        case 'd': sections |= INSPECT_SOURCE; break;
        case 'g': sections |= INSPECT_GLOBALS; break;
        case 'r': sections |= INSPECT_RESOURCES; break;
        case 's': sections |= INSPECT_STACK; break;
        case 'c':
          DebuggerCommand(c);
          return c->bodyRemaining;
        default: break;
      }
    }
  }
  // A path without a known section letter shows globals and resources.
  if (!sections) sections = INSPECT_GLOBALS | INSPECT_RESOURCES;
  FullPage(c, sections);
  return c->bodyRemaining;
}
