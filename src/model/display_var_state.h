// The display variables' plain state that the ranks below the runtime use:
// component codes, the DAQ channels' sources, the encoder's reference
// positions, the text slots, and the small functions over the variable table.
// The variables' update cycle and components are the runtime's
// (runtime/display_vars.h).
#pragma once
#include <cstdint>

// Component codes: first letter × 256 + second letter.
constexpr uint16_t VarComponent(const char* c) { return uint16_t(uint8_t(c[0]) * 256 + uint8_t(c[1])); }

constexpr int DAQ_CHANNELS = 8;
// Source of each DAQ channel: 0 free, 1..255 variable + 1, 1000..1008 analog input,
// 1010..1021 digital input.
extern int32_t DaqChannelSource[DAQ_CHANNELS];
extern int32_t DaqAnalogInputChannel[9];
extern int32_t DaqDigitalInputChannel[12];
// Encoder reference positions: left, right, buffered left, buffered right.
extern int32_t EncoderRefPositions[4];

void APPL_ClearVarUpdateFlags();
uint8_t APPL_VarTypeToCanopenType(int32_t valueType);
// The variable count becomes the highest used slot + 1; every run-time value
// takes its default.
void APPL_RecountVariables();
void APPL_SetVarTextSlot(int var, const char* text);
// The text of a text variable, "" when it has no slot.
const char* APPL_GetVarText(int var);
