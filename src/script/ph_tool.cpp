/*
 * Turns a DAQ channel's source number into display text and holds the mark that decides whether
 * the next compilation keeps the previous script's state.
 */
#include "script/ph_tool.h"

#include <cstdio>

#include "runtime/display_vars.h"

const char* Daq_ChannelSourceName(int32_t channel) {
  static char text[32];
  // A bad channel prints its own number; an unrecognised source prints the source number instead.
  if (channel < 0 || channel >= DAQ_CHANNELS) {
    std::snprintf(text, sizeof text, "unknown[%d]", int(channel));
    return text;
  }
  int32_t source = DaqChannelSource[channel];
  // Variable sources are stored one higher than their index, so 0 can mean unused: 1 gives var[0].
  // 1009 lies between the two input ranges and gives unknown[1009].
  if (source == 0) std::snprintf(text, sizeof text, "unused");
  else if (source >= 1 && source <= 255) std::snprintf(text, sizeof text, "var[%d]", int(source - 1));
  else if (source >= 1000 && source <= 1008) std::snprintf(text, sizeof text, "analog_in[%d]", int(source - 1000));
  else if (source >= 1010 && source <= 1021) std::snprintf(text, sizeof text, "digital_in[%d]", int(source - 1010));
  else std::snprintf(text, sizeof text, "unknown[%d]", int(source));
  return text;
}

uint32_t Script_PrevCompileMark = 0;

void Script_InvalidatePreviousCompilation() { Script_PrevCompileMark = 0; }
