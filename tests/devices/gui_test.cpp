// The terminal's window system: sends, stacking, hit tests, double taps, focus,
// texts, timers and destruction, driven through the runtime's message pump.
#include <functional>
#include <string>

#include "gui_fixture.h"

namespace {

// Runs the window system on GuiWindow records held by the tests and checks what the windows were
// sent. Probe windows log their messages in g_probeCalls, which Count reads, so a test clears the
// log just before a step whose messages it wants to see alone. Some steps queue input with Post
// and deliver it with Pump, others call the GUI functions directly. The edge cases share one set
// of records and rebuild the window system before each run, while the later tests declare their
// own windows. The two counters here belong to the nested-send case.
int g_nestCalls = 0, g_firstRefusedAt = 0;
int32_t NestProc(GuiWindow* w, uint32_t message, GuiParam, GuiParam) {
  if (message != 1000) return GUI_NOT_HANDLED;
  const int depth = ++g_nestCalls;
  // The send comes before the check, so the deepest call finishes first. Call 11 sends the twelfth
  // message, gets GUI_NOT_HANDLED and stores 11, and the calls further out receive the 0 returned
  // below. Nothing here ends the recursion except the window system's refusal.
  if (GUI_SendMessage(w, 1000, 0, 0) == GUI_NOT_HANDLED && !g_firstRefusedAt) g_firstRefusedAt = depth;
  return 0;
}
const GuiWindowClass kNestClass = {44, 0, NestProc, 0, 0, nullptr, 0, 0, 8, 0, "Nest"};

}  // namespace

