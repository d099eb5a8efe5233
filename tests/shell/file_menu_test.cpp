// The file menu and the close query driven through the main window's handlers,
// with the box hook and the modal hook answering.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fifo_watchdog.h"
#include "temp_dir.h"
#include "shell_env.h"
#include "box_answers.h"
#include "modal_answer.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "pageeditor/icon_list.h"
#include "base/common_text.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "platform/message_box.h"
#include "platform/user_store.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "shell/main_form.h"
#include "base/msg_log.h"
#include "shell/tool_commands.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file's bytes without its "; Saved:" time line, which differs between two saves.
std::string WithoutSaveTime(const std::string& bytes) {
  size_t at = bytes.find("; Saved: ");
  if (at == std::string::npos) return bytes;
  size_t end = bytes.find('\n', at);
  return bytes.substr(0, at) + (end == std::string::npos ? "" : bytes.substr(end + 1));
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The file dialog: chooses path (accepted) or is cancelled (empty path).
std::function<int(QDialog*)> ChooseFile(const std::string& path) {
  return [path](QDialog* d) {
    if (path.empty()) return int(QDialog::Rejected);
    static_cast<QFileDialog*>(d)->selectFile(QString::fromStdString(path));
    return int(QDialog::Accepted);
  };
}

int (*g_realLoad)(const char*) = nullptr;

// Reads like the real reader but fails half-way for files named "broken".
int BrokenLoad(const char* path) {
  if (std::strstr(path, "broken")) {
    StrCopyBounded(general_settings.description, "half loaded", sizeof general_settings.description);
    return 0;
  }
  return g_realLoad(path);
}

// The main window whose open dialog picks the given path, whatever it names.
class PickingForm : public TMainForm {
 public:
  std::string pick;
  int ChooseOpenFile(const FileDialogRequest& request, std::string* chosen) override {
    if (pick.empty()) return TMainForm::ChooseOpenFile(request, chosen);
    *chosen = pick;
    return 1;
  }
};

class FileMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    FileMenu_Reset();
    StrCopyBounded(ToolDirs.Programs, dir_.path().c_str(), sizeof ToolDirs.Programs);
    HasAdminRights = 1;
    g_answers.clear();
    g_boxes.clear();
    g_boxTypes.clear();
    MsgBox_SetHook(AnswerBox);
    app_ = MakeQtApplication();
    form_ = std::make_unique<PickingForm>();
    form_->Timer1->stop();
    RecentFiles_Clear();
    ApplicationModified = 0;
    APPL_SetRunMode(1);
  }
  void TearDown() override {
    form_.reset();
    app_.reset();
    MsgBox_SetHook(nullptr);
    UserStore_SetPath("");
    FileMenu_Reset();
    MsgLog_ResetModule();
    APPL_SetRunMode(0);
    EventBreakpoint.state = 0;
  }
  // A copy of the demo application that ships with the tool.
  std::string Sample(const char* name) {
    std::string path = dir_ / name;
    std::string demo = std::string(XUT_SOURCE_DIR) + "/data/programs/default.xut";
    std::filesystem::copy_file(demo, path);
    return path;
  }
  // A copy of the demo application whose script is the given lines.
  std::string SampleWithScript(const char* name, const std::vector<std::string>& lines) {
    std::string path = Sample(name);
    std::string bytes = ReadAll(path);
    const std::string begin = "\\___begin_script___\r\n", end = "\\___end_script___";
    const size_t from = bytes.find(begin) + begin.size(), to = bytes.find(end);
    EXPECT_TRUE(from != std::string::npos && to != std::string::npos && from <= to);
    std::string script;
    for (const std::string& l : lines) script += l + "\r\n";
    WriteAll(path, bytes.substr(0, from) + script + bytes.substr(to));
    return path;
  }
  TempDir dir_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<PickingForm> form_;
};
}  // namespace

