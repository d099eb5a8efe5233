// SDO client: 16 channels (objects 0x1280-0x128F) that read and write objects
// of other nodes with expedited and segmented transfers. A transfer is started
// with CcmSdocStartTransfer, runs in the manager's cycle and ends with its
// completion callback or is polled with CcmSdocGetState.
#pragma once
#include <cstdint>

#include "canopen/cob.h"
#include "canopen/obd_kest.h"

// Transfer states that users see.
enum : uint8_t {
  kSdocTransferNone = 0,
  kSdocTransferRunning = 1,
  kSdocTransferLocalError = 2,  // abort sent or local failure
  kSdocTransferServerAbort = 3,
  kSdocTransferFinished = 4,
};

struct SdocResult {
  uint16_t clientIndex;
  uint8_t transferState;
  uint32_t abortCode;
};
using tSdocCallback = void (*)(const SdocResult* result);

struct SdocTabEntry {
  uint8_t transferState;
  uint8_t state;  // 0 not ready, 1 ready, 2..7 transfer steps, 18 abort to send, 19 finish
  uint32_t abortCode;
  uint32_t timeout;
  uint16_t index;         // 0x1280 + channel
  uint8_t serverNodeId;   // 0x128x.3
  uint32_t cobIdRx;       // server to client, 0x128x.2
  uint32_t cobIdTx;       // client to server, 0x128x.1
  CobParam rxCob;
  CobParam txCob;
  uint8_t* data;
  uint16_t bufferSize;
  uint16_t count;
  uint16_t remaining;
  uint32_t startTime;
  uint8_t toggle;
  uint8_t direction;  // 0 download (write), 1 upload (read)
  tSdocCallback callback;
  SdocResult result;
  uint16_t objIndex;
  uint8_t objSubindex;
};

struct SdocTransferParam {
  uint16_t clientIndex;
  uint16_t objIndex;
  uint8_t objSubindex;
  uint8_t* data;
  uint16_t size;     // bytes to write, or the buffer size for a read
  uint32_t timeout;  // 0: the client's
  uint8_t direction;  // 0 write, 1 read
  tSdocCallback callback;
};

enum : uint8_t {
  kSdocSetRx = 0x01,
  kSdocSetTx = 0x02,
  kSdocSetNodeId = 0x04,
  kSdocSetTimeout = 0x08,
  kSdocCheckOnly = 0x80,
};
struct SdoClientParam {
  uint8_t flags;
  uint32_t timeout;
  uint16_t clientIndex;
  uint32_t cobIdRx;  // server to client
  uint32_t cobIdTx;  // client to server
  uint8_t serverNodeId;
};

tCopKernel SdocInit(SdocTabEntry* table, uint8_t count, uint32_t timeout);
tCopKernel SdocDefineClient(const SdoClientParam* param);
tCopKernel SdocReDefineCob(SdocTabEntry* entry, uint32_t cobId, uint8_t cobType, uint8_t flags);
tCopKernel SdocUndefineClient(uint16_t clientIndex);
tCopKernel SdocInitTransfer(const SdocTransferParam* param);
tCopKernel SdocGetState(uint16_t clientIndex, uint8_t* transferState, uint32_t* abortCode);
tCopKernel SdocGetTransferSize(uint16_t clientIndex, uint16_t* count);
tCopKernel SdocAbortTransfer(uint16_t clientIndex, uint32_t abortCode);
bool SdocIsClientDefined(int channel);
// The channel's record for diagnostics, null without a table or past its end.
const SdocTabEntry* SdocGetEntry(int channel);
tCopKernel SdocGetFreeClient(uint8_t* channel);
tCopKernel SdocGetClientCount(uint8_t* count);
tCopKernel SdocCbConfigClient(ObdCbParam* param);
tCopKernel SdocNmtEvent(uint8_t event);
tCopKernel SdocProcess();
tCopKernel SdocStateMachine(SdocTabEntry* entry, bool periodic);
// Undefines every channel (abort code 0x08000000) and forgets the table.
void SdocShutDown();

void SdocResetModule();
