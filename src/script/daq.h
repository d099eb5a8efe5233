// The DAQ channels as the interpreter and the scripts see them: the sources of
// the channels and their names, the analog inputs' feed, the display
// interpreter's "daq[n]" and the script library "daq". The rings themselves
// are devices/daq.h.
#pragma once
#include <cstdint>

#include "model/display_var_state.h"
#include "devices/daq.h"

struct ScriptContext;
struct ScriptHost;

// Both input tables (analog inputs and microphone, digital inputs) to -1.
void Daq_ResetAssignments();
// The first of the 8 DAQ channels whose source is 0, -1 when all are taken.
int Daq_FindFreeChannel();
// The name of a DAQ channel's source ("var[%d]" or the variable's name,
// "analog_in[%d]", "mic_in", "digital_in[%d]", "frequency_in[%d]",
// "pulse_counter[%d]", "unused", "unknown[%d]"); one static buffer.
const char* Daq_ChannelSourceName(int32_t channel);
// The analog inputs' 16-bit values as fractions of 32767 into the channels they
// feed; the number of values looked at.
int Daq_FeedAnalogInputs(const int16_t* values, int count, uint32_t time);
// The display interpreter's "daq[n]": the oldest sample of channel n as a float.
int32_t Daq_ParseChannelArg(uint8_t flags);
// Compile and run operations of the "daq" namespace.
int Daq_Compile(ScriptHost* cursor);
void Daq_Run(ScriptContext* ctx);
