// Resets the script runtime to a clean, full reset before each test.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "script/cli_script_context.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/msg_log.h"

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Script_SetPersistenceMarker(0);
    ScriptContext* c = Script_HostContext();
    c->depth = 0;
    Script_ResetRuntime();
    ScriptHost* h = Script_Host();
    h->errorCode = 0;
    h->errorLine = 0;
    h->source = nullptr;
    h->defaultEncoding = 2;
    c->running = 0;
    c->currentLine = 1;
    c->compilePass = 0;
    c->skipFlags = 0;
    c->strict = 0;
    c->codeLength = 0;
    c->constBlockCount = 0;
    c->codeStart = Script_CodeAddr();
    c->pc = c->codeStart;
    c->errorText[0] = 0;
    Script_ClearSymbols();
    for (int i = 0; i < SCRIPT_MAX_LINES; ++i) Script_LineTable()[i] = {0, 0, 0, -1};
    DrainLog();
  }
  static void DrainLog() {
    int32_t s, l;
    char t[300];
    while (MsgQueue_Get(&s, &l, t, sizeof t)) {
    }
  }
  // Every message logged since the last call, one per line.
  static std::string Log() {
    std::string all;
    int32_t s, l;
    char t[300];
    while (MsgQueue_Get(&s, &l, t, sizeof t)) {
      all += t;
      all += '\n';
    }
    return all;
  }
  ScriptHost* host() { return Script_Host(); }
  ScriptContext* ctx() { return Script_HostContext(); }
};

// Compiles whole scripts and runs them on the fast path; reads globals back.
class ScriptRunTest : public ScriptTest {
 protected:
  int Compile(const std::string& src) {
    return Script_Compile(host(), ctx(), src.c_str(), nullptr, 2, int(src.size()));
  }
  // Runs slices until the main flow ends, an error or a stop.
  int RunToEnd(int slices = 100000) {
    ctx()->goFlag = 1;
    for (int i = 0; i < slices; ++i) {
      int r = Script_RunSlice(host(), 500, 1);
      if (r || ctx()->run.mainEnded || ctx()->stopRequested) return r;
    }
    return -1;
  }
  int32_t Int(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    EXPECT_NE(v, nullptr) << name;
    return v ? Script_ValueToInt(&v->value) : 0;
  }
  std::string Text(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    const char* t = v ? Script_TextOf(&v->value) : nullptr;
    return t ? t : "";
  }
};
