// The first-run note, access levels with a password file written by
// scripts/access_password.py, the disclaimer switch, and the file-type
// registration checked by the desktop's own tools (desktop-file-validate,
// xmllint, update-mime-database, xdg-mime).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log_lines.h"
#include "modal_answer.h"
#include "shell_env.h"
#include "temp_dir.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/user_store.h"
#include "shell/access_levels.h"
#include "shell/file_types.h"
#include "model/appl_data.h"
#include "project/file_password.h"
#include "project/tool_module.h"
#include "shell/main_form.h"
#include "shell/password_dialog.h"
#include "toolbase/string_edit_form.h"

namespace {

// The hook is a plain function without a context pointer, so what it records has to be global.
// Text and caption of one box share the same index.
std::vector<std::string> g_texts, g_captions;
int RecordBox(const char* text, const char* caption, uint32_t type, int32_t) {
  g_texts.push_back(text);
  g_captions.push_back(caption ? caption : "");
  // Nobody is there to click, so each box gets its default button. A test that needs another
  // answer cannot use this hook.
  return MsgBox_DefaultResult(type);
}

// Gives the exit code, or -1 if the program could not be started, so a missing tool fails a
// comparison with 0 as well.
int RunProgram(const std::vector<std::string>& argv) {
  int pid = 0;
  return Process_Spawn(argv, &pid, false) == 0 ? Process_Wait(pid) : -1;
}

// A file that cannot be opened gives an empty string rather than an error.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string StoredDisclaimer() {
  char value[64] = "";
  const std::string key = std::string(ToolRegistryKey) + "\\ShowDisclaimer";
  // The return code separates a value that is missing from one that is stored but empty.
  if (!UserStore_ReadText(key.c_str(), "", value, sizeof value)) return "<none>";
  return value;
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    AccessLevels_Reset();
    // No such file exists, so no password gives a level until a test sets a path of its own.
    AccessPasswords_SetPath(dir_ / "none.access");
    g_texts.clear();
    g_captions.clear();
    MsgBox_SetHook(RecordBox);
    app_ = MakeQtApplication();
  }
  void TearDown() override {
    MsgBox_SetHook(nullptr);
    AccessLevels_Reset();
    UserStore_SetPath("");
    MsgLog_ResetModule();
  }
  // A password file with one entry made by the script from the password on its standard input.
  std::string AddPassword(int level, const std::string& password, const std::string& name = "pw.access") {
    // The script reads the password from its standard input, so it does not appear among the
    // program's arguments. The shell gets the paths as $0 to $3 instead of pasted into the
    // command, so blanks in them do no harm.
    const std::string file = dir_ / name, input = dir_ / "pw.txt";
    std::ofstream(input) << password << "\n";
    EXPECT_EQ(RunProgram({"sh", "-c", "python3 \"$0\" \"$1\" \"$2\" < \"$3\" > /dev/null",
                   XUT_SOURCE_DIR "/scripts/access_password.py", std::to_string(level), file, input}),
              0);
    // The plain password is not left beside the file made from it.
    std::filesystem::remove(input);
    return file;
  }
  // Each start of the tool takes its single-instance lock: a new runtime folder per start.
  void NextStart() {
    const std::string runtime = dir_ / ("run" + std::to_string(++starts_));
    std::filesystem::create_directories(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  // Members are destroyed in reverse order: the Qt application goes first and the folder last, so
  // the folder is still there while Qt shuts down.
  TempDir dir_;
  std::unique_ptr<QApplication> app_;
  int starts_ = 0;
};

TEST_F(OptionsTest, CompatibilityNoteOncePerVersionAndTheMarkIsWritten) {
  HasAdminRights = 1;
  {
    // The block destroys this form before the next start builds its own.
    NextStart();
    TMainForm form;
    form.FormActivate();
    form.FormActivate();  // a later activation of the same run
    ASSERT_EQ(g_texts.size(), 1u);
    // rfind with position 0 matches only at the front, so this tests how the text begins.
    EXPECT_EQ(g_texts[0].rfind("Please make sure that your terminal uses an up-to-date firmware,\r\n", 0), 0u);
    EXPECT_EQ(g_captions[0], std::string(ProductTitle) + " - Info");
  }
  // Python's own INI reader finds the mark.
  EXPECT_EQ(RunProgram({"python3", "-c",
                 "import configparser,sys\n"
                 "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
                 "c.read(sys.argv[1])\n"
                 "sys.exit(0 if c.get('SetupInfo', 'FirstRunOfVersion') == '60202' else 3)",
                 SettingsFilePath}),
            0);
  {
    NextStart();
    TMainForm next;  // the next start
    next.FormActivate();
    EXPECT_EQ(g_texts.size(), 1u);
  }
  // Without the right to write the settings the mark never comes: the note at every start.
  std::filesystem::remove(SettingsFilePath);
  // Both switches must be off to take away the right to write the settings.
  HasAdminRights = 0;
  DontCareAboutAdminPrivileges = 0;
  for (int start = 0; start < 2; ++start) {
    NextStart();
    TMainForm form;
    form.FormActivate();
  }
  // The list was not emptied in between: one note from the first start and two from the starts
  // without rights make 3.
  EXPECT_EQ(g_texts.size(), 3u);
  EXPECT_EQ(ReadAll(SettingsFilePath).find("FirstRunOfVersion"), std::string::npos);
}

TEST_F(OptionsTest, LevelEightEntryFromTheScriptSwitchesTheDisclaimerOff) {
  const std::string password = "Tr1cky pass";
  const std::string file = AddPassword(8, password);
  const std::string bytes = ReadAll(file);
  // The password must not be readable in the file, which begins with the level, the scheme and the
  // iteration count instead.
  EXPECT_EQ(bytes.find(password), std::string::npos);
  EXPECT_EQ(bytes.rfind("8 pbkdf2-sha256$100000$", 0), 0u) << bytes;
  AccessPasswords_SetPath(file);
  ASSERT_EQ(AccessPasswords_Count(), 1);

  TMainForm form;
  // Empties the log, so that the lines searched for the password further down come from the prompt
  // and what follows it.
  DrainLog();
  ASSERT_EQ(StoredDisclaimer(), "<none>");  // a fresh user: the disclaimer comes
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  QString caption;
  {
    // The prompt blocks inside the click, so its answer must be installed beforehand. The handler
    // gets the open dialog, and its return value is the button: 1 for OK, 2 for Cancel. The cast
    // relies on this click opening no other kind of dialog.
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TStringEditForm*>(d);
      // Echo mode and caption are read while the prompt is open, because the shared window is
      // changed back once it closes.
      echo = f->Edit1->echoMode();
      caption = f->windowTitle();
      f->Edit1->setText(QString::fromStdString(password));
      return 1;
    });
    form.RemoveDisclaimerClick();
  }
  EXPECT_EQ(AccessLevel, 8);
  // Switched off means that the build date is stored; the next test finds "0" where the disclaimer
  // is on.
  EXPECT_EQ(StoredDisclaimer(), BuildDateText);
  EXPECT_TRUE(DisclaimerSwitchedOff());
  EXPECT_EQ(caption, "Remove 'disclaimer' screen on startup");
  EXPECT_EQ(echo, QLineEdit::Password);
  EXPECT_TRUE(StringEditForm()->Edit1->text().isEmpty());
  EXPECT_EQ(StringEditForm()->Edit1->echoMode(), QLineEdit::Normal);  // the shared window is plain again
  ASSERT_EQ(g_texts.size(), 1u);
  EXPECT_EQ(g_texts[0], "Welcome to Access Authorisation Level 8 !");
  for (const std::string& line : DrainLog()) EXPECT_EQ(line.find(password), std::string::npos) << line;
  form.Options1Click();
  EXPECT_EQ(form.Menu_AccessAuthorisation->text(), "&Access Authorisation (8)");
  // A cancelled prompt keeps the level.
  ScopedModalAnswer cancel([](QDialog*) { return 2; });
  form.Menu_AccessAuthorisationClick();
  EXPECT_EQ(AccessLevel, 8);
}

