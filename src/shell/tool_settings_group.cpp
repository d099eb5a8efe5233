// The "Settings" tab's group of the tool's own settings (serial port and rate,
// audio output, web server, help language) and the directories table with its
// pickers. The rules are tool_settings_panel.cpp's.
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

#include <string>
#include <vector>

#include "appeditors/settings_tables_view.h"
#include "appeditors/tool_settings_panel.h"
#include "base/common_text.h"
#include "base/tool_settings.h"
#include "base/tool_link.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "devices/adc_beeper.h"
#include "devices/lcd_sim_hotspots.h"
#include "net/XUT_HttpSrv.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "platform/serial_names.h"
#include "runtime/appl_startup.h"
#include "toolbase/dialog_parts.h"
#include "toolbase/help.h"
#include "toolbase/list_fillers.h"
#include "shell/main_form.h"
#include "transfer/serial_driver.h"
#include "toolbase/qt_dialogs.h"

namespace {
// Walks up the parent chain, so the container itself counts as inside. A null w ends the loop at
// once and gives false; the focusChanged handler below relies on that, since Qt passes null when
// no widget has the focus.
bool IsInside(const QWidget* w, const QWidget* container) {
  for (; w; w = w->parentWidget())
    if (w == container) return true;
  return false;
}

// The folder or program a directories row names; false when cancelled.
bool PickDirectoryRowPath(QWidget* owner, int32_t row, const std::string& cell, std::string* chosen) {
  QFileDialog dialog(owner, Utf8(DirTable_PickerTitle(row, Language).c_str()));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  std::string folder, name;
  DirTable_PickerStart(cell.c_str(), &folder, &name);
  if (DirTable_PicksProgram(row)) {
    // Any executable file: Linux programs carry no extension to filter by.
    dialog.setObjectName("OpenDialog_Program");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDot);
    if (!folder.empty()) dialog.setDirectory(Utf8(folder.c_str()));
    if (!name.empty()) dialog.selectFile(Utf8(name.c_str()));
  } else {
    dialog.setObjectName("SelectDirectoryDialog");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!cell.empty()) dialog.setDirectory(Utf8(cell.c_str()));
  }
  if (ShowModal(&dialog) != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  QString path = files.isEmpty() ? QString() : files[0];
  // In folder mode an empty selection falls back to the folder the dialog is showing. For a
  // program there is no such substitute, and an empty path counts as cancelled.
  if (path.isEmpty() && !DirTable_PicksProgram(row)) path = dialog.directory().absolutePath();
  if (path.isEmpty()) return false;
  *chosen = path.toStdString();
  return true;
}
}  // namespace

