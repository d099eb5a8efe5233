// The table record, its definition keys (parser and writer), the data source
// and the texts of the cells.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/text_menu.h"
#include "display/disp_colors.h"
#include "display/disp_key_args.h"
#include "display/disp_page.h"
#include "display/disp_table.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/appl_calls.h"
#include "model/appl_run_state.h"
#include "model/script_access.h"
#include "model/script_strings.h"
#include "runtime/interp/interp_eval.h"
#include "base/msg_log.h"

namespace {
// Marks a colour that was not set. Zero cannot serve, as it is a colour value itself.
constexpr uint32_t kNoColour = 0x400000FF;

// Property codes of the definition keys, long names first.
constexpr KeyArgName kKeys[] = {
    {"tTable", 1},         {"DataSource", 2},     {"RowCount", 3},       {"ColCount", 4},
    {"SelRow", 5},         {"SelColumn", 6},      {"SelMode", 7},        {"BorderStyle", 8},
    {"LineWidth", 9},      {"FixedRow", 10},      {"FixedColumn", 11},   {"Scrollbars", 12},
    {"Title", 15},         {"ColWidth", 16},      {"FixedRowHeight", 17}, {"DataRowHeight", 18},
    {"OnTableClick", 30},  {"OnTableScroll", 31}, {"OnSelectCell", 32},  {"OnGetCellText", 33},
    {"OnGetEditText", 34}, {"OnSetEditText", 35},
    {"ds", 2},   {"rc", 3},   {"cc", 4},   {"sr", 5},   {"sc", 6},   {"sm", 7},   {"bs", 8},   {"lw", 9},
    {"fr", 10},  {"fc", 11},  {"ss", 12},  {"t", 15},   {"w", 16},   {"frh", 17}, {"drh", 18},
    {"dfc", 20}, {"dbc", 21}, {"dbg", 22}, {"glc", 23}, {"tfc", 24}, {"tbc", 25}, {"tbg", 26},
    {"sfc", 27}, {"sbc", 28}, {"sbg", 29},
    {"otc", 30}, {"ots", 31}, {"osc", 32}, {"ogc", 33}, {"oge", 34}, {"ose", 35},
};
// Adding or removing a key must change this number too, which guards against a lost entry.
static_assert(sizeof kKeys / sizeof kKeys[0] == 53);

// The position in these two lists is the mode number stored in fixedRow and fixedColumn.
const char* const kFixedRowNames[] = {"no fixed row", "show column tiles", "show user data"};
const char* const kFixedColumnNames[] = {"no fixed column", "show row numbers", "show user data"};
// The order must match ColourField and the key codes 20..29, because the parser and the writer
// both use the position as the colour index.
const char* const kColourKeys[10] = {"dfc", "dbc", "dbg", "glc", "tfc", "tbc", "tbg", "sfc", "sbc", "sbg"};

// Handler key codes 30..35 to the name slots of the record.
constexpr int kHandlerSlotOfCode[6] = {THN_CLICK, THN_SCROLL, THN_SELECT, THN_CELL_TEXT, THN_GET_EDIT, THN_SET_EDIT};

// One buffer serves all cells, so a text is valid only until the next TABLE_GetCellText call.
char g_cellText[256];
bool g_cellTextReported = false;

// Maps 0..9 to the data, grid, title and selection colours. For example, tbc has code 25, so index
// 5, which is titleColours[1].
uint32_t* ColourField(TableElement* t, int index) {
  if (index < 3) return &t->dataColours[index];
  if (index == 3) return &t->gridColour;
  if (index < 7) return &t->titleColours[index - 4];
  return &t->selectColours[index - 7];
}

// Scale factors of sizes: the display over the page's design size when both are at least 100.
void ScaleFactors(float* sx, float* sy) {
  // A page designed 320 wide on a display 480 wide gives 1.5 for sx. The two directions are
  // decided separately, so one may scale while the other stays at 1.
  const int dw = display_page.hdr.dw, dh = display_page.hdr.dh;
  const int w = LCD_GetWidth(), h = LCD_GetHeight();
  *sx = dw >= 100 && w >= 100 ? float(w) / float(dw) : 1.0f;
  *sy = dh >= 100 && h >= 100 ? float(h) / float(dh) : 1.0f;
}

// Rounds to the nearest integer: 75 at factor 1.5 is 112.5 and becomes 113.
int32_t Scaled(int32_t v, float factor) { return factor == 1.0f ? v : int32_t(std::lround(double(v) * factor)); }

// An index behind the key: digits, possibly in square brackets; -1 when none.
int ReadIndex(const char** cursor) {
  // The caller's cursor moves only when a complete index was read. A missing digit or closing
  // bracket leaves it where it was.
  const char* p = *cursor;
  const bool bracket = *p == '[';
  if (bracket) ++p;
  if (*p < '0' || *p > '9') return -1;
  int n = 0;
  while (*p >= '0' && *p <= '9') {
    // Once n reaches 1000 further digits are consumed but not added, so a long number cannot
    // overflow and still ends up outside the column range. 12345 gives 1234.
    if (n < 1000) n = n * 10 + (*p - '0');
    ++p;
  }
  if (bracket) {
    if (*p != ']') return -1;
    ++p;
  }
  *cursor = p;
  return n;
}

// One token up to a blank, ',' or ')'; its length.
int CopyWord(const char** cursor, char* out, int size) {
  KeyArgs_Skip(cursor);
  const char* start = *cursor;
  while (uint8_t(**cursor) > ' ' && **cursor != ',' && **cursor != ')') ++*cursor;
  // The token is not terminated in the source, so the copy is bounded by its length plus one. The
  // result is the full length, even when out is too small for it, and 0 means there was no token.
  const int n = int(*cursor - start);
  StrCopyBounded(out, start, n + 1 < size ? n + 1 : size);
  return n;
}

int ReadMode(const char** cursor, const char* const* names, int32_t* value) {
  // A mode may be given by name or as a number. A number is stored as it stands, without a check
  // against 0..2.
  const int i = KeyArgs_NameIndex(cursor, names, 3);
  if (i >= 0) {
    *value = i;
    return 1;
  }
  return KeyArgs_Int(cursor, value);
}

int StoreInt(TableElement* t, int code, int32_t v) {
  switch (code) {
    case 3: t->rowCount = v; break;
    case 4: t->colCount = v; break;
    case 5: t->selRow = v; break;
    case 6: t->selColumn = v; break;
    case 7: t->selMode = v; break;
    case 8: t->borderStyle = v; break;
    case 9: t->lineWidth = v; break;
    case 10: t->fixedRow = v; break;
    case 11: t->fixedColumn = v; break;
    case 12: t->scrollbars = v; break;
    default: return 0;
  }
  return 1;
}

// The byte sum of the definition fields, x through the handler names.
int32_t DefinitionChecksum(const TableElement* t) {
  // Walks the raw bytes from x up to checksum, so the result depends on the member order of
  // TableElement. A field moved across either end joins or leaves the sum; run-time fields such as
  // redraw and the layout are outside it.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&t->x);
  const uint8_t* end = reinterpret_cast<const uint8_t*>(&t->checksum);
  uint32_t sum = 0;
  for (; p < end; ++p) sum += *p;
  return int32_t(sum);
}
}  // namespace