TEST_F(OptionsTest, WithoutAMatchingLevelTheDisclaimerStaysOn) {
  const std::string file = AddPassword(8, "right one");
  const std::string level3 = AddPassword(3, "three", "three.access");
  // A cancel shows no box, while a wrong password and a missing password file both show one. In
  // the last case the password is right and gives level 3, which is still too low to switch the
  // disclaimer off.
  struct Case {
    const char* name;
    std::string path;
    const char* entered;  // null: Cancel
    int32_t level;
    size_t boxes;
  } cases[] = {
      {"no file", dir_ / "missing.access", "right one", 0, 1},
      {"cancelled", file, nullptr, 0, 0},
      {"wrong password", file, "wrong one", 0, 1},
      {"level 3 only", level3, "three", 3, 1},
  };
  TMainForm form;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccessLevel = 0;
    AccessPasswords_SetPath(c.path);
    // Each case starts with the disclaimer switched off, so the "0" found afterwards was written
    // by the click, even after a cancel.
    ASSERT_EQ(StoreDisclaimerValue(BuildDateText), 1);
    g_texts.clear();
    ScopedModalAnswer answer([&](QDialog* d) {
      if (!c.entered) return 2;
      static_cast<TStringEditForm*>(d)->Edit1->setText(c.entered);
      return 1;
    });
    form.RemoveDisclaimerClick();
    EXPECT_EQ(AccessLevel, c.level);
    EXPECT_EQ(StoredDisclaimer(), "0");
    EXPECT_EQ(g_texts.size(), c.boxes);
    // The case that reaches level 3 also shows a box, but not the one about a wrong password.
    if (c.boxes && c.level == 0) {
      EXPECT_EQ(g_texts[0], "Wrong password.\r\n You have access authorisation level 0 now.");
    }
  }
  // At level 9 nothing is asked.
  AccessLevel = 9;
  int asked = 0;
  // The handler is there only to count: a prompt would raise asked and then be cancelled.
  ScopedModalAnswer answer([&](QDialog*) {
    ++asked;
    return 2;
  });
  form.RemoveDisclaimerClick();
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(StoredDisclaimer(), BuildDateText);
}

