/*
 * Checks and corrects the connections of one page's display lines. A page is copied into loaded
 * and working, its display lines go into a grid, and each connection is classified with the help
 * of the pick lists. Picks change only the grid; VarRepl_ApplyLineNames moves the grid into
 * working and, on commit, into the target record or eep_pages. The functions share the global
 * VarRepl, whose busy count blocks picks while the code itself moves the selection. VarRepl_Open
 * has to run before VarRepl_Activate, which builds the lists and fills the grid again.
 */
#include "appeditors/var_replace_model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "canopen/PdoMapEnumerator.h"
#include "toolbase/editor_links.h"
#include "platform/message_box.h"
#include "project/interp_error_report.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "runtime/display_vars.h"
#include "script/cli_script_memory.h"
#include "script/daq.h"

VarReplaceModel VarRepl;

namespace {
// The order is fixed: VarRepl_SelectLine finds these items by counting back from the end of the
// variable list, +0 for an expression, +1 for a DAQ reference and +2 for a well-formed name that
// is not in the list.
const char* const kSpecialItems[3] = {"--expression--", "--DAQ-ref--", "--unknown--"};
constexpr int32_t kScriptGlobals = 512;

// Counts instead of setting a flag, because guarded functions call each other; picks are accepted
// again when the outermost guard ends. The destructor covers early returns.
struct BusyGuard {
  BusyGuard() { ++VarRepl.busy; }
  ~BusyGuard() { --VarRepl.busy; }
};

const char* Pick(const char* english, const char* german) { return Language == LANGUAGE_GERMAN ? german : english; }

void Report(const std::string& text, VarReplMsg colour) {
  VarRepl.msg = text;
  VarRepl.msgColour = colour;
}

// The cast matters where char is signed: a first letter from 0x80 up, such as an umlaut, would
// otherwise be negative and count as blank.
bool Above(const std::string& s) { return !s.empty() && uint8_t(s[0]) > ' '; }
bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool PageValid(int32_t page) { return page >= 0 && page < general_settings.nr_display_pages && page < 256; }
// A first byte of 0xFF marks an unused page just as a blank or zero does.
bool NameUsed(const EEP_PageDef& p) { return uint8_t(p.hdr.pn[0]) > ' ' && uint8_t(p.hdr.pn[0]) != 0xFF; }
bool NextPageUsable() {
  const int32_t next = VarRepl.page + 1;
  return next < general_settings.nr_display_pages && next < 256 && NameUsed(eep_pages[next]);
}

int32_t IndexOf(const std::vector<std::string>& list, const std::string& item) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == item) return int32_t(i);
  return -1;
}

bool WellFormedName(const std::string& text) { return CheckVariableName(text.c_str(), 255, nullptr) != 0; }

void AddOdEntryRow(const PdoMapObjectInfo* info, void* context) {
  int32_t* written = static_cast<int32_t*>(context);
  if (*written >= 255) return;
  char index[32];
  // Index 0x1018 with subindex 1 becomes "0x1018.01", a form ParseObdReference reads back.
  std::snprintf(index, sizeof index, "0x%04lX.%02lX", long(info->index), long(info->subindex));
  ++*written;
  VarRepl.od.SetCell(0, *written, index);
  VarRepl.od.SetCell(1, *written, info->name);
}

// VarRepl_FillDisplayLinesGrid can also list lines with bit 2 set, but VarRepl_ApplyLineNames
// skips them through this test.
bool IsDisplayLine(const EEP_Command& c) { return c.kind == 1 && !(c.def.displ.fl & 2); }
}  // namespace

// Reads the digits as hexadecimal with or without a $ or 0x prefix: "0x1018.01)" and "$1018.1)"
// both give index 0x1018, subindex 1. Null or empty text gives 0 and 0.
void ParseObdReference(const char* text, int32_t* index, int32_t* subindex) {
  auto hex = [](const char** p) {
    while (**p == ' ') ++*p;
    if (**p == '$') ++*p;
    else if ((*p)[0] == '0' && ((*p)[1] == 'x' || (*p)[1] == 'X')) *p += 2;
    char* end = nullptr;
    const long v = std::strtol(*p, &end, 16);
    *p = end;
    return int32_t(v);
  };
  const char* p = text ? text : "";
  *index = hex(&p);
  *subindex = 0;
  // A single dot starts the subindex; with two dots, as in "1000..1003", the subindex stays 0.
  if (p[0] == '.' && p[1] != '.') {
    ++p;
    *subindex = hex(&p);
  }
}

