// The runtime's calls as the lower ranks make them: without the runtime's
// functions each answers its safe default; installed, each reaches its owner.
#include <gtest/gtest.h>

#include "model/appl_calls.h"

namespace {

class ApplCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = APPL_Calls;
    APPL_Calls = ApplCalls{};
  }
  void TearDown() override { APPL_Calls = saved_; }
  ApplCalls saved_{};
};

TEST_F(ApplCallsTest, WithoutTheRuntimeEachCallAnswersItsSafeDefault) {
  // Waiting loops end: nothing pumped, no transfer context, no confirmation.
  EXPECT_EQ(APPL_ProcessMessages(0), 0);
  EXPECT_EQ(APPL_ShellTransfer(), nullptr);
  EXPECT_FALSE(APPL_AskAreYouSure("Sure?"));
  EXPECT_EQ(HandleEvent(nullptr, nullptr, nullptr, 0, EVK_OTHER, 0), 0);
  EXPECT_EQ(APPL_LoadPages(0, "missing", nullptr, 0), 0);
  EXPECT_EQ(APPL_ReadMappedVar(1), 0);
  EXPECT_EQ(APPL_AssignVarComponent(1, 0, 1, "", 0.0, 5), 0);
  // The script's handlers are not ready (as outside run mode 1).
  EXPECT_NE(APPL_EventHandlerReadiness(), 0);
  // A script name fails as without a compiled script, and leaves no stale result.
  char text[8] = "stale";
  int32_t type = 7;
  uint32_t value = 0;
  const char* cursor = "script.x";
  EXPECT_NE(CalcScriptComponent(&cursor, text, sizeof text, &type, &value), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(type, 0);
  // The void calls do nothing.
  APPL_PollCommunication(0);
  APPL_DelayWithUpdates(1000);
  APPL_Clear(1);
}

TEST_F(ApplCallsTest, InstalledCallsReachTheirOwnerWithTheirArguments) {
  static int32_t seen[6];
  APPL_Calls.handleEvent = [](const SysMessage*, ScriptSymbol*, const ScriptValueSlot*, int queueIfBusy, int32_t kind,
                              int32_t count) -> int32_t {
    seen[0] = queueIfBusy, seen[1] = kind, seen[2] = count;
    return 1;
  };
  APPL_Calls.startBeep = [](int32_t frequency, int32_t duration, int32_t volume, int32_t, int32_t) {
    seen[3] = frequency, seen[4] = duration, seen[5] = volume;
  };
  EXPECT_EQ(HandleEvent(nullptr, nullptr, nullptr, 1, EVK_GESTURE, 3), 1);
  APPL_StartBeep(440, 5, 80, 0, 0);
  const int32_t expected[6] = {1, EVK_GESTURE, 3, 440, 5, 80};
  for (int i = 0; i < 6; i++) EXPECT_EQ(seen[i], expected[i]) << i;
}

}  // namespace
