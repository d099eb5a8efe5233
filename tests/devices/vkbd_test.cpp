// The on-screen keyboard: pen, keys and encoder on its landscape and portrait
// layouts, edit lines bound to buffers and fields, the key buffer, commands.
#include <cstring>
#include <string>

#include "devices/gui_edit.h"
#include "gui_fixture.h"

namespace {

VirtualKeyboard& Kb() { return VKBD_Keyboard; }

// Row and column of the key with a code in the current layout.
bool FindKey(int32_t code, int* row, int* column) {
  const VkbdKey* layout = VKBD_GetLayout(Kb().portrait, Kb().mode);
  // The layout is one array stored row by row. The first match in reading order wins, and without
  // a match the outputs stay untouched.
  for (int j = 0; j < Kb().rows; ++j)
    for (int i = 0; i < Kb().columns; ++i)
      if (layout[j * Kb().columns + i].code == code) {
        *row = j, *column = i;
        return true;
      }
  return false;
}

std::vector<int32_t> g_callbackChars;
int32_t g_callbackNotifications = 0;
// The return value steers the keyboard: 0 swallows the character, and 1 lets it through. A refused
// "q" is still recorded first, so a test can see that it was offered.
int32_t RefuseQ(GuiWindow*, uint32_t message, GuiParam p1, GuiParam) {
  if (message == GUI_WM_CHAR) {
    g_callbackChars.push_back(int32_t(p1));
    return p1 == 'q' ? 0 : 1;
  }
  if (message == GUI_WM_COMMAND) ++g_callbackNotifications;
  return -1;
}

}  // namespace

class KeyboardTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    g_callbackChars.clear();
    g_callbackNotifications = 0;
  }
  // Taps the key with that code.
  static void Press(int32_t code) {
    int row = 0, column = 0;
    // A failed ASSERT leaves only this helper, so the test itself runs on after a missing key.
    ASSERT_TRUE(FindKey(code, &row, &column)) << code;
    TapKey(row, column);
  }
  static void Type(const char* letters) {
    // Letter keys carry lower-case codes, so "H" (72) is sent as 104. Unconverted, 72 would mean
    // the up key of the symbol layout. Digits pass unchanged.
    for (const char* p = letters; *p; ++p) Press(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
  }
};

