// The messages panel as a remote terminal without the window: byte streams of
// the remote device against whole 80 x 25 screens, a VT100 emulator of Python
// (pyte) against our screen cell by cell, the keys that go out, leaving the
// mode, and where a clicked panel line leads.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/msg_log.h"
#include "devices/text_scr.h"
#include "platform/clock.h"
#include "python_lines.h"
#include "shell/message_panel.h"
#include "shell/remote_terminal.h"
#include "temp_dir.h"
#include "transfer/remote_control.h"
#include "transfer/transfer.h"

namespace {

struct Cell {
  char ch;
  int fg, bg;
};
using Screen = std::vector<std::vector<Cell>>;

// Counts the renderings that reach the panel.
struct CountingControl : TextScrControl {
  int loads = 0;
  void LoadDocument(const char*, int, const TextScrCell*, int, int) override { ++loads; }
};

class RemoteScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetManual(true);
    TextScr_ResetModule();
    RemoteControl_ResetModule();
    RemoteTerm_Reset();
    MsgLog_ResetModule();
    XutTransfer.kind = TRANSFER_KIND_REMOTE;  // the received bytes go into the output ring
    XutTransfer.state = 6;
    RemoteCtl.emulation = 2;
    ASSERT_EQ(RemoteTerm_Enter(nullptr), 1);
  }
  void TearDown() override {
    RemoteTerm_Reset();
    RemoteControl_ResetModule();
    XutTransfer.kind = 0;
    XutTransfer.state = 0;
    MsgLog_ResetModule();
    Clock_SetManual(false);
  }
  static void Feed(const std::string& bytes) {
    for (char c : bytes) RemoteKbd_RxChar(0, uint8_t(c), nullptr);
  }
  // One tick of the main timer with the bytes that arrived before it.
  static int Tick(const std::string& bytes = {}, TextScrControl* control = nullptr) {
    Feed(bytes);
    Clock_AdvanceMs(20);
    int32_t x, y;
    return RemoteTerm_Output(control, &x, &y);
  }
  static Screen Blank(int fg = 7, int bg = 0) {
    return Screen(REMOTE_SCREEN_LINES, std::vector<Cell>(REMOTE_SCREEN_COLUMNS, Cell{' ', fg, bg}));
  }
  static void Put(Screen& s, int x, int y, const std::string& text, int fg = 7, int bg = 0) {
    for (char c : text) s[y][x++] = Cell{c, fg, bg};
  }
  static std::pair<int, int> Cursor() {
    int x, y;
    TextScr_Cursor(&x, &y);
    return {x, y};
  }
  // A blank screen in the default colours, as pyte starts.
  static void Restart() {
    TextScr_SetBackColour(0);
    TextScr_SetTextColour(7);
    TextScr_SetReverse(0);
    Tick("\x1b" "E");
  }
  static Screen Current() {
    Screen s = Blank();
    for (int y = 0; y < REMOTE_SCREEN_LINES; ++y)
      for (int x = 0; x < REMOTE_SCREEN_COLUMNS; ++x) {
        const TextScrCell* c = TextScr_Cell(x, y);
        s[y][x] = Cell{char(c->ch), c->fg, c->bg};
      }
    return s;
  }
  // pyte's verdict on our screen after the bytes: {"same"} or the differences.
  static std::vector<std::string> PyteDiffers(const TempDir& dir, const std::string& bytes) {
    const std::string streamFile = dir / "stream.bin", dumpFile = dir / "screen.txt";
    std::ofstream(streamFile, std::ios::binary) << bytes;
    std::ofstream dump(dumpFile);
    const auto cursor = Cursor();
    dump << cursor.first << ' ' << cursor.second << '\n';
    for (int y = 0; y < REMOTE_SCREEN_LINES; ++y)
      for (int x = 0; x < REMOTE_SCREEN_COLUMNS; ++x) {
        const TextScrCell* c = TextScr_Cell(x, y);
        dump << int(c->ch) << ' ' << int(c->fg) << ' ' << int(c->bg) << '\n';
      }
    dump.close();
    return PythonScriptLines("tests/shell/pyte_screen.py", ("'" + streamFile + "' '" + dumpFile + "'").c_str());
  }
  // The first difference between the text screen and the expected one.
  static std::string Differs(const Screen& expected) {
    char where[120];
    for (int y = 0; y < REMOTE_SCREEN_LINES; ++y)
      for (int x = 0; x < REMOTE_SCREEN_COLUMNS; ++x) {
        const TextScrCell* c = TextScr_Cell(x, y);
        const Cell& e = expected[y][x];
        if (c->ch != uint8_t(e.ch) || c->fg != e.fg || c->bg != e.bg) {
          std::snprintf(where, sizeof where, "cell %d,%d is %d fg %d bg %d, expected %d fg %d bg %d", x, y, c->ch,
                        c->fg, c->bg, e.ch, e.fg, e.bg);
          return where;
        }
      }
    return "";
  }
};

