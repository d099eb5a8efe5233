/*
 * Runs a menu table on the text screen, with its state kept in the shared MENU_State. Each pass of
 * MENU_Run sets up a newly assigned table when MENU_F_START is set, scrolls to the selection,
 * draws what the flags ask for and then acts on at most one key or pen tap. It ends with an item's
 * command or a key for the owner, and exitReason tells which. MENU_HandlePointer and
 * MENU_EditorCallback work between passes: they leave a pen cell or a pending key for the next
 * pass, and the callback also writes edited text into the item.
 */
#include "devices/text_menu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "devices/vkbd.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "base/common_text.h"
#include "model/appl_calls.h"
#include "base/tool_state.h"

MenuState MENU_State{};
// Nonzero makes MENU_Run draw the rows even while a key is waiting; DrawRows clears it.
int32_t MENU_RedrawRequest = 0;

namespace {

constexpr int32_t kKeyUp = 72, kKeyDown = 80, kKeyLeft = 75, kKeyRight = 77, kKeyEnter = 13, kKeyEscape = 27;
constexpr int32_t kValueRowMax = 30;  // a row with a value is cut here
constexpr int32_t kPlainRowMax = 80;
constexpr uint8_t kDrawNormal = 0, kDrawInverse = 6, kDrawBlink = 12;

MenuState& M() { return MENU_State; }

bool Selectable(const MenuItem& item) { return !(item.flags & (MENU_TITLE | MENU_NOT_SELECTABLE)); }

// Null without a table or with the selection outside it, for example when a title is the last
// entry, so callers have to check.
const MenuItem* SelectedItem() {
  const MenuState& m = M();
  return m.items && m.selected >= 0 && m.selected < m.count ? &m.items[m.selected] : nullptr;
}

bool Editing() { return (M().flags & MENU_F_EDITING) != 0; }

int32_t RowWidth() {
  const int32_t w = LCD_GetLastColumn() + 1;
  return w < MENU_ROW_MAX ? w : MENU_ROW_MAX;
}

// Writes only when the text is longer than width, so the new terminator falls inside the existing
// text.
void CutTo(char* text, int32_t width) {
  if (width >= 0 && StrLenBounded(text, MENU_ROW_MAX) > width) text[width] = 0;
}

// A row of plain text (never a format) in a draw mode; the rest of the row is cleared.
void WriteRow(int32_t row, const char* text, uint8_t mode) {
  LCD_GotoCell(0, row);
  LCD_SetDrawMode(mode);
  LCD_PutString(text);
  LCD_SetDrawMode(kDrawNormal);
  if (StrLenBounded(text, MENU_ROW_MAX) < RowWidth()) LCD_ClearToEndOfLine();
}

// out needs room for 81 bytes, a plain row of 80 characters and its terminator; a row with a value
// stops at 30 characters.
void FormatRow(const MenuItem& item, char* out) {
  if (item.value) MENU_FormatItemValue(out, kValueRowMax + 1, item.text, item.value, item.aux, item.type);
  else StrCopyBounded(out, item.text ? item.text : "", kPlainRowMax + 1);
}

// Sets up the state for the table in m.items, also after Enter on a submenu. requestedSelection is
// left alone, so a request made before the start is still carried out by FollowSelection.
void StartTable() {
  MenuState& m = M();
  m.selected = m.firstVisible = 0;
  m.base = 10;
  // A title text already in the state gives a title row even if the table has no title item.
  m.titleRow = m.titleText[0] != 0;
  m.titleItem = nullptr;
  m.active = 1;
  DisplayRect r{};
  LCD_GetClipWindow(&r);
  // MENU_HandlePointer checks pen positions against this rectangle.
  m.textLeft = r.x1, m.textTop = r.y1, m.textRight = r.x2, m.textBottom = r.y2;
  m.penRow = m.penColumn = -1;
  m.count = 0;
  m.editedItem = nullptr;
  m.bufferInUse = 0;
  m.flags &= uint8_t(~MENU_F_EDITING);
  // One item beyond the limit is looked at, so that a table that is too long is noticed.
  for (int32_t i = 0; m.items && i <= MENU_MAX_ITEMS && m.items[i].flags; ++i) {
    // An entry with flags 0 ends the table. The count can reach MENU_MAX_ITEMS + 1, which MENU_Run
    // then rejects.
    ++m.count;
    const MenuItem& item = m.items[i];
    if (!(item.flags & MENU_TITLE)) continue;
    m.titleItem = &item;
    StrCopyBounded(m.titleText, item.text ? item.text : "", int32_t(sizeof m.titleText));
    // A title that is also marked not selectable supplies text and options but takes up no row.
    m.titleRow = !(item.flags & MENU_NOT_SELECTABLE);
    // In a title item, the low byte of aux holds menu flags that are added to the current ones.
    const uint8_t options = uint8_t(item.aux);
    m.flags |= options;
    // Flags survive from the previous table, so an option given here has to remove its opposite.
    if (options & MENU_F_NO_STATUS_ROW) m.flags &= uint8_t(~MENU_F_STATUS);
    if (options & MENU_F_STATUS) m.flags &= uint8_t(~MENU_F_NO_STATUS_ROW);
    // The selection starts below the title; with several titles the last one decides.
    m.selected = m.firstVisible = i + 1;
  }
  m.current = m.items;
  m.digitPosition = 0;
  int32_t rows = LCD_GetLastRow() + 1;
  // A last row of 15 gives 16 rows; a title and a status row leave 14, provided MENU_MAX_ITEMS is
  // at least 16.
  if (rows > MENU_MAX_ITEMS) rows = MENU_MAX_ITEMS;
  rows -= m.titleRow ? 1 : 0;
  rows -= (m.flags & MENU_F_NO_STATUS_ROW) ? 0 : 1;
  m.rows = rows > 0 ? rows : 0;
  m.statusText[0] = 0;
  m.abort = 0;
  m.pendingKey = m.currentKey = 0;
  m.flags &= uint8_t(~MENU_F_START);
  m.flags |= MENU_F_REDRAW;
  // If both flags are set, blocking wins.
  if (m.flags & MENU_F_BLOCKING) m.flags &= uint8_t(~MENU_F_SINGLE_PASS);
  MENU_SetEncoderMode();
}

void FollowSelection() {
  MenuState& m = M();
  // 0 means no request, so the first entry cannot be asked for this way. A number past the end
  // selects the last entry.
  if (m.requestedSelection) {
    int32_t requested = m.requestedSelection;
    if (requested > m.count - 1) requested = m.count - 1;
    if (requested != m.selected) {
      m.flags |= MENU_F_REDRAW;
      MENU_RedrawRequest = 1;
    }
    m.selected = requested;
    m.requestedSelection = 0;
  }
  // With 8 rows from item 0, selecting item 9 moves the first visible item to 9 - 8 + 1 = 2. The
  // next line must follow: with no rows at all this one lands one item too far, and that line
  // brings it back.
  if (m.selected > m.firstVisible + m.rows - 1) m.firstVisible = m.selected - m.rows + 1;
  if (m.selected < m.firstVisible) m.firstVisible = m.selected;
  if (m.firstVisible < 0) m.firstVisible = 0;
}

void DrawRows() {
  MenuState& m = M();
  LCD_ClearScreen();
  LCD_SetDrawMode(kDrawNormal);
  const int32_t width = RowWidth();
  int32_t row = 0;
  if (m.titleRow) {
    char title[MENU_ROW_MAX + 1];
    const MenuItem* t = m.titleItem;
    if (t && t->value) FormatRow(*t, title);
    else StrCopyBounded(title, t ? (t->text ? t->text : "") : m.titleText, int32_t(sizeof title));
    // A title item without a value shows the selected index: "Setup" with item 3 selected becomes
    // "Setup (3)". The title counts as an entry, so the item right after a title at index 0 has
    // number 1.
    if (t && !t->value) {
      const int32_t n = StrLenBounded(title, MENU_ROW_MAX);
      std::snprintf(title + n, sizeof title - size_t(n), " (%d)", int(m.selected));
    }
    CutTo(title, width);
    WriteRow(0, title, kDrawNormal);
    row = 1;
  }
  int32_t index = m.firstVisible;
  for (int32_t r = 0; r < m.rows; ++r, ++index) {
    while (index < m.count && !Selectable(m.items[index])) ++index;
    if (index >= m.count) break;
    FormatRow(m.items[index], m.rowBuffer);
    CutTo(m.rowBuffer, width);
    WriteRow(row + r, m.rowBuffer, index == m.selected ? kDrawInverse : kDrawNormal);
    if (Editing() && index == m.selected) {
      const int32_t length = StrLenBounded(m.rowBuffer, MENU_ROW_MAX);
      // digitPosition counts from the right, before the fixed text behind the value. In "Speed 120
      // km" the length is 12 and the tail 3, so position 0 gives column 8, the final digit of 120,
      // and position 1 gives column 7.
      int32_t column = length - m.tailLength - m.digitPosition - 1;
      if (column < 0 || column >= length) column = 0;
      LCD_GotoCell(column, row + r);
      LCD_SetDrawMode(kDrawBlink);
      LCD_PutChar(uint8_t(length ? m.rowBuffer[column] : ' '));
      LCD_SetDrawMode(kDrawNormal);
    }
  }
  m.flags &= uint8_t(~MENU_F_REDRAW);
  // Clearing the screen also erased the status row, so it has to be drawn again.
  m.flags |= MENU_F_STATUS;
  MENU_RedrawRequest = 0;
}

void DrawStatus() {
  MenuState& m = M();
  char text[MENU_STATUS_MAX + 1];
  // Works on a copy, so cutting to the screen width leaves statusText whole.
  StrCopyBounded(text, m.statusText, int32_t(sizeof text));
  CutTo(text, RowWidth());
  WriteRow(LCD_GetLastRow(), text, kDrawNormal);
  m.flags &= uint8_t(~MENU_F_STATUS);
}

// The status text and the keyboard's edit buffer belonged to the item just left.
void SelectionMoved() {
  M().statusText[0] = 0;
  MENU_DetachKeyboard();
}

// Does not wrap around. With no selectable item in that direction the selection stays, yet the
// status text and the keyboard are still dropped.
void SelectNeighbour(int32_t direction) {
  MenuState& m = M();
  for (int32_t i = m.selected + direction; i >= 0 && i < m.count; i += direction)
    if (Selectable(m.items[i])) {
      m.selected = i;
      break;
    }
  SelectionMoved();
}

void TakeInput() {
  MenuState& m = M();
  // With a key already pending, for instance from the keyboard editor, further keys stay queued
  // for later passes.
  if (!m.pendingKey && KEY_KeyHit()) {
    m.pendingKey = KEY_GetKey();
    return;
  }
  if (m.penRow < 0) return;
  const int32_t row = m.penRow - (m.titleRow ? 1 : 0);
  // The tap is used up even if a pending key then overrides it; otherwise it would act on a later
  // pass.
  m.penRow = m.penColumn = -1;
  if (m.pendingKey) return;
  // A tap above the rows acts as Up and one below them as Down.
  if (row < 0) {
    m.pendingKey = kKeyUp;
  } else if (row >= m.rows) {
    m.pendingKey = kKeyDown;
  } else {
    const int32_t index = m.firstVisible + row;
    // The first tap on another item only selects it; a tap on the selected item works as Enter.
    if (index == m.selected) {
      m.pendingKey = kKeyEnter;
    } else if (index < m.count && Selectable(m.items[index])) {
      m.selected = index;
      m.flags |= MENU_F_REDRAW;
      SelectionMoved();
    }
  }
}

// Enter on the selected item; true when the run returns *result.
bool Enter(int32_t* result) {
  MenuState& m = M();
  MENU_SetEncoderMode();
  const MenuItem* item = SelectedItem();
  if (!item) return false;
  // Such an item returns its command at once, before any formatting or editing state is touched.
  if ((item->flags & MENU_RETURN_ON_SELECT) && (item->flags & MENU_READ_ONLY) && item->command) {
    m.exitReason = MENU_EXIT_ACTIVATED;
    *result = item->command;
    return true;
  }
  const uint16_t type = item->type & 0x0F;
  if (type == MENU_SUBMENU && item->value) {
    // Replaces the table in place; the next pass of MENU_Run starts it. The parent table is not
    // remembered here.
    m.items = static_cast<const MenuItem*>(item->value);
    m.flags |= MENU_F_START;
    return false;
  }
  // An item without a value is a plain command and ends the run even if the command is 0.
  if (!item->value) {
    m.exitReason = MENU_EXIT_ACTIVATED;
    *result = item->command;
    return true;
  }
  m.digitPosition = 0;
  m.base = 10;
  MENU_ParseItemFormat(item->text);
  if (item->flags & MENU_READ_ONLY) {
    if (Editing()) {
      m.flags &= uint8_t(~MENU_F_EDITING);
      MENU_SetEncoderMode();
    }
    if (!item->command) return false;
    m.exitReason = MENU_EXIT_ACTIVATED;
    *result = item->command;
    return true;
  }
  // Enter toggles: the first press starts editing, the next one ends it.
  m.flags ^= MENU_F_EDITING;
  MENU_SetEncoderMode();
  const bool on = Editing();
  if (on && type != MENU_COMBO && type != MENU_BOOL &&
      (m.fieldWidth > 1 || GUI_IsWindowVisible(VKBD_Keyboard.self))) {
    // Formats from the first '%' on, so the caption stays out of the buffer: "Speed %d" with 120
    // gives "120".
    const char* conversion = item->text ? std::strchr(item->text, '%') : nullptr;
    MENU_FormatItemValue(m.editBuffer, int32_t(sizeof m.editBuffer), conversion ? conversion : "", item->value,
                         item->aux, item->type);
    // Has to be set before MENU_OpenItemEditor, which takes the caption from it; ApplyEditBuffer
    // also requires it to match the selection.
    m.editedItem = item;
    m.bufferInUse = 1;
    MENU_OpenItemEditor();
  } else {
    MENU_DetachKeyboard();
  }
  // Starts at the highest digit instead of the ones: a field 3 wide begins at position 2, the
  // hundreds.
  if (on && (item->flags & MENU_EDIT_FROM_TOP) && m.fieldWidth > 1) m.digitPosition = m.fieldWidth - 1;
  if (!item->command) return false;
  m.exitReason = on ? MENU_EXIT_EDIT_STARTED : MENU_EXIT_EDIT_ENDED;
  *result = item->command;
  return true;
}

// For a string item aux is the buffer size. With size 8 and length 6 the blank goes to index 6 and
// the terminator to 7; length 7 is already full.
void AppendBlank(const MenuItem* item) {
  char* s = static_cast<char*>(item->value);
  const int32_t size = item->aux;
  if (!s || size <= 0) return;
  const int32_t length = StrLenBounded(s, size);
  // Grows only while the terminator stays inside the buffer.
  if (length < size - 1) {
    s[length] = ' ';
    s[length + 1] = 0;
  }
}

// Handles the pending key; true when the run returns *result.
bool HandleKey(int32_t* result, int32_t* passResult) {
  MenuState& m = M();
  m.flags |= MENU_F_REDRAW;
  const int32_t key = m.pendingKey;
  m.currentKey = key;
  // Cleared before the key is handled, so it is not handled again on the next pass.
  m.pendingKey = 0;
  const MenuItem* item = SelectedItem();
  const bool editValue = Editing() && item && item->value;
  switch (key) {
    case kKeyUp:
      if (editValue) MENU_EditItem(item, 1, 0);
      else SelectNeighbour(-1);
      break;
    case kKeyDown:
      if (editValue) MENU_EditItem(item, -1, 0);
      else SelectNeighbour(1);
      break;
    case kKeyLeft:
      if (editValue) {
        // Left moves towards the higher digits, as positions count from the right.
        if (m.digitPosition < MENU_LargestDigitPosition(item)) ++m.digitPosition;
      } else {
        MENU_EditItem(item, -1, 0);
      }
      break;
    case kKeyRight:
      if (editValue) {
        if (m.digitPosition > 0) --m.digitPosition;
        else if ((item->type & 0x0F) == MENU_STRING && !(item->flags & MENU_READ_ONLY)) AppendBlank(item);
      } else {
        MENU_EditItem(item, 1, 0);
      }
      break;
    case kKeyEnter: return Enter(result);
    case kKeyEscape:
      m.abort = 1;
      *passResult = kKeyEscape;
      break;
    default:
      if (key >= '0' && key <= '9' && editValue) {
        MENU_EditItem(item, 0, key);
        // Moves on to the next lower digit, so typing 1, 2, 3 from position 2 fills hundreds, tens
        // and ones in turn.
        if (m.digitPosition > 0) --m.digitPosition;
      } else {
        // A key the table does not use ends a single pass, for the owner (F1, for example).
        *passResult = key;
      }
      break;
  }
  return false;
}

// The keyboard editor's text into the edited item, while that item is still selected.
void ApplyEditBuffer() {
  MenuState& m = M();
  const MenuItem* item = SelectedItem();
  // Text from a keyboard still bound to another item, or arriving after the menu has ended, must
  // not change the selected value.
  if (!m.active || !m.bufferInUse || !item || m.editedItem != item) return;
  MENU_ParseItemFormat(item->text);
  const uint16_t type = item->type & 0x0F;
  if (type >= MENU_U8 && type <= MENU_BOOL && m.base == 10) {
    const char* p = m.editBuffer;
    while (*p == ' ') ++p;
    if (*p == '-' || *p == '+') ++p;
    // Text without a digit yet, such as an empty field or a lone "-", leaves the value alone
    // instead of setting it to 0.
    if (*p < '0' || *p > '9') return;
    int32_t value = 0;
    ParseDecimal(m.editBuffer, &value);
    MENU_SetItemValue(item, type == MENU_BOOL ? (value != 0) : value);
  } else if (type == MENU_STRING && item->aux > 2 && item->value) {
    StrCopyBounded(static_cast<char*>(item->value), m.editBuffer, item->aux);
  }
}

}  // namespace