// ---- record ----

void TABLE_Init(TableElement* t, int16_t* geometry) {
  if (!t) return;
  // The tag tells a live record from raw memory. A live one may hold a handler's string in result,
  // which has to be released before the memset wipes the reference.
  if (t->tag == TABLE_TAG) SA_FreeValue(&t->result);
  std::memset(t, 0, sizeof *t);
  t->tag = TABLE_TAG;
  t->geometry = TA_FromPtr(geometry);
  t->redraw = TRD_ALL;
  t->drawColours[0] = t->drawColours[1] = t->drawColours[2] = int32_t(kNoColour);
  if (geometry) {
    t->x = uint16_t(geometry[0]);
    t->y = uint16_t(geometry[1]);
    t->width = geometry[2];
    t->height = geometry[3];
  }
  // The memset left zeros, which would count as set colours.
  for (int i = 0; i < 10; ++i) *ColourField(t, i) = kNoColour;
  t->scrollbarWidth = 30;
  t->selMode = TSM_CELL;
  t->defaultColWidth = 80;
  t->line = -1;
  // Zero is a real row and column, so -1 stands for no cell under the pen.
  t->penRow = t->penColumn = -1;
  t->hbar.style = 0x10100000;
  t->vbar.style = 0x10200000;
  t->owner = SOWN_NONE;
}