TEST_F(RemoteScreenTest, EnteringShowsTheBannerOnce) {
  Screen s = Blank();
  Put(s, 0, 0, "Press F12 or CTRL-S to enter remote system menu.", 6, 1);
  EXPECT_EQ(Differs(s), "");
  EXPECT_EQ(MsgPanel.remoteTerminal, 1);
  EXPECT_EQ(RemoteTerm_Enter(nullptr), 0);
}

TEST_F(RemoteScreenTest, ByteStreamsMakeWholeScreens) {
  struct Case {
    const char* name;
    std::string bytes;
    Screen screen;
    std::pair<int, int> cursor;
  };
  std::vector<Case> cases;
  auto add = [&](const char* name, std::string bytes, auto fill, std::pair<int, int> cursor) {
    Screen s = Blank();
    fill(s);
    cases.push_back({name, "\x1b" "E" + bytes, s, cursor});
  };
  add("text and lines", "ab\r\ncd\ref", [](Screen& s) { Put(s, 0, 0, "ab"); Put(s, 0, 1, "ef"); }, {2, 1});
  add("ESC Y", "\x1bY\x22\x25X", [](Screen& s) { Put(s, 5, 2, "X"); }, {6, 2});
  // Row byte 255 is row 223, a column byte below 32 column 0: the cursor stays on the screen.
  add("ESC Y beyond the screen", "\x1bY\xff\x10Z\x1bY\x21\xe8Q",
      [](Screen& s) { Put(s, 0, 24, "Z"); Put(s, 79, 1, "Q"); }, {80, 1});
  add("ESC H, K and J", "abcdef\r\nghij\x1bY\x20\x22\x1bK\x1bY\x21\x21\x1bJ\x1bHZ",
      [](Screen& s) { Put(s, 0, 0, "Zb"); Put(s, 0, 1, "g"); }, {1, 0});
  add("SGR colours", "\x1b[32;45mG\x1b[37;40mW\x1b[36mC",
      [](Screen& s) { Put(s, 0, 0, "G", 2, 5); Put(s, 1, 0, "W"); Put(s, 2, 0, "C", 3, 0); }, {3, 0});
  // Reverse: cleared cells take the colours swapped, printed ones keep them.
  add("reverse on and text colour 4", "\x1b[7;31m\x1b" "ER",
      [](Screen& s) { s = Blank(0, 4); Put(s, 0, 0, "R", 4, 0); }, {1, 0});
  add("reset", "\x1b[7;31;44m\x1b[0m\x1b" "EN", [](Screen& s) { Put(s, 0, 0, "N"); }, {1, 0});
  add("ESC b and ESC c", "\x1b" "bA\x1b" "c2x\x1b" "b\x7fy\x1b" "cqz",
      [](Screen& s) { Put(s, 0, 0, "x", 10, 2); Put(s, 1, 0, "y", 15, 2); Put(s, 2, 0, "z", 15, 1); }, {3, 0});
  add("unknown escape", "\x1bqrest", [](Screen& s) { Put(s, 0, 0, "<ESC>qrest"); }, {10, 0});
  // Sequences other than colours are not interpreted: dropped whole.
  add("other CSI", "a\x1b[2;5Hb\x1b[Kc", [](Screen& s) { Put(s, 0, 0, "abc"); }, {3, 0});
  add("parameters of three digits are ignored", "\x1b[100;31mr", [](Screen& s) { Put(s, 0, 0, "r", 4, 0); }, {1, 0});
  // A line filled up to its last column goes on in the next line after a colour change.
  const std::string full(80, '-');
  add("full line, colour, text", full + "\x1b[31mX", [&](Screen& s) { Put(s, 0, 0, full); Put(s, 0, 1, "X", 4, 0); },
      {1, 1});
  add("full line, colour, line feed", full + "\x1b[31m\nY\x1b[32m\r\nZ",
      [&](Screen& s) { Put(s, 0, 0, full); Put(s, 0, 2, "Y", 4, 0); Put(s, 0, 3, "Z", 2, 0); }, {1, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tick(c.bytes);
    EXPECT_EQ(Differs(c.screen), "");
    EXPECT_EQ(Cursor(), c.cursor);
    EXPECT_EQ(RemoteOutput_Count(), 0);
    Tick("\x1b[0m");
  }
}

TEST_F(RemoteScreenTest, PlainTerminalsShowEscapesAsCharacters) {
  RemoteCtl.emulation = 3;
  Tick("\x1b" "E");
  EXPECT_EQ(TextScr_Cell(48, 0)->ch, 27);
  EXPECT_EQ(TextScr_Cell(49, 0)->ch, 'E');
}

TEST_F(RemoteScreenTest, SequencesSplitOverTicksWaitForTheirBytes) {
  Tick("\x1b" "E");
  struct Step {
    std::string bytes;
    int waiting;
  };
  const Step steps[] = {{"ab\x1b", 1}, {"Y", 2}, {"\x22", 3}, {"\x25X\x1b[3", 3}, {"1", 4}, {"mR\x1b", 1},
                        {"b", 2},      {"3S", 0}};
  for (const Step& s : steps) {
    Tick(s.bytes);
    EXPECT_EQ(RemoteOutput_Count(), s.waiting) << s.bytes;
  }
  Screen s = Blank();
  Put(s, 0, 0, "ab");
  Put(s, 5, 2, "X");
  Put(s, 6, 2, "R", 4, 0);
  Put(s, 7, 2, "S", 3, 0);
  EXPECT_EQ(Differs(s), "");
  EXPECT_EQ(Cursor(), std::make_pair(8, 2));
}

TEST_F(RemoteScreenTest, ALongRunOfTextIsShownWhole) {
  std::string text;
  for (int i = 0; i < 1500; ++i) text += char('A' + i % 26);
  Tick("\x1b" "E" + text);
  Screen s = Blank();
  for (int i = 0; i < 1500; ++i) Put(s, i % 80, i / 80, std::string(1, text[size_t(i)]));
  EXPECT_EQ(Differs(s), "");
  EXPECT_EQ(Cursor(), std::make_pair(1500 % 80, 1500 / 80));
}

TEST_F(RemoteScreenTest, RefreshesWhenDueAndPauseKeepsTheOutput) {
  CountingControl panel;
  // Within 100 ms of a clear and 500 ms of the last refresh nothing is rendered...
  EXPECT_EQ(Tick("\x1b" "Eone", &panel), 0);
  EXPECT_EQ(panel.loads, 0);
  // ... unless Ctrl-R asks for it.
  EXPECT_EQ(Tick("\x12", &panel), 1);
  EXPECT_EQ(panel.loads, 1);
  EXPECT_EQ(RemoteTerm.caretColumn, 3);
  for (int i = 0; i < 5; ++i) Tick("", &panel);  // 100 ms after the clear: unchanged, nothing loaded
  EXPECT_EQ(panel.loads, 1);
  EXPECT_EQ(Tick("x", &panel), 1);
  EXPECT_EQ(panel.loads, 2);
  RemoteTerm.paused = 1;
  Tick("yz", &panel);
  EXPECT_EQ(RemoteOutput_Count(), 2);
  RemoteTerm.paused = 0;
  Tick("", &panel);
  EXPECT_EQ(TextScr_Cell(5, 0)->ch, 'z');
}

TEST_F(RemoteScreenTest, KeysGoOutByKeyboardType) {
  struct Case {
    int keyboard;
    char typed;
    RemoteKey key;
    std::string sent;
    bool swallowed;
  } cases[] = {
      {5, '\r', RemoteKey::Left, "\r" "\x4b", true},      {2, '\r', RemoteKey::Left, "\r\n", true},
      {5, 'k', RemoteKey::Down, "k" "\x50", true},        {1, 'k', RemoteKey::Up, "k", true},
      {5, 'a', RemoteKey::F1, "a" "\x3b", false},         {5, 'a', RemoteKey::F7, "a" "\x41", false},
      {5, 'a', RemoteKey::F12, "a" "\x49", false},        {2, 'a', RemoteKey::F12, "a", false},
      {5, 'a', RemoteKey::Other, "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    RemoteCtl.keyboard = c.keyboard;
    RemoteTerm_KeyPress(c.typed);
    EXPECT_EQ(RemoteTerm_KeyDown(c.key), c.swallowed);
    std::string got;
    for (char ch; CharFifo_Get(&ch);) got += ch;
    EXPECT_EQ(got, c.sent);
  }
  MsgPanel.remoteTerminal = 0;
  RemoteTerm_KeyPress('a');
  EXPECT_FALSE(RemoteTerm_KeyDown(RemoteKey::Left));
  EXPECT_EQ(CharFifo_Count(), 0);
}

TEST_F(RemoteScreenTest, LeavingSendsTheEndAndEmptiesTheMessageRing) {
  MsgQueue_Enable(true);
  LogPrintf(MSG_LEVEL_INFO, "before");
  const uint32_t start = Clock_Millis();
  ASSERT_EQ(RemoteTerm_Leave(), 1);
  EXPECT_GE(Clock_Millis() - start, 250u);
  std::string got;
  for (char ch; CharFifo_Get(&ch);) got += ch;
  EXPECT_EQ(got, "\x1b\xfe\x1b\xfe\x1b\xfe");
  EXPECT_EQ(MsgPanel.remoteTerminal, 0);
  EXPECT_EQ(MsgQueue_Get(nullptr, nullptr, nullptr, 0), 0);
  LogPrintf(MSG_LEVEL_INFO, "after");
  EXPECT_EQ(MsgQueue_Get(nullptr, nullptr, nullptr, 0), 1);
  EXPECT_EQ(RemoteTerm_Leave(), 0);
  EXPECT_EQ(CharFifo_Count(), 0);
}

// The panel as the model drives it: every call of the view, in order.
struct RecordingView : RemoteTerminalView {
  CountingControl screen;
  std::vector<std::string> calls;
  RemotePanelTexts texts;
  void ShowPanelTexts(const RemotePanelTexts& t) override {
    texts = t;
    calls.push_back("texts " + t.title);
  }
  void ShowTerminalPanel(bool terminal) override { calls.push_back(terminal ? "terminal" : "messages"); }
  TextScrControl* Screen() override { return &screen; }
  void SetCaret(int32_t column, int32_t line) override {
    calls.push_back("caret " + std::to_string(column) + "," + std::to_string(line));
  }
  void ClearPanel() override { calls.push_back("clear"); }
  void ShowPaused(bool paused) override { calls.push_back(paused ? "paused" : "running"); }
  void CopyPanel() override { calls.push_back("copy"); }
  std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

TEST_F(RemoteScreenTest, TheModelSwitchesDrawsAndRestoresThePanel) {
  using Calls = std::vector<std::string>;
  RemoteTerm_Reset();
  RemoteCtl.emulation = 1;
  RecordingView view;
  RemoteTerm_EnterMode(view);
  EXPECT_EQ(view.Take(), (Calls{"texts VT52 Terminal", "terminal", "caret 48,0"}));
  EXPECT_EQ(view.texts.usage, "( remote control )");
  EXPECT_EQ(view.texts.leftButton, "Menu");
  EXPECT_EQ(view.texts.rightButton, "Disconnect");
  EXPECT_EQ(view.screen.loads, 1);
  RemoteTerm_EnterMode(view);  // on already: the panel is left alone
  EXPECT_TRUE(view.Take().empty());

  Feed("ab\x1bY\x22\x25");  // two characters, then the cursor to column 5 of row 2
  Clock_AdvanceMs(600);
  RemoteTerm_Tick(view);
  EXPECT_EQ(view.Take(), (Calls{"caret 5,2"}));

  RemoteTerm_MenuCommand(view, RemoteMenu::Pause);
  Feed("c");
  Clock_AdvanceMs(600);
  RemoteTerm_Tick(view);
  EXPECT_EQ(TextScr_Cell(5, 2)->ch, ' ');  // kept in the ring while paused
  RemoteTerm_MenuCommand(view, RemoteMenu::Pause);
  Clock_AdvanceMs(600);
  RemoteTerm_Tick(view);
  EXPECT_EQ(TextScr_Cell(5, 2)->ch, 'c');
  RemoteTerm_MenuCommand(view, RemoteMenu::CopyToClipboard);
  RemoteTerm_MenuCommand(view, RemoteMenu::ClearScreen);
  EXPECT_EQ(view.Take(), (Calls{"paused", "running", "caret 6,2", "copy", "clear", "caret 0,0"}));
  EXPECT_EQ(TextScr_Cell(5, 2)->ch, ' ');

  MsgLog_SetStopped(true);  // the right button reads "RUN" again after the mode
  RemoteTerm_LeaveMode(view);
  MsgLog_SetStopped(false);
  EXPECT_EQ(view.Take(), (Calls{"texts Errors && Messages", "messages"}));
  EXPECT_EQ(view.texts.usage, "Right-click on message to find error-location");
  EXPECT_EQ(view.texts.leftButton, "Delete");
  EXPECT_EQ(view.texts.rightButton, "RUN");
  std::string sent;
  for (char ch; CharFifo_Get(&ch);) sent += ch;
  EXPECT_EQ(sent, "\x1b\xfe\x1b\xfe\x1b\xfe");
  RemoteTerm_LeaveMode(view);
  RemoteTerm_Tick(view);
  EXPECT_TRUE(view.Take().empty());
  EXPECT_EQ(CharFifo_Count(), 0);
}

TEST_F(RemoteScreenTest, PanelKeysGoOutOnlyInTheMode) {
  struct Case {
    RemoteKey key;
    const char* text;
    bool taken;
    std::string sent;
  } cases[] = {
      {RemoteKey::Other, "h", true, "h"},        {RemoteKey::Other, "\r", true, "\r"},
      {RemoteKey::Left, "", true, "\x4b"},      {RemoteKey::F1, "", false, "\x3b"},
      {RemoteKey::Other, "", false, ""},        {RemoteKey::Other, "\xe4", true, "\xe4"},
  };
  RemoteCtl.keyboard = 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(RemoteTerm_PanelKey(c.key, c.text), c.taken);
    std::string got;
    for (char ch; CharFifo_Get(&ch);) got += ch;
    EXPECT_EQ(got, c.sent);
  }
  MsgPanel.remoteTerminal = 0;
  EXPECT_FALSE(RemoteTerm_PanelKey(RemoteKey::Left, "x"));
  EXPECT_EQ(CharFifo_Count(), 0);
}

// Streams of text, line ends and colour sequences (no scrolling, no erasing)
// through pyte's VT100 screen and ours.
TEST_F(RemoteScreenTest, PyteAgreesCellByCell) {
  TempDir dir;
  std::mt19937 rng(1124);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  const int kSgr[] = {0, 7, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
  for (int stream = 0; stream < 12; ++stream) {
    SCOPED_TRACE(stream);
    std::string bytes;
    int lineEnds = 0, text = 0;
    while (text < 600) {
      const int kind = pick(10);
      if (kind < 5) {
        const int n = 1 + pick(90);
        for (int i = 0; i < n; ++i) bytes += char(' ' + pick(95));
        text += n;
      } else if (kind < 8) {
        bytes += "\x1b[";
        const int n = 1 + pick(5);
        for (int i = 0; i < n; ++i) bytes += (i ? ";" : "") + std::to_string(kSgr[pick(18)]);
        bytes += 'm';
      } else if (lineEnds < 12) {
        bytes += pick(2) ? "\r\n" : "\n";
        ++lineEnds;
      }
    }
    bytes += "\x1b[0m";
    // Both start from a blank screen in the default colours.
    TextScr_SetBackColour(0);
    TextScr_SetTextColour(7);
    TextScr_SetReverse(0);
    TextScr_Clear();
    Tick(bytes);
    ASSERT_EQ(PyteDiffers(dir, bytes), std::vector<std::string>{"same"}) << "python3-pyte installed?";
  }
}

// Text that fills a line up to its last column, then a sequence that prints
// nothing or an unknown escape, then text: the line keeps its last character
// and the text goes on in the next line, as on a VT100 (pyte). An unknown
// escape shows as "<ESC>" and its letter, so pyte gets those as text. Each
// stream in one tick and split across two ticks at every byte.
TEST_F(RemoteScreenTest, SequencesAtTheEndOfAFullLineAgreeWithPyte) {
  TempDir dir;
  const std::string a80(80, 'A'), a79(79, 'A');
  struct Case {
    const char* name;
    std::string bytes, vt100;
  } cases[] = {
      {"unknown escape", a80 + "\x1bxB", a80 + "<ESC>xB"},
      {"unknown escape at the last column", a79 + "\x1bxB", a79 + "<ESC>xB"},
      {"hide cursor", a80 + "\x1b[?25lB", a80 + "\x1b[?25lB"},
      {"private modes, line end", a80 + "\x1b[?1;25h\r\nC", a80 + "\x1b[?1;25h\r\nC"},
      {"intermediate byte", a80 + "\x1b[2 qD", a80 + "\x1b[2 qD"},
      {"secondary attributes", a80 + "\x1b[>0cE", a80 + "\x1b[>0cE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Tick(c.bytes);
    ASSERT_EQ(PyteDiffers(dir, c.vt100), std::vector<std::string>{"same"}) << "python3-pyte installed?";
    const Screen whole = Current();
    const auto cursor = Cursor();
    for (size_t split = 1; split < c.bytes.size(); ++split) {
      SCOPED_TRACE(split);
      Restart();
      Tick(c.bytes.substr(0, split));
      Tick(c.bytes.substr(split));
      EXPECT_EQ(RemoteOutput_Count(), 0);
      ASSERT_EQ(Differs(whole), "");
      ASSERT_EQ(Cursor(), cursor);
    }
  }
}

TEST(PanelJump, LinesLeadToTheirLocations) {
  struct Case {
    const char* line;
    int32_t skill, runMode;
    PanelJump jump;
  } cases[] = {
      {"Script sourcecode, line 41", 0, 1, {1, 41, -1, -1, -1, 0}},
      {"E: Script: error in line 17", 2, 1, {1, 17, -1, -1, -1, 0}},
      {"INTP: (page 12, line 7) Illegal thing", 2, 1, {1, -1, 12, 7, -1, 1}},
      {"INTP: (page 12, line 7) Illegal thing", 0, 2, {1, -1, 12, -1, -1, 0}},  // novices see no lines
      {"Display Element, page  4, line 9", 1, 0, {1, -1, 4, 9, -1, 0}},
      {"INTP: (page 30, line 7) beyond the pages", 2, 1, {1, -1, -1, -1, -1, 0}},
      {"INTP: (global event #4) bad", 2, 1, {1, -1, -1, -1, 4, 0}},
      {"Switched to page 3, reason: global event #2", 2, 1, {1, -1, -1, -1, 2, 0}},
      {"something else", 2, 1, {0, -1, -1, -1, -1, 0}},
      {"", 2, 1, {0, -1, -1, -1, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const PanelJump j = MsgPanel_JumpOf(c.line, 20, c.skill, c.runMode);
    EXPECT_EQ(j.found, c.jump.found);
    EXPECT_EQ(j.scriptLine, c.jump.scriptLine);
    EXPECT_EQ(j.page, c.jump.page);
    EXPECT_EQ(j.displayLine, c.jump.displayLine);
    EXPECT_EQ(j.event, c.jump.event);
    EXPECT_EQ(j.stopRun, c.jump.stopRun);
  }
}

}  // namespace
