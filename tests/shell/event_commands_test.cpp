// The event tabs' buttons without the window: what they change in the global
// events and the page's event lines, and which grids they ask to rebuild.
#include <gtest/gtest.h>

#include <string>

#include "appeditors/event_tables.h"
#include "page_fixture.h"
#include "pageeditor/page_tab.h"
#include "shell/event_commands.h"
#include "toolbase/window_state.h"

namespace {

struct RecordingEventPort : EventTablePort {
  int globals = 0, lines = 0, others = 0;
  void RefreshGlobalEvents() override { ++globals; }
  void RefreshEventLines() override { ++lines; }
  void RefreshOtherCommands() override { ++others; }
};

class EventCommandsTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    NamePage(0, "Main");
    general_settings.nr_display_pages = 1;
    SetCurrentPageNr(0);
    terminal_constants.max_commands_per_page = 40;
    terminal_constants.max_global_events = 10;
    std::memset(GlbEvts, 0, sizeof GlbEvts);
  }
  // The page's event lines' event texts, from the top slot down.
  static std::string EventLines() {
    std::string out;
    for (int slot = MAX_COMMANDS_PER_PAGE - 1; slot >= 0; --slot)
      if (eep_pages[0].cmd[slot].kind == CMD_EVENT_DEF) out += std::to_string(slot) + ":" + Text(0, slot) + ";";
    return out;
  }
  static void SelectFirstEventRow() {
    LocalEvents_FillGrid(EventLineGridModel, &eep_pages[0]);
    EventLineGridModel.currentRow = 1;
  }
};

// Copy and paste make a second line, delete takes the selected one (not while
// the grids are filled), undo brings the page back; every change shows the
// page again and rebuilds the event and other-command grids.
TEST_F(EventCommandsTest, LinesAreCopiedPastedDeletedAndUndone) {
  Line(0, 39, CMD_EVENT_DEF, "pe");
  SelectFirstEventRow();
  RecordingEventPort port;
  EventCmd_CopyLine();
  PendingSimulatorPage = -1;
  ApplicationModified = 0;
  EventCmd_PasteLine(port);
  EXPECT_EQ(EventLines(), "39:pe;38:pe;");
  EXPECT_EQ(port.lines, 1);
  EXPECT_EQ(port.others, 1);
  EXPECT_EQ(ApplicationModified, 1);
  EXPECT_EQ(PendingSimulatorPage, 0);

  PageTab_TakeUndoSnapshot();
  SelectFirstEventRow();
  UiUpdateCounter = 1;
  EventCmd_DeleteLine(port);
  UiUpdateCounter = 0;
  EXPECT_NE(Log().find("Problem: Cannot modify during update."), std::string::npos);
  EXPECT_EQ(EventLines(), "39:pe;38:pe;");
  EXPECT_EQ(port.lines, 1);
  EventCmd_DeleteLine(port);
  EXPECT_EQ(EventLines(), "39:pe;");
  EXPECT_EQ(port.lines, 2);

  PendingSimulatorPage = -1;
  EventCmd_UndoLines(port);
  EXPECT_EQ(EventLines(), "39:pe;38:pe;");
  EXPECT_EQ(port.lines, 3);
  EXPECT_EQ(port.others, 2);  // undo leaves the other commands' grid alone
  EXPECT_EQ(PendingSimulatorPage, 0);
}

TEST_F(EventCommandsTest, GlobalDeleteAndUndoFollowTheApplyCopy) {
  for (int s = 0; s < 3; ++s) {
    GlbEvts[s].kind = CMD_EVENT_DEF;
    StrCopyBounded(GlbEvts[s].def.event.ev, ("t" + std::to_string(s)).c_str(), sizeof GlbEvts[s].def.event.ev);
  }
  EventCmd_ApplyGlobal();
  GlobalEvents_FillGrid(GlobalEventGridModel);
  GlobalEventGridModel.currentRow = 2;  // slot 1
  RecordingEventPort port;
  UiUpdateCounter = 1;
  EventCmd_DeleteGlobal(port);
  UiUpdateCounter = 0;
  EXPECT_STREQ(GlbEvts[1].def.event.ev, "t1");
  EXPECT_EQ(port.globals, 0);
  EventCmd_DeleteGlobal(port);
  EXPECT_STREQ(GlbEvts[1].def.event.ev, "t2");
  EXPECT_EQ(port.globals, 1);
  EventCmd_UndoGlobal(port);
  EXPECT_STREQ(GlbEvts[1].def.event.ev, "t1");
  EXPECT_EQ(port.globals, 2);
}

}  // namespace
