/*
 * Parses, draws and serves the two touchable line elements, buttons and bargraphs. The parse
 * functions read a definition at the interpreter's scan cursor into an element, and the draw
 * functions paint from that element onto the shared LCD state. An element's geometry pointer leads
 * into its line's definition, so a size found while parsing is written back there. BAR_Draw must
 * run before BAR_ValueToPixel is asked, since it stores the bar area that the mapping reads. A
 * touch goes the other way: pixel offset to value, then to the interpreter as an edited value.
 */
#include "display/disp_button.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "display/disp_boxes.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/disp_text.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

ButtonElement DISP_LineButtons[100];
BargraphElement DISP_LineBargraphs[100];
uint8_t DISP_ActiveButtonGroup = 0;

namespace {

static_assert(offsetof(EEP_DisplDef, xp) == 0, "an element's geometry is the start of its line's definition");

// One flag per line; within this code a set flag stays until DISP_ResetButtons.
uint8_t g_hotKeyTriggered[100];
// The bar area of the bargraph drawn last: the value-to-pixel mapping reads it.
struct BarArea {
  // All four edges are inclusive: the right column and the bottom row belong to the bar.
  int left, top, right, bottom;
} g_barArea;

LcdScreen& S() { return LCD_Screen; }
const char*& Cur() { return Intp->ScanPtr; }

// Valid only for a pointer to the xp field of a real line definition. Callers read further fields
// such as the zoom and the variable name through the result, so a free-standing array of four
// numbers must not be passed.
EEP_DisplDef* LineOf(int16_t* geometry) { return reinterpret_cast<EEP_DisplDef*>(geometry); }

// The width and height arguments are left out when the first argument is the
// style written in hexadecimal ("$02", "0x02").
bool SizeArgumentsGiven() {
  Scan_SkipBlanks();
  const char* p = Cur();
  // Testing p[0] first keeps the look at p[1] inside the text when it ends here.
  return *p != '$' && !(p[0] && p[1] == 'x');
}

// The element text behind "\btn", "\bt", "\bar", "\ba" or "\b".
void SkipTag(const char* const* tags, int count) {
  // The first match wins, so a longer tag has to stand before its own prefix in the list: with
  // "\bt" first, "\btn" would leave an "n" in front of the parenthesis.
  Scan_SkipBlanks();
  for (int i = 0; i < count; ++i)
    if (std::strncmp(Cur(), tags[i], std::strlen(tags[i])) == 0) {
      Cur() += std::strlen(tags[i]);
      return;
    }
}

// ---- button frames ----

// Corner pieces: format 0 icons (width, height, rows with bit 0x80 leftmost).
constexpr uint8_t kPieceA[] = {0, 2, 2, 0x40, 0x00};
constexpr uint8_t kPieceB[] = {0, 2, 2, 0x40, 0x80};
constexpr uint8_t kPieceC[] = {0, 2, 3, 0xC0, 0x40, 0x00};
constexpr uint8_t kPieceD[] = {0, 3, 3, 0x60, 0xA0, 0xC0};
constexpr uint8_t kPieceE[] = {0, 2, 2, 0x40, 0xC0};
constexpr uint8_t kPieceF[] = {0, 2, 2, 0xC0, 0x40};
constexpr uint8_t kPieceG[] = {0, 2, 2, 0x80, 0xC0};
constexpr uint8_t kPieceH[] = {0, 2, 2, 0xC0, 0x80};
constexpr uint8_t kPieceI[] = {0, 4, 4, 0x30, 0x70, 0xF0, 0xF0};
constexpr uint8_t kPieceJ[] = {0, 4, 4, 0xF0, 0xF0, 0x70, 0x30};
constexpr uint8_t kPieceK[] = {0, 4, 4, 0xC0, 0xE0, 0xF0, 0xF0};
constexpr uint8_t kPieceL[] = {0, 4, 4, 0xF0, 0xF0, 0xE0, 0xC0};

struct Box {
  int x1, y1, x2, y2;
  // Corners are inclusive: x1 = 10 and x2 = 19 make a width of 10.
  int Width() const { return x2 - x1 + 1; }
  int Height() const { return y2 - y1 + 1; }
  // Nothing here stops the edges from crossing, so size checks belong to the callers.
  void Shrink(int left, int top, int right, int bottom) { x1 += left, y1 += top, x2 -= right, y2 -= bottom; }
};

// Cleared while a frame is only measured.
bool g_framesDrawn = true;

void HLine(int x1, int x2, int y) {
  // The four drawing helpers all test the flag, while the Shrink calls do not. Measuring therefore
  // gives the same inner box as drawing.
  if (g_framesDrawn) LCD_DrawLineAbs(x1, y, x2, y, 1, 0xFFFF, 0);
}
void VLine(int x, int y1, int y2) {
  if (g_framesDrawn) LCD_DrawLineAbs(x, y1, x, y2, 1, 0xFFFF, 0);
}
void Solid(int x1, int y1, int x2, int y2) {
  if (g_framesDrawn) LCD_FillRectPattern(x1, y1, x2, y2, 0xFF, 0xFF);
}
void Piece(int x, int y, const uint8_t* icon) {
  if (g_framesDrawn) LCD_DrawIcon(x, y, 0, icon);
}

// The table's and meter's frames keep one pixel more of the box at the bottom.
void Frame3D(Box& b, bool small, bool element = false) {
  b.Shrink(1, 1, 1, 1);
  HLine(b.x1 + 1, b.x2 - 2, b.y1);
  VLine(b.x1, b.y1 + 1, b.y2 - 2);
  // The bottom and right edges are two pixels thick against one at the top and left, which gives
  // the raised look.
  Solid(b.x1 + 2, b.y2 - 1, b.x2 - 2, b.y2);
  Solid(b.x2 - 1, b.y1 + 1, b.x2, b.y2 - 2);
  if (small) {
    Piece(b.x1, b.y2 - 1, kPieceA);
    Piece(b.x2 - 1, b.y2 - 1, kPieceB);
  } else {
    Piece(b.x1, b.y2 - 2, kPieceC);
    Piece(b.x2 - 2, b.y2 - 2, kPieceD);
  }
  // Together with the first Shrink, a box of 0..19 both ways leaves x 3..16 and y 3..15, or y
  // 3..16 for an element.
  b.Shrink(2, 2, 2, element ? 2 : 3);
}

void FrameRounded(Box& b, bool small, bool element = false) {
  b.Shrink(1, 1, 1, 1);
  if (small) {
    HLine(b.x1 + 1, b.x2 - 2, b.y1);
    VLine(b.x1, b.y1 + 1, b.y2 - 1);
    HLine(b.x1 + 1, b.x2 - 1, b.y2);
    VLine(b.x2, b.y1 + 1, b.y2 - 1);
    Piece(b.x1, b.y1, kPieceE);
    Piece(b.x1, b.y2 - 1, kPieceF);
    Piece(b.x2 - 1, b.y1, kPieceG);
    Piece(b.x2 - 1, b.y2 - 1, kPieceH);
    b.Shrink(1, 1, 1, 1);
    return;
  }
  // The lines start at the last column or row of the 4 x 4 corner pieces, so they join without a
  // gap.
  HLine(b.x1 + 3, b.x2 - 3, b.y1);
  HLine(b.x1 + 3, b.x2 - 3, b.y2);
  VLine(b.x1, b.y1 + 3, b.y2 - 3);
  VLine(b.x2, b.y1 + 3, b.y2 - 3);
  Piece(b.x1, b.y1, kPieceI);
  Piece(b.x1, b.y2 - 3, kPieceJ);
  Piece(b.x2 - 3, b.y1, kPieceK);
  Piece(b.x2 - 3, b.y2 - 3, kPieceL);
  // With the first Shrink, a box of 0..19 both ways leaves x 5..15 and y 4..14, or y 4..15 for an
  // element.
  b.Shrink(4, 3, 3, element ? 3 : 4);
}

void DrawButtonFrame(Box& b, int style, bool element = false) {
  const bool small = LCD_GetWidth() <= 128;
  switch (style) {
    case 1:
      if (b.x1 + 1 < b.x2 && b.y1 + 1 < b.y2) {
        b.Shrink(1, 1, 1, 1);
        if (g_framesDrawn) BAR_DrawFrame(b.x1, b.y1, b.x2, b.y2);
        b.Shrink(1, 1, 1, 1);
      }
      break;
    case 2:
      // A box below the minimum size gets no frame and is not shrunk, so its content may use all
      // of it.
      if (small ? b.Width() > 5 && b.Height() > 5 : b.Width() >= 7 && b.Height() >= 7) Frame3D(b, small, element);
      break;
    case 3:
      if (small ? b.Width() > 8 && b.Height() > 8 : b.Width() >= 9 && b.Height() >= 9) FrameRounded(b, small, element);
      break;
    default: break;
  }
}

// A definition without an argument list: the rest of the line is the label and,
// without a size of its own, the button takes the label's size.
int ParseLabelOnly(ButtonElement* e) {
  Scan_SkipBlanks();
  e->arg_pos = Cur();
  // The label ends at the first control character or after 80 bytes, then loses its trailing
  // blanks. The cursor later runs to the end of the line even when the label was cut.
  int n = 0;
  while (uint8_t(Cur()[n]) >= 0x20 && n < 80) ++n;
  while (n > 0 && Cur()[n - 1] == ' ') --n;
  std::memcpy(e->text, Cur(), size_t(n));
  e->text[n] = 0;
  while (uint8_t(*Cur()) >= 0x20) ++Cur();
  if (e->geometry) {
    // Called for its effect on the cell sizes read next; no glyph data is asked for.
    LCD_GetGlyph(' ', nullptr, nullptr);
    // Five characters in cells of 8 x 16 make a button 5 * 8 + 8 = 48 wide and 16 + 6 = 22 high. A
    // size already set is kept.
    if (e->geometry[2] <= 0) e->geometry[2] = int16_t(n * S().zoomedCellWidth + 8);
    if (e->geometry[3] <= 0) e->geometry[3] = int16_t(S().zoomedCellHeight + 6);
  }
  return 1;
}

}  // namespace

