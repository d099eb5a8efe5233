// The main window's run, stop, close and file menu handlers: thin wrappers over
// the tool's commands.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>

#include <cstdio>

#include "appeditors/general_options_form.h"
#include "base/common_path.h"
#include "windows/lcd_emu_form.h"
#include "can/can_sim.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "project/file_password.h"
#include "net/XUT_HttpSrv.h"
#include "windows/dhcp_server_form.h"
#include "windows/open_abk_form.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "toolbase/qt_dialogs.h"
#include "runtime/appl_startup.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "toolbase/check_list_f.h"
#include "shell/graph_func_support_form.h"
#include "toolbase/help.h"
#include "shell/main_form.h"
#include "shell/shell_helpers.h"
#include "toolbase/string_edit_form.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "windows/file_transfer_form.h"
#include "windows/scr_shot_form.h"
#include "windows/can_replay_form.h"
#include "windows/can_sim_form.h"
#include "windows/eds_creator_form.h"
#include "appeditors/setup_dialogs.h"

namespace {
// "Caption (*.xut)|*.XUT|..." as Qt name filters; both letter cases match.
QStringList NameFilters(const char* filter) {
  // The parts are read in pairs of caption and patterns. The first pair of the example above
  // becomes "Caption (*.xut *.XUT)". A last caption without patterns is dropped, and a null or
  // empty filter gives an empty list.
  QStringList parts = QString::fromUtf8(filter ? filter : "").split('|');
  QStringList result;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';')) patterns << p.toLower() << p.toUpper();
    // A pattern without letters, such as *.*, is the same in both cases and would otherwise be
    // listed twice.
    patterns.removeDuplicates();
    QString caption = parts[i];
    int open = caption.indexOf('(');
    // The old bracket is cut off because a new one with both cases is added. A caption that starts
    // with the bracket is kept whole, since cutting it would leave nothing.
    if (open > 0) caption = caption.left(open).trimmed();
    result << caption + " (" + patterns.join(' ') + ")";
  }
  return result;
}

// The dialog greys its button for a name longer than the folder takes: a line
// under the name says so.
void ExplainLongNames(QFileDialog* dialog) {
  // fileNameEdit and the grid layout belong to Qt's own dialog, so DontUseNativeDialog has to be
  // set before this call. If either is not found, the dialog simply works without the note.
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  if (!edit || !grid) return;
  auto* note = new QLabel(dialog);
  note->setObjectName("Lab_NameTooLong");
  note->setWordWrap(true);
  note->hide();
  // Adds a row below the existing ones; the column span of -1 stretches the note to the right
  // edge.
  grid->addWidget(note, grid->rowCount(), 0, 1, -1);
  // The lambda copies the three pointers, which stay valid because the widgets belong to the
  // dialog and the connections use the dialog as context.
  auto check = [dialog, edit, note] {
    QString text = edit->text();
    QString folder = dialog->directory().absolutePath();
    // A typed path moves the check to its own folder. With the dialog in /home/u and
    // "sub/prog.xut" typed, slash is 3, the folder becomes /home/u/sub/ and the name prog.xut. An
    // absolute path replaces the folder altogether.
    const int slash = text.lastIndexOf('/');
    if (slash >= 0) {
      folder = QDir(folder).absoluteFilePath(text.left(slash + 1));
      text = text.mid(slash + 1);
    }
    // The length is counted in UTF-8 bytes, so an umlaut counts as two.
    const QByteArray name = text.toUtf8();
    const long limit = FileNameLimitExceeded(QFile::encodeName(folder).constData(), name.constData());
    if (limit > 0) {
      char line[300];
      // A translation must keep %d before %ld, because the int and the long are passed in that
      // order.
      std::snprintf(line, sizeof line,
                    TranslateText(0, "The file name is too long: %d characters, at most %ld are allowed here."),
                    int(name.size()), limit);
      note->setText(QString::fromUtf8(line));
    }
    note->setVisible(limit > 0);
  };
  // Both signals are needed: entering another folder can change the limit while the name stays the
  // same.
  QObject::connect(edit, &QLineEdit::textChanged, dialog, check);
  QObject::connect(dialog, &QFileDialog::directoryEntered, dialog, check);
  // The first check covers a proposed name, which was put into the field before the signals were
  // connected.
  check();
}

