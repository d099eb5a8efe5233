// Shared fixture of the interpreter tests: a clean interpreter and its
// neighbours' placeholders, and a helper that evaluates one expression.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "appl_test_hooks.h"
#include "log_lines.h"
#include "python_lines.h"
#include "terminal_fixture.h"
#include "canopen/cop_slave.h"
#include "devices/adc_beeper.h"
#include "devices/key_matrix.h"
#include "devices/file_system.h"
#include "devices/sys_services.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/script_bridge.h"
#include "runtime/sys_values.h"
#include "script/cli_script_context.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"

// A global script variable of the given type, declared through the script core.
inline ScriptVariable* DefineScriptGlobal(const char* name, uint32_t type) {
  ScriptContext* ctx = Script_HostContext();
  int32_t index = -1;
  ScriptVariable* v = Script_DefineGlobal(ctx, 0, name, &index);
  if (!v) return nullptr;
  Script_SetVariableType(ctx, v, type, index);
  Script_DefineSymbol(ctx, name, 0, index, 1, type);
  return v;
}

struct EvalOutcome {
  int32_t type;
  int32_t value;
  double number;
  std::string text;
  int error;
  std::string rest;
};

class InterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Interp_Reset();
    Eval_ResetModule();
    TestAppl_Clear();
    TestScript_Reset();
    SYS_ResetModule();
    KEY_ResetModule();
    ADC_ResetModule();
    COP_Mirror = CopNodeMirror{};
    DISP_ResetPageModule();
    LCD_Screen.width = 320;
    LCD_Screen.height = 240;
    DrainLog();
  }

  // Evaluates text with CalcSum; the outcome holds the sum register, its text and the rest.
  static EvalOutcome Eval(const char* text, uint8_t flags = 0) {
    Intp->ErrorCode = 0;
    Intp->ScanPtr = text;
    EvalOutcome o{};
    o.value = CalcSum(flags);
    o.type = Intp->SumRes.Type;
    o.number = Intp->SumRes.Value;
    if (VT_Code(o.type) == VT_STRING) o.text = Eval_SumText();
    o.error = Intp->ErrorCode;
    o.rest = Intp->ScanPtr;
    return o;
  }
};

// Output lines of a Python reference script in tests/runtime.
inline std::vector<std::string> PythonLines(const char* script, const char* mode) {
  return PythonScriptLines((std::string("tests/runtime/") + script).c_str(), mode);
}

inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  size_t start = 0, pos;
  while ((pos = line.find('\t', start)) != std::string::npos) {
    parts.push_back(line.substr(start, pos - start));
    start = pos + 1;
  }
  parts.push_back(line.substr(start));
  return parts;
}

// The rows of a mode of reference_interp.py split at tabs; a row without the
// given number of fields is reported and left out.
inline std::vector<std::vector<std::string>> ReferenceRows(const char* mode, size_t fields) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : PythonLines("reference_interp.py", mode)) {
    std::vector<std::string> f = SplitTabs(line);
    EXPECT_EQ(f.size(), fields) << line;
    if (f.size() == fields) rows.push_back(f);
  }
  EXPECT_FALSE(rows.empty()) << mode;
  return rows;
}
