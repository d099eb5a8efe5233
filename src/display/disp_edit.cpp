/*
 * Moves the selection between display lines, changes the selected line's value by steps or typed
 * keys, and commits it to a variable or an assignable expression, in place or through the
 * on-screen keyboard. The state shared by these steps is DISP_Page (line, mode, cursor position,
 * type) and DISP_EditBuffer for text. Selecting a variable's line in mode 2 sets its hold bit, and
 * DISP_EditKey and DISP_EditCommitValue refuse a variable without it, so selection comes first. A
 * numeric key passes from GetSource through a stepping or typing helper to ClampToLimits and
 * Store, whereas text is changed directly in the buffer. Leaving mode 2 sends the end event,
 * releases the holds and closes the keyboard.
 */
#include "display/disp_edit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "devices/vkbd.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/disp_table.h"
#include "model/appl_data.h"
#include "base/code_pages.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "model/appl_calls.h"
#include "model/appl_loop_state.h"
#include "model/display_var_state.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

char DISP_EditBuffer[130];
// Both zero, or a minimum not below the maximum, means that no limits apply.
double DISP_EditValueMin = 0, DISP_EditValueMax = 0;

namespace {

// Leaves room in the 130-byte buffer for the terminator that EditText writes one place behind the
// last character.
constexpr int kMaxEditLength = 127;
constexpr int32_t kWmChar = 0x102, kWmCommand = 0x111;

// The line the on-screen keyboard is open for, -1 while there is none.
int g_keyboardLine = -1;
char g_title[40];
char g_text[1028];

XutCommand& Line(int n) { return display_page.line[n]; }
EEP_DisplDef& Displ(int n) { return Line(n).cmd.def.displ; }
LineRunState* Run(int n) { return DISP_RunState(&Line(n)); }
bool IsDisplayLine(int n) { return Line(n).cmd.kind == CMD_DISPLAY_LINE; }
bool IsVariable(int32_t ref) { return ref >= 0 && ref < MAX_NR_OF_VARIABLES; }
bool UnsignedType(int type) { return type >= 5 && type <= 7; }
// A base outside 2..36 counts as decimal, so an unset 0 works as 10.
int Base(const EEP_DisplDef& d) { return d.ba >= 2 && d.ba <= 36 ? d.ba : 10; }
bool TextField() { return DISP_Page.edit_type == 9; }

int EditLength() { return StrLenBounded(DISP_EditBuffer, kMaxEditLength); }

// Clears the hold bit of every variable.
void ReleaseHeldVariables() { APPL_ClearVarUpdateFlags(); }

void SendControlEvent(int type, int line) {
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE) return;
  // A line without a control id has nobody to address, so its event is dropped.
  const int32_t id = DISP_LineControlId(line);
  if (id) APPL_HandleEventMessage(type, id, 0, 0);
}

// ---- the text character ring ----

constexpr char kRing[] = " _ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.+-";
constexpr int kRingSize = sizeof kRing - 1;

uint8_t StepCharacter(uint8_t c, int delta) {
  // Tested before the search, because strchr would find the ring's own terminator for 0 and give
  // an index behind the last character.
  if (c == 0) return ' ';
  const char* at = std::strchr(kRing, c);
  if (at) {
    const int i = int(at - kRing);
    // Stepping down adds the ring size less one instead of subtracting, which keeps the operand of
    // % from going negative: a space steps down to '-', and '-' steps up to a space.
    return uint8_t(kRing[(i + (delta > 0 ? 1 : kRingSize - 1)) % kRingSize]);
  }
  // Characters outside the ring move by code. Upwards they run to 255, downwards a result above
  // 126 becomes a space, so 200 steps up to 201 but down to a space.
  const int next = delta > 0 ? c + 1 : c - 1;
  return next < 32 || next > (delta > 0 ? 255 : 126) ? uint8_t(' ') : uint8_t(next);
}

// ---- the value being edited ----

struct EditSource {
  // The line's var_index: a variable number or one of the VIDX_ codes for expressions.
  int32_t ref;
  int var;            // the variable, -1 for an expression line
  bool text, isUnsigned;
  int valueType;      // of the line's value record: 1 integer, 2 float, 10 double, 3 string
  // For unsigned types this holds the same 32 bits, to be read as uint32_t.
  int32_t i32;
  double dbl;
};