TEST_F(FileMenuTest, OpenSaveAsUnderANewNameAndReloadGivesTheSameBytes) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Main");
  EXPECT_STREQ(CurrentFileName, demo.c_str());
  EXPECT_STREQ(ToolAppFileName, demo.c_str());
  EXPECT_STREQ(RecentFiles[0], demo.c_str());
  EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
  EXPECT_EQ(APPL_GetRunMode(), 1);  // put back after the load

  std::string first = dir_ / "first.xut";
  {
    ScopedModalAnswer answer(ChooseFile(first));
    EXPECT_EQ(FileCmd_SaveProgramAs(*form_, SAVE_MASK_ALL), SAVE_AS_SAVED);
  }
  EXPECT_STREQ(CurrentFileName, first.c_str());
  EXPECT_EQ(ApplicationModified, 0);

  form_->LoadProgramFile(first.c_str(), 1);
  std::string second = dir_ / "second.xut";
  {
    ScopedModalAnswer answer(ChooseFile(second));
    EXPECT_EQ(FileCmd_SaveProgramAs(*form_, SAVE_MASK_ALL), SAVE_AS_SAVED);
  }
  std::string a = WithoutSaveTime(ReadAll(first)), b = WithoutSaveTime(ReadAll(second));
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_STREQ(RecentFiles[0], second.c_str());
  EXPECT_STREQ(RecentFiles[1], first.c_str());
  EXPECT_STREQ(RecentFiles[2], demo.c_str());
}

TEST_F(FileMenuTest, SaveAsOntoAnExistingFileAnsweredNoWritesNothing) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  std::string existing = dir_ / "existing.xut";
  WriteAll(existing, "keep me");
  for (int answer : {int(mrNo), int(mrCancel)}) {
    g_answers = {answer};
    ScopedModalAnswer chooser(ChooseFile(existing));
    EXPECT_EQ(FileCmd_SaveProgramAs(*form_, SAVE_MASK_ALL), SAVE_AS_DECLINED);
    EXPECT_EQ(ReadAll(existing), "keep me");
    EXPECT_EQ(APPL_GetRunMode(), 1);
  }
  EXPECT_STREQ(CurrentFileName, demo.c_str());
}

// The title follows the current file name: a Save As that fails keeps it on the
// file that was really saved.
TEST_F(FileMenuTest, FailedSaveAsKeepsTheNameOfTheFileReallySaved) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  ApplicationModified = 1;
  std::string unwritable = dir_ / "no-such-folder/new.xut";
  {
    ScopedModalAnswer chooser(ChooseFile(unwritable));
    EXPECT_EQ(FileCmd_SaveProgramAs(*form_, SAVE_MASK_ALL), SAVE_AS_FAILED);
  }
  EXPECT_STREQ(CurrentFileName, demo.c_str());
  EXPECT_STREQ(ToolAppFileName, demo.c_str());
  EXPECT_EQ(ApplicationModified, 1);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(),
            "Could not save the program file.\r\n\r\n\"" + unwritable + "\":\r\nNo such file or directory.");
  EXPECT_FALSE(std::filesystem::exists(unwritable));
}

TEST_F(FileMenuTest, YesToSaveThenCancelledFileDialogKeepsTheToolOpenAndTheFileUnchanged) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  std::string before = ReadAll(demo);
  ApplicationModified = 1;

  g_answers = {mrYes};
  {
    ScopedModalAnswer cancel(ChooseFile(""));
    EXPECT_FALSE(form_->close());  // the window's own close path
  }
  EXPECT_FALSE(form_->Closing());
  EXPECT_EQ(g_boxes.back(), "Program may have been modified.\r\n\nDo you want to save it ?");
  EXPECT_EQ(ReadAll(demo), before);
  EXPECT_EQ(ApplicationModified, 1);

  // Opening another file is cancelled the same way.
  std::string other = Sample("other.xut");
  g_answers = {mrYes};
  {
    ScopedModalAnswer cancel(ChooseFile(""));
    form_->LoadProgramFile(other.c_str(), 1);
  }
  EXPECT_STREQ(CurrentFileName, demo.c_str());

  // No: closing goes ahead without saving.
  g_answers = {mrNo};
  EXPECT_TRUE(form_->FormCloseQuery());
  EXPECT_EQ(ReadAll(demo), before);
}