// Creates the widgets and connects them; the values come later from FillToolSettingsGroup. The
// serial port and language lists stay empty here, because their items depend on the PC and the
// help folder. Signals are connected at the end: adding the first item to a combo box moves its
// index from -1 to 0, which would otherwise already run a change handler and could write a
// setting.
void TMainForm::BuildToolSettingsGroup() {
  auto label = [this](const char* name, const char* text) { return Named<QLabel>(name, text, TS_GeneralSettings); };
  GB_ToolSettings = Named<QGroupBox>("GB_ToolSettings", "Panelwright Settings", TS_GeneralSettings);
  auto* grid = new QGridLayout(GB_ToolSettings);
  Pnl_NodeIdAndCanRate = Named<QWidget>("Pnl_NodeIdAndCanRate", GB_ToolSettings);
  new QVBoxLayout(Pnl_NodeIdAndCanRate);
  Pnl_NodeIdAndCanRate->layout()->setContentsMargins(0, 0, 0, 0);
  Pnl_NodeIdAndCanRate->layout()->addWidget(AddNodeIdAndCanRateControls(Pnl_NodeIdAndCanRate));
  grid->addWidget(Pnl_NodeIdAndCanRate, 0, 0, 1, 3);

  CB_SerialBaudrate = Named<QComboBox>("CB_SerialBaudrate", GB_ToolSettings);
  for (const char* item : SerialBaudrateItems) CB_SerialBaudrate->addItem(item);
  grid->addWidget(label("Lab_SerialBaudrate", "Serial bit rate"), 1, 0);
  grid->addWidget(CB_SerialBaudrate, 1, 1, 1, 2);
  Lab_SerialInterface = label("Lab_SerialInterface", "Serial interface");
  Cb_SerialInterface = Named<QComboBox>("Cb_SerialInterface", GB_ToolSettings);
  grid->addWidget(Lab_SerialInterface, 2, 0);
  grid->addWidget(Cb_SerialInterface, 2, 1, 1, 2);
  CB_AudioOutput = Named<QComboBox>("CB_AudioOutput", GB_ToolSettings);
  for (const char* item : AudioOutputItems) CB_AudioOutput->addItem(item);
  grid->addWidget(label("Lab_AudioOutput", "Audio output"), 3, 0);
  grid->addWidget(CB_AudioOutput, 3, 1, 1, 2);
  Chk_EnableHttpServer = Named<QCheckBox>("Chk_EnableHttpServer", "emulate embedded web server", GB_ToolSettings);
  Ed_HttpPort = Named<QLineEdit>("Ed_HttpPort", "80", GB_ToolSettings);
  Ed_HttpPort->setMaximumWidth(70);
  Btn_TestWebServer = Named<QPushButton>("Btn_TestWebServer", "TEST", GB_ToolSettings);
  Btn_TestWebServer->setToolTip("Connect 127.0.0.1 via web browser (local test)");
  grid->addWidget(Chk_EnableHttpServer, 4, 0);
  grid->addWidget(Ed_HttpPort, 4, 1);
  grid->addWidget(Btn_TestWebServer, 4, 2);
  // The page editor made the mark box; it belongs to this group.
  if (Chk_MarkEditedLine) grid->addWidget(Chk_MarkEditedLine, 5, 0, 1, 3);
  Combo_Language = Named<QComboBox>("Combo_Language", GB_ToolSettings);
  grid->addWidget(label("Lab_HelpLanguage", "Help language"), 6, 0);
  grid->addWidget(Combo_Language, 6, 1, 1, 2);
  grid->setRowStretch(7, 1);

  GB_Directories = Named<QGroupBox>("GB_Directories", "Directories", TS_GeneralSettings);
  SG_Directories = Named<QTableWidget>("SG_Directories", DIRECTORY_ROWS, 2, GB_Directories);
  SG_Directories->horizontalHeader()->hide();
  SG_Directories->verticalHeader()->hide();
  SG_Directories->horizontalHeader()->setStretchLastSection(true);
  // Double-click is left out of the edit triggers because it opens the picker; a second click on
  // the selected cell, the edit key or typing starts the editor.
  SG_Directories->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
  SG_Directories->setToolTip("double-click to open file selector");
  QFont font("Arial Narrow");
  font.setPixelSize(12);
  SG_Directories->setFont(font);
  (new QVBoxLayout(GB_Directories))->addWidget(SG_Directories);

  auto* row = new QHBoxLayout;
  row->addWidget(GB_ToolSettings);
  row->addWidget(GB_Directories, 1);
  TerminalSettingsTables(this, TS_GeneralSettings);  // the tables above the groups
  if (auto* box = qobject_cast<QBoxLayout*>(TS_GeneralSettings->layout())) box->addLayout(row);

  connect(CB_SerialBaudrate, &QComboBox::currentIndexChanged, this, [this] { CB_SerialBaudrateChange(); });
  connect(Cb_SerialInterface, &QComboBox::currentIndexChanged, this, [this] { Cb_SerialInterfaceChange(); });
  connect(CB_AudioOutput, &QComboBox::currentIndexChanged, this, [this] { CB_AudioOutputChange(); });
  // clicked reports the user's action, not setChecked, so filling the box from the settings can't
  // restart the web server.
  connect(Chk_EnableHttpServer, &QCheckBox::clicked, this, [this] { Chk_EnableHttpServerClick(); });
  connect(Ed_HttpPort, &QLineEdit::textChanged, this, [this] { Ed_HttpPortChange(); });
  connect(Btn_TestWebServer, &QPushButton::clicked, this, [this] { Btn_TestWebServerClick(); });
  connect(Combo_Language, &QComboBox::currentIndexChanged, this, [this] { Combo_LanguageChange(); });
  connect(SG_Directories, &QTableWidget::cellClicked, this, [this] { SG_DirectoriesClick(); });
  connect(SG_Directories, &QTableWidget::cellDoubleClicked, this, [this](int r, int) { SG_DirectoriesDblClick(r); });
  // A typed cell counts as an edit too, so leaving the table or a menu applies it.
  connect(SG_Directories, &QTableWidget::itemChanged, this, [] {
    // Changes made under a UiUpdateGuard, such as filling the table or restoring a refused cell,
    // aren't the user's and must not set the flag.
    if (UiUpdateCounter == 0) DirectoryTableEdited = 1;
  });
  // The signal covers the whole application, so the test picks the one move that matters: from
  // inside the table to outside it. A cell editor is a child of the table, so starting to type
  // isn't leaving.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (SG_Directories && IsInside(old, SG_Directories) && !IsInside(now, SG_Directories)) SG_DirectoriesExit();
  });
  // Opening a menu need not count as leaving the table, so pending edits are applied here, before
  // a help page is looked up in a folder the user has just replaced.
  if (QMenu* help = findChild<QMenu*>("MI_Help"))
    connect(help, &QMenu::aboutToShow, this, [this] {
      if (DirectoryTableEdited) ApplyDirectoryTable();
    });
  if (QMenu* options = findChild<QMenu*>("MI_Options")) {
    Menu_Directories = options->addAction("&Directories...");
    Menu_Directories->setObjectName("Menu_Directories");
    connect(Menu_Directories, &QAction::triggered, this, [this] { Menu_DirectoriesClick(); });
  }
}