bool GetSource(int line, EditSource* s) {
  const int32_t ref = Run(line)->var_index;
  const LineValue& rec = DISP_LineValues[line];
  *s = EditSource{ref, -1, false, false, rec.type, rec.int_value, rec.value};
  if (IsVariable(ref)) {
    const EEP_VarDef& def = APPL_VarDefs()[ref];
    const VarVals& vv = APPL_VarValues()[ref];
    // Without the hold bit the variable has not been selected for editing in mode 2, and the key
    // is refused.
    if (!(vv.flags & VV_HELD_BY_EDIT)) return false;
    s->var = ref;
    s->isUnsigned = UnsignedType(def.SDO_Data_Type);
    s->text = def.SDO_Data_Type == 9;
    if (vv.valid) {
      s->i32 = vv.scaled_int;
      // The cast to uint32_t makes the stored bits of -1 count as 4294967295 for an unsigned
      // variable.
      s->dbl = def.SDO_Data_Type == 8 ? vv.scaled_double : s->isUnsigned ? double(uint32_t(vv.scaled_int)) : vv.scaled_int;
    } else {
      // A variable that has no valid value yet is edited starting from its default.
      s->dbl = def.DefaultValue;
      s->i32 = DoubleToInt32(def.DefaultValue);
    }
    return true;
  }
  if (ref == VIDX_EXPRESSION) {
    s->text = rec.type == 3;
    s->isUnsigned = rec.type >= 4 && rec.type <= 7;
    return true;
  }
  // The text of a string expression lives in DISP_EditBuffer, so no number is needed here.
  if (ref == VIDX_STRING_EXPR) {
    s->text = true;
    return true;
  }
  return false;
}

void EditText(int line, int delta, int key) {
  int n = EditLength();
  // A cursor behind the text is pulled to its end, so the next character is appended without a
  // gap.
  if (DISP_Page.edit_pos > n) DISP_Page.edit_pos = uint8_t(n);
  DISP_EditBuffer[n] = 0;
  const int at = std::min<int>(DISP_Page.edit_pos, kMaxEditLength);
  uint8_t c = uint8_t(DISP_EditBuffer[at]);
  if (delta == 0) {
    // Key 0 cuts the text at the cursor; other keys outside 32..127 leave the character as it is.
    // The cursor itself does not move.
    if (key == 0 || (key >= 32 && key <= 127)) c = uint8_t(key);
  } else {
    c = StepCharacter(c, delta);
  }
  DISP_EditBuffer[at] = char(c);
  // The new character has overwritten the terminator, so another one goes behind it.
  if (at == n) DISP_EditBuffer[at + 1] = 0;
  LineValue& rec = DISP_LineValues[line];
  rec.type = 3;
  rec.changed = 1;
}

// base^position wrapped to 64 bits (the sum is wrapped to 32 bits anyway).
uint64_t PlaceValue(int base, int position) {
  uint64_t v = 1;
  for (int i = 0; i < position; ++i) v *= uint64_t(base);
  return v;
}

