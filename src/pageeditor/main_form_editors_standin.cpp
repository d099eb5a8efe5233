// The main window's parts that belong to editors not built yet: the other tables
// of the main window, the diagram dialog and the variable dialogs the
// display-line table opens.
#include "shell/main_form.h"

MainFormEditorCalls MainFormEditorsPh = {0, -1, -1, -1, -1};

void TMainForm::UpdateCanopenChannelGrids(int32_t) {}
void TMainForm::UpdateTerminalSettingsGrids(int32_t) {}
void TMainForm::UpdateIconList(int32_t) {}
void TMainForm::UpdateTextArrayGrid(int32_t) {}

namespace {
void Opened(int32_t dialog, int32_t page, int32_t line) {
  MainFormEditorsPh.dialog = dialog;
  MainFormEditorsPh.dialogPage = page;
  MainFormEditorsPh.dialogLine = line;
}
}  // namespace

void TMainForm::EditDiagramLines(int32_t line) { Opened(5, CurrentPageNr, line); }
void TMainForm::RunVarReplaceDialog(int32_t page, int32_t line) { Opened(6, page, line); }
void TMainForm::ConnectLineVariable(int32_t line) { Opened(7, CurrentPageNr, line); }
