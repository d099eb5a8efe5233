// SDO server: expedited and segmented upload and download of the object
// dictionary for SDO clients on the bus (no block transfer).
//
// Frames (8 bytes, command byte first):
//   initiate download  0x20..0x23 | size bits, index (2), subindex, data or size (4)
//   initiate upload    0x40, index, subindex
//   download segment   0x00..0x1F (toggle 0x10, unused bytes << 1, last bit 0)
//   upload segment     0x60 | toggle
//   abort              0x80, index, subindex, abort code (4)
#pragma once
#include <cstdint>

#include "canopen/cob.h"
#include "canopen/obd_kest.h"

enum : uint8_t {
  kSdosStateNotReady = 0,
  kSdosStateIdle = 1,
  kSdosStateDownload = 2,
  kSdosStateUpload = 3,
  kSdosStateAbort = 9,
  kSdosStateFinished = 10,
};

struct SdosTabEntry {
  uint8_t state;
  uint32_t timeout;       // ticks of 100 µs
  uint16_t index;         // 0x1200 for the default server, 0 unused
  uint8_t clientNodeId;
  uint32_t cobIdRx;       // client to server
  uint32_t cobIdTx;       // server to client
  CobParam rxCob;
  CobParam txCob;
  ObdSubindexEntry* subEntry;
  tObdCallback callback;
  ObdCbParam access;
  uint8_t* dataPos;
  uint16_t remaining;
  uint8_t dataType;
  uint8_t toggle;
  uint32_t startTime;
  uint8_t localBuffer[8];
  ObdDomainTransfer domain;  // where a DOMAIN transfer's bytes are
};

enum : uint8_t {
  kSdosSetRx = 0x01,
  kSdosSetTx = 0x02,
  kSdosSetNodeId = 0x04,
  kSdosSetTimeout = 0x08,
  kSdosCheckOnly = 0x80,
};
struct SdosServerParam {
  uint8_t flags;
  uint8_t clientNodeId;
  uint16_t index;
  uint32_t cobIdRx;
  uint32_t cobIdTx;
  uint32_t timeout;
};

tCopKernel SdosInit(SdosTabEntry* table, uint8_t count, uint32_t timeout);
tCopKernel SdosDefineServer(const SdosServerParam* param);
tCopKernel SdosDefineCob(SdosTabEntry* entry, uint32_t cobId, uint8_t cobType, uint8_t flags);
tCopKernel SdosUndefineServer(uint16_t index, uint32_t abortCode);
tCopKernel SdosAbortTransfer(uint16_t index, uint32_t abortCode);
tCopKernel SdosResetState(uint16_t index);
tCopKernel SdosCbConfigServer(ObdCbParam* param);
tCopKernel SdosNmtEvent(uint8_t event);
tCopKernel SdosProcess();
tCopKernel SdosStateMachine(SdosTabEntry* entry, bool periodic);
// Aborts a running transfer of every server and removes their COBs.
void SdosShutDown();

void SdosResetModule();
