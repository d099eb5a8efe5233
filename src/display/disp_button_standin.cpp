/*
 * Fills button and bargraph records from an element's definition and draws them as framed boxes.
 * The init functions set defaults and geometry, so they run before parsing and drawing. Parsing
 * moves the interpreter's own cursor, which ends up behind the text consumed. Drawing a button
 * relies on the font and zoom then set in LCD_Screen, both for centring the label and for a
 * missing box size.
 */
#include "display/disp_button.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/disp_colors.h"
#include "display/disp_elements_standin.h"
#include "display/disp_state.h"
#include "display/disp_text.h"
#include "display/lcd_driver.h"
#include "display/lcd_text.h"
#include "model/common_text.h"
#include "runtime/interp_state.h"

ButtonElement DISP_LineButtons[100];
BargraphElement DISP_LineBargraphs[100];
uint8_t DISP_ActiveButtonGroup = 0;

namespace {
const char* SkipBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

// A quoted text ("\"" stands for a quote) or everything up to the closing parenthesis.
const char* ReadText(const char* p, char* out, int size) {
  // Text beyond the buffer is dropped but still scanned, so the returned pointer lies behind the
  // whole text; size - 1 keeps room for the closing zero.
  int n = 0;
  if (*p == '"') {
    for (++p; *p && *p != '"'; ++p) {
      if (*p == '\\' && p[1] == '"') ++p;
      if (n < size - 1) out[n++] = *p;
    }
    if (*p == '"') ++p;
  } else {
    // Counting depth lets the text hold parentheses of its own: from "f(1))" this copies "f(1)"
    // and stops at the last ")".
    int depth = 0;
    for (; *p && !(depth == 0 && *p == ')'); ++p) {
      if (*p == '(') ++depth;
      if (*p == ')') --depth;
      if (n < size - 1) out[n++] = *p;
    }
  }
  out[n] = 0;
  return p;
}

// [width, height,] style, "text"[, group[, reaction]] behind "(".
void ParseArgumentList(ButtonElement* e, const char* p) {
  int32_t numbers[3];
  int n = 0;
  while (n < 3) {
    p = SkipBlanks(p);
    if (*p == '"') break;
    char* end = nullptr;
    const bool hex = *p == '$';
    // "$1F" is read as 31; other numbers use base 0, so "0x1F" works too and a leading 0 means
    // octal.
    numbers[n++] = int32_t(std::strtol(hex ? p + 1 : p, &end, hex ? 16 : 0));
    if (!end || end == p) return;
    p = SkipBlanks(end);
    if (*p == ',') ++p;
  }
  // Only the style is kept: 2 from "120,40,2" as well as from "2". Two numbers leave the style as
  // it was.
  if (n == 3) e->style = uint8_t(numbers[2]);
  else if (n == 1) e->style = uint8_t(numbers[0]);
  p = SkipBlanks(p);
  if (*p != '"') return;
  p = ReadText(p, e->text, sizeof e->text);
  p = SkipBlanks(p);
  if (*p != ',') return;
  p = SkipBlanks(p + 1);
  char* end = nullptr;
  e->group = uint8_t(std::strtol(p, &end, 0));
  p = SkipBlanks(end ? end : p);
  if (*p == ',') ReadText(SkipBlanks(p + 1), e->reaction, sizeof e->reaction);
}

// Text cursor of the interpreter over the element text behind its tag.
const char*& Cursor() { return Intp->ScanPtr; }
}  // namespace

void BTN_Init(ButtonElement* e, int16_t* geometry) {
  if (!e) return;
  *e = ButtonElement{};
  e->geometry = geometry;
  e->style = 1;
  e->redraw = 1;
}

int BTN_ParseArgs(ButtonElement* e) {
  if (!e) return 0;
  const char* p = Cursor();
  // The longer tag is tested first, since "\bt" matches the start of "\btn" too and would leave
  // the "n" in front of the "(".
  if (std::strncmp(p, "\\btn", 4) == 0) p += 4;
  else if (std::strncmp(p, "\\bt", 3) == 0) p += 3;
  e->text[0] = 0;
  e->reaction[0] = 0;
  if (*p == '(') ParseArgumentList(e, p + 1);
  p = StandIn_SkipArgs(p);
  while (*p == ' ') ++p;
  e->arg_pos = p;
  // Without a label in the parentheses the rest of the line serves, up to a control character and
  // without trailing blanks; 80 characters and the closing zero fill the buffer.
  if (!e->text[0]) {
    int n = 0;
    while (uint8_t(p[n]) >= 0x20 && n < 80) ++n;
    while (n > 0 && p[n - 1] == ' ') --n;
    std::memcpy(e->text, p, size_t(n));
    e->text[n] = 0;
  }
  while (uint8_t(*p) >= 0x20) ++p;
  Cursor() = p;
  return 1;
}

