// Layout, scroll bars and drawing of the table element.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "devices/gui.h"
#include "devices/gui_scrollbar.h"
#include "display/disp_bitmaps.h"
#include "display/disp_boxes.h"
#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/disp_table.h"
#include "display/disp_text.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "model/terminal_script_types.h"

namespace {
// Lays out a table element, keeps its scroll bars in step and paints it cell by cell. TABLE_Draw
// is the main path: it resolves the colours, paints background and border, fixes the inner area,
// counts the visible rows and columns, then draws cells, grid and selection frame. Screen
// positions come from TABLE_ColumnX and TABLE_RowY, while RowAt and ColumnAt turn a visible
// position into a table index. The bars live in the shared pool g_bars; moving one changes
// firstRow or firstColumn through BarNotify and asks for a redraw. The inner edges must be set
// before coordinates are computed, since both coordinate functions start from them.
constexpr uint32_t kNoColour = 0x400000FF;

LcdScreen& S() { return LCD_Screen; }

// Space the border takes on one side. TABLE_LayoutColumns falls back on it only while innerRight
// does not lie beyond innerLeft, that is, before a draw has set the inner edges.
int BorderSpace(int style) {
  switch (style) {
    case 0: return 0;
    case 1: return 4;
    case 2: return 6;
    case 3: return 8;
    default: return 2;
  }
}

// The count is bounded because it limits loops over arrays of TABLE_MAX_COLUMNS entries; a
// negative count acts as no columns.
int Columns(const TableElement* t) { return std::clamp<int>(t->colCount, 0, TABLE_MAX_COLUMNS); }
// Shifts the first grid line inwards when lines are thick: width 5 gives 2, widths 1 and 2 give 0.
int GridOffset(const TableElement* t) { return t->lineWidth >= 3 ? (t->lineWidth - 1) / 2 : 0; }
int LineWidth(const TableElement* t) { return std::max<int>(t->lineWidth, 0); }

// ---- scroll bar windows: one pool entry per window slot ----

struct BarSlot {
  // The window is given a pointer to this member, and BarNotify subtracts its offset to get back
  // to the BarSlot. A ScrollBarInfo outside g_bars must therefore not use that callback.
  ScrollBarInfo info;
  TableElement* table;
  bool vertical;
};
BarSlot g_bars[DISP_WINDOW_SLOTS];

TableScrollBar& BarOf(TableElement* t, bool vertical) { return vertical ? t->vbar : t->hbar; }

// The pool entry whose window still is the table's bar, else null.
BarSlot* LiveBar(TableElement* t, bool vertical) {
  // Slots are stored one higher than the pool index, so 0 in the table means no bar and becomes -1
  // here.
  const int slot = BarOf(t, vertical).slot - 1;
  if (slot < 0 || slot >= DISP_WINDOW_SLOTS) return nullptr;
  BarSlot& b = g_bars[slot];
  GuiWindow* w = DISP_WindowSlot(slot);
  // Window slots can be taken over by other windows, so the table's slot number proves nothing by
  // itself. Pool entry, direction, window validity and the window's data pointer must all agree
  // before the bar counts as live.
  if (b.table != t || b.vertical != vertical || !w || !GUI_ValidateWindow(w) || GUI_GetWindowData(w) != &b.info)
    return nullptr;
  return &b;
}

// Scroll callback of both bars. The new position goes straight into firstRow or firstColumn and
// into the bar's own record, so the next TABLE_UpdateScrollBars keeps it instead of moving the bar
// back.
int32_t BarNotify(ScrollBarInfo* info, GuiWindow*, uint32_t message, int32_t a, int32_t) {
  BarSlot* b = reinterpret_cast<BarSlot*>(reinterpret_cast<uint8_t*>(info) - offsetof(BarSlot, info));
  if (message == GUI_WM_PENDOWN) DISP_ClearPenTrace();
  if (message != GUI_WM_HSCROLL && message != GUI_WM_VSCROLL) return 1;
  TableElement* t = b->table;
  const int slot = int(b - g_bars);
  // The table record may have been given up or have moved on to another bar since this window was
  // created; then the message changes nothing.
  if (!t || t->tag != TABLE_TAG || BarOf(t, b->vertical).slot != slot + 1) return 1;
  (b->vertical ? t->firstRow : t->firstColumn) = a;
  BarOf(t, b->vertical).position = a;
  TABLE_Invalidate(t);
  return 1;
}

void PlaceBar(TableElement* t, bool vertical, bool shown, int x, int y, int w, int h) {
  TableScrollBar& bar = BarOf(t, vertical);
  BarSlot* live = LiveBar(t, vertical);
  if (!shown) {
    // A hidden bar keeps its window and slot, so showing it again needs no new allocation.
    if (live) GUI_ShowWindow(&*DISP_WindowSlot(bar.slot - 1), 0);
    return;
  }
  if (!live) {
    GuiWindow* window = DISP_AllocWindowSlot();
    if (!window) return;
    const int slot = DISP_WindowSlotIndex(window);
    BarSlot& b = g_bars[slot];
    std::memset(&b.info, 0, sizeof b.info);
    // The options are bits 16 to 23 of the style: 0x00120000 gives 0x12.
    b.info.options = uint8_t(uint32_t(bar.style) >> 16);
    b.info.notify = BarNotify;
    b.table = t;
    b.vertical = vertical;
    bar.slot = slot + 1;
    if (!GUI_CreateWindow(window, "Scrollbar", "", 0x90000000u, &b.info, x, y, w, h, nullptr, 0)) {
      // Undoing both links makes LiveBar return null, so the next update tries to create the bar
      // again.
      bar.slot = 0;
      b.table = nullptr;
      return;
    }
    live = &b;
  }
  // Reached for new and existing bars alike: the values must be in place before
  // GUI_UpdateScrollBar is called for the window.
  live->info.position = bar.position;
  live->info.range = bar.range;
  live->info.page = bar.page;
  GuiWindow* window = DISP_WindowSlot(bar.slot - 1);
  GUI_MoveWindow(window, x, y, w, h, 1);
  GUI_UpdateScrollBar(window);
  GUI_ShowWindow(window, 8);
}

// The box of the element on the screen.
struct Box {
  int x1, y1, x2, y2;
};
// Corners are inclusive and each is clamped to the screen size on its own, so an element wholly
// off one side collapses to a box without width or height, which TABLE_Draw refuses.
Box ElementBox(const TableElement* t) {
  const int w = LCD_GetWidth(), h = LCD_GetHeight();
  return Box{std::clamp<int>(t->x, 0, w), std::clamp<int>(t->y, 0, h), std::clamp<int>(t->x + t->width - 1, 0, w),
             std::clamp<int>(t->y + t->height - 1, 0, h)};
}

uint16_t Rgb(uint32_t code) { return DISP_ColorCodeToRGB565(code); }
// kNoColour marks a colour that is not set; the fallback then applies and may itself be kNoColour,
// as with a missing second background colour.
uint32_t Pick(uint32_t own, uint32_t fallback) { return own != kNoColour ? own : fallback; }

// A solid area in a colour: whole rows at 8 and 16 bits per pixel, the pattern
// fill elsewhere (the table fills its box and many cells on every draw).
void FillSolid(int x1, int y1, int x2, int y2, uint16_t colour) {
  // Corners are inclusive, so equal coordinates still fill one pixel; only reversed ones mean an
  // empty area.
  if (x2 < x1 || y2 < y1) return;
  const int depth = S().bitsPerPixel;
  if ((depth == 8 || depth == 16) && S().drawMode == 0) {
    for (int y = y1; y <= y2; ++y) LCD_FillHRun(x1, y, x2 - x1 + 1, colour);
    S().displayChanged = 1;
    return;
  }
  // The pattern fill paints in the background colour, which is borrowed here and put back so that
  // callers keep their own setting.
  const uint16_t bg = S().bg;
  LCD_SetBgColor(colour);
  LCD_FillRectPattern(x1, y1, x2, y2, 0, 0);
  LCD_SetBgColor(bg);
}

// ---- cells ----

struct CellColours {
  uint32_t text, back, back2;
};

// Symbol escapes of cell texts.
struct CellEscape {
  const char* text;
  uint32_t code;
};
constexpr CellEscape kCellEscapes[] = {
    {"bc", 0x2611}, {"cb", 0x2611}, {"be", 0x2610}, {"ce", 0x2610}, {"bx", 0x2612}, {"cm", 0x2713}, {"CM", 0x2714},
};

// Width in pixels, used to align the text. Outside fonts 21 to 25 it counts character cells, with
// an escape as one: "\bcOK" is three cells, 48 pixels at a cell width of 16.
int TextWidth(const char* text, int encoding) {
  const int font = DISP_CurrentFontNumber();
  if (font >= 21 && font <= 25) return DISP_TextWidthInFont(text, encoding, 16, font);
  int n = 0;
  for (const char* p = text; *p;) {
    if (*p == '\\') {
      ++p;
      if (*p == '\\') ++p;
      else if (*p && p[1]) p += 2;
      ++n;
      continue;
    }
    DISP_NextTextChar(&p, encoding);
    ++n;
  }
  return n * S().zoomedCellWidth;
}

void PutCellText(const char* p, int encoding) {
  while (*p) {
    if (*p == '\\') {
      ++p;
      if (*p == '\\') {
        LCD_PutChar('\\');
        ++p;
        continue;
      }
      bool drawn = false;
      for (const CellEscape& e : kCellEscapes)
        if (p[0] == e.text[0] && p[1] == e.text[1]) {
          DISP_DrawSymbolChar(e.code);
          p += 2;
          drawn = true;
          break;
        }
      // An unknown escape shows its backslash, and the characters after it are then drawn as
      // ordinary text. The pointer already stands behind the backslash, so the loop moves on.
      if (!drawn) LCD_PutChar('\\');
      continue;
    }
    LCD_PutChar(DISP_NextTextChar(&p, encoding));
  }
}

// Alignment 0 left, 1 right, 2 centred, taken from a leading "\al", "\ar", "\ac".
const char* TakeAlignment(const char* text, int* align) {
  if (text[0] == '\\' && text[1] == 'a' && (text[2] == 'l' || text[2] == 'r' || text[2] == 'c')) {
    *align = text[2] == 'l' ? 0 : text[2] == 'r' ? 1 : 2;
    return text + 3;
  }
  return text;
}

// filled: the box behind the cell already has its background colour.
void DrawCell(const Box& cell, const CellColours& c, const char* text, int encoding, int align, bool filled) {
  DisplayRect window{int16_t(cell.x1), int16_t(cell.y1), int16_t(cell.x2), int16_t(cell.y2)};
  // Clipping to the cell keeps text that is too long out of the neighbouring cells; TABLE_Draw
  // removes the clip after the last cell.
  LCD_SetClipWindow(&window, 0);
  LCD_SetFgColor(Rgb(c.text));
  LCD_SetBgColor(Rgb(c.back));
  if (c.back2 != kNoColour) {
    LCD_FillGradientRect(cell.x1, cell.y1, cell.x2, cell.y2, 0, Rgb(c.back), Rgb(c.back2));
    LCD_SetFgColor(Rgb(c.text));
    // Text is drawn with the gradient's first colour as background. Making that colour transparent
    // keeps the character boxes from covering the gradient; the key is taken away again at the end
    // of the cell.
    DISP_SetTransparentColor(Rgb(c.back));
  } else if (!filled) {
    FillSolid(cell.x1, cell.y1, cell.x2, cell.y2, Rgb(c.back));
  }
  // A prefix in the text overrides the alignment passed in and is not drawn.
  text = TakeAlignment(text, &align);
  const int w = cell.x2 - cell.x1 + 1, h = cell.y2 - cell.y1 + 1;
  const int tw = TextWidth(text, encoding);
  int x = cell.x1;
  if (align == 1) x = cell.x2 + 1 - tw;
  else if (align == 2) x = cell.x1 + (w - tw) / 2;
  // Text wider than the cell always starts at the left edge, whatever its alignment, so its
  // beginning stays readable and the clip cuts the end. With x1 = 10, x2 = 49 and a 60 pixel text,
  // right alignment gives -10, which becomes 10.
  x = std::clamp(x, cell.x1, std::max(cell.x1, cell.x2 + 1 - tw));
  // Centres the line in the height, rounded a little downwards: 24 pixels of cell and 16 of text
  // give an offset of 5.
  int y = cell.y1 + (h - int(S().zoomedCellHeight) + 2) / 2;
  y = std::clamp(y, cell.y1, std::max(cell.y1, cell.y2 + 1 - int(S().zoomedCellHeight)));
  LCD_SetCursorPos(x, y);
  PutCellText(text, encoding);
  if (c.back2 != kNoColour) DISP_SetTransparentColor(LCD_NO_KEY);
}

// The table row (or column) at visible position j: its index (-1 the title row
// or the row-number column), or -2 when the position holds none; *fixed tells
// whether it is the fixed one.
int IndexAt(int fixedMode, int firstVisible, int j, int first, int last, bool* fixed) {
  *fixed = fixedMode != TFIX_NONE && j == 0;
  if (*fixed) return fixedMode == TFIX_TITLES ? -1 : 0;
  // With a title row, position 0 is taken by the titles, so the data starts one position later:
  // firstVisible 3 and j = 1 give index 3. With a fixed user row, the same values give 4, as index
  // 0 stays in the fixed position.
  int n = j + firstVisible;
  if (fixedMode == TFIX_TITLES) --n;
  return n >= first && n <= last ? n : -2;
}

int RowAt(const TableElement* t, int j, bool* fixed) {
  int first = 0, last = 0;
  TABLE_RowRange(t, &first, &last);
  return IndexAt(t->fixedRow, t->firstRow, j, first, last, fixed);
}

int ColumnAt(const TableElement* t, int k, bool* fixed) {
  int first = 0, last = 0;
  TABLE_ColumnRange(t, &first, &last);
  return IndexAt(t->fixedColumn, t->firstColumn, k, first, last, fixed);
}

// The mode bits are tested in the order row, column, cell, so a row mode wins when several are
// set.
bool Selected(const TableElement* t, int row, int column) {
  if (t->selMode & TSM_ROW) return row == t->selRow;
  if (t->selMode & TSM_COLUMN) return column == t->selColumn;
  if (t->selMode & TSM_CELL) return row == t->selRow && column == t->selColumn;
  return false;
}

// Paints in the current foreground colour, which the caller has to set first. Reversed corners
// draw nothing.
void FillStrip(int x1, int y1, int x2, int y2) {
  if (x2 >= x1 && y2 >= y1) LCD_FillRectPattern(x1, y1, x2, y2, 0xFF, 0xFF);
}

}  // namespace