// ---- buttons ----

void BTN_Init(ButtonElement* e, int16_t* geometry) {
  // The geometry pointer is stored, not its numbers, so the definition must outlive the element
  // and later changes to it show at the next draw.
  if (!e) return;
  *e = ButtonElement{};
  e->geometry = geometry;
  e->style = 1;
  e->redraw = 1;
}

int BTN_ParseArgs(ButtonElement* e) {
  // A result of 0 reports a missing element, cursor or separator. Parsing goes on after a missing
  // separator, so the fields read by then stay set.
  if (!e || !Cur()) return 0;
  static const char* const kTags[] = {"\\btn", "\\bt", "btn", "bt"};
  SkipTag(kTags, 4);
  e->text[0] = e->reaction[0] = 0;
  if (!Scan_AcceptChar('(')) return ParseLabelOnly(e);
  int ok = 1;
  if (SizeArgumentsGiven()) {
    for (int k = 0; k < 2; ++k) {
      const int32_t v = CalcSum(0);
      int16_t* g = e->geometry ? &e->geometry[2 + k] : nullptr;
      // Sizes up to 2 are ignored and large ones are capped to fit int16_t, so 40000 becomes
      // 32767. While scaling is active, a size already in the definition wins over the argument.
      if (g && v > 2 && (!DISP_ScalingActive || *g == 0)) *g = int16_t(std::min<int32_t>(v, 32767));
      if (!Scan_AcceptComma()) ok = 0;
    }
  }
  // The mask keeps the style in 0..3; a 5 becomes 1.
  e->style = uint8_t(CalcSum(0) & 3);
  if (!Scan_AcceptComma()) ok = 0;
  Scan_SkipBlanks();
  e->arg_pos = Cur();
  // An empty label is not evaluated; the text stays empty as cleared above.
  if (*Cur() != ',' && *Cur() != ')') Interp_SelectConditionalText(e->text, 80, 0);
  e->text[80] = 0;
  Scan_SkipBlanks();
  if (Scan_AcceptComma()) {
    e->group = uint8_t(CalcArg(0));
    if (Scan_AcceptComma()) Scan_CopyArgumentText(e->reaction, sizeof e->reaction - 1);
  } else if (*Cur() != ')') {
    ok = 0;
  }
  Scan_AcceptCloseParen();
  return ok;
}