// Added as unsigned because signed overflow is undefined: 2147483647 plus 1 wraps to -2147483648.
int32_t WrapAdd(int32_t a, uint64_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

void StepNumber(EditSource& s, const EEP_DisplDef& d, const LineRunState* rs, int delta) {
  const int position = DISP_Page.edit_pos;
  if (s.valueType == 2 || s.valueType == 10) {
    // The cursor counts digit places from the right and skips the point, so the decimals are
    // divided out again. With two decimals, position 3 and delta 1, the step is 1000 * 0.01 = 10,
    // and 12.34 becomes 22.34.
    double step = delta;
    for (int i = 0; i < position; ++i) step *= Base(d);
    for (int i = 0; i < rs->decimals; ++i) step *= 0.1;
    s.dbl += step;
    s.i32 = DoubleToInt32(s.dbl);
    return;
  }
  // A negative delta turns into a huge unsigned factor, but its low 32 bits still subtract: -1 at
  // position 2 takes 100 away in base 10.
  s.i32 = WrapAdd(s.i32, uint64_t(int64_t(delta)) * PlaceValue(Base(d), position));
  s.dbl = s.isUnsigned ? double(uint32_t(s.i32)) : double(s.i32);
}

// A key typed into an integer field: the digit replaces the one under the cursor.
void TypeIntoInteger(EditSource& s, const EEP_DisplDef& d, int key) {
  const int base = Base(d);
  char text[40];
  const bool negative = !s.isUnsigned && s.i32 < 0;
  text[0] = s.isUnsigned ? '0' : negative ? '-' : '+';
  // Negated as unsigned, so that -2147483648 gets its magnitude too.
  const uint32_t magnitude = negative ? 0u - uint32_t(s.i32) : uint32_t(s.i32);
  FormatUnsignedInRadix(magnitude, text + 1, base, '0', 32);
  if (key != '.' && key != ',' && DISP_Page.edit_pos < 32) {
    // Place 0 is the last of 32 digits, text[32]. With 1234, the cursor at place 2 and key '7',
    // text[30] changes from '2' to '7', giving 1734, and the cursor goes on to the next digit on
    // the right.
    text[1 + 31 - DISP_Page.edit_pos] = char(key);
    --DISP_Page.edit_pos;
  }
  ScanCursorGuard cursor;
  // The interpreter's scanner does the parsing. Its pointer now aims at a local buffer that is
  // gone once this function returns.
  Intp->ScanPtr = text;
  if (s.isUnsigned) {
    Scan_AcceptChar('+');
    s.i32 = int32_t(Scan_ParseUnsigned(base));
  } else {
    s.i32 = Scan_ParseInteger(base == 2 ? EF_BIN : base == 16 ? EF_HEX : 0);
  }
  s.dbl = s.isUnsigned ? double(uint32_t(s.i32)) : double(s.i32);
}

// A key typed into a float field, by the decimal-point rules.
void TypeIntoFloat(EditSource& s, const LineRunState* rs, int key) {
  const int width = rs->digit_places, decimals = rs->decimals;
  char text[300];
  // The field's places and its point, with the sign in front ("+0012.34").
  if (!DISP_FormatFloatField(decimals, width + (decimals > 0 ? 1 : 0), 0x11, sizeof text, text, double(float(s.dbl))))
    return;
  const int L = StrLenBounded(text, sizeof text);
  int p = DISP_Page.edit_pos;
  if (L > width + 2) p += L - width - 2;
  if (key == '+') {
    text[0] = '+';
  } else if (key == '.' || key == ',') {
    char* sep = std::strchr(text, '.');
    if (!sep) sep = std::strchr(text, ',');
    // With the cursor among the decimals, the point is removed and the text cut behind the
    // cursor's digit: "+0012.34" with the cursor on the 3 becomes "+00123".
    if (sep && p < decimals) {
      std::memmove(sep, sep + 1, std::strlen(sep + 1) + 1);
      const int keep = L - p - 1;
      if (keep >= 0 && keep < int(sizeof text)) text[keep] = 0;
    } else if (sep) {
      // Left of the decimals, the old point and all behind it turn to zeros, and the new point
      // replaces the cursor's digit: "+0012.34" with the cursor on the 2 becomes "+001.000".
      for (char* c = sep; *c; ++c) *c = '0';
      if (p + 1 < L && L - p - 2 >= 0) text[L - p - 2] = '.';
    }
    // Typing goes on at the first decimal.
    DISP_Page.edit_pos = uint8_t(decimals > 0 ? decimals - 1 : 0);
  } else {
    // Turns the cursor place into a text index. Places left of the point need one more step to
    // jump over it: in "+0012.34" place 1 is index 6, the 3, and place 2 is index 4, the 2.
    int at = -1;
    if (decimals > 0) {
      if (p < decimals && p < L) at = L - p - 1;
      else if (p >= decimals && p + 1 < L) at = L - p - 2;
    } else if (p < L) {
      at = L - p - 1;
    }
    if (at >= 0) {
      text[at] = char(key);
      --DISP_Page.edit_pos;
    }
  }
  double value = 0;
  DISP_ParseFloatText(text, StrLenBounded(text, sizeof text), &value);
  s.dbl = value;
  s.i32 = DoubleToInt32(value);
}

void ClampToLimits(EditSource& s) {
  const double lo = DISP_EditValueMin, hi = DISP_EditValueMax;
  if ((lo == 0 && hi == 0) || !(lo < hi)) return;
  if (s.isUnsigned) {
    // Goes through 64 bits because an upper limit such as 4294967295 does not fit into int32_t.
    // Wrapping to 32 bits can swap the order of the two, and std::clamp needs them ascending,
    // hence min and max below.
    const uint32_t ulo = uint32_t(DoubleToInt64(lo)), uhi = uint32_t(DoubleToInt64(hi));
    s.i32 = int32_t(std::clamp(uint32_t(s.i32), std::min(ulo, uhi), std::max(ulo, uhi)));
  } else {
    s.i32 = std::clamp(s.i32, DoubleToInt32(lo), DoubleToInt32(hi));
  }
  s.dbl = std::clamp(s.dbl, lo, hi);
}

bool Store(int line, const EditSource& s) {
  // An expression's value stays in the line's record until DISP_EditCommitValue assigns it.
  if (s.ref == VIDX_EXPRESSION) {
    LineValue& rec = DISP_LineValues[line];
    rec.int_value = s.i32;
    rec.value = s.dbl;
    return true;
  }
  if (s.var < 0) return false;
  VarVals& vv = APPL_VarValues()[s.var];
  const int type = APPL_VarDefs()[s.var].SDO_Data_Type;
  vv.scaled_int = s.i32;
  // For type 8 the double is the master and the integer derived from it; for the other types it is
  // the other way round.
  if (type == 8) {
    vv.scaled_double = s.dbl;
    vv.scaled_int = DoubleToInt32(s.dbl);
  } else {
    vv.scaled_double = s.isUnsigned ? double(uint32_t(s.i32)) : double(s.i32);
  }
  vv.valid = 1;
  APPL_MarkVarLinesChanged(s.var);
  return true;
}

// Commits a keyboard edit into the line's variable.
void CommitKeyboardText(int line) {
  const int var = Run(line)->var_index;
  // Lines showing the variable are marked just when the text really changed it.
  if (DISP_SetVarFromText(DISP_EditBuffer, var)) APPL_MarkVarLinesChanged(var);
}

}  // namespace

