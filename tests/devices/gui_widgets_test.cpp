// Buttons, check boxes, scroll bars and edit fields of the terminal's window
// system, driven by pen, keys and encoder through the runtime's message pump.
#include <string>

#include "devices/gui_button.h"
#include "devices/gui_edit.h"
#include "devices/gui_scrollbar.h"
#include "gui_fixture.h"

namespace {

// The 273 notifications a probe window received: (code, id).
std::vector<std::pair<int, int>> Notifications(const GuiWindow* w) {
  std::vector<std::pair<int, int>> out;
  for (const ProbeCall& c : g_probeCalls)
    if (c.window == w && c.message == GUI_WM_COMMAND) out.push_back({int((c.param1 >> 16) & 0xFFFF), int(c.param1 & 0xFFFF)});
  return out;
}

using Pairs = std::vector<std::pair<int, int>>;

// Pixels of a colour inside a rectangle of the screen.
int CountColour(int x1, int y1, int x2, int y2, uint16_t colour, uint16_t (*pixel)(int, int)) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += pixel(x, y) == colour;
  return n;
}

struct ScrollCall {
  uint32_t message;
  int32_t now, before;
};
std::vector<ScrollCall> g_scrolls;
int32_t RecordScroll(ScrollBarInfo*, GuiWindow*, uint32_t message, int32_t a, int32_t b) {
  if (message == GUI_WM_HSCROLL || message == GUI_WM_VSCROLL) g_scrolls.push_back({message, a, b});
  return GUI_NOT_HANDLED;
}

}  // namespace

class WidgetTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    Probe(&panel, 100, 100, 400, 300);
    g_scrolls.clear();
  }
  GuiWindow panel{};
};