TEST_F(GuiTest, EdgeCasesOfTheWindowSystem) {
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  // The case lambdas capture these by reference, so they must outlive the loop that runs the
  // cases.
  GuiWindow a{}, b{}, c{}, u{}, p{}, c1{}, c2{};
  const Case cases[] = {
      {"twelve nested sends: the eleventh is delivered, the twelfth refused",
       [&] {
         GUI_RegisterClass(&kNestClass);
         GUI_CreateWindow(&a, "Nest", "", 0, nullptr, 0, 0, 10, 10, nullptr, 0);
         g_nestCalls = g_firstRefusedAt = 0;
         GUI_SendMessage(&a, 1000, 0, 0);
         EXPECT_EQ(g_nestCalls, 11);
         EXPECT_EQ(g_firstRefusedAt, 11);
       }},
      {"windows start level; showing with 1 raises, with 5 does not",
       [&] {
         Probe(&a, 100, 100, 100, 100, nullptr, 0);
         Probe(&b, 150, 150, 100, 100, nullptr, 0);
         EXPECT_EQ(a.stacking, 0);
         EXPECT_EQ(b.stacking, 0);
         GUI_ShowWindow(&a, 5);
         GUI_ShowWindow(&b, 5);
         // The point lies in both windows, as a covers 100 to 199 and b 150 to 249 on each axis.
         // With equal stacking numbers, the earlier creation decides.
         EXPECT_EQ(GUI_WindowFromPoint(175, 175, 1), &a) << "level: the first in the table wins";
         GUI_ShowWindow(&b, 1);
         EXPECT_EQ(GUI_WindowFromPoint(175, 175, 1), &b);
         // A smaller stacking number is nearer to the top.
         EXPECT_LT(b.stacking, a.stacking);
         EXPECT_EQ(GUI_GetFocus(), &b);
       }},
      {"raising the third from the top keeps the order of the other two",
       [&] {
         // Each show with 1 raises its window, so creating them in the order c, b, a leaves a on
         // top.
         for (GuiWindow* w : {&c, &b, &a}) {
           Probe(w, 10, 10, 50, 50, nullptr, 0);
           GUI_ShowWindow(w, 1);
         }
         // Reads the stacking order by peeling: take the window hit at the point, hide it, and hit
         // again until three are found or none is left. The second loop restores those that were
         // found, and slots left null by an early break are skipped.
         auto order = [&] {
           std::string s;
           GuiWindow* shown[3] = {};
           for (GuiWindow*& w : shown) {
             w = GUI_WindowFromPoint(20, 20, 1);
             if (!w) break;
             s += w == &a ? 'a' : w == &b ? 'b' : w == &c ? 'c' : '?';
             // The style bit is changed directly because GUI_ShowWindow can also move the focus or
             // the stacking, which would disturb the order being read.
             w->style &= ~GUI_WS_VISIBLE;
           }
           for (GuiWindow* w : shown)
             if (w) w->style |= GUI_WS_VISIBLE;
           return s;
         };
         EXPECT_EQ(order(), "abc");
         EXPECT_EQ(GUI_BringToTop(&c), 1);
         EXPECT_EQ(order(), "cab");
         EXPECT_EQ(c.stacking, 0);
       }},
      {"a tap on a border is not a hit: the window underneath takes it",
       [&] {
         Probe(&u, 80, 80, 200, 200);
         Probe(&a, 100, 100, 50, 50, nullptr, GUI_WS_VISIBLE | GUI_WS_BORDER);
         GUI_BringToTop(&a);
         // The border of a is one pixel wide: column 100 is frame and falls through to u, column
         // 101 is the first inside.
         EXPECT_EQ(GUI_WindowFromPoint(100, 120, 1), &u);
         EXPECT_EQ(GUI_WindowFromPoint(101, 120, 1), &a);
         g_probeCalls.clear();
         Tap(100, 120, 2000);
         EXPECT_EQ(Count(&u, GUI_WM_PENDOWN), 1);
         EXPECT_EQ(Count(&a, GUI_WM_PENDOWN), 0);
       }},
      {"pen-ups 50 ticks apart are a double tap, 51 are not; encoder releases in one tick are not",
       [&] {
         Probe(&a, 0, 0, 100, 100);
         Tap(10, 10, 3000);
         Tap(10, 10, 3050);
         EXPECT_EQ(Count(&a, GUI_WM_DOUBLETAP), 1);
         // The interval runs from the latest pen-up: 3101 - 3050 = 51, one tick too long, so the
         // count stays at 1.
         Tap(10, 10, 3101);
         EXPECT_EQ(Count(&a, GUI_WM_DOUBLETAP), 1);
         GUI_SetFocus(&a);
         Post(MSG_ENCODER_RELEASE, 0, 0, 4000);
         Post(MSG_ENCODER_RELEASE, 0, 0, 4000);
         Pump();
         EXPECT_EQ(Count(&a, GUI_WM_ENCODERDBLCLK), 0);
         // This release comes 50 ticks after those at 4000 and counts as a double click, whereas
         // the earlier gap of 0 did not.
         Post(MSG_ENCODER_RELEASE, 0, 0, 4050);
         Pump();
         EXPECT_EQ(Count(&a, GUI_WM_ENCODERDBLCLK), 1);
       }},
      {"hiding the focus moves it to the next sibling; hiding the last clears it",
       [&] {
         Probe(&p, 0, 0, 300, 300);
         Probe(&c1, 10, 10, 50, 50, &p, GUI_WS_VISIBLE | GUI_WS_CHILD);
         Probe(&c2, 70, 10, 50, 50, &p, GUI_WS_VISIBLE | GUI_WS_CHILD);
         GUI_SetFocus(&c1);
         GUI_ShowWindow(&c1, 0);
         EXPECT_EQ(GUI_GetFocus(), &c2);
         // The parent p is still visible but does not inherit the focus.
         GUI_ShowWindow(&c2, 0);
         EXPECT_EQ(GUI_GetFocus(), nullptr);
       }},
      {"set-text takes 39 characters and refuses 40",
       [&] {
         Probe(&a, 0, 0, 10, 10);
         const std::string t39(39, 'x'), t40(40, 'y');
         EXPECT_EQ(GUI_SetWindowText(&a, t39.c_str()), 1);
         EXPECT_EQ(GUI_SetWindowText(&a, t40.c_str()), 0);
         char text[64];
         // The refused text left the earlier one in place, so the length is still 39.
         EXPECT_EQ(GUI_GetWindowText(&a, text, sizeof text), 39);
         EXPECT_EQ(std::string(text), t39);
         // A buffer of one byte has room for the terminator only.
         EXPECT_EQ(GUI_GetWindowText(&a, text, 1), 0);
       }},
      {"exit sends the destroy message to every top-level window",
       [&] {
         for (GuiWindow* w : {&a, &b, &c}) Probe(w, 0, 0, 10, 10);
         GUI_Exit();
         for (GuiWindow* w : {&a, &b, &c}) EXPECT_EQ(Count(w, GUI_WM_DESTROY), 1);
         EXPECT_EQ(GUI_SendMessage(&a, 1000, 0, 0), GUI_NOT_HANDLED) << "stopped";
         EXPECT_EQ(GUI_GetFocus(), nullptr);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Everything is renewed before a case, not after it, so a case may leave windows behind or
    // even stop the system with GUI_Exit. The probe class must be registered before k.run()
    // creates its first probe.
    for (GuiWindow* w : {&a, &b, &c, &u, &p, &c1, &c2}) *w = GuiWindow{};
    GUI_ResetModule();
    GUI_Init();
    GUI_RegisterClass(&kProbeClass);
    MSG_ResetModule();
    g_probeCalls.clear();
    k.run();
  }
}

TEST_F(GuiTest, DestroyedWindowGetsNoTimerAndKeepsNoFocus) {
  GuiWindow parent{}, keep{}, gone{}, inner{};
  Probe(&parent, 0, 0, 400, 300);
  Probe(&keep, 10, 10, 50, 50, &parent, GUI_WS_VISIBLE | GUI_WS_CHILD);
  Probe(&gone, 70, 10, 100, 100, &parent, GUI_WS_VISIBLE | GUI_WS_CHILD);
  Probe(&inner, 5, 5, 20, 20, &gone, GUI_WS_VISIBLE | GUI_WS_CHILD);
  ASSERT_EQ(GUI_SetTimer(&gone, 100), 1);
  ASSERT_EQ(GUI_SetTimer(&inner, 100), 1);
  GUI_SetFocus(&inner);
  // inner is a child of gone and goes with it, so both timers and the focus held by inner must be
  // given up in this one call.
  GUI_DestroyWindow(&gone);
  EXPECT_EQ(GUI_GetFocus(), &keep) << "the focus left the destroyed subtree";
  g_probeCalls.clear();
  GUI_TimerTick(250);
  EXPECT_EQ(Count(&gone, GUI_WM_TIMER) + Count(&inner, GUI_WM_TIMER), 0);
  // The freed slots are there for others: all ten can be taken again.
  GuiWindow more[10]{};
  for (GuiWindow& w : more) {
    Probe(&w, 0, 0, 5, 5, &parent);
    // Had the timers of gone and inner kept their slots, only eight of these ten calls would
    // succeed.
    EXPECT_EQ(GUI_SetTimer(&w, 10), 1);
  }
  GuiWindow extra{};
  Probe(&extra, 0, 0, 5, 5, &parent);
  EXPECT_EQ(GUI_SetTimer(&extra, 10), 0) << "ten slots";
  GUI_DestroyWindow(&keep);
  // The focus was on keep and passes to the first of the siblings created after it.
  EXPECT_EQ(GUI_GetFocus(), &more[0]);
  GUI_DestroyWindow(&parent);
  EXPECT_EQ(GUI_GetFocus(), nullptr) << "nothing is left to take the focus";
}

TEST_F(GuiTest, TimersExpireByElapsedTimeFromThePump) {
  GuiWindow w{};
  Probe(&w, 0, 0, 10, 10);
  GUI_SetTimer(&w, 30);
  GUI_TimerTick(20);
  EXPECT_EQ(Count(&w, GUI_WM_TIMER), 0);
  // 20 + 10 reaches the period of 30 exactly, and that is enough to fire.
  GUI_TimerTick(10);
  EXPECT_EQ(Count(&w, GUI_WM_TIMER), 1);
  // The pump advances the timers by the 10 ms ticks that passed.
  for (int i = 0; i < 3; ++i) TIM_Ticks16.fetch_add(1);
  // Three ticks of 10 ms make another full period of 30, hence the second timer message.
  Pump();
  EXPECT_EQ(Count(&w, GUI_WM_TIMER), 2);
  GUI_KillTimer(&w);
  GUI_TimerTick(1000);
  EXPECT_EQ(Count(&w, GUI_WM_TIMER), 2);
}

TEST_F(GuiTest, AfterManyKeyboardTapsAnotherWindowIsStillHit) {
  GuiWindow host{}, other{};
  Probe(&host, 0, 0, 200, 100);
  Probe(&other, 0, 200, 200, 100);
  VKBD_Show(&VKBD_Keyboard, VKBD_MODE_LETTERS);
  int hx = 0, hy = 0;
  KeyCentre(2, 3, &hx, &hy);
  ASSERT_EQ(GUI_WindowFromPoint(hx, hy, 1), VKBD_Keyboard.self);
  // Each round taps the keyboard and then the host, so the top window keeps changing. Stacking
  // numbers must not drift upwards with the number of taps.
  for (int i = 0; i < 25; ++i) {
    TapKey(2, 3);  // "D"
    // A gap of 100 ticks is beyond the 50 of a double tap, so every tap counts as a single one.
    TIM_UptimeTicks = TIM_UptimeTicks + 100;
    Tap(50, 50, TIM_UptimeTicks);
  }
  g_probeCalls.clear();
  TIM_UptimeTicks = TIM_UptimeTicks + 100;
  Tap(50, 250, TIM_UptimeTicks);
  EXPECT_EQ(Count(&other, GUI_WM_PENDOWN), 1);
  EXPECT_LT(other.stacking, 20);
}

TEST_F(GuiTest, KeysAndEncoderReachTheFocusTranslated) {
  GuiWindow w{};
  Probe(&w, 0, 0, 100, 100);
  GUI_SetFocus(&w);
  g_probeCalls.clear();
  // Letters arrive in lower case and become upper-case codes. The codes 59 to 70 are checked at
  // both ends, each shifted by 53: 59 gives 112 and 70 gives 123. Code 72 becomes 38 although it
  // is also the character 'H'.
  struct {
    int32_t terminal, window;
  } const keys[] = {{'a', 65}, {'z', 90}, {72, 38}, {75, 37}, {59, 112}, {70, 123}, {13, 13}, {'7', '7'}, {21, 46}};
  for (const auto& k : keys) {
    g_probeCalls.clear();
    Key(k.terminal);
    ASSERT_FALSE(g_probeCalls.empty());
    EXPECT_EQ(g_probeCalls[0].message, GUI_WM_KEYDOWN);
    EXPECT_EQ(g_probeCalls[0].param1, k.window) << k.terminal;
  }
  Post(MSG_KEY_DOWN, 60, 0, 5000);  // F2
  Pump();
  EXPECT_EQ(GUI_GetKeyState(), 0x2000u);
  g_probeCalls.clear();
  // The count must be sign-extended from 16 bits: 0xFFFE is 65534, and 65534 - 65536 = -2.
  Post(MSG_ENCODER_TURN, 0xFFFE, 1, 5000);  // -2 as a 16-bit count
  Post(MSG_ENCODER_PUSH, 0, 1, 5001);
  Pump();
  ASSERT_GE(g_probeCalls.size(), 2u);
  EXPECT_EQ(g_probeCalls[0].message, GUI_WM_ENCODERTURN);
  EXPECT_EQ(g_probeCalls[0].param1, -2);
  EXPECT_EQ(Count(&w, GUI_WM_ENCODERDOWN), 1);
  // F2 was never released, so its 0x2000 stays set and the encoder button adds 0x0001.
  EXPECT_EQ(GUI_GetKeyState(), 0x2001u);
}

TEST_F(GuiTest, EncoderTurnsBecomeCursorKeysUnlessTheStyleSaysNo) {
  GuiWindow w{}, quiet{};
  Probe(&w, 0, 0, 100, 100);
  Probe(&quiet, 0, 0, 100, 100, nullptr, GUI_WS_VISIBLE | GUI_WS_NOENCODERKEYS);
  GUI_SendMessage(&w, GUI_WM_ENCODERTURN, 3, 0);
  ASSERT_EQ(Count(&w, GUI_WM_KEYDOWN), 1);
  // This will point into g_probeCalls, so it is read before the next send can add to the log. The
  // assertion above guarantees that a match is found.
  const ProbeCall* down = nullptr;
  for (const ProbeCall& c : g_probeCalls)
    if (c.window == &w && c.message == GUI_WM_KEYDOWN) down = &c;
  EXPECT_EQ(down->param1, GUI_VK_DOWN);
  // Three steps arrive as one key message with the count in the second parameter, not as three
  // messages.
  EXPECT_EQ(down->param2, 3);
  GUI_SendMessage(&quiet, GUI_WM_ENCODERTURN, 3, 0);
  EXPECT_EQ(Count(&quiet, GUI_WM_KEYDOWN), 0);
}

TEST_F(GuiTest, RedrawAllPaintsVisibleWindowsBottomUpTopMostLast) {
  GuiWindow low{}, high{}, top{}, hidden{};
  // Created first, so that its place at the end of the painting order can only come from the
  // topmost style.
  Probe(&top, 0, 0, 10, 10, nullptr, GUI_WS_VISIBLE | GUI_WS_TOPMOST);
  Probe(&low, 0, 0, 10, 10);
  Probe(&high, 0, 0, 10, 10);
  Probe(&hidden, 0, 0, 10, 10, nullptr, 0);
  // Without this raise low and high would be level, and the one created earlier would count as the
  // upper.
  GUI_ShowWindow(&high, 1);
  g_probeCalls.clear();
  EXPECT_EQ(GUI_RedrawAll(), 1);
  std::vector<GuiWindow*> painted;
  for (const ProbeCall& c : g_probeCalls)
    if (c.message == GUI_WM_PAINT) painted.push_back(c.window);
  ASSERT_EQ(painted.size(), 3u);
  EXPECT_EQ(painted[0], &low);
  EXPECT_EQ(painted[1], &high);
  EXPECT_EQ(painted[2], &top);
  // The default erase fills with the class background and outlines a framed window.
  GuiWindow framed{};
  GUI_CreateWindow(&framed, "Desktop", "", GUI_WS_VISIBLE | GUI_WS_BORDER, nullptr, 300, 200, 20, 20, nullptr, 0);
  GUI_RedrawAll();
  EXPECT_EQ(Pixel(310, 210), 0xC61A);
  EXPECT_EQ(Pixel(300, 210), 0x0000);
  GUI_DestroyWindow(&framed);
  EXPECT_EQ(GUI_GetWindowCanvas(&framed), nullptr) << "a destroyed window has no canvas";
}

TEST_F(GuiTest, CoordinatesCanvasesAndTheDesktop) {
  GuiWindow parent{}, child{};
  Probe(&parent, 100, 50, 200, 100, nullptr, GUI_WS_VISIBLE | GUI_WS_THICKFRAME);
  Probe(&child, 10, 20, 40, 30, &parent, GUI_WS_VISIBLE | GUI_WS_CHILD | GUI_WS_BORDER);
  // The thick frame takes two pixels on each side: 200 - 2 * 2 = 196.
  EXPECT_EQ(parent.clientWidth, 196);
  int32_t cx = 0, cy = 0;
  // The child starts at 100 + 10 and 50 + 20 on the screen, without the parent's frame added, and
  // its own border moves the client origin to (111, 71). The y result is passed before the x
  // result.
  EXPECT_EQ(GUI_ScreenToClient(&child, 111, 71, &cy, &cx), 1);
  EXPECT_EQ(cx, 0);
  EXPECT_EQ(cy, 0);
  GuiRect r{};
  GUI_GetWindowRect(&child, &r);
  EXPECT_EQ(r.left, 110);
  // The rectangle's edges are inclusive, hence the - 1.
  EXPECT_EQ(r.bottom, 70 + 30 - 1);
  GfxCanvas* client = GUI_GetClientCanvas(&child);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->originX, 111);
  EXPECT_EQ(client->width, 38);
  EXPECT_EQ(child.canvasMode, 1);
  // The position is clamped to the 800 x 480 screen, so -5 becomes 0 and 900 becomes 479. A width
  // of -1 keeps the old 200, and the height of 80 leaves 80 - 4 = 76 for the client area.
  EXPECT_EQ(GUI_MoveWindow(&parent, -5, 900, -1, 80, 0), 1);
  EXPECT_EQ(parent.x, 0);
  EXPECT_EQ(parent.y, 479);
  EXPECT_EQ(parent.width, 200);
  EXPECT_EQ(parent.clientHeight, 76);
  GuiWindow* desktop = GUI_ResetDesktopCanvas();
  GfxCanvas* whole = GUI_GetWindowCanvas(desktop);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->width, 800);
  EXPECT_EQ(whole->height, 480);
  // A unknown class creates nothing and leaves the record alone.
  GuiWindow none{};
  // A marker that shows whether the failed creation wrote to the record.
  none.id = 7;
  EXPECT_EQ(GUI_CreateWindow(&none, "NoSuchClass", "", 0, nullptr, 0, 0, 1, 1, nullptr, 0), nullptr);
  EXPECT_EQ(none.id, 7);
}

