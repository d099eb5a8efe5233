// Stand-in for the DAQ channel names that the tool's variable lists show.
#pragma once
#include <cstdint>

// The name of a DAQ channel's source ("var[%d]", "analog_in[%d]",
// "digital_in[%d]", "unused", "unknown[%d]"); one static buffer.
const char* Daq_ChannelSourceName(int32_t channel);

// The compiler's previous-compilation mark: while it holds its "valid" value the
// next compilation keeps the previous script's state.
constexpr uint32_t SCRIPT_PREV_COMPILE_VALID = 0x600DC0DE;
extern uint32_t Script_PrevCompileMark;
// Loading another application: the next compilation starts afresh.
void Script_InvalidatePreviousCompilation();