TEST_F(OptionsTest, FilePasswordFollowsRememberAndTheMenusShowTheirState) {
  NextStart();
  TMainForm form;
  std::memset(general_settings.password, 0, sizeof general_settings.password);
  ToolSet.LastFilePwd[0] = 0;
  // A new password, not remembered, then one that is.
  struct Define {
    const char* password;
    bool remember;
    bool remembered;
  } defines[] = {{"first", false, false}, {"second", true, true}};
  for (const Define& d : defines) {
    SCOPED_TRACE(d.password);
    // The same menu command defines a password when none is set and switches it off when one is.
    // Without this line the second round would meet the other prompt.
    std::memset(general_settings.password, 0, sizeof general_settings.password);
    ApplicationModified = 0;
    ScopedModalAnswer answer([&](QDialog* dialog) {
      auto* f = static_cast<TPasswordDialog*>(dialog);
      f->Ed_Pwd->setText(d.password);
      f->Ed_RepeatPwd->setText(d.password);
      f->Chk_Remember->setChecked(d.remember);
      return 1;
    });
    form.MI_TogglePwdClick();
    EXPECT_STREQ(general_settings.password, d.password);
    EXPECT_EQ(RememberedPasswordMatches(ToolSet.LastFilePwd, d.password) != 0, d.remembered);
    EXPECT_EQ(ApplicationModified, 1);
  }
  // The menu texts are made when the menu opens, so this call has to come before the text is read.
  form.File1Click();
  EXPECT_EQ(form.findChild<QAction*>("MI_TogglePwd")->text(), "Disable password");
  // A wrong old password changes nothing; the right one switches it off and forgets the remembered one.
  for (const char* entered : {"wrong", "second"}) {
    ScopedModalAnswer answer([&](QDialog* dialog) {
      static_cast<TPasswordDialog*>(dialog)->Ed_Pwd->setText(entered);
      return 1;
    });
    form.MI_TogglePwdClick();
  }
  EXPECT_EQ(general_settings.password[0], 0);
  EXPECT_EQ(ToolSet.LastFilePwd[0], 0);
  form.File1Click();
  EXPECT_EQ(form.findChild<QAction*>("MI_TogglePwd")->text(), "Enable password");

  // The description: stored on OK, marked modified either way.
  {
    ScopedModalAnswer answer([](QDialog* dialog) {
      static_cast<TStringEditForm*>(dialog)->Edit1->setText("Pump control");
      return 1;
    });
    form.MI_FileDescriptionClick();
  }
  EXPECT_STREQ(general_settings.description, "Pump control");
  form.File1Click();
  EXPECT_EQ(form.findChild<QAction*>("MI_FileDescription")->text(), "File &Description : Pump control");

  // Options and Tools when opened.
  Language = LANGUAGE_GERMAN;
  form.Options1Click();
  // The German text was made when the menu opened and stays after the switch back, while the Tools
  // menu below opens in English.
  Language = LANGUAGE_ENGLISH;
  EXPECT_EQ(form.MI_OptionsDayNight->text(), "Umschaltung Tag->Nacht (z.Z. TAG)");
  EXPECT_FALSE(form.MI_EnableCanCommandPort->isEnabled());
  EXPECT_EQ(form.MI_CanCommandPortRx->text(), "(command port not available)");
  EXPECT_EQ(form.MI_CanCommandPortTx->text(), "");
  form.Menu_ToolsClick();
  EXPECT_TRUE(form.MI_ToolsPlayCANLogfile->isEnabled());
  EXPECT_FALSE(form.MI_CanLoggerConfig->isEnabled());
  ASSERT_NE(form.RemoveDisclaimer, nullptr);
  EXPECT_EQ(form.RemoveDisclaimer->text(), "Remove \"disclaimer\" on &startup");
}

