// The text-menu engine on the LCD's text rows, driven by keys, digits, pen and
// the on-screen keyboard; and the terminal's error list.
#include <cstring>
#include <string>

#include "display/lcd/lcd_text.h"
#include "gui_fixture.h"
#include "screen_rows.h"
#include "model/appl_data.h"

namespace {

// Drives the text-menu engine over a table whose items point at variables of the fixture, one for
// each kind of value. Keys, pen messages and taps on the on-screen keyboard go in, MENU_Run
// handles them pass by pass, and the tests compare the variables, MENU_State and the text rows.
// Start has to come first, as it hands over the table; Select and Pass continue on the same global
// state. The last test leaves the menu and covers the error list.
MenuItem Item(uint8_t flags, const char* text, void* value = nullptr, uint16_t type = MENU_NONE, int32_t aux = 0,
              int16_t command = 0) {
  MenuItem m{};
  m.flags = flags;
  m.text = text;
  m.value = value;
  m.type = type;
  m.aux = aux;
  m.command = command;
  return m;
}

}  // namespace

class MenuTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    LCD_SetClipWindow(nullptr, 0);
    // Font and zoom decide the cell size, from which the text rows and the pen positions in the
    // tests follow.
    LCD_SetFont(FONT_Default());
    LCD_SetZoom(1, 1);
    BuildTable();
    TakeKeys();
  }
  void TearDown() override {
    // One test ends with the break request set. Left standing, it would break off blocking runs in
    // later tests.
    BreakRequest = 0;
    GuiTest::TearDown();
  }
  // Tests address items by their index here, which is also their screen row: 6 is the speed, 8 the
  // name, 11 the bit, 12 the baud rate and 14 the sub-table. An entry inserted between them shifts
  // these numbers.
  void BuildTable() {
    int i = 0;
    table[i++] = Item(MENU_TITLE, "Settings");
    table[i++] = Item(MENU_ITEM, "U8=%3d", &u8, MENU_U8);
    table[i++] = Item(MENU_ITEM, "I8=%d", &i8, MENU_I8);
    table[i++] = Item(MENU_ITEM, "U16=%05u", &u16, MENU_U16);
    table[i++] = Item(MENU_ITEM, "I16=%d", &i16, MENU_I16);
    table[i++] = Item(MENU_ITEM, "U32=%lx", &u32, MENU_U32);
    table[i++] = Item(MENU_ITEM | MENU_EDIT_FROM_TOP, "Speed ms/loop=%05d", &i32, MENU_I32);
    table[i++] = Item(MENU_ITEM, "Power=%s", &power, MENU_BOOL, 1);
    // For a string, aux is the size of the buffer with its terminator, here 6.
    table[i++] = Item(MENU_ITEM, "Name=%s", name, MENU_STRING, int32_t(sizeof name));
    table[i++] = Item(MENU_ITEM, "F=%.2f", &f, MENU_FLOAT);
    table[i++] = Item(MENU_ITEM, "D=%g", &d, MENU_DOUBLE);
    table[i++] = Item(MENU_ITEM, "Bit3=%d", &bits, MENU_BitFlag(MENU_U8, 3));
    table[i++] = Item(MENU_ITEM, "CAN1 Baudrate= %s", &combo, MENU_COMBO);
    // Only the first conversion takes the value. The %s and %n behind it must appear as plain
    // text, and %% as a single percent sign.
    table[i++] = Item(MENU_ITEM, "Ratio 100%%=%d %s %n", &u8, MENU_U8);
    table[i++] = Item(MENU_ITEM, "More", sub, MENU_SUBMENU);
    table[i++] = Item(MENU_ITEM, "Run", nullptr, MENU_NONE, 0, 7);
    // An item of zeros ends the table; the engine counts the entries up to it.
    table[i] = MenuItem{};
    sub[0] = Item(MENU_TITLE | MENU_NOT_SELECTABLE, "Sub");
    sub[1] = Item(MENU_ITEM, "Back", nullptr, MENU_NONE, 0, 99);
    sub[2] = MenuItem{};
  }
  // One pass of the menu in single-pass mode after the keys.
  // Returns the first result that is not 0.
  int32_t Pass(std::initializer_list<int> keys = {}) {
    for (int k : keys) KEY_PutKey(uint8_t(k));
    int32_t result = 0;
    // Runs one pass more than there are keys, so an empty list still runs the menu once and the
    // last key is followed by a further pass. The first result is kept because that extra pass
    // could otherwise replace it.
    for (size_t i = 0; i <= keys.size(); ++i) {
      const int32_t r = MENU_Run();
      if (!result) result = r;
    }
    return result;
  }
  void Start(const MenuItem* items) {
    MENU_State.items = items;
    // Without the single-pass flag MENU_Run would stay inside the menu until something ends it,
    // and the test could not look at the state between keys.
    MENU_State.flags = MENU_F_START | MENU_F_SINGLE_PASS;
    Pass();
  }
  void Select(int index) {
    // Only a request: the engine moves the selection during the pass that follows.
    MENU_State.requestedSelection = index;
    Pass();
  }

  uint8_t u8 = 250, bits = 0;
  int8_t i8 = -5;
  uint16_t u16 = 1234;
  int16_t i16 = -300, baud = 250;
  uint32_t u32 = 0xBEEF;
  int32_t i32 = 123, power = 0;
  char name[6] = "ab";
  float f = 1.5f;
  double d = 2.25;
  // Text and number are separate, so "83.33" stands for 83. The entry with the empty text ends the
  // list.
  MenuComboEntry bauds[12] = {{"10", 10},   {"20", 20},   {"50", 50},         {"83.33", 83},
                              {"100", 100}, {"125", 125}, {"250", 250},       {"500", 500},
                              {"666.67", 667}, {"800", 800}, {"1000", 1000}, {"", 0}};
  MenuCombo combo{0, &baud, MENU_I16, 0, 0, bauds};
  MenuItem table[20]{};
  MenuItem sub[3]{};
};

