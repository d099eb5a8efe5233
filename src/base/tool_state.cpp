/*
 * Holds the start values of process-wide variables and finds the program's path, its folder and
 * the settings file. Each of these steps builds on the one before. Path and folder are cached in
 * static buffers on first use, so the returned pointers stay valid for the whole run.
 */
#include "base/tool_state.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "base/common_text.h"
#include "platform/user_store.h"

const char* const BuildDateText = "Jan 22 2020";
const uint16_t ToolVersion[4] = {1, 1, 3, 1};
const char* const EntryMutexName = "KorvoPanelwright";
const char* const EntryMutexCaption = "PROBLEM : Mutex \"KorvoPanelwright\" already in use.";
const char* const EntryMutexText =
    "Most likely, the Panelwright is already running !\r\nIf not, please reboot the system and try again.\r\n\r\n"
    "Vermutlich wurde das Panelwright bereits gestartet !\r\nFalls nicht, System neu starten und nochmal "
    "versuchen.\r\n\r\n";
const char* const ToolRegistryKey = "Software\\Korvo\\CANopen Panelwright 2";
const char* const SettingsFileName = "Korvo_CANopenTerminalPanelwright.ini";

char SettingsFilePath[4096] = "";
int32_t Language = LANGUAGE_ENGLISH;
int32_t UserSkills = 0;
int32_t DontCareAboutAdminPrivileges = 0;
// The edges are inclusive, so these start values describe 1024 by 768 pixels.
DesktopRectangle DesktopRect = {0, 1023, 0, 767};
int32_t HasAdminRights = 0;
int32_t DoNotSaveConfiguration = 0;
int32_t DisclaimerShown = 0;

int32_t MainLoopBusyCount = 0;
int32_t BreakRequest = 0;
int32_t PageWalkActive = 0;
char CurrentFileName[512] = "";

// With the start rectangle, x ends up in 0 to 999 and y in 0 to 755, so a corner of the window
// stays within reach.
void ClampWindowPosition(int32_t& x, int32_t& y) {
  if (x < DesktopRect.left) x = DesktopRect.left;
  if (x > DesktopRect.right - 24) x = DesktopRect.right - 24;
  if (y < DesktopRect.top) y = DesktopRect.top;
  if (y > DesktopRect.bottom - 12) y = DesktopRect.bottom - 12;
}

const char* ExecutablePath() {
  // The program's path, read once: it does not change while the process runs.
  static char path[PATH_MAX] = "";
  if (!path[0]) {
    // readlink writes no terminator, so one byte is held back for it. On failure n is -1, the path
    // stays empty and the next call tries again.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
  }
  return path;
}

const char* ExecutableFolder() {
  // The program's folder, found once: it does not change while the process runs.
  static char folder[PATH_MAX] = "";
  if (!folder[0]) {
    StrCopyBounded(folder, ExecutablePath(), sizeof folder);
    char* slash = std::strrchr(folder, '/');
    // For a path such as /app, cutting at the slash would leave an empty text, so "." is used
    // instead, as it is when there is no slash.
    if (slash && slash != folder) *slash = '\0';
    else StrCopyBounded(folder, ".", sizeof folder);
  }
  return folder;
}

void LocateSettingsFile() {
  std::string folder = ExecutableFolder();
  // This tests the folder, not a settings file that may already be in it.
  HasAdminRights = access(folder.c_str(), W_OK) == 0 ? 1 : 0;
  if (!HasAdminRights) {
    std::string user = UserConfigFolder();
    if (MakeFolderPath(user) && access(user.c_str(), W_OK) == 0) {
      folder = user;
      HasAdminRights = 1;  // the settings can be written there
    }
  }
  // If neither folder is writable, the path still points beside the program and HasAdminRights
  // stays 0.
  std::string path = folder + "/" + SettingsFileName;
  StrCopyBounded(SettingsFilePath, path.c_str(), sizeof SettingsFilePath);
}

bool DisclaimerSwitchedOff() {
  char value[64];
  std::string key = std::string(ToolRegistryKey) + "\\ShowDisclaimer";
  // A value stored with another build date does not match, so a changed date brings the disclaimer
  // back.
  return UserStore_ReadText(key.c_str(), "", value, sizeof value) && std::strcmp(value, BuildDateText) == 0;
}

int StoreDisclaimerValue(const char* text) {
  std::string key = std::string(ToolRegistryKey) + "\\ShowDisclaimer";
  return UserStore_WriteText(key.c_str(), "", text ? text : "0");
}

// SettingsFilePath, DesktopRect and HasAdminRights keep their values.
void ToolState_Reset() {
  Language = LANGUAGE_ENGLISH;
  UserSkills = 0;
  DontCareAboutAdminPrivileges = 0;
  DoNotSaveConfiguration = 0;
  DisclaimerShown = 0;
  MainLoopBusyCount = 0;
  BreakRequest = 0;
  PageWalkActive = 0;
  CurrentFileName[0] = '\0';
}