// 20 KB of random bytes named like an application, opened from the File menu:
// the error box, and the loaded application, its name and the run mode stay.
TEST_F(FileMenuTest, RandomBytesOpenedFromTheMenuGiveTheErrorBoxAndChangeNothing) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  ASSERT_STREQ(eep_pages[0].hdr.pn, "Main");
  std::string random = dir_ / "x.xut";
  {
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    std::string bytes(20 * 1024, '\0');
    urandom.read(bytes.data(), std::streamsize(bytes.size()));
    WriteAll(random, bytes);
  }
  {
    ScopedModalAnswer answer(ChooseFile(random));
    form_->LoadProgram1->trigger();
  }
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "Could not load the program file.\r\n\r\n\"" + random + "\":\r\nnot an application file.");
  EXPECT_EQ(g_boxTypes[0] & MB_ICONMASK, uint32_t(MB_ICONSTOP));
  EXPECT_STREQ(CurrentFileName, demo.c_str());
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Main");
  EXPECT_STREQ(eep_pages[1].hdr.pn, "Measure");
  EXPECT_STREQ(ToolAppFileName, demo.c_str());
  EXPECT_STREQ(RecentFiles[0], demo.c_str());
  EXPECT_EQ(APPL_GetRunMode(), 1);
  EXPECT_FALSE(form_->Closing());
}

TEST_F(FileMenuTest, AFailedLoadKeepsThePreviousApplicationAndItsName) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  std::string saved = dir_ / "saved.xut";
  {
    ScopedModalAnswer answer(ChooseFile(saved));
    ASSERT_EQ(FileCmd_SaveProgramAs(*form_, SAVE_MASK_ALL), SAVE_AS_SAVED);
  }
  std::string good = WithoutSaveTime(ReadAll(saved));
  ASSERT_NE(good.find("pn=\"Main\""), std::string::npos) << "the demo application was loaded";
  std::string description = general_settings.description;

  std::string broken = Sample("broken.xut");
  const std::string brokenBytes = ReadAll(broken);
  g_realLoad = FileIo.load;
  FileIo.load = BrokenLoad;
  form_->LoadProgramFile(broken.c_str(), 1);
  FileIo.load = g_realLoad;

  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "Could not load the program file.\r\n\r\n\"" + broken +
                                "\":\r\na record of the file was refused (see the messages).");
  EXPECT_STREQ(CurrentFileName, saved.c_str());
  EXPECT_STREQ(general_settings.description, description.c_str());
  EXPECT_STRNE(RecentFiles[0], broken.c_str());
  // Save writes the previous application back under its own name.
  form_->Menu_SaveProgram->trigger();
  EXPECT_EQ(WithoutSaveTime(ReadAll(saved)), good);
  EXPECT_EQ(ReadAll(broken), brokenBytes);
}

TEST_F(FileMenuTest, RecentMenuShowsFilledSlotsAndClearHidesThemAll) {
  form_->AddRecentFile("/a/one.xut");
  form_->AddRecentFile("/a/two.xut");
  form_->AddRecentFile("/a/one.xut");  // already listed: keeps its place
  EXPECT_EQ(form_->Recent[0]->text(), "&0  /a/two.xut");
  EXPECT_EQ(form_->Recent[1]->text(), "&1  /a/one.xut");
  EXPECT_TRUE(form_->Recent[1]->isVisible());
  EXPECT_FALSE(form_->Recent[2]->isVisible());
  form_->Menu_ClearRecentList->trigger();
  for (QAction* a : form_->Recent) EXPECT_FALSE(a->isVisible());
}

TEST_F(FileMenuTest, ModePanelTogglesRunningAndReArmsATriggeredBreakpoint) {
  APPL_SetRunMode(1);
  form_->Pnl_ModeClick();
  EXPECT_EQ(APPL_GetRunMode(), 0);
  EventBreakpoint.state = 2;
  form_->Pnl_ModeClick();
  EXPECT_EQ(APPL_GetRunMode(), 1);
  EXPECT_EQ(EventBreakpoint.state, 1);
  form_->StopClick();
  EXPECT_EQ(APPL_GetRunMode(), 0);
  form_->RunClick();
  EXPECT_EQ(APPL_GetRunMode(), 1);
  EXPECT_EQ(form_->GetComboCanBaudrate(6), 667);
  EXPECT_EQ(form_->GetComboCanBaudrate(8), -1);
}

