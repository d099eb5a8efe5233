// The Options and Help menus' commands that need no window.
#pragma once
#include <string>

// The page that tells about updates: the manufacturer's web site, then
// "xutwin2.htm?CompDate=YYYY-MM-DD" with the tool's build date.
std::string OptionsCmd_UpdatePageAddress();
// Opens the update page with the desktop; only a web address (http, https) is
// handed over. When it is not one or cannot be opened, a message box says where
// to look instead.
void OptionsCmd_CheckForUpdates();
// Forgets the file password remembered on this computer.
void OptionsCmd_ForgetRememberedPasswords();