void TMainForm::FillToolSettingsGroup() {
  if (!GB_ToolSettings) return;
  // While this guard lives, UiUpdateCounter is above zero and the change handlers return at once.
  // Without it, setting the combo boxes here would reopen the serial port and write the settings
  // back.
  UiUpdateGuard filling;
  // 3. The serial rate: the first item that reads as the setting.
  CB_SerialBaudrate->setCurrentIndex(-1);
  CB_SerialBaudrate->setCurrentIndex(SerialBaudrateItemIndex(ToolSet.SerialBaudrate));
  // 4. The serial port.
  Lab_SerialInterface->setEnabled(true);
  FillComPortCombo(Cb_SerialInterface, ToolSet.SerialIntfNr);
  // 5. Mark box, audio output, web server.
  if (Chk_MarkEditedLine) Chk_MarkEditedLine->setChecked(ToolSet.MarkEditedLine != 0);
  CB_AudioOutput->setCurrentIndex(AudioOutputItemIndex(ToolSet.EnableSpeaker));
  Chk_EnableHttpServer->setChecked(ToolSet.EmulateHttpServer != 0);
  // The port is kept in HttpSrv_Port, the variable Ed_HttpPortChange writes, not in ToolSet.
  Ed_HttpPort->setText(QString::number(HttpSrv_Port));
  // 6. The directories.
  SG_Directories->setRowCount(DIRECTORY_ROWS);
  SG_Directories->setColumnCount(2);
  for (int32_t r = 0; r < DIRECTORY_ROWS; ++r) {
    auto* name = new QTableWidgetItem(Utf8(DirTable_Label(r, Language)));
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    SG_Directories->setItem(r, 0, name);
    SG_Directories->setItem(r, 1, new QTableWidgetItem(Utf8(DirTable_Slot(r).text)));
  }
  SG_Directories->resizeColumnToContents(0);
  // The cells now show the settings in force, so an edit mark left from before the refill no
  // longer means anything.
  DirectoryTableEdited = 0;
  // 7. The languages the help folder has pages for.
  FillLanguageComboForFile(Combo_Language, HelpLanguageFilePath(ToolDirs.HelpFile).c_str(), Language);
}

// Hands the paths in column 1 to DirTable_Apply, then shows the outcome: the help folder is set
// again when it changed, and refused rows get their old text back and one message each. It does
// nothing while UiUpdateCounter is above zero, so callers must end their own guard first.
void TMainForm::ApplyDirectoryTable() {
  if (UiUpdateCounter > 0 || !SG_Directories || SG_Directories->rowCount() < 4) return;
  std::vector<std::string> cells;
  for (int r = 0; r < SG_Directories->rowCount() && r < DIRECTORY_ROWS; ++r) {
    QTableWidgetItem* item = SG_Directories->item(r, 1);
    cells.push_back(item ? item->text().toStdString() : std::string());
  }
  const DirTableApplied applied = DirTable_Apply(cells);
  {
    // Restoring a refused cell emits itemChanged; the guard keeps that from marking the table as
    // edited again.
    UiUpdateGuard applying;
    if (applied.helpFolderChanged) Help_SetDirectory(this, ToolDirs.HelpFile, HelpTopicTable, Language);
    // A refused cell shows the setting in force again.
    for (int32_t r : applied.refused)
      if (QTableWidgetItem* item = SG_Directories->item(r, 1)) item->setText(Utf8(DirTable_Slot(r).text));
  }
  // Cleared before the message boxes open. A box takes the focus out of the table, and
  // SG_DirectoriesExit would otherwise apply the same cells a second time.
  DirectoryTableEdited = 0;
  for (int32_t r : applied.refused)
    ShowMessageBox(DirTable_RefusedText(r, Language).c_str(), nullptr, MB_OK | MB_ICONWARNING, 0);
}

void TMainForm::SG_DirectoriesClick() {
  if (UiUpdateCounter == 0) DirectoryTableEdited = 1;
}

