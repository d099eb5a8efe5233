/*
 * Describes each settings section as a list of keys, where an entry ties a key name to the
 * variable it fills and to its default. The same lists drive reading and writing, so a key added
 * to one is handled both ways unless it is marked read only. The lists are built anew for each
 * call and hold raw pointers, mostly into process-wide variables. A static object at the end runs
 * the reset at program start, and the reset gets most of its defaults by reading an empty ini
 * through these same lists.
 */
#include "base/tool_settings.h"

#include <cstdio>
#include <tuple>
#include <cstring>
#include <string>
#include <vector>

#include "base/common_path.h"
#include "base/common_text.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "base/web_passwords.h"
#include "platform/ini_file.h"

ToolSettingsVars ToolSet;
ToolDirectories ToolDirs;
int32_t HarmonizedColours[7];
char RecentFiles[5][512];
char CANSimulatorConfig[512];
char CurrFileBeforeExec[512];

namespace {
// One key of a section: an integer or a text field.
struct Key {
  std::string name;
  // The builders below set exactly one of integer and text. ReadKeys and WriteKeys test integer
  // first and otherwise use text without a check, so an entry with neither would break them.
  int32_t* integer = nullptr;
  char* text = nullptr;
  int size = 0;             // text field size including the terminator
  int32_t intDefault = 0;
  std::string textDefault;
  bool keepPresent = false;  // the present value is the default
  bool readOnly = false;     // read, never written
};

Key Int(std::string name, int32_t* var, int32_t def) { return Key{std::move(name), var, nullptr, 0, def, "", false, false}; }
// When the key is missing, the variable keeps what it holds. Its start value must therefore be
// assigned somewhere else, before a real ini is read.
Key IntKeep(std::string name, int32_t* var) { return Key{std::move(name), var, nullptr, 0, 0, "", true, false}; }
// The key stores the pointer, not the text, so var must outlive the list. The size is the whole
// array, terminator included.
Key Text(std::string name, char* var, int size, std::string def) {
  return Key{std::move(name), nullptr, var, size, 0, std::move(def), false, false};
}
Key TextKeep(std::string name, char* var, int size) { return Key{std::move(name), nullptr, var, size, 0, "", true, false}; }

// The order of the list is the order in which WriteKeys hands the keys to the ini. LastFilePwd has
// no entry here, so reading or writing this section does not touch it.
std::vector<Key> ToolSettingsKeys() {
  ToolSettingsVars& s = ToolSet;
  std::vector<Key> k;
  k.push_back(Int("CanBaudrate", &s.CanBaudrate, 500));
  // Ten keys, TraceExcludeCanID0 to TraceExcludeCanID9. The default -1 is also the value that the
  // trace blacklist uses for an unused place.
  for (int i = 0; i < 10; ++i) k.push_back(Int("TraceExcludeCanID" + std::to_string(i), &s.TraceExcludeCanID[i], -1));
  k.push_back(Int("SerialIntfNr", &s.SerialIntfNr, 0));
  k.push_back(Int("SerialBaudrate", &s.SerialBaudrate, 19200));
  k.push_back(Int("TerminalNodeID", &s.TerminalNodeID, 1));
  k.push_back(Int("SimulatedNodeID", &s.SimulatedNodeID, 2));
  k.push_back(Int("TransferMedium", &s.TransferMedium, 1));
  char ip[41];
  // The text has 19 characters, well within the 41 bytes of both fields. Text takes its default as
  // a std::string, so the list does not point at this local buffer.
  std::snprintf(ip, sizeof ip, "%d.%d.%d.%d:%d", 192, 168, 0, 242, 55556);
  k.push_back(Text("RemoteIP", s.RemoteIP, sizeof s.RemoteIP, ip));
  k.push_back(Text("LocalIP", s.LocalIP, sizeof s.LocalIP, ip));
  k.push_back(Int("RemoteSerialNumber", &s.RemoteSerialNumber, -1));
  k.push_back(Int("openABKServerOptions", &s.openABKServerOptions, 0));
  k.push_back(Int("openABKClientOptions", &s.openABKClientOptions, 0));
  k.push_back(Int("MarkEditedLine", &s.MarkEditedLine, 1));
  k.push_back(Int("EnableSpeaker", &s.EnableSpeaker, 0));
  k.push_back(Int("EmulateHttpServer", &s.EmulateHttpServer, 0));
  k.push_back(Int("CANdbImportOptions", &s.CANdbImportOptions, 0));
  // The builders leave readOnly false, so these three keys are marked before they are added. A
  // value in the ini is applied, but a save leaves the keys untouched.
  for (auto [name, var, def] : {std::tuple{"CANdbGraphPreview", &s.CANdbGraphPreview, 0},
                                std::tuple{"CANdbGraphPrevX1", &s.CANdbGraphPrevX1, 200},
                                std::tuple{"CANdbGraphPrevY1", &s.CANdbGraphPrevY1, 10}}) {
    Key key = Int(name, var, def);
    key.readOnly = true;
    k.push_back(key);
  }
  k.push_back(Int("ShowIntprMessages", &s.ShowIntprMessages, 1));
  k.push_back(Int("ShowPageSwitchTrace", &s.ShowPageSwitchTrace, 1));
  k.push_back(Int("ShowCanDrMessages", &s.ShowCanDrMessages, 0));
  k.push_back(Int("ShowCanPrMessages", &s.ShowCanPrMessages, 0));
  k.push_back(Int("ShowTransMessages", &s.ShowTransMessages, 0));
  k.push_back(Int("ShowRxFrames", &s.ShowRxFrames, 0));
  k.push_back(Int("ShowTxFrames", &s.ShowTxFrames, 0));
  k.push_back(Int("ShowErrorFrames", &s.ShowErrorFrames, 0));
  k.push_back(Int("UseDecimalFrameIDs", &s.UseDecimalFrameIDs, 0));
  k.push_back(Int("AddCommentsInFrameDisplay", &s.AddCommentsInFrameDisplay, 0));
  k.push_back(Int("ShowVarValuesInDefinitionTable", &s.ShowVarValuesInDefinitionTable, 1));
  k.push_back(Int("EditorSnapToGrid", &s.EditorSnapToGrid, 1));
  k.push_back(Int("EditorShowGrid", &s.EditorShowGrid, 1));
  k.push_back(Int("EditorAlertOnDifferentScreenSize", &s.EditorAlertOnDifferentScreenSize, 1));
  k.push_back(Int("ScriptEditorSyntaxHighlight", &s.ScriptEditorSyntaxHighlight, 1));
  k.push_back(Int("ScriptEditorDebuggerWidth", &s.ScriptEditorDebuggerWidth, 360));
  k.push_back(Int("ScriptEditorTabWidth", &s.ScriptEditorTabWidth, 3));
  k.push_back(Int("ScriptEditorTabLikeBorland", &s.ScriptEditorTabLikeBorland, 1));
  k.push_back(Text("ScriptEditorFontName", s.ScriptEditorFontName, sizeof s.ScriptEditorFontName, "Courier New"));
  k.push_back(Text("ScriptDebuggerFontName", s.ScriptDebuggerFontName, sizeof s.ScriptDebuggerFontName, "Courier New"));
  k.push_back(IntKeep("ScriptEditorFontSize", &s.ScriptEditorFontSize));
  k.push_back(IntKeep("ScriptDebuggerFontSize", &s.ScriptDebuggerFontSize));
  for (int i = 0; i < 20; ++i) {
    // Each watch has a pair of keys, such as ScriptWatchExpr0 and ScriptWatchFlags0. When they are
    // missing, the watch is cleared to an empty expression and flags 0, whatever it held before.
    k.push_back(Text("ScriptWatchExpr" + std::to_string(i), s.Watch[i].expr, sizeof s.Watch[i].expr, ""));
    k.push_back(Int("ScriptWatchFlags" + std::to_string(i), &s.Watch[i].flags, 0));
  }
  k.push_back(Text("CanLoggerDirectory", s.CanLoggerDirectory, sizeof s.CanLoggerDirectory, ""));
  k.push_back(Text("PlayedLogfileName", s.PlayedLogfileName, sizeof s.PlayedLogfileName, ""));
  for (int i = 0; i < 4; ++i) {
    // The key names count from 1 and the arrays from 0: LogfilePlayerChannelsForCAN1_1 fills
    // PlayerChannelsCAN1[0].
    k.push_back(IntKeep("LogfilePlayerChannelsForCAN1_" + std::to_string(i + 1), &s.PlayerChannelsCAN1[i]));
    k.push_back(IntKeep("LogfilePlayerChannelsForCAN2_" + std::to_string(i + 1), &s.PlayerChannelsCAN2[i]));
  }
  k.push_back(Text("LogfilePlayerRejectList", s.LogfilePlayerRejectList, sizeof s.LogfilePlayerRejectList, ""));
  // The divisor differs from input to input, from 3 for input 0 to 6 for input 3; SimAnalogInput0
  // starts as "50+isin(ti_ms/3)/655".
  for (int i = 0; i < 4; ++i)
    k.push_back(Text("SimAnalogInput" + std::to_string(i), s.SimAnalogInput[i], sizeof s.SimAnalogInput[i],
                     "50+isin(ti_ms/" + std::to_string(i + 3) + ")/655"));
  // This variable and the next three lie outside ToolSet, so clearing ToolSet does not change
  // them. The reset's empty read gives three of them their defaults; UserSkills keeps its value in
  // that read and is set separately.
  k.push_back(Int("Language", &Language, LANGUAGE_ENGLISH));
  k.push_back(Int("LanguageTestMode", &LanguageTestMode, 0));
  k.push_back(IntKeep("UserSkills", &UserSkills));
  k.push_back(Int("DontCareAboutAdminPrivileges", &DontCareAboutAdminPrivileges, 0));
  Key profile = Text("DefaultHwProfile", s.DefaultHwProfile, sizeof s.DefaultHwProfile, "XUTsim");
  profile.readOnly = true;
  k.push_back(profile);
  return k;
}

// Directories in the order of writing; OurWebSite is read only.
std::vector<Key> DirectoryKeys() {
  // Each entry keeps the present value when its key is missing, so the default folders must be in
  // ToolDirs before the section is read. The Executable field has no key.
  ToolDirectories& d = ToolDirs;
  std::vector<Key> k;
  k.push_back(TextKeep("Icons", d.Icons, sizeof d.Icons));
  k.push_back(TextKeep("ScriptIncludes", d.ScriptIncludes, sizeof d.ScriptIncludes));
  k.push_back(TextKeep("AudioFiles", d.AudioFiles, sizeof d.AudioFiles));
  k.push_back(TextKeep("Programs", d.Programs, sizeof d.Programs));
  k.push_back(TextKeep("Gallery", d.Gallery, sizeof d.Gallery));
  k.push_back(TextKeep("Fonts", d.Fonts, sizeof d.Fonts));
  k.push_back(TextKeep("HelpFile", d.HelpFile, sizeof d.HelpFile));
  k.push_back(TextKeep("Browser", d.Browser, sizeof d.Browser));
  k.push_back(TextKeep("FontEditor", d.FontEditor, sizeof d.FontEditor));
  k.push_back(TextKeep("CANopenEDS", d.CANopenEDS, sizeof d.CANopenEDS));
  k.push_back(TextKeep("LoggerUtil", d.LoggerUtil, sizeof d.LoggerUtil));
  k.push_back(TextKeep("SimulatedMC", d.SimulatedMC, sizeof d.SimulatedMC));
  k.push_back(TextKeep("SimulatorBackgrounds", d.SimulatorBackgrounds, sizeof d.SimulatorBackgrounds));
  Key web = TextKeep("OurWebSite", d.OurWebSite, sizeof d.OurWebSite);
  web.readOnly = true;
  k.push_back(web);
  return k;
}

// A name's position is its index in HarmonizedColours, so Foreground_Night fills element 2.
// Reordering the names would attach stored colours to other elements.
std::vector<Key> ColourKeys() {
  static const char* const names[7] = {"Foreground_Day", "Background_Day", "Foreground_Night", "Background_Night",
                                       "ButtonForeground", "ButtonBackground1", "ButtonBackground2"};
  std::vector<Key> k;
  for (int i = 0; i < 7; ++i) k.push_back(IntKeep(names[i], &HarmonizedColours[i]));
  return k;
}

// The keys point into w, so the list must not be used after w is gone. Position, size and split
// keep their present values when their keys are missing; the three switches fall back to 0.
std::vector<Key> MainWindowKeys(MainWindowSettings& w) {
  return {IntKeep("Left", &w.Left),
          IntKeep("Top", &w.Top),
          IntKeep("Width", &w.Width),
          IntKeep("Height", &w.Height),
          Int("MiniPagePreview", &w.MiniPagePreview, 0),
          Int("AllowSideEffectsInPagePreview", &w.AllowSideEffectsInPagePreview, 0),
          IntKeep("CANdbSplitX", &w.CANdbSplitX),
          Int("CANdbUseTreeView", &w.CANdbUseTreeView, 0)};
}

// The fallback passed to the ini is the present value for keepPresent keys and the fixed default
// for the others. Text goes through a separate string and is then copied with the field's size as
// the limit.
void ReadKeys(const IniFile& ini, const char* section, const std::vector<Key>& keys) {
  for (const Key& k : keys) {
    if (k.integer) {
      *k.integer = ini.ReadInteger(section, k.name, k.keepPresent ? *k.integer : k.intDefault);
    } else {
      std::string v = ini.ReadString(section, k.name, k.keepPresent ? std::string(k.text) : k.textDefault);
      StrCopyBounded(k.text, v.c_str(), k.size);
    }
  }
}

void WriteKeys(IniFile& ini, const char* section, const std::vector<Key>& keys) {
  for (const Key& k : keys) {
    if (k.readOnly) continue;
    if (k.integer) ini.WriteInteger(section, k.name, *k.integer);
    else ini.WriteString(section, k.name, k.text);
  }
}

// For a program in /opt/tool, "icons" gives /opt/tool/icons. If the program's folder cannot be
// found, ExecutableFolder answers "." and the default depends on the working directory.
void SetFolderDefault(char* field, int size, const char* sub) {
  StrCopyBounded(field, AppendPathComponent(ExecutableFolder(), sub, -1), size);
}

// Overwrites the fields named here, including values read from an ini, so it belongs before the
// Directories section is read. Executable and Browser are not set.
void SetDirectoryDefaults() {
  ToolDirectories& d = ToolDirs;
  SetFolderDefault(d.Icons, sizeof d.Icons, "icons");
  SetFolderDefault(d.ScriptIncludes, sizeof d.ScriptIncludes, "include");
  SetFolderDefault(d.AudioFiles, sizeof d.AudioFiles, "audio");
  // The build places the shipped applications in data/programs beside the program.
  SetFolderDefault(d.Programs, sizeof d.Programs, "data/programs");
  SetFolderDefault(d.Gallery, sizeof d.Gallery, "gallery_320_240_m");
  SetFolderDefault(d.Fonts, sizeof d.Fonts, "fonts");
  // The help pages ship in data/help.
  SetFolderDefault(d.HelpFile, sizeof d.HelpFile, "data/help");
  // The template EDS ships in data/eds.
  SetFolderDefault(d.CANopenEDS, sizeof d.CANopenEDS, "data/eds");
  SetFolderDefault(d.SimulatedMC, sizeof d.SimulatedMC, "sim_mc");
  SetFolderDefault(d.SimulatorBackgrounds, sizeof d.SimulatorBackgrounds, "backgrounds");
  SetFolderDefault(d.FontEditor, sizeof d.FontEditor, "tools/fonteditor");
  SetFolderDefault(d.LoggerUtil, sizeof d.LoggerUtil, "tools/canlogger");
  StrCopyBounded(d.OurWebSite, "https://www.korvo.example/", sizeof d.OurWebSite);
}

}  // namespace