TableElement* TABLE_SpareRecord() {
  // Address of a named region of the arena: fixed for the process, kept over resets.
  static TableElement* spare = TA_RegionPtr<TableElement>("display.table.spare");
  return spare;
}

TableElement* TABLE_FindScriptTable(const char* name) {
  if (!name || !name[0]) return nullptr;
  // Without script code there are no variables to look up.
  if (SA_Status().codeLength <= 0) return nullptr;
  ScriptVariable* v = SA_FindVariable(name);
  if (!v || (v->value.type & ST_ATTR_CLEAR) != STC_TABLE) return nullptr;
  auto* t = TA_Ptr<TableElement>(v->value.value);
  // A tTable variable that was never set up gets its defaults on the first lookup, so callers
  // always receive a tagged record or null.
  if (t && t->tag != TABLE_TAG) TABLE_Init(t, nullptr);
  return t;
}

// ---- definition keys ----

int TABLE_ParseKey(const char** cursor, TableElement* t, int apply) {
  if (!cursor || !*cursor) return 0;
  const int code = KeyArgs_MatchKey(cursor, kKeys, int(sizeof kKeys / sizeof kKeys[0]));
  if (code == 0) {
    // The value of an unknown key is skipped as well, so that parsing can go on with the next key.
    if (KeyArgs_Skip(cursor) == '=') KeyArgs_SkipValue(cursor);
    return 0;
  }
  // An index is accepted behind any key, but only titles and column widths use it. That is why the
  // "frh3=" that TABLE_WriteDefinition produces can be read back.
  int index = ReadIndex(cursor);
  if (KeyArgs_Skip(cursor) != '=') return IE_ASSIGNMENT_EXPECTED;
  ++*cursor;
  // With a null table the keys are still checked and consumed, but nothing is stored.
  apply = apply && t;
  float sx = 1.0f, sy = 1.0f;
  ScaleFactors(&sx, &sy);
  int32_t v = 0;
  switch (code) {
    case 1:
    case 2: {
      char text[TABLE_NAME_SIZE];
      if (!KeyArgs_Text(cursor, text, sizeof text)) return 0;
      if (apply) StrCopyBounded(code == 1 ? t->name : t->dataSourceName, text, TABLE_NAME_SIZE);
      return 1;
    }
    case 7: {
      char word[24];
      CopyWord(cursor, word, sizeof word);
      // This key accepts any word, since SelectionModeFromName turns an unknown one into the cell
      // mode.
      if (apply) t->selMode = SelectionModeFromName(word);
      return 1;
    }
    case 10:
    case 11:
      if (!ReadMode(cursor, code == 10 ? kFixedRowNames : kFixedColumnNames, &v)) return 0;
      if (apply) StoreInt(t, code, v);
      return 1;
    case 15: {
      char text[TABLE_TITLE_SIZE];
      // The limit is 40 characters and the terminator, less than the 44 bytes of the field. The
      // text is read before the index is checked, so a bad index rejects the key but does not
      // leave the value unread.
      if (!KeyArgs_Text(cursor, text, 41)) return 0;
      if (index < 0 || index >= TABLE_MAX_COLUMNS) return 0;
      if (apply) StrCopyBounded(t->titles[index], text, 41);
      return 1;
    }
    case 16:
      if (!KeyArgs_Int(cursor, &v) || index < 0 || index >= TABLE_MAX_COLUMNS) return 0;
      // Compares the scaled width, so parsing the same definition again does not force a new
      // column layout. With sx = 1.5, w0=80 is stored as 120, and a second w0=80 changes nothing.
      if (apply && t->colWidths[index] != Scaled(v, sx)) {
        t->colWidths[index] = Scaled(v, sx);
        t->computedWidths[0] = -1;  // the columns are laid out again
      }
      return 1;
    case 17:
    case 18:
      if (!KeyArgs_Int(cursor, &v)) return 0;
      if (apply) (code == 17 ? t->fixedRowHeight : t->dataRowHeight) = Scaled(v, sy);
      return 1;
    default:
      break;
  }
  if (code >= 20 && code <= 29) {
    const char* before = *cursor;
    const uint32_t colour = Eval_ColourAtPtr(cursor);
    // A cursor that did not move means no colour was found; the colour value itself cannot show
    // this.
    if (*cursor == before) return 0;
    if (apply) *ColourField(t, code - 20) = colour;
    return 1;
  }
  if (code >= 30 && code <= 35) {
    char name[TABLE_NAME_SIZE];
    if (!CopyWord(cursor, name, sizeof name)) return 0;
    // Only the name is kept here. Key codes and slots differ in order: code 31 (ots) goes to slot
    // 2 and code 32 (osc) to slot 1, so the mapping table is needed.
    if (apply) StrCopyBounded(t->handlerNames[kHandlerSlotOfCode[code - 30]], name, TABLE_NAME_SIZE);
    return 1;
  }
  // What is left are the plain integers: row and column count, selected row and column, border,
  // line width and scroll bars.
  if (!KeyArgs_Int(cursor, &v)) return 0;
  if (apply) StoreInt(t, code, v);
  return 1;
}