int32_t MENU_Run() {
  MenuState& m = M();
  for (;;) {
    if (m.flags & MENU_F_START) StartTable();
    // Checked before anything indexes the table, which also catches an empty or missing one.
    if (m.count <= 0 || m.count > MENU_MAX_ITEMS) {
      m.exitReason = MENU_EXIT_BAD_TABLE;
      return 0;
    }
    FollowSelection();
    // While keys are waiting the drawing is put off and the flag stays set, so fast key presses
    // lead to one redraw at the end.
    if ((m.flags & MENU_F_REDRAW) && (MENU_RedrawRequest || !KEY_KeyHit())) DrawRows();
    m.current = SelectedItem();
    if (!(m.flags & MENU_F_NO_STATUS_ROW) && (m.flags & MENU_F_STATUS)) DrawStatus();
    const bool singlePass = (m.flags & MENU_F_SINGLE_PASS) != 0;
    // In a single pass the owner has to keep communication, messages and the display going itself.
    if (!singlePass) {
      APPL_PollCommunication(0);
      APPL_ProcessMessages(3);
      LCD_Update();
      // A blocking run ends like Escape when the tool asks to break off.
      if (BreakRequest && !m.pendingKey) m.pendingKey = kKeyEscape;
    }
    TakeInput();
    // Fetched again because a tap in TakeInput may have moved the selection.
    const MenuItem* item = SelectedItem();
    // Such an item ends the run merely by being selected. A pending key comes first, or the user
    // could not move away from it.
    if (!m.pendingKey && item && (item->flags & MENU_RETURN_ON_SELECT)) {
      m.flags |= MENU_F_STATUS;
      m.exitReason = MENU_EXIT_SELECTED;
      return item->command;
    }
    int32_t passResult = 0, result = 0;
    if (m.pendingKey && HandleKey(&result, &passResult)) return result;
    // A blocking run goes on after a key it does not use; only Escape or a returned command ends
    // it.
    if (m.abort || singlePass) {
      if (m.abort) {
        m.active = 0;
        MENU_DetachKeyboard();
      }
      if (!singlePass) {
        m.active = 0;
        LCD_ClearScreen();
        LCD_Update();
      }
      m.exitReason = MENU_EXIT_PASS;
      return passResult ? passResult : m.pendingKey;
    }
  }
}

