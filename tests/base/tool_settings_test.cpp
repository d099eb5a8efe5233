/*
 * Checks how the tool's settings travel between global variables and an INI file. Each test
 * typically writes a file or sets globals, calls ToolSettings_Load or ToolSettings_Save, and
 * compares the globals or reads the file back through IniFile or Python. Saving updates the file
 * in place, so sections and keys of others have to survive. Since the settings are globals, the
 * fixture resets them before and after each test; where a value must come from the file, the test
 * clears or changes the global first.
 */
#include "shell/tool_settings_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "temp_dir.h"
#include "devices/lcd_sim_hotspots.h"
#include "base/common_text.h"
#include "project/tool_module.h"
#include "base/web_passwords.h"
#include "platform/ini_file.h"
#include "platform/process.h"
#include "runtime/appl_startup.h"
#include "base/trace.h"
#include "scripteditor/script_ed_frame.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "project/file_password.h"

namespace {
// Gives each test reset globals, an empty message queue setup and a settings path in its own
// directory object. No file exists at that path until a test writes or saves one.
class ToolSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ToolState_Reset();
    ToolSettings_Reset();
    MsgLog_ResetModule();
    MsgQueue_Enable(true);
    // The order is left, right, top, bottom; the clamping test derives its expected positions from
    // these numbers.
    DesktopRect = {0, 1279, 0, 1023};
    path_ = dir_ / "Korvo_CANopenTerminalPanelwright.ini";
  }
  // The same resets run again so that changed globals do not reach tests outside this fixture.
  void TearDown() override {
    MsgLog_ResetModule();
    ToolState_Reset();
    ToolSettings_Reset();
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before a load
  // follows. Earlier content is replaced.
  void WriteFile(const std::string& text) { std::ofstream(path_) << text; }
  // Saves the settings and returns the file's text.
  std::string SaveAndRead() {
    MainWindowSettings win{0, 0, 640, 480, 0, 0, 100, 0};
    std::string err;
    // A failed save is reported here, but the test goes on and reads whatever the file holds.
    EXPECT_EQ(ToolSettings_Save(path_.c_str(), win, {0, 0, 1}, &err), 1) << err;
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Takes the messages out of the queue, so a second call returns only those logged since. Each
  // one is closed with a line break.
  std::string Messages() {
    std::string all;
    char buf[300];
    while (MsgQueue_Get(nullptr, nullptr, buf, sizeof buf)) all += std::string(buf) + "\n";
    return all;
  }
  TempDir dir_;
  std::string path_;
};
}  // namespace

TEST_F(ToolSettingsTest, SavedFileIsReadByAnIndependentReader) {
  ToolSet.CanBaudrate = 250;
  // The value holds an equals sign itself, so a reader has to split the line at the first one
  // only.
  std::snprintf(ToolSet.Watch[1].expr, sizeof ToolSet.Watch[1].expr, "%s", "x = y");
  ToolSet.Watch[1].flags = 3;
  Language = LANGUAGE_GERMAN;
  MainWindowSettings win{-7, 20, 800, 600, 1, 0, 300, 1};
  std::string err;
  ASSERT_EQ(ToolSettings_Save(path_.c_str(), win, {0, 1, 1}, &err), 1) << err;

  // Python's configparser reads the file and prints what it found.
  std::string script = dir_ / "read.py";
  // Python's parser turns keys into lower case by default; optionxform = str keeps them as
  // written, so the case of the names is checked too. The raw parser also leaves percent signs
  // alone.
  std::ofstream(script) << R"(import configparser, sys
c = configparser.RawConfigParser()
c.optionxform = str
c.read(sys.argv[1], encoding='utf-8')
with open(sys.argv[2], 'w') as out:
    out.write(','.join(c.sections()) + '\n')
    t = c['ToolSettings']
    out.write('|'.join([t['CanBaudrate'], t['Language'], t['ScriptWatchExpr1'], t['ScriptWatchFlags1'],
                        t['RemoteIP'], t['SimAnalogInput3'], str(len(t)), str('DefaultHwProfile' in t)]) + '\n')
    out.write('|'.join([c['MainWindow']['Left'], c['HarmonizedColours']['Background_Night'],
                        c['OpenSubWindows']['TsCmdWindow'], str('OurWebSite' in c['Directories'])]) + '\n')
    out.write(','.join(list(t)[:4]) + '\n')
)";
  int pid = 0;
  std::string result = dir_ / "result.txt";
  ASSERT_EQ(Process_Spawn({"python3", script, path_, result}, &pid, false), 0);
  // The result file is complete only when the script has ended, and the exit code 0 shows that no
  // key was missing.
  ASSERT_EQ(Process_Wait(pid), 0);
  std::ifstream in(result);
  std::string sections, tool, other, order;
  std::getline(in, sections);
  std::getline(in, tool);
  std::getline(in, other);
  std::getline(in, order);
  EXPECT_EQ(sections,
            "CanInterface,ToolSettings,Passwords,Directories,MainWindow,HarmonizedColours,OpenSubWindows,LastSession");
  // 66 single keys and 20 watch pairs; DefaultHwProfile is never written
  EXPECT_EQ(tool, "250|49|x = y|3|192.168.0.242:55556|50+isin(ti_ms/6)/655|106|False");
  EXPECT_EQ(other, "-7|1073742079|1|False");
  // Python keeps the keys in file order, so this also fixes the order in which they are written.
  EXPECT_EQ(order, "CanBaudrate,TraceExcludeCanID0,TraceExcludeCanID1,TraceExcludeCanID2");
}

