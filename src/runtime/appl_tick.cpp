/*
 * Does the application's work of the 10 ms tick: APPL_TimerTick runs the countdowns, derives a 100
 * ms step from them and advances the sound sequencer. Beeps and melodies both work by loading the
 * one shared state g_seq, either directly or through the interpreter's request that the tick
 * collects. SequencerStep then moves envelope and slides on and calls APPL_BeepOutput when
 * frequency or whole percent has changed. Because there is just one state, a new sound replaces
 * the settings of the one before.
 */
#include "runtime/appl_tick.h"
#include "model/appl_calls.h"
#include "runtime/interp_command_words.h"

#include <algorithm>

#include "devices/adc_beeper.h"
#include "devices/sys_services.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "runtime/appl_reset.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"

// Wraps from 255 to 0, so a reader has to take differences in 8 bits, as UpdVarImpl does.
uint8_t APPL_Tick100Counter = 0;
int16_t APPL_UserTimers[APPL_USER_TIMERS];
int32_t APPL_MelodyEndCount = 0;

namespace {

void DefaultBeepOutput(int32_t frequency, int32_t volume, int32_t) {
  BEEP_SetFrequency(uint16_t(frequency), uint8_t(volume));
}

// Note frequencies C4..B7 as the terminal stores them (index 6 is 367).
constexpr int16_t kNoteHz[48] = {262,  277,  294,  311,  330,  349,  367,  392,  415,  440,  466,  494,
                                 523,  554,  587,  622,  659,  698,  740,  784,  831,  880,  932,  988,
                                 1046, 1109, 1174, 1244, 1318, 1397, 1480, 1568, 1661, 1760, 1865, 1975,
                                 2093, 2217, 2349, 2489, 2637, 2794, 2960, 3136, 3322, 3520, 3729, 3951};
// Note lengths (ms) of the digits 0..9.
constexpr int16_t kDigitMs[10] = {10, 50, 100, 150, 200, 400, 600, 1000, 1500, 2000};

struct Sequencer {
  bool enabled, update_now;
  // Ticks until the next envelope step; 0 means none is due, and the sound then stays as it is.
  int32_t step_countdown;
  int32_t frequency, frequency_slide;
  int32_t volume, volume_slide;  // tenths of a percent
  const char* melody;
  // Points into the melody text just behind the loop command; the count beside it holds the
  // repeats still to come.
  const char* loop_start;
  int32_t loop_count;
  int32_t note_ms, attack_ms, decay_ms, release_ms;
  int32_t sustain, peak;  // percent
  uint8_t phase;          // 0 next note, 2 attack, 3 decay, 4 sustain, 5 release
  int32_t last_frequency;
  int32_t last_volume;
};
Sequencer g_seq;
void StartBeepTicks(int32_t frequency, int32_t ticks, int32_t volume, int32_t volumeSlide, int32_t frequencySlide);
void TakeBeepRequest();

// Rounds up to whole ticks with a minimum of one: 0 ms gives 1, 10 ms gives 1 and 15 ms gives 2.
int32_t TicksOf(int32_t ms) { return std::max<int32_t>(1, (ms + 9) / 10); }
int32_t DigitMs(char c) { return c >= '0' && c <= '9' ? kDigitMs[c - '0'] : 0; }

void EndOfSound() {
  g_seq.step_countdown = 0;  // one end per melody
  g_seq.volume = 0;
  g_seq.volume_slide = 0;
  ++APPL_MelodyEndCount;
}

// Envelope step when the step countdown of a melody note ran out.
void NextEnvelopePhase() {
  Sequencer& s = g_seq;
  switch (s.phase) {
    case 2:
      s.step_countdown = std::max<int32_t>(1, std::min((s.decay_ms + 9) / 10, (s.note_ms + 9) / 10));
      // With peak 100, sustain 50 and a decay of 100 ms the slide is -50 per tick; ten ticks take
      // the volume from 1000 to 500, just the sustain level.
      s.volume_slide = s.decay_ms ? (s.sustain - s.peak) * 100 / s.decay_ms : 0;
      s.volume = s.peak * 10;
      s.phase = 3;
      break;
    case 3:
      // Sustain gets what the other three parts leave of the note, but at least one tick: 400 ms
      // less 50, 100 and 50 gives 20 ticks.
      s.step_countdown = std::max<int32_t>(1, (s.note_ms - s.attack_ms - s.decay_ms - s.release_ms + 9) / 10);
      s.volume_slide = 0;
      s.volume = s.sustain * 10;
      s.phase = 4;
      break;
    case 4:
      s.step_countdown = TicksOf(s.release_ms);
      s.volume_slide = s.release_ms ? -s.sustain * 100 / s.release_ms : 0;
      s.volume = s.sustain * 10;
      s.phase = 5;
      break;
    default:
      s.volume = 0;
      s.phase = 0;
      break;
  }
}

// Parses the melody up to the next note, rest or end.
void NextNote() {
  Sequencer& s = g_seq;
  s.volume = 0;
  for (;;) {
    char c = *s.melody;
    if (c == 0) {
      EndOfSound();
      return;
    }
    if (c >= '0' && c <= '9') {
      s.note_ms = std::max<int32_t>(10, DigitMs(c));
      ++s.melody;
      continue;
    }
    if (c == '!') {
      char cmd = s.melody[1];
      char arg = cmd ? s.melody[2] : 0;
      // Skips the command and its argument but never the closing zero: a lone "!" at the end
      // advances by 1, "!a" at the end by 2.
      s.melody += cmd ? (arg ? 3 : 2) : 1;
      switch (cmd) {
        case 'a': s.attack_ms = DigitMs(arg); break;
        case 'd': s.decay_ms = DigitMs(arg); break;
        case 'r': s.release_ms = DigitMs(arg); break;
        // A digit gives 0 to 90 percent; a missing argument comes out negative and is clamped to
        // 0.
        case 's': s.sustain = std::clamp((arg - '0') * 10, 0, 100); break;
        case 'v':
          s.peak = std::clamp((arg - '0') * 10, 0, 100);
          s.volume = s.peak * 10;
          break;
        case 'l':
          if (arg >= '1' && arg <= '9') {
            // "!l3ab!le" plays "ab" three times: the count starts at 2 and each "!le" that finds
            // it above 0 jumps back. There is one loop start only, so loops do not nest.
            s.loop_count = arg - '1';
            s.loop_start = s.melody;
          } else if (arg == 'e') {
            if (s.loop_start && s.loop_count > 0) {
              --s.loop_count;
              s.melody = s.loop_start;
            }
          } else {
            s.loop_start = nullptr;
            s.loop_count = 0;
          }
          break;
        default: break;
      }
      if (s.step_countdown < 1) s.step_countdown = 1;
      continue;
    }
    if ((c >= 'a' && c <= 'x') || (c >= 'A' && c <= 'X')) {
      ++s.melody;
      // Small letters cover the lower 24 notes and capitals the upper 24: 'a' is 262 Hz, 'A' is
      // entry 24 with 1046 Hz.
      s.frequency = kNoteHz[c >= 'a' ? c - 'a' : c - 'A' + 24];
      s.volume_slide = 0;
      if (s.attack_ms == 0 && s.decay_ms == 0) {
        s.volume = s.sustain * 10;
        s.phase = 4;
        s.step_countdown = TicksOf(s.note_ms);
      } else {
        s.volume = 0;
        s.phase = 2;
        s.step_countdown = TicksOf(s.attack_ms);
      }
      return;
    }
    if (c == ' ') {
      ++s.melody;
      s.frequency = 0;
      s.volume_slide = 0;
      s.phase = 4;
      s.step_countdown = TicksOf(s.note_ms);
      return;
    }
    // anything else stops the melody silently
    s.enabled = false;
    // Unlike EndOfSound, this way out does not count APPL_MelodyEndCount.
    return;
  }
}

void SequencerStep() {
  Sequencer& s = g_seq;
  if (s.step_countdown > 0 && --s.step_countdown == 0) {
    if (!s.melody) EndOfSound();
    else NextEnvelopePhase();
    // The next note is fetched in the same tick in which the last one ended, so no idle tick comes
    // between them.
    if (s.melody && s.phase == 0) NextNote();
  }
  s.frequency = std::clamp(s.frequency + s.frequency_slide, 0, 5000);
  s.volume = std::clamp(s.volume + s.volume_slide, 0, 1000);
  int32_t percent = s.volume / 10;
  // Compares whole percents, so a slow slide reaches the output once per percent: 504 and 508 both
  // count as 50.
  if (s.frequency != s.last_frequency || percent != s.last_volume) {
    s.last_frequency = s.frequency;
    s.last_volume = percent;
    int32_t mode = ToolSet.EnableSpeaker;
    BEEP_UseMidi = mode == 2 ? 1 : 0;
    if (mode > 0 && APPL_BeepOutput) APPL_BeepOutput(s.frequency, percent, mode);
  }
  s.update_now = false;
}

}  // namespace

