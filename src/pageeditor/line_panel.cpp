/*
 * Translates between the stored fields of a display line and the texts, items and flags a property
 * panel shows. LinePanel_View reads a line into a view, and the setters parse edited texts back
 * into the same line. Both find it through DisplayLineOf on the current page, so an invalid page,
 * an out-of-range line or another command kind makes them return without touching a line.
 * Successful writes mark the application modified, and nearly all of them also queue the page for
 * the simulator. The remaining functions are helpers for the editors: zoom steps, escape-aware
 * typing, length label and plausibility checks.
 */
#include "pageeditor/line_panel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "display/disp_line.h"
#include "model/appl_data.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/interp_error_report.h"
#include "project/tool_module.h"
#include "pageeditor/page_tab.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp_script_query.h"
#include "runtime/interp/interp_state.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"

// The position is the item number that LinePanel_KindOf returns, so the order here and the table
// there must change together.
const char* const LinePanelKindItems[10] = {"Text",    "Icon",        "Button", "Bargraph",     "Diagram",
                                            "Diagram Data", "Multi-Line Text Panel", "Table", "Analog Meter",
                                            "Script-Canvas"};
// Indexed by the stored draw mode modulo 11; the count must match the divisor in LinePanel_View.
const char* const LinePanelDrawModes[11] = {"NORMAL (0)", "PAGE1  (1)", "PAGE2  (2)",  "BLINK1 (3)",
                                            "BLINK2 (4)", "INVERSE(5)", "INVERS1(6)",  "INVERS2(7)",
                                            "I_BLINK1(8)", "I_BLINK2(9)", "ERASE (10)"};
const char* const LinePanelAccessItems[3] = {"Read Only (0)", "Read/Write (1)", "Write Only (2)"};
const char* const LinePanelFlagBoxes[6] = {"CHK_Displ_ImmediateUpdateOutput", "CHK_DisplayLineIsMenuItem",
                                           "CHK_Displ_AlwaysRedrawLine",      "CHK_Disp_SelectableViaTouch",
                                           "Chk_Btn_DontInvertWhenSelected",  "CHK_Displ_EditOnVirtualKeyboard"};

namespace {
// Both line limits are needed: the constant bounds the array, the terminal's own limit may be
// lower. The pointer leads into the page itself, so writes through it take effect at once.
EEP_DisplDef* DisplayLineOf(int32_t line) {
  if (!CurrentPageValid() || CurrentPageNr >= MAX_DISPLAY_PAGES_WOS || line < 0 || line >= MAX_COMMANDS_PER_PAGE ||
      line >= terminal_constants.max_commands_per_page)
    return nullptr;
  EEP_Command& c = eep_pages[CurrentPageNr].cmd[line];
  return c.kind == CMD_DISPLAY_LINE ? &c.def.displ : nullptr;
}

int32_t Expression(const std::string& text) {
  ScanCursorGuard cursor;
  // The evaluator reads through the interpreter's shared scan pointer, hence the guard before this
  // change; text must stay alive until CalcSum returns.
  Intp->ScanPtr = text.c_str();
  return CalcSum(0);
}

// The size bounds the read, because a field that fills its whole array may have no terminator.
std::string Field(const char* text, int size) {
  std::string s(text, size_t(StrLenBounded(text, size)));
  return s;
}

void Edited() {
  MarkApplicationModified();
  PendingSimulatorPage = CurrentPageNr;
}

}  // namespace

LinePanelKind LinePanel_KindOf(int32_t kind) {
  // Element kinds and list items part ways from kind 5 on: 5 is item 6 on the text tab, 6 is the
  // table, item 7, and 7 falls back to plain text. No kind leads to item 5.
  static const LinePanelKind kTable[10] = {{0, LPT_TEXT},    {1, LPT_ICON},  {2, LPT_BUTTON}, {3, LPT_BARGRAPH},
                                           {4, LPT_DIAGRAM}, {6, LPT_TEXT},  {7, LPT_TABLE},  {0, LPT_TEXT},
                                           {8, LPT_METER},   {9, LPT_TEXT}};
  if (kind < 0 || kind >= 10) kind = 0;
  return kTable[kind];
}

