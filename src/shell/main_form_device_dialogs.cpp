// The main window's memory distribution, device and LCD, display setup and
// target feature items (Options menu, the "Settings" tab's rows, the assistant).
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "appeditors/device_dialog_forms.h"
#include "appeditors/device_dialogs.h"
#include "appeditors/settings_tables_view.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "display/disp_boxes.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "pageeditor/icon_list.h"
#include "pageeditor/page_slots.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "shell/main_form.h"
#include "toolbase/qt_dialogs.h"
#include "appeditors/setup_dialogs.h"

// Places the new entries around Menu_CANintfSel: three and a separator before it, three directly
// after it. The Options menu is looked up by object name and used without a null check, so it must
// already be built as a descendant of the menu bar.
void TMainForm::BuildDeviceDialogItems() {
  QMenu* options = menuBar()->findChild<QMenu*>("MI_Options");
  // Inserts before the given action; a null one makes QMenu append at the end. Calls with the same
  // anchor therefore keep their order in the menu.
  auto action = [this, options](QAction* before, const char* name, const char* caption, auto handler) {
    auto* a = new QAction(caption, options);
    a->setObjectName(name);
    options->insertAction(before, a);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  Menu_LcdSettings = action(Menu_CANintfSel, "Menu_LcdSettings", "Device Selection / LCD properties",
                            [this] { Menu_LcdSettingsClick(); });
  Menu_SupportedGraphicFunctions = action(Menu_CANintfSel, "Menu_SupportedGraphicFunctions",
                                          "Supported &graphic functions",
                                          [this] { Menu_SupportedGraphicFunctionsClick(); });
  MI_CheckBuiltInFonts =
      action(Menu_CANintfSel, "MI_CheckBuiltInFonts", "Check built-&in fonts", [this] { MI_CheckBuiltInFontsClick(); });
  options->insertSeparator(Menu_CANintfSel);
  // Looked up after the first inserts, since these shift the positions. With the interface
  // selection at index 5 of 8 actions, the anchor is the action at index 6; if it is last, the
  // anchor stays null and the entries are appended.
  QAction* after = nullptr;  // the end, or what follows the interface selection
  const QList<QAction*> all = options->actions();
  if (const qsizetype i = all.indexOf(Menu_CANintfSel); i >= 0 && i + 1 < all.size()) after = all[i + 1];
  GeneralXUTOptions1 =
      action(after, "GeneralXUTOptions1", "General &Terminal Options", [this] { GeneralXUTOptions1Click(); });
  MI_DisplaySetup = action(after, "MI_DisplaySetup", "Display &Setup (LCD brightness, dimming, power control)",
                           [this] { MI_DisplaySetupClick(); });
  MemoryDistribution1 =
      action(after, "MemoryDistribution1", "&Memory Distribution", [this] { MemoryDistribution1Click(); });
  IconList_SetMemoryDialog(RunIconMemoryDialog);
}

// Returns 1 after OK and 0 otherwise, in which case nothing is applied or refreshed here. The
// refreshes follow MemDist_Apply because they show the new distribution.
int TMainForm::EditMemoryDistribution() {
  TNrPagForm* f = NrPagForm();
  f->FormShow();
  if (ShowModal(f) != mrOk) return 0;
  // The temporary byte arrays live until the end of this statement, so the two pointers are valid
  // during the call but must not be kept after it.
  MemDist_Apply(f->Ed_NrDisplayPages->text().toLatin1().constData(), f->Ed_NrTextLines->text().toLatin1().constData());
  UpdateTerminalSettingsGrids(1);
  UpdateTextArrayGrid(119);
  UpdateIconList(1);
  return 1;
}

// The defaults flag is a global that must be set before the form is fetched and activated. The
// result tells whether the dialog ended with OK, whatever the answer to the later question.
int TMainForm::EditLcdSettings(int32_t defaultsFlag) {
  LcdSimDialogDefaultsFlag = defaultsFlag;
  TLcdSimDialog* f = LcdSimDialog();
  f->FormActivate();
  if (ShowModal(f) != mrOk) return 0;
  // Just Yes applies the limits. No, the preset button, and Cancel both keep the settings as
  // entered, and the method still goes on and returns 1.
  if (Arm7AdaptationOffered()) {
    const std::string question = Arm7AdaptationQuestion(Language);
    if (ShowMessageBox(question.c_str(), TranslateText(0, "Panelwright"),
                       MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION, 0) == mrYes)
      ApplyArm7Limits();
  }
  MarkApplicationModified();
  // Or-ed in, so refresh requests already pending from other places are kept.
  OverviewRefreshFlags |= 0x84;
  UpdateTerminalSettingsGrids(1);
  return 1;
}

// Turns the modal result into 1 or 0 for callers that test it as a flag; the grid refresh is left
// to them.
int TMainForm::EditDisplaySetup() {
  const int result = EditOptionalSetup();
  if (result == mrOk) MarkApplicationModified();
  return result == mrOk ? 1 : 0;
}

// The tab is switched before the dialog opens and stays in front even after a cancel.
void TMainForm::MemoryDistribution1Click() {
  ActivateTab(TS_GeneralSettings);
  EditMemoryDistribution();
}

void TMainForm::GeneralXUTOptions1Click() {
  ActivateTab(TS_GeneralSettings);
  EditGeneralOptions();
}

void TMainForm::MI_DisplaySetupClick() {
  if (EditDisplaySetup()) UpdateTerminalSettingsGrids(1);
}

void TMainForm::MI_CheckBuiltInFontsClick() {
  if (!EditInternalFonts()) return;
  MarkApplicationModified();
  UpdateTerminalSettingsGrids(1);
}

// The result is ignored on purpose of the steps below: the page check, redraw and icon list update
// also run after a cancel. The check needs a selected page, as CurrentPageNr may be negative.
void TMainForm::Menu_LcdSettingsClick() {
  EditLcdSettings(1);
  if (ToolSet.EditorAlertOnDifferentScreenSize && CurrentPageNr >= 0) CheckPageResolution(CurrentPageNr);
  DISP_RequestFullRedraw();
  UpdateIconList(119);
}

// The redraw is outside the condition and also follows a cancelled dialog.
void TMainForm::Menu_SupportedGraphicFunctionsClick() {
  if (EditGraphicFunctionSupport() == mrOk) {
    MarkApplicationModified();
    UpdateTerminalSettingsGrids(1);
  }
  DISP_RequestFullRedraw();
}