// Returns 1 with the path in *chosen. On cancel or an empty selection it returns 0 and leaves
// *chosen as it was.
int RunFileDialog(QWidget* owner, const FileDialogRequest& r, bool save, std::string* chosen) {
  QFileDialog dialog(owner, QString::fromUtf8(TranslateText(0, r.title)));
  dialog.setObjectName(save ? "SaveDialog1" : "OpenDialog1");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);  // the command asks itself
  const QStringList filters = NameFilters(r.filter);
  dialog.setNameFilters(filters);
  // filterIndex counts from 1, so 2 selects filters[1]. For 1 or a value out of range the dialog
  // keeps its default, the first filter.
  if (r.filterIndex > 1 && r.filterIndex <= filters.size()) dialog.selectNameFilter(filters[r.filterIndex - 1]);
  dialog.setDefaultSuffix(QString::fromUtf8(r.defaultExt).toLower());
  // The folder is set before the name, so that a proposed name without a path refers to this
  // folder.
  if (r.initialDir && r.initialDir[0]) dialog.setDirectory(QString::fromUtf8(r.initialDir));
  if (r.proposedName && r.proposedName[0]) dialog.selectFile(QString::fromUtf8(r.proposedName));
  if (save) ExplainLongNames(&dialog);
  if (ShowModal(&dialog) != QDialog::Accepted) return 0;
  QStringList files = dialog.selectedFiles();
  if (files.isEmpty() || files[0].isEmpty()) return 0;
  *chosen = files[0].toStdString();
  return 1;
}
}  // namespace

// ---- run, stop, close ---------------------------------------------------------

void TMainForm::RunClick() { ToolCmd_Run(*this); }
void TMainForm::StopClick() { ToolCmd_Stop(*this); }
void TMainForm::Pnl_ModeClick() { ToolCmd_ModePanelClick(*this); }

// ---- the Simulator menu's tools ---------------------------------------------------

void TMainForm::BuildSimulatorTools(QMenu* menu) {
  // Adds one entry and returns it for the member pointer. The object name matters because other
  // code can find menu entries by it, as File1Click does.
  auto action = [this, menu](const char* name, const char* caption, auto handler) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  menu->addSeparator();
  MI_FileTransfer = action("MI_FileTransfer", "&File transfer..", [] {
    TFileTransferForm* form = FileTransferForm();
    form->show();
    form->raise();
  });
  MI_DeviceDiscovery = action("MI_DeviceDiscovery", "&Discover devices..", [] { ShowDhcpServerForm(); });
  menu->addSeparator();
  // The player's file dialog, then the player with the chosen file.
  MI_PlayCANLogfile =
      action("MI_PlayCANLogfile", "Pl&ay CAN logfile (to the simulator)", [] { CanReplay_PlayLogfileFromMenu(); });
  MI_CanMessageGenerator =
      action("MI_CanMessageGenerator", "CAN Message Generator / Bus Simulator", [] { CanSim_ShowWindow(); });
  CanSimForm_InstallHooks();
  menu->addSeparator();
  // Qt flips the check mark before it emits triggered, so isChecked already gives the state the
  // user wants.
  MI_WebServer = action("MI_WebServer", "&Web server", [this] { ToolCmd_SetWebServer(MI_WebServer->isChecked()); });
  MI_WebServer->setCheckable(true);
  MI_WebServerPort = action("MI_WebServerPort", "Web server p&ort..", [this] {
    QInputDialog dialog(this);
    dialog.setObjectName("WebServerPortDialog");
    dialog.setWindowTitle(QString::fromUtf8(TranslateText(0, "Web server port")));
    dialog.setLabelText(QString::fromUtf8(TranslateText(0, "TCP port of the simulated terminal's web server:")));
    dialog.setInputMode(QInputDialog::IntInput);
    // The dialog itself keeps the number within the TCP port range and rules out port 0.
    dialog.setIntRange(1, 65535);
    dialog.setIntValue(HttpSrv_Port);
    if (ShowModal(&dialog) == QDialog::Accepted) ToolCmd_SetWebServerPort(dialog.intValue());
  });
  // Each opening of the menu takes the mark from the setting again, so it is right even if the
  // server was switched elsewhere. setChecked does not emit triggered, so this does not call the
  // command.
  connect(menu, &QMenu::aboutToShow, this, [this] { MI_WebServer->setChecked(ToolSet.EmulateHttpServer != 0); });
}