TEST_F(FileMenuTest, ClosingTheToolClosesTheWatchAndTestCommandWindows) {
  QWidget watch, testCommands, other;
  watch.setObjectName("TWatchForm");
  testCommands.setObjectName("TTsCmdForm");
  other.setObjectName("TSomethingElse");
  for (QWidget* w : {&watch, &testCommands, &other}) w->show();
  form_->CloseToolWindows();
  EXPECT_FALSE(watch.isVisible());
  EXPECT_FALSE(testCommands.isVisible());
  EXPECT_TRUE(other.isVisible());
}

// The terminal starts an application by compiling its script afresh, as the
// reset does; a restart keeps the "noinit" globals, loading another file not.
TEST_F(FileMenuTest, NoinitGlobalsOfOneApplicationNeverEnterTheNextOne) {
  const std::vector<std::string> declarations = {"var", "noinit:", "  int kept;", "endvar"};
  std::string first = SampleWithScript("first.xut", declarations);
  std::string second = SampleWithScript("second.xut", declarations);
  auto kept = [] {
    ScriptVariable* v = Script_FindVariable(GetScriptRuntime(), 0, "kept");
    return v ? Script_ValueToInt(&v->value) : -1;
  };
  form_->LoadProgramFile(first.c_str(), 1);
  ASSERT_EQ(ScriptControl(SC_COMPILE, -1, nullptr, nullptr, 0), 0);
  ASSERT_EQ(kept(), 0);
  Script_SetInt(&Script_FindVariable(GetScriptRuntime(), 0, "kept")->value, 42);
  ASSERT_EQ(ScriptControl(SC_COMPILE, -1, nullptr, nullptr, 0), 0);
  EXPECT_EQ(kept(), 42) << "a restart of the same application keeps it";

  form_->LoadProgramFile(second.c_str(), 1);
  EXPECT_STREQ(CurrentFileName, second.c_str());
  ASSERT_EQ(ScriptControl(SC_COMPILE, -1, nullptr, nullptr, 0), 0);
  EXPECT_EQ(kept(), 0) << "the next application starts from its own initial value";
}

// A FIFO, a folder, a text and an empty file named like applications, and a file
// that is gone: each gives the error box with its cause, the loaded application
// stays, and nothing waits on the FIFO.
TEST_F(FileMenuTest, FilesThatAreNoApplicationAreRefusedWithTheirCause) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  ASSERT_STREQ(eep_pages[0].hdr.pn, "Main");
  const std::string fifo = dir_ / "fifo.xut", folder = dir_ / "folder.xut", text = dir_ / "notes.xut",
                    empty = dir_ / "empty.xut", gone = dir_ / "gone.xut";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  const std::string notes = "Shopping list\r\nthe quick brown fox\r\na few words = many\r\n";
  WriteAll(text, notes);
  WriteAll(empty, "");
  struct {
    std::string path;
    const char* cause;
  } cases[] = {{fifo, "not a regular file"},
               {folder, "Is a directory"},
               {text, "not an application file"},
               {empty, "not an application file"},
               {gone, "No such file or directory"}};
  for (const auto& c : cases) {
    g_boxes.clear();
    form_->pick = c.path;
    EXPECT_TRUE(ReturnsWithoutWaitingOn(fifo, [&] { form_->LoadProgram1->trigger(); })) << c.path;
    ASSERT_EQ(g_boxes.size(), 1u) << c.path;
    EXPECT_EQ(g_boxes[0], "Could not load the program file.\r\n\r\n\"" + c.path + "\":\r\n" + c.cause + ".");
    EXPECT_STREQ(CurrentFileName, demo.c_str());
    EXPECT_STREQ(eep_pages[0].hdr.pn, "Main");
    EXPECT_STREQ(RecentFiles[0], demo.c_str());
    EXPECT_EQ(APPL_GetRunMode(), 1);
  }
  form_->pick.clear();
  form_->Timer1Timer();  // the tool goes on
  // Save writes the application back to its own file, never over the text.
  form_->Menu_SaveProgram->trigger();
  EXPECT_EQ(ReadAll(text), notes);
  EXPECT_NE(ReadAll(demo).find("pn=\"Main\""), std::string::npos);
}

