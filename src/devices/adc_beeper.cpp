/*
 * Emulates an analog converter that alternates between two measurements, and turns beep requests
 * into PC-speaker port writes or MIDI notes. Each due poll converts the result of the channel
 * selected last time, then selects the other channel for the next poll, paced by TIM_AdcPollTimer.
 * BEEP_SetFrequency chooses speaker or MIDI by BEEP_UseMidi; MIDI messages leave through a table
 * of function pointers, and none is sent until MIDI_Open succeeds. The state is plain globals
 * without locking, so calls must not overlap.
 */
#include "devices/adc_beeper.h"

#include <cmath>

#include "devices/midi_output.h"
#include "devices/tim_timebase.h"
#include "model/appl_run_state.h"
#include "base/tool_link.h"

uint16_t ADC_Results[4] = {0, 256, 511, 1023};
uint16_t ADC_ControlRegister = 0;
int32_t ADC_BoardTemperature = 200;
int32_t ADC_SupplyVoltage = 120;
uint8_t ADC_NewTemperature = 0;
uint16_t ADC_AnalogOutput = 0;
int32_t BEEP_UseMidi = 0;
uint16_t BEEP_LastMidiFrequency = 0;

namespace {
uint8_t g_channelToggle = 0;
uint8_t g_running = 0;
MidiBackend g_backend = {nullptr, nullptr, nullptr, nullptr};
bool g_midiOpen = false;
uint8_t g_soundingNote = 0;

constexpr uint16_t kSpeakerControl = 0x61, kTimerControl = 0x43, kTimer2 = 0x42;
constexpr uint32_t kPitClock = 1193180;

// Converter registers and measurements at power-on.
void ResetMeasurement() {
  ADC_ControlRegister = 0;
  ADC_InterruptControl = 0;
  g_channelToggle = 0;
  g_running = 0;
  ADC_BoardTemperature = 200;
  ADC_SupplyVoltage = 120;
}
}  // namespace

void ADC_ResetModule() {
  static const uint16_t kInitialResults[4] = {0, 256, 511, 1023};
  for (int i = 0; i < 4; ++i) ADC_Results[i] = kInitialResults[i];
  ResetMeasurement();
  ADC_NewTemperature = 0;
  ADC_AnalogOutput = 0;
  MIDI_Close();
  BEEP_UseMidi = 0;
  BEEP_LastMidiFrequency = 0;
}

uint16_t ADC_ResetRegisters() {
  APPL_HardwareReady = 0;
  ResetMeasurement();
  ADC_SelectChannel(0);
  ADC_PollChannels();
  ADC_NewTemperature = 0;
  // The reset selects channel 0, but the poll above moves on to channel 3 if the timer has run
  // out. The value returned is then channel 3's, otherwise channel 0's.
  return ADC_ReadResult();
}

int ADC_ConversionPending() { return TIM_AdcPollTimer != 0; }

void ADC_PollChannels() {
  if (TIM_AdcPollTimer != 0 || g_running > 1) return;
  TIM_AdcPollTimer = 20;
  // The first poll after a reset only selects a channel, so the voltage on channel 3 is the first
  // value computed. A result of 1023 there gives 1039 / 30 + 1039 / 2 = 34 + 519 = 553, or 55.3 V.
  if (g_running == 1) {
    if (g_channelToggle == 0) {
      int32_t t = 730 - int32_t(ADC_ReadResult()) * 10 / 9;
      ADC_BoardTemperature = t < -500 ? -500 : t > 1999 ? 1999 : t;
      ADC_NewTemperature = 1;
    } else {
      int32_t v = int32_t(ADC_ReadResult()) + 16;
      ADC_SupplyVoltage = v / 30 + v / 2;
    }
  }
  g_channelToggle ^= 1;
  ADC_SelectChannel(g_channelToggle ? 3 : 0);
  g_running = 1;
}