int TABLE_ParseArgs(const char** cursor, TableElement* t, int apply) {
  if (!cursor || !*cursor) return 0;
  if (apply && t) {
    // These keys fall back to their defaults when the new definition omits them. Counts,
    // selection, titles, column widths, row heights and names are not cleared and keep their
    // earlier values.
    t->borderStyle = t->scrollbars = t->lineWidth = 0;
    t->fixedRow = t->fixedColumn = 0;
    t->cellWidth = t->cellHeight = 0;
    for (int i = 0; i < 10; ++i) *ColourField(t, i) = kNoColour;
  }
  return KeyArgs_ParseList(cursor, [&](const char** c) { return TABLE_ParseKey(c, t, apply); });
}

int TABLE_WriteDefinition(const TableElement* t, char* buffer, int size) {
  if (!t || !buffer || size < 80) return 0;
  StrCopyBounded(buffer, "\\table(", size);
  // groups while 40 characters are left (50 for the handler names)
  KeyArgsWriter w{buffer, size, 40};
  if (t->name[0]) w.Group("%s", t->name);
  if (t->dataSourceName[0]) w.Group(",ds=%s", t->dataSourceName);
  if (t->rowCount > 0) w.Group(",rc=%d", int(t->rowCount));
  if (t->colCount > 0) w.Group(",cc=%d", int(t->colCount));
  if (t->borderStyle > 0) w.Group(",bs=%d", int(t->borderStyle));
  if (t->lineWidth > 0) w.Group(",lw=%d", int(t->lineWidth));
  if (t->fixedRow > 0) w.Group(",fr=%d", int(t->fixedRow));
  if (t->fixedColumn > 0) w.Group(",fc=%d", int(t->fixedColumn));
  if (t->scrollbars > 0) w.Group(",ss=%d", int(t->scrollbars));
  for (int i = 0; i < 10; ++i) {
    // ColourField needs a writable record, but the field is only read here, so the const_cast
    // changes nothing.
    const uint32_t c = *ColourField(const_cast<TableElement*>(t), i);
    if (c != kNoColour) w.Group(",%s=%s", kColourKeys[i], Fmt_ColourValue(c));
  }
  // Clamped to 0..10, because a script may set colCount beyond the titles and widths the record
  // has room for.
  const int columns = t->colCount < 0 ? 0 : t->colCount > TABLE_MAX_COLUMNS ? TABLE_MAX_COLUMNS : t->colCount;
  for (int i = 0; i < columns; ++i) {
    if (!t->titles[i][0]) continue;
    char quoted[100];
    char title[41];
    StrCopyBounded(title, t->titles[i], sizeof title);
    Script_QuoteString(title, quoted, sizeof quoted);
    w.Group(",t%d=%s", i, quoted);
  }
  for (int i = 0; i < columns; ++i)
    if (t->colWidths[i] > 0) w.Group(",w%d=%d", i, int(t->colWidths[i]));
  // The number behind frh and drh is the column count, which TABLE_ParseKey reads and ignores.
  // Three columns and a height of 24 give ",frh3=24".
  if (t->fixedRowHeight > 0) w.Group(",frh%d=%d", columns, int(t->fixedRowHeight));
  if (t->dataRowHeight > 0) w.Group(",drh%d=%d", columns, int(t->dataRowHeight));
  if (t->selRow > 0) w.Group(",sr=%d", int(t->selRow));
  if (t->selColumn > 0) w.Group(",sc=%d", int(t->selColumn));
  // Written even when 0, because a new record starts with the cell mode and would otherwise lose
  // smOff.
  w.Group(",sm=%d", int(t->selMode));
  w.margin = 50;
  // The order follows the codes 30..35, so that the same k also selects the slot in
  // kHandlerSlotOfCode.
  static const char* const kHandlerKeys[6] = {"otc", "ots", "osc", "ogc", "oge", "ose"};
  for (int k = 0; k < 6; ++k) {
    const char* name = t->handlerNames[kHandlerSlotOfCode[k]];
    if (name[0]) w.Group(",%s=%s", kHandlerKeys[k], name);
  }
  w.Close();
  return 1;
}

