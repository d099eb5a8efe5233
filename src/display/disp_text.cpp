/*
 * Turns display text with backslash escapes and tags into characters, pictures, frames and
 * polygons at the LCD text cursor, or runs through the same text with a measure flag to find its
 * size. DISP_DrawFormattedText and DISP_MeasureText walk the text and pass each escape to
 * DISP_RenderEscape, whose alignment escapes call back into measuring. All of them read through
 * the interpreter's one scan pointer, so a nested walk has to save and restore it. Box, colours
 * and default zoom come from DISP_CurLine, which must describe the line before its text is drawn,
 * while DISP_TextExt gathers the area covered.
 */
#include "display/disp_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "devices/storage.h"
#include "devices/sys_services.h"
#include "display/lcd/color_tables.h"
#include "display/disp_bitmaps.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_polygon.h"
#include "display/disp_state.h"
#include "display/lcd/gfx_canvas.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "model/terminal_memory.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "model/appl_calls.h"
#include "base/msg_log.h"

DispTextExtents DISP_TextExt = {0, 0, 0, 0};
// Largest cursor x at which DISP_DrawFormattedText still starts an ordinary character;
// DISP_ResetTextState replaces the 799 with the LCD width less one.
int32_t DISP_RowWrapLimit = 799;
int32_t DISP_BitmapMissing[100] = {};
XutCommand DISP_CurLine = {};
int32_t DISP_CurLineNr = -1;
LineValue DISP_WorkValue = {};