// The section name must match exactly, including case. An unknown name, or MainWindow with a null
// win, changes nothing and is not reported.
void ToolSettings_ReadSection(const IniFile& ini, const char* section, MainWindowSettings* win) {
  if (!std::strcmp(section, "ToolSettings")) ReadKeys(ini, section, ToolSettingsKeys());
  else if (!std::strcmp(section, "Directories")) ReadKeys(ini, section, DirectoryKeys());
  else if (!std::strcmp(section, "HarmonizedColours")) ReadKeys(ini, section, ColourKeys());
  else if (!std::strcmp(section, "MainWindow") && win) ReadKeys(ini, section, MainWindowKeys(*win));
}

void ToolSettings_WriteSection(IniFile& ini, const char* section, const MainWindowSettings* win) {
  if (!std::strcmp(section, "ToolSettings")) WriteKeys(ini, section, ToolSettingsKeys());
  else if (!std::strcmp(section, "Directories")) WriteKeys(ini, section, DirectoryKeys());
  else if (!std::strcmp(section, "HarmonizedColours")) WriteKeys(ini, section, ColourKeys());
  else if (!std::strcmp(section, "MainWindow") && win) {
    // MainWindowKeys needs pointers to fields that are not const, so it gets a copy, which lives
    // until WriteKeys has finished.
    MainWindowSettings w = *win;
    WriteKeys(ini, section, MainWindowKeys(w));
  }
}

