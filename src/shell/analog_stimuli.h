// The simulated analog inputs driven from their expressions, and the sources of
// the DAQ channels as the Options menu shows and edits them.
#pragma once
#include <cstdint>

// Evaluates the four analog-input expressions (ToolSet.SimAnalogInput) into
// ADC_Results and feeds the DAQ channels of the inputs (every main tick). A
// negative result gives 0, one beyond 16 bits 65535.
void EvaluateAnalogStimuli();
// The percentage the Options menu shows for an input value (rounded).
int32_t AnalogInputPercent(uint16_t value);

// The text form of a DAQ source code: the variable's name ("" when it has none),
// "analog_in[n]", "mic_in", "digital_in[n]", "frequency_in[n]",
// "pulse_counter[n]" or "unused".
void DaqSource_Text(int32_t code, char* out, int size);
// The code a text names (keyword first, then a variable name); the old code
// for an index outside 0..3 or an unknown name.
int32_t DaqSource_Parse(const char* text, int32_t oldCode);
// Gives the channel (0..7) the source: releases the old one, claims the new
// one, rebuilds the channel tables and marks the application modified. 0 when
// the source did not change.
int DaqSource_Assign(int32_t channel, int32_t code);