namespace {

LcdScreen& S() { return LCD_Screen; }
// Returns the pointer by reference, so assigning to Cur() moves the position that the Scan and
// Calc functions read from.
const char*& Cur() { return Intp->ScanPtr; }
const EEP_DisplDef& LineDef() { return DISP_CurLine.cmd.def.displ; }

char g_scriptText[1024];
char g_condText[41];

struct Box {
  int x1, y1, x2, y2;
};

// The extents can only grow here; a caller that wants the size of one text has to set them to its
// own starting point first, as DISP_MeasureText does.
void Widen(int x1, int y1, int x2, int y2) {
  DispTextExtents& e = DISP_TextExt;
  e.minX = std::min(e.minX, x1), e.minY = std::min(e.minY, y1);
  e.maxX = std::max(e.maxX, x2), e.maxY = std::max(e.maxY, y2);
}

void WidenByCursor() { Widen(S().cursorX, S().cursorY, S().cursorX, S().cursorY); }

// The line's box; without a line, or measuring, the cursor and -1.
Box LineBox(int measure, int line) {
  const int w = LCD_GetWidth(), h = LCD_GetHeight();
  if (measure || line < 0 || line > 99) return {S().cursorX, S().cursorY, -1, -1};
  const EEP_DisplDef& d = LineDef();
  // Corners are inclusive: xp 100 with wp 50 gives x2 = 149. A missing size, or one reaching past
  // the screen, ends at the screen edge instead.
  Box b{d.xp, d.yp, d.xp + d.wp - 1, d.yp + d.hp - 1};
  if (d.wp <= 0 || b.x2 > w - 1) b.x2 = w - 1;
  if (d.hp <= 0 || b.y2 > h - 1) b.y2 = h - 1;
  // Computing the box also narrows the clip window when the line has both sizes. Intersecting with
  // the present window keeps a tighter clip that is already set.
  if (d.wp > 0 && d.hp > 0) {
    const DisplayRect& c = S().window;
    LCD_SetClipWindowXY(std::max<int>(c.x1, b.x1), std::max<int>(c.y1, b.y1), std::min<int>(c.x2, b.x2),
                        std::min<int>(c.y2, b.y2));
  }
  return b;
}

// One shared pixel is enough, so a cell cut by the window edge still counts.
bool CellMeetsClip(int x, int y) {
  const DisplayRect& c = S().window;
  return x <= c.x2 && y <= c.y2 && x + S().zoomedCellWidth - 1 >= c.x1 && y + S().zoomedCellHeight - 1 >= c.y1;
}

// Draws (or measures) one code-page character at the cursor.
void PutChar(int measure, uint32_t code) {
  if (measure) {
    DISP_AdvanceChar(1, code);
  } else if (CellMeetsClip(S().cursorX, S().cursorY)) {
    LCD_DrawCharCell(S().cursorX, S().cursorY, code);
    S().cursorX = int16_t(S().cursorX + S().zoomedCellWidth);
  } else {
    // Nothing is drawn outside the window, but the cursor must advance all the same, or later
    // characters of the row would land too far left.
    LCD_GetGlyph(code, nullptr, nullptr);
    S().cursorX = int16_t(S().cursorX + S().zoomedCellWidth);
  }
  Widen(S().cursorX, S().cursorY, S().cursorX, S().cursorY + S().zoomedCellHeight);
}

bool IsHex(char c) { return HexDigitValue(c) >= 0; }

uint32_t NextCp850(const char** p, int encoding) { return DISP_NextTextChar(p, encoding); }

// Expects the scan pointer on the letter after "\a" and consumes it only on success. On 0 the
// caller steps back and prints the backslash, so the escape shows up as plain text.
int AlignEscape(int measure, int line, int encoding) {
  const char letter = *Cur();
  const Box b = LineBox(measure, line);
  if (letter == 'l') return ++Cur(), 1;
  // Refusing these letters while measuring also ends the recursion, because the call below comes
  // back here with measure set.
  if (measure || (letter != 'r' && letter != 'h' && letter != 'v' && letter != 'c')) return 0;
  int H = 0, W = 0;
  // Measures what follows the letter, up to the first control character or the end of the text.
  DISP_MeasureText(line, encoding, Cur() + 1, &H, &W);
  bool applied = false;
  if (letter == 'r') {
    if (b.x2 > 0 && W > 0) {
      // With x2 = 199 and a text 50 wide, x becomes 150 and the text fills 150 to 199. A text
      // wider than the box would start left of x1 and isn't moved.
      const int x = b.x2 - W + 1;
      applied = x >= b.x1;
      if (applied) S().cursorX = int16_t(x);
    }
  } else {
    if (letter == 'h' || letter == 'c') {
      // Half of the room between the cursor and the right edge: x2 = 199, width 40 and cursor 100
      // give 59 / 2 = 29, so the text starts at 129.
      const int dx = (b.x2 - W - S().cursorX) / 2;
      if (dx >= 0) S().cursorX = int16_t(S().cursorX + dx), applied = true;
    }
    // The letter c centres on both axes, and one fitting axis is enough for the escape to count as
    // applied.
    if (letter == 'v' || letter == 'c') {
      const int dy = (b.y2 - H - S().cursorY) / 2;
      if (dy >= 0) S().cursorY = int16_t(S().cursorY + dy), applied = true;
    }
  }
  if (applied) ++Cur();
  return applied;
}

void FrameEscape(int measure, int line) {
  const Box b = LineBox(measure, line);
  int width = 1;
  uint16_t pattern = 0xFFFF;
  // Options take effect in reading order, so a width or pattern applies to the rectangles after
  // it, and one escape can hold several.
  for (;;) {
    Scan_SkipBlanks();
    // The end of the text also stops the loop, which an unclosed parenthesis would otherwise keep
    // running.
    if (Scan_AcceptChar(')') || !*Cur()) break;
    if (Scan_AcceptText("w=")) {
      width = CalcSum(4);
    } else if (Scan_AcceptText("p=")) {
      pattern = uint16_t(Scan_ParseInteger(1));
    } else if (DISP_ParseRect(b.x1, b.y1)) {
      DISP_DrawFrame(b.x1, b.y1, width, pattern);
    } else {
      // Text that is no known option is skipped up to the closing parenthesis, using a temporary
      // cursor whose position is then taken over.
      EvalCursor rest{Cur(), 0, 0, 0, 0, 0, nullptr};
      Scan_SkipToCloseParen(&rest);
      Cur() = rest.Text;
      break;
    }
    Scan_AcceptComma();
  }
}

// Unit text of the line's display variable, or its variable text.
const char* UnitOrVarText(char letter) {
  if (letter == 'u') {
    const int v = DISP_RunState(&DISP_CurLine)->var_index;
    return v >= 0 && v < MAX_NR_OF_VARIABLES ? APPL_VarDefs()[v].Unit : "";
  }
  const char* vn = LineDef().vn;
  // Drops the prefix of 7 characters, so "script.speed" yields "speed".
  return std::strncmp(vn, "script.", 7) == 0 ? vn + 7 : vn;
}

void UnitEscape(int measure, char letter) {
  const char* src = UnitOrVarText(letter);
  const int len = StrLenBounded(src, MAX_DISPL_EXPR_LENGTH);
  int i = 0;
  PutChar(measure, i < len ? uint8_t(src[i]) : ' ');
  ++i;
  while (*Cur() == letter) {
    ++Cur();
    PutChar(measure, i < len ? uint8_t(src[i]) : ' ');
    ++i;
  }
}

void ZoomEscape() {
  int zx, zy;
  const char* p = Cur();
  // Digits are taken singly: "\z2" doubles both directions, "\z23" means 2 wide and 3 high, and a
  // third digit stays in the text.
  if (p[0] >= '0' && p[0] <= '9') {
    zx = p[0] - '0';
    zy = zx;
    Cur() = p + 1;
    if (p[1] >= '0' && p[1] <= '9') zy = p[1] - '0', Cur() = p + 2;
  } else {
    zx = CalcSum(4);
    zy = Scan_AcceptComma() ? CalcSum(4) : zx;
  }
  const EEP_DisplDef& d = LineDef();
  // Zero selects the line's own zoom, which is held in sixteenths: 32 gives 2, and an unset value
  // counts as 16, giving 1.
  if (zx == 0) zx = (d.zx ? d.zx : 16) / 16;
  if (zy == 0) zy = (d.zy ? d.zy : 16) / 16;
  LCD_SetZoom(uint8_t(std::clamp(zx, 1, 15)), uint8_t(std::clamp(zy, 1, 15)));
  // The text scale is in sixteenths and has to follow the zoom, since the cursor position below is
  // computed from it.
  S().textScaleX = uint8_t(S().zoomX * 16), S().textScaleY = uint8_t(S().zoomY * 16);
  const LcdFont* f = S().font ? S().font : FONT_Default();
  // Moves the cursor so that texts of different zoom share one baseline. With baseline 40, cell
  // height 16, descent 4 and scale 32, y is 40 - 12 * 32 / 16 = 16.
  int y = DISP_GetBaseline() - (int(f->cellHeight) - int(f->descent)) * S().textScaleY / 16;
  // A tall zoom must not lift the text above the line's top edge.
  y = std::max(y, int(LineDef().yp));
  S().cursorY = int16_t(y);
}

// Picks one picture from a list of alternatives separated by colons, each with an optional value
// in parentheses, and draws it at the cursor. For a value of 2, "(1)off:(2)on:idle" shows on; for
// 5 it shows idle.
void PictureEscape(int measure, int line, int highlighted) {
  char chosen[9] = "", name[9];
  bool have = false, conditional = false;
  bool attrSet = false;
  const int value = DISP_WorkValue.int_value;
  for (;;) {
    bool cond = false;
    int32_t v = 0;
    if (*Cur() == '(') {
      ++Cur();
      v = CalcSum(0);
      Scan_AcceptCloseParen();
      cond = conditional = true;
    }
    if (!Scan_ParseStringOrName(name, sizeof name - 1)) break;
    if (*Cur() == ',') {
      ++Cur();
      const int attr = CalcSum(0);
      LCD_SetDrawMode(attr ? DISP_HighlightDrawMode() : DISP_NormalDrawMode());
      attrSet = true;
    }
    // A matching value replaces an earlier choice, so the last match wins. A name without a value
    // is taken only while nothing has been chosen.
    if ((cond && v == value) || (!cond && !have)) StrCopyBounded(chosen, name, sizeof chosen), have = true;
    // The list goes on only after a value in parentheses has been seen, so a default has to come
    // behind the conditional names.
    if (!conditional || *Cur() != ':') break;
    ++Cur();
  }
  const uint8_t* pixels = nullptr;
  const IconHeader* h = nullptr;
  // Built-in icons take precedence over files of the same name. For them pixels stays null, which
  // the code below uses to tell the two sources apart.
  if (have && ICON_SelectByName(chosen)) {
    h = &CurrentIcon;
  } else if (have) {
    uint8_t* px = nullptr;
    h = LoadBitmapFromFile(chosen, &px);
    pixels = px;
  }
  if (!h) {
    if (line >= 0 && line <= 99 && !DISP_BitmapMissing[line]) {
      DISP_BitmapMissing[line] = 1;
      LogPrintf(MSG_LEVEL_ERROR, "LoadBitmapFromFile (page %d, line %d) : File \"%s\" not found.", display_page.hdr.page_nr, line,
                chosen);
    }
    PutChar(measure, '\\');
    return;
  }
  const uint32_t savedKey = S().transparentKey;
  if (pixels ? !DISP_PrepareBitmapBlit(h, 0) : !DISP_PrepareBitmapBlit(h, 1)) {
    PutChar(measure, '\\');
    return;
  }
  // Comes after the preparation so that the file's pixels are the ones the blit reads.
  if (pixels) S().blit.data = pixels;
  // On a line with a transparent background, b2 names the colour that is left out of the picture.
  if (line >= 0 && LineDef().bc == DCOL_TRANSPARENT) S().transparentKey = DISP_ColorCodeToRGB565(LineDef().b2);
  const Page_Header& ph = display_page.hdr;
  // A page designed for exactly this LCD size can use the plain blit with whole zoom factors.
  const bool unscaled = ph.dw == LCD_GetWidth() && ph.dh == LCD_GetHeight();
  int w, hgt;
  if (unscaled) {
    w = h->width * S().zoomX, hgt = h->height * S().zoomY;
  } else {
    const float sx = ph.scale_x > 0 ? ph.scale_x : 1.0f, sy = ph.scale_y > 0 ? ph.scale_y : 1.0f;
    // The page scale is divided out to get a whole zoom and then applied to the size: zoom 3 at
    // scale 1.5 gives 2, and a picture 20 wide becomes 20 * 2 * 1.5 = 60.
    const int zx = std::clamp(int(std::lround(S().zoomX / sx)), 1, 15);
    const int zy = std::clamp(int(std::lround(S().zoomY / sy)), 1, 15);
    w = int(std::lround(h->width * zx * sx)), hgt = int(std::lround(h->height * zy * sy));
  }
  const int x = S().cursorX, y = S().cursorY;
  // Drawing depends on the top left corner being inside the window, while the cursor and extents
  // advance in either case to keep the layout the same.
  if (!measure && LCD_PointInRect(x, y, &S().window)) {
    if (unscaled)
      LCD_BlitBitmap(x, y);
    else
      DISP_DrawScaledBitmap(h, S().blit.data, x, y + hgt - 1, x + w - 1, y);
    DISP_ExtendDirtyRectBy(x, y, x + w - 1, y + hgt - 1);
  }
  S().cursorX = int16_t(x + w);
  Widen(x, y, x + w, y + hgt);
  // An attribute in the list holds for this picture only; the text after it returns to the mode of
  // the line.
  if (attrSet) LCD_SetDrawMode(highlighted ? DISP_HighlightDrawMode() : DISP_NormalDrawMode());
  S().transparentKey = savedKey;
}

// "\\li(": a polygon at the line's position (the cursor when measuring or without a line).
void PolygonEscape(int measure, int line) {
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static PolygonElement record;
  record = PolygonElement{};
  const EEP_DisplDef& d = LineDef();
  const bool atLine = !measure && line >= 0 && line <= 99;
  record.origin_x = atLine ? d.xp : S().cursorX;
  record.origin_y = atLine ? d.yp : S().cursorY;
  record.box_w = d.wp, record.box_h = d.hp;
  const char* end = Cur();
  // The scan pointer is still on the l of "\li(". The parser reports through end where the text
  // goes on, which is also needed when only measuring.
  DISP_ParsePolygonArgs(Cur(), &end, &record, 1);
  Cur() = end;
  if (measure) return;
  const char* fs = d.fs;
  // Texts whose own drawing leaves the box uncleared get it filled here.
  const bool fillBox = line >= 0 && ((fs[0] == '\\' && (fs[1] == 'b' || fs[1] == 'd' || fs[1] == 'p')) ||
                                     std::strstr(fs, "\\meter") != nullptr);
  const int x1 = record.origin_x, y1 = record.origin_y;
  const int x2 = x1 + record.box_w - 1, y2 = y1 + record.box_h - 1;
  // The fill is left out when the background is the transparent colour, so that what lies beneath
  // stays visible.
  if (fillBox && record.box_w > 0 && record.box_h > 0 && S().bg != S().transparentKey)
    LCD_FillRectPattern(x1, y1, x2, y2, 0, 0);
  if (record.box_w > 0 && record.box_h > 0) DISP_ExtendDirtyRectBy(x1, y1, x2, y2);
  DISP_DrawPolygon(&record, S().fg, DISP_ColorCodeToRGB565(d.b2));
}

// The result is drawn as decoded text, so backslashes in it are not run as escapes, unlike in
// DISP_DrawScriptLine. Error texts use encoding 0 because the type belongs to a successful result.
void ScriptEscape(int measure) {
  int32_t type = 0;
  uint32_t value = 0;
  const int err = CalcScriptComponent(&Cur(), g_scriptText, sizeof g_scriptText, &type, &value);
  if (err)
    DISP_DrawDecodedText(measure, 0, Interp_ErrorText(err));
  else
    DISP_DrawDecodedText(measure, Interp_StringEncodingOfType(type), g_scriptText);
}

}  // namespace