TEST_F(KeyboardTest, DefaultPlacementAndLayouts) {
  // created by the window system: hidden, numeric, bottom right
  EXPECT_FALSE(GUI_IsWindowVisible(Kb().self));
  EXPECT_EQ(Kb().mode, VKBD_MODE_NUMERIC);
  EXPECT_EQ(Kb().window.width, 162);
  EXPECT_EQ(Kb().window.height, 202);
  EXPECT_EQ(Kb().window.x, 800 - 162 - 4);
  EXPECT_EQ(Kb().window.y, 480 - 202 - 20);
  EXPECT_STREQ(Kb().window.text, "Virtual Keyboard");
  struct {
    int mode, width, height, columns, rows;
  } const cases[] = {{0, 98, 98, 3, 3}, {1, 64, 436, 1, 7}, {2, 162, 202, 5, 5}, {3, 354, 202, 11, 5}, {4, 354, 202, 11, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    VKBD_SetLayoutMode(&Kb(), c.mode);
    EXPECT_EQ(Kb().window.width, c.width);
    EXPECT_EQ(Kb().window.height, c.height);
    EXPECT_EQ(Kb().columns, c.columns);
    EXPECT_EQ(Kb().rows, c.rows);
    // Widening has to push the window left: from x = 634, a width of 354 would reach 988 on the
    // 800-pixel screen.
    EXPECT_EQ(Kb().window.x + Kb().window.width <= 800 - 4, true);
    EXPECT_EQ((Kb().window.style & GUI_WS_ICON) != 0, c.mode >= 2) << "icon style in the text modes";
  }
}

TEST_F(KeyboardTest, LandscapeTapsFillAnAttachedFieldAndABoundBuffer) {
  GuiWindow panel{};
  Probe(&panel, 0, 0, 400, 100);
  GuiEdit field{};
  Edit_Create(&field, "", 41, GUI_WS_VISIBLE | GUI_WS_CHILD, &panel, 10, 10, 300, 24);
  VKBD_AttachToEdit(&Kb(), "Name", &field.window);
  VKBD_Show(&Kb(), VKBD_MODE_LETTERS);
  ASSERT_EQ(Kb().portrait, 0);
  // Cleared after the keyboard is shown, so the count below holds only what typing causes.
  g_probeCalls.clear();
  Type("HELLO");
  EXPECT_STREQ(field.text, "HELLO");
  EXPECT_EQ(field.caret, 5);
  EXPECT_EQ(Count(&panel, GUI_WM_COMMAND), 5) << "each change reaches the field's parent";
  Press(8);
  EXPECT_STREQ(field.text, "HELL");
  Press(13);
  EXPECT_EQ(g_probeCalls.back().message, GUI_WM_COMMAND);
  // The command parameter packs two values: the notification code in the upper 16 bits and the
  // field's id, 41, in the lower.
  EXPECT_EQ((g_probeCalls.back().param1 >> 16) & 0xFFFF, 769);
  EXPECT_EQ(g_probeCalls.back().param1 & 0xFFFF, 41);
  // a 10-byte buffer keeps 9 characters and a terminator
  char buffer[10 + 2];
  // The array is two bytes longer than the size passed on, and the filler in those bytes reveals a
  // write past the end.
  std::memset(buffer, '#', sizeof buffer);
  std::strcpy(buffer, "AB");
  VKBD_EditText(&Kb(), "Buffer", buffer, 10, nullptr);
  EXPECT_EQ(Kb().attachedEdit, nullptr);
  EXPECT_STREQ(Kb().editLine.text, "AB");
  Type("QWERTYUIOPAS");
  // The first key replaces the preset "AB" instead of adding to it. Of the 12 letters typed, the
  // buffer takes the first 9, while the edit line holds them all.
  EXPECT_STREQ(buffer, "QWERTYUIO");
  EXPECT_EQ(buffer[10], '#') << "nothing written behind the buffer";
  EXPECT_STREQ(Kb().editLine.text, "QWERTYUIOPAS");
  EXPECT_STREQ(field.text, "HELL") << "the field is no longer bound";
}

TEST_F(KeyboardTest, PortraitTapsFillABoundBuffer) {
  // The orientation follows the screen, so GUI_Init runs again after the change of size. Letters
  // then take 5 columns by 11 rows instead of 11 by 5.
  UseScreen(272, 480);
  GUI_Init();
  MSG_ResetModule();
  char buffer[10] = "";
  VKBD_EditText(&Kb(), "Portrait", buffer, sizeof buffer, nullptr);
  VKBD_Show(&Kb(), VKBD_MODE_LETTERS);
  ASSERT_EQ(Kb().portrait, 1);
  ASSERT_EQ(Kb().columns, 5);
  ASSERT_EQ(Kb().rows, 11);
  Type("PORTRAIT12");
  // Ten characters were typed, but the tenth byte is needed for the terminator, so the final "2"
  // is dropped.
  EXPECT_STREQ(buffer, "PORTRAIT1");
  Press(VKBD_CMD_NEXT_LAYOUT);
  EXPECT_EQ(Kb().mode, VKBD_MODE_SYMBOLS);
  EXPECT_EQ(Kb().columns, 5);
}

TEST_F(KeyboardTest, CapitalsShiftDigitsAndTheLabelShowsIt) {
  char buffer[20] = "";
  VKBD_EditText(&Kb(), nullptr, buffer, sizeof buffer, nullptr);
  VKBD_Show(&Kb(), VKBD_MODE_LETTERS);
  Type("1A");
  Press(VKBD_CMD_CAPITALS);
  Type("1A");
  // Type sends the same two codes both times. Before the capitals key they give "1" and "A", after
  // it "!" and "a", so letters are upper case until that key is pressed.
  EXPECT_STREQ(buffer, "1A!a");
  // the "1" key now shows what it types: the same pixels as the symbol layout's "!" key
  auto cellPixels = [](int row, int column) {
    GUI_RedrawAll();
    VkbdLayoutRect r;
    VKBD_GetLayoutRect(&Kb(), &r);
    int ox = 0, oy = 0;
    GUI_ClientToScreen(Kb().self, 0, 0, &oy, &ox);
    std::vector<uint16_t> px;
    // Multiplying before dividing keeps the rounding error from adding up across the columns. The
    // offset of 1 here and the 2 taken off the size below leave out the outermost pixels of the
    // key.
    const int left = ox + column * r.width / Kb().columns + 1, top = oy + r.top + row * r.height / Kb().rows + 1;
    for (int y = 0; y < r.keyHeight - 2; ++y)
      for (int x = 0; x < r.keyWidth - 2; ++x) px.push_back(Pixel(left + x, top + y));
    return px;
  };
  // Taken while capitals are on; the copy survives the change of layout that follows.
  const std::vector<uint16_t> one = cellPixels(0, 1);
  VKBD_SetLayoutMode(&Kb(), VKBD_MODE_SYMBOLS);
  int row = 0, column = 0;
  ASSERT_TRUE(FindKey(33, &row, &column));
  EXPECT_EQ(one, cellPixels(row, column));
  // Guards against a comparison that would also succeed if every key were drawn alike.
  EXPECT_NE(one, cellPixels(1, 2)) << "and not what the symbol layout's 2 shows";
}

TEST_F(KeyboardTest, WithoutAnEditLineKeysGoToTheKeyBuffer) {
  VKBD_Show(&Kb(), VKBD_MODE_SYMBOLS);
  ASSERT_FALSE(GUI_IsWindowVisible(&Kb().editLine.window));
  // Empties the key buffer, so the next TakeKeys returns just the three presses, in order.
  TakeKeys();
  Press(12);   // "?"
  Press(59);   // F1
  Press(72);   // up
  EXPECT_EQ(TakeKeys(), (std::vector<int>{12, 59, 72}));
  VKBD_SetLayoutMode(&Kb(), VKBD_MODE_LETTERS);
  Type("Q");
  EXPECT_EQ(TakeKeys(), (std::vector<int>{113})) << "letters as lower-case codes";
  // with an edit line the "?" key types "?"
  char buffer[8] = "";
  VKBD_EditText(&Kb(), nullptr, buffer, sizeof buffer, nullptr);
  VKBD_SetLayoutMode(&Kb(), VKBD_MODE_SYMBOLS);
  Press(12);
  EXPECT_STREQ(buffer, "?");
  // A key goes to one place only: once an edit line takes the text, nothing reaches the key
  // buffer.
  EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(KeyboardTest, ACallbackReturningZeroSwallowsTheKey) {
  char buffer[16] = "";
  VKBD_EditText(&Kb(), nullptr, buffer, sizeof buffer, RefuseQ);
  VKBD_Show(&Kb(), VKBD_MODE_LETTERS);
  Type("QW");
  EXPECT_STREQ(buffer, "W");
  EXPECT_EQ(g_callbackChars, (std::vector<int32_t>{'q', 'w'}));
  // Only "w" changed the text, so the refused "q" causes no notification. It does not fall through
  // to the key buffer either.
  EXPECT_EQ(g_callbackNotifications, 1);
  EXPECT_TRUE(TakeKeys().empty());
}

TEST_F(KeyboardTest, RequestKeysSetTheVirtualKeyRequest) {
  VKBD_Show(&Kb(), VKBD_MODE_LETTERS);
  Press(VKBD_CMD_REQUEST1);
  EXPECT_EQ(VKBD_PendingRequest, 517);
  EXPECT_FALSE(GUI_IsWindowVisible(Kb().self));
  EXPECT_EQ(Kb().mode, VKBD_MODE_NUMERIC);
  // The first request hid the keyboard and put it back to the numeric layout, so the letters must
  // be shown again before the second request key can be tapped.
  VKBD_Show(&Kb(), VKBD_MODE_LETTERS);
  Press(VKBD_CMD_REQUEST2);
  EXPECT_EQ(VKBD_PendingRequest, 518);
  // the main loop takes the request and clears it
  APPL_MainLoop();
  EXPECT_EQ(VKBD_PendingRequest, 0);
}

TEST_F(KeyboardTest, PenRules) {
  VKBD_Show(&Kb(), VKBD_MODE_LETTERS);
  TakeKeys();
  // down on one key, up on another: nothing
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  KeyCentre(1, 1, &x1, &y1);
  KeyCentre(1, 2, &x2, &y2);
  Post(MSG_PEN_DOWN, x1, y1, 3000);
  Post(MSG_PEN_MOVE, x2, y2, 3001);
  Post(MSG_PEN_UP, x2, y2, 3002);
  Pump();
  EXPECT_TRUE(TakeKeys().empty());
  // a pen-up on the top-left key hides the keyboard, whatever went down
  KeyCentre(0, 0, &x2, &y2);
  // The pen goes down on key (1, 1) and comes up on key (0, 0). Unlike the case before, the key
  // under the pen-up alone decides.
  Post(MSG_PEN_DOWN, x1, y1, 3100);
  Post(MSG_PEN_UP, x2, y2, 3101);
  Pump();
  EXPECT_FALSE(GUI_IsWindowVisible(Kb().self));
  // dragging the move handle past the screen edge stops at the edge
  VKBD_Show(&Kb(), -1);
  int mx = 0, my = 0;
  KeyCentre(4, 0, &mx, &my);
  uint32_t tick = 3200;
  Post(MSG_PEN_DOWN, mx, my, tick);
  // Ten steps of 10 pixels move the window 100 to the left, from 442 to 342.
  for (int i = 1; i <= 10; ++i) Post(MSG_PEN_MOVE, mx - 10 * i, my, ++tick);
  Pump();
  EXPECT_EQ(Kb().window.x, 800 - 354 - 4 - 100);
  // The pen ends 20 to the right of where the drag began, which would put x at 462. The window
  // stops at 445, one pixel short of the screen edge.
  for (int i = 1; i <= 12; ++i) Post(MSG_PEN_MOVE, mx - 100 + 10 * i, my, ++tick);
  for (int i = 1; i <= 3; ++i) Post(MSG_PEN_MOVE, mx + 10, my + 10 * i, ++tick);
  Post(MSG_PEN_UP, mx + 20, my + 30, ++tick);
  Pump();
  EXPECT_EQ(Kb().window.x, 800 - 354 - 1);
  EXPECT_EQ(Kb().window.y, 480 - 202 - 1);
  EXPECT_EQ(Kb().window.width, 354) << "the size stays";
}

TEST_F(KeyboardTest, EncoderMovesTheCursorAndPressesKeys) {
  VKBD_Show(&Kb(), VKBD_MODE_LETTERS);
  TakeKeys();
  // The last key of the 5 by 11 letter layout, so one step further must wrap round.
  Kb().cursorRow = 4, Kb().cursorColumn = 10;
  Post(MSG_ENCODER_TURN, 1, 0, 3000);
  Pump();
  EXPECT_EQ(Kb().cursorRow, 0);
  EXPECT_EQ(Kb().cursorColumn, 0) << "from the last key to the first";
  EXPECT_EQ(GUI_GetFocus(), Kb().self);
  // Steps count along the rows: 13 is one full row of 11 plus 2.
  Post(MSG_ENCODER_TURN, 13, 0, 3010);  // to row 1, column 2: "W"
  Post(MSG_ENCODER_TURN, -1, 0, 3020);
  // With the button held, a step goes down a row instead of along it, from (1, 1) to (2, 1), which
  // is the "a" key.
  Post(MSG_ENCODER_TURN, 1, 1, 3030);   // button held: down the column
  Pump();
  EXPECT_EQ(Kb().cursorRow, 2);
  EXPECT_EQ(Kb().cursorColumn, 1);
  EXPECT_EQ(Kb().cursorShown, 1);
  Post(MSG_ENCODER_PUSH, 0, 1, 3100);
  Post(MSG_ENCODER_RELEASE, 0, 0, 3110);
  Pump();
  EXPECT_EQ(TakeKeys(), (std::vector<int>{'a'}));
  // hidden and enabled: an encoder double click shows it
  GUI_ShowWindow(Kb().self, 0);
  GUI_SetFocus(nullptr);
  Kb().enabled = 1;
  // Two releases 10 ticks apart count as the double click; no push messages are needed.
  Post(MSG_ENCODER_RELEASE, 0, 0, 3300);
  Post(MSG_ENCODER_RELEASE, 0, 0, 3310);
  Pump();
  EXPECT_TRUE(GUI_IsWindowVisible(Kb().self));
}

TEST_F(KeyboardTest, GestureAndPenMorseShowTheKeyboard) {
  Post(320, 'v', 0, 3000);
  Pump();
  EXPECT_TRUE(GUI_IsWindowVisible(Kb().self));
  EXPECT_EQ(GUI_GetFocus(), Kb().self);
  // Hidden again, so that the second check can succeed only through the "?" message.
  GUI_ShowWindow(Kb().self, 0);
  Post(320, '?', 0, 3100);
  Pump();
  EXPECT_TRUE(GUI_IsWindowVisible(Kb().self));
  EXPECT_EQ(APPL_PenMorseMode, 1);
}
