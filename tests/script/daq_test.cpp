// The DAQ channels as the scripts see them: the analog inputs' feed, the
// sources' names, the "daq" library and "daq[n]" (the rings: tests/devices).
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "daq_ramp.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "runtime/interp/interp_eval.h"
#include "script/daq.h"
#include "script_fixture.h"
#include "runtime/appl_clear.h"

namespace {

constexpr uint32_t kT0 = kDaqT0;

// Begins each test with a fixed sample rate, reset assignments and source 0 on the channels, since
// these globals are shared by the tests.
class Daq : public ScriptRunTest {
 protected:
  void SetUp() override {
    ScriptRunTest::SetUp();
    general_settings.DAQ_samples_per_second = 1000;
    Daq_Init();
    Daq_ResetAssignments();
    for (int32_t& s : DaqChannelSource) s = 0;
  }
  static uint32_t Bits(float f) { return DaqFloatBits(f); }
  static void FillRamp(int channel, int n) { DaqFillRamp(channel, n); }
  // The array's elements lie directly behind its header in script memory. The count n is not
  // checked against the declared size, so the caller has to stay within it.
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
  // Names the first definition and leaves the others cleared, which lets SourceNames see both a
  // named variable and the fallback for an unnamed one.
  static void DefineVariableForTest() {
    APPL_ClearVariables();
    StrCopyBounded(APPL_VarDefs()[0].Name, "Speed", sizeof APPL_VarDefs()[0].Name);
  }
  ScriptArrayHeader* Header(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    return v ? Script_Ptr<ScriptArrayHeader>(v->value.value) : nullptr;
  }
};

// The third analog input feeds channel 5. With a period of 400 ticks, the value at +200 comes too
// early and is dropped, and the one at +1400 covers three whole periods, so it is stored at +400,
// +800 and +1200. With the first sample that makes four, and the newest time is kT0 + 1200, not
// the time of the call.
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
  // Full scale, 32767, reads as 1.0. The dropped 16383 would have shown up as about 0.5.
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1], 0.0f);
  EXPECT_FLOAT_EQ(v[3], 0.0f);
  EXPECT_EQ(Daq_NewestSampleTime(&DaqRings[5]), kT0 + 1200);
  EXPECT_EQ(Daq_ReadableCount(&DaqRings[4]), 0);  // no input feeds it
}

// A sound-card thread writes blocks of a ramp; the reader's slices must be ramps
// too, whatever the writer overwrote meanwhile.
TEST_F(Daq, SourceNames) {
  DefineVariableForTest();
  // Sources from 1 up mean variables counted from one, so 3 without a name becomes var[2]. The
  // inputs begin at 1000, and a number that belongs to no group, such as 1009, is shown as it is.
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
  // Channel 9 does not exist; here the number in the text is the channel, not a source.
  EXPECT_STREQ(Daq_ChannelSourceName(9), "unknown[9]");
  // Channels 0 and 1 now have a source, so the search stops at 2, the first one whose source is
  // still 0.
  DaqChannelSource[0] = 1;
  DaqChannelSource[1] = 2;
  EXPECT_EQ(Daq_FindFreeChannel(), 2);
}

// The ramp puts 1 to 5 into the ring. Asking for 20 samples from time 0 starts at the oldest one:
// five real values, then 15 fillers that count in the result too. Element 20 stays untouched
// although the array has room for 30. The scalar call reads nothing, returns 0 and leaves f at
// 7.5.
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
  // The ring keeps 32-bit ticks while the array header holds a 64-bit time, so the expected value
  // goes through the same conversion.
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

// A wrong channel or element type is found when the call runs; a wrong argument count or a missing
// component already stops the compiler.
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
    // Nothing can run after a compile error, so the run error of such a row is not looked at.
    if (compiled) continue;
    EXPECT_EQ(RunToEnd(), c.runError) << c.source;
  }
}

// An empty ring and a channel that does not exist both read as 0 instead of failing. The ramp
// begins with 1, so the oldest sample plus 1 gives 2. The evaluator gets the address of t, which
// is therefore set anew for each call.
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