int32_t MENU_HandlePointer(const SysMessage* message) {
  MenuState& m = M();
  // The mask ignores the two lowest bits of the message type, so related pen messages are accepted
  // together.
  if (!message || (message->type & ~3) != MSG_PEN_UP || !m.active) return 0;
  const int32_t x = message->param1, y = message->param2;
  if (x < m.textLeft || x > m.textRight || y < m.textTop || y > m.textBottom) return 0;
  const int32_t cw = LCD_Screen.zoomedCellWidth, ch = LCD_Screen.zoomedCellHeight;
  if (cw <= 0 || ch <= 0) return 0;
  // The row counts from the top of the text area and includes the title, which TakeInput
  // subtracts: 50 pixels down with 16-pixel cells is row 3. A second tap before the next pass
  // replaces the first.
  m.penRow = (y - m.textTop) / ch;
  m.penColumn = (x - m.textLeft) / cw;
  return 1;
}

// With active at 0, pen messages and late editor text are ignored until a table is started again.
void MENU_EndEdit() {
  M().active = 0;
  MENU_DetachKeyboard();
}

void MENU_DetachKeyboard() {
  VKBD_EditText(&VKBD_Keyboard, nullptr, nullptr, 0, nullptr);
  M().bufferInUse = 0;
}

void MENU_OpenItemEditor() {
  const MenuItem* item = M().editedItem;
  VKBD_EditText(&VKBD_Keyboard, MENU_ItemCaption(item ? item->text : ""), M().editBuffer, MENU_EDIT_BUFFER,
                MENU_EditorCallback);
  VKBD_Show(&VKBD_Keyboard, VKBD_MODE_NUMERIC);
}