TEST_F(WidgetTest, ButtonsAndCheckBoxesClickByPenEnterAndEncoder) {
  GuiButton ok{}, other{}, check{};
  ASSERT_NE(GUI_CreateButton(&ok, "OK", 11, nullptr, GUI_WS_VISIBLE | GUI_WS_CHILD, &panel, 10, 10, 80, 30), nullptr);
  GUI_CreateButton(&other, "Other", 12, nullptr, GUI_WS_VISIBLE | GUI_WS_CHILD, &panel, 100, 10, 80, 30);
  GUI_CreateCheckBox(&check, "Check", 13, &panel, 10, 60, 120, 30, 0);
  g_probeCalls.clear();
  // pen: down takes the focus, up on the same button clicks
  Tap(150, 125, 2000);
  EXPECT_EQ(Notifications(&panel), (Pairs{{0, 11}}));
  EXPECT_EQ(GUI_GetFocus(), &ok.window);
  // pen down on one button, up on another: no click
  g_probeCalls.clear();
  Post(MSG_PEN_DOWN, 150, 125, 2200);
  Post(MSG_PEN_UP, 230, 125, 2200);
  Pump();
  EXPECT_TRUE(Notifications(&panel).empty());
  // Enter on the focused button; the cursor keys move the focus to the next one
  Key(13);
  EXPECT_EQ(Notifications(&panel), (Pairs{{0, 11}}));
  Key(77);
  EXPECT_EQ(GUI_GetFocus(), &other.window);
  // encoder: a press and release click once; a release alone does nothing
  g_probeCalls.clear();
  Post(MSG_ENCODER_PUSH, 0, 1, 2400);
  Post(MSG_ENCODER_RELEASE, 0, 0, 2410);
  Post(MSG_ENCODER_RELEASE, 0, 0, 2500);
  Pump();
  EXPECT_EQ(Notifications(&panel), (Pairs{{0, 12}}));
  // a turn moves the focus on
  Post(MSG_ENCODER_TURN, 1, 0, 2600);
  Pump();
  EXPECT_EQ(GUI_GetFocus(), &check.window);
  // the check box toggles and notifies on each click
  g_probeCalls.clear();
  Key(13);
  EXPECT_EQ(GUI_SendMessage(&check.window, GUI_WM_GETCHECK, 0, 0), 1);
  Key(13);
  EXPECT_EQ(GUI_SendMessage(&check.window, GUI_WM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(Notifications(&panel), (Pairs{{0, 13}, {0, 13}}));
  GUI_SendMessage(&check.window, GUI_WM_SETCHECK, 2, 0);
  EXPECT_EQ(GUI_SendMessage(&check.window, GUI_WM_GETCHECK, 0, 0), 2) << "second state, square unchanged";
}

TEST_F(WidgetTest, DisabledButtonTakesNothingAndIsGreyed) {
  GuiButton b{};
  GUI_CreateButton(&b, "\x8E" "BC", 21, nullptr, GUI_WS_VISIBLE | GUI_WS_CHILD, &panel, 10, 10, 120, 40);
  GUI_EnableWindow(&b.window, 0);
  g_probeCalls.clear();
  Tap(150, 125, 2000);
  EXPECT_TRUE(Notifications(&panel).empty());
  EXPECT_NE(GUI_GetFocus(), &b.window);
  GUI_RedrawAll();
  EXPECT_EQ(Pixel(112, 112), 0xC61A) << "background";
  EXPECT_GT(CountColour(113, 113, 226, 146, 0x7BEF, Pixel), 40) << "the label, its first character from the upper half too";
  EXPECT_EQ(CountColour(113, 113, 226, 146, 0x0000, Pixel), 0) << "no black inside the frame";
  // enabled again it draws black on the button colour and takes the pen
  GUI_EnableWindow(&b.window, 1);
  GUI_RedrawAll();
  EXPECT_EQ(Pixel(112, 112), 0xC61F);
  Tap(150, 125, 2100);
  EXPECT_EQ(Notifications(&panel), (Pairs{{0, 21}}));
}

TEST_F(WidgetTest, ScrollBarStepsPagesDragsAndReports) {
  ScrollBarInfo info{};
  info.range = 100;
  info.page = 10;
  info.notify = RecordScroll;
  GuiWindow bar{};
  ASSERT_NE(GUI_CreateWindow(&bar, "Scrollbar", "", GUI_WS_VISIBLE | GUI_WS_POPUP | GUI_WS_CHILD, &info, 300, 50, 20,
                             200, &panel, 0),
            nullptr);
  EXPECT_EQ(info.window, &bar);
  GUI_UpdateScrollBar(&bar);
  EXPECT_EQ(info.thumbStart, 0);
  EXPECT_EQ(info.thumbEnd, 17) << "the thumb is at least an arrow long";
  const int x = 100 + 300 + 10, top = 100 + 50;
  Tap(x, top + 5, 2000);  // first arrow at 0: nothing
  Tap(x, top + 195, 2100);  // second arrow
  Tap(x, top + 100, 2200);  // track after the thumb: a page
  ASSERT_EQ(g_scrolls.size(), 2u);
  EXPECT_EQ(g_scrolls[0].message, GUI_WM_VSCROLL);
  EXPECT_EQ(g_scrolls[0].now, 1);
  EXPECT_EQ(g_scrolls[0].before, 0);
  EXPECT_EQ(g_scrolls[1].now, 11);
  EXPECT_EQ(g_scrolls[1].before, 1);
  // drag the thumb 71 pixels: the position follows by the track's travel
  GUI_UpdateScrollBar(&bar);
  const int thumbY = top + 1 + 18 + info.thumbStart + 5;
  Post(MSG_PEN_DOWN, x, thumbY, 2400);
  Post(MSG_PEN_MOVE, x, thumbY + 71, 2401);
  Post(MSG_PEN_UP, x, thumbY + 71, 2402);
  Pump();
  ASSERT_EQ(g_scrolls.size(), 3u);
  EXPECT_EQ(g_scrolls[2].now, 11 + 71 * 100 / 142);
  EXPECT_EQ(g_scrolls[2].before, 11);
  EXPECT_EQ(info.dragging, 0);
  // range 0: no thumb and no reports
  info.range = 0;
  info.position = 0;
  GUI_UpdateScrollBar(&bar);
  EXPECT_EQ(info.thumbEnd, 0);
  Tap(x, top + 5, 2600);
  Tap(x, top + 195, 2700);
  EXPECT_EQ(g_scrolls.size(), 3u);
  // a horizontal bar reports 276
  ScrollBarInfo hinfo{};
  hinfo.options = SCROLLBAR_HORIZONTAL;
  hinfo.range = 5;
  hinfo.notify = RecordScroll;
  GuiWindow hbar{};
  GUI_CreateWindow(&hbar, "Scrollbar", "", GUI_WS_VISIBLE | GUI_WS_CHILD, &hinfo, 10, 250, 200, 20, &panel, 0);
  Tap(100 + 10 + 195, 100 + 250 + 10, 2800);
  ASSERT_EQ(g_scrolls.size(), 4u);
  EXPECT_EQ(g_scrolls[3].message, GUI_WM_HSCROLL);
  GUI_RedrawAll();
  EXPECT_EQ(Pixel(100 + 10 + 100, 100 + 250), 0x0000) << "frame";
  GUI_DestroyWindow(&hbar);
  EXPECT_EQ(hinfo.window, nullptr);
}

// ---- edit fields ----

class EditTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    Edit_Create(&field, "", 31, GUI_WS_VISIBLE | GUI_WS_CHILD | GUI_ES_KEYBOARD, &panel, 10, 10, 300, 24);
    GUI_SetFocus(&field.window);
    g_probeCalls.clear();
  }
  void Set(const char* text, int caret) {
    StrCopyBounded(field.text, text, sizeof field.text);
    Edit_SetCaret(&field, caret);
  }
  GuiEdit field{};
};

