// NMT slave, error control (boot-up, node guarding with life-time supervision,
// heartbeat producer) and the emergency producer with its error history.
// All times are ticks of 100 microseconds.
#pragma once
#include <cstdint>

#include "canopen/cob.h"
#include "canopen/obd_kest.h"

// NMT commands.
enum : uint8_t {
  kNmtCmdConnect = 0,
  kNmtCmdStart = 1,
  kNmtCmdStop = 2,
  kNmtCmdPreOperational = 128,
  kNmtCmdResetNode = 129,
  kNmtCmdResetComm = 130,
};

// Error-control protocols.
enum : uint8_t {
  kNmtErrCtrlNone = 0,
  kNmtErrCtrlBootup = 1,
  kNmtErrCtrlGuarding = 2,
  kNmtErrCtrlLifeGuarding = 3,
  kNmtErrCtrlHeartbeat = 4,
};

// Life-guarding events.
enum : uint8_t { kNmtLgsConnected = 16, kNmtLgsMessageLost = 17, kNmtLgsConnectionLost = 18 };

using tNmtEventFunction = tCopKernel (*)(uint8_t event);
using tNmtLgsCallback = void (*)(uint8_t event);

// The record of a failed transition, passed with kCopNmtStateError.
struct NmtStateErrorRecord {
  uint8_t state;
  uint8_t event;
  tCopKernel code;
};

// Set by the manager: the node id and where NMT events and errors go.
void NmtInit(tNmtEventFunction eventFunction, tCopErrorCallback errorCallback);
tCopKernel NmtExecCommand(uint8_t command);
tCopKernel NmtChangeState(uint8_t event, uint8_t oldState, uint8_t newState);
tCopKernel NmtSetErrCtrlProtocol(uint8_t protocol);
uint8_t NmtGetErrCtrlProtocol();
tCopKernel NmtSetErrCtrlCallback(tCobCallback callback);
tCopKernel NmtUpdateErrCtrlData(uint8_t toggle);
tCopKernel NmtTriggerBootup();

tCopKernel NmtsAddInstance(tNmtLgsCallback callback);
void NmtsSetLgsCallback(tNmtLgsCallback callback);
tCopKernel NmtsNmtEvent(uint8_t event);
tCopKernel NmtsProcess();
tCopKernel NmtsCbModuleControll(void* argument, uint8_t kind);
tCopKernel NmtsCbErrorControll(void* argument, uint8_t kind);
tCopKernel NmtsCbConfigGuardTime(ObdCbParam* param);
// Removes the NMT COB and the error-control COB.
void NmtsShutDown();

tCopKernel HbpAddInstance(uint8_t nodeId);
tCopKernel HbpNmtEvent(uint8_t event);
tCopKernel HbpProcess();
tCopKernel HbpCbConfigHeartbeat(ObdCbParam* param);

struct EmcyRecord {
  uint16_t errorCode;
  uint8_t errorRegister;
  uint8_t manufacturer[5];
  uint16_t additional;  // error history only
};
// errorField: the pointer array the OD-init gives (0x1003 subindexes 1..count).
tCopKernel EmcpAddInstance(uint32_t** errorField, uint8_t count);
tCopKernel EmcpSendEmergency(const EmcyRecord* record);
tCopKernel EmcpDefineCob();
tCopKernel EmcpNmtEvent(uint8_t event);
tCopKernel EmcpCbConfigEmergencyId(ObdCbParam* param);
tCopKernel EmcpCbPreDefinedErrorField(ObdCbParam* param);
void EmcpShutDown();

void NmtResetModule();
void HbpResetModule();
void EmcpResetModule();
