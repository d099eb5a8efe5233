/*
 * Runs single command lines typed into an editor through the immediate-command interpreter and
 * shows printed results and errors in a second text area. The constructor builds the widgets,
 * publishes the form in a file-level pointer and then restores the geometry and last command file
 * from the settings; closing writes the geometry and file name back. F2 in the editor and the menu
 * entry end in the same execute method. Results arrive through a free function that uses the
 * published pointer. Text is converted as Latin-1 on its way to and from files, to the interpreter
 * and into the result area.
 */
#include "scripteditor/tscmd_form.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/atomic_file.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "runtime/interp/interp_state.h"
#include "toolbase/help.h"
#include "toolbase/editor_links.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "platform/regular_file.h"
#include "base/msg_log.h"
#include "toolbase/translate_forms.h"

namespace {

// Not an owner: the constructor sets it to the newest form, and it is null while no form is
// registered.
TTsCmdForm* g_tsCmdForm = nullptr;
const char* const kPosSection = "TestCmdWindowPos";
const char* const kSessionSection = "TestCmdSession";

bool MayWriteSettings() { return HasAdminRights || DontCareAboutAdminPrivileges; }

const char* const kInitialCommands =
    "; Enter some commands to test your application here.\n"
    "; Press F2 to execute a command in the line with the cursor.\n"
    "; Examples:\n"
    ";    Send a \"simulated\" CAN-Telegram to your application:\n"
    "sim_rx #385 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF  0xFF\n"
    "\n"
    ";    Assign a new value to a variable:\n"
    "@Test1=12345678\n"
    "\n"
    ";  Switch LEDs and digital outputs:\n"
    "led(1,%11001100):led(2,%00110011)\n"
    "out(0,1):out(1,1):out(2,0):out(3,1)";

// Limits a window's top-left corner so that a stored position from a larger desktop stays
// reachable. With a desktop from 0 to 1920, x = 5000 becomes 1888 and x = -200 becomes -5. The
// lower limit is applied last, so it wins on a very small desktop.
void HoldOnScreens(int32_t& x, int32_t& y) {
  if (x > DesktopRect.right - 32) x = DesktopRect.right - 32;
  if (x < DesktopRect.left - 5) x = DesktopRect.left - 5;
  if (y > DesktopRect.bottom - 32) y = DesktopRect.bottom - 32;
  if (y < DesktopRect.top - 5) y = DesktopRect.top - 5;
}

// The parent owns the returned editor. The style hint selects another fixed-pitch font where
// Courier New is not installed.
QPlainTextEdit* Memo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(name);
  QFont font("Courier New", 12);
  font.setStyleHint(QFont::Monospace);
  memo->setFont(font);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return memo;
}

}  // namespace

TTsCmdForm::TTsCmdForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TTsCmdForm");
  setWindowTitle(TrQ("XUT Test Command Window"));
  MainMenu = new QMenuBar(this);
  QMenu* file = MainMenu->addMenu(TrQ("&File"));
  file->addAction(TrQ("&Load Command File"), this, [this] { LoadCommandFile1Click(); });
  file->addAction(TrQ("&Save Command File"), this, [this] { SaveCommandFile1Click(); });
  file->addAction(TrQ("&Close Window"), this, [this] { close(); });
  QAction* execute = MainMenu->addAction(TrQ("F&2 Execute"));
  execute->setObjectName("Execute1");
  connect(execute, &QAction::triggered, this, [this] { Execute1Click(); });
  QMenu* help = MainMenu->addMenu(TrQ("&Help"));
  help->addAction(TrQ("&Contents"), this, [] { Help_ShowTopic(800); });
  help->addAction(TrQ("&About"), this, [this] { About1Click(); });
  Memo_Command = Memo(this, "Memo_Command");
  Memo_Command->setPlainText(QString::fromLatin1(kInitialCommands));
  // The filter sees key presses before the editor handles them, which is how F2 gets to
  // Execute1Click.
  Memo_Command->installEventFilter(this);
  Memo_Messages = Memo(this, "Memo_Messages");
  Memo_Messages->setPlainText("; This is the RESULT window \n; for the print-command and errors.");
  Memo_Messages->setMaximumHeight(160);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(MainMenu);
  layout->addWidget(Memo_Command, 3);
  layout->addWidget(Memo_Messages, 1);
  resize(560, 420);
  g_tsCmdForm = this;
  // Has to come last: it may load a file into Memo_Command, and it takes the size set above as the
  // default for a missing Width or Height.
  FormCreate();
}

// The comparison keeps a newer form registered when an older one is destroyed after it.
TTsCmdForm::~TTsCmdForm() {
  if (g_tsCmdForm == this) g_tsCmdForm = nullptr;
}

void TTsCmdForm::FormCreate() {
  IniFile ini(SettingsFilePath[0] ? SettingsFilePath : "");
  int32_t x = ini.ReadInteger(kPosSection, "Left", 120), y = ini.ReadInteger(kPosSection, "Top", 120);
  HoldOnScreens(x, y);
  move(x, y);
  resize(ini.ReadInteger(kPosSection, "Width", width()), ini.ReadInteger(kPosSection, "Height", height()));
  CurrentFile = ini.ReadString(kSessionSection, "CurrFile", "TEST.CMD");
  // Testing for the file first avoids an open error in the log when it does not exist; the
  // built-in example commands then stay in the editor.
  if (QFile::exists(QString::fromStdString(CurrentFile))) LoadCommandFile(CurrentFile);
}