TEST_F(MenuTest, RowsShowEveryValueType) {
  Start(table);
  EXPECT_EQ(MENU_State.count, 16);
  EXPECT_EQ(MENU_State.selected, 1) << "behind the title item";
  EXPECT_TRUE(RowShows(0, "Settings (1)"));
  EXPECT_TRUE(RowShows(1, "U8=250", 6)) << "the selection is inverse";
  const char* rows[] = {"I8=-5", "U16=01234", "I16=-300", "U32=beef", "Speed ms/loop=00123", "Power=OFF", "Name=ab",
                        "F=1.50", "D=2.25", "Bit3=0", "CAN1 Baudrate= 250", "Ratio 100%=250 %s %n", "More", "Run"};
  for (int r = 0; r < int(std::size(rows)); ++r) EXPECT_TRUE(RowShows(2 + r, rows[r]));
  // 251 matches no entry of the choice, so the row shows the bare number behind a question mark.
  baud = 251;
  std::strcpy(name, "5%");
  MENU_RedrawRequest = 1;
  // The variables were changed behind the engine's back, so the rows have to be redrawn on
  // request.
  MENU_State.flags |= MENU_F_REDRAW;
  Pass();
  EXPECT_TRUE(RowShows(12, "CAN1 Baudrate= ?251"));
  EXPECT_TRUE(RowShows(8, "Name=5%")) << "a % in a value is shown as it is";
}

