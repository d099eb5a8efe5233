// Process-wide state of the shell that the entry, the main window and many
// other modules read.
#pragma once
#include <cstdint>

// The build date text: shown in the caption and compared with the stored
// disclaimer value.
extern const char* const BuildDateText;
// Major, minor, release and build of the tool.
extern const uint16_t ToolVersion[4];
// Mutex of the entry and its refusal box.
extern const char* const EntryMutexName;
extern const char* const EntryMutexCaption;
extern const char* const EntryMutexText;
// Per-user store key whose ShowDisclaimer subkey switches the disclaimer off.
extern const char* const ToolRegistryKey;
extern const char* const SettingsFileName;

// Start-up state (set by the entry).
extern char SettingsFilePath[4096];
// Language codes: the country's telephone code.
constexpr int32_t LANGUAGE_ENGLISH = 1;
constexpr int32_t LANGUAGE_FRENCH = 33;
constexpr int32_t LANGUAGE_SPANISH = 34;
constexpr int32_t LANGUAGE_GERMAN = 49;
extern int32_t Language;                      // LANGUAGE_ENGLISH, _GERMAN or _FRENCH
extern int32_t UserSkills;                    // 0 Novice, 1 Intermediate, 2 Expert
extern int32_t DontCareAboutAdminPrivileges;
struct DesktopRectangle {
  int32_t left, right, top, bottom;  // right and bottom inclusive
};
extern DesktopRectangle DesktopRect;
// 1 when the tool can write its settings folder (stands for administrator rights).
extern int32_t HasAdminRights;
extern int32_t DoNotSaveConfiguration;
extern int32_t DisclaimerShown;

// What the terminal reads of the tool: the main loop's busy count, the request
// to leave a waiting loop, the page walk in progress, the loaded file. The main
// window's own state words are toolbase/window_state.h's.
extern int32_t MainLoopBusyCount;
extern int32_t BreakRequest;
extern int32_t PageWalkActive;
extern char CurrentFileName[512];

// Keeps a window's top-left corner inside DesktopRect (x up to right - 24, y up
// to bottom - 12; the upper limit wins on a tiny desktop).
void ClampWindowPosition(int32_t& x, int32_t& y);

// The folder of the running executable (no trailing slash).
const char* ExecutableFolder();
// Full path of the running executable.
const char* ExecutablePath();

// Chooses the settings file: beside the executable when that folder is writable,
// else $XDG_CONFIG_HOME/Korvo. Sets SettingsFilePath and HasAdminRights.
void LocateSettingsFile();

// True when the stored disclaimer value equals the build date text exactly.
bool DisclaimerSwitchedOff();
// Writes the stored disclaimer value: BuildDateText switches it off, "0" on.
// 1 when it was stored.
int StoreDisclaimerValue(const char* text);

// Puts the state above back to its start values (tests).
void ToolState_Reset();