std::string ConnectionTypeName(const std::string& text, bool report) {
  const int slot = FindVariableSlot(text.c_str());
  if (slot >= 0 && slot < MAX_NR_OF_VARIABLES) {
    if (APPL_VarDefs()[slot].CommChannel != 30) return "Var";
    if (report) {
      char line[200];
      std::snprintf(line, sizeof line, TranslateText(0, "Var \"%s\" connected to CANdb-signal (not supported!)"),
                    text.c_str());
      Report(line, VarReplMsg::Orange);
    }
    return "CANdb-Sig ?!?!";
  }
  if (Starts(text, "obd(")) return "OD";
  if (Starts(text, "daq[")) return "DAQ";
  if (Starts(text, "script.")) return "Expr";
  return "?";
}

void VarRepl_Open(int32_t page, EEP_PageDef* target, int32_t mode, int32_t initialLine) {
  VarRepl.mode = mode;
  VarRepl.target = target;
  // With -1 stored, VarRepl_SwitchPage sees a change for any valid page; target and mode must be
  // set before, as the load and the caption use them.
  VarRepl.page = -1;
  VarRepl.modified = 0;
  VarRepl_SwitchPage(page, 0);
  VarRepl.modified = 0;
  VarRepl.undoEnabled = false;
  VarRepl.initialLine = initialLine;
}

// A list position is not a slot number: with slots 0 and 2 in use the items are 0 and 1. The
// special items must come last for VarRepl_SelectLine.
void VarRepl_FillVariableChoices() {
  VarRepl.variables.clear();
  const EEP_VarDef* defs = APPL_VarDefs();
  int32_t last = -1;
  for (int32_t i = 0; i < MAX_NR_OF_VARIABLES; ++i)
    if (uint8_t(defs[i].Name[0]) > ' ') last = i;
  for (int32_t i = 0; i <= last; ++i)
    if (uint8_t(defs[i].Name[0]) > ' ') VarRepl.variables.push_back(defs[i].Name);
  for (const char* item : kSpecialItems) VarRepl.variables.push_back(item);
}

void VarRepl_Activate() {
  VarRepl.busy = 1;
  Report("", VarReplMsg::Neutral);
  VarRepl_FillVariableChoices();
  VarRepl.od.SetSize(256, 2);
  VarRepl.od.ClearRows(0);
  VarRepl.od.SetCell(0, 0, "Index");
  VarRepl.od.SetCell(1, 0, "Name");
  int32_t written = 0;
  PdoMapEnumerator_Enumerate(PDOMAP_CONNECTABLE, AddOdEntryRow, &written);
  VarRepl.od.SetRowCount(written + 1);
  VarRepl.script.clear();
  const ScriptVariable* globals = Script_Globals();
  for (int32_t i = 0; globals && i < kScriptGlobals; ++i)
    if (globals[i].kind == SVK_SCALAR && globals[i].name[0]) VarRepl.script.push_back(globals[i].name);
  VarRepl.daq.SetSize(9, 2);
  VarRepl.daq.SetCell(0, 0, TranslateText(0, "Channel"));
  VarRepl.daq.SetCell(1, 0, TranslateText(0, "Connected to"));
  APPL_AssignVarChannels();
  for (int32_t n = 0; n < 8; ++n) {
    VarRepl.daq.SetCell(0, n + 1, "daq[" + std::to_string(n) + "]");
    VarRepl.daq.SetCell(1, n + 1, Daq_ChannelSourceName(n));
  }
  // Filling the grid selects and classifies a row, so the pick lists above have to be complete by
  // now.
  VarRepl_FillDisplayLinesGrid();
  const int32_t row = VarRepl.initialLine >= 0 ? VarRepl_RowOfLine(VarRepl.initialLine) : -1;
  VarRepl_SelectLine(row > 0 ? row : 1, 1);
  VarRepl.busy = 0;
}