TEST_F(ToolSettingsTest, ForeignSectionsAndHandWrittenKeysSurvive) {
  WriteFile("[CanInterface]\nCanInterfaceType=1\n[Foreign]\nKeep=me\n[ToolSettings]\nDefaultHwProfile=MyPanel\n"
            "CanBaudrate=0x1F\nSerialBaudrate=$1F\nTerminalNodeID=abc\n");
  MainWindowSettings win{10, 10, 640, 480, 0, 0, 100, 0};
  ToolSettings_Load(path_.c_str(), win);
  // Both prefixes, 0x and $, mark hex numbers: 1F is 31.
  EXPECT_EQ(ToolSet.CanBaudrate, 31);
  EXPECT_EQ(ToolSet.SerialBaudrate, 31);
  EXPECT_EQ(ToolSet.TerminalNodeID, 1);  // no whole number: the default
  EXPECT_STREQ(ToolSet.DefaultHwProfile, "MyPanel");
  std::string err;
  // This save goes over the hand-written file, so what is found below was either kept or written
  // anew.
  ASSERT_EQ(ToolSettings_Save(path_.c_str(), win, {0, 0, 1}, &err), 1) << err;
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadString("Foreign", "Keep", ""), "me");
  // The key was in the file before, so it is kept, although a save into a new file does not create
  // it.
  EXPECT_EQ(ini.ReadString("ToolSettings", "DefaultHwProfile", ""), "MyPanel");
  EXPECT_EQ(ini.ReadInteger("ToolSettings", "CanBaudrate", 0), 31);
  // The sections keep their place; the first one of the old file is still first.
  EXPECT_EQ(ini.Sections().front(), "CanInterface");
}

TEST_F(ToolSettingsTest, FirstStartWithoutFileWarnsAndKeepsDefaults) {
  MainWindowSettings win{100, 50, 640, 480, 0, 0, 100, 0};
  ToolSettings_Load(path_.c_str(), win);
  EXPECT_NE(Messages().find("Wrong 'name of executable':  vs "), std::string::npos);
  // Without a stored position, the one passed in by the caller stays in force.
  EXPECT_EQ(win.Left, 100);
  EXPECT_STREQ(ToolSet.SimAnalogInput[0], "50+isin(ti_ms/3)/655");
  EXPECT_EQ(ToolSet.CanBaudrate, 500);
  EXPECT_NE(std::string(CurrentFileName).find("/programs/default.xut"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path_));  // loading writes nothing
}

TEST_F(ToolSettingsTest, WindowPositionIsClampedToTheDesktop) {
  // The far limit leaves 32 pixels on the desktop: 1279 - 32 = 1247 across and 1023 - 32 = 991
  // down. On the near side a position may go to -5, and 300 lies within both limits.
  struct { int32_t stored, want; } cases[] = {{5000, 1247}, {-100, -5}, {300, 300}};
  for (auto& c : cases) {
    WriteFile("[MainWindow]\nLeft=" + std::to_string(c.stored) + "\nTop=" + std::to_string(c.stored) + "\n");
    MainWindowSettings win{0, 0, 640, 480, 0, 0, 100, 0};
    ToolSettings_Load(path_.c_str(), win);
    EXPECT_EQ(win.Left, c.want) << c.stored;
    EXPECT_EQ(win.Top, c.stored == 5000 ? 991 : c.want) << c.stored;
  }
}

