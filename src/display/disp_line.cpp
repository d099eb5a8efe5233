/*
 * Fetches the values behind display lines and draws a line's format string character by character.
 * DISP_FetchLineValue keeps a value per page line, while drawing works on DISP_CurLine and
 * DISP_WorkValue, which must be filled first. DISP_DrawDisplayLine expands the text and formats
 * the digits through DISP_PrepareLineText; LineDrawer then walks the text, fills digit places and
 * hands escapes to buttons, bars, diagrams, meters or tables. Text, digits, picture and sign are
 * shared by the whole file, so one line must be finished before the next begins.
 */
#include "display/disp_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/adc_beeper.h"
#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_diagram.h"
#include "display/disp_edit.h"
#include "display/disp_key_args.h"
#include "display/disp_meter.h"
#include "display/disp_page.h"
#include "display/disp_table.h"
#include "display/disp_text.h"
#include "display/disp_text_panel.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/script_access.h"
#include "base/code_pages.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "model/appl_calls.h"
#include "runtime/interp/interp_var_refs.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_format.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"


LineValue DISP_LineValues[100] = {};
// When set, tables parse their arguments as if they had just been moved or resized.
int32_t TABLE_PageEnteredNotice = 0;

namespace {

LcdScreen& S() { return LCD_Screen; }
// This is the interpreter's own scan pointer, so code that borrows it for display text has to put
// the old value back afterwards.
const char*& Cur() { return Intp->ScanPtr; }

constexpr int kPeakHold = 20;          // peak hold time in 100 ms steps
constexpr int kLineTextSize = 1028;

char g_lineText[kLineTextSize];
// Holds the formatted number or string of the current line; PlaceChar takes one character from it
// for each picture place.
char g_digits[kLineTextSize];
FmtPicture g_fmt;
// Set when the text came from a string expression, script component or conditional text: a '*' or
// '#' in it is then plain text, not a digit place.
bool g_noPicture = false;
// Digit places left until the edited one; DrawPlace counts it down and highlights the place where
// it reaches 0. The value 127 parks it for lines not being edited.
int g_editCountdown = 127;
// The sign still to be shown. Whoever draws it sets it to 0, which keeps it from appearing twice.
char g_sign = 0;
bool g_signAfterField = false;   // the picture's sign place comes after its first digit place
// Element records of lines outside the page's 100 and the meter context.
ButtonElement g_spareButton;
BargraphElement g_spareBargraph;
// One record serves the meters of all lines, so it is set up afresh for each drawing and keeps
// nothing between lines.
MeterElement g_meter;

struct KindRow {
  const char* prefix;
  int kind;
};
// First match wins: longer prefixes of one letter before shorter ones.
constexpr KindRow kKinds[] = {
    {"\\dia", LK_DIAGRAM}, {"\\panel", LK_PANEL}, {"\\table", LK_TABLE}, {"\\meter", LK_METER},
    {"\\canvas", LK_CANVAS}, {"\\bt", LK_BUTTON}, {"\\ba", LK_BARGRAPH}, {"\\b(", LK_BARGRAPH},
    {"\\li", LK_POLYGON},  {"\\i", LK_ICON},
};

int KindAt(const char* p) {
  for (const KindRow& r : kKinds)
    if (std::strncmp(p, r.prefix, std::strlen(r.prefix)) == 0) return r.kind;
  return LK_TEXT;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Sorts a variable's data type into the value types used here: 1 integer, 2 floating point, 3
// string, and 0 for the rest.
int ValueTypeOfVar(int cia) {
  if (cia >= 1 && cia <= 7) return 1;
  if (cia == 8 || cia == 17) return 2;
  if (cia == 9 || cia == 10) return 3;
  return 0;
}

// The display keeps the symmetric range -0x7FFFFFFF..0x7FFFFFFF and saturates from +-2.147e9 on.
int32_t ClampToInt(double v) {
  return DoubleToIntSaturated<int32_t>(v, -2.147e9, -0x7FFFFFFF, 2.147e9, 0x7FFFFFFF);
}

void FetchVariable(int line, int v, LineValue& w) {
  const EEP_VarDef& d = APPL_VarDefs()[v];
  VarVals& vv = APPL_VarValues()[v];
  w.var_type = d.SDO_Data_Type;
  w.type = uint8_t(ValueTypeOfVar(d.SDO_Data_Type));
  if (!DISP_OfflineRendering) vv.flags |= VV_REFERENCED;
  if (d.SDO_Data_Type == 9) {
    char* text = Intp->StringBuf;
    text[0] = 0;
    // The text of a string variable comes from the slot with its number; without such a slot the
    // result stays empty but still counts as valid.
    for (const VarTextSlot& s : var_text_slots)
      if (s.var_nr == v) StrCopyBounded(text, s.text, sizeof Intp->StringBuf);
    w.int_value = 0;
    w.valid = 1;
    // Selecting the line in mode 1 loads the edit buffer, so an edit starts from the current text.
    if (DISP_Page.edit_mode == 1 && DISP_Page.edit_line == line) {
      StrCopyBounded(DISP_EditBuffer, text, sizeof DISP_EditBuffer);
      DISP_Page.edit_type = 9;
    }
    return;
  }
  w.valid = vv.valid;
  // While the line edits the variable (hold bit) the object's value is not taken over.
  if (d.CopIndex && !(vv.flags & (VV_READING | VV_HELD_BY_EDIT))) APPL_ReadMappedVar(v);
  // Read after the mapped object has been taken over, so the line gets the new value and not the
  // previous one.
  w.value = vv.scaled_double;
  if (w.type == 2) {
    w.int_value = ClampToInt(w.value);
  } else {
    // Whatever is not floating point is handled as an integer from here on, including data types
    // that ValueTypeOfVar does not know.
    w.type = 1;
    w.int_value = vv.scaled_int;
  }
}

// A UTF-8 or 32-bit string result converted in place to code page 850.
void StringToCp850(char* text, int size, int encoding) {
  if (encoding != ENC_UTF8 && encoding != 4) return;
  // The result is built in a separate buffer because the source is still being read while
  // characters are produced.
  char out[sizeof Intp->StringBuf];
  const char* p = text;
  int n = 0;
  while (*p && n < int(sizeof out) - 1) out[n++] = char(DISP_NextTextChar(&p, encoding));
  out[n] = 0;
  StrCopyBounded(text, out, size);
}

// Edit type of a value type: 4 integer, 8 float, 17 double, 9 string.
uint8_t EditTypeOf(int type) { return type == 1 ? 4 : type == 2 ? 8 : type == 10 ? 17 : 9; }

void FetchExpression(int line, LineValue& w) {
  const bool editedLine = DISP_Page.edit_mode && DISP_Page.edit_line == line;
  // In edit mode 2 the expression is not evaluated again, otherwise its result would overwrite the
  // value the user is changing. The line must have had a valid value before.
  if (DISP_Page.edit_mode == 2 && editedLine && w.valid) {
    DISP_Page.edit_type = DISP_RunState(&DISP_CurLine)->var_index == VIDX_STRING_EXPR ? 9 : EditTypeOf(w.type);
    return;
  }
  const char* saved = Cur();
  // The expression text is evaluated in place of the script position, which is restored right
  // after CalcSum.
  Cur() = DISP_CurLine.cmd.def.displ.vn;
  Intp->ErrLine = line;
  const int32_t result = CalcSum(0);
  Cur() = saved;
  const EvalResult& r = Intp->SumRes;
  const int32_t code = VT_Code(r.Type);
  switch (code) {
    case VT_INT: w.type = 1, w.value = result, w.int_value = result, w.valid = 1; break;
    case VT_FLOAT: w.type = 2, w.value = r.Value, w.int_value = ClampToInt(w.value), w.valid = 1; break;
    case VT_DOUBLE: w.type = 10, w.value = r.Value, w.int_value = ClampToInt(w.value), w.valid = 1; break;
    case VT_STRING:
      StrCopyBounded(Intp->StringBuf, Eval_SumText(), sizeof Intp->StringBuf);
      StringToCp850(Intp->StringBuf, sizeof Intp->StringBuf, Interp_StringEncodingOfType(r.Type));
      if (editedLine) StrCopyBounded(DISP_EditBuffer, Intp->StringBuf, sizeof DISP_EditBuffer);
      // Texts are not compared with the previous result, so a string line counts as changed on
      // each evaluation.
      w.type = 3, w.changed = 1, w.valid = 1;
      break;
    default:
      // An array reference delivers its first value here; the reference itself is kept so that
      // drawing can step on to further elements. Four consecutive type codes select the ring
      // entry.
      if (code >= VT_ARRAYREF && code <= VT_ARRAYREF + 3) {
        ArrayRef* ref = Array_RingRef(code - VT_ARRAYREF);
        w.array_ref = ref;
        w.type = 2, w.value = Array_RefReadValue(ref), w.int_value = ClampToInt(w.value), w.valid = 1;
      } else {
        // An evaluation error or an unknown result type ends here; the line then shows its bare
        // picture.
        w.valid = 0;
      }
      break;
  }
  // Array references get no edit type, matching the drawing code, which does not treat them as
  // edited.
  if (editedLine && w.valid && !w.array_ref) DISP_Page.edit_type = EditTypeOf(w.type);
}

// Peak tracking of one side: sign +1 for the maximum, -1 for the minimum.
bool TrackPeak(double v, double& peak, double& candidate, int16_t& hold, int sign) {
  // Multiplying by sign lets one comparison serve both sides. Example for the maximum: the peak is
  // 80 and the value drops to 50. While hold is 20 to 11 the candidate follows the value, from 10
  // to 1 it keeps the highest one, say 55, and at 0 the peak falls to 55. hold is set and tested
  // here but not counted down.
  if (sign * v > sign * peak) {
    peak = v;
    hold = kPeakHold;
    return true;
  }
  bool changed = false;
  if (hold <= 0) {
    hold = -1;
    if (peak != candidate) changed = true;
    peak = candidate;
    // The value already lies inside the new peak, so the next candidate is collected for half a
    // hold period, starting from the current value.
    if (sign * v < sign * candidate) hold = kPeakHold / 2;
    candidate = v;
  } else if (hold > kPeakHold / 2) {
    candidate = v;
  } else if (sign * v > sign * candidate) {
    candidate = v;
  }
  return changed;
}

// A "\\panel" line: the panel record takes its frames and the line box.
void SetUpPanel(int draw) {
  const EEP_DisplDef& d = DISP_CurLine.cmd.def.displ;
  int index = DISP_RunState(&DISP_CurLine)->panel_index;
  // An index outside 0 to 3 falls back to the last panel.
  if (index < 0 || index > 3) index = 3;
  TextPanel& p = DISP_TextPanels[index];
  DISP_TextScreen.last_panel = index;
  // Both frames are cleared first, so a definition without "bo=" or "bi=" has none left over from
  // an earlier one.
  p.outer_frame = p.inner_frame = 0;
  if (Scan_AcceptChar('(')) {
    // Two passes accept the two frame arguments in either order, with the comma between them
    // optional.
    for (int i = 0; i < 2; ++i) {
      Scan_SkipBlanks();
      if (Scan_AcceptText("bo=")) p.outer_frame = CalcArg(4);
      else if (Scan_AcceptText("bi=")) p.inner_frame = CalcArg(4);
      Scan_AcceptComma();
    }
    Scan_AcceptCloseParen();
  }
  if (DISP_DirtyTracking) {
    DISP_ExtendDirtyRectBy(d.xp, d.yp, d.xp + d.wp, d.yp + d.hp);
    // Tracking ends here because DISP_DrawDisplayLine returns early for a panel and does not reach
    // its own reset.
    DISP_DirtyTracking = 0;
  }
  // The corners are inclusive: xp 10 with wp 100 gives x2 109.
  p.x1 = d.xp, p.y1 = d.yp, p.x2 = d.xp + d.wp - 1, p.y2 = d.yp + d.hp - 1;
  if (draw) {
    DISP_DrawTextPanel(&p);
    p.content_changed = p.full_redraw = 0;
  }
}

}  // namespace

int DISP_ClassifyLine(const char* text, int startOnly) {
  if (!text) return LK_TEXT;
  if (startOnly) return KindAt(text);
  // Looks past escapes that are plain text, so "U=## \bar(" is still found to be a bargraph line.
  // The search ends at the first control character.
  for (const char* p = text; uint8_t(*p) >= 0x20; ++p)
    if (*p == '\\') {
      const int k = KindAt(p);
      if (k != LK_TEXT) return k;
    }
  return LK_TEXT;
}

// Works on a copy of the line's record and stores it back at the end. The result is the valid
// flag, or 0 for a line outside 0 to 99; string variables return early and skip the peaks.
int DISP_FetchLineValue(int line) {
  if (line < 0 || line > 99) return 0;
  XutCommand& l = display_page.line[line];
  LineRunState* rs = DISP_RunState(&l);
  LineValue w = DISP_LineValues[line];
  // The reference from the last fetch is dropped, since its ring entry may have been reused;
  // FetchExpression sets a new one if the result is an array again.
  w.array_ref = nullptr;
  const char* vn = l.cmd.def.displ.vn;
  // The reference is looked up again on each fetch, so a line follows when its name leads to
  // another variable. Names starting with A to Z keep their stored index.
  if (rs->var_index >= 0 && rs->var_index < MAX_NR_OF_VARIABLES && !(vn[0] >= 'A' && vn[0] <= 'Z')) {
    const int v = APPL_VarIndexOfReference(vn);
    if (v != rs->var_index) rs->var_index = v, w.changed = 1;
  }
  const int32_t index = rs->var_index;
  const double before = w.value;
  if (index >= 0 && index < MAX_NR_OF_VARIABLES) {
    FetchVariable(line, index, w);
    if (w.var_type == 9) {
      DISP_LineValues[line] = w;
      return 1;
    }
  } else if (index == VIDX_EXPRESSION || index == VIDX_STRING_EXPR) {
    const XutCommand saved = DISP_CurLine;
    // FetchExpression reads the definition and run state through DISP_CurLine, so the line is
    // swapped in for the call and the previous one put back.
    DISP_CurLine = l;
    FetchExpression(line, w);
    DISP_CurLine = saved;
  } else {
    w.valid = 0;
  }
  if (w.valid && (w.type == 1 || w.type == 2 || w.type == 10)) {
    if (TrackPeak(w.value, w.maximum, w.max_candidate, w.max_hold, 1)) w.changed = 1;
    if (TrackPeak(w.value, w.minimum, w.min_candidate, w.min_hold, -1)) w.changed = 1;
  }
  if (w.value != before) w.changed = 1;
  DISP_LineValues[line] = w;
  return w.valid;
}

// Counts the digit places of the picture. "##0.00" gives 5 places and 2 decimals. Each further
// separator restarts the decimals, so "#.###,##" gives 6 places and 2 decimals. Characters in
// parentheses or behind a backslash do not count.
void DISP_AnalyseValueField(XutCommand* l) {
  const char* t = l->cmd.def.displ.fs;
  int depth = 0, places = 0, decimals = 0;
  bool started = false, separator = false;
  char prev = 0;
  for (int i = 0; i < MAX_FORMAT_STRING_LEN && uint8_t(t[i]) >= 0x20; prev = t[i], ++i) {
    const char c = t[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    const char next = t[i + 1];
    if ((c == '*' || c == '#') && prev != '\\' && depth == 0) {
      ++places, started = true;
      if (separator) ++decimals;
    } else if (c == '0') {
      // A '0' opens a field only at the start or after a blank, '=' or ':'. In "CH10: ##" the 0
      // follows a 1 and stays text.
      if (prev == ' ' || prev == '=' || prev == ':' || i == 0) started = true;
      if (depth == 0 && started) {
        ++places;
        if (separator) ++decimals;
      }
    } else if ((c == '.' || c == ',') && prev != '\\' && !IsLetter(prev) && depth == 0 &&
               (next == '*' || next == '#' || next == '0')) {
      separator = true, decimals = 0;
    }
  }
  LineRunState* rs = DISP_RunState(l);
  // Capped at 255 because the field is 8 bits wide.
  rs->digit_places = uint8_t(std::min(places, 255));
  rs->decimals = uint8_t(separator ? decimals : 0);
  rs->fill_char = '0';
}

void DISP_FormatLineValue(char* sign) {
  const EEP_DisplDef& d = DISP_CurLine.cmd.def.displ;
  const LineRunState* rs = DISP_RunState(&DISP_CurLine);
  const LineValue& w = DISP_WorkValue;
  const int base = d.ba ? d.ba : 10;
  const bool floatDisplay = base == 10 && (w.type == 2 || w.type == 10);
  const bool isUnsigned = (w.var_type >= 5 && w.var_type <= 7) || (w.type >= 4 && w.type <= 6);
  const bool negative = !isUnsigned && (floatDisplay ? w.value < 0 : w.int_value < 0);
  *sign = negative ? '-' : '+';
  // A negative decimal number is printed without its minus, which is placed separately through
  // *sign. In another base without a sign place the bit pattern is printed instead.
  const bool makePositive = negative && (g_fmt.Sign || base == 10);
  if (floatDisplay) {
    char* const savedOut = Intp->OutPtr;
    Fmt_SetOutput(g_digits, sizeof g_digits);
    Fmt_Float(g_fmt.Width, g_fmt.Decimals < 0 ? 0 : g_fmt.Decimals, 0, makePositive ? -w.value : w.value);
    // Output was redirected into the digit buffer; restoring the pointer lets the interpreter
    // carry on with its own output.
    Intp->OutPtr = savedOut;
    if (g_fmt.PointChar == ',')
      if (char* dot = std::strrchr(g_digits, '.')) *dot = ',';
    return;
  }
  uint32_t v = uint32_t(w.int_value);
  // Negating as unsigned also works for the smallest integer, whose positive counterpart does not
  // fit a signed one.
  if (makePositive) v = 0u - v;
  const int width = std::max<int>(rs->digit_places, 1);
  // A decimal number the formatter refuses becomes a row of nines with a direction mark. With 3
  // places and no sign place a too large value shows ">99" and a too small one "<99"; with a sign
  // place the mark goes there and "999" stays whole.
  if (!FormatUnsignedInRadix(v, g_digits, base, char(rs->fill_char ? rs->fill_char : '0'), width) && base == 10) {
    std::memset(g_digits, '9', size_t(width));
    g_digits[width] = 0;
    if (g_fmt.Sign)
      *sign = negative ? '<' : '>';
    else
      g_digits[0] = negative ? '<' : '>', *sign = 0;
  }
}

// Returns 0 for a panel line, which is finished by then, and 1 when there is text to draw. Needs
// the value in DISP_WorkValue and, for strings, the text in the interpreter's StringBuf or the
// edit buffer.
int DISP_PrepareLineText(int line, int setZoom, int* encoding) {
  const EEP_DisplDef& d = DISP_CurLine.cmd.def.displ;
  const LineRunState* rs = DISP_RunState(&DISP_CurLine);
  StrCopyBounded(g_lineText, d.fs, sizeof g_lineText);
  g_sign = 0;
  g_noPicture = false;
  g_digits[0] = 0;
  if (encoding) *encoding = 0;
  if (g_lineText[0] == '\\') {
    if (setZoom) LCD_SetTextScale(d.zx ? d.zx : 16, d.zy ? d.zy : 16);
    const char* saved = Cur();
    if (std::strncmp(g_lineText, "\\e(", 3) == 0) {
      char value[kLineTextSize];
      // Scanning runs on the definition itself, because g_lineText is about to be replaced by the
      // result.
      Cur() = d.fs + 3;
      Scan_ParseStringExpr(value, sizeof value - 1, 0);
      Scan_AcceptCloseParen();
      const char* rest = Cur();
      StrCopyBounded(g_lineText, value, sizeof g_lineText);
      const int n = StrLenBounded(g_lineText, kLineTextSize);
      // Text behind the closing parenthesis follows the value and is cut at the end of the buffer.
      StrCopyBounded(g_lineText + n, rest, kLineTextSize - n);
      g_noPicture = true;
    } else if (std::strncmp(g_lineText, "\\panel", 6) == 0) {
      Cur() = d.fs + 6;
      SetUpPanel(setZoom);
      Cur() = saved;
      return 0;
    } else if (std::strncmp(g_lineText, "\\script.", 8) == 0) {
      const char* cursor = d.fs + 8;
      int32_t type = 0;
      uint32_t scalar = 0;
      char value[kLineTextSize];
      const int err = CalcScriptComponent(&cursor, value, sizeof value, &type, &scalar);
      // On an error its message takes the place of the value, so the fault is readable on the
      // display.
      StrCopyBounded(g_lineText, err ? Interp_ErrorText(err) : value, sizeof g_lineText);
      const int n = StrLenBounded(g_lineText, kLineTextSize);
      // Unlike above, the remaining text is appended only if it fits completely.
      if (n + StrLenBounded(cursor, kLineTextSize) < kLineTextSize - 1) StrCopyBounded(g_lineText + n, cursor, kLineTextSize - n);
      if (encoding) *encoding = Interp_StringEncodingOfType(type);
      g_noPicture = true;
    } else if (g_lineText[1] == 's' && std::strncmp(g_lineText, "\\script", 7) != 0) {
      // Other "\script" forms are left alone here, as DrawEscape handles them. If no conditional
      // text is selected, the line keeps its original text.
      Cur() = d.fs + 2;
      char value[41];
      if (Interp_SelectConditionalText(value, 40, 0)) StrCopyBounded(g_lineText, value, sizeof g_lineText);
      g_noPicture = true;
    }
    Cur() = saved;
  }
  LineValue& w = DISP_WorkValue;
  Fmt_ParseDisplayFormat(g_lineText, w.array_ref ? 1 : 0, &g_fmt);
  g_signAfterField = false;
  bool fieldSeen = false;
  // Finds out whether the sign place follows the digits: "##0 -" sets the flag, "-##0" does not.
  // PlaceChar needs this to put a minus at the first digit place.
  for (int i = 0; uint8_t(g_lineText[i]) >= 0x20 && !g_signAfterField; ++i) {
    const char c = g_lineText[i], prev = i ? g_lineText[i - 1] : 0;
    if (prev == '\\') continue;
    if (c == '*' || c == '#' || (c == '0' && (i == 0 || prev == ' ' || prev == '=' || prev == ':'))) fieldSeen = true;
    if ((c == '+' || c == '-') && fieldSeen) g_signAfterField = true;
  }
  if (w.valid && !g_noPicture) {
    const int32_t index = rs->var_index;
    const bool isString = index == VIDX_STRING_EXPR || w.type == 3;
    if (index == VIDX_NONE) {
      // With no variable or expression there is nothing to format, so the places will show the
      // picture characters themselves.
      w.valid = 0;
    } else if (isString) {
      const bool editing = DISP_Page.edit_mode == 2 && DISP_Page.edit_line == line;
      // While a string is edited in mode 2 it is not evaluated again, so the edit buffer holds the
      // current text, not StringBuf.
      StrCopyBounded(g_digits, editing ? DISP_EditBuffer : Intp->StringBuf, sizeof g_digits);
    } else if (!(index >= 0 && index < MAX_NR_OF_VARIABLES) && index != VIDX_EXPRESSION) {
      // The index is made visible in the field; the trailing question marks fill the places behind
      // it.
      std::snprintf(g_digits, sizeof g_digits, "?[i=%d]??????????????????", int(index));
    } else if (w.type == 1 || w.type == 2 || w.type == 10 || (w.type >= 4 && w.type <= 7)) {
      DISP_FormatLineValue(&g_sign);
    }
  }
  const bool edited = DISP_Page.edit_mode && DISP_Page.edit_line == line;
  const bool stringValue = rs->var_index == VIDX_STRING_EXPR || w.type == 3;
  // For numbers edit_pos counts from the right: with 5 places and position 1 the countdown is 4,
  // which hits the fourth place. For strings it counts from the left, so position 0 gives 1.
  g_editCountdown = !edited ? 127 : stringValue ? DISP_Page.edit_pos + 1 : rs->digit_places - DISP_Page.edit_pos;
  return 1;
}

namespace {

// State of one line while its text is drawn character by character.
struct LineDrawer {
  int line;
  // Refers to the definition in DISP_CurLine, so a change made through it lasts beyond the drawer.
  EEP_DisplDef& d;
  // This is the shared work value; stepping through an array overwrites its numbers.
  LineValue& w;
  int encoding = 0;
  int kind = LK_TEXT;
  bool wholeHighlight = false, secondBackground = false, edited = false, touched = false;
  bool valueField = false, floatValue = false, arrayField = false;
  bool zeroPlaces = false, leadingZeros = true, firstPlace = true, stringValue = false;
  bool placesSeen = false;
  int digitPos = 0, placeIndex = 0, arrayElement = 0;
  // First character of the previous drawing step, which decides whether a '0' or a separator is
  // part of a field.
  char prev = 0;

  void SetColours() const {
    uint32_t colours[3];
    DISP_ResolveLineColors(&d, colours);
    uint32_t fg = colours[0];
    // The second background takes over as the foreground colour of a highlighted line, unless it
    // is unset or equal to the first background.
    if (secondBackground && d.b2 != DCOL_CURRENT && d.b2 != d.bc) fg = colours[2];
    DISP_SetColors(fg, colours[1]);
  }

  void RestoreMode() const { LCD_SetDrawMode(wholeHighlight ? DISP_HighlightDrawMode() : DISP_NormalDrawMode()); }
  void RestoreScale() const { LCD_SetTextScale(d.zx ? d.zx : 16, d.zy ? d.zy : 16); }

  // Highlight, clip, cursor, font, colours, attribute and text scale of the line.
  void Begin(const LineRunState* rs) {
    touched = DISP_Page.touched_line == line && line >= 0;
    edited = DISP_Page.edit_mode && DISP_Page.edit_line == line;
    // Bit 0x02 highlights the whole line when it is selected in mode 1 or touched. Bit 0x08 does
    // so for touch alone, and not while the line is edited.
    if (d.fl & 0x02) {
      wholeHighlight = (DISP_Page.edit_mode == 1 && edited) || touched;
      secondBackground = wholeHighlight && !rs->is_button && !rs->is_bargraph;
    } else if ((d.fl & 0x08) && touched && !edited) {
      wholeHighlight = true;
    }
    // Removes the clip window that StartArea may have set for an earlier line; otherwise this one
    // could be cut off.
    LCD_SetClipWindow(nullptr, 0);
    LCD_ResetTextStyle();
    LCD_SetCursorPos(d.xp, d.yp);
    // The default is written into the definition because later steps compare ba with 10 directly.
    if (d.ba == 0) d.ba = 10;
    DISP_SelectFont(d.fn);
    SetColours();
    DISP_SetLineAttrModes(d.dm);
    RestoreMode();
    RestoreScale();
    LCD_GetGlyph(' ', nullptr, nullptr);
    DISP_UpdateBaseline();
  }

  // Dirty rectangle from the first cell or the box, and the cleared box.
  void StartArea() const {
    LCD_GetGlyph(' ', nullptr, nullptr);
    if (DISP_DirtyTracking) {
      DispDirtyRect& r = DISP_DirtyRect;
      // The limits are inclusive, and a missing side counts as one pixel. Without a box the area
      // starts as one character cell, which DrawText widens as it goes.
      if (d.wp > 0 || d.hp > 0)
        r = {d.xp, d.xp + std::max<int>(d.wp, 1) - 1, d.yp, d.yp + std::max<int>(d.hp, 1) - 1};
      else
        r = {d.xp, d.xp + S().zoomedCellWidth - 1, d.yp, d.yp + S().zoomedCellHeight - 1};
    }
    // Clearing the whole box removes digits of a longer earlier number, and the clip keeps the new
    // one inside it.
    if (g_fmt.Numeric && d.wp > 0 && d.hp > 0) {
      LCD_SetClipWindowXY(d.xp, d.yp, d.xp + d.wp - 1, d.yp + d.hp - 1);
      LCD_FillRectPattern(d.xp, d.yp, d.xp + d.wp - 1, d.yp + d.hp - 1, 0, 0);
    }
  }

  bool IsPlace(char c, bool atStart) {
    if (!valueField) return false;
    // A '0' right behind digit places ("##0") is a place too, as the value field's
    // analysis counts it: otherwise the last digit would never be shown.
    if (c == '0' && (atStart || prev == ' ' || prev == '=' || prev == ':' || placesSeen)) zeroPlaces = true;
    // With a floating-point value the separator is a place as well, because the digit buffer
    // contains its own point or comma that has to be consumed.
    return c == '*' || c == '#' || (c == '0' && zeroPlaces) ||
           (floatValue && (c == '.' || c == ',') && g_fmt.Decimals > 0 && !IsLetter(prev));
  }

  // The character a value place shows.
  char PlaceChar(char c) {
    // Once the buffer is used up, further places get blanks, which a '0' place turns back into
    // zeros.
    char ch = g_digits[digitPos] ? g_digits[digitPos] : ' ';
    if (g_digits[digitPos]) ++digitPos;
    const bool signLater = g_fmt.Sign && g_signAfterField;
    // The minus replaces the first character of the field. With "#00" and the digits "007" the
    // display shows "-07".
    if (firstPlace && g_sign == '-' && d.ba == 10 && (!g_fmt.Sign || signLater)) {
      ch = '-';
      // Cleared so that a sign place later in the text does not show the minus again.
      g_sign = 0;
    } else if (c == '#' && ch == '0' && leadingZeros) {
      // Leading zeros vanish at '#' places: "007" in "###" shows two blanks and a 7. The first
      // digit from 1 to 9 ends this.
      ch = ' ';
    } else if (c == '0' && ch == ' ') {
      ch = '0';
      leadingZeros = false;
    }
    if ((ch >= '1' && ch <= '9') || ch == '.' || ch == ',') leadingZeros = false;
    return ch;
  }

  // A pending pen touch of this line inside the current cell names the touched digit.
  void MapPen() {
    if (DISP_Page.pen_line != line || line < 0) return;
    const int x = S().cursorX, y = S().cursorY;
    if (DISP_Page.pen_x < x || DISP_Page.pen_x >= x + S().zoomedCellWidth || DISP_Page.pen_y < y ||
        DISP_Page.pen_y >= y + S().zoomedCellHeight)
      return;
    const int places = DISP_RunState(&DISP_CurLine)->digit_places;
    // Numbers count digits from the right, like the edit position: the second of 5 places is digit
    // 3. Strings count from the left.
    const int digit = stringValue ? placeIndex : places - 1 - placeIndex;
    if (placeIndex < places) DISP_Page.touched_digit = digit;
    // The touch is used up, so later cells do not claim it too.
    DISP_Page.pen_line = -1;
  }

  void DrawPlace(char c) {
    ++Cur();
    const bool digitPlace = c != '.' && c != ',';
    bool placeHighlight = false;
    // A line with bit 0x02 is already highlighted as a whole, so its single places are left alone.
    if (edited && !(d.fl & 0x02)) {
      if (DISP_Page.edit_mode == 1) placeHighlight = true;
      else if (DISP_Page.edit_mode == 2 && digitPlace) placeHighlight = --g_editCountdown == 0;
    }
    if (placeHighlight) LCD_SetDrawMode(DISP_HighlightDrawMode());
    // Has to run before placeIndex is advanced, since it needs the index of the current cell.
    MapPen();
    ++placeIndex;
    placesSeen = true;
    if (!w.valid) {
      // Without a valid value the picture character itself is shown, so "###" stays visible as a
      // placeholder.
      DISP_PutTextChar(0, uint8_t(c));
    } else {
      const char ch = PlaceChar(c);
      // String values may contain line breaks: a newline starts a new row, a carriage return is
      // dropped, and codes 0 and 255 become blanks.
      if (ch == '\n') DISP_NewLine(0);
      else if (ch == '\r') {}
      else DISP_PutTextChar(0, uint8_t(ch == 0 || uint8_t(ch) == 255 ? ' ' : ch));
    }
    firstPlace = false;
    if (placeHighlight) RestoreMode();
  }

  // The next element of an array range takes the next field of the picture.
  void NextArrayElement() {
    auto* ref = static_cast<ArrayRef*>(const_cast<void*>(w.array_ref));
    // Field state is reset for each element, because leading zeros and the place for the minus
    // start afresh in every field.
    ++arrayElement;
    placesSeen = false;
    digitPos = 0;
    firstPlace = true;
    leadingZeros = true;
    zeroPlaces = false;
    g_digits[0] = 0;
    // Past the end of the range the digit buffer stays empty, so the remaining '#' and '*' fields
    // come out blank.
    if (!ref || !Array_RefLinearToIndex(ref, arrayElement)) return;
    w.value = Array_RefReadValue(ref);
    w.int_value = ClampToInt(w.value);
    // The cursor already stands behind the blank, so the next field is parsed with its own width
    // and decimals.
    Fmt_ParseDisplayFormat(Cur(), 1, &g_fmt);
    DISP_FormatLineValue(&g_sign);
  }

  void ExtendByBox(int x1, int y1, int x2, int y2) { DISP_ExtendDirtyRectBy(x1, y1, x2, y2); }

  // Where an element fails: the backslash, and the text goes on after what was read.
  void Failed(const char* resume) {
    Cur() = resume;
    DISP_PutTextChar(0, '\\');
  }

  void DrawButton() {
    // Points at the backslash, which DrawEscape has stepped over; the argument parser starts from
    // there.
    const char* start = Cur() - 1;
    const bool pageLine = line >= 0 && line < 100;
    ButtonElement& b = pageLine ? DISP_LineButtons[line] : g_spareButton;
    // The spare record serves whichever line lies outside the page, so its old contents must go
    // before each use.
    if (&b == &g_spareButton) BTN_Init(&b, &d.xp);
    // A size the definition gives goes into the page's line, where touch finds it.
    b.geometry = pageLine ? &display_page.line[line].cmd.def.displ.xp : &d.xp;
    uint32_t colours[3];
    DISP_ResolveLineColors(&d, colours);
    b.text_colour = colours[0];
    b.fill_colour = colours[1];
    b.fill2_colour = d.b2 != d.bc ? colours[2] : colours[1];
    Cur() = start;
    if (!BTN_ParseArgs(&b)) return Failed(start + 3);
    kind = LK_BUTTON;
    // A button of the active group is highlighted as if touched; bit 0x10 turns both off.
    if (((b.group && b.group == DISP_ActiveButtonGroup) || touched) && !(d.fl & 0x10))
      LCD_SetDrawMode(DISP_HighlightDrawMode());
    const int x = S().cursorX, y = S().cursorY;
    BTN_Draw(line, &b);
    const int w = b.geometry[2], h = b.geometry[3];
    // Covers the button's box or the text drawn, whichever reaches further.
    ExtendByBox(x, y, std::max(x + w - 1, S().cursorX - 1), y + std::max<int>(h, S().zoomedCellHeight) - 1);
    RestoreMode();
    RestoreScale();
  }

  void DrawBargraph() {
    const char* start = Cur() - 1;
    BargraphElement& g = line >= 0 && line < 100 ? DISP_LineBargraphs[line] : g_spareBargraph;
    // A page line's record is set up once, when it has no geometry yet, and the spare one on each
    // use.
    if (&g == &g_spareBargraph || !g.geometry) BAR_Init(&g, &d.xp);
    g.x = S().cursorX, g.y = S().cursorY;
    Cur() = start;
    if (!BAR_ParseArgs(&g)) return Failed(start + 2);
    kind = LK_BARGRAPH;
    const int v = DISP_RunState(&DISP_CurLine)->var_index;
    // Without a range in the arguments the limits come from the variable; an expression has none
    // to offer.
    if (g.range_source == 0 && v >= 0 && v < MAX_NR_OF_VARIABLES) DISP_GetVariableRange(v, &g.minimum, &g.maximum);
    ExtendByBox(g.x, g.y, g.x + g.width - 1, g.y + g.height - 1);
    BAR_Draw(&g, &w);
    // Text behind the bar continues at its right edge.
    S().cursorX = int16_t(g.x + g.width);
    DISP_SelectFont(d.fn);
    RestoreScale();
  }

  void DrawCanvas() {
    const char* start = Cur();
    Cur() += 7;   // canvas(
    char name[48];
    int n = 0;
    // Reads at most 47 characters, leaving one for the terminator.
    while ((IsLetter(*Cur()) || (*Cur() >= '0' && *Cur() <= '9') || *Cur() == '_') && n < int(sizeof name) - 1)
      name[n++] = *Cur()++;
    name[n] = 0;
    Scan_AcceptCloseParen();
    const int x1 = S().cursorX, y1 = S().cursorY;
    // A canvas without a size extends from the cursor to the right or lower edge of the screen.
    const int x2 = d.wp > 0 ? x1 + d.wp - 1 : LCD_GetWidth() - 1, y2 = d.hp > 0 ? y1 + d.hp - 1 : LCD_GetHeight() - 1;
    const int drawn = SA_DrawCanvas(name, d.wp, d.hp, x1, y1, x2, y2);
    if (drawn < 0) return Failed(start);
    kind = LK_CANVAS;
    // Zero means the canvas was found but drew nothing, so its area is cleared. A negative result
    // is a failure, and the escape is shown as text.
    if (!drawn) LCD_FillRectPattern(x1, y1, x2, y2, 0, 0);
    ExtendByBox(x1, y1, x2, y2);
    S().cursorX = int16_t(x2 + 1);
  }

  void DrawDiagram() {
    // Diagrams record their rectangle per page line, so a line outside 0 to 99 shows just the
    // backslash.
    if (line < 0 || line > 99) return DISP_PutTextChar(0, '\\');
    const char* start = Cur() - 1;
    const int v = DISP_RunState(&DISP_CurLine)->var_index;
    const bool variable = v >= 0 && v < MAX_NR_OF_VARIABLES;
    // The rings sample the line's own value, not the shared work copy.
    const void* element = variable ? static_cast<const void*>(&APPL_VarValues()[v].scaled_double)
                                   : static_cast<const void*>(&DISP_LineValues[line].value);
    Cur() = start;
    if (!DIA_ParseDefinition(&DISP_Diagram, DIA_Channels, S().cursorX, variable ? 3 : 19, element, d.vn, d.hp, d.wp,
                             S().cursorY))
      return Failed(start + 4);
    kind = LK_DIAGRAM;
    uint32_t colours[3];
    DISP_ResolveLineColors(&d, colours);
    DIA_TakeLineColours(&DISP_Diagram, DIA_Channels, colours[0], colours[1]);
    DiagramRect* part = DIA_LastPartRect(&DISP_Diagram);
    DISP_LineElement[line] = part;
    const DiagramRect& b = DISP_Diagram.bounds;
    // The diagram's right and lower bounds are exclusive, hence one less for the last pixel.
    DISP_LastRect = {b.x1, b.y1, b.x2 - 1, b.y2 - 1};
    if (DISP_DirtyTracking) DISP_SetDirtyRect();
    S().cursorX = int16_t(b.x2);
    DISP_SelectFont(d.fn);
    RestoreScale();
  }

  bool ForceElement() const {
    return DISP_Page.full_redraw_running || (d.fl & 0x04) || (display_page.hdr.fl & PG_ALWAYS_REDRAW);
  }

  void DrawEscape() {
    ++Cur();
    // An element starts with the line's own colours, whatever was set earlier in the text.
    SetColours();
    const char* p = Cur();
    const char e = *p;
    // These characters have a meaning in pictures; behind a backslash they are shown as they are.
    if (e == '*' || e == '#' || e == '0' || e == '+' || e == '-' || e == '\\') {
      ++Cur();
      DISP_PutTextChar(0, uint8_t(e));
    } else if (std::strncmp(p, "bt", 2) == 0) {
      DrawButton();
    } else if (std::strncmp(p, "b(", 2) == 0 || std::strncmp(p, "ba(", 3) == 0 || std::strncmp(p, "bar(", 4) == 0) {
      DrawBargraph();
    } else if (std::strncmp(p, "canvas(", 7) == 0) {
      DrawCanvas();
    } else if (std::strncmp(p, "dia", 3) == 0) {
      DrawDiagram();
    } else if (std::strncmp(p, "meter(", 6) == 0) {
      Cur() = p + 6;
      DISP_DrawMeterLine(line, ForceElement(), float(w.value));
      kind = LK_METER;
    } else if (std::strncmp(p, "script", 6) == 0) {
      Cur() += 6;
      DISP_DrawScriptLine(line, wholeHighlight);
    } else if (std::strncmp(p, "table(", 6) == 0) {
      Cur() = p + 6;
      DISP_DrawTableLine(line, ForceElement());
      kind = LK_TABLE;
    } else {
      DISP_RenderEscape(0, line, encoding, wholeHighlight);
    }
  }

  void DrawOther(char c) {
    if (valueField && w.valid && (c == '+' || c == '-') && g_sign) {
      // The first '+' or '-' takes the pending sign. After that g_sign is 0 and further ones are
      // plain text.
      ++Cur();
      DISP_PutTextChar(0, uint8_t(g_sign));
      g_sign = 0;
      return;
    }
    // Must be read before the cursor moves on, as it decides below whether a field begins right
    // here.
    const char next = Cur()[1];
    const bool nextIsPlace = next == '*' || next == '#' || (next == '0' && (c == ' ' || c == '=' || c == ':'));
    uint32_t code;
    if (uint8_t(c) >= 0x80 && encoding == ENC_CP1252) {
      code = Cp1252ToCp850Char(uint8_t(c));
      ++Cur();
    } else {
      code = DISP_NextTextChar(&Cur(), encoding);
    }
    DISP_PutTextChar(0, code);
    // For an integer the separator is plain text, yet zeros behind it count: 5 in "##.##" has the
    // digits "0005" and shows ".05" after two blanks.
    if (c == '.' || c == ',') leadingZeros = false;
    if (arrayField && c == ' ' && placesSeen) NextArrayElement();
    // A number that fills its field gets its sign in front of the field.
    if (valueField && w.valid && nextIsPlace && g_sign == '-' && !g_fmt.Sign && d.ba == 10 &&
        g_digits[0] >= '1' && g_digits[0] <= '9') {
      // "U=###" with -123 becomes "U=-123". With -7 the digits begin with a 0, so PlaceChar puts
      // the minus inside the field instead.
      DISP_PutTextChar(0, '-');
      g_sign = 0;
    }
  }

  void DrawTag() {
    ++Cur();
    // A '<' that starts no known tag is drawn as an ordinary character.
    if (!DISP_ParseTag(0)) DISP_PutTextChar(0, '<');
  }

  void DrawText() {
    const char* saved = Cur();
    Cur() = g_lineText;
    // Each branch has to move the cursor forward, or the loop would not end.
    while (uint8_t(*Cur()) >= 0x20) {
      const char c = *Cur();
      if (IsPlace(c, Cur() == g_lineText))
        DrawPlace(c);
      else if (c == '\\')
        DrawEscape();
      else if (c == '<')
        DrawTag();
      else
        DrawOther(c);
      prev = c;
      if (DISP_DirtyTracking) {
        // The right edge only grows, so a jump back to the left does not shrink the area.
        DISP_DirtyRect.x2 = std::max<int32_t>(DISP_DirtyRect.x2, S().cursorX - 1);
        DISP_DirtyRect.y2 = std::max<int32_t>(DISP_DirtyRect.y2, S().cursorY + S().zoomedCellHeight - 1);
      }
    }
    Cur() = saved;
  }
};

}  // namespace

int DISP_DrawDisplayLine(int line) {
  EEP_DisplDef& d = DISP_CurLine.cmd.def.displ;
  const LineRunState* rs = DISP_RunState(&DISP_CurLine);
  LineDrawer drawer{line, d, DISP_WorkValue};
  drawer.kind = DISP_ClassifyLine(d.fs, 1);
  // Cleared before drawing, so a digit found afterwards belongs to this line.
  DISP_Page.touched_digit = -1;
  drawer.Begin(rs);
  LineValue& w = DISP_WorkValue;
  const int32_t v = rs->var_index;
  if (v >= 0 && v < MAX_NR_OF_VARIABLES && APPL_VarDefs()[v].SDO_Data_Type == 9) w.type = 3;
  if (v == VIDX_EXPRESSION && d.ar == 0) drawer.edited = false;
  if (w.array_ref) drawer.arrayField = true, drawer.edited = false;
  // The first element is loaded before the text is prepared, because the digits are formatted
  // there.
  if (drawer.arrayField && Array_RefLinearToIndex(static_cast<ArrayRef*>(const_cast<void*>(w.array_ref)), 0)) {
    w.value = Array_RefReadValue(static_cast<ArrayRef*>(const_cast<void*>(w.array_ref)));
    w.int_value = ClampToInt(w.value);
  }
  if (!DISP_PrepareLineText(line, 1, &drawer.encoding)) return LK_PANEL;
  if (d.ba != 10) g_sign = 0;
  // Two leading 0xFF bytes mark a line whose text is not drawn.
  if (uint8_t(g_lineText[0]) == 0xFF && uint8_t(g_lineText[1]) == 0xFF) return drawer.kind;
  // Comes after the text is prepared, since clearing the box depends on the parsed picture.
  drawer.StartArea();
  drawer.valueField = !g_noPicture && ((w.type >= 1 && w.type <= 7) || w.type == 10);
  drawer.floatValue = w.type == 2 || w.type == 10;
  drawer.stringValue = v == VIDX_STRING_EXPR || w.type == 3;
  if (drawer.valueField) ADC_PollChannels();
  drawer.DrawText();
  w.drawn_int = w.int_value;
  DISP_DirtyTracking = 0;
  // A touch that hit none of the digit places is dropped here.
  if (DISP_Page.pen_line == line) DISP_Page.pen_line = -1;
  return drawer.kind;
}

int DISP_DrawTableLine(int line, int force) {
  EEP_DisplDef& d = DISP_CurLine.cmd.def.displ;
  const char* cursor = Cur();
  // the first argument names the tTable variable (it may be empty)
  char name[TABLE_NAME_SIZE] = "";
  KeyArgs_Text(&cursor, name, sizeof name);
  TableElement* table = TABLE_FindScriptTable(name);
  // An unknown or empty name still gets a table through the spare record.
  if (!table) table = TABLE_SpareRecord();
  if (!table) return LK_TABLE;
  // A record without the tag has not been initialised yet, and its fields cannot be compared.
  if (table->tag != TABLE_TAG) TABLE_Init(table, nullptr);
  // A change of position, size or name forces a new layout; otherwise widths and visible counts
  // carry over.
  const bool moved = table->x != uint16_t(d.xp) || table->y != uint16_t(d.yp) || table->width != d.wp ||
                     table->height != d.hp || std::strcmp(table->name, name) != 0;
  if (moved) {
    table->x = uint16_t(d.xp), table->y = uint16_t(d.yp), table->width = d.wp, table->height = d.hp;
    StrCopyBounded(table->name, name, sizeof table->name);
    // everything is laid out again
    table->cellWidth = table->cellHeight = 0;
    table->visibleRows = table->visibleColumns = 0;
    table->computedWidths[0] = -1;
  }
  // Set on each draw, because the address refers to the line currently loaded in DISP_CurLine.
  table->geometry = TA_FromPtr(&d.xp);
  if (KeyArgs_Skip(&cursor) == ',') ++cursor;
  TABLE_ParseArgs(&cursor, table, moved || TABLE_PageEnteredNotice);
  Cur() = cursor;
  // The order matters: source and handlers are settled before measuring, and rows are laid out
  // from those measurements.
  TABLE_ResolveDataSource(table);
  TABLE_BindHandlers(table);
  TABLE_InitMetrics(table);
  TABLE_LayoutRows(table);
  // the renderer cleared the line's box: the table draws everything
  table->redraw = TRD_ALL;
  (void)force;
  DISP_ExtendDirtyRectBy(table->x, table->y, table->x + table->width - 1, table->y + table->height - 1);
  TABLE_Draw(line, table);
  return LK_TABLE;
}

int DISP_DrawMeterLine(int line, int force, float value) {
  MeterElement& meter = g_meter;
  EEP_DisplDef& d = DISP_CurLine.cmd.def.displ;
  // Starts from the line's geometry, which the arguments parsed next may refine; the dirty area is
  // therefore extended after parsing.
  METER_Init(&meter, &d.xp);
  const char* cursor = Cur();
  METER_ParseArgs(&cursor, &meter);
  Cur() = cursor;
  DISP_ExtendDirtyRectBy(meter.x, meter.y, meter.x + meter.width - 1, meter.y + meter.height - 1);
  if (force) meter.redraw = -1;
  METER_Draw(&meter, value);
  (void)line;
  return LK_METER;
}

int DISP_FormatFloatField(int decimals, int width, int flags, int size, char* buffer, double value) {
  // Room is required for the width, a decimal point and two more characters: width 8 with 2
  // decimals needs 11 bytes, otherwise nothing is written.
  if (!buffer || size < width + (decimals > 0 ? 1 : 0) + 2) return 0;
  char* const savedOut = Intp->OutPtr;
  Fmt_SetOutput(buffer, size);
  Fmt_Float(width, decimals, flags, value);
  // The length is taken from the output pointer before that is set back to the interpreter's
  // buffer.
  const int written = int(Intp->OutPtr - buffer);
  Intp->OutPtr = savedOut;
  return written;
}

int DISP_ParseFloatText(const char* text, int length, double* value) {
  if (!text || length <= 0) return 0;
  char copy[64];
  // The copy ends the text after length characters, so the scanner cannot read on into what
  // follows. At most 63 characters are considered.
  StrCopyBounded(copy, text, std::min<int>(length + 1, sizeof copy));
  const char* saved = Cur();
  Cur() = copy;
  const double v = Scan_ParseFloat();
  if (value) *value = v;
  // The number of characters consumed tells the caller where the number ended.
  const int used = int(Cur() - copy);
  Cur() = saved;
  return used;
}

// The returned text is the shared buffer and changes with the next line prepared; the same goes
// for the digits.
const char* DISP_LineText() { return g_lineText; }
const char* DISP_DigitBuffer() { return g_digits; }

void DISP_ResetLineState() {
  // Also wipes the peaks and their hold counts, so tracking starts again from 0.
  std::memset(DISP_LineValues, 0, sizeof DISP_LineValues);
  g_lineText[0] = g_digits[0] = 0;
  g_fmt = FmtPicture{};
  g_sign = 0;
  g_signAfterField = false;
  g_noPicture = false;
  g_editCountdown = 127;
  g_spareButton = ButtonElement{};
  g_spareBargraph = BargraphElement{};
  g_meter = MeterElement{};
}