void (*APPL_BeepOutput)(int32_t, int32_t, int32_t) = DefaultBeepOutput;

void APPL_StopUserTimers() { std::fill(std::begin(APPL_UserTimers), std::end(APPL_UserTimers), int16_t(-1)); }

void APPL_TimerTick() {
  ApplTickState& t = ApplTick;
  ++t.ticks_since_poll;
  if (t.input_key_holdoff > 0) --t.input_key_holdoff;
  DISP_SystemTick();  // the display's update interval and page-scan countdown
  if (t.divider_100ms > 0) --t.divider_100ms;
  // The user timers run on the tick before the divider reaches 0 and the message countdowns on the
  // next, each once in ten ticks. This spreads the work over two ticks.
  if (t.divider_100ms == 1) {
    for (int16_t& timer : APPL_UserTimers)
      if (timer != -1 && timer != 0) --timer;
  } else if (t.divider_100ms == 0) {
    t.divider_100ms = 10;
    t.flags_100ms = 0xFF;
    ++APPL_Tick100Counter;
    for (int32_t* c : {&t.msgbox_countdown, &t.cardbox_countdown, &t.infobox_countdown})
      if (*c > 0) --*c;
  }
  for (int16_t& c : t.pdo_countdown)
    if (c != 0) --c;
  TakeBeepRequest();
  // Outside mode 1 the output is silenced once and the sequencer stands still. Countdown and
  // melody position are kept, so the sound goes on from there when mode 1 returns.
  if (APPL_RunMode != 1) {
    if (g_seq.last_volume != 0) {
      g_seq.last_volume = 0;
      if (APPL_BeepOutput) APPL_BeepOutput(0, 0, ToolSet.EnableSpeaker);
    }
    return;
  }
  // update_now forces a step with no countdown running; a beep without a time limit and the stop
  // of a melody reach the output this way.
  if (g_seq.enabled && (g_seq.update_now || g_seq.step_countdown > 0)) SequencerStep();
}

