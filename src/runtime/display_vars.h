// Display variables: the named values that display lines show, events test and
// commands assign. Their run-time records, the periodic update cycle over SDO
// and openABK, variables mapped to the own object dictionary, components, text
// slots and DAQ channels.
#pragma once
#include <cstdint>

struct CanMessage;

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
// The last variable that "var" referenced without a component, -1 none.
extern int32_t Interp_LastVariable;
// Receive time-out of CAN-database variables in 100 ms units; 0 (off), since
// the tool has no CAN database.
extern int32_t CanDbRxTimeoutSetting;

void UpdVar();
// Resets the cycle's round robin and time keeping (tests and a restart).
void UpdVar_ResetModule();
int APPL_ReadMappedVar(uint16_t var);
int APPL_WriteMappedVar(uint16_t var);
void APPL_ClearVarUpdateFlags();
uint8_t APPL_VarTypeToCanopenType(int32_t valueType);
void APPL_AssignVarChannels();
// The variable count becomes the highest used slot + 1; every run-time value
// takes its default.
void APPL_RecountVariables();
void APPL_SetVarTextSlot(int var, const char* text);
// The text of a text variable, "" when it has no slot.
const char* APPL_GetVarText(int var);
int StringToCan(CanMessage* message);
int APPL_LatchEncoderPosition(int both);
int APPL_VarIndexOfReference(const char* text);
int32_t Interp_ConvertRawValue(int dataType, int32_t raw);
uint16_t Interp_ParseVarComponent(const char** cursor);
int32_t Interp_ReadVarComponent(int var, uint16_t component, const char* nameText);
int APPL_AssignVarComponent(int var, uint16_t component, int32_t valueType, const char* text, double doubleValue,
                            int32_t intValue);
int Interp_AssignPendingToVar(int var, uint16_t component);
int32_t Interp_IndirectVar(uint8_t flags);
// Completes the SDO transfer of slot for its variable; the slot is cleared.
void APPL_CompleteVarTransfer(int slot);
