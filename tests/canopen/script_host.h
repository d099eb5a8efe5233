// The terminal's script host back to an empty runtime, and a source compiled
// into it, ready to run.
#pragma once
#include <cstring>

#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"

inline void ScriptTest_Reset() {
  Script_SetPersistenceMarker(0);
  Script_HostContext()->depth = 0;
  Script_ResetRuntime();
  *Script_HostContext() = ScriptContext{};
  Script_Host()->errorCode = 0;
}

// The compiler's error code (0: compiled, the main flow may run).
inline int ScriptTest_Compile(const char* source) {
  ScriptTest_Reset();
  ScriptContext* ctx = Script_HostContext();
  const int r = Script_Compile(Script_Host(), ctx, source, nullptr, 2, int(std::strlen(source)));
  ctx->goFlag = 1;
  return r;
}
