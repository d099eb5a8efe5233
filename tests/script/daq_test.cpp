// The DAQ sampler: periods, gap filling, reads by time and interval, the
// "daq" library and "daq[n]", and a sound-card thread racing a reader.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "runtime/interp/interp_eval.h"
#include "script/daq.h"
#include "script_fixture.h"
#include "runtime/appl_clear.h"

namespace {

constexpr uint32_t kT0 = 1000000;  // a ring time well away from 0

class Daq : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    general_settings.DAQ_samples_per_second = 1000;
    Daq_Init();
    Daq_ResetAssignments();
    for (int32_t& s : DaqChannelSource) s = 0;
  }
  static uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }
  // n float samples 1, 2, 3 ... one period apart, the first at kT0.
  static void FillRamp(int channel, int n) {
    const int32_t p = Daq_GetPeriodTicks(channel);
    for (int i = 0; i < n; ++i) Daq_PutSample(channel, Bits(float(i + 1)), 1, kT0 + uint32_t(i * p));
  }
  std::vector<float> Floats(const char* name, int n) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    EXPECT_NE(v, nullptr);
    std::vector<float> out;
    if (!v) return out;
    auto* h = Script_Ptr<ScriptArrayHeader>(v->value.value);
    const float* data = reinterpret_cast<const float*>(h + 1);
    out.assign(data, data + n);
    return out;
  }
  static void DefineVariableForTest() {
    APPL_ClearVariables();
    StrCopyBounded(APPL_VarDefs()[0].Name, "Speed", sizeof APPL_VarDefs()[0].Name);
  }
  ScriptArrayHeader* Header(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    return v ? Script_Ptr<ScriptArrayHeader>(v->value.value) : nullptr;
  }
};

TEST_F(Daq, PeriodComesFromTheSampleRate) {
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

TEST_F(Daq, AnalogInputsFillGapsAndDropEarlyValues) {
  DaqAnalogInputChannel[2] = 5;
  Daq_SetSamplePeriod(5, 0.01f);  // 400 ticks
  const int16_t a[3] = {0, 0, 32767};
  const int16_t b[3] = {0, 0, 16383};
  const int16_t c[3] = {0, 0, 0};
  EXPECT_EQ(Daq_FeedAnalogInputs(a, 3, kT0), 3);
  Daq_FeedAnalogInputs(b, 3, kT0 + 200);   // 5 ms later: dropped
  Daq_FeedAnalogInputs(c, 3, kT0 + 1400);  // 35 ms after the first: three times
  EXPECT_EQ(Daq_ReadableCount(&DaqRings[5]), 4);
  float v[4] = {};
  uint32_t time = 0;
  ASSERT_EQ(Daq_ReadChannel(5, 4, 0, nullptr, &time, 0, DAQ_TYPE_FLOAT, v, 0.0f), 4);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1], 0.0f);
  EXPECT_FLOAT_EQ(v[3], 0.0f);
  EXPECT_EQ(Daq_NewestSampleTime(&DaqRings[5]), kT0 + 1200);
  EXPECT_EQ(Daq_ReadableCount(&DaqRings[4]), 0);  // no input feeds it
}

