// Shared fixture of the interpreter tests: a clean interpreter and its
// neighbours' placeholders, and a helper that evaluates one expression.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../python_lines.h"
#include "canopen/ph_w03.h"
#include "model/common_text.h"
#include "devices/adc_beeper.h"
#include "devices/key_matrix.h"
#include "devices/ph_w03.h"
#include "devices/sys_services.h"
#include "display/disp_page.h"
#include "display/lcd_driver.h"
#include "display/ph_w03.h"
#include "model/ph_w03.h"
#include "runtime/interp_eval.h"
#include "runtime/interp_scan.h"
#include "runtime/ph_w03.h"
#include "script/ph_w03.h"

using namespace ScriptPh;  // script symbols through the stand-ins for now

struct EvalOutcome {
  int32_t type;
  int32_t value;
  double number;
  std::string text;
  int error;
  std::string rest;
};

inline std::vector<std::string> DrainLog() {
  std::vector<std::string> lines;
  int32_t source, level;
  char text[300];
  while (MsgQueue_Get(&source, &level, text, sizeof text)) lines.push_back(text);
  return lines;
}

class InterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Interp_Reset();
    Eval_ResetModule();
    ModelPh_Clear();
    ScriptPh_Clear();
    RuntimePh = RuntimePhState{};
    DevicePh = DevicePhState{};
    SYS_ResetModule();
    KEY_ResetModule();
    ADC_ResetModule();
    CanopenPh = CanopenPhState{};
    DisplayPh = DisplayPhState{};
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