// ---- layout ----

void TABLE_InitMetrics(TableElement* t) {
  if (!t) return;
  // The font is measured only while no cell size is known, and the minimum of 1 keeps later
  // divisions and heights valid.
  if (t->cellWidth <= 0 || t->cellHeight <= 0) {
    LCD_GetGlyph('Q', nullptr, nullptr);
    t->cellWidth = std::max<int>(S().zoomedCellWidth, 1);
    t->cellHeight = std::max<int>(S().zoomedCellHeight, 1);
  }
  // A first estimate from the element's height; TABLE_Draw replaces it by the counted rows. A
  // height of 240 and a cell height of 16 give 240 / 24 = 10.
  if (t->visibleRows <= 0) t->visibleRows = t->height / std::max(8, int(t->cellHeight) * 3 / 2);
  if (t->visibleColumns <= 0 && t->defaultColWidth > 0) t->visibleColumns = t->width / t->defaultColWidth;
}

void TABLE_LayoutRows(TableElement* t) {
  if (!t) return;
  const int ch = std::max<int>(t->cellHeight, 1);
  // Only heights too small for one text line are replaced, by one and a half lines: a cell height
  // of 16 gives 24. Larger heights set elsewhere stay, so repeated calls change nothing.
  if (t->fixedRowHeight < ch) t->fixedRowHeight = ch * 3 / 2;
  if (t->dataRowHeight < ch) t->dataRowHeight = ch * 3 / 2;
}