void APPL_ResetTimers() {
  ApplTickState& t = ApplTick;
  t.infobox_countdown = -1;
  t.flags_100ms = 0;
  DISP_PageScanCountdown = 0;
  DISP_UpdateCountdownMs = 0;
  g_seq = Sequencer{};
  g_seq.note_ms = 200;
  g_seq.enabled = true;
}

static void StartMelodyImpl(const char* melody) {
  Sequencer& s = g_seq;
  // While enabled is false APPL_TimerTick does not step the sequencer, so half-filled settings are
  // never played; it is set again as the last step.
  s.enabled = false;
  s.note_ms = 400;
  s.attack_ms = s.decay_ms = s.release_ms = 0;
  // A countdown of 1 with phase 0 makes the next tick run out at once and read the first note.
  s.step_countdown = 1;
  s.frequency = 0;
  s.peak = 100;
  s.sustain = 50;
  s.frequency_slide = s.volume_slide = 0;
  s.loop_start = nullptr;
  s.loop_count = 0;
  s.melody = melody;
  s.phase = 0;
  s.volume = 1000;
  if (!melody) {  // stop: silence at the next tick
    s.step_countdown = 0;
    s.volume = 0;
    s.update_now = true;
  }
  s.enabled = true;
}

static void StartBeepImpl(int32_t frequency, int32_t duration, int32_t volume, int32_t volumeSlide,
                          int32_t frequencySlide) {
  // Converts to ticks: duration 3 becomes 30, and a slide of 25 Hz per 100 ms becomes 2 per tick.
  // The division truncates, so slides below 10 Hz vanish. TakeBeepRequest hands over ticks
  // directly and skips this.
  StartBeepTicks(frequency, duration > 0 ? std::max(1, duration * 10) : 0, volume, volumeSlide,
                 frequencySlide * 10 / 100);
}

namespace {
// A beep of that many ticks (0: until changed) with its slides per tick.
void StartBeepTicks(int32_t frequency, int32_t ticks, int32_t volume, int32_t volumeSlide, int32_t frequencySlide) {
  Sequencer& s = g_seq;
  s.enabled = false;
  s.frequency = std::clamp(frequency, 0, 5000);
  s.frequency_slide = frequencySlide;
  s.volume_slide = volumeSlide;
  s.step_countdown = ticks;
  bool audible = (APPL_RunMode == 1 || APPL_RunMode == 2) && !PageWalkActive;
  // A beep that must not be heard is still started, at volume 0, so its duration is handled as
  // usual.
  s.peak = s.sustain = audible ? std::clamp(volume, 0, 100) : 0;
  s.volume = s.peak * 10;
  s.update_now = true;
  s.enabled = true;
}

// The interpreter's "beep" left its request for the sequencer.
void TakeBeepRequest() {
  BeepRequest& r = Interp_BeepRequest;
  if (!r.Pending) return;
  r.Pending = 0;
  StartBeepTicks(r.Frequency, r.DurationTicks, r.Volume, r.AmplMod, r.FreqMod);
}
}  // namespace

void APPL_TickResetModule() {
  ApplTick = ApplTickState{};
  APPL_StopUserTimers();
  APPL_MelodyEndCount = 0;
  // Has to follow the emptying of ApplTick, since it sets infobox_countdown in there to -1.
  APPL_ResetTimers();
  APPL_BeepOutput = DefaultBeepOutput;
  SYS_PerfResetModule();
}

void APPL_TickInstallCalls(ApplCalls* calls) {
  calls->startBeep = StartBeepImpl;
  calls->startMelody = StartMelodyImpl;
}