void BTN_Draw(int line, ButtonElement* e) {
  if (!e || !e->geometry) return;
  const int16_t* g = e->geometry;
  const EEP_DisplDef& d = *LineOf(e->geometry);
  const int W = LCD_GetWidth(), H = LCD_GetHeight();
  // Positions are read as unsigned, so x = -1 becomes 65535. Both edges then clamp to the screen
  // width, and the test below drops the button.
  Box b{std::clamp<int>(uint16_t(g[0]), 0, W), std::clamp<int>(uint16_t(g[1]), 0, H),
        std::clamp<int>(uint16_t(g[0]) + g[2] - 1, 0, W), std::clamp<int>(uint16_t(g[1]) + g[3] - 1, 0, H)};
  if (b.x1 >= b.x2 || b.y1 >= b.y2) {
    e->redraw = 0;
    return;
  }
  // Drawing moves the cursor and changes the transparent key; both are saved for the end of the
  // function.
  const int16_t cursorX = S().cursorX, cursorY = S().cursorY;
  const uint32_t savedKey = S().transparentKey;
  e->text[80] = 0;
  // Comparing with the text drawn last makes a changed label repaint without the caller setting
  // the redraw mark.
  if (std::strcmp(e->text, e->last_text) != 0) {
    StrCopyBounded(e->last_text, e->text, sizeof e->last_text);
    e->redraw = 1;
  }
  LCD_SetClipWindow(nullptr, 0);
  uint32_t text = e->text_colour, fill = e->fill_colour, fill2 = e->fill2_colour;
  // A line number outside 0..99 counts as not selected, which also keeps the index in range.
  const uint8_t selectFlags = line >= 0 && line < 100 ? DISP_RunState(&display_page.line[line])->button_state : 0;
  if (selectFlags && !(d.fl & 0x10)) {
    LCD_SetDrawMode(S().bitsPerPixel == 1 ? 6 : 0);
    text = DISP_InvertColorCode(text), fill = DISP_InvertColorCode(fill), fill2 = DISP_InvertColorCode(fill2);
    // If inversion leaves text and both fills the same, the fill goes back to its original colour
    // so that the label can still stand out.
    if (text == fill && fill == fill2) fill = fill2 = e->fill_colour;
  }
  DISP_SetColors(text, fill);
  const bool gradient = fill != fill2;
  // A gradient button is painted afresh at each call.
  if (gradient) e->redraw = 1;
  if (e->redraw && fill != DCOL_TRANSPARENT) {
    // No colour is keyed out while the background is filled; otherwise a fill in the key colour
    // would leave holes.
    S().transparentKey = LCD_NO_KEY;
    LCD_FillRectPattern(b.x1, b.y1, b.x2, b.y2, 0, 0);
    if (gradient)
      LCD_FillGradientRect(b.x1 + 1, b.y1 + 1, b.x2 - 1, b.y2 - 1, 0, DISP_ColorCodeToRGB565(fill),
                           DISP_ColorCodeToRGB565(fill2));
  }
  LCD_SetZoom(1, 1);
  // The frame reduces b to the inner box, so it has to come before the label is clipped and
  // centred.
  if (e->redraw && text != DCOL_TRANSPARENT) DrawButtonFrame(b, e->style);
  LCD_SetTextScale(d.zx ? d.zx : 16, d.zy ? d.zy : 16);
  int width = 0, height = 0;
  // A backslash marks a formatted label, which needs the text engine to measure and draw it. A
  // plain one is its length times the cell width.
  const bool formatted = std::strchr(e->text, '\\') != nullptr;
  LCD_GetGlyph(' ', nullptr, nullptr);
  if (formatted) {
    DISP_MeasureText(line, 0, e->text, &height, &width);
  } else {
    width = StrLenBounded(e->text, 81) * S().zoomedCellWidth;
    height = S().zoomedCellHeight;
  }
  // The frame can use up the whole box: with style 1, edges 0 and 2 end as 2 and 0. Then there is
  // no room for a label.
  if (b.x1 <= b.x2 && b.y1 <= b.y2) {
    LCD_SetClipWindowXY(b.x1, b.y1, b.x2, b.y2);
    if (e->redraw && e->text[0] && text != DCOL_TRANSPARENT) {
      if (fill == DCOL_TRANSPARENT) {
        // With equal colours the key would hide the letters as well, so the lowest bit of the
        // background is flipped: 0 and 0 become 1 and 0.
        if (S().bg == S().fg) S().bg ^= 1;
        S().transparentKey = S().bg;
      } else if (gradient) {
        S().transparentKey = S().bg;
      }
      const char* align = std::strstr(e->text, "\\al");
      // An "\al" starting within the first ten characters puts the text at the left edge;
      // otherwise it is centred. Edges 10 and 109 with a width of 40 give 10 + 60 / 2 = 40. The
      // maximum keeps a label that is too wide from starting left of the box.
      const int x = align && align - e->text < 10 ? b.x1 : std::max(b.x1, b.x1 + (b.x2 - b.x1 - width + 1) / 2);
      const int y = std::max(b.y1, b.y1 + (b.y2 - b.y1 - height + 2) / 2);
      LCD_SetCursorPos(x, y);
      if (formatted) {
        DISP_DrawFormattedText(e->text, 0, line);
      } else {
        for (const char* p = e->text; *p; ++p) LCD_WriteChar(uint8_t(*p));
      }
    }
  }
  // The cursor ends one button width right of where it was on entry, in the same row.
  LCD_SetCursorPos(cursorX + g[2], cursorY);
  S().transparentKey = savedKey;
  LCD_SetClipWindow(nullptr, 0);
  e->redraw = 0;
}

