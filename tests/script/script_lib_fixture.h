// Fixture of the script library tests on the running terminal: two pages, the
// display engine on the first, a script compiled and run to its end, and the
// code a statement compiles to.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "appl_fixture.h"
#include "appl_test_hooks.h"
#include "project/tool_module.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_vm.h"
#include "script/script_disp.h"
#include "script/script_sys.h"

using Bytes = std::vector<uint8_t>;

class ScriptLibrariesTest : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    ScriptSys_ResetModule();
    Script_DisplayPaused = 0;
    MakePage(0, "Main");
    MakePage(1, "Second");
    general_settings.nr_display_pages = 2;
    EnterPage(0);
    user_settings.nv_changed = 0;
    ApplicationModified = 0;
  }
  void TearDown() override {
    ApplicationModified = 0;
    ApplTest::TearDown();
  }
  // Compiles and runs the script to its end in run mode 1; the error code.
  int Run(const char* source) {
    CompileScript(source);
    APPL_RunMode = 1;
    TestScript_Run(100);
    return Script_Host()->errorCode;
  }
  static int CompileError(const char* source) {
    ResetScript();
    return TestScript_Compile(source);
  }
  // The code between the end of the declarations and end_script.
  static Bytes Code(const char* statement) {
    std::string source = std::string("var\nint a;\nendvar\n") + statement + "\nend_script\n";
    ResetScript();
    ScriptContext* ctx = Script_HostContext();
    EXPECT_EQ(TestScript_Compile(source), 0) << statement << ": " << ctx->errorText;
    const uint8_t* code = Script_CodeArea();
    int32_t start = 0;
    while (start < ctx->codeLength && code[start] != 0x09 && (code[start] == 0xCC || code[start] == 0x02))
      start += 1 + Script_InstructionOperandLength(code + start);
    return Bytes(code + start, code + ctx->codeLength - 1);  // without end_script
  }
  static int32_t Global(const char* name) { return ScriptInt(name); }
  static double Real(const char* name) {
    EXPECT_NE(Script_FindVariable(Script_HostContext(), 0, name), nullptr) << name;
    return TestScript_Real(name);
  }
  static std::string Text(const char* name) {
    EXPECT_NE(Script_FindVariable(Script_HostContext(), 0, name), nullptr) << name;
    return TestScript_Text(name);
  }
};
