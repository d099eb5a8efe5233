// The main window's parts that belong to editors not built yet: the other tables
// of the main window, the display-line property panel and the element dialogs
// the display-line table opens.
#include "shell/main_form.h"

MainFormEditorCalls MainFormEditorsPh = {0, -1, -1, -1, -1};

void TMainForm::UpdateGeneralCommandsGrid(int32_t) {}
void TMainForm::UpdateLocalEventsGrid(int32_t) {}
void TMainForm::UpdateCanopenChannelGrids(int32_t) {}
void TMainForm::UpdateVarDefsGrid(int32_t) {}
void TMainForm::UpdateGlobalEventsGrid(int32_t) {}
void TMainForm::UpdateTerminalSettingsGrids(int32_t) {}
void TMainForm::UpdateIconList(int32_t) {}
void TMainForm::UpdateTextArrayGrid(int32_t) {}

int32_t TMainForm::ShowDisplayLineProperties(int32_t line) {
  MainFormEditorsPh.shownLine = line;
  return 0;
}
void TMainForm::HideDisplayLineProperties() { MainFormEditorsPh.shownLine = -1; }
void TMainForm::CheckDisplayLineInputs() {}
void TMainForm::ComposeIconLineText() {}
void TMainForm::UpdateDisplayLinePanelLists() {}
int32_t TMainForm::DisplayLinePanelHelpTopic() { return 120; }
void TMainForm::ShowDisplayLineKindTab(int32_t kindItem) { MainFormEditorsPh.kindTab = kindItem; }

namespace {
void Opened(int32_t dialog, int32_t page, int32_t line) {
  MainFormEditorsPh.dialog = dialog;
  MainFormEditorsPh.dialogPage = page;
  MainFormEditorsPh.dialogLine = line;
}
}  // namespace

void TMainForm::EditDisplayLineText(int32_t line) { Opened(1, CurrentPageNr, line); }
void TMainForm::EditIconLine(int32_t line) { Opened(2, CurrentPageNr, line); }
void TMainForm::EditButtonLine(int32_t line) { Opened(3, CurrentPageNr, line); }
void TMainForm::EditBargraphLine(int32_t line) { Opened(4, CurrentPageNr, line); }
void TMainForm::EditDiagramLines(int32_t line) { Opened(5, CurrentPageNr, line); }
void TMainForm::RunVarReplaceDialog(int32_t page, int32_t line) { Opened(6, page, line); }
