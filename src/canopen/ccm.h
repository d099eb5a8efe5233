// The CANopen manager: initialises every module of the stack from one init
// record, connects the node, runs the processing cycle, dispatches NMT events,
// reports internal errors and driver status changes; and the store and restore
// of the object dictionary (0x1010, 0x1011) in a 2048-byte image.
#pragma once
#include <cstdint>

#include "canopen/cdrv.h"
#include "canopen/cob.h"
#include "canopen/nmt.h"
#include "canopen/obd_kest.h"
#include "canopen/pdo.h"
#include "canopen/sdoc.h"
#include "canopen/sdoscomm.h"

// Tables and capacities of every module, filled by the OD-init function.
struct CopInitRam {
  CdrvInitParam cdrv;
  struct {
    CobEntry* rxTable;
    uint8_t rxCount;
    CobEntry* txTable;
    uint8_t txCount;
    tCopErrorCallback errorCallback;
  } cob;
  struct {
    ObdEntry* generic;
    ObdEntry* manufacturer;
    ObdEntry* device;
  } obd;
  struct {
    uint8_t nodeId;
    tNmtEventFunction eventFunction;
    tCopErrorCallback errorCallback;
  } nmt;
  struct {
    uint32_t** errorField;
    uint8_t count;
  } emcp;
  struct {
    uint32_t timeout;
    SdosTabEntry* table;
    uint8_t count;
  } sdos;
  struct {
    tNmtLgsCallback lgsCallback;
  } nmts;
  struct {
    uint8_t nodeId;
  } hbp;
  PdoInitParam pdo;
  struct {
    SdocTabEntry* table;
    uint8_t count;
    uint32_t timeout;
  } sdoc;
};

// The init record of the node.
struct ObdInitParam {
  uint8_t nodeId;
  uint8_t bdi;
  const uint16_t* bdiTable;
  uint32_t reserved1, reserved2;
  uint32_t controller;
  void (*interruptEnable)(uint8_t on);
  tNmtEventFunction nmtEventFunction;
  tCopKernel (*obdInitRam)(CopInitRam* initRam);
};

tCopKernel CcmInitCANopen(const ObdInitParam* param, uint8_t flag);
tCopKernel CcmShutDownCANopen();
tCopKernel CcmConnectToNet();
tCopKernel CcmProcess();
tCopKernel CcmCbNmtEvent(uint8_t event);
void CcmCbError(const void* record, tCopKernel code);
void CcmCbLgsEvent(uint8_t event);
void CcmInitLgs();

tCopKernel CcmSetEmcyCobId(uint32_t value);
tCopKernel CcmClearErrorHistory();
tCopKernel CcmSetGuarding(uint16_t guardTime, uint8_t lifeTimeFactor);

tCopKernel CcmDefineSdoClients(const SdoClientParam* list, uint8_t count);
tCopKernel CcmUndefineSdoClient(uint16_t clientIndex);
tCopKernel CcmSdocStartTransfer(const SdocTransferParam* param);
tCopKernel CcmSdocAbortTransfer(uint16_t clientIndex, uint32_t abortCode);
tCopKernel CcmSdocGetState(uint16_t clientIndex, uint8_t* transferState, uint32_t* abortCode);
tCopKernel CcmSignalVarChanged(const void* variable);
tCopKernel CcmSignalObjectChanged(uint16_t index, uint8_t subindex);
void CcmEnterCritical();
void CcmLeaveCritical();

// Receive PDOs whose length error is in force: their count and the
// communication index of the first (0 when none).
uint8_t CcmRpdoLengthErrorCount();
uint16_t CcmFirstRpdoLengthError();

// Store and restore.
constexpr uint32_t kCcmSaveSignature = 0x65766173;  // "save"
constexpr uint32_t kCcmLoadSignature = 0x64616F6C;  // "load"
constexpr int kCcmStoreImageSize = 2048;
tCopKernel CcmInitStore();
tCopKernel CcmCbStore(ObdCbParam* param);
tCopKernel CcmCbRestore(ObdCbParam* param);
tCopKernel CcmCbStoreLoadObject(ObdCbStoreParam* param);
int CcmStoreReadMedium(uint16_t offset, uint16_t length, void* buffer);
int CcmStoreWriteMedium(uint16_t offset, uint16_t length, const void* data);
int CcmStoreOpenPart(uint8_t part);
int CcmStoreMarkPart(uint8_t part, uint8_t value);
int CcmStoreRestoreMedium();
// Forgets the image (tests: a new program run).
void CcmStoreResetModule();

// Every module of the stack back to program start (tests).
void CcmResetModule();

// The tables of the terminal's generic part: their fields are the current values
// of the SDO client and PDO objects.
struct ObdKestTables {
  PdoTabEntry rpdo[3];
  PdoTabEntry tpdo[3];
  SdocTabEntry sdoc[16];
};
ObdKestTables& ObdKest_Tables();
