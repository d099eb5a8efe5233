/*
 * Translates the text of a table or meter definition into property rows and back. Reading parses
 * the text into an element structure and lists its fields, with names in place of many numbers.
 * Writing parses the old definition again, lays the rows over that element and has it written out
 * as text, so properties without a row survive. Table colours are recognised by their position in
 * the list, meter rows by their key, which makes the order of the table rows binding for the
 * callers. The pick lists offer the same names the rows show.
 */
#include "pageeditor/property_lists.h"

#include <cstdio>
#include <cstring>

#include "display/disp_meter.h"
#include "display/disp_table.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "script/cli_script_events.h"
#include "script/cli_script_scan.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"
#include "script/script_scroll_styles.h"
#include "toolbase/list_choices.h"
#include "base/tool_state.h"

namespace {
constexpr uint32_t kNoColour = 0x400000FF;
// The position in each name list is the number kept in the element, so entries must not be
// reordered. Table and meter use different names for their border styles.
const char* const kBorderStyles[4] = {"bsPlain", "bsFramed", "bs3D", "bsRounded"};
// Same order as the indexes of TableColour; a label moved here would show and change another
// colour.
const char* const kTableColourRows[10] = {
    "Normal foreground colour",     "Normal background colour",     "Normal background gradient",
    "Grid-line colour",             "Fixed cell foreground colour", "Fixed cell background colour",
    "Fixed cell bkgnd gradient",    "Selected cell fg colour",      "Selected cell bg colour",
    "Selected cell bkgnd gradient"};
const char* const kHandlerRows[6] = {"OnTableClick",  "OnSelectCell",  "OnTableScroll",
                                     "OnGetCellText", "OnGetEditText", "OnSetEditText"};
// Entry k is the handler slot for the row named in kHandlerRows[k]; both arrays must change
// together.
const int kHandlerSlots[6] = {THN_CLICK, THN_SELECT, THN_SCROLL, THN_CELL_TEXT, THN_GET_EDIT, THN_SET_EDIT};
const char* const kNeedles[6] = {"none", "thin_line", "thick_line", "short_line", "pointer", "triangle"};
const char* const kFrames[4] = {"none", "inner", "outer", "both"};
const char* const kShapes[2] = {"rect", "round"};
const char* const kBorders[4] = {"none", "framed", "3D", "rounded"};
const char* const kWidths[4] = {"0", "1", "2", "3"};

std::string Name(const char* const* names, int count, int value) {
  // A number outside the list is shown as digits: with kShapes, 1 gives "round" and 5 gives "5",
  // so an unknown value stays visible.
  return value >= 0 && value < count ? names[value] : std::to_string(value);
}
int IndexOf(const char* const* names, int count, const std::string& value) {
  for (int i = 0; i < count; ++i)
    if (value == names[i]) return i;
  return -1;
}
std::string Number(double v) {
  char t[32];
  // Gives at most six significant digits and no trailing zeros: 0.50 becomes "0.5", 1234567
  // becomes "1.23457e+06".
  std::snprintf(t, sizeof t, "%g", v);
  return t;
}
uint32_t* TableColour(TableElement& t, int i) {
  // Maps 0..2 to the data cells, 3 to the grid line, 4..6 to the titles and 7..9 to the selection.
  // Index 5 is titleColours[1], the fixed cell background. There is no range check: callers pass
  // 0..9.
  return i < 3 ? &t.dataColours[i] : i == 3 ? &t.gridColour : i < 7 ? &t.titleColours[i - 4] : &t.selectColours[i - 7];
}

// Parses a table definition; false for another text.
bool ParseTable(const std::string& definition, TableElement* t) {
  // Runs before the prefix test, so the element is initialised even when false is returned.
  TABLE_Init(t, nullptr);
  const char* p = definition.c_str();
  while (*p == ' ') ++p;
  if (std::strncmp(p, "\\table(", 7) != 0) return false;
  p += 7;
  char name[TABLE_NAME_SIZE] = "";
  Script_ReadIdentifierAt(&p, name, sizeof name);
  StrCopyBounded(t->name, name, sizeof t->name);
  while (*p == ' ') ++p;
  // The table name stands first, before the other arguments, and the comma after it may be absent.
  if (*p == ',') ++p;
  TABLE_ParseArgs(&p, t, 1);
  return true;
}

bool ParseMeter(const std::string& definition, MeterElement* m) {
  METER_Init(m, nullptr);
  const char* p = definition.c_str();
  // Unlike the table parser, this one accepts no blanks before the backslash.
  if (std::strncmp(p, "\\meter(", 7) != 0) return false;
  p += 7;
  METER_ParseArgs(&p, m);
  return true;
}

// Hands "key=value" to a key parser.
template <class Parse>
void ParseRow(const PropertyRow& row, Parse parse) {
  const std::string text = row.key + "=" + row.value;
  // The parser gets a pointer into the local text and may advance it, but must not keep it after
  // the call.
  const char* p = text.c_str();
  parse(&p);
}
}  // namespace

