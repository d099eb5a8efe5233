#include "pageeditor/display_line_table.h"

#include <cstring>
#include <vector>

#include "display/disp_button.h"
#include "display/disp_line.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/interp_error_report.h"
#include "project/tool_module.h"
#include "pageeditor/page_tab.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

const DisplayLineColumnInfo DisplayLineColumns[DL_COLUMNS] = {
    {"Nr", false, 20},        {"Name", false, 48},   {"X", false, 26},         {"Y", false, 26},
    {"W", false, 24},         {"H", false, 24},      {"Text / Display Cmd", true, 0}, {"Var/Expr", true, 0},
    {"Acc/Hk", true, 50},     {"DrawMode", true, 45}, {"Color", true, 45},     {"Zoom X,Y", false, 60},
    {"Font", true, 40},       {"base", true, 35},    {"flags", true, 40},      {"ID", false, 64}};

namespace {
constexpr int32_t kRows = 101;

// What a row keeps: the slot it was filled from and that line.
struct RowLine {
  int32_t slot;
  EEP_Command line;
};

void KeepRowLine(StringGrid& grid, int32_t row, int32_t slot, const EEP_Command& line) {
  std::vector<uint8_t>& data = grid.RowData(row);
  data.resize(sizeof(RowLine));
  RowLine kept{slot, line};
  std::memcpy(data.data(), &kept, sizeof kept);
}

bool RowLineOf(const StringGrid& grid, int32_t row, RowLine* out) {
  const std::vector<uint8_t>* data = grid.RowDataIf(row);
  if (!data || data->size() != sizeof(RowLine)) return false;
  std::memcpy(out, data->data(), sizeof *out);
  return true;
}

std::string Text(const char* field, int size) {
  char buffer[600];
  StrCopyBounded(buffer, field, size < int(sizeof buffer) ? size : int(sizeof buffer));
  return buffer;
}

int32_t Expression(const std::string& text) {
  ScanCursorGuard cursor;
  Intp->ScanPtr = text.c_str();
  return CalcSum(0);
}

int32_t IntegerText(const std::string& text) { return ParseIntOrDefault(text.c_str(), 0); }

bool SizeShown(const EEP_DisplDef& d, int32_t value) {
  const int kind = DISP_ClassifyLine(d.fs, 1);
  return value > 0 || (ElementKindHasSize(kind) && FirmwareSupports(kind));
}

// Column 10: foreground, background and, when given, the second background.
void ParseColours(const std::string& text, EEP_DisplDef* d) {
  if (!text.empty() && text[0] == '$') {
    const uint32_t v = uint32_t(Expression(text));
    d->fc = v & 0xFF;
    d->bc = d->b2 = v >> 8;
    return;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  d->fc = TextToColour(parts[0].c_str(), nullptr, DISPLAY_COLOR_DEFAULT);
  d->bc = parts.size() > 1 ? TextToColour(parts[1].c_str(), nullptr, DISPLAY_COLOR_DEFAULT) : DISPLAY_COLOR_DEFAULT;
  d->b2 = parts.size() > 2 ? TextToColour(parts[2].c_str(), nullptr, d->bc) : d->bc;
}

void ParseZoom(const std::string& text, EEP_DisplDef* d) {
  d->zx = uint8_t(TextToZoom(text.c_str()));
  const size_t comma = text.find(',');
  d->zy = comma == std::string::npos ? d->zx : uint8_t(TextToZoom(text.c_str() + comma + 1));
}

// The cells of a row that changed since the refresh, written into line (in the
// order the fields depend on each other: the font before the text, the flags
// before the access byte).
void ApplyChangedCells(const StringGrid& grid, int32_t row, EEP_Command* line) {
  EEP_DisplDef& d = line->def.displ;
  auto changed = [&](int32_t col) { return grid.CellChanged(col, row); };
  auto cell = [&](int32_t col) -> const std::string& { return grid.Cell(col, row); };
  if (changed(DLC_NAME)) StrCopyBounded(line->na, cell(DLC_NAME).c_str(), sizeof line->na);
  if (changed(DLC_X)) d.xp = int16_t(IntegerText(cell(DLC_X)));
  if (changed(DLC_Y)) d.yp = int16_t(IntegerText(cell(DLC_Y)));
  if (changed(DLC_FONT)) d.fn = uint8_t(Expression(cell(DLC_FONT)));
  if (changed(DLC_TEXT)) {
    std::memset(d.fs, 0, sizeof d.fs);
    AnsiToTerminalCharset(cell(DLC_TEXT).c_str(), d.fs, MAX_FORMAT_STRING_LEN);
  }
  if (changed(DLC_VAR)) StrCopyBounded(d.vn, cell(DLC_VAR).c_str(), sizeof d.vn);
  if (changed(DLC_ID)) StrCopyBounded(d.id, cell(DLC_ID).c_str(), sizeof d.id);
  if (changed(DLC_FLAGS)) d.fl = uint8_t(Expression(cell(DLC_FLAGS)));
  if (changed(DLC_ACCESS))
    d.ar = uint8_t((d.fl & 0x02) ? KeyNameToCode(cell(DLC_ACCESS).c_str()) : Expression(cell(DLC_ACCESS)));
  if (changed(DLC_DRAWMODE)) d.dm = uint8_t(Expression(cell(DLC_DRAWMODE)));
  if (changed(DLC_COLOUR)) ParseColours(cell(DLC_COLOUR), &d);
  if (changed(DLC_ZOOM)) ParseZoom(cell(DLC_ZOOM), &d);
  if (changed(DLC_BASE)) d.ba = uint8_t(Expression(cell(DLC_BASE)));
  if (changed(DLC_W)) d.wp = int16_t(IntegerText(cell(DLC_W)));
  if (changed(DLC_H)) d.hp = int16_t(IntegerText(cell(DLC_H)));
}

bool DisplayLineOfCurrentPage(int32_t line) {
  return CurrentPageValid() && line >= 0 && line < MAX_COMMANDS_PER_PAGE &&
         eep_pages[CurrentPageNr].cmd[line].kind == CMD_DISPLAY_LINE;
}

void FillSize(EEP_Command* line) {
  EEP_DisplDef& d = line->def.displ;
  const int kind = DISP_ClassifyLine(d.fs, 1);
  if (!ElementKindHasSize(kind) || (d.wp > 0 && d.hp > 0) || kind != LK_BARGRAPH) return;
  ScanCursorGuard cursor;
  BargraphElement bar;
  BAR_Init(&bar, &d.xp);
  Intp->ScanPtr = d.fs;
  BAR_ParseArgs(&bar);
  d.wp = int16_t(bar.width);
  d.hp = int16_t(bar.height);
}
}  // namespace

void DisplayLine_Cells(int32_t slot, const EEP_Command& line, std::string cells[DL_COLUMNS]) {
  const EEP_DisplDef& d = line.def.displ;
  cells[DLC_NR] = std::to_string(slot);
  cells[DLC_NAME] = Text(line.na, sizeof line.na);
  cells[DLC_X] = std::to_string(uint16_t(d.xp));
  cells[DLC_Y] = std::to_string(uint16_t(d.yp));
  cells[DLC_W] = SizeShown(d, d.wp) ? std::to_string(d.wp) : "";
  cells[DLC_H] = SizeShown(d, d.hp) ? std::to_string(d.hp) : "";
  char text[MAX_FORMAT_STRING_LEN + 1];
  TerminalToAnsiCharset(d.fs, text, MAX_FORMAT_STRING_LEN);
  cells[DLC_TEXT] = text;
  cells[DLC_VAR] = Text(d.vn, sizeof d.vn);
  cells[DLC_ACCESS] = (d.fl & 0x02) ? KeyCodeToName(d.ar) : std::to_string(d.ar);
  cells[DLC_DRAWMODE] = std::to_string(d.dm);
  std::string colours = ColourToText(d.fc);
  colours += ",";
  colours += ColourToText(d.bc);
  if (d.b2 != d.bc) {
    colours += ",";
    colours += ColourToText(d.b2);
  }
  cells[DLC_COLOUR] = colours;
  std::string zoom = ZoomToText(d.zx);
  zoom += ",";
  zoom += ZoomToText(d.zy);
  cells[DLC_ZOOM] = zoom;
  cells[DLC_FONT] = std::to_string(d.fn);
  cells[DLC_BASE] = std::to_string(d.ba);
  cells[DLC_FLAGS] = std::to_string(d.fl);
  cells[DLC_ID] = Text(d.id, sizeof d.id);
}

void DisplayLines_FillGrid(StringGrid& grid, const EEP_PageDef* page) {
  grid.SetSize(kRows, DL_COLUMNS);
  for (int32_t c = 0; c < DL_COLUMNS; ++c) {
    const DisplayLineColumnInfo& col = DisplayLineColumns[c];
    grid.SetCell(c, 0, col.translated ? TranslateText(0, col.header) : col.header);
  }
  grid.ClearRows(1);
  int32_t row = 1;
  if (page) {
    for (int32_t slot = 0; slot < MAX_COMMANDS_PER_PAGE && row < kRows; ++slot) {
      const EEP_Command& line = page->cmd[slot];
      if (line.kind != CMD_DISPLAY_LINE) continue;
      std::string cells[DL_COLUMNS];
      DisplayLine_Cells(slot, line, cells);
      for (int32_t c = 0; c < DL_COLUMNS; ++c) grid.SetCell(c, row, cells[c]);
      KeepRowLine(grid, row, slot, line);
      ++row;
    }
  }
  grid.SetRowCount(row < 2 ? 2 : row);
  grid.MarkAllClean();
}

void DisplayLines_ColumnWidths(int32_t gridWidth, int32_t widths[DL_COLUMNS]) {
  int32_t fixed = 0;
  for (int32_t c = 0; c < DL_COLUMNS; ++c) {
    widths[c] = DisplayLineColumns[c].width;
    if ((c == DLC_W || c == DLC_H) && !FirmwareSupports(0)) widths[c] = 0;
    if (c != DLC_TEXT && c != DLC_VAR) fixed += widths[c];
  }
  const int32_t rest = gridWidth - fixed - 44;
  if (rest < 200) {
    widths[DLC_TEXT] = 140;
    widths[DLC_VAR] = 60;
  } else {
    widths[DLC_VAR] = rest * 60 / 200 > 160 ? 160 : rest * 60 / 200;
    widths[DLC_TEXT] = rest - widths[DLC_VAR];
  }
}

int ApplyDisplayLineEdit(int32_t row, int markModified) {
  StringGrid& grid = DisplayLineGridModel;
  const int32_t line = GetDisplayLineNrOfRow(row);
  if (line < 0) {
    LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Error#%d: Illegal string grid index (%d)"), 601, int(row));
    return 0;
  }
  if (row < 0 || row > 100 || row >= grid.RowCount() || !DisplayLineOfCurrentPage(line)) return 0;
  EEP_Command& target = eep_pages[CurrentPageNr].cmd[line];
  RowLine kept;
  const bool moved = RowLineOf(grid, row, &kept) && kept.slot != line;
  bool fieldChanged = false;
  for (int32_t c = 1; c < DL_COLUMNS; ++c) fieldChanged = fieldChanged || grid.CellChanged(c, row);
  if (moved || fieldChanged) {
    EEP_Command result = moved ? kept.line : target;
    ApplyChangedCells(grid, row, &result);
    target = result;
    FillSize(&target);
    // The row now shows what its line holds.
    KeepRowLine(grid, row, line, target);
    grid.MarkRowClean(row);
    if (markModified) MarkApplicationModified();
  }
  PendingSimulatorPage = CurrentPageNr;
  return 1;
}

void DisplayLines_RowMoved(int32_t from, int32_t to) {
  StringGrid& grid = DisplayLineGridModel;
  if (from == to || from < 1 || to < 1 || from >= grid.RowCount() || to >= grid.RowCount()) return;
  const std::string kept = grid.Cell(DLC_NR, to);
  if (from < to) {
    for (int32_t k = to; k > from; --k) grid.SetCell(DLC_NR, k, grid.Cell(DLC_NR, k - 1));
  } else {
    for (int32_t k = to; k < from; ++k) grid.SetCell(DLC_NR, k, grid.Cell(DLC_NR, k + 1));
  }
  grid.SetCell(DLC_NR, from, kept);
  const int32_t first = from < to ? from : to, last = from < to ? to : from;
  for (int32_t row = first; row <= last; ++row) {
    ApplyDisplayLineEdit(row, 1);
    grid.MarkCellClean(DLC_NR, row);
  }
}

int32_t GetCurrentDisplayLine() {
  const int32_t line = GetDisplayLineNrOfRow(DisplayLineGridModel.currentRow);
  return DisplayLineOfCurrentPage(line) ? line : -1;
}

void FillBargraphSizeFromDefinition(int32_t line) {
  if (!DisplayLineOfCurrentPage(line)) return;
  FillSize(&eep_pages[CurrentPageNr].cmd[line]);
}

void DisplayLines_FillMissingSizes() {
  if (!CurrentPageValid()) return;
  for (int32_t line = 0; line < MAX_COMMANDS_PER_PAGE; ++line)
    if (eep_pages[CurrentPageNr].cmd[line].kind == CMD_DISPLAY_LINE) FillBargraphSizeFromDefinition(line);
}