// With ask 0 unapplied picks are dropped silently. Calling it with the page already loaded reads
// that page again without a question and leaves modified as it is.
int VarRepl_SwitchPage(int32_t page, int ask) {
  if (page != VarRepl.page) {
    if (ask && VarRepl.modified) {
      if (MsgBox_Show(Pick("Apply changes on current page ?", "Änderungen auf der aktuellen Seite übernehmen ?"),
                      VarRepl.caption.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION) == mrYes)
        VarRepl_ApplyLineNames(1);
    }
    VarRepl.modified = 0;
    VarRepl.undoEnabled = false;
  }
  VarRepl.page = page;
  int valid = 0;
  if (!PageValid(page)) {
    VarRepl.caption = TranslateText(0, "Select variables .. invalid page");
    std::memset(&VarRepl.loaded, 0, sizeof VarRepl.loaded);
  } else {
    VarRepl.loaded = VarRepl.target ? *VarRepl.target : eep_pages[page];
    char caption[200];
    std::snprintf(caption, sizeof caption,
                  TranslateText(0, VarRepl.mode & VRM_EXPRESSIONS ? "Edit/correct the EXPRESSIONS on page %d (\"%s\")"
                                                                  : "Select VARIABLES to be used on page %d (\"%s\")"),
                  int(page), VarRepl.loaded.hdr.pn);
    VarRepl.caption = caption;
    valid = 1;
  }
  VarRepl.working = VarRepl.loaded;
  Report("", VarReplMsg::Neutral);
  VarRepl_FillDisplayLinesGrid();
  if (valid && !VarRepl.target) {
    SelectPageForEditingLink(page, 0);
    PendingSimulatorPage = page;
  }
  return valid;
}

void VarRepl_FillDisplayLinesGrid() {
  BusyGuard busy;
  // Stepping is off with a target, since that is one record and not a position in eep_pages.
  const bool stepping = (VarRepl.mode & VRM_PAGE_STEPPING) && !VarRepl.target;
  VarRepl.prevEnabled = stepping && VarRepl.page > 0;
  VarRepl.nextEnabled = stepping && NextPageUsable();
  StringGrid& g = VarRepl.lines;
  g.SetSize(101, 4);
  g.ClearRows(0);
  const char* titles[4] = {"Line", "Display Text", "Type", "Connection (var,sig,expr)"};
  for (int c = 0; c < 4; ++c) g.SetCell(c, 0, titles[c]);
  for (int32_t& f : VarRepl.rowFlags) f = 0;
  int32_t rows = 0;
  if (!PageValid(VarRepl.page) || !NameUsed(VarRepl.working)) {
    VarRepl.caption = "--";
  } else {
    bool listed[MAX_COMMANDS_PER_PAGE] = {};
    for (int pass = 1; pass <= 2; ++pass) {
      for (int32_t line = 0; line < MAX_COMMANDS_PER_PAGE; ++line) {
        const EEP_Command& c = VarRepl.working.cmd[line];
        if (listed[line] || c.kind != 1) continue;
        const bool connected = uint8_t(c.def.displ.vn[0]) > ' ';
        const bool take = pass == 1 ? connected && !(c.def.displ.fl & 2) : connected || line == VarRepl.initialLine;
        if (!take) continue;
        listed[line] = true;
        ++rows;
        char text[MAX_FORMAT_STRING_LEN + 1];
        TerminalToAnsiCharset(c.def.displ.fs, text, MAX_FORMAT_STRING_LEN);
        g.SetCell(VRC_LINE, rows, std::to_string(line));
        g.SetCell(VRC_TEXT, rows, text);
        g.SetCell(VRC_TYPE, rows, ConnectionTypeName(c.def.displ.vn, true));
        g.SetCell(VRC_CONNECTION, rows, c.def.displ.vn);
      }
    }
  }
  if (rows == 0) {
    Report(Pick("No VARIABLES on this page, nothing to do .", "Keine Variablen auf dieser Seite, nichts zu tun ."),
           VarReplMsg::Neutral);
    // One blank row stays below the header; its empty line cell makes VarRepl_LineNumberOfRow
    // return -1, so picks are refused.
    g.SetRowCount(2);
    VarRepl.selectedRow = 1;
  } else {
    g.SetRowCount(rows + 1);
    if (VarRepl.selectedRow >= g.RowCount() || VarRepl.selectedRow < 1) VarRepl.selectedRow = 1;
    VarRepl_SelectLine(VarRepl.selectedRow, 1);
  }
}

