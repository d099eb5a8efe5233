/*
 * Drives the periodic application tick by hand and checks the timers, melodies, beeps and
 * performance slots that depend on it. A test sets global state or starts a sound, lets Ticks(n)
 * run n steps of 10 ms, then reads the result. SetUp installs RecordBeep as the sound output, so
 * the last entry of g_sounds is the tone now playing.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "appl_fixture.h"
#include "runtime/interp_command_words.h"

namespace {

struct Sound {
  int32_t frequency, volume;
};
std::vector<Sound> g_sounds;
void RecordBeep(int32_t frequency, int32_t volume, int32_t) { g_sounds.push_back({frequency, volume}); }

class TickTest : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    g_sounds.clear();
    APPL_BeepOutput = RecordBeep;
    ToolSet.EnableSpeaker = 1;
    APPL_RunMode = 1;
  }
  // Frequencies of the notes heard, one entry per change of tone.
  static std::vector<int32_t> Notes() {
    std::vector<int32_t> notes;
    for (const Sound& s : g_sounds)
      if (s.volume > 0 && s.frequency > 0) notes.push_back(s.frequency);
    return notes;
  }
};

TEST_F(TickTest, UserTimersRunOutOnTheHundredMillisecondBase) {
  // 5 steps of 100 ms are 50 ticks, so 49 ticks must leave something and the 50th must reach 0.
  APPL_UserTimers[0] = 5;
  APPL_UserTimers[1] = -1;
  Ticks(49);
  EXPECT_GT(APPL_UserTimers[0], 0);
  Ticks(1);
  EXPECT_EQ(APPL_UserTimers[0], 0);
  Ticks(100);
  EXPECT_EQ(APPL_UserTimers[0], 0);  // stays run out
  EXPECT_EQ(APPL_UserTimers[1], -1);  // a stopped timer never changes
}

TEST_F(TickTest, HundredMillisecondCounterFlagsAndCountdowns) {
  ApplTick.msgbox_countdown = 2;
  DISP_PageScanInterval = 3;
  DISP_PageScanCountdown = 3;
  uint8_t counter = APPL_Tick100Counter;
  Ticks(10);
  // The cast keeps the difference right when the 8-bit counter wraps: 0 - 255 is -255 as an int
  // and 1 as uint8_t.
  EXPECT_EQ(uint8_t(APPL_Tick100Counter - counter), 1);
  EXPECT_EQ(ApplTick.flags_100ms, 0xFF);
  EXPECT_EQ(ApplTick.msgbox_countdown, 1);
  EXPECT_EQ(DISP_PageScanCountdown, 2);
  // This countdown runs faster than the 100 ms base: 3 is used up within 5 ticks, where 100 ms
  // steps would need about 30.
  ApplTick.pdo_countdown[0] = 3;
  Ticks(5);
  EXPECT_EQ(ApplTick.pdo_countdown[0], 0);
}

TEST_F(TickTest, MelodyNotesLengthsAndVolume) {
  APPL_StartMelody("4a");
  Ticks(1);
  ASSERT_FALSE(g_sounds.empty());
  EXPECT_EQ(g_sounds.back().frequency, 262);
  EXPECT_EQ(g_sounds.back().volume, 50);  // sustain 50 after the start
  int endsBefore = APPL_MelodyEndCount;
  Ticks(19);
  EXPECT_EQ(g_sounds.back().volume, 50);  // 200 ms = 20 ticks
  Ticks(2);
  EXPECT_EQ(g_sounds.back().volume, 0);
  EXPECT_EQ(APPL_MelodyEndCount, endsBefore + 1);

  g_sounds.clear();
  APPL_StartMelody("4c");
  Ticks(2);
  // c lies two semitones above a: 262 * 2^(2/12) is about 294. A single entry after two ticks also
  // shows that a held tone is not output again.
  EXPECT_EQ(Notes(), std::vector<int32_t>({294}));  // letters step by semitones
}

TEST_F(TickTest, MelodyLoopAndUpperOctave) {
  // one note of 400 ms, played three times: about 1.2 s of sound
  APPL_StartMelody("!l3a!le");
  const int32_t ends = APPL_MelodyEndCount;
  Ticks(100);
  EXPECT_EQ(APPL_MelodyEndCount, ends);
  EXPECT_EQ(g_sounds.back().frequency, 262);
  EXPECT_EQ(g_sounds.back().volume, 50);
  Ticks(30);
  EXPECT_EQ(APPL_MelodyEndCount, ends + 1);

  g_sounds.clear();
  APPL_StartMelody("1A");
  Ticks(3);
  EXPECT_EQ(Notes(), std::vector<int32_t>({1046}));
}

TEST_F(TickTest, EnvelopeRisesAfterTheAttack) {
  APPL_StartMelody("!a2!d0!v8!s47a");
  Ticks(1);
  EXPECT_TRUE(Notes().empty());  // silent during the attack (200 ms)
  Ticks(20);
  ASSERT_FALSE(Notes().empty());
  EXPECT_EQ(g_sounds.back().frequency, 262);
}

TEST_F(TickTest, BeepWithoutDurationLastsUntilChangedAndRunModeSilences) {
  APPL_StartBeep(1000, 0, 80, 0, 0);
  Ticks(500);
  EXPECT_EQ(g_sounds.back().frequency, 1000);
  EXPECT_EQ(g_sounds.back().volume, 80);
  APPL_RunMode = 0;
  Ticks(1);
  EXPECT_EQ(g_sounds.back().volume, 0);
  APPL_RunMode = 1;
  // The duration counts 100 ms steps, so 2 has run out after 21 ticks; the 0 used above sets no
  // end.
  APPL_StartBeep(500, 2, 60, 0, 0);
  Ticks(1);
  EXPECT_EQ(g_sounds.back().frequency, 500);
  Ticks(20);
  EXPECT_EQ(g_sounds.back().volume, 0);  // 200 ms beep ended
}

TEST_F(TickTest, InterpreterBeepIsTakenByTheNextTick) {
  // The duration in this request counts 10 ms ticks, unlike the 100 ms steps of APPL_StartBeep.
  Interp_BeepRequest = BeepRequest{700, 3, 40, 0, 0, 1};  // 30 ms
  Ticks(1);
  EXPECT_EQ(Interp_BeepRequest.Pending, 0);
  ASSERT_FALSE(g_sounds.empty());
  EXPECT_EQ(g_sounds.back().frequency, 700);
  EXPECT_EQ(g_sounds.back().volume, 40);
  Ticks(3);
  EXPECT_EQ(g_sounds.back().volume, 0);
}

TEST_F(TickTest, BeepIsSilentOutsideTheRunModes) {
  APPL_RunMode = 0;
  APPL_StartBeep(1000, 5, 80, 0, 0);
  // Raising the run mode afterwards must not bring the beep back: a request made in mode 0 is
  // dropped, not kept.
  APPL_RunMode = 1;
  Ticks(3);
  EXPECT_TRUE(Notes().empty());
}

TEST_F(TickTest, PerformanceSlots) {
  SYS_PerfStart(4, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_STREQ(PerfSlots[4].name, "ABCDEFGHIJKLMNO");
  Clock_AdvanceMicros(1500);
  SYS_PerfStop(4);
  EXPECT_EQ(PerfSlots[4].elapsed_us, 1500);
  PerfSlot before[PERF_SLOTS];
  std::copy(std::begin(PerfSlots), std::end(PerfSlots), before);
  // Indexes outside the table must change nothing, so the whole table is compared with the copy.
  SYS_PerfStart(20, "x");
  SYS_PerfStart(-1, "x");
  SYS_PerfStop(20);
  EXPECT_EQ(std::memcmp(before, PerfSlots, sizeof before), 0);
}

}  // namespace