void DISP_PutTextChar(int measure, uint32_t code) { PutChar(measure, code); }

// Goes back to the line's left edge and down by the current zoomed cell height, so a zoom set
// earlier in the row decides the spacing.
void DISP_NewLine(int measure) {
  const int x = LineDef().xp;
  const int y = S().cursorY + S().zoomedCellHeight;
  if (measure)
    S().cursorX = int16_t(x), S().cursorY = int16_t(y);
  else
    LCD_SetCursorPos(x, y);
  // Has to follow the cursor change, because the extents below use the new baseline.
  DISP_UpdateBaseline();
  Widen(S().cursorX, S().cursorY, S().cursorX, std::max(S().cursorY + int(S().zoomedCellHeight), DISP_GetBaseline()));
}

// Starts behind the opening bracket and moves past the closing one only when it returns 1. On 0
// the pointer is back where it was and the caller prints the bracket as text. With recogniseOnly
// the tag is consumed but changes no attribute.
int DISP_ParseTag(int recogniseOnly) {
  const char* p = Cur();
  const bool closing = *p == '/';
  if (closing) ++p;
  uint8_t* flag = nullptr;
  if (!p[0]) return 0;
  if (p[1] == '>') {
    if (p[0] == 'b') flag = &S().bold;
    else if (p[0] == 'i') flag = &S().italic;
    else if (p[0] == 'u') flag = &S().underline;
    else if (p[0] != 'w') return 0;
    if (!recogniseOnly) {
      // The w tag without a number, opening or closing, sets the stroke width to 0.
      if (flag) *flag = closing ? 0 : 1;
      else S().strokeWidth = 0;
    }
    Cur() = p + 2;
    return 1;
  }
  if (p[0] != 'w') return 0;
  const char* save = Cur();
  Cur() = p + 1;
  const int32_t w = CalcSum(4);
  // The number is an expression, so it counts only if it evaluates without error and the bracket
  // follows directly.
  if (VT_Code(Intp->SumRes.Type) == VT_ERROR || *Cur() != '>') {
    Cur() = save;
    return 0;
  }
  ++Cur();
  if (!recogniseOnly) S().strokeWidth = w;
  return 1;
}