const char* TABLE_FixedRowModeName(int mode) { return mode >= 0 && mode <= 2 ? kFixedRowNames[mode] : ""; }
const char* TABLE_FixedColumnModeName(int mode) { return mode >= 0 && mode <= 2 ? kFixedColumnNames[mode] : ""; }

namespace {
struct SelectionModeName {
  const char* name;
  int compared;  // characters compared
  int mode;
};
// Only the first characters count, without regard to case: "smCol" is enough for the column mode.
const SelectionModeName kSelectionModes[] = {
    {"smOff", 5, 0}, {"smCell", 6, 1}, {"smRow", 5, 2}, {"smColumn", 5, 4}};
}  // namespace

const char* SelectionModeToName(int mode) {
  // Only single modes have names. A combination of bits such as 3 is reported as smCell.
  for (const SelectionModeName& m : kSelectionModes)
    if (m.mode == mode) return m.name;
  return "smCell";
}

int SelectionModeFromName(const char* text) {
  if (!text) return 1;
  for (const SelectionModeName& m : kSelectionModes)
    if (CompareNoCaseN(text, m.name, m.compared) == 0) return m.mode;
  // A number is taken as mode bits without a range check, so "3" selects cell and row together.
  if (*text >= '0' && *text <= '9') return int(std::strtol(text, nullptr, 10));
  return 1;
}

// ---- data source and cells ----

int TABLE_IsDataSourceFunction(const ScriptSymbol* s) {
  // The count is tested first, so the two parameter types are read only when the symbol has them.
  return s && (s->flags & (SSYM_CALLABLE | SSYM_FUNCTION)) == (SSYM_CALLABLE | SSYM_FUNCTION) && s->count >= 2 &&
         (s->params[0] & ST_ATTR_CLEAR) == STC_INT && (s->params[1] & ST_ATTR_CLEAR) == STC_INT;
}

void TABLE_ResolveDataSource(TableElement* t) {
  if (!t) return;
  // Cleared first, so that each early return below leaves the table without a source instead of
  // with an old address.
  t->dataSourceKind = TDS_NONE;
  t->dataSource = 0;
  if (!t->dataSourceName[0] || SA_Status().codeLength <= 0) return;
  ScriptSymbol* s = SA_FindSymbol(t->dataSourceName);
  if (!s) return;
  if (s->flags & SSYM_CALLABLE) {  // a function's symbol carries its own scope
    if (TABLE_IsDataSourceFunction(s)) {
      t->dataSourceKind = TDS_FUNCTION;
      t->dataSource = TA_FromPtr(s);
    }
    // A function with unsuitable parameters ends the search here and is not looked up as a
    // variable.
    return;
  }
  // Constants and variables have to be in scope 0.
  if (s->scope != 0) return;
  if (s->flags & SSYM_CONSTANT) {
    t->dataSourceKind = TDS_CONSTANT;
    t->dataSource = TA_FromPtr(s);
    return;
  }
  if (ScriptVariable* v = SA_FindVariable(t->dataSourceName)) {
    t->dataSourceKind = TDS_VARIABLE;
    t->dataSource = TA_FromPtr(v);
  }
}

