// The page tab protocol against a recorder of the main window's refreshes.
#include "page_fixture.h"

#include "display/disp_colors.h"
#include "scripteditor/script_ed_frame.h"
#include "appl_test_hooks.h"
#include "toolbase/window_state.h"

namespace {
// What the page tab asked of the window, in order.
class RecorderPort : public PageTabPort {
 public:
  // Each entry is a short name and, where the call has one, its argument; the entries stay until
  // Calls() empties the list.
  std::vector<std::string> calls;
  PageSheet sheet = PageSheet::DisplayLines;
  // Note() stores UiUpdateCounter here at the moment of a refresh, so a 1 proves that the grids
  // are filled with the counter raised; -1 means no refresh came yet.
  int32_t counterSeen = -1;
  // Good for one store: StoreEditorPage() copies it as its answer and then clears it, so a second
  // store reports nothing modified.
  bool storeResult = false;

  void Note(const std::string& what, int32_t flags) {
    calls.push_back(what + " " + std::to_string(flags));
    counterSeen = UiUpdateCounter;
  }
  void UpdatePageHeaderPanel(int32_t f) override { Note("header", f); }
  void UpdateDisplayLinesGrid(int32_t f) override { Note("lines", f); }
  void UpdateGeneralCommandsGrid(int32_t f) override { Note("commands", f); }
  void UpdateLocalEventsGrid(int32_t f) override { Note("events", f); }
  void UpdateCanopenChannelGrids(int32_t f) override { Note("channels", f); }
  void UpdateVarDefsGrid(int32_t f) override { Note("vars", f); }
  void UpdateGlobalEventsGrid(int32_t f) override { Note("global", f); }
  void UpdateTerminalSettingsGrids(int32_t f) override { Note("settings", f); }
  void UpdateIconList(int32_t f) override { Note("icons", f); }
  void UpdateTextArrayGrid(int32_t f) override { Note("texts", f); }
  void ShowScriptTab() override { calls.push_back("script tab"); }
  void ActivateScriptTab() override { calls.push_back("activate script"); }
  void ActivateCurrentPageTab() override { calls.push_back("activate page"); }
  PageSheet ActiveSheet() override { return sheet; }
  void SetActiveSheet(PageSheet s) override {
    sheet = s;
    calls.push_back("sheet " + std::to_string(int(s)));
  }
  void ShowGridRow(PageSheet s, int32_t row, bool) override {
    calls.push_back("row " + std::to_string(int(s)) + " " + std::to_string(row));
  }
  void LoadEditorPage(int32_t page) override { calls.push_back("load " + std::to_string(page)); }
  int SetEditorPageActive(int flag) override {
    calls.push_back("active " + std::to_string(flag));
    return 0;
  }
  bool StoreEditorPage(int32_t page, EEP_PageDef* destination) override {
    calls.push_back("store " + std::to_string(page));
    if (storeResult && destination) StrCopyBounded(destination->hdr.pn, "Edited", sizeof destination->hdr.pn);
    const bool stored = storeResult;
    storeResult = false;
    return stored;
  }
  // Joins the log and empties it, so each check sees only the calls since the one before, and an
  // empty string proves that nothing was asked.
  std::string Calls() {
    std::string all;
    for (const std::string& c : calls) all += c + ";";
    calls.clear();
    return all;
  }
};

class PageTabTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    // Four pages make 3 the last legal number, which is why the tests use 4, 7 and 9 as illegal
    // ones.
    general_settings.nr_display_pages = 4;
    for (int i = 0; i < 3; ++i) NamePage(i, ("P" + std::to_string(i)).c_str());
    SetActivePageTabPort(&port_);
  }
  RecorderPort port_;
};
}  // namespace