void TABLE_LayoutColumns(TableElement* t) {
  if (!t) return;
  const int columns = Columns(t);
  const int lw = LineWidth(t);
  const int available = t->innerRight > t->innerLeft ? t->innerRight - t->innerLeft + 1
                                                      : t->width - 2 * BorderSpace(t->borderStyle);
  // There is a grid line on both outer sides, hence one more line than columns. With 200 pixels,
  // three columns, lines of 1 and one set width of 50, the rest is 200 - 4 - 50 = 146, and the two
  // automatic columns get 73 each.
  int rest = available - (columns + 1) * lw;
  int automatic = 0;
  for (int i = 0; i < columns; ++i) {
    if (t->colWidths[i] > 0) rest -= t->colWidths[i];
    else ++automatic;
  }
  // The minimum of 16 keeps automatic columns visible when the set widths use up the room; the
  // total may then exceed the room and call for the horizontal bar.
  const int share = automatic > 0 ? std::max(rest / automatic, 16) : 16;
  int total = (columns + 1) * lw;
  for (int i = 0; i < TABLE_MAX_COLUMNS; ++i) {
    // Entries past the last column are set to 0 so that no widths remain from an earlier
    // definition with more columns.
    t->computedWidths[i] = i < columns ? (t->colWidths[i] > 0 ? t->colWidths[i] : share) : 0;
    total += t->computedWidths[i];
  }
  const int shown = (t->scrollbars & 1) && total > available ? 1 : 0;
  // Only a change of the bar's visibility triggers the update and the full redraw.
  if (shown != t->hbarShown) {
    t->hbarShown = shown;
    TABLE_UpdateScrollBars(t);
    TABLE_LayoutRows(t);
    t->redraw = TRD_ALL;
  }
}