// ---- selection ----

int DISP_IsLineSelectable(int line) {
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE || !IsDisplayLine(line)) return 0;
  // Bit 0x02 makes a line selectable as a whole; otherwise it needs a value field. DISP_SelectLine
  // is stricter and also wants ar set for such a field.
  return (Displ(line).fl & 0x02) || Run(line)->digit_places != 0 ? 1 : 0;
}

int DISP_SelectLine(int line) {
  const int oldMode = DISP_Page.edit_mode, oldLine = DISP_Page.edit_line;
  // Sent ahead of the checks below, so the script hears of the end even when the new line is then
  // refused.
  if (oldMode == 2 && line != oldLine) DISP_SendEndEdit(oldLine);
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE || line >= DISP_LineLimit() || !IsDisplayLine(line)) return 0;
  // All holds go before a new one is set further down, so no more than the selected variable stays
  // held.
  ReleaseHeldVariables();
  const EEP_DisplDef& d = Displ(line);
  LineRunState* rs = Run(line);
  // The old line number may lie outside the page, and then its definition must not be read.
  const bool oldValid = oldLine < MAX_COMMANDS_PER_PAGE;
  const bool changes = line != oldLine;
  int result = 0;
  if (d.fl & 0x02) {
    if (oldValid) DISP_MarkLineDirty(oldLine);
    DISP_MarkLineDirty(line);
    DISP_Page.edit_line = uint8_t(line);
    result = 1;
  } else if (rs->kind == 6) {
    // A table decides itself: it gets a focus message, and its answer becomes the result.
    DISP_Page.edit_line = uint8_t(line);
    SysMessage focus{};
    focus.type = 7;
    focus.param1 = DISP_LineControlId(line);
    result = TABLE_TouchEvent(line, &focus) ? 1 : 0;
  } else if (rs->digit_places) {
    if (oldValid && ((Run(oldLine)->digit_places && Displ(oldLine).ar) || (Displ(oldLine).fl & 0x02)))
      DISP_MarkLineDirty(oldLine);
    DISP_MarkLineDirty(line);
    if (d.ar) {
      // Brings the cursor back into the field, which MoveEditCursor counts on: with 5 places,
      // position 5 becomes 4.
      if (DISP_Page.edit_pos >= rs->digit_places) DISP_Page.edit_pos = uint8_t(rs->digit_places - 1);
      const int32_t ref = rs->var_index;
      if (ref == VIDX_EXPRESSION) {
        // The buffer is emptied on a change of line but kept on reselection, because cursor moves
        // reselect the line in the middle of typing.
        if (changes) DISP_Page.edit_type = 0, DISP_EditBuffer[0] = 0;
        result = 1;
      } else if (ref == VIDX_STRING_EXPR) {
        DISP_Page.edit_type = 9;
        if (changes) DISP_EditBuffer[0] = 0;
        result = 1;
      } else if (IsVariable(ref)) {
        const EEP_VarDef& def = APPL_VarDefs()[ref];
        VarVals& vv = APPL_VarValues()[ref];
        if (changes) DISP_EditBuffer[0] = 0;
        // Variables bring their own limits; the two expression cases above leave the limits as
        // they were set.
        DISP_EditValueMin = def.MinValue, DISP_EditValueMax = def.MaxValue;
        DISP_Page.edit_type = def.SDO_Data_Type;
        // Depends on the mode already stored, so DISP_SetSelectMode has to write edit_mode before
        // it selects.
        if (DISP_Page.edit_mode == 2) vv.flags |= VV_HELD_BY_EDIT;
        vv.flags &= uint8_t(~(VV_READ_REQUEST | VV_READING));
        vv.received = 0;
        result = 1;
      }
      if (result) DISP_Page.edit_line = uint8_t(line);
    }
  }
  if (result == 1 && ApplPageWork.pressed_line >= 0) APPL_SetLineButtonState(ApplPageWork.pressed_line, 1, 0, 0, 0);
  // Reselecting the same line in mode 2 sends no event, so cursor moves stay silent for scripts.
  if (DISP_Page.edit_mode == 2 && (oldMode != 2 || DISP_Page.edit_line != oldLine)) DISP_SendBeginEdit(DISP_Page.edit_line);
  return result;
}