TEST_F(PageTabTest, SelectingAPageRefreshesThePageTablesAndTheEditorInOrder) {
  OverviewRefreshFlags = 0;
  EXPECT_EQ(SelectPageForEditing(1, 0), 1);
  EXPECT_EQ(CurrentPageNr, 1);
  // 119 is 0x77. With a sheet other than the editor's in front, the editor is switched off
  // ("active 0") and is not asked to store.
  EXPECT_EQ(port_.Calls(), "header 119;lines 119;commands 119;events 119;active 0;");
  EXPECT_EQ(port_.counterSeen, 1);
  EXPECT_EQ(UiUpdateCounter, 0);
  EXPECT_EQ(OverviewRefreshFlags, 0x04);
  port_.sheet = PageSheet::PageEditor;
  EXPECT_EQ(SelectPageForEditing(2, 1), 1);
  // With the editor sheet in front, page 1 is stored first, while the editor still holds it;
  // loading page 2 earlier would replace the copy that has to be stored.
  EXPECT_EQ(port_.Calls(), "store 1;header 119;lines 119;commands 119;events 119;load 2;");
  EXPECT_EQ(OverviewRefreshFlags, 0x44);

  // a switch the editor asked for is on its way: nothing at all
  PendingSimulatorPage = 0;
  EXPECT_EQ(SelectPageForEditing(0, 0), 0);
  EXPECT_EQ(CurrentPageNr, 2);
  EXPECT_EQ(port_.Calls(), "");
  PendingSimulatorPage = -1;

  // an illegal page: the box, nothing changes
  EXPECT_EQ(SelectPageForEditing(4, 0), 0);
  ASSERT_EQ(BoxRecorder::texts.size(), 1u);
  EXPECT_EQ(BoxRecorder::texts[0], "illegal page number.");
  EXPECT_EQ(CurrentPageNr, 2);

  // while tables are filled only the page and the snapshot follow
  UiUpdateCounter = 1;
  EXPECT_EQ(SelectPageForEditing(0, 0), 1);
  // The store still comes, since the editor sheet is in front, but neither a grid refresh nor a
  // load follows it.
  EXPECT_EQ(port_.Calls(), "store 2;");
  EXPECT_EQ(CurrentPageNr, 0);
  UiUpdateCounter = 0;

  // the editor's modified copy of the page it leaves goes back first
  port_.storeResult = true;
  SelectPageForEditing(1, 0);
  // The recorder writes "Edited" into whatever destination it gets, so the name in page 0 shows
  // that the destination was the page being left, not page 1.
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Edited");
  EXPECT_EQ(ApplicationModified, 1);
}

TEST_F(PageTabTest, TheSnapshotIsTakenWhenAnotherPageIsSelected) {
  SelectPageForEditing(1, 0);
  EXPECT_EQ(PageUndoBackupNr, 1);
  StrCopyBounded(eep_pages[1].hdr.pn, "Changed", sizeof eep_pages[1].hdr.pn);
  SelectPageForEditing(1, 0);  // the same page: the first snapshot stays
  EXPECT_STREQ(PageUndoBackup.hdr.pn, "P1");
  SelectPageForEditing(2, 0);
  SelectPageForEditing(1, 0);  // another page in between: a new snapshot
  EXPECT_STREQ(PageUndoBackup.hdr.pn, "Changed");
}

TEST_F(PageTabTest, TheHeaderUndoRestoresTheSnapshotTheLineUndoExchangesIt) {
  SelectPageForEditing(1, 0);
  StrCopyBounded(eep_pages[1].hdr.pn, "Edited", sizeof eep_pages[1].hdr.pn);
  // The exchange swaps page and snapshot: page "Edited" with snapshot "P1" becomes page "P1" with
  // snapshot "Edited", and a second swap brings the edit back.
  ASSERT_EQ(PageTab_ExchangeUndo(), 1);
  EXPECT_STREQ(eep_pages[1].hdr.pn, "P1");
  EXPECT_EQ(PendingSimulatorPage, 1);
  EXPECT_EQ(DISP_RedrawAllRequest, 1);
  ASSERT_EQ(PageTab_ExchangeUndo(), 1);  // twice: the edited state again
  EXPECT_STREQ(eep_pages[1].hdr.pn, "Edited");
  ASSERT_EQ(PageTab_ExchangeUndo(), 1);
  StrCopyBounded(eep_pages[1].hdr.pn, "Again", sizeof eep_pages[1].hdr.pn);
  // After three exchanges the snapshot holds "Edited". The header undo copies it over "Again" and
  // leaves the snapshot alone, so the second undo below gives "Edited" too; an exchange would have
  // brought "Again" back.
  ASSERT_EQ(PageTab_HeaderUndo(), 1);
  EXPECT_STREQ(eep_pages[1].hdr.pn, "Edited");
  StrCopyBounded(eep_pages[1].hdr.pn, "Again", sizeof eep_pages[1].hdr.pn);
  ASSERT_EQ(PageTab_HeaderUndo(), 1);  // twice: the snapshot twice
  EXPECT_STREQ(eep_pages[1].hdr.pn, "Edited");
  EXPECT_EQ(ApplicationModified, 0);  // no undo marks the application
  PageUndoBackupNr = 7;               // not below the page count: nothing
  EXPECT_EQ(PageTab_HeaderUndo(), 0);
  EXPECT_EQ(PageTab_ExchangeUndo(), 0);
}