TEST_F(EditTest, KeyTable) {
  struct Case {
    const char* before;
    int caret;
    int32_t key;
    const char* after;
    int caretAfter;
    int32_t result;
  } const cases[] = {
      {"abc", 1, 'X', "axc", 2, 0},     // overwrite in the middle
      {"abc", 3, 'D', "abcd", 4, 0},    // grow at the end, letters lower case
      {"abc", 2, 8, "ac", 1, 0},        // backspace
      {"abc", 0, 8, "bc", 0, 0},        // backspace at 0 removes the first
      {"abc", 0, 35, "abc", 3, 0},      // end
      {"abc", 2, 36, "abc", 0, 0},      // home
      {"abc", 2, 37, "abc", 1, 0},      // left
      {"abc", 0, 37, "abc", 0, 0},
      {"abc", 1, 39, "abc", 2, 0},      // right
      {"abc", 3, 39, "abc", 3, 0},
      {"abc", 1, 38, "abc", 1, -1},     // up and down are the default's
      {"abc", 1, 40, "abc", 1, -1},
      {"", 0, 32, " ", 1, 0},
      {"", 0, '5', "5", 1, 0},
      {"", 0, 106, "*", 1, 0},
      {"", 0, 107, "+", 1, 0},
      {"", 0, 187, "+", 1, 0},
      {"", 0, 109, "-", 1, 0},
      {"", 0, 189, "-", 1, 0},
      {"", 0, 110, ".", 1, 0},
      {"", 0, 190, ".", 1, 0},
      {"", 0, 111, "/", 1, 0},
      {"", 0, 188, ",", 1, 0},
      {"abc", 1, 200, "abc", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " key " + std::to_string(c.key));
    Set(c.before, c.caret);
    EXPECT_EQ(Edit_KeyDown(&field, c.key), c.result);
    EXPECT_STREQ(field.text, c.after);
    EXPECT_EQ(field.caret, c.caretAfter);
  }
  // Enter: code 0, then 769; a change: 768
  g_probeCalls.clear();
  Edit_KeyDown(&field, 13);
  Edit_KeyDown(&field, 'Q');
  EXPECT_EQ(Notifications(&panel), (Pairs{{0, 31}, {769, 31}, {768, 31}}));
}

TEST_F(EditTest, TextLimitsAndTerminalKeys) {
  const std::string t79(79, 'a'), t80(80, 'b');
  EXPECT_EQ(GUI_SetWindowText(&field.window, t79.c_str()), 1);
  EXPECT_EQ(GUI_SetWindowText(&field.window, t80.c_str()), 0);
  EXPECT_EQ(std::string(field.text), t79);
  Edit_SetCaret(&field, 79);
  Edit_InsertChar(&field, 'z');
  Edit_InsertChar(&field, 'y');
  EXPECT_EQ(std::string(field.text), t79 + "z") << "typing fills 80 characters, no more";
  // terminal keys through the pump: letters arrive lower case, arrows move the caret or the focus
  Set("", 0);
  for (int32_t k : {int32_t('h'), int32_t('i'), 75, int32_t('a')}) Key(k);
  EXPECT_STREQ(field.text, "ha");
  GuiButton below{};
  GUI_CreateButton(&below, "x", 32, nullptr, GUI_WS_VISIBLE | GUI_WS_CHILD, &panel, 10, 50, 50, 20);
  Key(80);
  EXPECT_EQ(GUI_GetFocus(), &below.window);
}