// Starts on the character after the backslash. A case either does its work and leaves pending at
// -1, or sets pending to a character printed at the end. For an unknown escape that is the
// backslash alone, with the pointer left in place, so its letters follow as ordinary text.
int DISP_RenderEscape(int measure, int line, int encoding, int highlighted) {
  const char c = *Cur();
  int pending = -1;
  auto next = [&](int n) { return Cur()[n]; };
  switch (c) {
    case '*': case '#': case '0': case '+': case '-': case '\\': case '<':
      ++Cur();
      pending = uint8_t(c);
      break;
    case 'a':
      ++Cur();
      if (!AlignEscape(measure, line, encoding)) {
        --Cur();
        pending = '\\';
      }
      break;
    case 'c':
      if (next(1) == 'h') {
        // Accepts "\ch(" and "\chr("; without the parenthesis nothing is consumed.
        const char* p = Cur() + 2;
        if (*p == 'r') ++p;
        if (*p != '(') {
          pending = '\\';
          break;
        }
        Cur() = p + 1;
        const int32_t n = CalcSum(4);
        Scan_AcceptCloseParen();
        // Codes above 255 are drawn from lines over two cells, so measuring advances by two blanks
        // to get the same width.
        if (n > 255) {
          if (measure) {
            DISP_AdvanceChar(1, ' ');
            DISP_AdvanceChar(1, ' ');
          } else {
            DISP_DrawSymbolChar(uint32_t(n));
          }
        } else {
          pending = n & 0xFF;
        }
        break;
      }
      [[fallthrough]];
    case 'C': {
      ++Cur();
      // Lower case sets the text colour and upper case the background; DCOL_CURRENT stands in for
      // the one not given.
      const uint32_t n = uint32_t(CalcArg(4)) & 0xFF;
      if (c == 'c')
        DISP_SetColors(n, DCOL_CURRENT);
      else
        DISP_SetColors(DCOL_CURRENT, n);
      break;
    }
    case 'f':
      ++Cur();
      if (next(0) == 'r' && next(1) == '(') {
        Cur() += 2;
        FrameEscape(measure, line);
      } else if ((next(0) >= '0' && next(0) <= '9') || next(0) == '(' || next(0) == '$' || next(0) == '#') {
        DISP_SelectFont(uint8_t(CalcArg(4)));
      }
      break;
    case 'i':
      ++Cur();
      PictureEscape(measure, line, highlighted);
      break;
    case 'l':
      if (next(1) == 'i' && next(2) == '(') {
        PolygonEscape(measure, line);
      } else {
        pending = '\\';
      }
      break;
    case 'M': case 'm': {
      ++Cur();
      DISP_SetLineAttrModes(uint8_t(CalcArg(4)));
      // Only the lower case form follows the line's highlighting; the upper case form uses the
      // normal mode even on a highlighted line.
      LCD_SetDrawMode(c == 'm' && highlighted ? DISP_HighlightDrawMode() : DISP_NormalDrawMode());
      break;
    }
    case 'n':
      ++Cur();
      DISP_NewLine(measure);
      break;
    case 's':
      // Tested first, since the conditional text escape starts with the same letter.
      if (std::strncmp(Cur(), "script.", 7) == 0) {
        Cur() += 7;
        ScriptEscape(measure);
      } else {
        ++Cur();
        if (Interp_SelectConditionalText(g_condText, 40, 0)) DISP_DrawDecodedText(measure, encoding, g_condText);
      }
      break;
    case 'u': case 'v':
      UnitEscape(measure, c);   // the letter itself counts as the first repetition
      break;
    case 'U':
      if (next(1) == '+' && IsHex(next(2))) {
        Cur() += 2;
        // Takes as many hex digits as follow, so a text letter from A to F directly behind the
        // code becomes part of it.
        uint32_t code = 0;
        while (IsHex(*Cur())) code = code * 16 + uint32_t(HexDigitValue(*Cur()++));
        if (measure) {
          DISP_AdvanceChar(4, code);
        } else {
          LCD_WriteChar(code);
        }
        Widen(S().cursorX, S().cursorY, S().cursorX, S().cursorY + S().zoomedCellHeight);
      } else {
        pending = '\\';
      }
      break;
    case 'x':
      ++Cur();
      // Digits are used in pairs: "\x4142" prints A and B, and a single digit left over stays in
      // the text.
      while (IsHex(next(0)) && IsHex(next(1))) {
        PutChar(measure, uint32_t(HexDigitValue(next(0)) * 16 + HexDigitValue(next(1))));
        Cur() += 2;
      }
      break;
    case 'z':
      ++Cur();
      ZoomEscape();
      break;
    default:
      pending = '\\';
      break;
  }
  if (pending >= 0) PutChar(measure, uint32_t(pending));
  WidenByCursor();
  return S().cursorY;
}

