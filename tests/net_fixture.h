// Shared pieces of the network tests: a clean interpreter with the own address
// fixed to 127.0.0.1, expression evaluation and the message log.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_lines.h"
#include "platform/wsock.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "base/tool_settings.h"

struct EvalOutcome {
  int32_t type;
  int32_t value;
  int error;
};

inline bool Contains(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

class NetInterpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Interp_Reset();
    Eval_ResetModule();
    ToolSet.ShowIntprMessages = 1;
    WSock_ResetModule();
    static const uint8_t loopback[4] = {127, 0, 0, 1};
    WSock_InjectOwnAddress(loopback);
    DrainLog();
  }

  // Evaluates an expression as a display line does.
  static EvalOutcome Eval(const char* text) {
    Intp->ErrorCode = 0;
    Intp->ScanPtr = text;
    EvalOutcome o{};
    o.value = CalcSum(0);
    o.type = Intp->SumRes.Type;
    o.error = Intp->ErrorCode;
    return o;
  }
};
