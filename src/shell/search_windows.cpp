// The search's windows: the messages panel, the shared list window (modeless)
// and going to a result in its tab.
#include <QListWidget>
#include <QTableWidget>

#include "appeditors/app_text_search.h"
#include "appeditors/event_tables.h"
#include "appeditors/var_defs_table.h"
#include "base/tool_link.h"
#include "base/msg_log.h"
#include "pageeditor/page_tab.h"
#include "toolbase/script_navigation.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "toolbase/list_box_f.h"
#include "shell/main_form.h"

namespace {
// The list window's click action: shows stored result index (0..99) in its tab.
void GoToSearchResult(int32_t index);

// Carries the search's output to the widgets: hits go into the shared list window and trace lines
// into the messages panel. Picking a hit comes back through GoToSearchResult.
class SearchWindows : public AppTextSearchPort {
 public:
  void ClearResultList() override {
    ListBoxF()->ListBox1->clear();
    ListBoxF()->ListBox1->setCurrentRow(-1);
  }
  void AddResultItem(const char* text) override { ListBoxF()->ListBox1->addItem(QString::fromUtf8(text)); }
  void AppendMessage(const char* text) override {
    // Without a main window the line is dropped.
    if (MainForm) MainForm->AppendMessageLine(0, MSG_LEVEL_TRACE, text);
  }
  void ShowNoHitBox(const char* text, const char* caption, int32_t helpTopic) override {
    ShowMessageBox(text, caption, MB_OK | MB_ICONINFORMATION, helpTopic);
  }
  void ShowResultList(const char* caption, const char* prompt, int32_t helpTopic) override {
    // The window is modeless, so a pick can arrive after a later search has changed the results.
    // GoToSearchResult therefore checks its index again.
    ListBoxF()->ExecuteModeless(caption, prompt, GoToSearchResult, helpTopic, nullptr);
  }
};

// Makes row and column current in a grid and its table.
void SelectCell(QTableWidget* table, StringGrid& grid, int32_t row, int32_t col) {
  // A row past the end leaves the selection as it was: result index 5 asks for row 6 and needs a
  // grid of at least 7 rows.
  if (row >= grid.RowCount()) return;
  grid.currentRow = row;
  grid.currentCol = col;
  UiUpdateGuard filling;
  ShowCurrentCell(table, grid);
}
}  // namespace

void TMainForm::InstallSearchWindows() {
  // Static, because the search keeps using the pointer after this function has returned.
  static SearchWindows windows;
  AppTextSearch_SetPort(&windows);
}

namespace {
void GoToSearchResult(int32_t index) {
  if (!MainForm || index < 0 || index >= APP_SEARCH_MAX_RESULTS || index >= AppSearchResultCount) return;
  // A copy, so the entry stays the same while the tab switches below run other code.
  const AppTextSearchResult r = AppSearchResults[index];
  TMainForm& f = *MainForm;
  switch (r.kind) {
    case ATS_VARIABLE:
      f.ActivateTab(f.TS_Variables);
      // Results count from 0 and their grid rows from 1, so index 0 selects row 1.
      SelectCell(f.SG_VarDefs, VarDefsGridModel, r.index + 1, 1);
      break;
    case ATS_ICON:
      f.ShowIconRow(r.index + 1);
      break;
    case ATS_GLOBAL_EVENT:
      f.ActivateTab(f.TS_GlobalEvents);
      SelectCell(f.SG_GlobalEvents, GlobalEventGridModel, r.index + 1, r.secondField ? 2 : 1);
      break;
    case ATS_PAGE_EVENT:
    case ATS_DISPLAY_ELEMENT:
      f.ActivateTab(f.TS_CurrentPageDefs);
      // A page number of 256 or more only brings the tab forward.
      if (r.page >= 256) break;
      // The page has to be current before a line on it can be chosen. SelectCell then keeps the
      // row that is current in the grid and sets the column.
      GotoDisplayPage(r.page);
      GotoDefinitionLine(r.index);
      if (r.kind == ATS_PAGE_EVENT)
        SelectCell(f.SG_EventLines, EventLineGridModel, EventLineGridModel.currentRow, r.secondField ? 2 : 1);
      else
        SelectCell(f.SG_DisplayLines, DisplayLineGridModel, DisplayLineGridModel.currentRow, r.secondField ? 6 : 7);
      break;
    case ATS_SCRIPT_LINE:
      ShowScriptLine(r.index, 1);
      break;
    default:
      break;
  }
}
}  // namespace
