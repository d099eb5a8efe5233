// Linked into every test program: sanitizer settings, so that a test run by
// hand behaves as under CTest, the terminal's hooks installed as at the tool's
// start, the message ring open as the main window leaves it, and the system's
// tools first on the PATH.
#include <cstdlib>
#include <string>

#include "base/msg_log.h"
#include "runtime/appl_hooks.h"

extern "C" {
// Leaks inside Qt's and fontconfig's own caches; ours are reported.
const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libQt6Core.so\n"
         "leak:libdbus-1.so\n";
}
const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
}

namespace {
// The terminal's ranks reach each other as at the tool's start.
const bool g_hooksInstalled = [] {
  APPL_InstallHooks();
  return true;
}();

const bool g_ringOpen = [] {
  MsgQueue_Enable(true);
  return true;
}();

// The system's python3 and tools first: the Debian packages of the package list
// extend them; a python3 earlier on the PATH may lack them.
const bool g_systemToolsFirst = [] {
  const char* path = std::getenv("PATH");
  std::string value = std::string("/usr/bin:/bin") + (path && *path ? std::string(":") + path : std::string());
  setenv("PATH", value.c_str(), 1);
  return true;
}();
}  // namespace