int DISP_FindSelectableLine(int direction) {
  const int limit = DISP_LineLimit();
  const bool wrap = display_page.hdr.fl & PG_CIRCULAR_WRAP;
  int candidate = DISP_Page.edit_line;
  for (int n = 1; n <= MAX_COMMANDS_PER_PAGE; ++n) {
    candidate += direction;
    if (candidate >= limit) {
      if (!wrap) return 0;
      candidate = 0;
    } else if (candidate < 0) {
      if (!wrap) return 0;
      candidate = std::min(limit, MAX_COMMANDS_PER_PAGE) - 1;
    }
    if (DISP_SelectLine(candidate)) return n < MAX_COMMANDS_PER_PAGE ? 1 : 0;
  }
  return 0;
}

int DISP_SetSelectMode(int mode) {
  const int old = DISP_Page.edit_mode;
  // The end event goes out first, while edit_line still names the line that was edited.
  if (old == 2 && mode != 2) DISP_SendEndEdit(DISP_Page.edit_line);
  if (old == 2 || mode == 0) ReleaseHeldVariables();
  // Closing here commits nothing; text not yet confirmed in the keyboard is dropped.
  if (old == 2 && mode != 2) DISP_CloseEditKeyboard();
  if (old != 2 && mode == 2) DISP_BeginLineEdit(DISP_Page.edit_line);
  DISP_Page.edit_mode = uint8_t(mode);
  // While the keyboard has the focus, the encoder mode is left alone.
  if (GUI_GetFocus() != &VKBD_Keyboard.window) {
    if (mode == 1) KEY_SetEncoderMode(2);
    else if (mode == 2) KEY_SetEncoderMode(3);
  }
  if (DISP_IsLineSelectable(DISP_Page.edit_line)) DISP_MarkLineDirty(DISP_Page.edit_line);
  if (mode == 1 || mode == 2) {
    // If the current line refuses, the next willing one is taken; without one the mode falls back
    // to 0. The old number is kept because DISP_SelectLine, seeing mode 2 already set, reports a
    // begin for a changed line alone.
    const int before = DISP_Page.edit_line;
    if (!DISP_SelectLine(before) && !DISP_FindSelectableLine(+1)) {
      DISP_Page.edit_mode = 0;
      return 0;
    }
    // Selecting another line in mode 2 has told the script already.
    if (mode == 2 && old != 2 && DISP_Page.edit_line == before) DISP_SendBeginEdit(DISP_Page.edit_line);
  }
  return 1;
}

void DISP_SendBeginEdit(int line) { SendControlEvent(EV_BEGIN_EDIT, line); }
void DISP_SendEndEdit(int line) { SendControlEvent(EV_END_EDIT, line); }

// ---- the virtual keyboard ----

