// The per-user store that stands for the registry values of the current user: a
// small settings file under $XDG_CONFIG_HOME/Korvo (or ~/.config/Korvo). A key path
// ("Software\Korvo\...") is a section, a value name a key; "@" is the default value.
#pragma once
#include <string>

// The store file; tests point it elsewhere. An empty path restores the default.
void UserStore_SetPath(const std::string& path);
std::string UserStore_Path();

// Copies the value into out (size bytes). Returns 1, or 0 when the value is missing
// or does not fit into size - 1 characters.
int UserStore_ReadText(const char* keyPath, const char* valueName, char* out, int size);
// Returns 1 when the value was stored in the file.
int UserStore_WriteText(const char* keyPath, const char* valueName, const char* text);

// $XDG_CONFIG_HOME/Korvo, or ~/.config/Korvo (no trailing slash).
std::string UserConfigFolder();
// Creates a folder and its parents with mode 0700; true when it exists afterwards.
bool MakeFolderPath(const std::string& folder);
