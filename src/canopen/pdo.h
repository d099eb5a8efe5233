// PDO and SYNC: receive and transmit PDOs with their mappings of object
// dictionary variables, transmission kinds, event timer, inhibit time, and the
// SYNC consumer or producer (0x1005-0x1007).
//
// PDO data: the mapped objects follow each other from byte 0 in mapping order,
// each (length in bits / 8) bytes, little-endian. Mapping value: index << 16 |
// subindex << 8 | length in bits.
#pragma once
#include <cstdint>

#include "canopen/cob.h"
#include "canopen/obd_kest.h"

// PDO flags.
enum : uint8_t {
  kPdoChanged = 0x01,
  kPdoReceived = 0x02,
  kPdoSendRequest = 0x04,
  kPdoCallbackPending = 0x08,
  kPdoLengthError = 0x40,
  kPdoValid = 0x80,
};

// Kinds by transmission type.
enum : uint8_t {
  kPdoSyncAcyclic = 0,
  kPdoSyncCyclic = 1,
  kPdoSyncRtr = 2,
  kPdoAsyncRtr = 3,
  kPdoAsyncManufacturer = 4,
  kPdoAsyncProfile = 5,
  kPdoReserved = 255,
};

struct PdoMapping {
  uint32_t value;
  ObdSubindexEntry* entry;
};

struct PdoTabEntry {
  uint16_t commIndex;
  uint8_t flags;
  uint8_t kind;
  uint32_t lastSend;
  CobParam cob;
  uint8_t lastData[8];
  void (*userCallback)(uint16_t commIndex);
  uint8_t syncCounter;
  uint32_t eventTicks;
  // The current values of the communication and mapping objects.
  uint32_t cobId;            // sub 1; bit 31 invalid, bit 30 no remote request (TPDO)
  uint16_t inhibitTime;      // sub 3, 100 µs
  uint16_t eventTimer;       // sub 5, ms
  uint8_t transmissionType;  // sub 2
  uint8_t mappedCount;       // mapping sub 0
  PdoMapping mapping[8];     // mapping subs 1..8
};

// The error record passed with the PDO error codes.
struct PdoErrorRecord {
  uint16_t commIndex;
  uint16_t varIndex;
  uint8_t varSubindex;
  uint8_t additional;
};

struct PdoInitParam {
  PdoTabEntry* rpdo;
  uint16_t rpdoCount;
  PdoTabEntry* tpdo;
  uint16_t tpdoCount;
  tCopErrorCallback errorCallback;
  uint8_t granularity;  // must be 8
};

// 1 after a variable callback from encoding a TPDO, 2 from decoding an RPDO.
extern uint8_t PdoLastVarAccess;

uint8_t PdoGetKind(uint8_t transmissionType);
tCopKernel PdoAddInstance(const PdoInitParam* param);
tCopKernel PdoCfgXxCommu(ObdCbParam* param);
tCopKernel PdoCbConfigMapp(ObdCbParam* param);
tCopKernel PdoCbConfigSyncId(ObdCbParam* param);
tCopKernel PdoCbCfgSyncCycle(ObdCbParam* param);
tCopKernel PdoCbConfigSyncWindow(ObdCbParam* param);
tCopKernel PdoCbReceive(void* argument, uint8_t kind);
tCopKernel PdoCbSyncReceived(void* argument, uint8_t kind);
tCopKernel PdoProcessSync();
tCopKernel PdoProcessCheckVar();
tCopKernel PdoProcessAsync();
tCopKernel PdoRequestSend(uint16_t commIndex);
tCopKernel PdoSignalVarChanged(const void* variable);
tCopKernel PdoSignalObjectChanged(uint16_t index, uint8_t subindex);
tCopKernel PdoSetCallback(uint16_t commIndex, void (*callback)(uint16_t));
void PdoSetSyncCallback(void (*callback)());
// Called with each PDO the node received (transmitted 0) or sent (1); optional.
void PdoSetTrafficCallback(void (*callback)(const PdoTabEntry* entry, uint8_t transmitted));
tCopKernel PdoEncode(PdoTabEntry* entry);
tCopKernel PdoDecode(PdoTabEntry* entry);
tCopKernel PdoTransmit(PdoTabEntry* entry, uint8_t sendNow);
tCopKernel PdoRedefineCob(PdoTabEntry* entry);
tCopKernel PdoUpdateMapping(PdoTabEntry* entry);
tCopKernel PdoCheckMapping(PdoTabEntry* entry, uint8_t count);
PdoTabEntry* PdoSearchTabEntry(uint16_t commIndex);
tCopKernel PdoNmtEvent(uint8_t event);
// Removes every PDO COB and the SYNC COB.
void PdoShutDown();

void PdoResetModule();