int DISP_DrawFormattedText(const char* text, int encoding, int line) {
  if (!text) return 1;
  // A caller can itself be in the middle of scanning, so its position is put back at the end.
  const char* saved = Cur();
  // Text without a line takes the cursor as its origin, so that new rows begin below the first
  // one. The change to DISP_CurLine remains after the return.
  if (line < 0) {
    DISP_CurLineNr = line;
    DISP_CurLine.cmd.def.displ.xp = S().cursorX;
    DISP_CurLine.cmd.def.displ.yp = S().cursorY;
  }
  Cur() = text;
  while (*Cur()) {
    const uint8_t c = uint8_t(*Cur());
    if (c == 10) {
      ++Cur();
      DISP_NewLine(0);
    } else if (c == 13) {
      // A carriage return only moves back to the left edge, so CR followed by LF makes one new
      // row.
      ++Cur();
      S().cursorX = LineDef().xp;
    } else if (c == '\\') {
      ++Cur();
      DISP_RenderEscape(0, line, encoding, 0);
    } else if (c == '<') {
      ++Cur();
      if (!DISP_ParseTag(1)) PutChar(0, '<');
    } else {
      // Checked before the character is put, and only for ordinary characters, so output from an
      // escape can run past the limit.
      if (S().cursorX > DISP_RowWrapLimit) DISP_NewLine(0);
      const uint32_t code = NextCp850(&Cur(), encoding);
      if (code) PutChar(0, code);
    }
  }
  Cur() = saved;
  return 1;
}

