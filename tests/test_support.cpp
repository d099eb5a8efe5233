// Linked into every test program: sanitizer settings, so that a test run by
// hand behaves as under CTest, and the message ring open as the main window
// leaves it.
#include "shell/msg_log.h"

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
const bool g_ringOpen = [] {
  MsgQueue_Enable(true);
  return true;
}();
}  // namespace