// Points the home and XDG folders into the temporary folder, so that registering and the desktop's
// tools neither read nor change the settings of the user who runs the tests.
class FileTypeTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    for (const char* name : {"XDG_DATA_HOME", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? v : "", v != nullptr});
    }
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("HOME", (dir_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    // This folder is not created, so types and defaults installed on the system cannot affect the
    // results.
    setenv("XDG_DATA_DIRS", (dir_ / "system").c_str(), 1);
    // Without a desktop name xdg-mime uses its generic lookup instead of one made for a certain
    // desktop.
    unsetenv("XDG_CURRENT_DESKTOP");
    std::filesystem::create_directories(dir_ / "home");
    std::filesystem::create_directories(dir_ / "config");
    // The executable in a folder with a blank, its data folder beside it.
    std::filesystem::create_directories(dir_ / "my tools/data");
    std::filesystem::copy_file(XUT_SOURCE_DIR "/data/xut_file.svg", dir_ / "my tools/data/xut_file.svg");
    exe_ = dir_ / "my tools/panelwright";
    // A stub will do, because the tests register the program but do not start it.
    std::ofstream(exe_) << "#!/bin/sh\n";
    std::filesystem::permissions(exe_, std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    for (const Saved& s : saved_) {
      // A variable that was not set is removed again, as an empty one is not the same to programs
      // that test for its presence.
      if (s.set) setenv(s.name, s.value.c_str(), 1);
      else unsetenv(s.name);
    }
    OptionsTest::TearDown();
  }
  struct Saved {
    const char* name;
    std::string value;
    // Tells a variable that was unset from one that was set to an empty text.
    bool set;
  };
  std::vector<Saved> saved_;
  std::string exe_;
};

TEST_F(FileTypeTest, RegistrationPassesTheDesktopsOwnTools) {
  // The lambda after the check runs only on failure; it empties the log into the message to show
  // why registering failed.
  ASSERT_EQ(RegisterFileType(".xut", "Xuterian Terminal", "Application for Xuterian CANopen terminal", 0, exe_.c_str()),
            1)
      << [] {
           std::string all;
           for (const std::string& l : DrainLog()) all += l + "\n";
           return all;
         }();
  const std::string desktop = dir_ / "data/applications/korvo-panelwright.desktop";
  const std::string package = dir_ / "data/mime/packages/x-xuterian-terminal.xml";
  EXPECT_EQ(RunProgram({"desktop-file-validate", desktop}), 0) << "desktop-file-utils missing?";
  EXPECT_EQ(RunProgram({"xmllint", "--noout", package}), 0);
  // The line breaks on both sides make this match the whole line. The quotes are needed because
  // the folder name contains a blank.
  EXPECT_NE(ReadAll(desktop).find("\nExec=\"" + exe_ + "\" %f\n"), std::string::npos) << ReadAll(desktop);
  // update-mime-database builds globs2 from the package file, with lines of the form
  // weight:type:pattern. Starting at the first colon leaves the weight open.
  EXPECT_NE(ReadAll(dir_ / "data/mime/globs2").find(":application/x-xuterian-terminal:*.xut"), std::string::npos)
      << ReadAll(dir_ / "data/mime/globs2");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "data/icons/hicolor/scalable/mimetypes/korvo-panelwright-xut.svg"));
  const std::string answer = dir_ / "default.txt";
  // RunProgram returns only the exit code, so the answer goes through a file.
  ASSERT_EQ(RunProgram({"sh", "-c", "xdg-mime query default application/x-xuterian-terminal > \"$0\"", answer}), 0);
  EXPECT_EQ(ReadAll(answer), "korvo-panelwright.desktop\n");
}