// Plays the text with the measure flag on the shared drawing state, then puts back cursor,
// extents, scan pointer, line and baseline. A null text gives width 0 and the height of one cell.
int DISP_MeasureText(int line, int encoding, const char* text, int* height, int* width) {
  const int16_t cx = S().cursorX, cy = S().cursorY;
  const DispTextExtents ext = DISP_TextExt;
  const char* saved = Cur();
  const XutCommand lineCopy = DISP_CurLine;
  const int baseline = DISP_GetBaseline();
  const int x0 = line >= 0 ? LineDef().xp : 0, y0 = line >= 0 ? LineDef().yp : 0;
  // DISP_NewLine returns to xp, which must match the origin 0 used for a text without a line.
  if (line < 0) DISP_CurLine.cmd.def.displ.xp = 0, DISP_CurLine.cmd.def.displ.yp = 0;
  S().cursorX = int16_t(x0), S().cursorY = int16_t(y0);
  DISP_UpdateBaseline();
  DISP_TextExt = {x0, y0, x0, y0 + S().zoomedCellHeight};
  Cur() = text;
  // Any control character ends the measurement, so further rows count only when made by the "\n"
  // escape.
  while (Cur() && uint8_t(*Cur()) >= 0x20) {
    if (*Cur() == '\\') {
      ++Cur();
      DISP_RenderEscape(1, line, encoding, 0);
    } else if (*Cur() == '<') {
      ++Cur();
      if (!DISP_ParseTag(1)) DISP_AdvanceChar(1, '<');
    } else {
      DISP_AdvanceChar(1, NextCp850(&Cur(), encoding));
    }
    DISP_TextExt.maxX = std::max<int32_t>(DISP_TextExt.maxX, S().cursorX);
    DISP_TextExt.maxY = std::max<int32_t>(DISP_TextExt.maxY, S().cursorY + S().zoomedCellHeight);
  }
  if (width) *width = DISP_TextExt.maxX - x0;
  if (height) *height = DISP_TextExt.maxY - y0;
  S().cursorX = cx, S().cursorY = cy;
  DISP_TextExt = ext;
  Cur() = saved;
  DISP_CurLine = lineCopy;
  DISP_SetBaseline(baseline);
  return 1;
}

void DISP_DrawDecodedText(int measure, int encoding, const char* text) {
  if (!text) return;
  for (const char* p = text; *p;) {
    const uint32_t code = NextCp850(&p, encoding);
    PutChar(measure, code);
  }
}