// ---- bargraphs ----

void BAR_Init(BargraphElement* e, int16_t* geometry) {
  if (!e) return;
  *e = BargraphElement{};
  // Unlike a button, a bargraph copies position and size here. BAR_ParseArgs takes the size from
  // the definition again, but not the position.
  e->x = geometry ? geometry[0] : 0;
  e->y = geometry ? geometry[1] : 0;
  e->width = geometry ? geometry[2] : 100;
  e->height = geometry ? geometry[3] : 100;
  e->tick_count = 10;
  e->fill_pattern = 0xFFFF;
  e->erase_pattern = 0x1144;
  e->indicator_pattern = 0x55AA;
  e->maximum = 100.0f;
  e->geometry = geometry;
  e->redraw = 1;
}

namespace {

// A primary value, as float when the expression gave one.
float PrimaryAsFloat(uint8_t flags) {
  const int32_t v = CalcArg(flags);
  const int32_t type = VT_Code(Intp->ArgRes.Type);
  // The integer return value cannot carry a fraction, so for a result such as 2.5 the number is
  // taken from the interpreter's result record. It has to be read before another evaluation
  // replaces it.
  return type == VT_FLOAT || type == VT_DOUBLE ? float(Intp->ArgRes.Value) : float(v);
}

float SumAsFloat() {
  const int32_t v = CalcSum(0);
  const int32_t type = VT_Code(Intp->SumRes.Type);
  return type == VT_FLOAT || type == VT_DOUBLE ? float(Intp->SumRes.Value) : float(v);
}

void SetStyle(BargraphElement* e, int32_t style) {
  // Each field takes two bits, and bit 0x1000 adds the flip as 4. Style 0x1015 gives orientation 5
  // (vertical, flipped), frame style 1 and tick style 1, with the other fields 0.
  e->orientation = uint8_t((style & 3) | ((style & 0x1000) ? 4 : 0));
  e->frame_style = uint8_t((style >> 2) & 3);
  e->tick_style = uint8_t((style >> 4) & 3);
  e->range_source = uint8_t((style >> 6) & 3);
  e->label_size = uint8_t((style >> 8) & 3);
  e->graph_type = uint8_t((style >> 10) & 3);
}

// ",o" then "l", "h" or the origin value.
void ParseOrigin(BargraphElement* e) {
  if (Scan_AcceptChar('l')) e->origin_mode = 0;
  else if (Scan_AcceptChar('h')) e->origin_mode = 1;
  else e->origin_mode = 2, e->origin_value = SumAsFloat();
}

// "," then p, i, b or t, a style letter a..d and "(" [$pattern ","] [target] ")".
bool ParseIndicator(BargraphElement* e) {
  const char* p = Cur();
  static const char kKinds[] = "pibt";
  static const uint8_t kKindBits[] = {4, 8, 12, 0};
  const char* kind = std::strchr(kKinds, p[0]);
  // strchr also finds the terminating zero, so an empty text needs its own test. On failure the
  // cursor has not moved.
  if (!p[0] || !kind || p[1] < 'a' || p[1] > 'd') return false;
  Cur() += 2;
  // The kind is kept in bits 4 and 8, the style letter in the low two bits: "pb" becomes 4 | 1 =
  // 5. Letter a gives style 0, for which BAR_Draw shows no indicator.
  e->indicator = uint8_t(kKindBits[kind - kKinds] | (p[1] - 'a'));
  e->indicator_pattern = 0x55AA;
  e->target_value = 0;
  if (Scan_AcceptChar('(')) {
    Scan_SkipBlanks();
    bool value = true;
    // A first argument starting with "$" is taken as the pattern; a target is then read only
    // behind a comma.
    if (*Cur() == '$') {
      e->indicator_pattern = uint16_t(CalcSum(0));
      value = Scan_AcceptComma() != 0;
    }
    Scan_SkipBlanks();
    if (value && *Cur() != ')') e->target_value = SumAsFloat();
    Scan_AcceptCloseParen();
  }
  return true;
}

// Gives the orientation number 0..3, not just yes or no: 0 is horizontal, 1 is vertical, and
// BAR_Draw paints no bar for 2 and 3.
int Vertical(const BargraphElement* e) { return e->orientation & 3; }
bool Flipped(const BargraphElement* e) { return e->orientation & 4; }

void LabelFont(int size) {
  static const uint8_t kFonts[4] = {0, 1, 4, 5};   // 4 x 6, 8 x 8, 8 x 16
  DISP_SelectFont(kFonts[size & 3]);
  LCD_SetZoom(1, 1);
  LCD_SetTextScale(16, 16);
  LCD_GetGlyph(' ', nullptr, nullptr);
}

void WriteText(int x, int y, const char* text) {
  LCD_SetCursorPos(x, y);
  for (const char* p = text; *p; ++p) LCD_WriteChar(uint8_t(*p));
}

void FillPattern(int x1, int y1, int x2, int y2, uint16_t pattern) {
  // Empty or crossed rectangles are dropped here, so callers may clip without checking the
  // outcome.
  if (x2 < x1 || y2 < y1) return;
  // The low byte of the pattern goes first: 0x1144 is passed as 0x44 and 0x11.
  LCD_FillRectPattern(x1, y1, x2, y2, uint8_t(pattern & 0xFF), uint8_t(pattern >> 8));
}

void ShrinkWhereRoom(BarArea& a) {
  // Each direction needs three pixels so that one is left: 5..7 becomes 6..6, while 5..6 stays.
  if (a.right - a.left >= 2) ++a.left, --a.right;
  if (a.bottom - a.top >= 2) ++a.top, --a.bottom;
}

// Minimum and maximum as labels; the box gives up their room.
void DrawLabels(const BargraphElement* e, BarArea& box, bool redraw) {
  // The box is reduced even when nothing is repainted; the bar area must come out the same at
  // every draw.
  LabelFont(e->label_size);
  char low[16], high[16];
  std::snprintf(low, sizeof low, "%d", DoubleToInt32(e->minimum));
  std::snprintf(high, sizeof high, "%d", DoubleToInt32(e->maximum));
  const int cw = S().zoomedCellWidth, ch = S().zoomedCellHeight;
  const int labelW = cw * std::max(StrLenBounded(low, 16), StrLenBounded(high, 16));
  if (Vertical(e)) {
    int x;
    // Labels go right when the ticks are on the right only, otherwise left. In a box of 0..99 with
    // a label width of 24, the right case puts them at 73 and ends the box at 72; the left case
    // puts them at 1 and starts the box at 27.
    if (e->tick_style == 1) {
      x = box.right - labelW - 2;
      if (x <= box.left) x = box.left + 1;
      box.right = x - 1;
    } else {
      x = box.left + 1;
      box.left = std::min(box.left + labelW + 3, box.right);
    }
    if (redraw) {
      WriteText(x, box.top + 1, high);
      // The low label is left out where it would run into the high one.
      if (box.bottom - ch - 2 >= box.top + 1 + ch) WriteText(x, box.bottom - ch - 2, low);
    }
  } else {
    const int left = box.left, right = box.right;
    int y;
    if (e->tick_style == 2) {
      y = box.top + 1;
      box.top += ch;
    } else {
      y = box.bottom - ch;
      box.bottom = std::max(y - 2, box.top);
    }
    if (redraw) {
      WriteText(left + 1, y, low);
      const int highX = right - StrLenBounded(high, 16) * cw - 2;
      if (highX > left + 1 + StrLenBounded(low, 16) * cw) WriteText(highX, y, high);
    }
  }
}

// count + 1 ticks between start and end, at most one per pixel, in the strips
// that give them room.
void DrawTicks(const BargraphElement* e, const BarArea& area, const BarArea& strips) {
  if (!e->tick_style || e->tick_count < 0) return;
  const bool horizontal = Vertical(e) == 0;
  const int start = horizontal ? area.left : area.top, end = horizontal ? area.right : area.bottom;
  const int64_t span = end - start;
  // The limit keeps ticks from sharing a pixel: 1000 asked for over a span of 50 become 50 steps.
  // A count of 0 leaves a single tick at the start.
  const int64_t count = std::min<int64_t>(e->tick_count, std::max<int64_t>(span, 1));
  const DisplayRect& w = S().window;
  for (int64_t i = 0; i <= (count < 1 ? 0 : count); ++i) {
    // An area of 0..100 with a count of 10 puts ticks at 0, 10 and so on up to 100. The product is
    // 64 bits wide, so it cannot overflow.
    const int at = int(start + (count < 1 ? 0 : i * span / count));
    if (horizontal) {
      if (at < w.x1 || at > w.x2) continue;
      const int q = area.top - strips.top;
      // A tick leaves the outer quarter of its strip free: with the strip from 0 and the bar from
      // 8, it runs from 2 to 7.
      if ((e->tick_style & 2) && q > 0) VLine(at, strips.top + q / 4, area.top - 1);
      const int qb = strips.bottom - area.bottom;
      if ((e->tick_style & 1) && qb > 0) VLine(at, area.bottom + 1, strips.bottom - qb / 4);
    } else {
      if (at < w.y1 || at > w.y2) continue;
      const int q = area.left - strips.left;
      if ((e->tick_style & 2) && q > 0) HLine(strips.left + q / 4, area.left - 1, at);
      const int qr = strips.right - area.right;
      if ((e->tick_style & 1) && qr > 0) HLine(area.right + 1, strips.right - qr / 4, at);
    }
  }
}

void DrawIndicator(const BargraphElement* e, int pixel) {
  const BarArea& a = g_barArea;
  const int style = e->indicator & 3;
  // Style 1 is one pixel thick and crosses the whole bar; styles 2 and 3 are three and five pixels
  // thick and stay two pixels off the sides.
  const int half = style == 1 ? 0 : style == 2 ? 1 : 2;
  const int inset = style == 1 ? 0 : 2;
  int x1, y1, x2, y2;
  if (Vertical(e)) {
    x1 = a.left + inset, x2 = a.right - inset, y1 = pixel - half, y2 = pixel + half;
  } else {
    y1 = a.top + inset, y2 = a.bottom - inset, x1 = pixel - half, x2 = pixel + half;
  }
  FillPattern(std::max(x1, a.left), std::max(y1, a.top), std::min(x2, a.right), std::min(y2, a.bottom),
              e->indicator_pattern);
}

}  // namespace