const char* PropertyList_Title(int32_t column) {
  if (Language == LANGUAGE_GERMAN) return column == 0 ? "Eigenschaft" : "Wert";
  return column == 0 ? "Property" : "Value";
}

std::vector<PropertyRow> TableList_Rows(const std::string& definition, int32_t* firstEvent, int32_t* lastEvent) {
  std::vector<PropertyRow> rows;
  *firstEvent = *lastEvent = -1;
  TableElement t;
  if (!ParseTable(definition, &t)) return rows;
  auto add = [&](const std::string& key, const std::string& value, PropertyRowStyle style) {
    rows.push_back({key, value, style});
  };
  add("tTable", t.name, PRS_DROP_DOWN);
  add("DataSource", t.dataSourceName, PRS_DROP_DOWN);
  add("RowCount", std::to_string(t.rowCount), PRS_PLAIN);
  add("ColCount", std::to_string(t.colCount), PRS_PLAIN);
  add("BorderStyle", Name(kBorderStyles, 4, t.borderStyle), PRS_PICK_LIST);
  add("LineWidth", std::to_string(t.lineWidth), PRS_DROP_DOWN);
  add("Scrollbars", t.scrollbars >= 0 && t.scrollbars <= 4 ? Script_ScrollStyleName(t.scrollbars)
                                                           : std::to_string(t.scrollbars), PRS_DROP_DOWN);
  add("FixedRow", TABLE_FixedRowModeName(t.fixedRow), PRS_DROP_DOWN);
  add("FixedColumn", TABLE_FixedColumnModeName(t.fixedColumn), PRS_DROP_DOWN);
  // Nine rows stand before this loop, so the colours take indexes 9..18. TableList_Write and
  // PropertyList_IsColourRow rely on that; a row inserted above needs both adapted.
  for (int i = 0; i < 10; ++i) add(kTableColourRows[i], PaletteIndexToName(*TableColour(t, i)), PRS_COLOUR);
  // At most ten columns get rows, two for each; further columns stay in the definition without
  // being listed.
  for (int i = 0; i < t.colCount && i < 10; ++i) {
    add("Title[" + std::to_string(i) + "]", t.titles[i], PRS_PLAIN);
    add("ColWidth[" + std::to_string(i) + "]", std::to_string(t.colWidths[i]), PRS_PLAIN);
  }
  add("SelRow", std::to_string(t.selRow), PRS_PLAIN);
  add("SelColumn", std::to_string(t.selColumn), PRS_PLAIN);
  add("SelMode", SelectionModeToName(t.selMode), PRS_DROP_DOWN);
  *firstEvent = int32_t(rows.size());
  // The start depends on the column count: with two columns, 19 fixed rows, 4 column rows and 3
  // selection rows put the events at 26..31.
  for (int k = 0; k < 6; ++k) add(kHandlerRows[k], t.handlerNames[kHandlerSlots[k]], PRS_DROP_DOWN);
  *lastEvent = int32_t(rows.size()) - 1;
  return rows;
}

