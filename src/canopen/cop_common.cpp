#include "canopen/cop_common.h"

#include <cstdlib>

#include "runtime/appl_startup.h"
#include "shell/msg_log.h"

void (*Cop_SoftCheckHook)(const char* caption, const char* text) = nullptr;

void Cop_SoftCheck(const char* text) {
  if (Cop_SoftCheckHook)
    Cop_SoftCheckHook("Assertion failed:", text);
  else
    trace("Assertion failed: %s", text);
}

void Cop_AssertFailed(const char* expression, const char* module, int line) {
  LogPrintf(250, "Assertion failed: %s, module %s of copstack, line %d", expression, module, line);
  std::abort();
}