int BAR_ParseArgs(BargraphElement* e) {
  if (!e || !Cur()) return 0;
  static const char* const kTags[] = {"\\bar", "\\ba", "\\b", "bar", "ba", "ar", "b"};
  SkipTag(kTags, 7);
  if (e->geometry && e->geometry[2] > 0) e->width = e->geometry[2];
  if (e->geometry && e->geometry[3] > 0) e->height = e->geometry[3];
  if (!Scan_AcceptChar('(')) return 0;
  int ok = 1;
  if (SizeArgumentsGiven()) {
    for (int k = 0; k < 2; ++k) {
      const int32_t v = CalcSum(0);
      int32_t& size = k == 0 ? e->width : e->height;
      if (v > 2) {
        if (!DISP_ScalingActive || size < 2) size = std::min<int32_t>(v, 32767);
        // The definition receives a size only where it has none, while the element's own size may
        // be replaced when scaling is off.
        if (e->geometry && e->geometry[2 + k] <= 0) e->geometry[2 + k] = int16_t(std::min<int32_t>(v, 32767));
      }
      if (!Scan_AcceptComma()) ok = 0;
    }
  }
  SetStyle(e, CalcSum(EF_INT_ONLY));
  // Defaults are set again so that a shorter argument list does not keep values from an earlier
  // parse.
  e->tick_count = 10, e->fill_pattern = 0xFFFF, e->erase_pattern = 0x1144;
  bool commas = Scan_AcceptComma() != 0;
  if (!commas) ok = 0;
  // Each further argument is read only while the commas go on; the first missing one skips the
  // rest and makes the result 0.
  if (commas) e->tick_count = CalcSum(0);
  if (commas && (commas = Scan_AcceptComma() != 0)) e->fill_pattern = uint16_t(CalcSum(0));
  if (commas && (commas = Scan_AcceptComma() != 0)) e->erase_pattern = uint16_t(CalcSum(0));
  if (!commas) ok = 0;
  Scan_SkipBlanks();
  // Both characters are looked at before the cursor moves, because the comma may belong to the
  // indicator or the minimum instead.
  if (Cur()[0] == ',' && Cur()[1] == 'o') {
    Cur() += 2;
    ParseOrigin(e);
  }
  Scan_SkipBlanks();
  if (Cur()[0] == ',') {
    const char* comma = Cur();
    ++Cur();
    Scan_SkipBlanks();
    // Not an indicator: the cursor returns to the comma so that the minimum and maximum can be
    // read from there.
    if (!ParseIndicator(e)) Cur() = comma;
  }
  if (Scan_AcceptComma()) {
    e->minimum = PrimaryAsFloat(0);
    if (Scan_AcceptComma()) e->maximum = PrimaryAsFloat(0);
    else ok = 0;
  }
  if (!Scan_AcceptCloseParen()) ok = 0;
  return ok;
}