void BTN_Draw(int, ButtonElement* e) {
  if (!e || !e->geometry) return;
  const int x = e->geometry[0], y = e->geometry[1];
  int w = e->geometry[2], h = e->geometry[3];
  LCD_GetGlyph(' ', nullptr, nullptr);
  const int textW = DISP_TextWidthInFont(e->text, 0, LCD_Screen.textScaleX, DISP_CurrentFontNumber());
  // A width of 0 or less fits the box to the label: 40 pixels of text give 48.
  if (w <= 0) w = textW + 8;
  if (h <= 0) h = LCD_Screen.zoomedCellHeight + 6;
  DISP_SetColors(e->text_colour, e->fill_colour);
  LCD_FillRectPattern(x, y, x + w - 1, y + h - 1, 0, 0);
  StandIn_Frame(x, y, x + w - 1, y + h - 1);
  LCD_SetCursorPos(x + std::max(0, (w - textW) / 2), y + std::max(0, (h - LCD_Screen.zoomedCellHeight) / 2));
  DISP_DrawDecodedText(0, 0, e->text);
  LCD_SetCursorPos(x + w, y);
  StrCopyBounded(e->last_text, e->text, sizeof e->last_text);
  e->redraw = 0;
}

void BAR_Init(BargraphElement* e, int16_t* geometry) {
  if (!e) return;
  *e = BargraphElement{};
  e->x = geometry ? geometry[0] : 0;
  e->y = geometry ? geometry[1] : 0;
  e->width = geometry ? geometry[2] : 100;
  e->height = geometry ? geometry[3] : 100;
  e->maximum = 100.0f;
  e->geometry = geometry;
  e->redraw = 1;
}

int BAR_ParseArgs(BargraphElement* e) {
  if (!e) return 0;
  const char* p = Cursor();
  while (*p == '\\' || (*p >= 'a' && *p <= 'z')) ++p;
  Cursor() = StandIn_SkipArgs(p);
  return 1;
}

void BAR_Draw(BargraphElement* e, const LineValue* value) {
  if (!e || e->width <= 0 || e->height <= 0) return;
  const int x1 = e->x, y1 = e->y, x2 = e->x + e->width - 1, y2 = e->y + e->height - 1;
  LCD_FillRectPattern(x1, y1, x2, y2, 0, 0);
  StandIn_Frame(x1, y1, x2, y2);
  const float range = e->maximum - e->minimum;
  // An empty range leaves before the division, with just the empty box drawn.
  if (!value || range == 0.0f) return;
  float f = float((value->value - e->minimum) / range);
  f = std::clamp(f, 0.0f, 1.0f);
  // The frame takes a pixel on each side: at width 102 a quarter of the range fills 25 pixels and
  // the full range 100, ending just inside the right edge.
  const int fill = int(f * float(e->width - 2));
  if (fill > 0) LCD_FillRectPattern(x1 + 1, y1 + 1, x1 + fill, y2 - 1, 0xFF, 0xFF);
}

int DISP_ButtonRect(int, DispButtonRect*) { return 0; }
uint8_t DISP_ButtonHotKey(int) { return 0; }
const char* DISP_ButtonCommand(int) { return nullptr; }
void DISP_SetButtonHotKeyTriggered(int) {}
int DISP_BarTouchable(int) { return 0; }
void BAR_SetValueFromTouch(int, int, int) {}

void DISP_ResetButtons() {
  // Buttons lose their geometry, so BTN_Draw skips them until BTN_Init supplies one; bargraphs get
  // the default 100 by 100 box.
  for (ButtonElement& b : DISP_LineButtons) BTN_Init(&b, nullptr);
  for (BargraphElement& b : DISP_LineBargraphs) BAR_Init(&b, nullptr);
  DISP_ActiveButtonGroup = 0;
}
