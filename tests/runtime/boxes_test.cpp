// Boxes on the display with the hand-driven clock: the popup and its members,
// the info box's output stream, the modal message box fed from the
// communication poll, the input keys with their shift keys and the status icons.
#include <cstring>
#include <deque>
#include <functional>
#include <string>

#include "devices/file_system.h"
#include "appl_fixture.h"
#include "devices/gui.h"
#include "devices/vkbd.h"
#include "display/lcd/color_tables.h"
#include "display/disp_boxes.h"
#include "display/disp_table.h"
#include "display/lcd/lcd_draw.h"
#include "runtime/display_vars.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/sys_values.h"
#include "shell/heartbeat.h"
#include "shell/shell_helpers.h"
#include "transfer/transfer.h"
#include "transfer/xut_prot.h"
#include "runtime/sim_calls.h"
#include "toolbase/window_state.h"

namespace {

class BoxesTest : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    OnePageWithWindows("Boxes");
    ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
    g_actions.clear();
    g_polls = 0;
  }
  void TearDown() override {
    SimCalls_Reset();
    BreakRequest = 0;
    TransferThreadCtl.running = 0;
    ApplTest::TearDown();
  }
  static void Run(const char* command) {
    ScanCursorGuard guard;
    Intp->ScanPtr = command;
    Interp_ExecCommandLine(0);
  }
  static int32_t Value(const char* expression, int32_t* type = nullptr) {
    ScanCursorGuard guard;
    Intp->ScanPtr = expression;
    const int32_t v = CalcSum(0);
    if (type) *type = VT_Code(Intp->ArgRes.Type);
    return v;
  }
  // What the communication poll of the modal box does on each call (the polls
  // of the yields inside its pass do nothing).
  static inline std::deque<std::function<void()>> g_actions;
  static inline int g_polls = 0;
  static int32_t FeedOnePoll() {
    if (MainWindowInYield) return 0;
    if (++g_polls > 100) BreakRequest = 1;  // a box that never ends stops the test
    if (!g_actions.empty()) {
      g_actions.front()();
      g_actions.pop_front();
    }
    return 0;
  }
  static int32_t Modal(std::deque<std::function<void()>> actions) {
    g_actions = std::move(actions);
    g_polls = 0;
    PollCommunication_Reset();
    SimCalls.pollReceive = FeedOnePoll;
    return DISP_ShowModalMessageBox("Sure?", BOX_OK | BOX_CANCEL);
  }
  static std::function<void()> KeyAction(int key) { return [key] { KEY_PutKey(uint8_t(key)); }; }
  // A pen released on button bit of the box.
  static std::function<void()> TouchAction(int bit) {
    return [bit] {
      for (const BoxButton& b : DISP_Boxes.buttonRects)
        if (b.bit == bit) MSG_Post(MSG_ORIGIN_KEYS, MSG_PEN_UP, (b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
    };
  }
};

TEST_F(BoxesTest, APopupWithATimeoutClosesAfterItsTime) {
  Run("popup.rect(10,10,200,100)");
  Run("popup(#3,\"Hi\",20)");
  EXPECT_EQ(DISP_Boxes.infoShown, 1);
  EXPECT_STREQ(DISP_Boxes.infoText, "Hi");
  EXPECT_EQ(DISP_Boxes.infoStyle, 0);
  EXPECT_EQ(DISP_Boxes.popupId, 3);
  EXPECT_EQ(DISP_Boxes.box.x1, 10);
  EXPECT_EQ(DISP_Boxes.box.y2, 100);
  EXPECT_EQ(Value("popup.visible"), 1);
  EXPECT_EQ(Value("popup.timer"), 20);
  // 20 steps of the 100 ms time base: still there at 1.8 s, gone at 2 s
  Ticks(180);
  DISP_ServiceTextBoxes();
  EXPECT_EQ(DISP_Boxes.infoShown, 1);
  DISP_Page.redraw_all = 0;
  Ticks(20);
  DISP_ServiceTextBoxes();
  EXPECT_EQ(DISP_Boxes.infoShown, 0);  // two seconds
  EXPECT_EQ(DISP_Page.redraw_all, 1);  // the page paints over it
}

TEST_F(BoxesTest, PopupMembers) {
  Run("popup(#3,\"Hi\")");
  Run("popup.close(7)");
  EXPECT_EQ(DISP_Boxes.infoShown, 1);  // another id
  DISP_Boxes.cardShown = 1;
  DISP_MessageBoxPrintf(3, "%s", "message");
  Run("popup.close");
  EXPECT_EQ(DISP_Boxes.infoShown, 0);
  EXPECT_EQ(DISP_Boxes.messageShown, 0);
  EXPECT_EQ(DISP_Boxes.cardShown, 1);  // the card box stays
  Run("popup.id=9");
  EXPECT_EQ(Value("popup.id"), 9);
  Run("popup.key(65)");
  EXPECT_EQ(Value("popup.key"), 65);
  EXPECT_EQ(DISP_Boxes.keyRead, 1);
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_EQ(DISP_Boxes.keyRead, 0);  // a page switch forgets that the key was read
  // keys the main loop takes while the popup is shown: the first is its answer
  // and stays from the page when the script reads it; later ones replace it and go on
  Run("popup(\"Which?\")");
  Run("popup.key=0");
  Value("popup.key");
  EXPECT_EQ(DISP_InfoBoxTakesKey(49), 1);
  EXPECT_EQ(DISP_Boxes.popupKey, 49);
  EXPECT_EQ(DISP_InfoBoxTakesKey(50), 0);
  EXPECT_EQ(DISP_Boxes.popupKey, 50);
  int32_t type = 0;
  Value("popup.nosuch", &type);
  EXPECT_EQ(type, VT_ERROR);
  // the open form inside an expression opens the box and has no value
  EXPECT_EQ(Value("popup(\"x\")", &type), 0);
  EXPECT_EQ(type, VT_ERROR);
  EXPECT_EQ(DISP_Boxes.infoShown, 1);
}

TEST_F(BoxesTest, AMessageShowsForItsSecondsAndATouchClosesIt) {
  DISP_MessageBoxPrintf(3, "%d PDO error(s)", 2);
  EXPECT_STREQ(DISP_Boxes.messageText, "2 PDO error(s)");
  EXPECT_EQ(DISP_Boxes.messageStyle, 32);
  Ticks(300);
  DISP_ServiceTextBoxes();
  EXPECT_EQ(DISP_Boxes.messageShown, 0);
  // a peer's text is never the format, and the text stays within 80 characters
  DISP_MessageBoxPrintf(2, "%s", std::string(200, '%').c_str());
  EXPECT_EQ(std::strlen(DISP_Boxes.messageText), 80u);
  const DisplayRect b = DISP_Boxes.box;
  SysMessage up{};
  up.type = MSG_PEN_UP;
  up.param1 = b.x1 - 1, up.param2 = b.y1;
  EXPECT_EQ(DISP_MessageBoxTouch(&up), 0);  // outside
  up.param1 = b.x1;
  EXPECT_EQ(DISP_MessageBoxTouch(&up), 1);
  EXPECT_EQ(DISP_Boxes.messageShown, 0);
}

TEST_F(BoxesTest, AProtocolLineShowsItsMessage) {
  char reply[32] = "x";
  XUT_Prot_HandleLine("!remote_keyboard!", 80, 3, sizeof reply, reply);
  EXPECT_EQ(DISP_Boxes.messageShown, 1);
  EXPECT_STREQ(DISP_Boxes.messageText, "Remote Control");
  EXPECT_EQ(ApplTick.msgbox_countdown, 20);
}

TEST_F(BoxesTest, TheModalBoxAnswersKeysAndTouches) {
  struct Case {
    std::deque<std::function<void()>> actions;
    int32_t chosen;
  };
  for (Case& c : std::vector<Case>{
           {{KeyAction(13)}, BOX_CANCEL},                                      // nothing selected
           {{KeyAction(77), KeyAction(13)}, BOX_OK},
           {{KeyAction(77), KeyAction(77), KeyAction(13)}, BOX_CANCEL},
           {{KeyAction(77), KeyAction(77), KeyAction(77), KeyAction(13)}, BOX_OK},  // wraps
           {{KeyAction(75), KeyAction(13)}, BOX_CANCEL},
           {{TouchAction(BOX_OK), TouchAction(BOX_OK)}, BOX_OK},                  // select, then choose
       }) {
    EXPECT_EQ(Modal(std::move(c.actions)), c.chosen);
    EXPECT_EQ(DISP_Boxes.modal, 0);
    EXPECT_EQ(DISP_Boxes.messageShown, 0);
  }
  EXPECT_STREQ(DISP_Boxes.messageText, "Sure?");
}

TEST_F(BoxesTest, TheModalBoxEndsWithZeroWhenTheTerminalStops) {
  EXPECT_EQ(Modal({[] { BreakRequest = 1; }}), 0);
  EXPECT_EQ(DISP_Boxes.modal, 0);
  BreakRequest = 0;
  EXPECT_EQ(Modal({[] { TransferThreadCtl.running = 1; }}), 0);
  EXPECT_EQ(DISP_Boxes.modal, 0);
}

TEST_F(BoxesTest, TheOutputStreamOpensFillsAndClosesTheInfoBox) {
  DISP_InfoBoxWrite("\\OHello", 7);
  EXPECT_EQ(DISP_Boxes.infoShown, 1);
  EXPECT_EQ(DISP_Boxes.infoStyle, 16);
  EXPECT_STREQ(DISP_Boxes.infoText, "Hello");
  DISP_InfoBoxWrite("\\e", 2);
  EXPECT_STREQ(DISP_Boxes.infoText, "");
  EXPECT_EQ(DISP_Boxes.infoShown, 1);
  DISP_ServiceTextBoxes();
  EXPECT_EQ(DISP_Boxes.infoShown, 0);
  DISP_InfoBoxWrite("\\BA\\F2ab\\q\x08", 11);
  EXPECT_EQ(DISP_Boxes.backColour, 1u);
  EXPECT_EQ(DISP_Boxes.textColour, 2u);
  EXPECT_STREQ(DISP_Boxes.infoText, "ab\\");  // an unknown escape keeps its backslash; backspace takes the q
  const std::string many(1100, 'x');
  DISP_InfoBoxWrite(many.c_str(), int(many.size()));
  EXPECT_EQ(DISP_Boxes.infoLength, 1000);
}

TEST_F(BoxesTest, BoxSizes) {
  LCD_ResetModule();
  LCD_Screen.width = 800;
  LCD_Screen.height = 480;
  LCD_Screen.bitsPerPixel = 16;
  LCD_Init();
  ASSERT_EQ(LCD_GetWidth(), 800);
  ASSERT_EQ(LCD_GetHeight(), 480);
  DISP_SetBoxSize(5, 2);
  EXPECT_EQ(DISP_Boxes.box.x1, 352);
  EXPECT_EQ(DISP_Boxes.box.y1, 208);
  EXPECT_EQ(DISP_Boxes.box.x2, 448);
  EXPECT_EQ(DISP_Boxes.box.y2, 272);
  DISP_DrawTextBox("0123456789", 0x10);
  EXPECT_EQ(DISP_Boxes.box.x1, 300);
  EXPECT_EQ(DISP_Boxes.box.y1, 160);
  EXPECT_EQ(DISP_Boxes.box.x2, 499);
  EXPECT_EQ(DISP_Boxes.box.y2, 319);
  int longest = 0, lines = 0;
  DISP_MeasureBoxText("ab\r\ncdef\n", 20, &longest, &lines);
  EXPECT_EQ(longest, 4);
  EXPECT_EQ(lines, 3);
  // status icons 0x0B without a position: three at the bottom right
  SysValues.StatusIconMask = 0x0B;
  SysValues.StatusIconX = SysValues.StatusIconY = -1;
  const int32_t card = APPL_CardState;
  APPL_CardState = 0;  // no memory card
  DISP_DrawStatusIcons();
  APPL_CardState = card;
  const uint16_t grey = DISP_ColorTable256[0x92], white = DISP_ColorTable256[0xFF], orange = DISP_ColorTable256[0x27];
  EXPECT_EQ(*LCD_GetPixelPtr16(751, 463), grey);    // memory card, off
  EXPECT_EQ(*LCD_GetPixelPtr16(767, 463), white);   // log
  EXPECT_EQ(*LCD_GetPixelPtr16(783, 463), orange);  // power without supervision
  EXPECT_EQ(*LCD_GetPixelPtr16(750, 463), 0);
}

TEST_F(BoxesTest, InputKeysWithTheShiftKeys) {
  auto press = [](int bit, bool down) {
    if (down) KEY_Matrix[bit / 8].fetch_or(uint8_t(1u << (bit % 8)));
    else KEY_Matrix[bit / 8].fetch_and(uint8_t(~(1u << (bit % 8))));
  };
  DISP_ShiftKey1 = 16;  // matrix bit 15 (the Ctrl key)
  press(15, true);
  press(0, true);
  DISP_PollInputKeys();
  EXPECT_EQ(ApplTick.input_key_holdoff, 5);
  EXPECT_EQ(DISP_InputKeys.state[6], 1);  // matrix bit 0 is key 6
  EXPECT_EQ(DISP_InputKeys.state[0], 0);
  press(9, true);
  DISP_PollInputKeys();
  EXPECT_EQ(DISP_InputKeys.state[9], 1);  // the 12-key matrix gives keys 8..11 directly
  EXPECT_EQ(DISP_InputKeys.pressed[9], 1);
  EXPECT_EQ(Value("kb9"), 1);
  EXPECT_EQ(Value("kb9"), 0);
  press(9, false);
  press(0, false);
  DISP_PollInputKeys();
  EXPECT_EQ(Value("kr9"), 1);
  EXPECT_EQ(Value("kr6"), 1);
  EXPECT_EQ(Value("ku6"), 1);
  // shift key 2 moves the low keys to 12..15
  DISP_ShiftKey1 = 0;
  DISP_ShiftKey2 = 16;
  press(1, true);
  DISP_PollInputKeys();
  EXPECT_EQ(DISP_InputKeys.state[13], 1);
  EXPECT_EQ(Value("kd13"), 1);
  // F1..F8 taken by the main loop are the low keys
  DISP_LatchFunctionKey(61);
  EXPECT_EQ(Value("kd2"), 1);
  EXPECT_EQ(Value("kb2"), 1);
}

TEST_F(BoxesTest, APenStrokeShowsItsTraceUntilItEnds) {
  auto pen = [](int type, int x, int y) {
    TIM_UptimeTicks.fetch_add(3);  // the gesture trace takes a point every 20 ms
    MSG_Post(MSG_ORIGIN_KEYS, type, x, y);
    APPL_ProcessMessages(1);
  };
  pen(MSG_PEN_DOWN, 10, 10);
  for (int i = 1; i <= 4; ++i) pen(MSG_PEN_MOVE, 10 + 10 * i, 10);
  EXPECT_EQ(DISP_PenTrace.shown, 1);
  LCD_Update();
  EXPECT_EQ(*LCD_GetPixelPtr16(15, 10), 0xFFFF);  // the dashed trace
  DISP_Page.redraw_all = 0;
  pen(MSG_PEN_UP, 50, 10);  // too short for a gesture: the trace goes
  EXPECT_EQ(DISP_PenTrace.shown, 0);
  EXPECT_EQ(DISP_Page.redraw_all, 1);
  // a bargraph, table bar or diagram touch stops the recording until the next pen-down
  pen(MSG_PEN_DOWN, 10, 10);
  DISP_ClearPenTrace();
  const int count = DISP_Gesture.count;
  pen(MSG_PEN_MOVE, 60, 60);
  EXPECT_EQ(DISP_Gesture.count, count);
}

// A stroke on the simulated touch screen that no handler takes is what
// "gesture" reads; one that OnGesture consumes leaves it, "gesture=" sets it.
TEST_F(BoxesTest, AnUnhandledGestureOnTheTouchScreenIsWhatGestureReads) {
  auto stroke = [](int x1, int y1, int x2, int y2) {
    for (int i = 0; i <= 10; ++i) {
      TIM_UptimeTicks.fetch_add(3);
      TOUCH_PenEvent(1, x1 + (x2 - x1) * i / 10, y1 + (y2 - y1) * i / 10);
      APPL_ProcessMessages(1);
    }
    TOUCH_PenEvent(0, x2, y2);
    APPL_ProcessMessages(1);  // the stroke's end classifies it and posts the gesture
    APPL_ProcessMessages(1);
  };
  EXPECT_EQ(Value("gesture"), 0);
  stroke(10, 10, 109, 109);  // top left to bottom right
  EXPECT_EQ(Value("gesture"), 0x159);

  CompileScript("var\nint seen;\nendvar\nfunc OnGesture(int code, int size)\nseen = code\nreturn 1\nendfunc\n");
  stroke(60, 10, 60, 109);  // straight down
  EXPECT_EQ(ScriptInt("seen"), 0x147);
  EXPECT_EQ(Value("gesture"), 0x159) << "consumed by the handler";
  Run("gesture=5");
  EXPECT_EQ(Value("gesture"), 5);
}

TEST_F(BoxesTest, InputActivityFromKeysAndTheEncoderMarkers) {
  EXPECT_EQ(DISP_CheckInputActivity(), 0);
  KEY_PutKey(13);
  EXPECT_EQ(DISP_CheckInputActivity(), 1);
  while (KEY_KeyHit()) KEY_GetKey();
  EncoderRefPositions[2] = 5;  // the encoder lies 5 below the marker
  DISP_InputActivityMask = 4;
  EXPECT_EQ(DISP_CheckInputActivity(), 5);
  DISP_InputActivityMask = 1;
  EncoderRefPositions[0] = 1;
  EXPECT_EQ(DISP_CheckInputActivity(), 1);
  DISP_InputActivityMask = 0;
}

TEST_F(BoxesTest, TheOnScreenKeyboardObject) {
  VKBD_Keyboard.enabled = 0;
  Run("vkey.enable");
  EXPECT_EQ(VKBD_Keyboard.enabled, 1);
  Value("vkey.disable");  // only commands act
  EXPECT_EQ(VKBD_Keyboard.enabled, 1);
  Run("vkey.show(1)");
  EXPECT_EQ(VKBD_Keyboard.mode, VKBD_MODE_NUMERIC);
  EXPECT_TRUE(GUI_IsWindowVisible(&VKBD_Keyboard.window));
  Run("vkey.show(0)");
  EXPECT_FALSE(GUI_IsWindowVisible(&VKBD_Keyboard.window));
}

}  // namespace
