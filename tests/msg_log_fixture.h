// Fixture of the message log's tests: the ring reset and enabled around each
// case; Take reads the oldest message.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/msg_log.h"

class MsgLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MsgLog_ResetModule();
    MsgQueue_Enable(true);
  }
  void TearDown() override { MsgLog_ResetModule(); }
  std::string Take(int32_t* source = nullptr, int32_t* level = nullptr) {
    char buf[300];
    if (!MsgQueue_Get(source, level, buf, sizeof buf)) return "<empty>";
    return buf;
  }
};
