// Table interaction: focus, keys, encoder and pen on a table line, the script's
// table handlers; and the pen-gesture recogniser on the same touch path.
#include <algorithm>
#include <cstring>

#include "devices/gui.h"
#include "devices/msg_queue.h"
#include "display/disp_edit.h"
#include "display/disp_page.h"
#include "display/disp_table.h"
#include "model/appl_data.h"
#include "model/script_access.h"
#include "base/common_text.h"
#include "model/appl_calls.h"

// Handles input for table lines and recognises pen gestures. TABLE_TouchEvent finds or sets up the
// table named in a line's text and hands the message to TABLE_HandleEvent, which turns keys,
// encoder steps and pen messages into selection moves or script handler calls. Selection changes
// meet in TABLE_SelectCell, which asks the script first, then scrolls and invalidates. Handlers
// must be bound by TABLE_BindHandler before TABLE_CallHandler can reach them. Separately,
// DISP_RecordPenGesture collects a pen trace in DISP_Gesture from press to release, and
// DISP_ClassifyGesture turns it into a code.
GestureTrace DISP_Gesture;

namespace {
// Handler names of the record by event kind.
struct HandlerSlot {
  int slot, kind;
};
constexpr HandlerSlot kHandlerKinds[] = {
    {THN_CLICK, EVK_TABLE_CLICK},      {THN_SCROLL, EVK_TABLE_SCROLL},    {THN_SELECT, EVK_SELECT_CELL},
    {THN_CELL_TEXT, EVK_GET_CELL_TEXT}, {THN_GET_EDIT, EVK_GET_EDIT_TEXT}, {THN_SET_EDIT, EVK_SET_EDIT_TEXT},
};

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Clears the two lowest bits, so types 272 to 275 all count as 272.
int PenType(int32_t type) { return type & ~3; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

// ---- finding the table of a line ----

int TABLE_TouchEvent(int line, const SysMessage* m) {
  if (!m || line < 0 || line >= MAX_COMMANDS_PER_PAGE) return 0;
  EEP_DisplDef& d = display_page.line[line].cmd.def.displ;
  const char* p = d.fs;
  // Only lines whose text begins with the table command are handled, and the name must follow
  // directly or after spaces.
  if (std::strncmp(p, "\\table(", 7) != 0) return 0;
  p += 7;
  while (*p == ' ') ++p;
  if (!IsNameStart(*p)) return 0;
  char name[TABLE_NAME_SIZE];
  int n = 0;
  while (IsNameChar(p[n])) ++n;
  StrCopyBounded(name, p, n + 1 < TABLE_NAME_SIZE ? n + 1 : TABLE_NAME_SIZE);
  TableElement* t = TABLE_FindScriptTable(name);
  if (!t) {
    // No script table has this name, so a spare record stands in and takes its place and size from
    // the line definition.
    t = TABLE_SpareRecord();
    if (!t) return 0;
    if (t->tag != TABLE_TAG) TABLE_Init(t, nullptr);
    t->redraw = TRD_ALL;
    t->x = uint16_t(d.xp), t->y = uint16_t(d.yp), t->width = d.wp, t->height = d.hp;
  }
  t->line = line;
  // Focus follows the line being edited and is set afresh on each event, before the message is
  // interpreted.
  t->focus = DISP_Page.edit_line == line ? 1 : 0;
  return TABLE_HandleEvent(t, line, m);
}

// ---- messages ----

int TABLE_HandleEvent(TableElement* t, int line, const SysMessage* m) {
  if (!t || !m) return 0;
  int handled = 0;
  int row = -1, column = -1;
  // Only pen types are reduced to their group. Other types must keep their exact value: 261 would
  // become 260 and miss its case.
  const int type = PenType(m->type) == 272 || PenType(m->type) == 288 || PenType(m->type) == 304 ? PenType(m->type)
                                                                                                  : m->type;
  switch (type) {
    case 7:
      if (!t->focus) {
        t->focus = 1;
        TABLE_Invalidate(t);
      }
      return 1;
    case 8:
      if (t->focus) {
        t->focus = 0;
        TABLE_Invalidate(t);
        return 1;
      }
      return 0;
    case 261:
      if (!t->focus) return 0;
      switch (m->param1) {
        case 13:
          // A click by key needs a selected data cell; title positions, with index -1, do not call
          // the handler.
          if (t->selRow >= 0 && t->selColumn >= 0 && t->handlers[EVK_TABLE_CLICK])
            handled = TABLE_CallHandler(t, EVK_TABLE_CLICK, t->selRow, nullptr, 0, nullptr, t->selColumn) != 0;
          return handled;
        case 72: return t->selMode ? TABLE_MoveRow(t, -1) : 0;
        case 80: return t->selMode ? TABLE_MoveRow(t, 1) : 0;
        case 75: return t->selMode ? TABLE_MoveColumn(t, -1) : 0;
        case 77: return t->selMode ? TABLE_MoveColumn(t, 1) : 0;
        default: return 0;
      }
    case 264:
      // The encoder moves by param1 columns at once, running on into neighbouring rows.
      return t->focus && t->selMode ? TABLE_MoveColumn(t, m->param1) : 0;
    case 272:
    case 288:
    case 304: {
      if (!TABLE_HitTest(t, m->param1, m->param2, &column, &row)) return 0;
      handled = 1;
      GUI_SetFocus(nullptr);
      if (DISP_Page.edit_line != line) DISP_SelectLine(line);
      TABLE_Invalidate(t);
      // Compared with the cell of the pen press, not with that of the previous message.
      const bool moved = row != t->penRow || column != t->penColumn;
      if (type == 272) {
        // clickState goes from 1 at the press to 2 while the pen is held on the same cell. Leaving
        // the cell sets 4, which stays even if the pen returns, so a drag does not end as a click.
        t->clickState = 1;
        t->penRow = row;
        t->penColumn = column;
      } else if (type == 288) {
        if (moved) t->clickState = 4;
        // A release on the pressed cell is a click, and the handler runs before the selection
        // below is updated.
        if (t->clickState == 1 || t->clickState == 2) {
          t->clickState = 3;
          if (t->handlers[EVK_TABLE_CLICK] && TABLE_CallHandler(t, EVK_TABLE_CLICK, row, nullptr, 0, nullptr, column))
            handled = 1;
        } else if (t->clickState == 4) {
          t->clickState = 5;
        }
        const bool ended = t->clickState == 5;
        t->clickState = 0;
        // The end of a drag returns early, because the moves have already carried the selection
        // along.
        if (ended) return handled;
      } else {
        if (moved) t->clickState = 4;
        else if (t->clickState == 1 || t->clickState == 2) t->clickState = 2;
      }
      break;
    }
    default:
      return 0;
  }
  // An index of -1 from the hit test means a title row or row-number column; that part of the
  // selection then stays as it is.
  if (t->selMode && ((row >= 0 && row != t->selRow) || (column >= 0 && column != t->selColumn))) {
    if (TABLE_SelectCell(t, row >= 0 ? row : t->selRow, column >= 0 ? column : t->selColumn, 1)) handled = 1;
  }
  return handled;
}

// Maps a point to table indices and returns 0 outside the inner area, whose edges do not count.
// Positions are converted as the drawing does it: with a title row and firstRow 5, position 2
// gives 2 - 1 + 5 = 6. Index -1 is valid only for a title row or row-number column.
int TABLE_HitTest(const TableElement* t, int x, int y, int* column, int* row) {
  int c = -1, r = -1;
  if (column) *column = -1;
  if (row) *row = -1;
  if (!t || x <= t->innerLeft || x >= t->innerRight || y <= t->innerTop || y >= t->innerBottom) return 0;
  const int lw = t->lineWidth > 0 ? t->lineWidth : 0;
  const int columns = Clamp(t->colCount, 0, TABLE_MAX_COLUMNS);
  for (int i = 0; i < TABLE_MAX_COLUMNS && i < columns; ++i)
    if (x >= TABLE_ColumnX(t, i) && x < TABLE_ColumnX(t, i + 1) + lw) {
      c = i;
      if (t->fixedColumn == TFIX_TITLES) c -= 1;
      if (t->fixedColumn == TFIX_NONE || i > 0) c += t->firstColumn;
      break;
    }
  for (int j = 0; j < 1000; ++j) {
    const int top = TABLE_RowY(t, j);
    if (top >= t->innerBottom) break;
    if (y >= top && y < TABLE_RowY(t, j + 1) + lw) {
      r = j;
      if (t->fixedRow == TFIX_TITLES) r -= 1;
      if (t->fixedRow == TFIX_NONE || j > 0) r += t->firstRow;
      break;
    }
  }
  if (c < -1 || r < -1 || (c == -1 && t->fixedColumn != TFIX_TITLES) || (r == -1 && t->fixedRow != TFIX_TITLES))
    return 0;
  if (column) *column = c;
  if (row) *row = r;
  return 1;
}

// ---- selection ----

int TABLE_SelectCell(TableElement* t, int row, int column, int flags) {
  if (!t) return 0;
  int first = 0, last = 0;
  TABLE_RowRange(t, &first, &last);
  // Out-of-range values are moved to the nearest end. For an empty table last lies below first,
  // and the maximum keeps the limits in order.
  row = Clamp(row, first, std::max(first, last));
  TABLE_ColumnRange(t, &first, &last);
  column = Clamp(column, first, std::max(first, last));
  bool changed = false;
  const bool differs = row != t->selRow || column != t->selColumn;
  // Flag 2 skips the script. A nonzero handler result leaves selRow and selColumn untouched here,
  // but the table is still scrolled and redrawn.
  if (!(flags & 2) && differs && t->handlers[EVK_SELECT_CELL] &&
      TABLE_CallHandler(t, EVK_SELECT_CELL, row, nullptr, 0, nullptr, column)) {
    changed = true;  // the handler took the selection over
  } else if (differs) {
    t->selRow = row;
    t->selColumn = column;
    changed = true;
  }
  if (!changed) return 0;
  if (flags & 1) TABLE_ScrollIntoView(t);
  TABLE_Invalidate(t);
  return 1;
}

int TABLE_MoveRow(TableElement* t, int n) {
  if (!t) return 0;
  int first = 0, last = 0;
  TABLE_RowRange(t, &first, &last);
  const int row = t->selRow + n;
  // A step past either end is refused, not clamped, so the caller learns that the key was not
  // used.
  if (row < first || row > last) return 0;
  return TABLE_SelectCell(t, row, t->selColumn, 1);
}

int TABLE_MoveColumn(TableElement* t, int n) {
  if (!t) return 0;
  int firstRow = 0, lastRow = 0, first = 0, last = 0;
  TABLE_RowRange(t, &firstRow, &lastRow);
  TABLE_ColumnRange(t, &first, &last);
  if (last < first) return 0;
  const int64_t span = int64_t(last) - first + 1;
  // a move past either end goes on in the previous or next row
  const int64_t flat = (int64_t(t->selRow) - firstRow) * span + (int64_t(t->selColumn) - first) + n;
  if (flat < 0 || flat >= (int64_t(lastRow) - firstRow + 1) * span) return 0;
  const int row = int(firstRow + flat / span);
  const int column = int(first + flat % span);
  return TABLE_SelectCell(t, row, column, 1);
}

void TABLE_ScrollIntoView(TableElement* t) {
  if (!t) return;
  int first = 0, last = 0;
  TABLE_RowRange(t, &first, &last);
  const int fixedRow = t->fixedRow != TFIX_NONE ? 1 : 0;
  const int v = std::max(t->visibleRows - fixedRow, 1);
  const int rows = last - first + 1;
  int top = t->firstRow;
  top = std::min(top, t->selRow - first);
  top = std::max(top, t->selRow - first - v + 1);
  if (rows - v >= 0) top = std::min(top, rows - v);
  top = std::max(top, 0);
  TABLE_ColumnRange(t, &first, &last);
  const int fixedColumn = t->fixedColumn != TFIX_NONE ? 1 : 0;
  const int vc = std::max(t->visibleColumns - fixedColumn, 1);
  int left = t->firstColumn;
  left = std::min(left, t->selColumn - first);
  left = std::max(left, t->selColumn - first - vc + 1);
  const int upper = Clamp(t->colCount, 0, TABLE_MAX_COLUMNS) - vc - 1;
  if (upper >= 0) left = std::min(left, upper);
  left = std::max(left, 0);
  if (top == t->firstRow && left == t->firstColumn) return;
  // The bars' positions are set along with the first row and column so that both agree at once.
  t->firstRow = t->vbar.position = top;
  t->firstColumn = t->hbar.position = left;
  TABLE_Invalidate(t);
}

// ---- handlers ----

int TABLE_BindHandler(TableElement* t, const char* name, int kind) {
  if (!t || kind < 0 || kind >= TABLE_HANDLER_SLOTS) return 0;
  // Cleared first, so a name that cannot be bound leaves no handler behind and the tests for a
  // nonzero slot stay true to the script.
  t->handlers[kind] = 0;
  // The cast keeps characters above 127 from looking negative and being taken for an empty name.
  if (!name || uint8_t(name[0]) <= ' ') return 0;
  if (SA_Status().codeLength <= 0) return 0;
  ScriptSymbol* s = SA_FindSymbol(name);
  if (!s || !SA_FunctionMatchesEvent(s, kind)) return 0;
  t->handlers[kind] = TA_FromPtr(s);
  return 1;
}

void TABLE_BindHandlers(TableElement* t) {
  if (!t) return;
  for (const HandlerSlot& h : kHandlerKinds) TABLE_BindHandler(t, t->handlerNames[h.slot], h.kind);
}

// Runs the script function bound to an event kind and returns its result, or 0 if none can be
// called. It passes table, row and column, plus the table's result value for functions with four
// parameters. Callers that expect no text pass size 0 and null.
int32_t TABLE_CallHandler(TableElement* t, int kind, int row, uint32_t* encoding, int size, char* text, int column) {
  if (!t || kind < 0 || kind >= TABLE_HANDLER_SLOTS) return 0;
  auto* handler = TA_Ptr<ScriptSymbol>(t->handlers[kind]);
  if (!handler || !Script_SymbolIsCallable(handler) || handler->count < 3 || handler->count > 4) return 0;
  ScriptValueSlot args[4] = {};
  args[0].v = ScriptValue{ST_PTR | STC_TABLE, TA_FromPtr(t)};
  SA_SetInt(&args[1].v, row);
  SA_SetInt(&args[2].v, column);
  args[0].owner = args[1].owner = args[2].owner = SOWN_NONE;
  if (handler->count == 4) {
    args[3].v = ScriptValue{ST_PTR | STC_STRING, TA_FromPtr(&t->result)};
    args[3].owner = t->owner;
  }
  const int32_t result = HandleEvent(nullptr, handler, args, 0, kind, handler->count);
  if (size > 1 && text) {
    text[0] = 0;
    // Text is copied only after a nonzero result and only from a direct string value, not a
    // pointer or reference; otherwise the buffer holds an empty string.
    if (result && (t->result.type & ST_BASE_MASK) == STC_STRING && !(t->result.type & (ST_PTR | ST_REF))) {
      StrCopyBounded(text, Script_TextOf(&t->result), size);
      if (encoding) *encoding = t->result.type & ST_ENC_MASK;
    }
  }
  return result;
}

// ---- pen gestures ----

uint32_t DISP_RecordPenGesture(const SysMessage* m) {
  if (!m) return 0;
  GestureTrace& g = DISP_Gesture;
  const int32_t x = m->param1, y = m->param2;
  switch (PenType(m->type)) {
    case 272:
      // A press starts a new trace, so nothing remains of an earlier gesture.
      g.count = 1;
      g.x[0] = x, g.y[0] = y;
      g.minX = g.maxX = x;
      g.minY = g.maxY = y;
      g.downTime = g.lastTime = m->time_stamp;
      return 0;
    case 304: {
      g.minX = std::min(g.minX, x), g.maxX = std::max(g.maxX, x);
      g.minY = std::min(g.minY, y), g.maxY = std::max(g.maxY, y);
      // A trace that gets too long is dropped: count 0 makes the following moves fail this test
      // too, and the release then yields no gesture.
      if (g.count < 1 || g.count >= GESTURE_MAX_POINTS) {
        g.count = 0;
        return 0;
      }
      const int32_t dt = int32_t(m->time_stamp - g.lastTime);
      // Points less than 2 time units after the last stored one are left out, but they have
      // already widened the box above.
      if ((dt < 0 ? 0 : dt) >= 2) {
        g.x[g.count] = x, g.y[g.count] = y;
        ++g.count;
        g.lastTime = m->time_stamp;
      }
      return 0;
    }
    case 288:
      g.upTime = m->time_stamp;
      return DISP_ClassifyGesture();
    default:
      return 0;
  }
}

// Lays a grid of three by three over the trace's box and writes the cells passed as hex digits,
// numbered 1 to 9 row by row. Taps, slow strokes and small ones give 0. A stroke to the right of
// 150 by 20 pixels passes cells 1, 2 and 3 and gives 0x123.
uint32_t DISP_ClassifyGesture() {
  GestureTrace& g = DISP_Gesture;
  const int32_t w = g.maxX - g.minX + 1, h = g.maxY - g.minY + 1;
  if (int32_t(g.upTime - g.downTime) >= 500 || g.count <= 1 || w + h < 80) {
    g.count = 0;
    return 0;
  }
  uint32_t code = 0;
  int lastCell = -1;
  for (int i = 0; i < g.count; ++i) {
    // A side not longer than a quarter of the other counts as flat and stays in the first column,
    // so a shaky straight line gives a clean code. The minimum of 4 also keeps w / 3 from being
    // zero.
    int column = w >= 4 && w > h / 4 ? (g.x[i] - g.minX) / (w / 3) : 0;
    int row = h >= 4 && h > w / 4 ? (g.y[i] - g.minY) / (h / 3) : 0;
    // Rounding can give 3: with w = 152 a third is 50, and offset 151 lands in 3.
    column = std::min(column, 2);
    row = std::min(row, 2);
    const int cell = row * 3 + column + 1;
    if (cell != lastCell) code = code * 16u + uint32_t(cell);  // wraps past eight cells
    lastCell = cell;
  }
  return code;
}