void TMainForm::SG_DirectoriesDblClick(int32_t row) {
  // Set before the picker opens, so cells typed earlier are still applied when the focus leaves
  // the table, even if the picker is cancelled.
  DirectoryTableEdited = 1;
  if (row < 0 || row >= DIRECTORY_ROWS) return;
  QTableWidgetItem* item = SG_Directories->item(row, 1);
  const std::string cell = item ? item->text().toStdString() : std::string();
  std::string chosen;
  if (!PickDirectoryRowPath(this, row, cell, &chosen)) return;
  {
    UiUpdateGuard filling;
    if (!item) SG_Directories->setItem(row, 1, item = new QTableWidgetItem);
    item->setText(Utf8(chosen.c_str()));
  }
  // Called after the guard's block has ended, because ApplyDirectoryTable returns without doing
  // anything while the guard is held.
  ApplyDirectoryTable();
}

void TMainForm::SG_DirectoriesExit() {
  if (DirectoryTableEdited) ApplyDirectoryTable();
}

void TMainForm::Menu_DirectoriesClick() {
  ActivateTab(TS_GeneralSettings);
  SG_Directories->setFocus();
}

void TMainForm::CB_SerialBaudrateChange() {
  if (UiUpdateCounter > 0 || EditorStartupPending) return;
  const int32_t rate = SerialRateOfItem(CB_SerialBaudrate->currentText().toUtf8().constData());
  if (!SerialRateAccepted(rate, ToolSet.SerialBaudrate)) return;
  ToolSet.SerialBaudrate = rate;
  SER_Open(1, rate, 0);
}

void TMainForm::CB_AudioOutputChange() {
  if (UiUpdateCounter > 0) return;
  const int32_t index = CB_AudioOutput->currentIndex();
  if (index < 0) return;
  // The item's index is stored as the setting itself, so reordering AudioOutputItems would change
  // what a stored value means. Index 0 switches the simulated sound off and sets the beeper to 0;
  // an index of 2 would store 2 and set SIM_SoundSwitch to 1.
  ToolSet.EnableSpeaker = index;
  SIM_SoundSwitch = index != 0 ? 1 : 0;
  if (index == 0) BEEP_SetFrequency(0, 0);
  ApplyAudioOutput();
}

void TMainForm::Cb_SerialInterfaceChange() {
  if (UiUpdateCounter > 0 || EditorStartupPending) return;
  SerWin_Exit();
  const std::string text = Cb_SerialInterface->currentText().toStdString();
  int32_t number = 0;
  if (text.empty() || !ComPortNumberOfItem(text.c_str(), &number)) return;
  ToolSet.SerialIntfNr = number;
  std::string device;
  // Port 0 ("none", or "COM0") keeps no device, so nothing opens it later.
  if (number >= 1) SerialNames_PathOf(number, &device);
  // Choosing "none" gives number 0, so device is still empty and SerialDeviceName becomes "". The
  // transfer menu then shows the serial port as not available.
  StrCopyBounded(SerialDeviceName, device.c_str(), sizeof SerialDeviceName);
  if (number >= 1) SerWin_Init();
}

void TMainForm::Chk_EnableHttpServerClick() {
  if (UiUpdateCounter > 0) return;
  ToolSet.EmulateHttpServer = Chk_EnableHttpServer->isChecked() ? 1 : 0;
  // As the Simulator menu's switch: the server starts or stops now.
  APPL_RestartWebServer();
}

void TMainForm::Ed_HttpPortChange() {
  if (UiUpdateCounter > 0) return;
  uint16_t port = 0;
  // Runs at each change of the text: typing 8080 passes through 8, 80 and 808. Text that gives no
  // port keeps the last accepted one. The server isn't restarted here.
  if (HttpPortOfText(Ed_HttpPort->text().toUtf8().constData(), &port)) HttpSrv_Port = port;
}

// Opens the last accepted port, which can differ from the text in the field while that isn't a
// valid number.
void TMainForm::Btn_TestWebServerClick() { Help_OpenInBrowser(WebServerTestAddress(HttpSrv_Port).c_str(), nullptr); }

void TMainForm::Combo_LanguageChange() {
  if (UiUpdateCounter > 0) return;
  // Held to the end of the function, because translating the forms and refilling the grids touches
  // controls whose handlers would take it for input.
  UiUpdateGuard changing;
  const int32_t language = LanguageOfItem(Combo_Language->currentText().toUtf8().constData(), Language);
  if (language == LANGUAGE_FRENCH) ShowMessageBox("Je ne parle pas français ...", "Excuses", MB_OK | MB_ICONINFORMATION, 0);
  // The language is switched before the forms, grids and help are refreshed, so that they pick up
  // the new one. Help_SetDirectory is passed Language again and therefore has to come after this
  // call.
  SelectLanguage(language);
  TranslateAllForms();
  UpdateGlobalEventsGrid(1);
  UpdateVarDefsGrid(1);
  UpdateDisplayLinesGrid(1);
  UpdateIconList(1);
  UpdateTerminalSettingsGrids(1);
  Help_SetDirectory(this, ToolDirs.HelpFile, HelpTopicTable, Language);
}