// Stores the name of the command file, not the edited text, which reaches disk only through
// SaveCommandFile.
void TTsCmdForm::FormClose() {
  if (!MayWriteSettings() || !SettingsFilePath[0]) return;
  IniFile ini(SettingsFilePath);
  ini.WriteInteger(kPosSection, "Left", x());
  ini.WriteInteger(kPosSection, "Top", y());
  ini.WriteInteger(kPosSection, "Width", width());
  ini.WriteInteger(kPosSection, "Height", height());
  ini.WriteString(kSessionSection, "CurrFile", CurrentFile);
  ini.UpdateFile();
}

void TTsCmdForm::closeEvent(QCloseEvent* event) {
  FormClose();
  QWidget::closeEvent(event);
}

bool TTsCmdForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo_Command && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
    Execute1Click();
    // Returning true consumes the key, so the editor does not process F2 as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TTsCmdForm::Execute1Click() {
  // The caret's block is its line: the text has one position per line end.
  ExecuteTestCommandLine(Memo_Command->textCursor().blockNumber());
}

void TTsCmdForm::ExecuteTestCommandLine(int index) {
  const QTextBlock block = Memo_Command->document()->findBlockByNumber(index);
  // An index past the last line gives an invalid block, so both ends of the range are covered
  // here.
  if (index < 0 || !block.isValid()) return;
  const std::string line = block.text().toLatin1().toStdString();
  // The interpreter context is shared state: it is switched to IC_COMMANDS for this one call and
  // put back afterwards, so that other users of the interpreter find their own context again.
  const uint8_t saved = Interp_Context();
  Interp_SetContext(IC_COMMANDS);
  ImmediateCommandLink(line.c_str());
  Interp_SetContext(saved);
}

// On failure the error is logged and the editor keeps its text. The size limit passed is 16 << 20
// = 16,777,216 bytes.
bool TTsCmdForm::LoadCommandFile(const std::string& path) {
  std::string bytes;
  int error = 0;
  if (!ReadRegularFile(path.c_str(), &bytes, size_t(16) << 20, &error)) {
    LogOpenError(path.c_str(), error);
    return false;
  }
  QString text = QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
  text.replace("\r\n", "\n");
  Memo_Command->setPlainText(text);
  return true;
}

// Each line break becomes CR LF, so "a", "b" on two lines is written as four bytes. A file loaded
// with bare LF ends therefore comes back with CR LF.
bool TTsCmdForm::SaveCommandFile(const std::string& path) {
  QString text = Memo_Command->toPlainText();
  text.replace("\n", "\r\n");
  const QByteArray bytes = text.toLatin1();
  return AtomicFile_Replace(path.c_str(), bytes.constData(), size_t(bytes.size()), 0644, nullptr) != 0;
}

void TTsCmdForm::LoadCommandFile1Click() {
  const std::string title = TranslateText(0, "Load XUT test command file");
  FileDialogRequest request{title.c_str(), "CMD", "Test Command files (*.cmd)|*.CMD;*.TXT", ToolDirs.Programs,
                            CurrentFile.c_str(), 800, true};
  std::string chosen;
  // The choice goes into a separate string, so cancelling leaves CurrentFile as it was.
  if (!ChooseOpenFileLink(request, &chosen) || chosen.empty()) return;
  CurrentFile = chosen;
  LoadCommandFile(chosen);
}

void TTsCmdForm::SaveCommandFile1Click() {
  const std::string title = TranslateText(0, "Save XUT test command file");
  FileDialogRequest request{title.c_str(), "CMD", "Test Command files (*.cmd)|*.CMD;*.TXT", ToolDirs.Programs,
                            CurrentFile.c_str(), 800, false};
  std::string chosen;
  if (!ChooseSaveFileLink(request, &chosen) || chosen.empty()) return;
  CurrentFile = chosen;
  SaveCommandFile(chosen);
}

void TTsCmdForm::About1Click() {
  char text[512];
  const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  // Without a parent window the product title stands in for the caption; snprintf cuts an overlong
  // text to 511 characters.
  const std::string caption = main ? main->windowTitle().toStdString() : std::string(ProductTitle);
  std::snprintf(text, sizeof text, "Test/Debug/Command Window\r\n  for %s\r\n\r\n  Compiled: %s", caption.c_str(),
                BuildDateText);
  MsgBox_Show(text, windowTitle().toUtf8().constData(), MB_OK | MB_ICONINFORMATION);
}

TTsCmdForm* TsCmdForm() { return g_tsCmdForm; }

// Ignores a null text and calls made while no form is registered. Each call starts a new
// paragraph, so the text needs no line end of its own.
void TsCmdForm_AppendResult(const char* text) {
  if (g_tsCmdForm && text) g_tsCmdForm->Memo_Messages->appendPlainText(QString::fromLatin1(text));
}
