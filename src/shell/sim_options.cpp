/*
 * Builds the Options menu's captions from the settings, the ADC results and the DAQ rings.
 * SimOptions_Captions fills the plain items itself and leaves data acquisition to DaqCaptions,
 * which writes a full text for each channel and a shortened summary for the submenu. Nothing is
 * cached, so the captions show the state at the time of the call. The other two functions act on
 * the simulated terminal directly.
 */
#include "shell/sim_options.h"

#include <cstring>

#include "base/string_format.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "devices/adc_beeper.h"
#include "devices/file_system.h"
#include "model/appl_data.h"
#include "project/script_control.h"
#include "runtime/appl_reset.h"
#include "script/daq.h"
#include "shell/analog_stimuli.h"

namespace {

// A rate with at most one decimal, none when it is whole ("#0.#").
std::string RateText(double rate) {
  std::string t = StrFormat("%.1f", rate);
  // 10.0 becomes "10" while 12.5 stays as it is.
  if (t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
  return t;
}

// The short form of a DAQ source in the submenu's caption, "" for none.
std::string BriefSource(int32_t code) {
  // Code 1003 gives ", AIn[3]". Codes between the ranges, such as 1009, have no short form.
  if (code >= 1000 && code <= 1007) return StrFormat(", AIn[%d]", int(code - 1000));
  if (code == 1008) return ", mic_in";
  if (code >= 1010 && code <= 1013) return StrFormat(", DIn[%d]", int(code - 1010));
  if (code >= 1014 && code <= 1017) return StrFormat(", Freq[%d]", int(code - 1014));
  if (code >= 1018 && code <= 1021) return StrFormat(", PCnt[%d]", int(code - 1018));
  return "";
}

void DaqCaptions(SimOptionCaptions* c) {
  std::string daq = Tr("Data acquisition Unit: ");
  const int32_t rate = general_settings.DAQ_samples_per_second;
  if (rate > 0) {
    c->daqRate = StrFormat("%s%d Samples/s", Tr("Sample rate: "), int(rate));
    daq += StrFormat("%d Samples/s", int(rate));
  } else {
    c->daqRate = Tr("Sample rate: Automatic");
    daq += "SR=Auto";
  }
  bool othersCut = false, varsCut = false;
  for (int ch = 0; ch < DAQ_CHANNELS; ++ch) {
    const int32_t code = DaqChannelSource[ch];
    char source[81];
    DaqSource_Text(code, source, sizeof source);
    const bool variable = code >= 1 && code <= 255;
    std::string text = StrFormat("DAQ Ch[&%d] : ", ch);
    if (variable && !source[0]) text += Tr("undefined");
    else if (!std::strcmp(source, "unused")) text += Tr("unused");
    else text += source;
    // the short form in the submenu's caption while it is short
    const std::string brief = BriefSource(code);
    if (!brief.empty()) {
      // The length is tested before appending, so one entry can still run past the limit. Short
      // forms may start below 80 characters and variables below 60. Each kind has its own flag and
      // puts ", .." once, so a short form can still follow the mark of the variables.
      if (daq.size() < 80) daq += brief;
      else if (!othersCut) daq += ", ..", othersCut = true;
    } else if (variable) {
      if (daq.size() < 60) daq += std::string(", ") + source;
      else if (!varsCut) daq += ", ..", varsCut = true;
    }
    if (text.size() < 80) {
      const float period = Daq_GetPeriod(ch);
      // The period is in seconds: 0.1 gives ", 10 Samples/s". Zero or less leaves the rate out,
      // which also avoids a division by zero.
      if (period > 0.0f) text += ", " + RateText(1.0 / period) + " Samples/s";
      uint32_t index = 0, count = 0, head = 0;
      Daq_Snapshot(&DaqRings[ch], &index, &count, &head);
      text += StrFormat(", %u %s buffered", unsigned(count), count == 1 ? "sample" : "samples");
    }
    c->daqChannels[ch] = text;
  }
  c->daqTitle = daq;
}
}  // namespace

SimOptionCaptions SimOptions_Captions() {
  SimOptionCaptions c;
  static const char* const kLevels[3] = {"Novice", "Intermediate", "Expert"};
  static const char* const kLevelItems[3] = {"&Novice", "&Intermediate", "&Expert"};
  // Anything but 1 or 2 counts as 0, which keeps the index inside kLevels.
  c.level = UserSkills == 1 || UserSkills == 2 ? UserSkills : 0;
  c.levelTitle = StrFormat("%s : %s", Tr("User profile"), Tr(kLevels[c.level]));
  for (int i = 0; i < 3; ++i) c.levelItems[i] = Tr(kLevelItems[i]);

  c.memoryCard = Tr(APPL_CardState ? "Simulated &memory card: Inserted" : "Simulated &memory card: REMOVED");

  c.analogTitle = Tr("Simulated &analog inputs: ");
  for (int i = 0; i < 4; ++i) {
    const int32_t p = AnalogInputPercent(ADC_Results[i]);
    c.analogInputs[i] = StrFormat("analog_in[%d] : %d %%\t Stimulus: %s", i, int(p), ToolSet.SimAnalogInput[i]);
    c.analogTitle += StrFormat("%s%d %% ", i ? ", " : "", int(p));
  }

  DaqCaptions(&c);

  c.editorTitle = Tr("Script editor");
  c.tabSize = StrFormat("%s : %d", Tr("Editor tab size"), int(ToolSet.ScriptEditorTabWidth));
  c.tabMovesCursor = Tr("tab in 'overwrite' mode just moves the cursor");
  c.tabInsertsSpaces = Tr("tab in 'overwrite' mode behaves as in 'insert' mode");
  // The translated text is itself the format, so a translation must keep %s before %d. The same
  // holds for the debugger font.
  c.sourceFont = StrFormat(Tr("Select font for sourcecode : %s, %d pt"), ToolSet.ScriptEditorFontName,
                           int(ToolSet.ScriptEditorFontSize));
  c.debuggerFont = StrFormat(Tr("Select font for debugger  : %s, %d pt"), ToolSet.ScriptDebuggerFontName,
                             int(ToolSet.ScriptDebuggerFontSize));
  return c;
}

void SimOptions_ToggleMemoryCard() { APPL_CardState = APPL_CardState ? 0 : 1; }

void SimOptions_SimulateShutdown(int32_t reason) {
  // The run mode and the script are started first, so that the handler is called in a running
  // terminal even if it was stopped before.
  APPL_SetRunMode(1);
  ScriptControl(SC_RUN, 0, nullptr, nullptr, 0);
  APPL_CallOnSystemShutdown(reason);
}
