/*
 * Computes the simulated analog inputs from their expressions and hands them to the DAQ, and
 * translates and assigns the sources of the DAQ channels. A source is a single integer: 1 to 255
 * is a variable's slot plus one, codes from 1000 on are inputs, and the rest counts as unused. An
 * assignment has to keep several places in step: the channel's source, the variable's channel
 * field and the input masks in general_settings.
 */
#include "shell/analog_stimuli.h"

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_settings.h"
#include "devices/adc_beeper.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "project/project_editing.h"
#include "project/tool_module.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/daq.h"

namespace {
// Full scale of a simulated input: 1023 for 100 %.
constexpr int32_t kFullScale = 1023;

// Takes 64 bits so that the caller's product can be clamped before it is narrowed.
uint16_t ClampToWord(int64_t v) { return uint16_t(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v); }

bool IsVariableCode(int32_t code) { return code >= 1 && code <= 255 && code <= MAX_NR_OF_VARIABLES; }
}  // namespace

void EvaluateAnalogStimuli() {
  TIM_UpdateTicks();
  // One time stamp, taken after the tick update, serves all four inputs of this pass.
  const uint32_t now = uint32_t(TIM_Ticks40k.load());
  for (int i = 0; i < 4; ++i) {
    EvalCursor cursor;
    Eval_InitCursor(&cursor, ToolSet.SimAnalogInput[i]);
    int32_t type = 0, value = 0;
    // The shared error code is cleared so that an older error does not count against this
    // expression, and put back so that a faulty stimulus does not show up as an error of the
    // interpreter's other work.
    const uint8_t outerError = Intp->ErrorCode;
    Intp->ErrorCode = 0;
    const int ok = Eval_SumAtCursor(&cursor, &type, &value);
    const bool failed = Intp->ErrorCode != 0;
    Intp->ErrorCode = outerError;
    Eval_DoneCursor(&cursor);
    // An expression that fails leaves its input at the last value.
    if (!ok || failed) continue;
    const int32_t code = VT_Code(type);
    if (code == VT_INT) {
      // The value is a percentage: 50 gives 50 * 1023 / 100 = 511. More than 100 is allowed and
      // goes past full scale, so 200 gives 2046.
      ADC_Results[i] = ClampToWord(int64_t(value) * kFullScale / 100);
    } else if (code == VT_FLOAT || code == VT_DOUBLE) {
      float f;
      // For real types the int32 carries the bits of a float, so they are copied and not
      // converted.
      std::memcpy(&f, &value, 4);
      const double scaled = kFullScale * double(f) * 0.01;
      if (scaled != scaled) continue;  // not a number: the input keeps its value
      // The limits are tested before the cast because converting a double outside the range of
      // uint16_t is undefined.
      ADC_Results[i] = scaled <= 0.0 ? 0 : scaled >= 65535.0 ? 0xFFFF : uint16_t(scaled);
    }
  }
  int16_t block[4];
  // The DAQ block is signed; without the cap an input of 65535 would arrive as -1.
  for (int i = 0; i < 4; ++i) block[i] = int16_t(ADC_Results[i] > 32767 ? 32767 : ADC_Results[i]);
  Daq_FeedAnalogInputs(block, 4, now);
}

// Adding half of full scale rounds to the nearest percent: 511 gives (51100 + 511) / 1023 = 50,
// which matches the 50 % that produced it.
int32_t AnalogInputPercent(uint16_t value) { return (int32_t(value) * 100 + kFullScale / 2) / kFullScale; }

void DaqSource_Text(int32_t code, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  if (IsVariableCode(code)) {
    const EEP_VarDef& v = APPL_VarDefs()[code - 1];
    // A name that begins with 0 or 0xFF counts as missing, and the text stays empty.
    if (v.Name[0] && uint8_t(v.Name[0]) != 0xFF) StrCopyBounded(out, v.Name, size);
  } else if (code >= 1000 && code <= 1007) {
    std::snprintf(out, size_t(size), "analog_in[%d]", int(code - 1000));
  } else if (code == 1008) {
    StrCopyBounded(out, "mic_in", size);
  } else if (code >= 1010 && code <= 1013) {
    std::snprintf(out, size_t(size), "digital_in[%d]", int(code - 1010));
  } else if (code >= 1014 && code <= 1017) {
    std::snprintf(out, size_t(size), "frequency_in[%d]", int(code - 1014));
  } else if (code >= 1018 && code <= 1021) {
    std::snprintf(out, size_t(size), "pulse_counter[%d]", int(code - 1018));
  } else {
    // Also reached by codes in the gaps, such as 0, 256 or 1009.
    StrCopyBounded(out, "unused", size);
  }
}