int DISP_BeginLineEdit(int line) {
  if (g_keyboardLine >= 0 && g_keyboardLine != line) DISP_CloseEditKeyboard();
  if (line < 0 || line >= MAX_COMMANDS_PER_PAGE || !IsDisplayLine(line)) return 0;
  const EEP_DisplDef& d = Displ(line);
  const LineRunState* rs = Run(line);
  const int var = rs->var_index;
  // The keyboard serves variables with an editable value field and bit 0x20 set; expression lines
  // are edited in place.
  if (!IsVariable(var) || !rs->digit_places || !d.ar || !(d.fl & 0x20)) return 0;
  g_title[0] = DISP_EditBuffer[0] = g_text[0] = 0;
  DISP_CurLine = Line(line);
  DISP_CurLineNr = line;
  g_keyboardLine = line;
  DISP_FetchLineValue(line);
  DISP_WorkValue = DISP_LineValues[line];
  int encoding = 0;
  const uint8_t mode = DISP_Page.edit_mode;
  // The text is prepared as in mode 2, which DISP_SetSelectMode stores only after this call, so
  // the mode is switched for the moment and then put back.
  DISP_Page.edit_mode = 2;
  DISP_PrepareLineText(line, 0, &encoding);
  DISP_Page.edit_mode = mode;
  StrCopyBounded(g_text, DISP_LineText(), sizeof g_text);
  char sign = 0;
  const int type = APPL_VarDefs()[var].SDO_Data_Type;
  if (type == 9) {
    StrCopyBounded(DISP_EditBuffer, APPL_GetVarText(var), kMaxEditLength + 1);
  } else {
    DISP_FormatLineValue(&sign);
    // The sign comes apart from the digits and is put in front again, at the cost of one character
    // of the copy limit.
    const bool negative = sign == '-';
    if (negative) DISP_EditBuffer[0] = '-';
    StrCopyBounded(DISP_EditBuffer + (negative ? 1 : 0), DISP_DigitBuffer(), kMaxEditLength + (negative ? 0 : 1));
  }
  // Room for the field or the present digits, whichever is longer: 5 places and the value -123456
  // give 6 + 1 = 7. The cap of 129 plus the terminator is exactly the buffer size.
  const int places = std::max<int>(rs->digit_places, StrLenBounded(DISP_DigitBuffer(), 130));
  const int length = std::min(places + (sign == '-' ? 1 : 0), 129);
  if (UnsignedType(type)) VKBD_SetLayoutMode(&VKBD_Keyboard, 2);
  else if (type == 9) VKBD_SetLayoutMode(&VKBD_Keyboard, 3);
  DISP_BuildEditTitle(g_text, encoding, d.vn, sizeof g_title, g_title);
  if (!VKBD_EditText(&VKBD_Keyboard, g_title, DISP_EditBuffer, length + 1, DISP_EditKeyboardCallback)) {
    g_keyboardLine = -1;
    return 0;
  }
  if (GUI_ShowWindow(&VKBD_Keyboard.window, 5)) GUI_SetFocus(&VKBD_Keyboard.window);
  return 1;
}

void DISP_CloseEditKeyboard() {
  if (g_keyboardLine < 0) return;
  // Cleared before the window calls, so a callback they might trigger finds no line and returns at
  // once.
  g_keyboardLine = -1;
  VKBD_EditText(&VKBD_Keyboard, nullptr, nullptr, 0, nullptr);
  GUI_ShowWindow(&VKBD_Keyboard.window, 0);
}

int DISP_KeyboardLine() { return g_keyboardLine; }

int32_t DISP_EditKeyboardCallback(GuiWindow*, uint32_t message, GuiParam wordParam, GuiParam) {
  const int32_t param1 = int32_t(wordParam);
  const int line = g_keyboardLine;
  // Messages count only while the keyboard's line is still the selected one and still has its
  // keyboard bit.
  if (line < 0 || line != DISP_Page.edit_line || !(Displ(line).fl & 0x20)) return -1;
  if (message == kWmChar) {
    if (param1 == 13) {
      // Closing resets g_keyboardLine, so the commit uses the copy in line. Code 0x200 below
      // closes without a commit.
      DISP_CloseEditKeyboard();
      CommitKeyboardText(line);
    } else if (param1 == 0x200) {
      DISP_CloseEditKeyboard();
    }
  } else if (message == kWmCommand) {
    // The notification code sits in the upper 16 bits. 0x300 commits at once on lines with bit
    // 0x01 and leaves the keyboard open; 0x301 closes and commits.
    const int code = int((uint32_t(param1) >> 16) & 0xFFFF);
    if (code == 0x300 && (Displ(line).fl & 0x01)) {
      CommitKeyboardText(line);
    } else if (code == 0x301) {
      DISP_CloseEditKeyboard();
      CommitKeyboardText(line);
    }
  }
  return -1;
}

