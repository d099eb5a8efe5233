// The element dialogs the display-line table and panel open for a line of the
// current page, and the panel's help topic by tab.
#include <QTabWidget>

#include <memory>
#include <string>

#include "model/appl_data.h"
#include "project/colour_names.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "project/interp_error_report.h"
#include "pageeditor/bargraph_dialog.h"
#include "pageeditor/element_codecs.h"
#include "pageeditor/element_dialogs.h"
#include "pageeditor/line_panel.h"
#include "pageeditor/line_panel_tabs.h"
#include "pageeditor/line_panel_view.h"
#include "pageeditor/page_tab.h"
#include "toolbase/string_grid_view.h"
#include "platform/guards.h"
#include "shell/main_form.h"
#include "toolbase/qt_dialogs.h"
#include "toolbase/window_state.h"

// Answers the display-line panel's help request and runs the dialogs that edit one display line of
// the current page. Text, icon and button lines share one path: the dialog is given the page
// record itself, and a callback redraws the panel while it is open. The bargraph dialog instead
// works on its own record, which goes back to the line only after OK and successful formatting.
// Each path checks the line number first and refreshes the panel under a UiUpdateGuard at the end.
int32_t TMainForm::DisplayLinePanelHelpTopic() {
  static const int32_t kTopics[LPT_COUNT] = {120, 165, 170, 175, 180, 185, 120};
  if (!LinePanel) return 120;
  const int index = LinePanel->PC_DispLineProps->currentIndex();
  // currentIndex is -1 without a tab, and indexOf gives -1 for a page that is not in the tab
  // widget, so index >= 0 keeps those two from matching.
  for (int tab = 0; tab < LPT_COUNT; ++tab)
    if (LinePanel->PC_DispLineProps->indexOf(LinePanel->Tabs[tab]) == index && index >= 0) return kTopics[tab];
  return 120;
}

void TMainForm::ComposeIconLineText() {
  if (LinePanel && LinePanel->ElementTabs && LinePanel->PC_DispLineProps->currentIndex() == LPT_ICON)
    LinePanel->ElementTabs->ComposeIconLineText();
}

namespace {
bool LineOfCurrentPage(int32_t line) {
  // The range tests come first so that cmd[line] is not read outside them; a terminal limit below
  // 100 narrows the range further.
  return CurrentPageValid() && line >= 0 && line < 100 && line < terminal_constants.max_commands_per_page &&
         eep_pages[CurrentPageNr].cmd[line].kind == CMD_DISPLAY_LINE;
}
}  // namespace

// Runs one of the in-place dialogs on a line of the current page: every change
// shows at once in the panel and the simulator; OK counts as a change.
static void RunLineDialog(TMainForm* form, TLineDialog* dialog, int32_t line) {
  if (!LineOfCurrentPage(line)) return;
  const int32_t page = CurrentPageNr;
  dialog->LoadLine(&eep_pages[page], line, form, [page, line](QWidget* owner) {
    PendingSimulatorPage = page;
    auto* f = static_cast<TMainForm*>(owner);
    UiUpdateGuard filling;
    f->ShowDisplayLineProperties(line);
  });
  int result;
  {
    ElementDialogScope open;
    result = dialog->exec();
  }
  // Cancel skips only the modified mark: the panel may have been redrawn during the dialog, so the
  // refresh below runs either way.
  if (result == QDialog::Accepted) MarkApplicationModified();
  PendingSimulatorPage = page;
  form->UpdateDisplayLinesGrid(1);
  UiUpdateGuard filling;
  form->ShowDisplayLineProperties(line);
}

void TMainForm::EditDisplayLineText(int32_t line) { RunLineDialog(this, TextEditDlg(), line); }
void TMainForm::EditIconLine(int32_t line) { RunLineDialog(this, IconSelectDlg(), line); }
void TMainForm::EditButtonLine(int32_t line) { RunLineDialog(this, ButtonEditDlg(), line); }

void TMainForm::EditBargraphLine(int32_t line) {
  std::unique_ptr<ElementDialogScope> paused = std::make_unique<ElementDialogScope>();
  if (!LineOfCurrentPage(line)) return;
  EEP_DisplDef& d = eep_pages[CurrentPageNr].cmd[line].def.displ;
  TBargraphDlgForm* dialog = BargraphDlgForm();
  dialog->LoadFromBargraph(d);
  const int result = ShowModal(dialog);
  paused.reset();
  if (result != QDialog::Accepted) return;
  std::string text;
  // Nothing has been written to the line yet, so a failed format leaves it as it was.
  if (!FormatBargraphDefinition(&dialog->Record, d.fs, &text)) return;
  StrCopyBounded(d.vn, dialog->VariableText.c_str(), sizeof d.vn);
  d.wp = int16_t(dialog->Record.width);
  d.hp = int16_t(dialog->Record.height);
  SetElementColoursFromPage(dialog->Colours, &d);
  UiUpdateGuard filling;
  char ansi[2048];
  TerminalToAnsiCharset(text.c_str(), ansi, sizeof ansi);
  WriteDisplayLineText(line, Cp1252ToQString(ansi));
  ShowDisplayLineProperties(line);
}