// Copies one script expression from the scan position, evaluates the copy and draws the result.
// After a call in parentheses the pointer rests behind the matching parenthesis; otherwise the
// whole rest of the text is the expression.
void DISP_DrawScriptLine(int line, int highlighted) {
  (void)highlighted;
  if (*Cur() == '.') ++Cur();
  char copy[512];
  int n = 0;
  auto nameChar = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'; };
  const char* p = Cur();
  // A leading digit can't begin a name, so n stays 0 and the error text below is shown.
  if (!(*p >= '0' && *p <= '9'))
    while (nameChar(*p) && n < int(sizeof copy) - 1) copy[n++] = *p++;
  if (n && *p == '(') {
    int depth = 0;
    bool quoted = false;
    // Parentheses inside quotes are not counted: from f("a)",g(1)) followed by more text, exactly
    // the part through the last parenthesis is copied.
    for (; *p && n < int(sizeof copy) - 1; ++p) {
      copy[n++] = *p;
      if (*p == '"') quoted = !quoted;
      if (quoted) continue;
      if (*p == '(') ++depth;
      if (*p == ')' && --depth == 0) {
        ++p;
        break;
      }
    }
  } else if (n) {
    while (*p && n < int(sizeof copy) - 1) copy[n++] = *p++;
  }
  copy[n] = 0;
  Cur() = p;
  if (!n) {
    DISP_DrawDecodedText(0, 0, "missing script-expression");
    return;
  }
  // Kept local because the result is drawn as formatted text, and a script escape inside it would
  // overwrite g_scriptText during the walk.
  char result[256];
  int32_t type = 0;
  uint32_t value = 0;
  const char* cursor = copy;
  const int err = CalcScriptComponent(&cursor, result, sizeof result, &type, &value);
  if (err)
    DISP_DrawDecodedText(0, 0, Interp_ErrorText(err));
  else
    DISP_DrawFormattedText(result, Interp_StringEncodingOfType(type), line);
}

// The rectangle comes from DISP_LastRect and the two origin arguments are unused, so the rectangle
// must be parsed just before the call.
void DISP_DrawFrame(int, int, int width, uint16_t pattern) {
  const DispRect4& r = DISP_LastRect;
  DISP_ExtendDirtyRectBy(r.x1, r.y1, r.x2, r.y2);
  const int x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2;
  if (width > 1 && (pattern == 0 || pattern == 0xFFFF)) {
    // Splits the width around the edge line with the odd pixel going inwards: width 4 gives half 2
    // and rest 1, so the top bar covers y1 - 1 to y1 + 2.
    const int half = width / 2, rest = width - 1 - half;
    const uint8_t fill = uint8_t(pattern & 0xFF);
    LCD_FillRectPattern(x1 - rest, y1 - rest, x2 + rest, y1 + half, fill, fill);
    LCD_FillRectPattern(x1 - rest, y2 - half, x2 + rest, y2 + rest, fill, fill);
    LCD_FillRectPattern(x1 - rest, y1 + half, x1 + half, y2 - half, fill, fill);
    LCD_FillRectPattern(x2 - half, y1 + half, x2 + rest, y2 - half, fill, fill);
  } else {
    const uint8_t w = uint8_t(std::clamp(width, 1, 255));
    // Each side hands its returned pattern to the next, so dashes continue round the corners.
    uint16_t p = LCD_DrawLineAbs(x1, y1, x2, y1, w, pattern, 0);
    p = LCD_DrawLineAbs(x2, y1, x2, y2, w, p, 0);
    p = LCD_DrawLineAbs(x2, y2, x1, y2, w, p, 0);
    LCD_DrawLineAbs(x1, y2, x1, y1, w, p, 0);
  }
  S().displayChanged = 1;
}