int32_t MENU_EditorCallback(GuiWindow*, uint32_t message, GuiParam param1, GuiParam) {
  if (message != GUI_WM_COMMAND) return GUI_NOT_HANDLED;
  const int32_t code = int32_t((param1 >> 16) & 0xFFFF);
  // The value follows the text with each change, not just when Enter is pressed.
  if (code == EDIT_NOTIFY_CHANGE || code == EDIT_NOTIFY_ENTER || code == EDIT_NOTIFY_CLICK) ApplyEditBuffer();
  MenuState& m = M();
  // The text has been applied above; the pending Enter lets the next pass of MENU_Run end the
  // editing in the usual way.
  if (code == EDIT_NOTIFY_ENTER && Editing() && m.editedItem && m.editedItem == SelectedItem())
    m.pendingKey = kKeyEnter;
  return GUI_NOT_HANDLED;
}

void MENU_SetEncoderMode() { KEY_SetEncoderMode(Editing() ? 3 : 2); }

void MENU_ClearScreen() { LCD_ClearScreen(); }
void MENU_ClearToEndOfLine() { LCD_ClearToEndOfLine(); }
void MENU_GotoXY(int32_t column, int32_t row) { LCD_GotoCell(column, row); }

void MENU_Printf(const char* format, ...) {
  char text[MENU_ROW_MAX + 1];
  va_list ap;
  va_start(ap, format);
  // Longer output is cut to MENU_ROW_MAX characters, line breaks included, so a long multi-line
  // text may have to be split over several calls.
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  LCD_PutString(text);
}

void MENU_UpdateDisplay() { LCD_Update(); }

void MENU_ResetModule() {
  MENU_State = MenuState{};
  MENU_RedrawRequest = 0;
}