TEST_F(PageTabTest, RefreshingAllTablesKeepsTheCounterOfItsCaller) {
  OverviewRefreshFlags = 0;
  PageTab_UpdateAllTables(0x77);
  EXPECT_EQ(port_.Calls(),
            "channels 119;vars 119;global 119;header 119;lines 119;commands 119;events 119;settings 119;icons "
            "119;texts 119;script tab;");
  EXPECT_EQ(port_.counterSeen, 1);
  EXPECT_EQ(OverviewRefreshFlags, 0x77);
  EXPECT_EQ(UiUpdateCounter, 0);
  {
    UiUpdateGuard outer;  // a caller that fills controls itself
    PageTab_UpdateAllTables(1);
    // The refresh takes back only its own step of the counter. If it set 0 instead, the sheet
    // change below would be acted on while the caller still fills its controls.
    EXPECT_EQ(UiUpdateCounter, 1);
    port_.sheet = PageSheet::PageEditor;
    PageTab_SheetChanged();  // ignored while the counter is raised
  }
  EXPECT_EQ(UiUpdateCounter, 0);
  port_.Calls();
  CurrentPageNr = 2;
  PageTab_SheetChanged();
  // Events come before commands here, the reverse of the order when a page is selected.
  EXPECT_EQ(port_.Calls(), "header 119;lines 119;events 119;commands 119;load 2;");
  EXPECT_EQ(UiUpdateCounter, 0);
}

TEST_F(PageTabTest, TheGraphicEditorHandsItsChangesBack) {
  CurrentPageNr = 1;
  port_.storeResult = true;
  PageTab_TakeBackEditorChanges(1);
  EXPECT_EQ(port_.Calls(), "store 1;header 119;lines 119;events 119;commands 119;active 0;");
  EXPECT_STREQ(eep_pages[1].hdr.pn, "Edited");
  EXPECT_EQ(ApplicationModified, 1);
  PageTab_TakeBackEditorChanges(0);  // nothing stored: no refresh
  EXPECT_EQ(port_.Calls(), "store 1;");
  port_.sheet = PageSheet::PageEditor;
  UserSkills = 1;
  PageTab_LeaveEditorTab();
  EXPECT_EQ(port_.Calls(), "store 1;active 0;sheet 2;");
  APPL_SetRunMode(1);
  // The log stays unread through these three calls, so the single "load 1" below belongs to the
  // middle one.
  EXPECT_EQ(ReloadPageIntoEditor(0), 0);  // running: the editor stays
  APPL_SetRunMode(2);
  EXPECT_EQ(ReloadPageIntoEditor(0), 1);
  EXPECT_EQ(ReloadPageIntoEditor(1), 0);  // it shows the current page already
  EXPECT_EQ(port_.Calls(), "load 1;");
}

TEST_F(PageTabTest, RowLookupsAndGoingToALine) {
  // Row 0 is the header, so four rows hold three lines, and the command grid with its one row
  // holds none.
  DisplayLineGridModel.SetSize(4, 16);
  for (auto [row, text] : {std::pair{1, "0"}, {2, "1"}, {3, "x2"}}) DisplayLineGridModel.SetCell(0, row, text);
  EventLineGridModel.SetSize(2, 3);
  EventLineGridModel.SetCell(0, 1, "99");
  CommandLineGridModel.SetSize(1, 3);
  EXPECT_EQ(GetDisplayLineNrOfRow(2), 1);
  EXPECT_EQ(GetDisplayLineNrOfRow(3), -1);  // no number
  EXPECT_EQ(GetDisplayLineNrOfRow(4), -1);  // beyond the rows
  EXPECT_EQ(GetDisplayLineNrOfRow(0), -1);  // the header
  EXPECT_EQ(FindDisplayLineRow(1), 2);
  EXPECT_EQ(FindEventLineRow(99), 1);
  EXPECT_EQ(FindCommandLineRow(0), -1);
  EXPECT_EQ(GotoDefinitionLine(99), 1);
  EXPECT_EQ(port_.Calls(), "sheet 3;row 3 1;");
  EXPECT_EQ(GotoDefinitionLine(50), 0);  // none shows it: no sheet changes
  EXPECT_EQ(port_.Calls(), "");
}