TEST_F(MenuTest, KeysEditNumbersByDigitPosition) {
  Start(table);
  EXPECT_EQ(Pass({13}), 0);  // edit the U8
  EXPECT_TRUE(MENU_State.flags & MENU_F_EDITING);
  EXPECT_EQ(KEY_GetEncoderMode(), 3) << "while editing, clockwise increases";
  // Left moves from the units to the tens and up adds 10. The sum 260 is held at 255 and does not
  // wrap round to 4.
  Pass({75, 72});  // digit position 1, up: 250 + 10
  EXPECT_EQ(u8, 255);
  Pass({75, 75, 75});
  EXPECT_EQ(MENU_State.digitPosition, 2) << "a byte has three digits";
  Pass({13, 80});  // editing off: down selects the next item
  EXPECT_EQ(MENU_State.selected, 2);
  EXPECT_EQ(KEY_GetEncoderMode(), 2);
  // Up returns to item 1 first, and only then does left lower its value from 255 to 254.
  Pass({72, 75});  // not editing: left decreases the value
  EXPECT_EQ(MENU_State.selected, 1);
  EXPECT_EQ(u8, 254);
  // digits from the most significant place of a five-digit field
  Select(6);
  Pass({13});
  EXPECT_EQ(MENU_State.digitPosition, 4);
  // Each digit replaces the one at its place and moves on to the next lower place, so 00123
  // becomes 01234.
  Pass({'0', '1', '2', '3', '4'});
  EXPECT_EQ(i32, 1234);
  Pass({13});
  EXPECT_TRUE(RowShows(6, "Speed ms/loop=01234", 6));
  // a bit flag sets and clears its bit only; an on/off value turns on and toggles
  Select(11);
  bits = 0x81;
  // Bit 3 has the value 8: 0x81 becomes 0x89 and goes back, with bits 0 and 7 untouched.
  Pass({13, 72});
  EXPECT_EQ(bits, 0x89);
  Pass({80, 13});
  EXPECT_EQ(bits, 0x81);
  Select(7);
  Pass({13, 72});
  EXPECT_EQ(power, 1);
  // Up leaves the 1 as it is and down toggles it to 0. The next down toggles it back to 1.
  Pass({72, 80});
  EXPECT_EQ(power, 0);
  Pass({80, 13});
  EXPECT_EQ(power, 1);
  EXPECT_TRUE(RowShows(7, "Power=ON", 6));
}

TEST_F(MenuTest, ChoicesStepThroughTheirEntries) {
  Start(table);
  Select(12);
  Pass({13, 72});
  EXPECT_EQ(baud, 500);
  Pass({80, 80});
  EXPECT_EQ(baud, 125);
  // The engine looks up its place in the list from the variable's present value, so a test may set
  // baud directly between passes.
  baud = 10;
  Pass({80});
  EXPECT_EQ(baud, 10) << "at the first entry going down";
  baud = 1000;
  Pass({72});
  EXPECT_EQ(baud, 1000) << "nothing behind the last";
  baud = 251;
  Pass({72});
  EXPECT_EQ(baud, 10) << "no match: the first entry";
  EXPECT_FALSE(GUI_IsWindowVisible(VKBD_Keyboard.self)) << "choices are not edited on the keyboard";
}

TEST_F(MenuTest, StringsStayInsideTheirBuffer) {
  Start(table);
  Select(8);
  Pass({13});
  // Up changes the character under the cursor, which starts on the last one: b becomes c.
  Pass({72});
  EXPECT_STREQ(name, "ac");
  // Five steps to the right, but only three blanks fit into the six bytes behind "ac" and before
  // the terminator.
  Pass({77, 77, 77, 77, 77});
  EXPECT_STREQ(name, "ac   ") << "blanks only while the terminator still fits";
  EXPECT_EQ(name[5], 0);
  name[0] = 0;
  // An empty string has no character to step from, so up begins with A.
  Pass({72});
  EXPECT_STREQ(name, "A");
}

