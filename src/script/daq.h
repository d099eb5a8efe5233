// The DAQ sampler and the daq library: channels, their sources and names.
#pragma once
#include <cstdint>

// The display interpreter's "daq" channel argument.
int32_t Daq_ParseChannelArg(uint8_t flags);
// The first of the 8 DAQ channels whose source is 0, -1 when all are taken.
int Daq_FindFreeChannel();
void Daq_ResetAssignments();
// The name of a DAQ channel's source ("var[%d]", "analog_in[%d]",
// "digital_in[%d]", "unused", "unknown[%d]"); one static buffer.
const char* Daq_ChannelSourceName(int32_t channel);