bool LinePanel_View(int32_t line, LinePanelView* v) {
  *v = LinePanelView{};
  const int32_t features = terminal_constants.graph_funcs_s;
  // The tab visibility is set before the line is looked up, so it is valid even when the function
  // returns false.
  for (bool& t : v->tabVisible) t = true;
  v->tabVisible[LPT_BUTTON] = (features & 0x10) != 0;
  v->tabVisible[LPT_BARGRAPH] = (features & 0x20) != 0;
  v->tabVisible[LPT_DIAGRAM] = (features & 0x40) != 0;
  const EEP_DisplDef* d = DisplayLineOf(line);
  if (!d) return false;
  v->kind = DISP_ClassifyLine(d->fs, 1);
  v->shown = LinePanel_KindOf(v->kind);
  // A line that already is a button, bargraph or diagram keeps its tab reachable, even if the
  // terminal does not report that feature.
  if (v->shown.tab == LPT_BUTTON || v->shown.tab == LPT_BARGRAPH || v->shown.tab == LPT_DIAGRAM)
    v->tabVisible[v->shown.tab] = true;
  // Coordinates are shown unsigned: a stored -1 appears as 65535, and writing 65535 back narrows
  // to -1 again.
  v->x = uint16_t(d->xp);
  v->y = uint16_t(d->yp);
  v->width = d->wp;
  v->height = d->hp;
  v->sizeEnabled = ElementKindHasSize(v->kind) != 0;
  v->zoomX = ZoomToText(d->zx);
  v->zoomY = ZoomToText(d->zy);
  v->colours[0] = d->fc;
  v->colours[1] = d->bc;
  v->colours[2] = d->b2;
  char ansi[MAX_FORMAT_STRING_LEN * 4 + 1];
  TerminalToAnsiCharset(Field(d->fs, sizeof d->fs).c_str(), ansi, sizeof ansi);
  v->text = ansi;
  // The ten spare characters let the text grow past the limit, where FormatStringLengthLabel turns
  // red.
  v->textMaxLength = terminal_constants.max_format_string_length + 10;
  v->menuItem = (d->fl & 0x02) != 0;
  v->varField = Field(d->vn, sizeof d->vn);
  if (v->menuItem) {
    v->varLabel = "Menu Event";
    v->accessLabel = "Hotkey";
    v->expressionEdit = true;
    v->varItem = 1;
  } else {
    v->varLabel = "Variable";
    v->accessLabel = "Access";
    // Three outcomes: a known variable is selected in the list, another non-empty text such as
    // "a+1" is treated as an expression, and an empty field or the "<SelectMe>" placeholder counts
    // as none.
    const int32_t n = APPL_FindVariable(v->varField.c_str());
    if (n >= 0 && n < terminal_constants.max_nr_of_variables) {
      v->varItem = 2;
      v->varName = v->varField;
    } else if (!v->varField.empty() && v->varField != "<SelectMe>") {
      v->varItem = 1;
      v->varLabel = "Expression";
      v->expressionEdit = true;
    } else {
      v->varItem = 0;
    }
  }
  // The access right and the hotkey share this byte. With bit 2 set no access item applies;
  // otherwise the low two bits are the item, so 1 means Read/Write.
  v->accessItem = (d->ar & 0x04) ? -1 : (d->ar & 3);
  v->hotkey = KeyCodeToName(d->ar);
  // The modulo keeps the index inside the list: a stored 12 selects item 1.
  v->drawModeItem = d->dm % 11;
  v->font = d->fn;
  v->radix = d->ba;
  v->controlId = Field(d->id, sizeof d->id);
  v->flags = d->fl;
  v->touchEnabled = (features & 0x1000) != 0;
  return true;
}