bool TMainForm::FormCloseQuery() { return ToolCmd_CloseQuery(*this); }
void TMainForm::FormClose() { ToolCmd_Shutdown(*this); }

// Reads the number from the entry's text. An index out of range, including the -1 of a combo box
// without a selection, gives -1.
int32_t TMainForm::GetComboCanBaudrate(int32_t index) const {
  if (index < 0 || index >= Cb_ToolCanBaudrate->count()) return -1;
  QByteArray item = Cb_ToolCanBaudrate->itemText(index).toUtf8();
  // item is declared before the guard and so outlives it; ScanPtr points into its bytes during the
  // scan.
  ScanCursorGuard cursor;
  Intp->ScanPtr = item.constData();
  return int32_t(Scan_ParseUnsigned(10));
}

void TMainForm::PageControl1Changing() {
  // A second Changing without a Change in between must not raise the counter again, because
  // PageControl1Change lowers it by one step.
  if (tabChanging_) return;
  ++UiUpdateCounter;
  tabChanging_ = 1;
}

void TMainForm::PageControl1Change() {
  // Ends what PageControl1Changing began. The counter is lowered before the work below, so the
  // loading and grid updates do not run under the tab change's own block. Without a preceding
  // Changing it is left alone.
  if (tabChanging_) {
    if (UiUpdateCounter > 0) --UiUpdateCounter;
    tabChanging_ = 0;
  }
  // Comes before LoadEditorPage, so the editor's changes are dealt with before the page is loaded
  // over them.
  TakeBackPageEditorChanges(0);
  // The graphic editor shown again has its page loaded again.
  if (PageControl1->currentWidget() == TS_CurrentPageDefs && ActiveSheet() == PageSheet::PageEditor &&
      CurrentPageValid())
    LoadEditorPage(CurrentPageNr);
  if (PageControl1->currentWidget() == TS_GeneralSettings) UpdateTerminalSettingsGrids(1);
  if (DirectoryTableEdited) ApplyDirectoryTable();
}

// ---- file menu -------------------------------------------------------------------

void TMainForm::File1Click() {
  // The state is fetched once each time the menu opens. Entries found by name may not exist yet,
  // so each of those lookups is tested for null.
  const FileMenuState state = FileCmd_MenuState(*this);
  Menu_SaveProgram->setEnabled(state.canSave);
  Menu_SaveProgramAs->setEnabled(state.canSave);
  // Items that the description, password and EDS/DCF commands add to the menu.
  if (auto* item = findChild<QAction*>("MI_FileDescription"))
    item->setText(QString::fromUtf8(state.descriptionCaption.c_str()));
  if (auto* item = findChild<QAction*>("MI_ProtectViaPwd")) {
    item->setCheckable(true);
    item->setChecked(state.passwordSet);
  }
  if (auto* item = findChild<QAction*>("MI_TogglePwd"))
    item->setText(QString::fromUtf8(state.passwordToggleCaption.c_str()));
  if (auto* item = findChild<QAction*>("MI_GenerateEDSorDCF")) item->setEnabled(true);
}

