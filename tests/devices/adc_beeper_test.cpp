/*
 * Checks the measurement poll, the analog output, the conversion of frequencies to notes and the
 * beeper that plays through MIDI. The tone tests put a recorder in place of the MIDI output and
 * compare the exact messages it receives. That recorder is one global: SetUp empties it, and
 * TearDown detaches it before the base class cleans up. A test that expects notes attaches the
 * recorder before it opens the output, because opening without a back-end fails.
 */
#include "devices_fixture.h"
#include "devices/midi_output.h"

namespace {
// Records what the MIDI output receives.
struct MidiRecorder {
  int opened = 0;
  std::vector<uint32_t> messages;
};
MidiRecorder g_midi;
const MidiBackend kRecorder = {
    [](void*) { return ++g_midi.opened, 1; },
    [](void*) {},
    [](void*, uint32_t m) { g_midi.messages.push_back(m); },
    nullptr,
};

// Packs status, note and velocity from the lowest byte up: NoteOn(69, 127) is 0x7F4590. Velocity 0
// ends the note.
uint32_t NoteOn(uint8_t note, uint8_t velocity) { return 0x90u | uint32_t(note) << 8 | uint32_t(velocity) << 16; }
}  // namespace

class AdcTest : public DevicesTest {
 protected:
  void SetUp() override {
    DevicesTest::SetUp();
    g_midi = MidiRecorder{};
  }
  void TearDown() override {
    MIDI_SetBackend(nullptr);
    DevicesTest::TearDown();
  }
  // One measurement step: lets the 20-tick timer run out first.
  static void Poll() {
    TIM_AdcPollTimer = 0;
    ADC_PollChannels();
  }
};

TEST_F(AdcTest, MeasurementsAlternateBetweenTemperatureAndVoltage) {
  ADC_ResetRegisters();  // selects channel 3 only
  EXPECT_EQ(ADC_BoardTemperature, 200);
  EXPECT_EQ(ADC_SupplyVoltage, 120);
  EXPECT_EQ(ADC_NewTemperature, 0);
  Poll();  // reads channel 3: (1023 + 16) / 30 + (1023 + 16) / 2
  EXPECT_EQ(ADC_SupplyVoltage, 553);
  Poll();  // reads channel 0
  EXPECT_EQ(ADC_BoardTemperature, 730);
  EXPECT_EQ(ADC_NewTemperature, 1);
  ADC_Results[0] = 1023;
  ADC_Results[3] = 210;
  Poll();
  EXPECT_EQ(ADC_SupplyVoltage, 120);
  Poll();
  EXPECT_EQ(ADC_BoardTemperature, -406);
  // The divisions cut: 225 / 30 + 225 / 2 is 7 + 112 = 119, one less than for a reading of 210.
  ADC_Results[3] = 209;
  Poll();
  EXPECT_EQ(ADC_SupplyVoltage, 119);
  ADC_Results[3] = 0;
  // Called directly, since Poll() would clear the timer that has to block this step.
  ADC_PollChannels();  // the 20-tick timer still runs: nothing
  EXPECT_EQ(ADC_SupplyVoltage, 119);
}

TEST_F(AdcTest, AnalogOutputAndChannelSelect) {
  ADC_SetAnalogOutput(127);
  EXPECT_EQ(ADC_AnalogOutput, 127 * 16);
  ADC_SelectChannel(2);
  EXPECT_EQ(ADC_ControlRegister, 0xA182);
  EXPECT_EQ(ADC_ReadResult(), 511);
}

TEST_F(AdcTest, NotesFromFrequencies) {
  struct {
    int f;
    uint8_t note;
  } table[] = {{440, 69}, {880, 81}, {220, 57}, {18, 14}, {0, 0}, {1, 0}, {20000, 135}};
  // Notes are rounded: 18 Hz lies 55.3 semitones below note 69, so 13.7 becomes 14. Negative notes
  // become 0, but there is no upper limit here.
  for (auto& t : table) EXPECT_EQ(MIDI_FrequencyToNote(t.f), t.note) << t.f;
}

TEST_F(AdcTest, MidiBeeperSendsEachToneOnceAndEndsTheOldNoteFirst) {
  MIDI_SetBackend(&kRecorder);
  ASSERT_EQ(MIDI_Open(), 1);
  BEEP_UseMidi = 1;
  BEEP_SetFrequency(440, 50);
  BEEP_SetFrequency(440, 50);
  BEEP_SetFrequency(880, 50);
  BEEP_SetFrequency(880, 0);
  EXPECT_EQ(g_midi.messages,
            (std::vector<uint32_t>{NoteOn(69, 127), NoteOn(69, 0), NoteOn(81, 127), NoteOn(81, 0)}));
  g_midi.messages.clear();
  BEEP_SetFrequency(10, 50);  // limited to 18 Hz
  BEEP_SetFrequency(20000, 50);  // note 135 is clamped to the MIDI range
  EXPECT_EQ(g_midi.messages, (std::vector<uint32_t>{NoteOn(14, 127), NoteOn(14, 0), NoteOn(127, 127)}));
  // The program number is the second byte: 19 is 0x13, above the status 0xC0.
  MIDI_ProgramChange(19);
  EXPECT_EQ(g_midi.messages.back(), 0x13C0u);
}

TEST_F(AdcTest, ClosedOrMissingOutputSendsNothing) {
  EXPECT_EQ(MIDI_Open(), 0);  // no back-end: no synthesizer
  MIDI_SetBackend(&kRecorder);
  MIDI_SendShortMessage(0x90, 60, 127);
  BEEP_UseMidi = 1;
  BEEP_SetFrequency(440, 50);
  EXPECT_TRUE(g_midi.messages.empty());
}
