/*
 * Keeps text values in an ini file, the key path naming the section and the value name the key.
 * Each read or write builds a fresh IniFile from the current path, so no value is cached here
 * between calls. The lock covers the path string, not the file access.
 */
#include "platform/user_store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ini_file.h"

namespace {
std::mutex g_storeLock;
std::string g_storePath;

std::string ValueKey(const char* valueName) { return (valueName && *valueName) ? valueName : "@"; }
}  // namespace

std::string UserConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/Korvo";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/Korvo";
}

bool MakeFolderPath(const std::string& folder) {
  // Makes each prefix in turn: "/a/b" gives "/a", then "/a/b". Starting at 1 skips a leading
  // slash.
  for (size_t pos = 1; pos <= folder.size(); ++pos) {
    if (pos < folder.size() && folder[pos] != '/') continue;
    std::string part = folder.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // EEXIST also comes for a plain file, so the type is checked at the end.
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void UserStore_SetPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_storeLock);
  g_storePath = path;
}

std::string UserStore_Path() {
  std::lock_guard<std::mutex> guard(g_storeLock);
  return g_storePath.empty() ? UserConfigFolder() + "/user-store.ini" : g_storePath;
}

int UserStore_ReadText(const char* keyPath, const char* valueName, char* out, int size) {
  if (!keyPath || !out || size <= 0) return 0;
  out[0] = '\0';
  IniFile store(UserStore_Path());
  if (!store.ValueExists(keyPath, ValueKey(valueName))) return 0;
  std::string v = store.ReadString(keyPath, ValueKey(valueName), "");
  // A value that does not fit is refused, not cut: size 4 takes "abc" but not "abcd".
  if (v.size() > size_t(size - 1)) return 0;
  std::memcpy(out, v.c_str(), v.size() + 1);
  return 1;
}

int UserStore_WriteText(const char* keyPath, const char* valueName, const char* text) {
  if (!keyPath) return 0;
  std::string path = UserStore_Path();
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolderPath(path.substr(0, slash))) return 0;
  IniFile store(path);
  store.WriteString(keyPath, ValueKey(valueName), text ? text : "");
  return store.UpdateFile() ? 1 : 0;
}
