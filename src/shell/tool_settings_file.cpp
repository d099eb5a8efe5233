/*
 * Moves the tool's state between the settings file and global variables such as ToolSet, ToolDirs
 * and CurrentFileName. At program start ToolSettings_ReadEntryValues fetches the few values the
 * disclaimer stage needs; ToolSettings_Load then reads the rest, and ToolSettings_Save writes the
 * same sections back. DesktopRect must be filled before the load, because the window position is
 * clamped to it. Within the load the order matters too: directories come before the last session,
 * whose fallback paths are built from them.
 */
#include "shell/tool_settings_file.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "base/common_path.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/trace.h"
#include "base/translation.h"
#include "base/web_passwords.h"
#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "devices/lcd_sim_hotspots.h"
#include "project/tool_module.h"
#include "platform/ini_file.h"
#include "runtime/appl_startup.h"
#include "scripteditor/script_ed_frame.h"
#include "shell/shell_helpers.h"

namespace {
// True just for a regular file, reached directly or through a symbolic link; a directory, a null
// or an empty path gives false.
bool FileExists(const char* path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// CurrentFileName ends up set in either case, to the stored file if it still exists and otherwise
// to default.xut in the programs directory, which need not exist. ToolAppFileName is changed only
// for an existing file, so a vanished one is not handed to the terminal's start.
void LoadLastSession(const IniFile& ini) {
  char def[512];
  StrCopyBounded(def, ToolDirs.Programs, sizeof def);
  int n = StrLenBounded(def, sizeof def);
  if (n > 0 && (def[n - 1] == '/' || def[n - 1] == '\\')) def[n - 1] = '\0';
  StrCopyBounded(def, AppendPathComponent(def, "default.xut", -1), sizeof def);
  std::string curr = ini.ReadString("LastSession", "CurrFile", def);
  if (FileExists(curr.c_str())) {
    StrCopyBounded(CurrentFileName, curr.c_str(), sizeof CurrentFileName);
    StrCopyBounded(ToolAppFileName, curr.c_str(), sizeof ToolAppFileName);  // the terminal's start loads it
  } else {
    StrCopyBounded(CurrentFileName, def, sizeof CurrentFileName);
  }
  // Recent paths are taken without an existence test, so a file on an unmounted drive keeps its
  // slot; a missing key empties the slot.
  for (int i = 0; i < 5; ++i) {
    std::string v = ini.ReadString("LastSession", "RecentFile" + std::to_string(i), "");
    StrCopyBounded(RecentFiles[i], v.c_str(), sizeof RecentFiles[i]);
  }
  std::string sim = ini.ReadString("LastSession", "CANSimulatorConfig", CANSimulatorConfig);
  if (FileExists(sim.c_str())) StrCopyBounded(CANSimulatorConfig, sim.c_str(), sizeof CANSimulatorConfig);
  else
    StrCopyBounded(CANSimulatorConfig, AppendPathComponent(ToolDirs.SimulatedMC, "CANsimulatorConfig.csv", -1),
                   sizeof CANSimulatorConfig);
}
}  // namespace

// Each variable's present value is the default for its key, so a missing key changes nothing.
void ToolSettings_ReadEntryValues(const char* path) {
  IniFile ini(path ? path : "");
  Language = ini.ReadInteger("ToolSettings", "Language", Language);
  UserSkills = ini.ReadInteger("ToolSettings", "UserSkills", UserSkills);
  DontCareAboutAdminPrivileges =
      ini.ReadInteger("ToolSettings", "DontCareAboutAdminPrivileges", DontCareAboutAdminPrivileges);
}

void ToolSettings_Load(const char* path, MainWindowSettings& win) {
  CanIntf_LoadSettings(path);
  IniFile ini(path ? path : "");
  if (!ini.LoadError().empty()) LogPrintf(MSG_LEVEL_WARNING, "Warning: cannot read %s: %s", path, ini.LoadError().c_str());

  // Watches start blank, so a slot the section read does not fill cannot keep a script watch from
  // before the load.
  for (ScriptWatch& w : ToolSet.Watch) w = ScriptWatch{};
  int32_t skillsBefore = UserSkills;
  ToolSettings_ReadSection(ini, "ToolSettings", nullptr);
  if (DisclaimerShown) UserSkills = skillsBefore;  // the disclaimer's choice stays

  // Only the salted hash is taken; an older scrambled password is dropped.
  std::string pwd = ini.ReadString("Passwords", "LastFilePwd", "");
  // Cleared first, so an entry without the "s1$" prefix leaves no remembered password.
  ToolSet.LastFilePwd[0] = '\0';
  if (pwd.compare(0, 3, "s1$") == 0) StrCopyBounded(ToolSet.LastFilePwd, pwd.c_str(), sizeof ToolSet.LastFilePwd);
  // The web server's login passwords, as salted hashes; anything else counts as none.
  for (int i = 0; i < 2; ++i) {
    std::string hash = ini.ReadString("Passwords", i ? "WebPassword2" : "WebPassword1", "");
    WebPwd_Hashes[i][0] = '\0';
    if (WebPwd_IsHash(hash.c_str())) StrCopyBounded(WebPwd_Hashes[i], hash.c_str(), WEB_PWD_HASH_SIZE);
  }

  // Defaults go in first because the stored directories are read only if the file was written by
  // this same executable path (letter case ignored). After the program has moved, the defaults
  // stand and a warning is logged.
  ToolSettings_SetDirectoryDefaults();
  std::string exe = ini.ReadString("Directories", "Executable", "");
  if (strcasecmp(exe.c_str(), ExecutablePath()) == 0) {
    ToolSettings_ReadSection(ini, "Directories", nullptr);
  } else {
    LogPrintf(MSG_LEVEL_WARNING, "Wrong 'name of executable': %s vs %s !", exe.c_str(), ExecutablePath());
  }

  ToolSettings_ReadSection(ini, "MainWindow", &win);
  // Keeps a grabbable part of the window on the desktop. With a desktop from 0 to 1919, a stored
  // Left of 2500 becomes 1887 and one of -200 becomes -5. The left and top limits are applied
  // last, so they win on a very small desktop.
  if (win.Left > DesktopRect.right - 32) win.Left = DesktopRect.right - 32;
  if (win.Left < DesktopRect.left - 5) win.Left = DesktopRect.left - 5;
  if (win.Top > DesktopRect.bottom - 32) win.Top = DesktopRect.bottom - 32;
  if (win.Top < DesktopRect.top - 5) win.Top = DesktopRect.top - 5;

  ToolSettings_ReadSection(ini, "HarmonizedColours", nullptr);
  LoadLastSession(ini);

  SIM_SoundSwitch = ToolSet.EnableSpeaker != 0 ? 1 : 0;
  ScriptEdFrame_SetDebuggerWidth(ToolSet.ScriptEditorDebuggerWidth);
}

// With no stored entries only the LcdEmuWindow flag is set.
OpenSubWindowFlags ToolSettings_ReadOpenSubWindows(const char* path) {
  IniFile ini(path ? path : "");
  return {ini.ReadInteger("OpenSubWindows", "WatchWindow", 0), ini.ReadInteger("OpenSubWindows", "TsCmdWindow", 0),
          ini.ReadInteger("OpenSubWindows", "LcdEmuWindow", 1)};
}

// The answer is fixed before the version is stamped. Without admin rights, and without the setting
// that ignores them, no stamp is written, so the next start reports a first run again.
int ToolSettings_CheckFirstRunOfVersion(const char* path) {
  const int32_t thisVersion = 60202;
  IniFile ini(path ? path : "");
  int first = ini.ReadInteger("SetupInfo", "FirstRunOfVersion", 0) != thisVersion ? 1 : 0;
  if (HasAdminRights || DontCareAboutAdminPrivileges) {
    ini.WriteInteger("SetupInfo", "FirstRunOfVersion", thisVersion);
    ini.UpdateFile(nullptr);
  }
  return first;
}

int ToolSettings_Save(const char* path, const MainWindowSettings& win, const OpenSubWindowFlags& open,
                      std::string* error) {
  // Must stay ahead of opening ini on the same path: an IniFile loaded earlier would hold the
  // contents from before this write and could put them back.
  CanIntf_SaveSettings(path);
  IniFile ini(path ? path : "");
  // Once the simulated terminal took the exclusion list over, its live list
  // (changed during the run) is what is saved.
  if (APPL_HardwareReady)
    for (int i = 0; i < TRACE_BLACKLIST_SIZE; ++i) ToolSet.TraceExcludeCanID[i] = Trace_GetBlacklistEntry(i);
  ToolSettings_WriteSection(ini, "ToolSettings", nullptr);

  ini.WriteString("Passwords", "LastFilePwd", ToolSet.LastFilePwd);
  ini.WriteString("Passwords", "WebPassword1", WebPwd_Hashes[0]);
  ini.WriteString("Passwords", "WebPassword2", WebPwd_Hashes[1]);

  // ToolSettings_Load compares this entry with the running program before it accepts the
  // directories below.
  ini.WriteString("Directories", "Executable", ExecutablePath());
  ToolSettings_WriteSection(ini, "Directories", nullptr);

  ToolSettings_WriteSection(ini, "MainWindow", &win);
  ToolSettings_WriteSection(ini, "HarmonizedColours", nullptr);
  ini.WriteInteger("OpenSubWindows", "WatchWindow", open.WatchWindow ? 1 : 0);
  ini.WriteInteger("OpenSubWindows", "TsCmdWindow", open.TsCmdWindow ? 1 : 0);
  ini.WriteInteger("OpenSubWindows", "LcdEmuWindow", open.LcdEmuWindow ? 1 : 0);
  // A name in CurrFileBeforeExec takes precedence, so the next start reopens that file and not the
  // one loaded at the moment.
  ini.WriteString("LastSession", "CurrFile", CurrFileBeforeExec[0] ? CurrFileBeforeExec : CurrentFileName);
  for (int i = 0; i < 5; ++i) ini.WriteString("LastSession", "RecentFile" + std::to_string(i), RecentFiles[i]);
  ini.WriteString("LastSession", "CANSimulatorConfig", CANSimulatorConfig);
  return ini.UpdateFile(error) ? 1 : 0;
}
