// Linked into every benchmark: the terminal's hooks installed as at the tool's start.
#include "runtime/appl_hooks.h"

namespace {
const bool g_hooksInstalled = [] {
  APPL_InstallHooks();
  return true;
}();
}  // namespace