TEST_F(FileTypeTest, ExecValueQuotesWhatTheDesktopWouldExpand) {
  // Two layers of escaping add up. Quoting puts a backslash before $, `, " and \, and the desktop
  // file's string rules then double each backslash. So $ is written as \\$ and a single backslash
  // as four. A percent sign is doubled, because a single one starts a field code such as %f.
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/opt/my tools/panelwright", "\"/opt/my tools/panelwright\" %f"},
      {"/opt/a$b`c\"d/p", "\"/opt/a\\\\$b\\\\`c\\\\\"d/p\" %f"},
      {"/opt/100%/p\\q", "\"/opt/100%%/p\\\\\\\\q\" %f"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileType_ExecValue(c.path), c.exec) << c.path;
  // The type name is put in lower case and its blank becomes a hyphen.
  EXPECT_EQ(FileType_MimeType("Xuterian Terminal"), "application/x-xuterian-terminal");
  // Such a path passes the validator too.
  const std::string odd = dir_ / "my tools/a$b`c\"d 100%";
  std::filesystem::copy_file(exe_, odd);
  ASSERT_EQ(RegisterFileType(".xut", "Xuterian Terminal", "Application for Xuterian CANopen terminal", 0, odd.c_str()), 1);
  EXPECT_EQ(RunProgram({"desktop-file-validate", dir_ / "data/applications/korvo-panelwright.desktop"}), 0);
}

TEST_F(FileTypeTest, AFailedWriteIsLogged) {
  // With a plain file where the data folder should be, nothing can be created below it, not even
  // by root, whom file permissions would not stop.
  std::ofstream(dir_ / "blocked") << "a file, not a folder";
  setenv("XDG_DATA_HOME", (dir_ / "blocked").c_str(), 1);
  MsgQueue_Enable(true);
  // Drops earlier lines, so that only those of the failed registration are counted.
  DrainLog();
  EXPECT_EQ(RegisterFileType(".xut", "Xuterian Terminal", "Application", 0, exe_.c_str()), 0);
  int writes = 0;
  for (const std::string& line : DrainLog()) writes += line.find("Registering file types: cannot write") != std::string::npos;
  EXPECT_GE(writes, 1);
}

TEST_F(FileTypeTest, TheFileMenuStoresTheExecutableAndAsksFirst) {
  TMainForm form;
  // Boxes shown while the form was built are dropped, so the one counted below comes from the
  // click.
  g_texts.clear();
  form.MI_RegisterFilesAndExtensionsClick();  // the box's default: No
  ASSERT_EQ(g_texts.size(), 1u);
  EXPECT_EQ(g_captions[0], "Registering file extensions for the CANopen Panelwright");
  char value[4096] = "";
  // The path of the executable is stored even though the question was answered No; the
  // applications folder, missing at the end, shows that nothing was registered.
  ASSERT_EQ(UserStore_ReadText((std::string(ToolRegistryKey) + "\\Executable").c_str(), "", value, sizeof value), 1);
  EXPECT_STREQ(value, ExecutablePath());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "data/applications"));
}

}  // namespace