int TABLE_ColumnX(const TableElement* t, int n) {
  if (!t) return 0;
  const int lw = LineWidth(t);
  int x = t->innerLeft + GridOffset(t);
  int k = 0;
  // The fixed column keeps its place while the others scroll, so its width is added apart and the
  // loop starts at position 1. With innerLeft 10, lines of 1, widths 40, 60, 50 and firstColumn 1,
  // position 2 lies at 10 + 41 + 51 = 102.
  if (t->fixedColumn != TFIX_NONE && n > 0) {
    x += t->computedWidths[0] + lw;
    k = 1;
  }
  for (int terms = 0; k < n && terms < TABLE_MAX_COLUMNS; ++k, ++terms) {
    const int c = k + t->firstColumn;
    x += (c >= 0 && c < TABLE_MAX_COLUMNS ? t->computedWidths[c] : 0) + lw;
  }
  return x;
}

int TABLE_RowY(const TableElement* t, int n) {
  if (!t) return 0;
  const int lw = LineWidth(t);
  int y = t->innerTop + GridOffset(t);
  // Position 0 may be a fixed row with its own height; the rest share dataRowHeight, so the scroll
  // position does not matter. With innerTop 10, lines of 1, a fixed row of 24 and data rows of 20,
  // position 3 lies at 10 + 25 + 42 = 77.
  if (n > 0) y += (t->fixedRow != TFIX_NONE ? t->fixedRowHeight : t->dataRowHeight) + lw;
  if (n > 1) y += (n - 1) * (t->dataRowHeight + lw);
  return y;
}