TEST_F(EditTest, EncoderTable) {
  struct Case {
    bool numeric;
    const char* before;
    int caret, steps;
    const char* after;
  } const cases[] = {
      {false, "Z", 0, 1, "a"},   {false, "a", 0, -1, "Z"},  {false, "9", 0, 1, " "},   {false, "0", 0, -1, "z"},
      {false, "A", 0, -1, "9"},  {false, "z", 0, 1, "0"},   {false, " ", 0, 1, "A"},   {false, " ", 0, -1, "A"},
      {false, "C", 0, 2, "E"},   {true, "9", 0, 1, "9"},    {true, "0", 0, -1, " "},   {true, " ", 0, 1, "0"},
      {true, "Z", 0, 1, "0"},    {true, "A", 0, -1, "9"},   {false, "AB", 2, 1, "ABA"}, {false, "AB", 2, -1, "ABZ"},
      {true, "12", 2, 1, "120"}, {true, "12", 2, -1, "129"}, {false, "AB", 2, 0, "ABA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " steps " + std::to_string(c.steps) + (c.numeric ? " numeric" : ""));
    field.window.style = c.numeric ? field.window.style | GUI_ES_NUMERIC : field.window.style & ~GUI_ES_NUMERIC;
    Set(c.before, c.caret);
    field.text[3] = 'Q', field.text[4] = 0;  // old contents behind a two-character text
    Edit_CycleChar(&field, c.steps);
    EXPECT_STREQ(field.text, c.after);
  }
  // through the pump: a double click enters edit mode, turns change, presses step on
  field.window.style &= ~GUI_ES_NUMERIC;
  Set("AB", 0);
  Post(MSG_ENCODER_RELEASE, 0, 0, 3000);
  Post(MSG_ENCODER_RELEASE, 0, 0, 3020);  // double click
  Pump();
  ASSERT_EQ(field.editing, 1);
  Post(MSG_ENCODER_TURN, 1, 0, 3100);
  Post(MSG_ENCODER_PUSH, 0, 1, 3200);
  Post(MSG_ENCODER_TURN, 1, 1, 3210);  // with the button held: the caret moves
  Pump();
  EXPECT_STREQ(field.text, "BB");
  EXPECT_EQ(field.caret, 2);
  Post(MSG_ENCODER_RELEASE, 0, 0, 3300);
  Post(MSG_ENCODER_PUSH, 0, 1, 3400);  // at the end: leaves edit mode
  Pump();
  EXPECT_EQ(field.editing, 0);
}

TEST_F(EditTest, KeyboardIconAttachesTheKeyboard) {
  Set("hello", 2);
  GUI_RedrawAll();
  int ox = 0, oy = 0;
  GUI_ClientToScreen(&field.window, 0, 0, &oy, &ox);
  EXPECT_EQ(Pixel(ox + 3, oy + 1), 0x001F) << "focus frame";
  Tap(ox + 300 - 12, oy + 12, 2000);
  EXPECT_EQ(VKBD_Keyboard.attachedEdit, &field.window);
  EXPECT_TRUE(GUI_IsWindowVisible(VKBD_Keyboard.self));
  EXPECT_STREQ(VKBD_Keyboard.editLine.text, "hello");
  EXPECT_EQ(VKBD_Keyboard.editLine.caret, 2);
  // a tap on the text puts the caret there in edit mode
  Tap(ox + 3 + 4 * field.charWidth + 1, oy + 12, 2100);
  EXPECT_EQ(field.caret, 4);
  EXPECT_EQ(field.editing, 1);
  // the field goes: the keyboard lets it go
  GUI_DestroyWindow(&field.window);
  EXPECT_EQ(VKBD_Keyboard.attachedEdit, nullptr);
}

TEST_F(EditTest, TextFromTheUpperHalfIsDrawn) {
  Set("\x99\x9A", 0);
  GUI_SetFocus(nullptr);
  GUI_RedrawAll();
  int ox = 0, oy = 0;
  GUI_ClientToScreen(&field.window, 0, 0, &oy, &ox);
  EXPECT_GT(CountColour(ox + 3, oy + 2, ox + 3 + 2 * field.charWidth, oy + 21, 0x0000, Pixel), 10);
}