TEST_F(ToolSettingsTest, DisclaimerChoiceOutlivesTheStoredSkillLevel) {
  WriteFile("[ToolSettings]\nUserSkills=0\nLanguage=49\n");
  UserSkills = 2;
  // While this flag is set, the skill level chosen in this run wins over the stored 0; the other
  // keys are still loaded, as the language shows.
  DisclaimerShown = 1;
  MainWindowSettings win{0, 0, 640, 480, 0, 0, 100, 0};
  ToolSettings_Load(path_.c_str(), win);
  EXPECT_EQ(UserSkills, 2);
  EXPECT_EQ(Language, LANGUAGE_GERMAN);
  // With the flag cleared, the same file now sets the level to 0.
  DisclaimerShown = 0;
  ToolSettings_Load(path_.c_str(), win);
  EXPECT_EQ(UserSkills, 0);
}

TEST_F(ToolSettingsTest, WatchListIsClearedBeforeLoading) {
  // Entry 5 has no key in the file, so it becomes empty only if the load clears the whole list
  // first.
  std::snprintf(ToolSet.Watch[5].expr, sizeof ToolSet.Watch[5].expr, "%s", "stale");
  WriteFile("[ToolSettings]\nScriptWatchExpr0=a\nScriptWatchExpr1=b\nScriptWatchExpr2=c\n");
  MainWindowSettings win{0, 0, 640, 480, 0, 0, 100, 0};
  ToolSettings_Load(path_.c_str(), win);
  EXPECT_STREQ(ToolSet.Watch[2].expr, "c");
  EXPECT_STREQ(ToolSet.Watch[5].expr, "");
}

TEST_F(ToolSettingsTest, RememberedFilePasswordIsStoredAsASaltedHash) {
  MakeRememberedPassword("Secret-42", ToolSet.LastFilePwd);
  MainWindowSettings win{0, 0, 640, 480, 0, 0, 100, 0};
  EXPECT_EQ(SaveAndRead().find("Secret-42"), std::string::npos);
  IniFile ini(path_);
  std::string stored = ini.ReadString("Passwords", "LastFilePwd", "");
  // The start "s1$" marks the hashed form; the search in the saved text has already shown that the
  // password itself is absent.
  EXPECT_EQ(stored.compare(0, 3, "s1$"), 0) << stored;

  // The global is emptied so that the match below can come only from the file.
  ToolSet.LastFilePwd[0] = '\0';
  ToolSettings_Load(path_.c_str(), win);
  EXPECT_EQ(RememberedPasswordMatches(ToolSet.LastFilePwd, "Secret-42"), 1);
  EXPECT_EQ(RememberedPasswordMatches(ToolSet.LastFilePwd, "Secret-43"), 0);

  // A password kept by an older version in scrambled form is not taken over.
  WriteFile("[Passwords]\nLastFilePwd=Xq7rT\n");
  ToolSettings_Load(path_.c_str(), win);
  EXPECT_STREQ(ToolSet.LastFilePwd, "");
}

// The web server's passwords: salted hashes in section Passwords, never the
// passwords; anything else in their keys counts as no password.
TEST_F(ToolSettingsTest, WebPasswordsAreStoredAsSaltedHashes) {
  // Index 1 belongs to the key WebPassword2. The count of 1000 given here appears again in the
  // stored text, so a check can repeat the same computation.
  ASSERT_EQ(WebPwd_MakeHash("web-secret", WebPwd_Hashes[1], 1000), 1);
  MainWindowSettings win{0, 0, 640, 480, 0, 0, 100, 0};
  EXPECT_EQ(SaveAndRead().find("web-secret"), std::string::npos);
  IniFile ini(path_);
  // The fallback "?" tells a key with an empty value from a missing key: an unset password is
  // still written as an empty entry.
  EXPECT_EQ(ini.ReadString("Passwords", "WebPassword1", "?"), "");
  EXPECT_EQ(ini.ReadString("Passwords", "WebPassword2", "").rfind("pbkdf2-sha256$1000$", 0), 0u);

  // Clearing the hashes first proves that the check below works with what was loaded.
  ToolSettings_Reset();
  EXPECT_EQ(WebPwd_AnySet(), 0);
  ToolSettings_Load(path_.c_str(), win);
  EXPECT_EQ(WebPwd_Check("web-secret"), 1);
  EXPECT_EQ(WebPwd_Check("web-secreT"), 0);

  WriteFile("[Passwords]\nWebPassword1=web-secret\nWebPassword2=pbkdf2-sha256$1000$zz$00\n");
  ToolSettings_Load(path_.c_str(), win);
  // Neither a plain password nor an entry that merely begins like a hash is taken over, and the
  // hashes loaded before are gone too.
  EXPECT_EQ(WebPwd_AnySet(), 0);
}