// checked is both input and output: it sets the initial marks and receives the user's choice. On
// cancel it returns 0 and the array keeps its values. Row i of the list stands for
// SavePortionRows[i], so the order must not change in between.
int TMainForm::ChooseSavePortions(bool checked[14]) {
  TCheckListF* f = CheckListF();
  // Rows left from an earlier use would shift the indexes that are read back below.
  f->CheckListBox->clear();
  for (int i = 0; i < 14; ++i) {
    auto* item = new QListWidgetItem(QString::fromUtf8(SavePortionRows[i].caption), f->CheckListBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked[i] ? Qt::Checked : Qt::Unchecked);
  }
  // Both texts are copied into strings, so the second TranslateText call cannot affect the first
  // text.
  std::string caption = TranslateText(0, "Save portions of terminal application");
  std::string label = TranslateText(0, "only the checked items will be saved");
  if (f->Execute(caption.c_str(), label.c_str(), 0) != 1) return 0;
  for (int i = 0; i < 14; ++i) checked[i] = f->CheckListBox->item(i)->checkState() == Qt::Checked;
  return 1;
}

void TMainForm::LoadProgramFile(const char* path, int fromRecent) { FileCmd_OpenProgramFile(*this, path, fromRecent); }

void TMainForm::AddRecentFile(const char* path) {
  // The menu is rebuilt only if RecentFiles_Add reports a nonzero result.
  if (RecentFiles_Add(path)) UpdateRecentFilesMenu();
}

void TMainForm::UpdateRecentFilesMenu() {
  for (int i = 0; i < 5; ++i) {
    Recent[i]->setText(QString::fromStdString(RecentFiles_Caption(i)));
    // An unused slot has an empty path and its entry is hidden.
    Recent[i]->setVisible(RecentFiles[i][0] != 0);
  }
}


void TMainForm::ShowSimulatorWindow() {
  if (!LcdEmuForm) return;
  LcdEmuForm->RestoreStayOnTop();
  // The window is placed before it is shown, so it does not appear at its old position first.
  // Calling the timer handler directly and then repaint brings the picture up at once instead of
  // at the next tick.
  PlaceSimulatorWindow();
  LcdEmuForm->show();
  LcdEmuForm->Timer1Timer();
  LcdEmuForm->repaint();
}

void TMainForm::CloseToolWindows() {
  if (LcdEmuForm && LcdEmuForm->isVisible()) LcdEmuForm->close();
  // The watch and test-command windows, found by their class names.
  for (QWidget* w : QApplication::topLevelWidgets())
    if ((w->objectName() == "TWatchForm" || w->objectName() == "TTsCmdForm") && w->isVisible()) w->close();
  CloseOpenAbkForm();
  CloseEdsCreatorForm();
}

void TMainForm::ShowStatusMessage(const char* text) { ED_StatusMessage->setText(QString::fromUtf8(text)); }

void TMainForm::ShowScreenSnapshotDialog() { ShowScreenSnapshotWindow(this); }

// Opening and saving share RunFileDialog; the flag sets the accept mode and object name, and the
// note about long names is added just for saving.
int TMainForm::ChooseOpenFile(const FileDialogRequest& request, std::string* chosen) {
  return RunFileDialog(this, request, false, chosen);
}
int TMainForm::ChooseSaveFile(const FileDialogRequest& request, std::string* chosen) {
  return RunFileDialog(this, request, true, chosen);
}

// ---- new program -------------------------------------------------------------------

void TMainForm::New1Click() { ::New1Click(*this, *this); }
void TMainForm::NewProgramAssistant(int32_t simple) { ::NewProgramAssistant(*this, *this, simple); }

int TMainForm::SelectTargetProfile(char* hardware, char* software) { return ::SelectTargetProfile(hardware, software); }
int TMainForm::EditGraphicFunctionSupport() { return ::EditGraphicFunctionSupport(); }
int TMainForm::EditGeneralOptions() {
  const int result = EditGeneralOptionsDialog();
  // A result of 1 refreshes the settings grids, which may show values just edited; other results
  // are passed on without a refresh.
  if (result == 1) UpdateTerminalSettingsGrids(1);
  return result;
}

int32_t TMainForm::EditNumber(const char* caption, const char* prompt1, const char* prompt2, int32_t initial,
                              int* modalResult) {
  // The argument order differs from this method's: initial goes last, after modalResult, and the
  // two zeros are fixed for callers of this method.
  return EditNumberDialog(caption, prompt1, prompt2, 0, modalResult, 0, initial);
}