// The box is both input and output: it comes back as the room inside the frame. With draw 0 only
// that room is worked out.
void BTN_DrawBorder(int box[4], int style, int element, int draw) {
  Box b{box[0], box[1], box[2], box[3]};
  g_framesDrawn = draw != 0;
  DrawButtonFrame(b, style, element != 0);
  // The flag is shared with buttons and bargraphs, so it must be true again before anything else
  // draws.
  g_framesDrawn = true;
  box[0] = b.x1, box[1] = b.y1, box[2] = b.x2, box[3] = b.y2;
}

void BAR_DrawFrame(int x1, int y1, int x2, int y2) {
  // A frame reaching past the screen gets its right and bottom edges on the last visible pixels.
  x2 = std::min(x2, LCD_GetWidth() - 1);
  y2 = std::min(y2, LCD_GetHeight() - 1);
  if (x2 < x1 || y2 < y1) return;
  HLine(x1, x2, y1);
  HLine(x1, x2, y2);
  VLine(x1, y1, y2);
  VLine(x2, y1, y2);
}

int BAR_ValueToPixel(const BargraphElement* e, double value) {
  const BarArea& a = g_barArea;
  // An empty or reversed range maps to the low end. From 0 to 100 over pixels 10..110, the value
  // 25 lands on 35, or on 85 when flipped.
  double f = e->maximum > e->minimum ? (value - e->minimum) / (double(e->maximum) - e->minimum) : 0.0;
  // NaN is the one value unequal to itself; it is replaced first because clamp would pass it
  // through.
  f = f != f ? 0.0 : std::clamp(f, 0.0, 1.0);
  int p;
  if (Vertical(e)) {
    const int span = DoubleToInt32(f * (a.bottom - a.top));
    p = Flipped(e) ? a.top + span : a.bottom - span;
    return std::clamp(p, std::min(a.top, a.bottom), std::max(a.top, a.bottom));
  }
  const int span = DoubleToInt32(f * (a.right - a.left));
  p = Flipped(e) ? a.right - span : a.left + span;
  return std::clamp(p, std::min(a.left, a.right), std::max(a.left, a.right));
}

