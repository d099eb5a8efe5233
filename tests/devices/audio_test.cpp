// The sound-card rings, the two threads on the null and the WAV-file back-ends,
// and the error texts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "python_lines.h"
#include "audio_fixture.h"
#include "devices/audio.h"
#include "runtime/display_vars.h"
#include "script/daq.h"
#include "shell/message_panel.h"
#include "base/msg_log.h"

namespace {

TEST_F(AudioTest, RingEdgeCases) {
  std::vector<uint8_t> bytes(32768, 200);
  EXPECT_EQ(AUDIO_OutRingFree(), 32767) << "an inactive ring is free";
  // A block is taken whole or not at all: this refused write leaves all 32767 places for the next
  // one.
  EXPECT_EQ(AUDIO_OutRingWrite8(bytes.data(), 32768), 0) << "at most 32767 fit";
  EXPECT_EQ(AUDIO_OutRingWrite8(nullptr, 1), 0);
  EXPECT_EQ(AUDIO_OutRingWrite8(bytes.data(), 32767), 1);
  EXPECT_EQ(AUDIO_OutRingFree(), 0);
  EXPECT_EQ(AUDIO_OutRingWrite8(bytes.data(), 1), 0) << "full";
  EXPECT_EQ(AUDIO_OutPending(), 32767);
  AUDIO_OutRingReset();
  EXPECT_EQ(AUDIO_OutRingFree(), 32767) << "a reset empties the ring for the writer at once";
  EXPECT_EQ(AUDIO_OutPending(), 0);
  AUDIO_OutRingStop();
  EXPECT_EQ(AUDIO_OutPending(), 0);

  // Rates above 22050 are lowered to it, and 0 is refused and keeps the rate from the row before.
  // Input and output share one rate, so the order of the rows matters.
  struct {
    int32_t rate, result, after;
  } rates[] = {{44100, 1, 22050}, {0, 0, 22050}, {8000, 1, 8000}, {22050, 1, 22050}};
  for (const auto& r : rates) {
    EXPECT_EQ(AUDIO_SetSampleRate(r.rate), r.result) << r.rate;
    EXPECT_EQ(AUDIO_OutputRate(), r.after) << r.rate;
    EXPECT_EQ(AUDIO_InputRate(), r.after) << r.rate;
  }

  const int16_t in[] = {-32768, 0, 32767, -1, 256, -32767};
  EXPECT_EQ(AUDIO_InRingPut(in, 6), 0) << "nothing is captured while capture is off";
  AUDIO_EnableInputCapture();
  EXPECT_EQ(AUDIO_InRingPut(in, 6), 6);
  EXPECT_EQ(AUDIO_InRingCount(), 6);
  EXPECT_EQ(AUDIO_InRingRead8(nullptr, 6), 0);
  uint8_t out[8] = {};
  EXPECT_EQ(AUDIO_InRingRead8(out, 8), 6) << "no more than wait";
  // Each sample becomes (v + 32767) / 256, cut toward zero: 0 gives 127, 256 gives 33023 / 256 =
  // 128, and -32768 gives -1 / 256 = 0.
  const uint8_t expected[] = {0, 127, 255, 127, 128, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << in[i];
  EXPECT_EQ(AUDIO_InRingCount(), 0);

  std::vector<int16_t> many(40000, 5);
  // Capture is still on and the ring was just emptied, so 32767 samples are stored and 7233 are
  // lost.
  EXPECT_EQ(AUDIO_InRingPut(many.data(), 40000), 32767) << "a full ring drops the rest";
}

TEST_F(AudioTest, ErrorTexts) {
  EXPECT_STREQ(AUDIO_ErrorText(0), "no error");
  EXPECT_STREQ(AUDIO_ErrorText(20), "driver does not call DriverCallback");
  EXPECT_STREQ(AUDIO_ErrorText(2114), "timed out waiting for input buffers");
  EXPECT_STREQ(AUDIO_ErrorText(2118), "timed out waiting for output buffers");
  EXPECT_STREQ(AUDIO_ErrorText(99999), "unknown error #99999");
  // The system's wording can differ between machines, so the test only rules out the fallback
  // text.
  EXPECT_STRNE(AUDIO_ErrorText(13), "unknown error #13") << "a system code has the system's text";
  AUDIO_SetPendingError("first %d", 1);
  AUDIO_SetPendingError("second");
  char text[300];
  ASSERT_TRUE(AUDIO_TakePendingError(text, sizeof text));
  EXPECT_STREQ(text, "first 1") << "a pending text is not overwritten";
  // Taking the text clears it, and the second text was dropped, not queued.
  EXPECT_FALSE(AUDIO_TakePendingError(text, sizeof text));
}

TEST_F(AudioTest, NullBackendEndsTheOutputThreadOnTheFirstSamples) {
  AUDIO_SetBackend(AUDIO_NullBackend());
  ASSERT_TRUE(AUDIO_W32_StartThreads());
  // Exit code 3 is a device that did not open; a thread that is told to stop ends with 2. The
  // input thread opens its device at once, the output thread only when samples wait.
  ASSERT_TRUE(WaitFor([] { return AUDIO_InputThreadExitCode() == 3; })) << "no input either";
  EXPECT_FALSE(AUDIO_ErrorPending()) << "no sound card is no open error";
  EXPECT_EQ(AUDIO_OutputThreadExitCode(), 0) << "the output waits for samples";
  const uint8_t block[100] = {};
  AUDIO_OutRingWrite8(block, 100);
  ASSERT_TRUE(WaitFor([] { return AUDIO_OutputThreadExitCode() == 3; }));
  // The messages panel reports the thread's exit text as an audio error.
  struct Lines : MessagePanelSink {
    std::vector<std::string> lines;
    void AppendMessageLine(int32_t, int32_t, const char* text) override { lines.push_back(text); }
    void ShowStatusText(const char*) override {}
  } panel;
  MsgLog_ResetModule();
  MsgPanel_Reset();
  MsgQueue_Enable(true);
  // Draining the panel also takes the pending audio error, which is why none is pending
  // afterwards.
  MsgPanel_Drain(panel);
  ASSERT_EQ(panel.lines.size(), 1u);
  EXPECT_EQ(panel.lines[0], "Audio error: AUDIO_W32_OutOpen() failed; exiting output thread .");
  EXPECT_FALSE(AUDIO_ErrorPending());
  // Stopping succeeds even though both threads have already ended by themselves.
  EXPECT_TRUE(AUDIO_W32_StopThreads());
}

TEST_F(AudioTest, LoopedBlockPlaysUntilStoppedAndAStopIsQuick) {
  const std::string out = TempPath("loop.wav");
  AUDIO_SetBackend(AUDIO_WavFileBackend(out.c_str(), nullptr));
  uint8_t block[100];
  for (int i = 0; i < 100; ++i) block[i] = uint8_t(i * 2);
  ASSERT_TRUE(AUDIO_OutRingLoop8(block, 100));
  ASSERT_TRUE(AUDIO_W32_StartThreads());
  Clock_AdvanceMs(1000);
  // One second on the manual clock is 11025 samples at the default rate, far more than one pass of
  // the block.
  ASSERT_TRUE(WaitFor([&] { return PlayedSamples(out) >= 11025; }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(AUDIO_W32_StopThreads());
  // A looped block never runs dry, so a stop that waited for an empty ring would not return.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(AUDIO_OutputThreadExitCode(), 2);
  EXPECT_EQ(AUDIO_InputThreadExitCode(), 2);
  auto samples = PythonScriptLines("tests/devices/wav_tool.py", ("samples " + out + " 120").c_str());
  ASSERT_EQ(samples.size(), 1u) << (samples.empty() ? "" : samples[0]);
  std::string expected;
  // 120 values cover the seam: sample 100 has to be block[0] again, -32768, and sample 101 is 2 x
  // 256 - 32768 = -32256.
  for (int i = 0; i < 120; ++i) expected += (i ? " " : "") + std::to_string(block[i % 100] * 256 - 32768);
  EXPECT_EQ(samples[0], expected) << "the block again and again, each byte x 256 - 32768";
}

TEST_F(AudioTest, InputThreadFillsTheRingFromTheCaptureFile) {
  const std::string dir = TempPath("");
  ASSERT_FALSE(PythonScriptLines("tests/devices/wav_tool.py", ("fixtures " + dir + " && echo ok").c_str()).empty());
  AUDIO_SetBackend(AUDIO_WavFileBackend(nullptr, (dir + "/mono8_11025.wav").c_str()));
  // Capture is switched on before the threads start, because the ring refuses blocks while it is
  // off.
  AUDIO_EnableInputCapture();
  Daq_Init();
  DaqAnalogInputChannel[8] = 2;  // the microphone feeds DAQ channel 2
  ASSERT_TRUE(AUDIO_W32_StartThreads());
  // Half a second is 5512 samples, enough for one whole block of 4096.
  Clock_AdvanceMs(500);
  ASSERT_TRUE(WaitFor([] { return AUDIO_InRingCount() >= 4096; }));
  uint8_t got[16];
  // The fixture's bytes rise by 7, and the way back loses one step: byte 21 plays as -27392, and
  // 5375 / 256 is cut to 20. Byte 0 stays 0.
  ASSERT_EQ(AUDIO_InRingRead8(got, 16), 16);
  // Byte b plays as b x 256 - 32768 and reads back as (v + 32767) / 256.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(got[i], i == 0 ? 0 : i * 7 - 1) << i;
  // The input thread also writes the DAQ rings, so their counters are compared after it has ended.
  EXPECT_TRUE(AUDIO_W32_StopThreads());
  EXPECT_GT(DaqRings[2].written.load(), 0u) << "the block went to the microphone's channel too";
  EXPECT_EQ(DaqRings[3].written.load(), 0u);
  // The assignment is global; left in place, it would feed the microphone into channel 2 in later
  // tests.
  DaqAnalogInputChannel[8] = -1;
  Daq_Init();
}

}  // namespace