TEST_F(PageTabTest, CaptionsAndTheHeaderWriteBack) {
  EXPECT_EQ(PageTabCaption(1), "Page #1 (P1)");
  // A name made of "page" and the page's own number adds nothing to the caption, so it is left
  // out.
  StrCopyBounded(eep_pages[1].hdr.pn, "page1", sizeof eep_pages[1].hdr.pn);
  EXPECT_EQ(PageTabCaption(1), "Page #1");
  EXPECT_EQ(PageTabCaption(9), "Illegal Page");

  Page_Header h = eep_pages[2].hdr;
  h.fc = 3;
  terminal_constants.graph_funcs_s = 0;  // no inverse screen
  PageHeaderTexts t = PageHeader_Read(h);
  t.name = " blank";
  t.updateInterval = "9000";
  t.group = "x";
  t.subgroup = "7";
  t.colours[0] = "nonsense";
  t.colours[1] = "#123";
  t.flagBits = 0xA1;
  PageHeader_Write(t, &h);
  EXPECT_STREQ(h.pn, "P2");  // a name beginning with a blank is not taken
  EXPECT_EQ(h.ut, 5000);
  EXPECT_EQ(h.gr, 0);
  EXPECT_EQ(h.gs, 7);
  EXPECT_EQ(h.fc, 3u);  // unreadable: the colour stays
  EXPECT_EQ(h.bc & 0x10000u, 0x10000u);
  // 0xA1 is bits 7, 5 and 0; without bit 5 (0x20) 0x81 is left.
  EXPECT_EQ(h.fl, 0x81);  // bit 5 cleared without the inverse-screen function
  t.updateInterval = "no number";
  PageHeader_Write(t, &h);
  // An interval that cannot be read becomes 0 and does not keep the earlier 5000, unlike a bad
  // name or colour, which leaves the old value in place.
  EXPECT_EQ(h.ut, 0);
}

TEST_F(PageTabTest, ScriptNavigation) {
  TestAppl_SetScriptSource("var\r\n  int loops;\r\nendvar\r\nproc Main()\r\nfunc  counter ( int a )\r\nproc Mainly()\r\n");
  EXPECT_EQ(GetScriptLineCount(), 6);
  EXPECT_STREQ(GetScriptLineText(1), "  int loops;");
  EXPECT_STREQ(GetScriptLineText(6), "");
  EXPECT_STREQ(GetScriptLineText(-1), "");
  // The "script." prefix is dropped, and neither the two blanks after "func" nor the one before
  // the bracket hinders the match.
  EXPECT_EQ(FindScriptProcDeclaration("script.counter", nullptr), 4);
  EXPECT_EQ(FindScriptProcDeclaration("Main", nullptr), 3);
  EXPECT_EQ(FindScriptProcDeclaration("Mainly", "proc "), 5);
  EXPECT_EQ(FindScriptProcDeclaration("loops", nullptr), -1);
  ScriptEd_MarkedLine = -1;
  ScriptEd_SidebarRedrawNeeded = 0;
  EXPECT_EQ(ShowScriptProcedure("counter", nullptr, 1), 1);
  EXPECT_EQ(ScriptEd_MarkedLine, 4);
  EXPECT_EQ(ScriptEd_LineToShow, 4);
  EXPECT_EQ(ScriptEd_SidebarRedrawNeeded, 1);
  EXPECT_EQ(port_.Calls(), "script tab;activate script;");
  EXPECT_EQ(ShowScriptProcedure("nothing", nullptr, 1), 0);
  EXPECT_EQ(port_.Calls(), "");
}