float BAR_PixelToValue(const BargraphElement* e, int dx, int dy) {
  // Offsets count from the element's corner and are scaled by its full size, not by the bar area.
  // For 0 to 100 on 200 pixels, dx = 50 gives 25; in a vertical bar dy = 50 gives 75, since pixels
  // grow downwards.
  const double range = double(e->maximum) - e->minimum;
  if (Vertical(e)) {
    if (e->height <= 1) return 0.0f;
    return float(Flipped(e) ? e->minimum + dy * range / e->height : e->maximum - dy * range / e->height);
  }
  if (e->width <= 1) return 0.0f;
  return float(Flipped(e) ? e->maximum - dx * range / e->width : e->minimum + dx * range / e->width);
}

void BAR_Draw(BargraphElement* e, const LineValue* value) {
  if (!e) return;
  // Without the redraw mark the frames, labels and ticks are left as they are; the layout is still
  // worked out and the bar itself repainted.
  const bool redraw = e->redraw != 0;
  const int16_t cursorY = S().cursorY;
  BarArea box{e->x, e->y, e->x + e->width - 1, e->y + e->height - 1};
  if (box.right < box.left || box.bottom < box.top) {
    e->redraw = 0;
    return;
  }
  if (redraw) LCD_FillRectPattern(box.left, box.top, box.right, box.bottom, 0, 0);
  if (e->frame_style & 2) {
    if (redraw) BAR_DrawFrame(box.left, box.top, box.right, box.bottom);
    ShrinkWhereRoom(box);
  }
  if (e->label_size) DrawLabels(e, box, redraw);
  BarArea area = box;
  const BarArea strips = box;
  if (Vertical(e) == 0) {
    // Each tick strip takes about a quarter of the bar's thickness: for 0..39 that is 10, so ticks
    // on both sides leave 10..29.
    const int q = (area.bottom - area.top + 3) / 4;
    if (e->tick_style & 2) area.top += q;
    if (e->tick_style & 1) area.bottom -= q;
  } else if (Vertical(e) == 1) {
    const int q = (area.right - area.left + 3) / 4;
    if (e->tick_style & 2) area.left += q;
    if (e->tick_style & 1) area.right -= q;
  }
  if (e->frame_style & 1) {
    if (redraw) BAR_DrawFrame(area.left, area.top, area.right, area.bottom);
    ShrinkWhereRoom(area);
  }
  // Has to be stored before the mapping and the indicators below, which read the area from here.
  g_barArea = area;
  const bool bar = Vertical(e) <= 1;
  if (redraw && bar) DrawTicks(e, area, strips);
  // The whole area is erased because the previous bar position is not remembered.
  FillPattern(area.left, area.top, area.right, area.bottom, e->erase_pattern);
  if (bar) {
    const double current = value ? value->value : 0.0;
    const int p = BAR_ValueToPixel(e, current);
    int from = p, to = p;
    switch (e->graph_type) {
      case 1: break;
      case 2: from = p - 1, to = p + 1; break;
      case 3: {
        const int size = std::min(Vertical(e) ? area.right - area.left : area.bottom - area.top, 9);
        from = p - size / 2, to = from + size;
        break;
      }
      default: {
        const int low = Vertical(e) ? area.bottom : area.left, high = Vertical(e) ? area.top : area.right;
        // A filled bar runs from its origin to the value; origin modes 0 and 1 stand for the low
        // and high end of the area.
        from = e->origin_mode == 0 ? low : e->origin_mode == 1 ? high : BAR_ValueToPixel(e, e->origin_value);
        break;
      }
    }
    // The value may lie on either side of the origin, and vertical pixels run against the values,
    // so the ends are put in order before filling.
    if (from > to) std::swap(from, to);
    if (Vertical(e))
      FillPattern(area.left, std::max(from, area.top), area.right, std::min(to, area.bottom), e->fill_pattern);
    else
      FillPattern(std::max(from, area.left), area.top, std::min(to, area.right), area.bottom, e->fill_pattern);
  }
  if ((e->indicator & 3) && value) {
    // Bit 8 marks the minimum and bit 4 the maximum, 12 both; with neither bit the target value is
    // marked.
    const uint8_t kind = e->indicator & 12;
    if (kind & 8) DrawIndicator(e, BAR_ValueToPixel(e, value->minimum));
    if (kind & 4) DrawIndicator(e, BAR_ValueToPixel(e, value->maximum));
    if (!kind) DrawIndicator(e, BAR_ValueToPixel(e, e->target_value));
  }
  S().cursorY = cursorY;
  e->redraw = 0;
}