void TABLE_RowRange(const TableElement* t, int* first, int* last) {
  if (t->fixedRow == TFIX_TITLES) *first = -1, *last = t->rowCount - 2;
  else if (t->fixedRow == TFIX_USER_DATA) *first = 1, *last = t->rowCount - 1;
  else *first = 0, *last = t->rowCount - 1;
}

void TABLE_ColumnRange(const TableElement* t, int* first, int* last) {
  const int columns = Columns(t);
  if (t->fixedColumn == TFIX_TITLES) *first = 0, *last = columns - 2;
  else if (t->fixedColumn == TFIX_USER_DATA) *first = 1, *last = columns - 1;
  else *first = 0, *last = columns - 1;
}

// ---- scroll bars ----

void TABLE_UpdateScrollBars(TableElement* t) {
  if (!t) return;
  const Box box = ElementBox(t);
  const int sbw = std::max<int>(t->scrollbarWidth, 1);
  const bool vShown = (t->scrollbars & 2) != 0;
  const bool hShown = (t->scrollbars & 1) != 0 && t->hbarShown;
  t->vbarShown = vShown ? 1 : 0;
  const int fixedRow = t->fixedRow != TFIX_NONE ? 1 : 0;
  const int dataRows = std::max(t->visibleRows - fixedRow, 0);
  t->vbar.position = t->firstRow;
  // The range is the largest useful firstRow: 20 rows with 6 visible, one of them fixed, leave 20
  // - 5 - 1 = 14.
  t->vbar.range = std::max(t->rowCount - dataRows - fixedRow, 0);
  t->vbar.page = dataRows;
  // the columns that fit left of the vertical bar, counted from the last one
  const int columns = Columns(t);
  const int lw = LineWidth(t);
  const int room = (vShown ? box.x2 - sbw - 2 : t->innerRight) - t->innerLeft;
  int fitting = 0, used = 0;
  // Counting from the last column tells how far the table must scroll until its end is in view.
  for (int c = columns - 1; c >= 0; --c) {
    used += std::max<int>(t->computedWidths[c], 16) + lw;
    if (used > room) break;
    ++fitting;
  }
  t->hbar.range = std::max(columns - fitting, 0);
  t->hbar.position = t->firstColumn;
  // no columns yet: no page (the division would be by zero)
  int page = columns > 0 ? (t->hbar.range * fitting + columns - 1) / columns : 0;
  // A page below 2 is passed as 0. Five columns with two fitting give a range of 3 and a page of
  // (6 + 4) / 5 = 2; with four fitting, the page of 1 becomes 0.
  t->hbar.page = page < 2 ? 0 : page;
  const int w = box.x2 - box.x1 + 1, h = box.y2 - box.y1 + 1;
  // When both bars are shown, each is shortened by the other's thickness so that they do not
  // overlap in the corner.
  PlaceBar(t, true, vShown, box.x2 - sbw + 1, box.y1, sbw, h - (hShown ? sbw : 0));
  PlaceBar(t, false, hShown, box.x1, box.y2 - sbw + 1, w - (vShown ? sbw : 0), sbw);
}