int32_t VarRepl_LineNumberOfRow(int32_t row) {
  if (row < 1 || row >= VarRepl.lines.RowCount()) return -1;
  const std::string& cell = VarRepl.lines.Cell(VRC_LINE, row);
  if (cell.empty()) return -1;
  char* end = nullptr;
  const long n = std::strtol(cell.c_str(), &end, 10);
  return end && *end == 0 ? int32_t(n) : -1;
}

int32_t VarRepl_RowOfLine(int32_t line) {
  for (int32_t row = 1; row < VarRepl.lines.RowCount(); ++row)
    if (VarRepl_LineNumberOfRow(row) == line) return row;
  return -1;
}

// The first matching case decides, from exact names to free expressions. Every 0 makes
// VarRepl_CheckAllLines flag the row, including an obd( reference that VarRepl_PickOd has just
// taken.
int VarRepl_ClassifyLineConnection(int32_t row, int report) {
  const std::string conn = VarRepl.lines.Cell(VRC_CONNECTION, row);
  if (IndexOf(VarRepl.variables, conn) >= 0) return 1;
  if (!Above(conn)) return 0;
  char line[300];
  if (conn == "<SelectMe>" || conn == "<SelectVar>" || conn == "<Sel>") {
    if (report) Report(TranslateText(0, "Please select a signal or a variable for this display line"), VarReplMsg::Yellow);
    return 0;
  }
  if (Starts(conn, "obd(")) {
    if (report) Report(TranslateText(0, "Display line contains a REFERENCE into the local CANopen OD"), VarReplMsg::Yellow);
    return 0;
  }
  // 7 is the length of "script."; the remainder must be exactly a listed global, so an expression
  // behind the prefix gives 0.
  if (Starts(conn, "script.")) return IndexOf(VarRepl.script, conn.substr(7)) >= 0 ? 1 : 0;
  if (Starts(conn, "daq[")) return conn.size() > 4 && conn[4] >= '0' && conn[4] <= '9' ? 1 : 0;
  if (WellFormedName(conn)) {
    if (report) {
      std::snprintf(line, sizeof line, TranslateText(0, "Illegal or unknown Connection : \"%s\"  -  please select another"),
                    conn.c_str());
      Report(line, VarReplMsg::Red);
    }
    return 0;
  }
  if (report) {
    if (VarRepl.mode & VRM_EXPRESSIONS)
      std::snprintf(line, sizeof line, TranslateText(0, "\"%s\"  -  be careful when editing this expression !"), conn.c_str());
    else
      std::snprintf(line, sizeof line, TranslateText(0, "Special expression found: \"%s\"  -  should not be replaced here"),
                    conn.c_str());
    Report(line, VarReplMsg::Orange);
  }
  return 0;
}

// Returns the first problem row or -1. The loop goes on after a hit so that the row flags up to
// row 99 are renewed, but report is passed on only until the first hit.
int32_t VarRepl_CheckAllLines(int clearMessage) {
  if (clearMessage) Report("", VarReplMsg::Neutral);
  int32_t first = -1;
  for (int32_t row = 1; row < VarRepl.lines.RowCount() && row < 100; ++row) {
    if (VarRepl_ClassifyLineConnection(row, first < 0)) {
      VarRepl.rowFlags[row] &= ~VRF_PROBLEM;
    } else {
      VarRepl.rowFlags[row] |= VRF_PROBLEM;
      if (first < 0) first = row;
    }
  }
  return first;
}