int32_t DaqSource_Parse(const char* text, int32_t oldCode) {
  if (!text) return oldCode;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  struct Indexed {
    const char* keyword;
    int32_t base;
  };
  static const Indexed kIndexed[] = {
      {"analog_in[", 1000}, {"digital_in[", 1010}, {"frequency_in[", 1014}, {"pulse_counter[", 1018}};
  for (const Indexed& k : kIndexed) {
    // Each keyword is tried on a fresh copy, so p still stands at the start of the text for the
    // variable name.
    const char* q = p;
    if (!Scan_PtrAcceptText(&q, k.keyword)) continue;
    // Once a keyword has matched, a bad index gives the old code at once; the text is not tried as
    // a variable name.
    if (*q < '0' || *q > '9') return oldCode;
    // Reading stops when n reaches 1000, so a long row of digits cannot overflow. "digital_in[2]"
    // gives 1010 + 2 = 1012, "analog_in[7]" keeps the old code.
    int32_t n = 0;
    while (*q >= '0' && *q <= '9' && n < 1000) n = n * 10 + (*q++ - '0');
    return n <= 3 ? k.base + n : oldCode;
  }
  const char* q = p;
  if (Scan_PtrAcceptText(&q, "mic_in")) return 1008;
  char name[MAX_VAR_NAME_LENGTH + 1];
  int len = 0;
  while (p[len] && p[len] != ' ' && p[len] != '\t' && len < MAX_VAR_NAME_LENGTH) {
    name[len] = p[len];
    ++len;
  }
  name[len] = '\0';
  const int slot = len ? FindVariableSlot(name) : -1;
  // Slot 0 becomes code 1 and slot 254 code 255; a higher slot has no code and keeps the old one.
  return slot >= 0 && slot < 255 ? slot + 1 : oldCode;
}

namespace {
// Sets or clears the claim of a source: a variable's DAQ channel field, an input's mask bit.
void ClaimSource(int32_t code, int32_t channel, bool claim) {
  TerminalSettings& s = general_settings;
  if (IsVariableCode(code)) {
    // -1 marks a variable that feeds no channel.
    APPL_VarDefs()[code - 1].DAQ_Channel = claim ? channel : -1;
  } else if (code >= 1000 && code <= 1008) {
    // Bits count from the group's first code: analog_in[0] is bit 0 and mic_in, 1008, bit 8.
    const int32_t bit = 1 << (code - 1000);
    s.DAQ_analog_inputs = claim ? (s.DAQ_analog_inputs | bit) : (s.DAQ_analog_inputs & ~bit);
  } else if (code >= 1010 && code <= 1021) {
    // The three digital kinds share one mask: frequency_in[0], 1014, is bit 4 and
    // pulse_counter[3], 1021, bit 11.
    const int32_t bit = 1 << (code - 1010);
    s.DAQ_digital_inputs = claim ? (s.DAQ_digital_inputs | bit) : (s.DAQ_digital_inputs & ~bit);
  }
}
}  // namespace

int DaqSource_Assign(int32_t channel, int32_t code) {
  // A channel out of range is moved to the nearest valid one and not refused.
  if (channel < 0) channel = 0;
  if (channel >= DAQ_CHANNELS) channel = DAQ_CHANNELS - 1;
  const int32_t old = DaqChannelSource[channel];
  // Choosing the same source again must not mark the application modified.
  if (code == old) return 0;
  ClaimSource(old, channel, false);
  ClaimSource(code, channel, true);
  DaqChannelSource[channel] = code;
  APPL_AssignVarChannels();
  MarkApplicationModified();
  return 1;
}
