/*
 * Puts status texts, audio errors and bus statistics into global state and checks what the panel
 * hands on to a recording sink. The sink keeps each line as "source/level text", so one comparison
 * covers all three. Because the state is shared by the whole process, the fixture resets it before
 * and after each test.
 */
#include "shell/message_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "can/ucan.h"
#include "devices/audio.h"
#include "display/lcd/lcd_driver.h"
#include "base/msg_log.h"

namespace {
class Sink : public MessagePanelSink {
 public:
  std::vector<std::string> lines;
  std::string status;
  int32_t errorFrames = 0;
  void AppendMessageLine(int32_t source, int32_t level, const char* text) override {
    lines.push_back(std::to_string(source) + "/" + std::to_string(level) + " " + text);
  }
  void ShowStatusText(const char* text) override { status = text; }
  void ShowErrorFrameCount(int32_t n) override { errorFrames = n; }
};

class MessagePanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MsgLog_ResetModule();
    MsgPanel_Reset();
    MsgQueue_Enable(true);
    UCAN_BusStats = {};
  }
  void TearDown() override { SetUp(); }
};
}  // namespace

TEST_F(MessagePanelTest, StatusTextsOfTheDisplayAreShownInOrder) {
  SIM_PostStatusMessage(1, "first");
  SIM_PostStatusMessage(1, "second");
  Sink sink;
  MsgPanel_ShowStatusSlots(sink);
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"0/1 first", "0/1 second"}));
  EXPECT_EQ(sink.status, "second");
  MsgPanel.statusReserved = 1;
  SIM_PostStatusMessage(1, "third");
  MsgPanel_ShowStatusSlots(sink);
  EXPECT_EQ(sink.status, "second");  // a reserved status line stays
  EXPECT_EQ(sink.lines.size(), 3u);
}

TEST_F(MessagePanelTest, AudioErrorsAndErrorFramesAreReported) {
  AUDIO_SetPendingError("%s", "no device");
  MsgLogSwitch.showErrorFrames = 1;
  // The first value is the error count, the second the time that limits how often a line is
  // written.
  UCAN_BusStats = {5, 2000};
  Sink sink;
  MsgPanel_Drain(sink);
  EXPECT_EQ(sink.errorFrames, 5);
  // The CAN line comes first although the audio error was set earlier: the panel's own order
  // decides.
  EXPECT_EQ(sink.lines, (std::vector<std::string>{"4/3 Received CAN ERROR FRAMES (#5) !", "1/3 Audio error: no device"}));
  EXPECT_FALSE(AUDIO_ErrorPending());
  UCAN_BusStats = {9, 2500};  // within a second of frame time: the counter follows, no new line
  MsgPanel_Drain(sink);
  EXPECT_EQ(sink.errorFrames, 9);
  EXPECT_EQ(sink.lines.size(), 2u);
  // The last line was written at 2000. 2500 is only 500 later and stays quiet, 3100 is 1100 later
  // and reports again.
  UCAN_BusStats = {10, 3100};
  MsgPanel_Drain(sink);
  EXPECT_EQ(sink.lines.back(), "4/3 Received CAN ERROR FRAMES (#10) !");
}