// A name of 250 characters is saved (the temporary file beside it has a short
// name); a name of 300 makes the dialog grey its button and say why.
TEST_F(FileMenuTest, LongNamesAreSavedAndTooLongOnesSayWhy) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  const std::string longest = dir_ / (std::string(246, 'n') + ".xut");
  {
    ScopedModalAnswer answer(ChooseFile(longest));
    EXPECT_EQ(FileCmd_SaveProgramAs(*form_, SAVE_MASK_ALL), SAVE_AS_SAVED);
  }
  EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
  EXPECT_STREQ(CurrentFileName, longest.c_str());
  EXPECT_NE(ReadAll(longest).find("pn=\"Main\""), std::string::npos);

  std::string note, noteShort;
  bool saveEnabled = true;
  {
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* edit = d->findChild<QLineEdit*>("fileNameEdit");
      auto* label = d->findChild<QLabel*>("Lab_NameTooLong");
      auto* buttons = d->findChild<QDialogButtonBox*>("buttonBox");
      if (!edit || !label || !buttons) return int(QDialog::Rejected);
      d->show();  // as the user sees it: the folder's files are listed
      QCoreApplication::processEvents();
      edit->setText(QString(296, 'n') + ".xut");
      note = label->isHidden() ? "" : label->text().toStdString();
      saveEnabled = buttons->button(QDialogButtonBox::Save)->isEnabled();
      edit->setText(QString(246, 'n') + ".xut");
      noteShort = label->isHidden() ? "" : label->text().toStdString();
      d->hide();
      return int(QDialog::Rejected);
    });
    EXPECT_EQ(FileCmd_SaveProgramAs(*form_, SAVE_MASK_ALL), SAVE_AS_CANCELLED);
  }
  EXPECT_EQ(note, "The file name is too long: 300 characters, at most 255 are allowed here.");
  EXPECT_FALSE(saveEnabled);
  EXPECT_EQ(noteShort, "");
}

// Cancel on the save question keeps the modified application where Open, New
// and Close ask it.
TEST_F(FileMenuTest, CancelOnTheSaveQuestionKeepsTheApplication) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  std::string other = Sample("other.xut");
  ApplicationModified = 1;
  StrCopyBounded(general_settings.description, "edited", sizeof general_settings.description);

  g_answers = {mrCancel};
  form_->LoadProgramFile(other.c_str(), 1);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_EQ(g_boxes.back(), "Program may have been modified.\r\n\nDo you want to save it ?");
  EXPECT_EQ(g_boxTypes.back() & 0x0F, uint32_t(MB_YESNOCANCEL));
  EXPECT_STREQ(CurrentFileName, demo.c_str());

  g_answers = {mrNo, mrCancel};  // no assistant, then Cancel
  form_->New1Click();
  EXPECT_EQ(g_boxes.back(), "Program may have been modified.\r\n\nDo you want to save it ?");

  g_answers = {mrCancel};
  EXPECT_FALSE(form_->FormCloseQuery());

  EXPECT_STREQ(CurrentFileName, demo.c_str());
  EXPECT_STREQ(general_settings.description, "edited");
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Main");
  EXPECT_EQ(ApplicationModified, 1);
}

// An application without icons logs nothing about icons on load, save and
// stop; an icon that the list names but cannot be found is reported.
TEST_F(FileMenuTest, TheIconMessageIsOnlyForAMissingIcon) {
  std::string demo = Sample("demo.xut");
  form_->LoadProgramFile(demo.c_str(), 1);
  ASSERT_EQ(ICON_GetCount(), 0);
  form_->Menu_SaveProgram->trigger();
  form_->StopClick();
  form_->UpdateIconList(119);
  form_->DrainMessageQueue();
  EXPECT_FALSE(form_->RichEd_ErrorsAndMessages->toPlainText().contains("Cannot get parameters for icon"));

  ASSERT_EQ(IconList_CreateNew("dot", 8, 2), 1);
  form_->UpdateIconList(119);
  ++general_settings.icon_count;  // the list names a second icon that is not there
  form_->ShowIcon(1);
  form_->DrainMessageQueue();
  const QString messages = form_->RichEd_ErrorsAndMessages->toPlainText();
  EXPECT_FALSE(messages.contains("Cannot get parameters for icon #0."));
  EXPECT_TRUE(messages.contains("Error: Cannot get parameters for icon #1."));
  --general_settings.icon_count;
}
