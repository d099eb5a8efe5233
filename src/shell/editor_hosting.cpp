// The main window's side of the editors' views and dialogs that it hosts: the
// display-line panel's status label, the "Settings" tab's tables, the variable
// replacement dialog.
#include <QLabel>
#include <QString>

#include "appeditors/settings_tables_view.h"
#include "appeditors/var_replace_form.h"
#include "appeditors/var_replace_model.h"
#include "shell/main_form.h"

void TMainForm::ShowTextPanelInfo(const QString& text, bool red) {
  Lab_TextPanelInfo->setText(text);
  Lab_TextPanelInfo->setStyleSheet(red ? "color: red;" : "color: black;");
}

void TMainForm::UpdateTerminalSettingsGrids(int32_t flags) {
  if (!(flags & 1)) return;
  TerminalSettingsTables(this, TS_GeneralSettings)->Fill();
  // 1. and 2. of the tool settings group, the node IDs and the tool's CAN
  // rate, are filled here, before the rest of the group.
  FillNodeIdAndCanRateControls();
  FillToolSettingsGroup();
}

void TMainForm::RunVarReplaceDialog(int32_t page, int32_t line) {
  if (VarReplaceForm()->Execute(page, nullptr, nullptr, VRM_PAGE_STEPPING, line) == 1) UpdateAllTables(0x77);
}