TEST_F(MenuTest, PenSelectsActivatesAndScrolls) {
  Start(table);
  const int ch = LCD_Screen.zoomedCellHeight, cw = LCD_Screen.zoomedCellWidth;
  auto penUp = [&](int row) {
    // Aims at the middle of the row, half a cell away from its neighbours. The message has to be
    // pumped through before the menu's pass can react to it.
    Post(MSG_PEN_UP, 3 * cw, row * ch + ch / 2, TIM_UptimeTicks + 100);
    Pump();
    Pass();
  };
  penUp(4);  // the item on that row
  EXPECT_EQ(MENU_State.selected, 4);
  penUp(4);  // the selected row again: Enter
  EXPECT_TRUE(MENU_State.flags & MENU_F_EDITING);
  penUp(4);
  EXPECT_FALSE(MENU_State.flags & MENU_F_EDITING);
  penUp(0);  // the title row: up
  EXPECT_EQ(MENU_State.selected, 3);
  // Enter on the sub-table opens it; its item returns its command
  Select(14);
  Pass({13});
  EXPECT_EQ(MENU_State.items, sub);
  KEY_PutKey(13);
  // Called directly, because the extra pass in Pass would run the menu again before exitReason is
  // checked. The title of the sub-table cannot be selected, so Enter meets "Back" with its command
  // 99.
  EXPECT_EQ(MENU_Run(), 99);
  EXPECT_EQ(MENU_State.exitReason, MENU_EXIT_ACTIVATED);
}

TEST_F(MenuTest, KeyboardEditorAppliesTheNumber) {
  Start(table);
  Select(6);
  Pass({13});
  ASSERT_TRUE(GUI_IsWindowVisible(VKBD_Keyboard.self));
  EXPECT_EQ(VKBD_Keyboard.mode, VKBD_MODE_NUMERIC);
  // The keyboard works on the menu's own edit buffer and not on i32; the variable is written when
  // the keyboard reports a change.
  EXPECT_EQ(VKBD_Keyboard.buffer, MENU_State.editBuffer);
  EXPECT_STREQ(VKBD_Keyboard.window.text, "Speed ms/loop");
  EXPECT_STREQ(VKBD_Keyboard.editLine.text, "00123");
  // Each 7 replaces a digit from the top, 00123 to 70123 to 77123, and the variable follows before
  // Enter is pressed.
  TapKey(0, 1);  // 7
  TapKey(0, 1);
  EXPECT_EQ(i32, 77123);
  TapKey(3, 4);  // Enter: the next pass ends the editing
  Pass();
  EXPECT_FALSE(MENU_State.flags & MENU_F_EDITING);
  EXPECT_EQ(VKBD_Keyboard.buffer, nullptr) << "the keyboard lets the menu's buffer go";
  EXPECT_FALSE(GUI_IsWindowVisible(&VKBD_Keyboard.editLine.window));
  // a report for an item that is no longer selected is not written
  Pass({13});
  // The keyboard was opened for item 6, so after this change its report belongs to neither the old
  // item nor the new one.
  Select(2);
  TapKey(0, 1);
  EXPECT_EQ(i32, 77123);
  EXPECT_EQ(i8, -5);
}

TEST_F(MenuTest, EscapeEmptyTablesAndTheBreakRequest) {
  Start(table);
  EXPECT_EQ(Pass({27}), 27);
  EXPECT_EQ(MENU_State.exitReason, MENU_EXIT_PASS);
  EXPECT_EQ(MENU_State.active, 0);
  MenuItem empty[1]{};
  Start(empty);
  EXPECT_EQ(MENU_State.exitReason, MENU_EXIT_BAD_TABLE);
  MenuItem titleOnly[2] = {Item(MENU_TITLE, "Alone"), MenuItem{}};
  Start(titleOnly);
  EXPECT_EQ(MENU_State.count, 1);
  // The selection points behind the only entry, which means that no row is selected.
  EXPECT_EQ(MENU_State.selected, 1);
  EXPECT_TRUE(RowShows(0, "Alone (1)"));
  EXPECT_TRUE(RowShows(1, "")) << "nothing is highlighted";
  // Takes MENU_MAX_ITEMS + 1 items, one above the limit, and the zeroed end entry behind them.
  static MenuItem tooLong[MENU_MAX_ITEMS + 2];
  for (int i = 0; i <= MENU_MAX_ITEMS; ++i) tooLong[i] = Item(MENU_ITEM, "x");
  Start(tooLong);
  EXPECT_EQ(MENU_State.exitReason, MENU_EXIT_BAD_TABLE);
  // a blocking run ends as Escape when the tool asks to break off
  MENU_State.items = table;
  MENU_State.flags = MENU_F_START;
  // Must be set before the call, since this run has no single-pass flag and no key is waiting to
  // end it.
  BreakRequest = 1;
  EXPECT_EQ(MENU_Run(), 27);
  EXPECT_EQ(MENU_State.active, 0);
}

