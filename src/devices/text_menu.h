// The text-menu engine on the LCD's text rows: a table of items with an optional
// title row and status row; it scrolls the selection, edits the values the items
// point to (integers, bit flags, on/off values, strings, choices) with the cursor
// keys, the digits, the rotary encoder, the pen or the on-screen keyboard, and
// returns a command when an item is activated. Also the terminal's error list of
// the first 50 error messages.
#pragma once
#include <cstdint>

#include "devices/gui.h"

struct SysMessage;

constexpr int MENU_MAX_ITEMS = 250;
constexpr int MENU_EDIT_BUFFER = 40;
constexpr int MENU_STATUS_MAX = 80;
constexpr int MENU_ROW_MAX = 255;

// Item flags.
enum : uint8_t {
  MENU_ITEM = 0x01,
  MENU_RETURN_ON_SELECT = 0x02,
  MENU_READ_ONLY = 0x04,
  MENU_TITLE = 0x08,
  MENU_NOT_SELECTABLE = 0x10,  // on a title item: no title row
  MENU_EDIT_FROM_TOP = 0x20,   // editing starts at the most significant digit
};

// Value types (bits 0..3 of the type); bit 0x100 marks a bit flag with its bit
// number in bits 4..7.
enum : uint16_t {
  MENU_NONE = 0, MENU_U8 = 1, MENU_I8 = 2, MENU_U16 = 3, MENU_I16 = 4, MENU_U32 = 5, MENU_I32 = 6,
  MENU_BOOL = 7, MENU_STRING = 8, MENU_FLOAT = 9, MENU_DOUBLE = 10, MENU_SUBMENU = 12, MENU_COMBO = 13,
  MENU_BITFLAG = 0x100,
};
constexpr uint16_t MENU_BitFlag(uint16_t type, int bit) { return uint16_t(type | MENU_BITFLAG | (bit & 15) << 4); }

// Menu flags.
enum : uint8_t {
  MENU_F_START = 0x80,
  MENU_F_REDRAW = 0x40,
  MENU_F_STATUS = 0x20,
  MENU_F_NO_STATUS_ROW = 0x10,
  MENU_F_SINGLE_PASS = 0x08,
  MENU_F_BLOCKING = 0x04,  // at start, clears the single-pass flag
  MENU_F_EDITING = 0x02,
};

// Exit reasons.
enum : int32_t {
  MENU_EXIT_SELECTED = 1,
  MENU_EXIT_ACTIVATED = 2,
  MENU_EXIT_PASS = 4,
  MENU_EXIT_BAD_TABLE = 16,
  MENU_EXIT_EDIT_STARTED = 32,
  MENU_EXIT_EDIT_ENDED = 64,
};

// Tables are static arrays that end with an item whose flags are 0.
struct MenuItem {
  uint8_t flags;
  uint8_t reserved0[3];
  const char* text;   // the row text, with at most one printf conversion for the value
  void* value;        // the variable; type 12: the sub-table; type 13: a MenuCombo
  uint16_t type;
  uint16_t reserved1;
  int32_t aux;        // strings: buffer size; on/off: wording (1 ON/OFF, 2 YES/NO); title: menu options
  int16_t command;    // returned when the item is activated
  uint16_t reserved2;
};

struct MenuComboEntry {
  char text[32];
  int16_t value;
};
static_assert(sizeof(MenuComboEntry) == 34, "a choice entry is 34 bytes");

// A list ends at an entry with an empty text (at most 255 entries).
struct MenuCombo {
  int32_t reserved0;
  void* variable;
  uint16_t variableType;
  uint16_t reserved1;
  int32_t reserved2;
  const MenuComboEntry* entries;
};

struct MenuState {
  const MenuItem* items;       // set by the owner, with MENU_F_START
  const MenuItem* current;
  int32_t selected;
  int32_t firstVisible;
  int32_t count;
  int32_t rows;
  const MenuItem* titleItem;
  char titleText[81];
  int32_t titleRow;            // 1 while the title row is shown
  int32_t requestedSelection;  // 0: none; set by owners to move the selection
  char statusText[MENU_STATUS_MAX + 1];
  char rowBuffer[MENU_ROW_MAX + 1];
  uint8_t flags;
  int32_t digitPosition;       // counted from the right
  int32_t fieldWidth;
  int32_t base;
  int32_t tailLength;          // characters after the conversion
  int32_t valueKind;           // 1 for a string conversion
  int32_t pendingKey;
  int32_t currentKey;
  int32_t exitReason;
  int32_t abort;
  int32_t active;
  int32_t penRow, penColumn;   // -1: none
  int16_t textLeft, textTop, textRight, textBottom;  // LCD window at start
  char editBuffer[MENU_EDIT_BUFFER + 1];
  const MenuItem* editedItem;
  int32_t bufferInUse;
};

extern MenuState MENU_State;
// Set by the redraw message: the next pass draws even while a key waits.
extern int32_t MENU_RedrawRequest;

// Runs the table in MENU_State: the activated item's command, 27 for Escape, the
// pending key at the end of a single pass, or 0.
int32_t MENU_Run();
int32_t MENU_HandlePointer(const SysMessage* message);
void MENU_EndEdit();
void MENU_DetachKeyboard();
void MENU_OpenItemEditor();
int32_t MENU_EditorCallback(GuiWindow* keyboard, uint32_t message, GuiParam param1, GuiParam param2);
void MENU_SetEncoderMode();

// Text output on the LCD driver.
void MENU_ClearScreen();
void MENU_ClearToEndOfLine();
void MENU_GotoXY(int32_t column, int32_t row);
void MENU_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MENU_UpdateDisplay();

// Values.
int32_t MENU_GetValue(const void* variable, uint16_t type);
void MENU_SetValue(void* variable, uint16_t type, int32_t value);
int32_t MENU_GetItemValue(const MenuItem* item);
void MENU_SetItemValue(const MenuItem* item, int32_t value);
// Formats one value by its type into out (size bytes) with the format's one
// conversion; further conversions stay as text. Returns 1.
int32_t MENU_FormatItemValue(char* out, int32_t size, const char* format, const void* value, int32_t aux,
                             uint16_t type);
// Entry index whose value (byValue) or index equals number; -2 at the end, -1 after 255 entries.
int32_t MENU_FindComboEntry(const MenuCombo* combo, int32_t byValue, int32_t number);
// Reads the item's conversion into the menu state (base, width, value kind, tail length).
void MENU_ParseItemFormat(const char* text);
// The text before the first "=" or "%", at most 30 characters (a static buffer).
const char* MENU_ItemCaption(const char* text);
int32_t MENU_DigitStep();
// How far left the digit position may move on an item (the buffer size for strings).
int32_t MENU_LargestDigitPosition(const MenuItem* item);
void MENU_EditItem(const MenuItem* item, int32_t direction, int32_t digit);

// Engine state and force flag back to program start (tests).
void MENU_ResetModule();

// Error list.
constexpr int ERRLIST_ENTRIES = 50;
constexpr int ERRLIST_TEXT_MAX = 80;
void ErrList_Clear();
// 0 when the list holds 50 entries; else keeps up to 80 characters and returns 1.
int32_t ErrList_Add(const char* text);
// Pending error text for the terminal's error list; the flush logs it and adds
// it (1 when added, the text is then empty).
extern char APPL_PendingErrorText[1024];
int32_t APPL_FlushPendingMessage();
const char* ErrList_GetText(int32_t index);
int32_t ErrList_Count();
// 255 whenever the list changes; readers clear it.
extern uint8_t ErrList_ChangeMarker;