namespace {
// The OnGetCellText handler's text, when it may be asked and gives one.
bool CellTextFromHandler(TableElement* t, int row, int column, int* encoding) {
  if (!t->handlers[EVK_GET_CELL_TEXT] || APPL_RunMode != 1) return false;
  if (SA_Status().codeLength <= 0) return false;
  // Zero means the handler may be called now. Any other value is the reason why not, and the
  // caller then falls back to the data source.
  const int reason = APPL_EventHandlerReadiness();
  if (reason) {
    // This can be reached for one cell after another, so the message is given once and then held
    // back until TABLE_ResetModule.
    if (!g_cellTextReported) {
      g_cellTextReported = true;
      char text[64];
      std::snprintf(text, sizeof text, "Can't call GetCellText(), reason=%d.", reason);
      LogPrintf(MSG_LEVEL_INFO, "%s", text);
      ErrList_Add(text);
    }
    return false;
  }
  uint32_t bits = 0;
  // g_cellText receives the handler's text directly, so on success there is nothing left to copy.
  if (!TABLE_CallHandler(t, EVK_GET_CELL_TEXT, row, &bits, int(sizeof g_cellText), g_cellText, column)) return false;
  if (encoding) *encoding = Script_EncodingOfType(bits);
  return true;
}
}  // namespace

// Asks the handler first, if wanted, and then reads the script array. The result is never null;
// without a table or a usable source it is an empty text.
const char* TABLE_GetCellText(TableElement* t, int row, int column, int* encoding, int fromHandler) {
  g_cellText[0] = 0;
  if (encoding) *encoding = 0;
  if (!t) return g_cellText;
  if (fromHandler && CellTextFromHandler(t, row, column, encoding)) return g_cellText;
  if (t->dataSourceKind != TDS_VARIABLE || row < 0 || column < 0) return g_cellText;
  const auto* var = TA_Ptr<ScriptVariable>(t->dataSource);
  // The row is the first array index and the column the second.
  const int32_t indices[2] = {row, column};
  uint32_t type = 0;
  const TAddr element = var ? SA_ArrayElement(&var->value, indices, 2, &type) : 0;
  const void* at = element ? TA_ToPtr(element, 4) : nullptr;
  if (!at) {
    StrCopyBounded(g_cellText, "can't access array", sizeof g_cellText);
    return g_cellText;
  }
  const auto* bytes = static_cast<const uint8_t*>(at);
  int32_t word = 0;
  // memcpy reads the element without asking for an aligned address. The narrower types below use
  // bytes instead of word.
  std::memcpy(&word, bytes, 4);
  switch (type & ST_BASE_MASK) {
    case STC_INT:
    case STC_DWORD: std::snprintf(g_cellText, sizeof g_cellText, "%d", int(word)); break;
    case STC_FLOAT: std::snprintf(g_cellText, sizeof g_cellText, "%f", double(Script_BitsToFloat(uint32_t(word)))); break;
    case STC_STRING: {
      // A string element holds the terminal address of its characters, which has to be translated
      // into a native pointer.
      const char* s = static_cast<const char*>(TA_ToPtr(TAddr(word)));
      StrCopyBounded(g_cellText, s, sizeof g_cellText);
      if (encoding) *encoding = Script_EncodingOfType(type);
      break;
    }
    case STC_BYTE: std::snprintf(g_cellText, sizeof g_cellText, "%d", int(bytes[0])); break;
    // The low byte comes first: the bytes 0x34 and 0x12 give 0x1234, shown as 4660. The signed
    // case below turns 0xFE and 0xFF into -2.
    case STC_WORD: std::snprintf(g_cellText, sizeof g_cellText, "%d", int(uint16_t(bytes[0] | bytes[1] << 8))); break;
    case STC_INT16: std::snprintf(g_cellText, sizeof g_cellText, "%d", int(int16_t(bytes[0] | bytes[1] << 8))); break;
    default: break;
  }
  return g_cellText;
}

void TABLE_ResetModule() {
  g_cellText[0] = 0;
  g_cellTextReported = false;
  TABLE_ResetScrollBars();
  if (TableElement* spare = TABLE_SpareRecord()) {
    // The spare record outlives a reset. Without its tag TABLE_Init treats it as raw memory and
    // does not try to free the old result.
    spare->tag = 0;
    TABLE_Init(spare, nullptr);
  }
  std::memset(&DISP_Gesture, 0, sizeof DISP_Gesture);
}

int32_t TABLE_DefinitionChecksum(const TableElement* t) { return t ? DefinitionChecksum(t) : 0; }