TEST_F(ToolSettingsTest, LiveValuesAndTheFileBeforeAReplacementAreSaved) {
  std::string app = dir_ / "app.xut", other = dir_ / "other.xut";
  // The file has to exist, because a load replaces a missing CurrFile with the default program.
  std::ofstream(app) << "x";
  WriteFile("[ToolSettings]\nEnableSpeaker=2\nScriptEditorDebuggerWidth=420\nTraceExcludeCanID0=0x181\n"
            "[LastSession]\nCurrFile=" + app + "\n");
  MainWindowSettings win{0, 0, 640, 480, 0, 0, 100, 0};
  ToolSettings_Load(path_.c_str(), win);
  // The stored 2 arrives as 1, so the switch does not simply copy the number.
  EXPECT_EQ(SIM_SoundSwitch, 1);
  EXPECT_EQ(ScriptEdFrame_DebuggerWidth(), 420);
  EXPECT_STREQ(CurrentFileName, app.c_str());
  EXPECT_STREQ(ToolAppFileName, app.c_str());

  // The simulated terminal took the list over and changed it during the run.
  APPL_HardwareReady = 1;
  Trace_SetBlacklistEntry(0, 0x181);
  // The added bit is stored together with the identifier: 0x123 with 0x20000000 is saved as
  // 0x20000123.
  Trace_SetBlacklistEntry(1, 0x123 | 0x20000000);
  // The application replaced itself twice: the file before the first one is kept.
  ToolSettings_NoteApplicationReplaced();
  StrCopyBounded(CurrentFileName, other.c_str(), sizeof CurrentFileName);
  // The second call must not overwrite the name remembered by the first, or other.xut would be
  // saved as the session's file.
  ToolSettings_NoteApplicationReplaced();
  StrCopyBounded(CurrentFileName, "third.xut", sizeof CurrentFileName);
  std::string err;
  ASSERT_EQ(ToolSettings_Save(path_.c_str(), win, {0, 0, 1}, &err), 1) << err;
  // The flag and the trace list are put back here, before the later saves and loads of this test.
  APPL_HardwareReady = 0;
  Trace_Init();
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadInteger("ToolSettings", "TraceExcludeCanID1", 0), 0x20000123);
  EXPECT_EQ(ini.ReadString("LastSession", "CurrFile", ""), app);

  // Loading a file by the user forgets the remembered one.
  ToolSettings_ForgetReplacedFile();
  ASSERT_EQ(ToolSettings_Save(path_.c_str(), win, {0, 0, 1}, &err), 1) << err;
  // With nothing remembered, the current name is saved as it is; saving does not ask whether
  // third.xut exists.
  EXPECT_EQ(IniFile(path_).ReadString("LastSession", "CurrFile", ""), "third.xut");

  // A CurrFile that no longer exists gives the programs folder's default file.
  std::filesystem::remove(app);
  WriteFile("[ToolSettings]\nEnableSpeaker=0\n[LastSession]\nCurrFile=" + app + "\n");
  ToolSettings_Load(path_.c_str(), win);
  EXPECT_EQ(SIM_SoundSwitch, 0);
  EXPECT_NE(std::string(CurrentFileName).find("/programs/default.xut"), std::string::npos);
}

TEST_F(ToolSettingsTest, VersionMarkIsWrittenOnlyWhenTheToolMayWrite) {
  WriteFile("[Foreign]\nKeep=me\n");
  HasAdminRights = 0;
  DontCareAboutAdminPrivileges = 0;
  EXPECT_EQ(ToolSettings_CheckFirstRunOfVersion(path_.c_str()), 1);
  // Without the right to write, no mark is left, so each call reports a first run again.
  EXPECT_EQ(ToolSettings_CheckFirstRunOfVersion(path_.c_str()), 1);  // never marked
  DontCareAboutAdminPrivileges = 1;
  // This call still reports a first run but leaves the mark, so only the next one returns 0.
  EXPECT_EQ(ToolSettings_CheckFirstRunOfVersion(path_.c_str()), 1);
  EXPECT_EQ(ToolSettings_CheckFirstRunOfVersion(path_.c_str()), 0);
  IniFile ini(path_);
  EXPECT_EQ(ini.ReadInteger("SetupInfo", "FirstRunOfVersion", 0), 60202);
  // Writing the mark adds its own section and leaves the rest of the file as it was.
  EXPECT_EQ(ini.ReadString("Foreign", "Keep", ""), "me");
}
