// The DAQ rings: periods from the sample rate, reading by time and interval,
// time queries, the sound card's resampled blocks and a writer thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "daq_ramp.h"
#include "devices/daq.h"
#include "model/appl_data.h"

namespace {

constexpr uint32_t kT0 = kDaqT0;

class DaqSampler : public ::testing::Test {
 protected:
  // The rate has to be set before Daq_Init, which derives the period of every channel from it.
  // 1000 samples per second give 0.001 s, or 40 ticks.
  void SetUp() override {
    general_settings.DAQ_samples_per_second = 1000;
    Daq_Init();
  }
  static uint32_t Bits(float f) { return DaqFloatBits(f); }
  static void FillRamp(int channel, int n) { DaqFillRamp(channel, n); }
};

TEST_F(DaqSampler, PeriodComesFromTheSampleRate) {
  // 0, negative rates and 100000 fall back to 1 kHz, while 99999 is still accepted. Ticks are
  // 1/40000 s and rounded: 0.002 s is 80 ticks, but 1/99999 s is 0.4 and becomes 0.
  const struct {
    int32_t rate;
    float period;
  } cases[] = {{0, 0.001f}, {100000, 0.001f}, {500, 0.002f}, {99999, 1.0f / 99999}, {-3, 0.001f}};
  for (const auto& c : cases) {
    general_settings.DAQ_samples_per_second = c.rate;
    Daq_Init();
    for (int ch = 0; ch < DAQ_CHANNELS; ++ch) EXPECT_FLOAT_EQ(Daq_GetPeriod(ch), c.period) << c.rate;
    EXPECT_EQ(Daq_GetPeriodTicks(0), int32_t(c.period * 40000 + 0.5f)) << c.rate;
  }
  Daq_SetSamplePeriod(3, 0.01f);
  Daq_SetSamplePeriod(8, 5.0f);  // ignored
  EXPECT_EQ(Daq_GetPeriodTicks(3), 400);
  EXPECT_EQ(Daq_GetPeriodTicks(9), Daq_GetPeriodTicks(0));  // beyond 7 reads channel 0
}

TEST_F(DaqSampler, ReadsTheOldestOrNewestSpanAndResamples) {
  FillRamp(0, 100);  // 1 kHz
  struct Case {
    int n, flags;
    float x;
    float first, last;
    int expected;
  };
  // An interval of 0 returns the samples as stored. With samples 0.001 s apart, 0.002 s gives 1,
  // 3, 5, 7, 9 and 0.0005 s gives 1, 1, 2, 2, 3, 3.
  const Case cases[] = {
      {10, 0, 0.0f, 1, 10, 10},                        // the 10 oldest
      {10, DAQ_RD_NEWEST, 0.0f, 91, 100, 10},          // the 10 newest
      {10, DAQ_RD_NEWEST, 0.001f, 91, 100, 10},        // the channel's own interval is native
      {5, 0, 0.002f, 1, 9, 5},                         // every second sample
      {6, 0, 0.0005f, 1, 3, 6},                        // each sample held twice
      {200, 0, 0.0f, 1, 100, 100},                     // fewer than asked
  };
  for (const Case& c : cases) {
    // The ramp starts at 1, so a place that was not written shows up as -1.
    std::vector<float> v(size_t(c.n), -1.0f);
    int status = 0;
    uint32_t time = 0;
    const int got = Daq_ReadChannel(0, c.n, 0, &status, &time, c.flags, DAQ_TYPE_FLOAT, v.data(), c.x);
    ASSERT_EQ(got, c.expected) << c.n << " " << c.x;
    EXPECT_FLOAT_EQ(v[0], c.first) << c.n << " " << c.x;
    EXPECT_FLOAT_EQ(v[size_t(got - 1)], c.last) << c.n << " " << c.x;
  }
  int32_t ints[3] = {};
  ASSERT_EQ(Daq_ReadChannel(0, 3, 0, nullptr, nullptr, 0, DAQ_TYPE_INT, ints, 0.0f), 3);
  EXPECT_EQ(ints[2], 3);
  // consecutive reads by the returned time neither skip nor repeat a sample
  float a[4], b[4];
  // Start time 0 begins at the oldest sample. The returned time goes into the next call, so the
  // first read gives 1 to 4 and the second starts at 5.
  uint32_t next = 0;
  Daq_ReadChannel(0, 4, 0, nullptr, &next, 0, DAQ_TYPE_FLOAT, a, 0.0f);
  Daq_ReadChannel(0, 4, next, nullptr, &next, 0, DAQ_TYPE_FLOAT, b, 0.0f);
  EXPECT_FLOAT_EQ(b[0], a[3] + 1.0f);
  // waiting reads return nothing until the whole span is there
  int status = 0;
  uint32_t time = 0;
  float w[200];
  // Only 100 samples are stored, so a waiting read of 150 returns 0, where the plain read of 200
  // above returned the 100 it had.
  EXPECT_EQ(Daq_ReadChannel(0, 150, 0, &status, &time, DAQ_RD_WAIT, DAQ_TYPE_FLOAT, w, 0.0f), 0);
  EXPECT_EQ(status & (DAQ_ST_FEWER | DAQ_ST_WAIT_OLDEST), DAQ_ST_FEWER | DAQ_ST_WAIT_OLDEST);
  EXPECT_EQ(time, Daq_OldestSampleTime(&DaqRings[0]));
  EXPECT_EQ(Daq_ReadChannel(8, 1, 0, nullptr, nullptr, 0, DAQ_TYPE_FLOAT, w, 0.0f), 0);
  EXPECT_EQ(Daq_ReadChannel(1, 1, 0, nullptr, nullptr, 0, DAQ_TYPE_FLOAT, w, 0.0f), 0);  // empty
}

TEST_F(DaqSampler, TimeQueriesOfARing) {
  FillRamp(2, 10);
  const DaqRing* r = &DaqRings[2];
  uint32_t index = 0, count = 0, head = 0;
  Daq_Snapshot(r, &index, &count, &head);
  EXPECT_EQ(index, 10u);
  EXPECT_EQ(count, 10u);
  // The head is the time of the newest sample, 1000360.
  EXPECT_EQ(head, kT0 + 9 * 40);
  // Ten samples of 40 ticks reach back 400, to 999960, one period before the time given for the
  // first sample.
  EXPECT_EQ(Daq_OldestSampleTime(r), head - 400);
  EXPECT_EQ(Daq_SampleTimeAt(r, 5), head - 5 * 40);
  // 0 means that there is no such sample, which is why the ramp's times stay well away from 0.
  EXPECT_EQ(Daq_SampleTimeAt(r, 100), 0u);  // more than the count back
  EXPECT_EQ(Daq_IndexAtTime(r, head - 3 * 40), 7u);
  // A time before the oldest sample gives the ring size, which is not a valid index.
  EXPECT_EQ(Daq_IndexAtTime(r, head - 50 * 40), uint32_t(DAQ_RING_SAMPLES));
}

TEST_F(DaqSampler, SoundBlocksAreResampledToThePeriod) {
  std::vector<int16_t> block(400);
  for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(i);
  Daq_SetSamplePeriod(1, 0.001f);
  // 400 inputs of 0.0005 s last 0.2 s: 200 samples at 0.001 s and 800 at 0.00025 s. The checks
  // leave a little room at the block's ends.
  Daq_StoreSamples(1, block.data(), 400, 0.0005f, 0.0f, kT0);   // two inputs per sample: means
  Daq_SetSamplePeriod(2, 0.00025f);
  Daq_StoreSamples(2, block.data(), 400, 0.0005f, 0.0f, kT0);   // each input twice
  EXPECT_NEAR(Daq_ReadableCount(&DaqRings[1]), 200, 1);
  EXPECT_NEAR(Daq_ReadableCount(&DaqRings[2]), 800, 2);
  int32_t v[6];
  ASSERT_EQ(Daq_ReadChannel(1, 3, 0, nullptr, nullptr, DAQ_RD_NEWEST, DAQ_TYPE_INT, v, 0.0f), 3);
  // Inputs 0 and 1 give 0.5, inputs 2 and 3 give 2.5, and so on; the step stays 2 after conversion
  // to integers.
  EXPECT_EQ(v[2] - v[1], 2);  // means of two consecutive inputs step by two
  ASSERT_EQ(Daq_ReadChannel(2, 6, 0, nullptr, nullptr, DAQ_RD_NEWEST, DAQ_TYPE_INT, v, 0.0f), 6);
  EXPECT_EQ(v[0], v[1]);
  EXPECT_EQ(v[2], v[3]);
  EXPECT_EQ(v[2] - v[0], 1);
  Daq_SetSamplePeriod(3, 0.0f);
  Daq_StoreSamples(3, block.data(), 400, 0.0005f, 0.0f, kT0);  // no period: nothing
  EXPECT_EQ(Daq_ReadableCount(&DaqRings[3]), 0);
}

TEST_F(DaqSampler, AThreadFeedsRampsAndReadersSeeOnlyWholeSlices) {
  Daq_SetSamplePeriod(0, 0.000125f);  // 8 kHz, 5 ticks
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread writer([&] {
    std::vector<int16_t> block(4096);
    int16_t value = 0;
    uint32_t time = kT0;
    while (!stop.load()) {
      // The ramp runs on from block to block and wraps from 32767 to 0, so a reader can check any
      // slice without knowing where it starts.
      for (int16_t& s : block) s = value, value = int16_t((value + 1) & 0x7FFF);
      Daq_StoreSamples(0, block.data(), 4096, 0.000125f, 0.0f, time);
      // Each block begins where the last one ended, 4096 x 5 = 20480 ticks later, so the times
      // have no gap.
      time += 4096 * 5;
      ++blocks;
    }
  });
  std::vector<float> slice(3000);
  int checked = 0, bad = 0;
  while (blocks < 2) std::this_thread::yield();
  // The loop runs until 300 slices are checked and 30 blocks written; the bound on rounds ends it
  // if the writer is starved.
  for (int round = 0; round < 100000 && (checked < 300 || blocks < 30); ++round) {
    const int flags = round % 2 ? DAQ_RD_NEWEST : 0;  // the oldest values race the writer most
    const int got = Daq_ReadChannel(0, 3000, 0, nullptr, nullptr, flags, DAQ_TYPE_FLOAT, slice.data(), 0.0f);
    // Neighbours have to differ by 1 modulo 0x8000. At the wrap from 32767 to 0 this is -32767 +
    // 32768 = 1, so it does not count as bad.
    for (int i = 1; i < got; ++i)
      if ((int(slice[size_t(i)]) - int(slice[size_t(i - 1)]) + 0x8000) % 0x8000 != 1) ++bad;
    if (got > 1) ++checked;
  }
  stop = true;
  // Joined before the checks: leaving the test with the thread still running would end the whole
  // program.
  writer.join();
  // Without enough slices and blocks, a count of 0 bad values would prove nothing.
  EXPECT_GT(checked, 100);
  EXPECT_GT(blocks.load(), 4);
  EXPECT_EQ(bad, 0);
}

}  // namespace
