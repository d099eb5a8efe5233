// The tool's settings file: loading and saving the sections the main window
// owns. Other modules read and write their own sections.
#pragma once
#include <string>

#include "base/tool_settings.h"

// The three values the entry needs before any window exists, each with its
// present value as default. A missing file changes nothing.
void ToolSettings_ReadEntryValues(const char* path);

// Loads the sections of the main window. The window's present geometry and
// switches come in through win and leave with the file's values (Left and Top
// clamped against DesktopRect).
void ToolSettings_Load(const char* path, MainWindowSettings& win);

// Reads section OpenSubWindows (defaults 0, 0, 1).
OpenSubWindowFlags ToolSettings_ReadOpenSubWindows(const char* path);

// Section SetupInfo at an activation of the main window: 1 when FirstRunOfVersion
// does not mark this version as started yet. When the tool may write its
// settings (HasAdminRights or DontCareAboutAdminPrivileges) the mark is written;
// a failed write is ignored.
int ToolSettings_CheckFirstRunOfVersion(const char* path);

// Saves the sections of the main window after the CAN layer's section. Returns
// 1 when the file was written; 0 with a reason in *error when it could not be.
int ToolSettings_Save(const char* path, const MainWindowSettings& win, const OpenSubWindowFlags& open,
                      std::string* error);
