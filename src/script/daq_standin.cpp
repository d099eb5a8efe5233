/*
 * Answers the DAQ calls without a sampler: the display argument yields the integer 0 without
 * scanning any text and the reset does nothing. The free channel search and the source names still
 * read the shared DaqChannelSource table.
 */
#include "script/daq.h"

#include <cstdio>

#include "runtime/display_vars.h"
#include "runtime/interp_state.h"

int32_t Daq_ParseChannelArg(uint8_t) { return Interp_IntResult(0); }

int Daq_FindFreeChannel() {
  for (int i = 0; i < DAQ_CHANNELS; i++)
    if (DaqChannelSource[i] == 0) return i;
  return -1;
}

void Daq_ResetAssignments() {}

// Uses broad groups: 1008 reads "analog_in[8]" and 1014 "digital_in[4]". The static text lasts
// until the next call.
const char* Daq_ChannelSourceName(int32_t channel) {
  static char text[32];
  if (channel < 0 || channel >= DAQ_CHANNELS) {
    std::snprintf(text, sizeof text, "unknown[%d]", int(channel));
    return text;
  }
  int32_t source = DaqChannelSource[channel];
  if (source == 0) std::snprintf(text, sizeof text, "unused");
  else if (source >= 1 && source <= 255) std::snprintf(text, sizeof text, "var[%d]", int(source - 1));
  else if (source >= 1000 && source <= 1008) std::snprintf(text, sizeof text, "analog_in[%d]", int(source - 1000));
  else if (source >= 1010 && source <= 1021) std::snprintf(text, sizeof text, "digital_in[%d]", int(source - 1010));
  else std::snprintf(text, sizeof text, "unknown[%d]", int(source));
  return text;
}