// Besides selecting the row, this picks the matching list item and tab. A connection that fits no
// list, such as an expression, leaves the tab as it was. The result is that of the classification,
// and 0 also for a row out of range.
int VarRepl_SelectLine(int32_t row, int report) {
  if (row < 1 || row >= VarRepl.lines.RowCount()) return 0;
  BusyGuard busy;
  VarRepl.selectedRow = row;
  const std::string conn = VarRepl.lines.Cell(VRC_CONNECTION, row);
  const int32_t item = IndexOf(VarRepl.variables, conn);
  const int32_t specials = int32_t(VarRepl.variables.size()) - 3;
  if (item >= 0) {
    VarRepl.selectedVariable = item;
    VarRepl.tab = VarReplTab::Variables;
  } else if (WellFormedName(conn)) {
    VarRepl.selectedVariable = specials + 2;
  } else if (!Starts(conn, "daq[")) {
    VarRepl.selectedVariable = specials;
  } else {
    VarRepl.selectedVariable = specials + 1;
    const int32_t n = std::atoi(conn.c_str() + 4);
    // For daq[3] n is 3 and the row 4; a channel beyond the list leaves row and tab unchanged.
    if (n >= 0 && n + 1 < VarRepl.daq.RowCount()) {
      VarRepl.selectedDaqRow = n + 1;
      VarRepl.tab = VarReplTab::Daq;
    }
  }
  if (Starts(conn, "obd(")) {
    VarRepl.tab = VarReplTab::CopOd;
    int32_t index = 0, sub = 0;
    ParseObdReference(conn.c_str() + 4, &index, &sub);
    for (int32_t r = 1; r < VarRepl.od.RowCount(); ++r) {
      int32_t i = 0, s = 0;
      // Numbers are compared instead of text, so "obd($1018.1)" finds the row "0x1018.01".
      ParseObdReference(VarRepl.od.Cell(0, r).c_str(), &i, &s);
      if (i == index && s == sub) {
        VarRepl.selectedOdRow = r;
        break;
      }
    }
  }
  if (Starts(conn, "script.")) {
    const int32_t s = IndexOf(VarRepl.script, conn.substr(7));
    if (s >= 0) {
      VarRepl.selectedScript = s;
      VarRepl.tab = VarReplTab::Script;
    }
  }
  const int ok = VarRepl_ClassifyLineConnection(row, report);
  const int32_t line = VarRepl_LineNumberOfRow(row);
  // The link is used only for a real page that is also the current one; a target's line numbers
  // belong to another record.
  if (line >= 0 && !VarRepl.target && VarRepl.page == CurrentPageNr) SelectDisplayLineRowLink(line);
  return ok;
}

// Goes to the next row whether or not it has a problem. On the last row it checks all and jumps
// back to the first problem row; with none left it reports that and clears the flag.
void VarRepl_SelectNextProblemLine(int32_t* flag) {
  BusyGuard busy;
  if (VarRepl.selectedRow < VarRepl.lines.RowCount() - 1) {
    VarRepl_SelectLine(VarRepl.selectedRow + 1, 1);
    return;
  }
  const int32_t problem = VarRepl_CheckAllLines(0);
  if (problem > 0) {
    VarRepl_SelectLine(problem, 1);
  } else {
    Report(Pick("All display lines on this page are ok.", "Alle Anzeigezeilen auf dieser Seite komplett."),
           VarReplMsg::Neutral);
    if (flag) *flag = 0;
  }
}

namespace {
// Takes a picked connection into the selected row. bareName replaces the old
// name in the display text (the script variable's own name for script picks).
void TakeConnection(const std::string& connection, const std::string& bareName) {
  const int32_t row = VarRepl.selectedRow;
  VarRepl.rowFlags[row] &= ~VRF_PROBLEM;
  // Read before the cell is overwritten, because the text replacement below needs the old name.
  const std::string old = VarRepl.lines.Cell(VRC_CONNECTION, row).substr(0, 80);
  std::string text = VarRepl.lines.Cell(VRC_TEXT, row).substr(0, 255);
  VarRepl.lines.SetCell(VRC_CONNECTION, row, connection);
  VarRepl.lines.SetCell(VRC_TYPE, row, ConnectionTypeName(connection, false));
  // Only an old name with a capital first letter is searched for in the text, so after daq[, obd(
  // or script. the text stays as it is.
  if (VarRepl.adjustText && !old.empty() && old[0] >= 'A' && old[0] <= 'Z') {
    char buffer[256];
    StrCopyBounded(buffer, text.c_str(), sizeof buffer);
    if (ReplaceText(buffer, sizeof buffer, old.c_str(), bareName.c_str()) >= 0)
      VarRepl.lines.SetCell(VRC_TEXT, row, buffer);
  }
  VarRepl.modified = 1;
  VarRepl.undoEnabled = true;
  int32_t going = 1;
  if (VarRepl.autoSwitch) VarRepl_SelectNextProblemLine(&going);
  // Skipped when going is 0, since VarRepl_CheckAllLines(1) would wipe the message that all lines
  // are ok.
  if (going) VarRepl_CheckAllLines(1);
}

bool RowPickable(bool below100) {
  const int32_t row = VarRepl.selectedRow;
  return VarRepl.busy == 0 && row >= 1 && VarRepl_LineNumberOfRow(row) >= 0 && (!below100 || row < 100);
}
}  // namespace