// Builds the title from the line's format text by leaving out the picture characters and resolving
// escapes: "Speed ###0 rpm" becomes "Speed  rpm" with both spaces kept. The loop ends at the first
// control character, and high characters are brought to code page 850.
void DISP_BuildEditTitle(const char* text, int encoding, const char* fallback, int size, char* title) {
  if (!title || size <= 0) return;
  int n = 0;
  auto put = [&](uint8_t c) {
    if (n < size - 1) title[n++] = char(c);
  };
  auto putText = [&](const char* t) {
    for (; t && *t; ++t) put(uint8_t(*t));
  };
  const char* p = text ? text : "";
  while (uint8_t(*p) >= 32 && n < size - 1) {
    const uint8_t c = uint8_t(*p);
    if (c == '*' || c == '#' || c == '0') {
      ++p;
    } else if (c == '\\') {
      const char e = p[1];
      if (e == '*' || e == '#' || e == '0' || e == '+' || e == '-' || e == '\\') {
        put(uint8_t(e));
        p += 2;
      } else if (e == 'v') {
        p += 2;
        while (*p == 'v') ++p;
        putText(fallback);
      } else {
        // Other escapes vanish with their letter; a lone backslash at the end moves on by one, so
        // the terminator is not jumped over.
        p += e ? 2 : 1;
      }
    } else if (c >= 0x80 && encoding == 3) {
      uint32_t code[2] = {0, 0};
      int used = 1;
      DecodeText(p, ENC_UTF8, code, &used, 1);
      // Moves on by at least one byte, otherwise an undecodable sequence would keep the loop here.
      p += std::max(used, 1);
      put(code[0] >= 0x80 ? DISP_CodePointToCp850(code[0]) : uint8_t(code[0]));
    } else if (c >= 0x80) {
      ++p;
      put(encoding == 2 ? Cp1252ToCp850Char(c) : encoding == 4 ? 0xA8 : c);
    } else {
      ++p;
      put(c);
    }
  }
  title[n] = 0;
  if (!title[0] && fallback) StrCopyBounded(title, fallback, size);
}

// ---- editing ----

int DISP_GetEditLength() { return EditLength(); }

namespace {
// One place left or right: a number's places count from the right, a text's
// characters from the left. The line is reselected; 1 when the cursor moved.
int MoveEditCursor(bool left) {
  const int line = DISP_Page.edit_line;
  // Left leads to position 0 in a text, right does so in a number.
  const bool towardsStart = left == TextField();   // towards position 0
  bool moved = false;
  if (towardsStart && DISP_Page.edit_pos > 0) {
    --DISP_Page.edit_pos;
    moved = true;
  } else if (!towardsStart && (!TextField() || DISP_Page.edit_pos < EditLength())) {
    ++DISP_Page.edit_pos;   // a number's position is brought back into its field by the reselection
    moved = true;
  }
  const int selected = DISP_SelectLine(line);
  return moved && selected ? 1 : 0;
}
}  // namespace

int DISP_EditCursorLeft() { return MoveEditCursor(true); }
int DISP_EditCursorRight() { return MoveEditCursor(false); }

int DISP_EditDeleteChar() {
  int deleted = 0;
  if (TextField()) {
    const int n = EditLength(), at = DISP_Page.edit_pos;
    if (at < n) {
      // The count n - at includes the terminator: deleting the B of "ABCD" moves the three bytes
      // "CD" and 0.
      std::memmove(DISP_EditBuffer + at, DISP_EditBuffer + at + 1, size_t(n - at));
      DISP_EditBuffer[kMaxEditLength] = 0;
      deleted = 1;
    }
  }
  DISP_SelectLine(DISP_Page.edit_line);
  return deleted;
}