void DISP_DrawSymbolChar(uint32_t code) {
  LcdScreen& s = S();
  LCD_GetGlyph(' ', nullptr, nullptr);
  const int w = 2 * s.cellWidth * s.textScaleX / 16, h = s.cellHeight * s.textScaleY / 16;
  const int x = s.cursorX, y = s.cursorY;
  // The two blanks clear the area and advance the cursor; the strokes then go on top, at the
  // position saved before.
  PutChar(0, ' ');
  PutChar(0, ' ');
  const bool heavy = code == 0x2714 || code == 0x2716 || code == 0x2718;
  // Stroke width follows the cell height: 48 gives 6 for the heavy symbols and 3 for the others.
  const int stroke = heavy ? h / 12 + 2 : h / 24 + 1;
  const bool box = code >= 0x2610 && code <= 0x2612;
  const bool check = code == 0x2611 || code == 0x2713 || code == 0x2714;
  const bool cross = code == 0x2612 || (code >= 0x2715 && code <= 0x2718);
  const uint8_t sw = uint8_t(std::clamp(stroke, 1, 255));
  int ix1 = x, iy1 = y, ix2 = x + w - 1, iy2 = y + h - 1;
  if (box) {
    const int mx = std::max(w, h) / 16 + 1, my = h / 16 + 1;
    ix1 = x + mx, iy1 = y + my, ix2 = x + w - 1 - mx, iy2 = y + h - 1 - my;
    LCD_DrawLineAbs(ix1, iy1, ix2, iy1, sw, 0xFFFF, 0);
    LCD_DrawLineAbs(ix2, iy1, ix2, iy2, sw, 0xFFFF, 0);
    LCD_DrawLineAbs(ix2, iy2, ix1, iy2, sw, 0xFFFF, 0);
    LCD_DrawLineAbs(ix1, iy2, ix1, iy1, sw, 0xFFFF, 0);
  }
  const int m = stroke + 1;
  ix1 += m, iy1 += m, ix2 -= m, iy2 -= m;
  // In a very small cell no room is left inside the margin, and only the blanks and perhaps the
  // box appear.
  if (ix2 <= ix1 || iy2 <= iy1) return;
  if (check) {
    // The low point of the tick lies a third of the way across.
    const int bx = ix1 + (ix2 - ix1) / 3;
    LCD_DrawLineAbs(ix1, (iy1 + iy2) / 2, bx, iy2, sw, 0xFFFF, 0);
    LCD_DrawLineAbs(bx, iy2, ix2, iy1, sw, 0xFFFF, 0);
  } else if (cross) {
    LCD_DrawLineAbs(ix1, iy1, ix2, iy2, sw, 0xFFFF, 0);
    LCD_DrawLineAbs(ix1, iy2, ix2, iy1, sw, 0xFFFF, 0);
  }
}

// Note the parameter order, bottom before top. Returns 0 without drawing for null input, an
// unknown bitmap type or a display that isn't 16 bits deep.
int DISP_DrawScaledBitmap(const IconHeader* bitmap, const uint8_t* pixels, int left, int bottom, int right, int top) {
  if (!bitmap || !pixels || LCD_Screen.bitsPerPixel != 16) return 0;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static uint16_t palette[256];
  int depth, rowLength = bitmap->width;
  switch (bitmap->type) {
    case 0:
      // Rows are padded to whole bytes, so the row length in pixels is rounded up: width 13 gives
      // 16 here and 14 at 4 bits.
      depth = 1, rowLength = (bitmap->width + 7) & ~7;
      palette[0] = LCD_Screen.bg, palette[1] = LCD_Screen.fg;
      break;
    case 1:
      depth = 4, rowLength = (bitmap->width + 1) & ~1;
      std::copy(DISP_StandardColors, DISP_StandardColors + 16, palette);
      break;
    case 2: depth = 8, std::copy(DISP_ColorTable256.begin(), DISP_ColorTable256.end(), palette); break;
    case 3: {
      depth = 8;
      const uint8_t* own = static_cast<const uint8_t*>(TA_ToPtr(bitmap->data, 1024));
      if (own) {
        // Entries of four bytes hold blue, green and red in that order and are packed to 5, 6 and
        // 5 bits: red 255, green 128, blue 0 gives 0xFC00.
        for (int i = 0; i < 256; ++i)
          palette[i] = uint16_t((own[4 * i + 2] >> 3) << 11 | (own[4 * i + 1] >> 2) << 5 | (own[4 * i] >> 3));
      } else {
        std::copy(DISP_ColorTable256.begin(), DISP_ColorTable256.end(), palette);
      }
      break;
    }
    case 4: depth = 16; break;
    default: return 0;
  }
  GfxCanvas src, dst;
  GFX_InitCanvas(&src, bitmap->width, bitmap->height, const_cast<uint8_t*>(pixels), depth, uint32_t(rowLength));
  GFX_InitScreenCanvas(&dst);
  if (depth == 16 && LCD_Screen.transparentKey != LCD_NO_KEY) src.transparentKey = LCD_Screen.transparentKey;
  const DisplayRect& w = LCD_Screen.window;
  GFX_SetClip(&dst, w.x1, w.y1, w.x2, w.y2);
  const int r = GFX_BlitScaledImage(&src, &dst, palette, 0, 0, bitmap->width - 1, bitmap->height - 1, left, top, right,
                                    bottom);
  if (r) LCD_Screen.displayChanged = 1;
  return r;
}

// Takes the wrap limit from the LCD, so the screen width must be known first. Clearing the flags
// lets missing pictures be logged again.
void DISP_ResetTextState() {
  DISP_TextExt = {0, 0, 0, 0};
  DISP_RowWrapLimit = LCD_GetWidth() - 1;
  std::memset(DISP_BitmapMissing, 0, sizeof DISP_BitmapMissing);
  std::memset(&DISP_CurLine, 0, sizeof DISP_CurLine);
  DISP_CurLineNr = -1;
  DISP_WorkValue = LineValue{};
}