void VarRepl_PickVariable(int32_t item) {
  if (!RowPickable(false) || item < 0 || item >= int32_t(VarRepl.variables.size())) return;
  const std::string name = VarRepl.variables[item].substr(0, 80);
  if (WellFormedName(name)) TakeConnection(name, name);
}

void VarRepl_PickDaq(int32_t row) {
  if (!RowPickable(true) || row < 1 || row >= VarRepl.daq.RowCount()) return;
  const std::string conn = "daq[" + std::to_string(row - 1) + "]";
  TakeConnection(conn, conn);
}

void VarRepl_PickOd(int32_t row) {
  if (!RowPickable(true) || row < 1 || row >= VarRepl.od.RowCount()) return;
  const std::string conn = "obd(" + VarRepl.od.Cell(0, row) + ")";
  TakeConnection(conn, conn);
}

void VarRepl_PickScript(int32_t item) {
  if (!RowPickable(false) || item < 0 || item >= int32_t(VarRepl.script.size())) return;
  const std::string name = VarRepl.script[item].substr(0, 73);
  const std::string conn = "script." + name;
  if (conn.size() > 64) {
    Report(TranslateText(0, "Script variable too long for the display"), VarReplMsg::Red);
    return;
  }
  TakeConnection(conn, name);
}

// Neither checks the text nor touches the row flag or the display text; the new connection reaches
// working with VarRepl_ApplyLineNames.
void VarRepl_TypeConnection(int32_t row, const std::string& text) {
  if (row < 1 || row >= VarRepl.lines.RowCount()) return;
  VarRepl.lines.SetCell(VRC_CONNECTION, row, text);
  VarRepl.lines.SetCell(VRC_TYPE, row, ConnectionTypeName(text, false));
  VarRepl.modified = 1;
  VarRepl.undoEnabled = true;
}

void VarRepl_ApplyLineNames(int commit) {
  bool reported = false;
  for (int32_t row = 1; row < VarRepl.lines.RowCount(); ++row) {
    const int32_t line = VarRepl_LineNumberOfRow(row);
    if (line < 0 || line >= MAX_COMMANDS_PER_PAGE) continue;
    EEP_Command& c = VarRepl.working.cmd[line];
    if (!IsDisplayLine(c)) continue;
    const std::string& conn = VarRepl.lines.Cell(VRC_CONNECTION, row);
    // A row that fails here keeps its former name and text in working, while the other rows are
    // still taken and committed.
    if (Above(conn) && conn.size() < 64) {
      StrCopyBounded(c.def.displ.vn, conn.c_str(), sizeof c.def.displ.vn);
      AnsiToTerminalCharset(VarRepl.lines.Cell(VRC_TEXT, row).c_str(), c.def.displ.fs, MAX_FORMAT_STRING_LEN);
    } else if (!reported) {
      reported = true;
      Report(Language == LANGUAGE_GERMAN ? "Name in Zeile " + std::to_string(line) + " zu lang."
                            : "Name too long in line " + std::to_string(line),
             VarReplMsg::Red);
    }
  }
  // Without commit the changes stop in working; a page that is out of range or has no name is not
  // written back.
  if (!commit || !PageValid(VarRepl.page) || !NameUsed(VarRepl.working)) return;
  if (VarRepl.target) {
    *VarRepl.target = VarRepl.working;
  } else {
    eep_pages[VarRepl.page] = VarRepl.working;
    MarkApplicationModified();
  }
}

// Returns to the page as loaded in one step, not pick by pick; refilling the grid from working is
// what removes the picks.
void VarRepl_Undo() {
  VarRepl.working = VarRepl.loaded;
  VarRepl.modified = 0;
  VarRepl.undoEnabled = false;
  VarRepl_CheckAllLines(1);
  VarRepl_FillDisplayLinesGrid();
  const int32_t row = VarRepl.initialLine >= 0 ? VarRepl_RowOfLine(VarRepl.initialLine) : -1;
  VarRepl_SelectLine(row > 0 ? row : 1, 1);
}

void VarRepl_PrevPage() {
  if (VarRepl.page > 0) VarRepl_SwitchPage(VarRepl.page - 1, 1);
}

void VarRepl_NextPage() {
  if (NextPageUsable()) VarRepl_SwitchPage(VarRepl.page + 1, 1);
}