std::string TableList_Write(const std::string& definition, const std::vector<PropertyRow>& rows) {
  TableElement t;
  // A text that is no table definition is replaced by an initialised element, and the rows alone
  // then fill it.
  if (!ParseTable(definition, &t)) TABLE_Init(&t, nullptr);
  for (size_t i = 0; i < rows.size(); ++i) {
    const PropertyRow& row = rows[i];
    // Found by index, because the keys of these rows are labels for the user. The rows must
    // therefore arrive complete up to here and in the order of TableList_Rows.
    if (i >= 9 && i <= 18) {
      *TableColour(t, int(i - 9)) = ColourNameToPaletteIndex(row.value.c_str(), kNoColour);
      continue;
    }
    // The name is the definition's leading argument, not a key with a value, so it goes straight
    // into the element.
    if (row.key == "tTable") {
      StrCopyBounded(t.name, row.value.c_str(), sizeof t.name);
      continue;
    }
    // the list shows names where the definition keeps numbers
    PropertyRow numeric = row;
    // "bs3D" becomes "2" and reaches the parser as "BorderStyle=2"; a value that is not in the
    // list is passed on as typed.
    if (row.key == "BorderStyle" && IndexOf(kBorderStyles, 4, row.value) >= 0)
      numeric.value = std::to_string(IndexOf(kBorderStyles, 4, row.value));
    if (row.key == "Scrollbars")
      for (int s = 0; s < 5; ++s)
        if (row.value == Script_ScrollStyleName(s)) numeric.value = std::to_string(s);
    // Matches every key that begins with "Title[", whatever the column. The text is handed over as
    // a quoted script string, and the buffer must hold its quoted form.
    if (row.key.rfind("Title[", 0) == 0) {
      char quoted[100];
      Script_QuoteString(row.value.c_str(), quoted, sizeof quoted);
      numeric.value = quoted;
    }
    ParseRow(numeric, [&](const char** p) { return TABLE_ParseKey(p, &t, 1); });
  }
  char buffer[1024];
  if (!TABLE_WriteDefinition(&t, buffer, sizeof buffer)) return "";
  return buffer;
}

std::vector<PropertyRow> MeterList_Rows(const std::string& definition) {
  std::vector<PropertyRow> rows;
  MeterElement m;
  if (!ParseMeter(definition, &m)) return rows;
  auto add = [&](const char* key, const std::string& value, PropertyRowStyle style) { rows.push_back({key, value, style}); };
  add("OuterShape", Name(kShapes, 2, m.outerShape), PRS_DROP_DOWN);
  add("BorderStyle", Name(kBorders, 4, m.borderStyle), PRS_DROP_DOWN);
  add("ArrowType", Name(kNeedles, 6, m.needleTypes[0]), PRS_DROP_DOWN);
  add("ArrowColor", PaletteIndexToName(m.needleColours[0]), PRS_COLOUR);
  add("Arrow2Type", Name(kNeedles, 6, m.needleTypes[1]), PRS_DROP_DOWN);
  add("Arrow2Color", PaletteIndexToName(m.needleColours[1]), PRS_COLOUR);
  // The first needle has no value row, so value indexes lag by one: needle 2 uses needleTypes[1]
  // but needleValues[0].
  add("Arrow2Value", m.needleValues[0], PRS_PLAIN);
  add("Arrow3Type", Name(kNeedles, 6, m.needleTypes[2]), PRS_DROP_DOWN);
  add("Arrow3Color", PaletteIndexToName(m.needleColours[2]), PRS_COLOUR);
  add("Arrow3Value", m.needleValues[1], PRS_PLAIN);
  add("StartAngle", std::to_string(m.startAngle), PRS_PLAIN);
  add("EndAngle", std::to_string(m.endAngle), PRS_PLAIN);
  add("ScaleStart", Number(m.scaleStart), PRS_PLAIN);
  add("ScaleEnd", Number(m.scaleEnd), PRS_PLAIN);
  add("ScaleFrame", Name(kFrames, 4, m.scaleFrame), PRS_DROP_DOWN);
  add("SmallTicks", Number(m.smallTicks), PRS_PLAIN);
  add("LargeTicks", Number(m.largeTicks), PRS_PLAIN);
  add("LineWidth", std::to_string(m.lineWidth), PRS_DROP_DOWN);
  return rows;
}