void BAR_SetValueFromTouch(BargraphElement* e, int event, int dx, int dy) {
  if (!e) return;
  if (event == 2) DISP_ClearPenTrace();
  const float v = BAR_PixelToValue(e, dx, dy);
  // Written as a negated range test so that NaN is refused along with values outside the range.
  if (!e->geometry || !(v >= e->minimum && v <= e->maximum)) return;
  const EEP_DisplDef& d = *LineOf(e->geometry);
  ScanCursorGuard cursor;
  // The value is handed over through the interpreter's pending fields, with no text, and the
  // cursor on the line's variable name. All of this must be set before the assignment, which takes
  // no arguments.
  Intp->PendingType = VT_FLOAT;
  Intp->PendingDouble = v;
  Intp->PendingInt = DoubleToInt32(v);
  Intp->PendingText = nullptr;
  Intp->ScanPtr = d.vn;
  Interp_AssignEditedValue();
}

// ---- what the runtime asks ----

int DISP_ButtonRect(int line, DispButtonRect* out) {
  if (line < 0 || line >= 100 || !out) return 0;
  const EEP_DisplDef& d = display_page.line[line].cmd.def.displ;
  // A line without a size has no rectangle, and *out is left as it was.
  if (d.wp <= 0 || d.hp <= 0) return 0;
  *out = DispButtonRect{d.xp, d.yp, d.wp, d.hp};
  return 1;
}

// The button's group number serves as its hot key; 0 is also the answer for a line out of range.
uint8_t DISP_ButtonHotKey(int line) { return line >= 0 && line < 100 ? DISP_LineButtons[line].group : 0; }

// The pointer leads into the element itself, so a later parse or reset changes the text behind it.
const char* DISP_ButtonCommand(int line) { return line >= 0 && line < 100 ? DISP_LineButtons[line].reaction : nullptr; }

void DISP_SetButtonHotKeyTriggered(int line) {
  if (line >= 0 && line < 100) g_hotKeyTriggered[line] = 1;
}

int DISP_ButtonHotKeyTriggered(int line) { return line >= 0 && line < 100 ? g_hotKeyTriggered[line] : 0; }

int DISP_BarTouchable(int line) {
  if (line < 0 || line >= 100) return 0;
  const BargraphElement& b = DISP_LineBargraphs[line];
  // A bargraph whose geometry was never set, or was reset, does not take touches.
  return b.geometry && (b.width > 1 || b.height > 1);
}

void DISP_ResetButtons() {
  // With null geometry BTN_Draw returns at once, so buttons stay undrawn until they are
  // initialised with a line again.
  for (ButtonElement& b : DISP_LineButtons) BTN_Init(&b, nullptr);
  for (BargraphElement& b : DISP_LineBargraphs) BAR_Init(&b, nullptr);
  DISP_ActiveButtonGroup = 0;
  std::memset(g_hotKeyTriggered, 0, sizeof g_hotKeyTriggered);
  g_barArea = BarArea{};
}