TEST_F(Daq, ReadsTheOldestOrNewestSpanAndResamples) {
  FillRamp(0, 100);  // 1 kHz
  struct Case {
    int n, flags;
    float x;
    float first, last;
    int expected;
  };
  const Case cases[] = {
      {10, 0, 0.0f, 1, 10, 10},                        // the 10 oldest
      {10, DAQ_RD_NEWEST, 0.0f, 91, 100, 10},          // the 10 newest
      {10, DAQ_RD_NEWEST, 0.001f, 91, 100, 10},        // the channel's own interval is native
      {5, 0, 0.002f, 1, 9, 5},                         // every second sample
      {6, 0, 0.0005f, 1, 3, 6},                        // each sample held twice
      {200, 0, 0.0f, 1, 100, 100},                     // fewer than asked
  };
  for (const Case& c : cases) {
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
  uint32_t next = 0;
  Daq_ReadChannel(0, 4, 0, nullptr, &next, 0, DAQ_TYPE_FLOAT, a, 0.0f);
  Daq_ReadChannel(0, 4, next, nullptr, &next, 0, DAQ_TYPE_FLOAT, b, 0.0f);
  EXPECT_FLOAT_EQ(b[0], a[3] + 1.0f);
  // waiting reads return nothing until the whole span is there
  int status = 0;
  uint32_t time = 0;
  float w[200];
  EXPECT_EQ(Daq_ReadChannel(0, 150, 0, &status, &time, DAQ_RD_WAIT, DAQ_TYPE_FLOAT, w, 0.0f), 0);
  EXPECT_EQ(status & (DAQ_ST_FEWER | DAQ_ST_WAIT_OLDEST), DAQ_ST_FEWER | DAQ_ST_WAIT_OLDEST);
  EXPECT_EQ(time, Daq_OldestSampleTime(&DaqRings[0]));
  EXPECT_EQ(Daq_ReadChannel(8, 1, 0, nullptr, nullptr, 0, DAQ_TYPE_FLOAT, w, 0.0f), 0);
  EXPECT_EQ(Daq_ReadChannel(1, 1, 0, nullptr, nullptr, 0, DAQ_TYPE_FLOAT, w, 0.0f), 0);  // empty
}

TEST_F(Daq, TimeQueriesOfARing) {
  FillRamp(2, 10);
  const DaqRing* r = &DaqRings[2];
  uint32_t index = 0, count = 0, head = 0;
  Daq_Snapshot(r, &index, &count, &head);
  EXPECT_EQ(index, 10u);
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(head, kT0 + 9 * 40);
  EXPECT_EQ(Daq_OldestSampleTime(r), head - 400);
  EXPECT_EQ(Daq_SampleTimeAt(r, 5), head - 5 * 40);
  EXPECT_EQ(Daq_SampleTimeAt(r, 100), 0u);  // more than the count back
  EXPECT_EQ(Daq_IndexAtTime(r, head - 3 * 40), 7u);
  EXPECT_EQ(Daq_IndexAtTime(r, head - 50 * 40), uint32_t(DAQ_RING_SAMPLES));
}

TEST_F(Daq, SoundBlocksAreResampledToThePeriod) {
  std::vector<int16_t> block(400);
  for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t(i);
  Daq_SetSamplePeriod(1, 0.001f);
  Daq_StoreSamples(1, block.data(), 400, 0.0005f, 0.0f, kT0);   // two inputs per sample: means
  Daq_SetSamplePeriod(2, 0.00025f);
  Daq_StoreSamples(2, block.data(), 400, 0.0005f, 0.0f, kT0);   // each input twice
  EXPECT_NEAR(Daq_ReadableCount(&DaqRings[1]), 200, 1);
  EXPECT_NEAR(Daq_ReadableCount(&DaqRings[2]), 800, 2);
  int32_t v[6];
  ASSERT_EQ(Daq_ReadChannel(1, 3, 0, nullptr, nullptr, DAQ_RD_NEWEST, DAQ_TYPE_INT, v, 0.0f), 3);
  EXPECT_EQ(v[2] - v[1], 2);  // means of two consecutive inputs step by two
  ASSERT_EQ(Daq_ReadChannel(2, 6, 0, nullptr, nullptr, DAQ_RD_NEWEST, DAQ_TYPE_INT, v, 0.0f), 6);
  EXPECT_EQ(v[0], v[1]);
  EXPECT_EQ(v[2], v[3]);
  EXPECT_EQ(v[2] - v[0], 1);
  Daq_SetSamplePeriod(3, 0.0f);
  Daq_StoreSamples(3, block.data(), 400, 0.0005f, 0.0f, kT0);  // no period: nothing
  EXPECT_EQ(Daq_ReadableCount(&DaqRings[3]), 0);
}

// A sound-card thread writes blocks of a ramp; the reader's slices must be ramps
// too, whatever the writer overwrote meanwhile.
TEST_F(Daq, AThreadFeedsRampsAndReadersSeeOnlyWholeSlices) {
  Daq_SetSamplePeriod(0, 0.000125f);  // 8 kHz, 5 ticks
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread writer([&] {
    std::vector<int16_t> block(4096);
    int16_t value = 0;
    uint32_t time = kT0;
    while (!stop.load()) {
      for (int16_t& s : block) s = value, value = int16_t((value + 1) & 0x7FFF);
      Daq_StoreSamples(0, block.data(), 4096, 0.000125f, 0.0f, time);
      time += 4096 * 5;
      ++blocks;
    }
  });
  std::vector<float> slice(3000);
  int checked = 0, bad = 0;
  while (blocks < 2) std::this_thread::yield();
  for (int round = 0; round < 100000 && (checked < 300 || blocks < 30); ++round) {
    const int flags = round % 2 ? DAQ_RD_NEWEST : 0;  // the oldest values race the writer most
    const int got = Daq_ReadChannel(0, 3000, 0, nullptr, nullptr, flags, DAQ_TYPE_FLOAT, slice.data(), 0.0f);
    for (int i = 1; i < got; ++i)
      if ((int(slice[size_t(i)]) - int(slice[size_t(i - 1)]) + 0x8000) % 0x8000 != 1) ++bad;
    if (got > 1) ++checked;
  }
  stop = true;
  writer.join();
  EXPECT_GT(checked, 100);
  EXPECT_GT(blocks.load(), 4);
  EXPECT_EQ(bad, 0);
}

TEST_F(Daq, SourceNames) {
  DefineVariableForTest();
  const struct {
    int32_t source;
    const char* name;
  } cases[] = {{0, "unused"},         {1, "Speed"},          {3, "var[2]"},          {1000, "analog_in[0]"},
               {1007, "analog_in[7]"}, {1008, "mic_in"},       {1011, "digital_in[1]"}, {1014, "frequency_in[0]"},
               {1021, "pulse_counter[3]"}, {1009, "unknown[1009]"}};
  for (const auto& c : cases) {
    DaqChannelSource[4] = c.source;
    EXPECT_STREQ(Daq_ChannelSourceName(4), c.name) << c.source;
  }
  EXPECT_STREQ(Daq_ChannelSourceName(9), "unknown[9]");
  DaqChannelSource[0] = 1;
  DaqChannelSource[1] = 2;
  EXPECT_EQ(Daq_FindFreeChannel(), 2);
}

TEST_F(Daq, LibraryReadChannel) {
  FillRamp(0, 5);
  ASSERT_EQ(Compile("var\nfloat arr[30];\nfloat f;\nint n, m;\nendvar\n"
                    "f := 7.5\nn := daq.read_channel(0, arr, 0, 20)\nm := daq.read_channel(0, f)\n"),
            0)
      << ctx()->errorText;
  ASSERT_EQ(RunToEnd(), 0) << ctx()->errorText;
  EXPECT_EQ(Int("n"), 20);
  EXPECT_EQ(Int("m"), 0);
  ScriptVariable* f = Script_FindVariable(ctx(), 0, "f");
  EXPECT_FLOAT_EQ(Script_ValueToFloat(&f->value), 7.5f);
  const std::vector<float> v = Floats("arr", 21);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(v[size_t(i)], float(i + 1));
  for (int i = 5; i < 20; ++i) EXPECT_FLOAT_EQ(v[size_t(i)], DAQ_INVALID_FLOAT);
  EXPECT_FLOAT_EQ(v[20], 0.0f);
  ScriptArrayHeader* h = Header("arr");
  EXPECT_EQ(h->len[0], 20);
  EXPECT_FLOAT_EQ(h->tSample, 0.001f);
  int64_t oldest = 0;
  TIM_Ticks32ToTimestamp(Daq_OldestSampleTime(&DaqRings[0]), &oldest);
  EXPECT_EQ(h->unixTime, oldest);

  // without a time the newest samples
  ASSERT_EQ(Compile("var\nfloat arr[3];\nint n;\nendvar\nn := daq.read_channel(0, arr)\n"), 0);
  ASSERT_EQ(RunToEnd(), 0) << ctx()->errorText;
  EXPECT_EQ(Int("n"), 3);
  EXPECT_EQ(Floats("arr", 3), (std::vector<float>{3, 4, 5}));
  EXPECT_EQ(Header("arr")->len[0], 3);
}

TEST_F(Daq, LibraryErrors) {
  const struct {
    const char* source;
    int compileError, runError;
  } cases[] = {
      {"var\nfloat arr[3];\nendvar\ndaq.read_channel(8, arr)\n", 0, IE_ILLEGAL_CHANNEL},
      {"var\nint arr[3];\nendvar\ndaq.read_channel(0, arr)\n", 0, IE_TYPE_CONFLICT},
      {"var\nfloat arr[3];\nendvar\ndaq.read_channel(0, arr, 0, 1, 2)\n", IE_TOO_MANY_ARGS, 0},
      {"var\nfloat arr[3];\nendvar\ndaq.read_channel(0)\n", IE_MISSING_ARG, 0},
      {"var\nfloat arr[3];\nendvar\ndaq(0, arr)\n", IE_MISSING_COMPONENT, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    const int compiled = Compile(c.source);
    EXPECT_EQ(compiled, c.compileError) << c.source;
    if (compiled) continue;
    EXPECT_EQ(RunToEnd(), c.runError) << c.source;
  }
}

TEST_F(Daq, InterpreterChannelArgument) {
  const char* t = "daq[3]";
  EXPECT_EQ(Eval_NumberAtPtr(&t), 0.0);  // empty ring
  FillRamp(3, 4);
  t = "daq[3]+1";
  EXPECT_DOUBLE_EQ(Eval_NumberAtPtr(&t), 2.0);  // the oldest sample
  t = "daq[9]";
  EXPECT_EQ(Eval_NumberAtPtr(&t), 0.0);
}

}  // namespace
