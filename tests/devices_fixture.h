// The device tests start from the terminal reset; ticks and the messages the
// default reader has not read.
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
#include "terminal_fixture.h"

class DevicesTest : public TerminalTest {
 public:
  void SetUp() override {
    TerminalTest::SetUp();
    // The display's start polled the converter; a device test starts with
    // no conversion under way.
    TIM_AdcPollTimer = 0;
  }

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