void ToolSettings_SetDirectoryDefaults() { SetDirectoryDefaults(); }

// The order matters: ToolSet is cleared first, the empty read then fills in the fixed defaults,
// and the values that this read merely keeps are assigned last.
void ToolSettings_Reset() {
  ToolSet = ToolSettingsVars{};
  WebPwd_Hashes[0][0] = WebPwd_Hashes[1][0] = '\0';
  // An ini without keys makes ReadKeys use the fallback for each entry, so the fixed defaults
  // stand only in the key list.
  IniFile empty;
  ReadKeys(empty, "ToolSettings", ToolSettingsKeys());
  // The font sizes and player channels are keepPresent keys, so the read above left them at the 0
  // of the cleared structure. Assigned before the clearing, these values would be lost.
  ToolSet.ScriptEditorFontSize = 10;
  ToolSet.ScriptDebuggerFontSize = 11;
  const int32_t ch1[4] = {1, 0, 0, 0}, ch2[4] = {2, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    ToolSet.PlayerChannelsCAN1[i] = ch1[i];
    ToolSet.PlayerChannelsCAN2[i] = ch2[i];
  }
  Language = LANGUAGE_ENGLISH;
  UserSkills = 0;
  // Clearing the whole structure also empties Executable and Browser, which SetDirectoryDefaults
  // leaves alone.
  ToolDirs = ToolDirectories{};
  SetDirectoryDefaults();
  for (int32_t& c : HarmonizedColours) c = 0x400000FF;
  for (auto& r : RecentFiles) r[0] = '\0';
  StrCopyBounded(CANSimulatorConfig, "CANsimulatorConfig.csv", sizeof CANSimulatorConfig);
  CurrFileBeforeExec[0] = '\0';
}

// Must run while CurrentFileName still names the old file. Only the first replacement counts: when
// A is replaced by B and B by C, the field still holds A. If no file was current, the field stays
// empty and a later call can fill it.
void ToolSettings_NoteApplicationReplaced() {
  if (!CurrFileBeforeExec[0]) StrCopyBounded(CurrFileBeforeExec, CurrentFileName, sizeof CurrFileBeforeExec);
}

// Emptying the field also rearms ToolSettings_NoteApplicationReplaced, so the next replacement is
// recorded again.
void ToolSettings_ForgetReplacedFile() { CurrFileBeforeExec[0] = '\0'; }

namespace {
// Runs during static initialisation, before main. Language and UserSkills belong to another source
// file, but their initial values are constants, so they cannot be set again after this reset.
// Whatever the reset calls must not rely on objects of other source files that are constructed
// dynamically, since their order is not fixed.
struct ResetAtStart {
  ResetAtStart() { ToolSettings_Reset(); }
} g_resetAtStart;
}  // namespace