TEST_F(GuiTest, FullTopLevelTableRefusesTheTwentyFirst) {
  // The desktop and the keyboard take two slots.
  GuiWindow many[18]{};
  // 18 windows and the two slots already taken fill the table of 20.
  for (GuiWindow& w : many) ASSERT_NE(Probe(&w, 0, 0, 5, 5), nullptr);
  GuiWindow extra{};
  EXPECT_EQ(Probe(&extra, 0, 0, 5, 5), nullptr);
}

TEST_F(GuiTest, PenMessagesOfAnyPointerIndexReachTheWindows) {
  GuiWindow w{};
  Probe(&w, 0, 0, 100, 100);
  // The pointer index is added to the message type, so + 1 is the second pointer.
  Post(MSG_PEN_DOWN + 1, 10, 10, 2000);
  Post(MSG_PEN_MOVE + 1, 20, 10, 2001);
  Post(MSG_PEN_UP + 1, 20, 10, 2002);
  Pump();
  EXPECT_EQ(Count(&w, GUI_WM_PENDOWN), 1);
  EXPECT_EQ(Count(&w, GUI_WM_PENMOVE), 1);
  EXPECT_EQ(Count(&w, GUI_WM_PENUP), 1);
}

TEST_F(GuiTest, ARecordCreatedAgainIsInTheTablesOnce) {
  GuiWindow parent{}, w{};
  Probe(&parent, 0, 0, 100, 100);
  Probe(&w, 0, 0, 10, 10);
  // Creating the record again under a parent must first take it out of the top-level table.
  Probe(&w, 0, 0, 10, 10, &parent);
  EXPECT_FALSE(GUI_IsTopLevel(&w));
  EXPECT_EQ(GUI_GetFirstChild(&parent), &w);
  Probe(&w, 0, 0, 10, 10, &parent);
  EXPECT_EQ(GUI_GetFirstChild(&parent), &w);
  // A second link would make the window its own sibling, and a walk along the children would not
  // end.
  EXPECT_EQ(GUI_GetNextSibling(&w), nullptr) << "not linked twice";
  GUI_DestroyWindow(&w);
  EXPECT_EQ(GUI_GetFirstChild(&parent), nullptr);
}