void TABLE_ResetScrollBars() {
  // Tables keep their old slot numbers, but LiveBar rejects them because the pool entries no
  // longer name a table.
  for (BarSlot& b : g_bars) b = BarSlot{};
}

void TABLE_Invalidate(TableElement* t) {
  if (!t) return;
  t->redraw = TRD_ALL;
  // Before the first draw the line may be unknown; the redraw flags then wait in the record.
  if (t->line >= 0) DISP_MarkLineDirty(t->line);
}

// ---- drawing ----

void TABLE_Draw(int line, TableElement* t) {
  if (!t) return;
  if (line >= 0) t->line = line;
  const int oldX = S().cursorX, oldY = S().cursorY;
  Box box = ElementBox(t);
  // An empty box leaves before checksum and redraw flags are touched, so the pending draw is not
  // lost.
  if (box.x2 <= box.x1 || box.y2 <= box.y1) return;
  // 2. a changed definition draws everything
  const int32_t sum = TABLE_DefinitionChecksum(t);
  if (sum != t->checksum) {
    t->checksum = sum;
    t->redraw = TRD_ALL;
    TABLE_UpdateScrollBars(t);
  }
  // 3. colours
  LCD_SetDrawMode(0);
  LCD_ResetTextStyle();
  uint32_t lineColours[3] = {DISP_PageTextColor(), DISP_PageBackColor(), kNoColour};
  // Line colours are looked up only for a real page line; otherwise the page colours serve as
  // fallback.
  if (line >= 0 && line < MAX_COMMANDS_PER_PAGE) DISP_ResolveLineColors(&display_page.line[line].cmd.def.displ, lineColours);
  const CellColours data{Pick(t->dataColours[0], lineColours[0]), Pick(t->dataColours[1], lineColours[1]),
                         t->dataColours[2]};
  t->drawColours[0] = Rgb(data.text);
  t->drawColours[1] = Rgb(data.back);
  t->drawColours[2] = data.back2 != kNoColour ? Rgb(data.back2) : int32_t(kNoColour);
  LCD_SetFgColor(Rgb(data.text));
  LCD_SetBgColor(Rgb(data.back));
  // Remembered for the whole pass: if the box was filled, cells with the same background need no
  // fill of their own.
  const bool background = (t->redraw & TRD_BACKGROUND) != 0;
  // 4., 5. background and border
  if (background) FillSolid(box.x1, box.y1, box.x2, box.y2, Rgb(data.back));
  int inner[4] = {box.x1, box.y1, box.x2, box.y2};
  BTN_DrawBorder(inner, t->borderStyle, 1, background);
  LCD_SetFgColor(Rgb(data.text));
  // 6. font cell and the bars' room
  LCD_GetGlyph('Q', nullptr, nullptr);
  // A font change since the last draw alters the cell size, on which row heights depend.
  if (t->cellWidth != S().zoomedCellWidth || t->cellHeight != S().zoomedCellHeight) {
    t->cellWidth = std::max<int>(S().zoomedCellWidth, 1);
    t->cellHeight = std::max<int>(S().zoomedCellHeight, 1);
    TABLE_LayoutRows(t);
    TABLE_LayoutColumns(t);
    TABLE_UpdateScrollBars(t);
  }
  TABLE_LayoutRows(t);
  const int sbw = std::max<int>(t->scrollbarWidth, 1);
  t->innerLeft = inner[0];
  t->innerTop = inner[1];
  // The bar takes its thickness and a gap of 2 pixels, unless the border already reaches further
  // in.
  t->innerRight = t->vbarShown ? std::min(inner[2], box.x2 - sbw - 2) : inner[2];
  t->innerBottom = t->hbarShown ? std::min(inner[3], box.y2 - sbw - 2) : inner[3];
  // A negative first width asks for a new layout, and 0 with columns present means none has been
  // made.
  if (t->computedWidths[0] < 0 || (Columns(t) > 0 && t->computedWidths[0] == 0)) TABLE_LayoutColumns(t);
  // 7. visible rows and columns
  int rows = 0;
  while (rows < 1000 && TABLE_RowY(t, rows) < t->innerBottom) ++rows;
  int columns = 0;
  while (columns < TABLE_MAX_COLUMNS && TABLE_ColumnX(t, columns) < t->innerRight) ++columns;
  // The bars' page and range depend on visibleRows, so they follow a changed count at once.
  if (rows != t->visibleRows || columns != t->visibleColumns) {
    t->visibleRows = rows;
    t->visibleColumns = columns;
    TABLE_UpdateScrollBars(t);
  }
  // 8. cells
  const CellColours title{Pick(t->titleColours[0], data.text), Pick(t->titleColours[1], data.back),
                          Pick(t->titleColours[2], data.back2)};
  bool frameSelection = false;
  Box frame{0, 0, -1, -1};
  const bool cellHandler = t->handlers[EVK_GET_CELL_TEXT] != 0;
  for (int j = 0; j < rows; ++j) {
    bool fixedRow = false;
    const int row = RowAt(t, j, &fixedRow);
    const int top = TABLE_RowY(t, j), bottom = TABLE_RowY(t, j + 1);
    for (int k = 0; k < columns; ++k) {
      bool fixedColumn = false;
      const int column = ColumnAt(t, k, &fixedColumn);
      const int left = TABLE_ColumnX(t, k), right = TABLE_ColumnX(t, k + 1);
      // Leaves 2 pixels to each grid position: edges at 10 and 60 give a cell from 12 to 58, cut
      // at the inner area. Cells with nothing left are skipped.
      Box cell{std::max(left + 2, t->innerLeft), std::max(top + 2, t->innerTop), std::min(right - 2, t->innerRight),
               std::min(bottom - 2, t->innerBottom)};
      if (cell.x2 < cell.x1 || cell.y2 < cell.y1) continue;
      const bool fixed = fixedRow || fixedColumn;
      CellColours c = fixed ? title : data;
      // Positions past the last row or column are still painted, with empty text, so that old
      // contents disappear.
      if (row == -2 || column == -2) {
        DrawCell(cell, c, "", 0, 0, background && c.back == data.back);
        continue;
      }
      if (!fixed && t->selMode && Selected(t, row, column)) {
        const CellColours s{Pick(t->selectColours[0], c.text), Pick(t->selectColours[1], c.back),
                            Pick(t->selectColours[2], c.back2)};
        // Selection colours that fall back to the cell's own would leave the selection invisible,
        // so a frame is requested for step 10.
        if (s.text == c.text && s.back == c.back && s.back2 == c.back2) {
          frameSelection = true;
          frame = Box{std::min(frame.x1, left), std::min(frame.y1, top), std::max(frame.x2, right),
                      std::max(frame.y2, bottom)};
          if (frame.x2 < frame.x1) frame = Box{left, top, right, bottom};
        }
        c = s;
      }
      int encoding = 0;
      int align = 0;
      const char* text = "";
      char number[16];
      if (fixedRow && t->fixedRow == TFIX_TITLES) {
        align = 2;
        // Titles are stored by position with the corner first: with a row-number column, data
        // column 0 takes titles[1]. A cell text handler replaces the stored titles altogether.
        text = cellHandler ? TABLE_GetCellText(t, -1, column, &encoding, 1)
                           : t->titles[std::clamp(fixedColumn ? 0 : k + t->firstColumn, 0, TABLE_MAX_COLUMNS - 1)];
      } else if (fixedColumn && t->fixedColumn == TFIX_TITLES) {
        align = 2;
        if (cellHandler) {
          text = TABLE_GetCellText(t, row, -1, &encoding, 1);
        } else {
          // Numbering starts at 1 for the first data row, which has index 0, or index 1 when a
          // user row is fixed above it.
          std::snprintf(number, sizeof number, "%d", t->fixedRow == TFIX_USER_DATA ? row : row + 1);
          text = number;
        }
      } else {
        text = TABLE_GetCellText(t, row, column, &encoding, 1);
      }
      DrawCell(cell, c, text, encoding, align, background && c.back == data.back);
    }
  }
  LCD_SetClipWindow(nullptr, 0);
  // 9. grid
  const uint32_t grid = Pick(t->gridColour, data.text);
  const int lw = LineWidth(t);
  DisplayRect area{int16_t(t->innerLeft), int16_t(t->innerTop), int16_t(t->innerRight), int16_t(t->innerBottom)};
  if (lw > 0) {
    LCD_SetClipWindow(&area, 0);
    LCD_SetFgColor(Rgb(grid));
    // The grid ends at the last counted column or row if the table is smaller than the inner area.
    const int right = std::min(TABLE_ColumnX(t, columns), t->innerRight);
    const int bottom = std::min(TABLE_RowY(t, rows), t->innerBottom);
    // One line more than there are rows, to close the last row; the column loop does the same.
    for (int j = 0; j <= rows; ++j) {
      const int y = TABLE_RowY(t, j);
      if (y > t->innerBottom) break;
      LCD_DrawLineAbs(t->innerLeft, y, right, y, uint8_t(std::min(lw, 255)), 0xFFFF, 0);
    }
    for (int k = 0; k <= columns; ++k) {
      const int x = TABLE_ColumnX(t, k);
      if (x > t->innerRight) break;
      LCD_DrawLineAbs(x, t->innerTop, x, bottom, uint8_t(std::min(lw, 255)), 0xFFFF, 0);
    }
  }
  // 10. selection frame
  if (frameSelection) {
    // The frame is at least one pixel thick even when the table has no grid lines.
    const int fw = std::max(lw, 1);
    LCD_SetClipWindow(&area, 0);
    LCD_SetFgColor(Rgb(grid));
    FillStrip(frame.x1, frame.y1, frame.x2, frame.y1 + fw - 1);
    FillStrip(frame.x1, frame.y2 - fw + 1, frame.x2, frame.y2);
    FillStrip(frame.x1, frame.y1, frame.x1 + fw - 1, frame.y2);
    FillStrip(frame.x2 - fw + 1, frame.y1, frame.x2, frame.y2);
  }
  // 11.
  LCD_SetClipWindow(nullptr, 0);
  // Leaves the cursor one table width to the right of where it stood, on the same height.
  LCD_SetCursorPos(oldX + t->width, oldY);
  TABLE_UpdateScrollBars(t);
  t->redraw = 0;
}
