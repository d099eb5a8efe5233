// The script's "cop" library (opcode 0xE5): the own CANopen node (NMT state,
// node id, NMT commands, PDO requests, local object dictionary) and objects of
// other nodes by SDO through the protocol's client channels, with a wait that
// ends when the transfer has completed or its deadline has passed.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

// One request record for the whole library.
struct ScriptCopRequest {
  uint16_t index;
  uint8_t subindex;
  uint8_t reserved;
  uint8_t channel;
  uint8_t dataType;   // received CANopen data type
  uint16_t count;     // received bytes, at most 128
  uint8_t writeFlag;
  uint8_t data[128];  // zero-terminated when fewer than 128 were received
  uint8_t completion;  // 0 pending, 4 success, 5 failure or deadline passed
  uint32_t lastAbort;
  uint32_t firstAbort;  // 0: none kept
  uint16_t firstAbortIndex;
  uint8_t firstAbortSubindex;
  uint8_t localWriteError;
  uint8_t waiting;  // a script waits for the transfer on channel, index, subindex
};
extern ScriptCopRequest ScriptCopReq;

// Codes the library gives for a transfer refused before it was started.
constexpr uint32_t COP_ERR_NOT_STARTED = 0x10000002;
constexpr uint32_t COP_ERR_BUSY = 0x10000004;
constexpr uint32_t COP_ERR_NO_CLIENT = 0x10000005;
constexpr uint32_t COP_ERR_DISPLAY = 0x10000007;
constexpr uint32_t COP_ERR_NODE_SCAN = 0x10000008;

int ScriptCop_Compile(ScriptHost* cursor);
void ScriptCop_Run(ScriptContext* ctx);

// Type mappings: CANopen data type to script type code and back (the encoding
// bits of the script type are ignored); stack error code to SDO abort code.
uint32_t Cop_ScriptTypeOf(uint8_t dataType);
uint8_t Cop_DataTypeOf(uint32_t scriptType);
uint32_t Cop_ErrorToAbortCode(uint8_t stackError);

int Cop_StartSdoWait(ScriptContext* ctx, ScriptCopRequest* request, int32_t operation, int32_t timeoutMs);
void Cop_SdoDone(int channel);
int32_t Cop_SdoWaitPoll(ScriptContext* ctx);
int Cop_CancelSdoWait(ScriptContext* ctx);
int Cop_PushSdoResult(ScriptCopRequest* request, ScriptContext* ctx);

// The record back to zero (program start, tests).
void ScriptCop_ResetModule();
