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
#include "terminal_fixture.h"

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestScript_Reset();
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
  int Compile(const std::string& src) { return TestScript_Compile(src); }
  // Runs slices until the main flow ends, an error or a stop.
  int RunToEnd(int slices = 100000) {
    ctx()->goFlag = 1;
    return TestScript_Run(slices);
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