void ADC_SelectChannel(uint8_t channel) { ADC_ControlRegister = uint16_t(0xA180 | channel); }
uint16_t ADC_ReadResult() { return ADC_Results[ADC_ControlRegister & 3]; }
void ADC_SetAnalogOutput(uint8_t value) { ADC_AnalogOutput = uint16_t(value * 16); }

void BEEP_Init() {}

void BEEP_SetFrequency(uint16_t frequency, uint8_t volume) {
  if (frequency > 0 && volume > 0) {
    uint16_t f = frequency < 18 ? 18 : frequency > 20000 ? 20000 : frequency;
    if (BEEP_UseMidi) {
      // A repeated request for the same frequency must not restart the note that is already
      // sounding.
      if (f != BEEP_LastMidiFrequency) {
        MIDI_PlayFrequency(f);
        BEEP_LastMidiFrequency = f;
      }
    } else {
      // The timer takes the divisor low byte first: 440 Hz gives 2711 = 0x0A97, written as 0x97,
      // then 0x0A.
      uint32_t divisor = kPitClock / f;
      WritePortByte(kTimerControl, 0xB6);
      WritePortByte(kTimer2, uint8_t(divisor & 0xFF));
      WritePortByte(kTimer2, uint8_t(divisor >> 8));
      WritePortByte(kSpeakerControl, uint8_t(ReadPortByte(kSpeakerControl) | 3));
    }
  } else if (BEEP_UseMidi) {
    if (BEEP_LastMidiFrequency != 0) {
      MIDI_PlayFrequency(0);
      BEEP_LastMidiFrequency = 0;
    }
  } else {
    WritePortByte(kSpeakerControl, uint8_t(ReadPortByte(kSpeakerControl) & 0xFC));
  }
}

void MIDI_SetBackend(const MidiBackend* backend) {
  // The close has to reach the old back-end with its own context, so it comes before the table is
  // replaced.
  MIDI_Close();
  g_backend = backend ? *backend : MidiBackend{nullptr, nullptr, nullptr, nullptr};
}

int MIDI_Open() {
  MIDI_Close();
  if (!g_backend.open || !g_backend.open(g_backend.context)) return 0;
  g_midiOpen = true;
  return 1;
}

void MIDI_Close() {
  if (!g_midiOpen) return;
  if (g_backend.close) g_backend.close(g_backend.context);
  g_midiOpen = false;
  g_soundingNote = 0;
}

int MIDI_IsOpen() { return g_midiOpen ? 1 : 0; }

void MIDI_ProgramChange(uint8_t program) { MIDI_SendShortMessage(0xC0, program, 0); }

void MIDI_SendShortMessage(uint8_t status, uint8_t data1, uint8_t data2) {
  if (!g_midiOpen || !g_backend.short_message) return;
  g_backend.short_message(g_backend.context, uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16);
}

uint8_t MIDI_FrequencyToNote(int frequency) {
  if (frequency <= 0) return 0;
  double x = 12.0 * std::log(frequency / 440.0) / std::log(2.0) + 69.0;
  if (x < 0) x = 0;
  if (x > 255) x = 255;
  // Adding 0.499 rounds to the nearest note: 440 Hz gives 69, and 18 Hz gives 13.66, hence 14.
  return uint8_t(x + 0.499);
}

void MIDI_PlayFrequency(int frequency) {
  uint8_t note = frequency > 0 ? MIDI_FrequencyToNote(frequency) : 0;
  if (note > 127) note = 127;  // MIDI has notes 0..127 only
  if (g_soundingNote) {
    // A note-on with velocity 0 is MIDI's note-off. The old note ends before a new one starts, so
    // one note sounds at a time.
    MIDI_SendShortMessage(0x90, g_soundingNote, 0);
    g_soundingNote = 0;
  }
  if (note != 0) {
    g_soundingNote = note;
    MIDI_SendShortMessage(0x90, note, 127);
  }
}

uint8_t MIDI_SoundingNote() { return g_soundingNote; }
