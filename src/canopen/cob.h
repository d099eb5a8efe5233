// The CAN object layer: the table of CAN objects (COBs) the protocol modules
// define. A COB is one identifier with a type, a data buffer, a callback and an
// argument; the layer sends COBs, answers remote requests and dispatches
// received frames to their COBs.
#pragma once
#include <cstdint>

#include "canopen/cdrv.h"

// COB types (low 3 bits of the type byte) and the marks above them.
enum : uint8_t {
  kCobTypeSend = 0,
  kCobTypeRecv = 1,
  kCobTypeRecvRtr = 2,
  kCobTypeRtrOnly = 3,
  kCobTypeSendRtr = 4,
  kCobTypeUnused = 5,
  kCobTypeNeverSent = 6,
  kCobTypeSendOnDemand = 7,
  kCobTypeMask = 0x07,
  kCobNoRtrAnswer = 0x10,
  kCobBootup = 0x20,
  kCobSync = 0x40,
};

constexpr uint8_t kCobNoHandle = 0xFF;
constexpr int kCobTransmitHandles = 0x80;  // transmit handles are 0x80 + index

// Callback kinds: 0 data received, 1 remote request answered.
using tCobCallback = tCopKernel (*)(void* argument, uint8_t kind);

// What a module keeps per COB.
struct CobParam {
  uint16_t cobId;
  uint8_t type;
  uint8_t length;
  tCobCallback callback;
  void* argument;
  uint8_t handle;
  uint8_t* data;        // the COB's 8 data bytes (filled by CobDefine)
  uint8_t* lengthPtr;   // its data-length byte (filled by CobDefine)
};

struct CobEntry {
  uint8_t used;
  uint8_t type;
  CopCanMsg msg;
  tCobCallback callback;
  void* argument;
};

// Tables and the error callback (called with the driver status word and
// kCopCobCdrvStateSet).
using tCopErrorCallback = void (*)(const void* record, tCopKernel code);
void CobInit(CobEntry* rxTable, uint8_t rxCount, CobEntry* txTable, uint8_t txCount, tCopErrorCallback errorCallback);

tCopKernel CobDefine(CobParam* param);
// Fills a record's identifier, type, length, callback and argument and enters it.
tCopKernel CobDefineAs(CobParam* param, uint16_t cobId, uint8_t type, uint8_t length, tCobCallback callback,
                       void* argument);
tCopKernel CobUndefine(uint8_t handle);
tCopKernel CobSetParam(CobParam* param);
tCopKernel CobGetParam(CobParam* param);
void CobInitParam(CobParam* param);
tCopKernel CobCheck(uint32_t cobId, const CobParam* param);
tCopKernel CobSend(uint8_t handle, uint8_t sendNow);
tCopKernel CobDisableRtr(uint8_t handle);
tCopKernel CobProcessRecvQueue(uint8_t maxCount);

// Whether a received message (type bits already set) would reach a COB: the
// driver adapter keeps only such frames in its receive ring.
bool CobTakesFrame(const CopCanMsg& msg);

// Removes the COB of a record (if any) and marks the record as without COB.
void CobRelease(CobParam* param);

void CobResetModule();
