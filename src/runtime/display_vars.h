// Display variables: the named values that display lines show, events test and
// commands assign. Their run-time records, the periodic update cycle over SDO
// and openABK, variables mapped to the own object dictionary, components, text
// slots and DAQ channels.
#pragma once
#include <cstdint>

#include "model/display_var_state.h"        // plain state, text slots
#include "runtime/interp/interp_var_refs.h"  // Interp_LastVariable, references

struct CanMessage;

// Receive time-out of CAN-database variables in 100 ms units; 0 (off), since
// the tool has no CAN database.
extern int32_t CanDbRxTimeoutSetting;

void UpdVar();
// Resets the cycle's round robin and time keeping (tests and a restart).
void UpdVar_ResetModule();
int APPL_ReadMappedVar(uint16_t var);
int APPL_WriteMappedVar(uint16_t var);
void APPL_AssignVarChannels();
int StringToCan(CanMessage* message);
int APPL_LatchEncoderPosition(int both);
uint16_t Interp_ParseVarComponent(const char** cursor);
int32_t Interp_ReadVarComponent(int var, uint16_t component, const char* nameText);
int APPL_AssignVarComponent(int var, uint16_t component, int32_t valueType, const char* text, double doubleValue,
                            int32_t intValue);
int Interp_AssignPendingToVar(int var, uint16_t component);
int32_t Interp_IndirectVar(uint8_t flags);
// Completes the SDO transfer of slot for its variable; the slot is cleared.
void APPL_CompleteVarTransfer(int slot);

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_DisplayVarsInstallCalls(ApplCalls* calls);