LinePanelCheck LinePanel_Check(const LinePanelCheckInput& in) {
  // A later finding replaces the message of an earlier one, so the radix warning wins, while the
  // red marks of both remain set.
  LinePanelCheck out{"", false, false};
  if (in.invertIconChecked && !in.alwaysRedrawChecked)
    out.message = TranslateText(0, "Use \"redraw line completely\", there may be side effects somewhere !");
  if (!CurrentPageValid()) return out;
  const int32_t n = in.varName.empty() ? -1 : APPL_FindVariable(in.varName.c_str());
  // Item 0, read only, is accepted for a variable of any access right, and -1 means there is
  // nothing to compare.
  if (n >= 0 && n < terminal_constants.max_nr_of_variables && in.accessItem != 0 && in.accessItem >= 0) {
    const uint8_t access = APPL_VarDefs()[n].AccessRights;
    if (in.accessItem != access && !(access & 0x04)) {
      out.message = TranslateText(0, "Warning: Access Rights are not equal to Variable");
      out.accessRed = true;
    }
  }
  // Unreadable text becomes 0, which passes as a valid base.
  const int32_t radix = ParseIntOrDefault(in.radixText.c_str(), 0);
  if (radix != 0 && radix != 2 && radix != 10 && radix != 16) {
    out.message = TranslateText(0, "Warning: The number's base looks strange.");
    out.radixRed = true;
  }
  return out;
}

int32_t StepZoom(int32_t font, int32_t zoom, int32_t direction) {
  if (font >= 21 && font <= 25) return std::clamp(zoom + direction, 1, 255);
  // Masking the low four bits lands on whole steps: 20 goes up to 32, and 32 goes up to 48.
  // Stepping down from 16 reaches 0 and is clamped back to 16.
  const int32_t stepped = direction > 0 ? ((zoom + 16) & ~15) : ((zoom - 16) & ~15);
  return std::clamp(stepped, 16, 240);
}

int InsertCharIntoText(std::string* text, int32_t* caret, int32_t code, bool escapeAll) {
  std::string& t = *text;
  int32_t p = std::clamp(*caret, 0, int32_t(t.size()));
  int32_t q = p;
  while (q > 1 && HexDigitValue(uint8_t(t[size_t(q - 1)])) >= 0) --q;
  const bool inEscape = q >= 2 && t[size_t(q - 2)] == '\\' && t[size_t(q - 1)] == 'x';
  if (code == -2) {
    // Inside an escape two characters go at once, either a digit pair or the "\x" itself, so no
    // half pair remains; elsewhere one goes.
    const int32_t n = (inEscape && p > 1) ? 2 : (p > 0 ? 1 : 0);
    if (!n) return 0;
    t.erase(size_t(p - n), size_t(n));
    *caret = p - n;
    return 1;
  }
  std::string insert;
  if (escapeAll || code < 32 || code > 126) {
    static const char kHigh[] = "0123456789ABCDEF", kLow[] = "0123456789abcdef";
    // An open sequence is continued without a new prefix: code 0x42 after "\x41" gives "\x4142".
    // Elsewhere code 10 becomes "\x0a".
    if (!inEscape) insert = "\\x";
    insert += kHigh[(code >> 4) & 15];
    insert += kLow[code & 15];
  } else {
    insert = char(code);
  }
  // Refuses the insertion as a whole, leaving text and caret alone, if the result would exceed 510
  // characters.
  if (t.size() + insert.size() >= 511) return 0;
  t.insert(size_t(p), insert);
  *caret = p + int32_t(insert.size());
  return 1;
}

std::string FormatStringLengthLabel(int32_t length, int32_t caret, bool* red) {
  char label[120];
  std::snprintf(label, sizeof label, "[%d/%d]", int(caret), int(length));
  const int32_t maximum = terminal_constants.max_format_string_length;
  *red = length > maximum;
  std::string out = label;
  // The German literal uses Windows code page bytes and is split after \xFC, because the following
  // "b" would otherwise be read as part of the hex escape.
  if (*red)
    out += std::string(Language == LANGUAGE_GERMAN ? " max. L\xE4nge \xFC" "berschritten (" : " exceeds max length (") +
           std::to_string(maximum) + ")";
  return out;
}

int32_t ControlIdColour(const std::string& text) {
  // Just the first 20 characters are looked up; a text that does not begin with a letter is not
  // checked and keeps the window colour.
  const std::string id = text.substr(0, 20);
  if (id.empty() || !std::isalpha(uint8_t(id[0]))) return 0;
  int32_t type = 0;
  if (!Interp_GetScriptVarValue(id.c_str(), &type, nullptr)) return 1;
  return type == 1 ? 0 : 2;
}