std::string MeterList_Write(const std::string& definition, const std::vector<PropertyRow>& rows) {
  MeterElement m;
  if (!ParseMeter(definition, &m)) METER_Init(&m, nullptr);
  for (const PropertyRow& row : rows) {
    // Rows are told apart by key alone, so a meter list may come in another order or with rows
    // left out; what is absent keeps its parsed value.
    const int colour = row.key == "ArrowColor" ? 0 : row.key == "Arrow2Color" ? 1 : row.key == "Arrow3Color" ? 2 : -1;
    if (colour >= 0) {
      m.needleColours[colour] = ColourNameToPaletteIndex(row.value.c_str(), kNoColour);
    } else if (row.key == "Arrow2Value" || row.key == "Arrow3Value") {
      // Character 5 of the key is the needle digit: '2' gives index 0 and '3' gives index 1. The
      // text is copied unparsed.
      StrCopyBounded(m.needleValues[row.key[5] - '2'], row.value.c_str(), 41);
    } else {
      // Names such as "thin_line" go to the meter parser as they are, without the change to
      // numbers that the table rows need.
      ParseRow(row, [&](const char** p) { return METER_ParseKey(p, &m, 1); });
    }
  }
  char buffer[1024];
  // On failure the caller gets an empty text, never the contents of a partly filled buffer.
  if (!METER_WriteDefinition(&m, buffer, sizeof buffer)) return "";
  return buffer;
}

std::vector<std::string> PropertyList_PickList(bool table, const std::string& key) {
  std::vector<std::string> out;
  auto names = [&](const char* const* list, int count) { out.assign(list, list + count); };
  // Meter and table share keys such as "BorderStyle" with different names behind them, so the kind
  // is decided first. A key without choices gives an empty list.
  if (!table) {
    if (key == "OuterShape") names(kShapes, 2);
    else if (key == "ArrowType" || key == "Arrow2Type" || key == "Arrow3Type") names(kNeedles, 6);
    else if (key == "ScaleFrame") names(kFrames, 4);
    else if (key == "BorderStyle") names(kBorders, 4);
    else if (key == "LineWidth") names(kWidths, 4);
    return out;
  }
  if (key == "BorderStyle") names(kBorderStyles, 4);
  else if (key == "LineWidth") names(kWidths, 4);
  else if (key == "Scrollbars")
    for (int s = 0; s < 5; ++s) out.push_back(Script_ScrollStyleName(s));
  else if (key == "SelMode") out = {"smCell", "smRow", "smColumn", "smOff"};
  else if (key == "FixedRow")
    for (int m = 0; m < 3; ++m) out.push_back(TABLE_FixedRowModeName(m));
  else if (key == "FixedColumn")
    for (int m = 0; m < 3; ++m) out.push_back(TABLE_FixedColumnModeName(m));
  else if (key == "tTable")
    out = ScriptSymbolNames(STC_TABLE);
  else if (key == "DataSource") {
    // functions carry their own scope number, so they are not filtered by scope
    out = ScriptArrayVariableNames();
    // The index is the position of the symbol walk and must start at 0; Script_NextSymbol moves it
    // on until it returns null. Symbols without a name are skipped.
    int index = 0;
    while (const ScriptSymbol* s = Script_NextSymbol(&index))
      if (s->name[0] && TABLE_IsDataSourceFunction(s)) out.emplace_back(s->name);
  } else if (const int event = Script_EventCodeByName(key.c_str()); event > 0) {
    // Serves the handler rows: a key such as "OnSelectCell" is looked up as an event name, and
    // only script functions matching that event are offered.
    int index = 0;
    while (const ScriptSymbol* s = Script_NextSymbol(&index))
      if (s->name[0] && Script_FunctionMatchesEvent(s, event)) out.emplace_back(s->name);
  }
  return out;
}

bool PropertyList_IsColourRow(bool table, int32_t row, const std::string& key) {
  // Rows count from 1 here: 10 is index 9 of TableList_Rows, the first colour, and 19 is index 18,
  // the last. The key is ignored for tables.
  if (table) return row >= 10 && row <= 19;
  return key == "ArrowColor" || key == "Arrow2Color" || key == "Arrow3Color";
}
