// Puts the simulated devices and the clock into their program-start state.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "devices/adc_beeper.h"
#include "devices/key_matrix.h"
#include "devices/msg_queue.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "platform/clock.h"
#include "base/tool_state.h"

class DevicesTest : public ::testing::Test {
 public:
  void SetUp() override {
    Clock_SetManual(true);
    TIM_ResetModule();
    SYS_ResetModule();
    MSG_ResetModule();
    KEY_ResetModule();
    ADC_ResetModule();
    BreakRequest = 0;
  }
  void TearDown() override { Clock_SetManual(false); }

  // n system ticks, 10 ms of clock time each.
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Clock_AdvanceMs(10);
      TIM_SystemTick();
    }
  }

  // Every message the default reader has not read yet.
  static std::vector<SysMessage> Drain() {
    std::vector<SysMessage> out;
    while (SysMessage* m = MSG_Get(nullptr, 0, 0)) out.push_back(*m);
    return out;
  }
};
