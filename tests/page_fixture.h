// Shared fixture of the page editor tests: the application tables, a 320 x 240
// display, the test clock, the tool's state, boxes answered by a recorder, and
// the demo application or hand-made pages.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "log_lines.h"
#include "runtime/appl_load.h"
#include "terminal_fixture.h"
#include "test_screen.h"
#include "devices/tim_timebase.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "devices/storage.h"
#include "pageeditor/icon_list.h"
#include "pageeditor/page_slots.h"
#include "pageeditor/page_tab.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "runtime/appl_reset.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "runtime/appl_clear.h"
#include "shell/editor_links.h"

inline constexpr const char* kDemoApplication = XUT_SOURCE_DIR "/data/programs/default.xut";

// The boxes the code under test showed, answered with answer.
struct BoxRecorder {
  static inline int answer = mrOk;
  static inline std::vector<std::string> texts;
  static int Show(const char* text, const char*, uint32_t, int32_t) {
    texts.push_back(text ? text : "");
    return answer;
  }
};

class PageEditorTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    UseTestScreen();
    LCD_MarkResized();
    PageEd_InitClipboards();
    InstallEditorLinks();  // as the main window does: the editors reach each other through these
    PageUndoBackupNr = -1;
    UiUpdateCounter = 0;
    EditorStartupPending = 0;
    ApplicationModified = 0;
    APPL_SetRunMode(0);
    BoxRecorder::answer = mrOk;
    BoxRecorder::texts.clear();
    MsgBox_SetHook(BoxRecorder::Show);
    SetActivePageTabPort(nullptr);
  }
  void TearDown() override {
    SetActivePageTabPort(nullptr);
    MsgBox_SetHook(nullptr);
    MsgLog_ResetModule();
    TerminalTest::TearDown();
  }
  void LoadDemo() {
    ASSERT_GT(APPL_LoadPages(LOAD_SRC_PC_FILE, kDemoApplication, nullptr, 0), 0);
    ASSERT_STREQ(eep_pages[1].hdr.pn, "Measure");
  }
  // A used page with the name in the slot.
  static void NamePage(int slot, const char* name) {
    std::memset(&eep_pages[slot], 0, sizeof eep_pages[slot]);
    StrCopyBounded(eep_pages[slot].hdr.pn, name, sizeof eep_pages[slot].hdr.pn);
    eep_pages[slot].hdr.page_nr = slot;
  }
  // A display line with a text at (x, y) in a slot of a page.
  static void DisplayLine(int page, int slot, const char* text, int x = 0, int y = 0) {
    EEP_Command& c = eep_pages[page].cmd[slot];
    InitDisplayLineWithText(&c, text);
    c.def.displ.xp = int16_t(x);
    c.def.displ.yp = int16_t(y);
  }
  static void Line(int page, int slot, uint8_t kind, const char* text) {
    EEP_Command& c = eep_pages[page].cmd[slot];
    std::memset(&c, 0, sizeof c);
    c.kind = kind;
    if (kind == CMD_DISPLAY_LINE) DisplayLine(page, slot, text);
    else if (kind == CMD_COMMAND_LINE) StrCopyBounded(c.def.cmdline.cm, text, sizeof c.def.cmdline.cm);
    else StrCopyBounded(c.def.event.ev, text, sizeof c.def.event.ev);
  }
  static std::string Text(int page, int slot) {
    const EEP_Command& c = eep_pages[page].cmd[slot];
    if (c.kind == CMD_DISPLAY_LINE) return c.def.displ.fs;
    if (c.kind == CMD_COMMAND_LINE) return c.def.cmdline.cm;
    if (c.kind == CMD_EVENT_DEF) return c.def.event.ev;
    return "";
  }
  static std::string Log() {
    std::string all;
    for (const std::string& line : DrainLog()) all += line + "\n";
    return all;
  }
};

// Page editor tests on icons: the icon tables reset, room for 20 pages, the
// terminal's constants and page count given back afterwards.
class IconEditorTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    ICON_ResetModule();
    ICON_ResetMemory();
    saved_ = terminal_constants;
    savedPages_ = general_settings.nr_display_pages;
    terminal_constants.max_display_pages_without_specials = 20;
    IconList_SetMemoryDialog(nullptr);
  }
  void TearDown() override {
    IconList_SetMemoryDialog(nullptr);
    terminal_constants = saved_;
    general_settings.nr_display_pages = savedPages_;
    PageEditorTest::TearDown();
  }
  TerminalConstants saved_;
  int32_t savedPages_ = 0;
};