// A non-zero delta steps the value or character under the cursor; with delta 0 the key is typed.
// Returns 0 when the line is not being edited or its value cannot be changed.
int DISP_EditKey(int delta, int key) {
  const int line = DISP_Page.edit_line;
  if (DISP_Page.edit_mode != 2 || line >= MAX_COMMANDS_PER_PAGE) return 0;
  DISP_SetErrorLocation(DISP_GetCurrentPage(), line);
  EditSource s;
  if (!GetSource(line, &s)) return 0;
  const EEP_DisplDef& d = Displ(line);
  if (s.text) {
    EditText(line, delta, key);
  } else {
    const LineRunState* rs = Run(line);
    if (delta != 0) {
      StepNumber(s, d, rs, delta);
    } else if (key == '-') {
      // Minus toggles the sign, and unsigned values ignore it.
      if (!s.isUnsigned) s.i32 = int32_t(0u - uint32_t(s.i32)), s.dbl = -s.dbl;
    } else if (s.valueType == 2 || s.valueType == 10) {
      TypeIntoFloat(s, rs, key);
    } else {
      TypeIntoInteger(s, d, key);
    }
    DISP_MarkLineDirty(line);
    // Limits come before Store, so the variable takes the limited value.
    ClampToLimits(s);
    if (!Store(line, s)) return 0;
  }
  // Bit 0x01 commits each change at once; other lines wait for DISP_EditCommitValue.
  if (d.fl & 0x01) DISP_EditCommitValue();
  return 1;
}

int DISP_EditCommitValue() {
  const int line = DISP_Page.edit_line;
  if (DISP_Page.edit_mode != 2 || line >= MAX_COMMANDS_PER_PAGE) return 0;
  const int32_t ref = Run(line)->var_index;
  if (IsVariable(ref)) {
    VarVals& vv = APPL_VarValues()[ref];
    if (!(vv.flags & VV_HELD_BY_EDIT)) return 0;
    const EEP_VarDef& def = APPL_VarDefs()[ref];
    // Numbers were stored by DISP_EditKey already, whereas text is still in the buffer and is
    // handed over now.
    if (def.SDO_Data_Type == 9) APPL_SetVarTextSlot(ref, DISP_EditBuffer);
    else vv.valid = 1;
    // The raw value has to be up to date before the write is requested.
    DISP_ScaledToRaw(ref);
    if (vv.access_copy != 0) vv.flags |= VV_WRITE_REQUEST;
    if (def.CopIndex) APPL_WriteMappedVar(uint16_t(ref));
    APPL_MarkVarLinesChanged(ref);
    return 1;
  }
  const LineValue& rec = DISP_LineValues[line];
  if ((ref == VIDX_EXPRESSION || ref == VIDX_STRING_EXPR) && rec.valid) {
    ScanCursorGuard cursor;
    // The interpreter gets the edited value in its Pending fields and the line's vn as the text to
    // scan for the target.
    Intp->PendingType = uint8_t(rec.type);
    Intp->PendingInt = rec.int_value;
    Intp->PendingDouble = rec.type == 2 || rec.type == 10 ? rec.value : double(rec.int_value);
    Intp->PendingText = DISP_EditBuffer;
    Intp->ScanPtr = Displ(line).vn;
    Interp_AssignEditedValue();
    return 1;
  }
  return 0;
}

int DISP_SetVarFromText(const char* text, int var) {
  if (!IsVariable(var) || !text) return 0;
  const EEP_VarDef& def = APPL_VarDefs()[var];
  VarVals& vv = APPL_VarValues()[var];
  bool changed = false;
  const int type = def.SDO_Data_Type;
  if (type >= 1 && type <= 7) {
    errno = 0;
    const long long n = std::strtoll(text, nullptr, 10);
    // Out-of-range input is limited, so "3000000000" becomes 2147483647; text without leading
    // digits gives 0.
    const int32_t v = int32_t(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
    changed = v != vv.scaled_int;
    vv.scaled_int = v;
    vv.scaled_double = v;
  } else if (type == 8) {
    const float f = float(std::strtod(text, nullptr));
    changed = double(f) != vv.scaled_double;
    vv.scaled_double = f;
    vv.scaled_int = DoubleToInt32(f);
  } else if (type == 9) {
    APPL_SetVarTextSlot(var, text);
    changed = true;
  } else {
    return 0;
  }
  // An unchanged number causes no write, while text counts as changed each time.
  if (changed) {
    vv.valid = 1;
    vv.write_pending = 1;
    DISP_ScaledToRaw(var);
    if (def.CopIndex) APPL_WriteMappedVar(uint16_t(var));
  }
  return changed ? 1 : 0;
}

void DISP_ResetEditState() {
  std::memset(DISP_EditBuffer, 0, sizeof DISP_EditBuffer);
  DISP_EditValueMin = DISP_EditValueMax = 0;
  // Just forgets the keyboard line; the window itself is left as it is.
  g_keyboardLine = -1;
  g_title[0] = g_text[0] = 0;
}