int WriteDisplayLineTextCore(int32_t line, const std::string& text) {
  EEP_DisplDef* d = DisplayLineOf(line);
  if (!d) return 0;
  char terminal[MAX_FORMAT_STRING_LEN * 2 + 2];
  // Converts into a larger buffer first and cuts afterwards, so the length limit applies to the
  // terminal's form of the text.
  AnsiToTerminalCharset(text.c_str(), terminal, sizeof terminal);
  StrCopyBounded(d->fs, terminal, sizeof d->fs);
  Edited();
  return 1;
}

int LinePanel_SetField(int32_t line, LinePanelField field, const std::string& text) {
  EEP_DisplDef* d = DisplayLineOf(line);
  if (!d) return 0;
  switch (field) {
    // Position and radix go through the interpreter, so a sum such as "10+5" is accepted, whereas
    // the other numeric fields take plain numbers.
    case LPF_X: d->xp = int16_t(Expression(text)); break;
    case LPF_Y: d->yp = int16_t(Expression(text)); break;
    case LPF_RADIX: d->ba = uint8_t(Expression(text)); break;
    case LPF_CONTROL_ID: StrCopyBounded(d->id, text.c_str(), sizeof d->id); break;
    case LPF_DRAW_MODE: d->dm = uint8_t(ParseIntOrDefault(text.c_str(), 0)); break;
    case LPF_FONT: d->fn = uint8_t(ParseIntOrDefault(text.c_str(), 0)); break;
    case LPF_ACCESS: d->ar = uint8_t(ParseIntOrDefault(text.c_str(), 0)); break;
    // Overwrites the same byte as LPF_ACCESS, so the later of the two writes decides.
    case LPF_HOTKEY: d->ar = uint8_t(KeyNameToCode(text.c_str())); break;
    case LPF_VARIABLE: StrCopyBounded(d->vn, text.c_str(), sizeof d->vn); break;
  }
  MarkApplicationModified();
  // A control ID alone does not queue the page for the simulator, which is why Edited is not used
  // here.
  if (field != LPF_CONTROL_ID) PendingSimulatorPage = CurrentPageNr;
  return 1;
}

int LinePanel_SetZoom(int32_t line, const std::string& zoomX, const std::string& zoomY) {
  EEP_DisplDef* d = DisplayLineOf(line);
  if (!d) return 0;
  d->zx = uint8_t(TextToZoom(zoomX.c_str()));
  d->zy = uint8_t(TextToZoom(zoomY.c_str()));
  Edited();
  return 1;
}

int LinePanel_SetColours(int32_t line, const std::string texts[3]) {
  EEP_DisplDef* d = DisplayLineOf(line);
  if (!d) return 0;
  uint32_t* fields[3] = {&d->fc, &d->bc, &d->b2};
  const uint32_t defaults[3] = {7, 0, 0};
  // A text that is not understood falls back to the default of its position: 7 for the first, 0
  // for the other two.
  for (int i = 0; i < 3; ++i) *fields[i] = TextToColour(texts[i].substr(0, 254).c_str(), nullptr, defaults[i]);
  Edited();
  return 1;
}

int LinePanel_SetFlags(int32_t line, uint8_t bits0to5) {
  EEP_DisplDef* d = DisplayLineOf(line);
  if (!d) return 0;
  // The top two bits have no check box and must survive: 0xC5 with new bits 0x02 becomes 0xC2.
  d->fl = uint8_t((d->fl & 0xC0) | (bits0to5 & 0x3F));
  Edited();
  return 1;
}

int LinePanel_SetSize(int32_t line, const std::string& width, const std::string& height) {
  EEP_DisplDef* d = DisplayLineOf(line);
  if (!d) return 0;
  // Unlike the position, the size is not evaluated as an expression; unreadable text stores 0.
  d->wp = int16_t(ParseIntOrDefault(width.c_str(), 0));
  d->hp = int16_t(ParseIntOrDefault(height.c_str(), 0));
  Edited();
  return 1;
}