TEST_F(MenuTest, ItemFormatsGiveBaseAndWidth) {
  struct Case {
    const char* text;
    int width, base, kind, tail;
  } const cases[] = {
      {"A=%05d", 5, 10, 0, 0},  {"A=%5.3d", 3, 10, 0, 0}, {"A=%d", 3, 10, 0, 0},   {"A=%04X h", 4, 16, 0, 2},
      {"A=%o", 4, 8, 0, 0},     {"A=%c", 1, 127, 0, 0},   {"A=%8s!", 8, 10, 1, 1}, {"100%% %2lu", 2, 10, 0, 0},
  };
  MENU_State.fieldWidth = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MENU_ParseItemFormat(c.text);
    EXPECT_EQ(MENU_State.fieldWidth, c.width);
    EXPECT_EQ(MENU_State.base, c.base);
    EXPECT_EQ(MENU_State.valueKind, c.kind);
    EXPECT_EQ(MENU_State.tailLength, c.tail);
  }
  EXPECT_STREQ(MENU_ItemCaption("CAN1 Baudrate= %s"), "CAN1 Baudrate");
  char out[32];
  MENU_FormatItemValue(out, sizeof out, "%s", "abc", 2, MENU_STRING);
  EXPECT_STREQ(out, "ab") << "a string without terminator in its buffer is cut at its size";
  // Six bytes hold five characters and the terminator, so the number itself is cut off.
  MENU_FormatItemValue(out, 6, "Value=%d", &i32, 0, MENU_I32);
  EXPECT_STREQ(out, "Value") << "bounded by the output";
}

TEST_F(MenuTest, ErrorListKeepsTheFirstFifty) {
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ErrList_Add(("error " + std::to_string(i)).c_str()), 1);
  // Cleared so that the check after the refused entry shows that a refusal does not touch the
  // marker.
  ErrList_ChangeMarker = 0;
  EXPECT_EQ(ErrList_Add("one too many"), 0);
  EXPECT_EQ(ErrList_ChangeMarker, 0);
  EXPECT_EQ(ErrList_Count(), 50);
  EXPECT_STREQ(ErrList_GetText(0), "error 0");
  EXPECT_STREQ(ErrList_GetText(49), "error 49");
  EXPECT_STREQ(ErrList_GetText(50), "");
  // the runtime keeps a refused text pending and tries again
  StrCopyBounded(APPL_PendingErrorText, "late error", sizeof APPL_PendingErrorText);
  EXPECT_EQ(APPL_FlushPendingMessage(), 0);
  EXPECT_STREQ(APPL_PendingErrorText, "late error");
  ErrList_Clear();
  EXPECT_EQ(ErrList_ChangeMarker, 255);
  // With room in the list again, the waiting text becomes entry 0 and its buffer is emptied, so it
  // is not added twice.
  EXPECT_EQ(APPL_FlushPendingMessage(), 1);
  EXPECT_STREQ(ErrList_GetText(0), "late error");
  EXPECT_EQ(APPL_PendingErrorText[0], 0);
  const std::string longText(100, 'x');
  ErrList_Add(longText.c_str());
  // An entry keeps at most 80 characters; the other 20 are cut off.
  EXPECT_EQ(std::strlen(ErrList_GetText(1)), 80u);
}
