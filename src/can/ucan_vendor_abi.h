// Records and call forms of the vendor adapter libraries as the CAN back-ends
// use them. Written from the fields the back-ends read and write; where a
// library leaves a layout open, these are our own. The test libraries build
// against the same declarations.
#pragma once
#include <cstdint>

#pragma pack(push, 1)

// PEAK frame: message type bit 0 remote, bit 1 extended, bit 7 status message.
struct PeakMsg {
  uint32_t id;
  uint8_t msgType;
  uint8_t length;
  uint8_t data[8];
};
// CANAPI2 time value: the first 32 bits are milliseconds.
struct PeakTime {
  uint32_t millis;
  uint16_t millisOverflow;
  uint16_t micros;
};

// NTCAN frame: identifier bit 29 marks a 29-bit identifier.
struct NtcanMsg {
  int32_t id;
  uint8_t length;
  uint8_t msgLost;
  uint8_t reserved[2];
  uint8_t data[8];
};
// NTCAN status record (read, not used further).
struct NtcanStatus {
  uint16_t hardware, firmware, driver, dll;
  uint32_t boardStatus;
  uint8_t boardId[14];
  uint16_t features;
};

// Vector XL driver configuration (at most 64 channels looked at).
constexpr int XL_CONFIG_MAX_CHANNELS = 64;
struct XlChannelConfig {
  char name[32];
  uint64_t channelMask;
  uint32_t bitrate;  // bit/s
};
struct XlDriverConfig {
  uint32_t dllVersion;
  uint32_t channelCount;
  XlChannelConfig channel[XL_CONFIG_MAX_CHANNELS];
};
// Vector XL event: tag 1 received CAN message, 4 chip state, 10 transmit message.
struct XlCanMsg {
  uint32_t id;     // bit 31 extended
  uint16_t flags;  // 0x01 error frame, 0x10 remote, 0x40/0x80 transmit confirmations
  uint16_t dlc;
  uint8_t data[8];
};
struct XlChipState {
  uint8_t busStatus;  // 0x01 bus off, 0x02 error warning, 0x04 error passive, 0x08 error active
  uint8_t txErrorCounter;
  uint8_t rxErrorCounter;
};
struct XlEvent {
  uint8_t tag;
  uint8_t chanIndex;
  uint16_t transId;
  uint16_t portHandle;
  uint8_t flags;
  uint8_t reserved;
  uint64_t timeStamp;  // nanoseconds
  union {
    XlCanMsg msg;
    XlChipState chipState;
    uint8_t raw[32];
  } tagData;
};

#pragma pack(pop)

extern "C" {
// PEAK Light libraries (dongle form of CAN_Init with hardware type, port, interrupt).
typedef uint32_t (*PeakInitDongleFn)(uint16_t btr, int msgType, int hwType, uint32_t ioPort, uint16_t irq);
typedef uint32_t (*PeakInitUsbFn)(uint16_t btr, int msgType);
typedef uint32_t (*PeakVoidFn)();
typedef uint32_t (*PeakMsgFn)(PeakMsg* msg);
typedef uint32_t (*PeakTextFn)(char* text);
// CANAPI2.
typedef uint32_t (*PeakRegisterClientFn)(const char* name, uintptr_t window, uint8_t* client);
typedef uint32_t (*PeakHandleFn)(uint8_t handle);
typedef uint32_t (*PeakConnectFn)(uint8_t client, const char* net, uint8_t* netHandle);
typedef uint32_t (*PeakDisconnectFn)(uint8_t client, uint8_t net);
typedef uint32_t (*PeakRegisterMsgFn)(uint8_t client, uint8_t net, const PeakMsg* from, const PeakMsg* to);
typedef uint32_t (*PeakSystemTimeFn)(PeakTime* time);
typedef uint32_t (*PeakGetParamFn)(uint8_t handle, uint16_t param, void* buffer, uint16_t length);
typedef uint32_t (*PeakSetHwParamFn)(uint8_t hardware, uint16_t param, uint32_t value);
typedef uint32_t (*PeakApi2ReadFn)(uint8_t client, PeakMsg* msg, uint8_t* net, PeakTime* time);
typedef uint32_t (*PeakApi2WriteFn)(uint8_t client, uint8_t net, const PeakMsg* msg, const PeakTime* sendTime);

// NTCAN.
typedef int32_t (*NtcanOpenFn)(int32_t net, uint32_t flags, int32_t txQueue, int32_t rxQueue, int32_t txTimeout,
                               int32_t rxTimeout, int32_t* handle);
typedef int32_t (*NtcanCloseFn)(int32_t handle);
typedef int32_t (*NtcanStatusFn)(int32_t handle, NtcanStatus* status);
typedef int32_t (*NtcanSetBaudFn)(int32_t handle, uint32_t code);
typedef int32_t (*NtcanGetBaudFn)(int32_t handle, uint32_t* code);
typedef int32_t (*NtcanIdAddFn)(int32_t handle, int32_t id);
typedef int32_t (*NtcanIdRangeFn)(int32_t handle, int32_t from, int32_t to);
typedef int32_t (*NtcanTakeFn)(int32_t handle, NtcanMsg* msg, int32_t* count);
typedef int32_t (*NtcanWriteFn)(int32_t handle, NtcanMsg* msg, int32_t* count, void* overlapped);

// Kvaser CANLIB.
typedef void (*KvVoidFn)();
typedef int32_t (*KvStatusFn)();
typedef int32_t (*KvHandleFn)(int32_t handle);
typedef int32_t (*KvOpenChannelFn)(int32_t channel, int32_t flags);
typedef int32_t (*KvSetBusParamsFn)(int32_t handle, int32_t freq, uint32_t tseg1, uint32_t tseg2, uint32_t sjw,
                                    uint32_t samples, uint32_t syncMode);
typedef int32_t (*KvGetBusParamsFn)(int32_t handle, int32_t* freq, uint32_t* tseg1, uint32_t* tseg2, uint32_t* sjw,
                                    uint32_t* samples, uint32_t* syncMode);
typedef int32_t (*KvSetBusParamsFdFn)(int32_t handle, int32_t freq, uint32_t tseg1, uint32_t tseg2, uint32_t sjw);
typedef int32_t (*KvGetBusParamsFdFn)(int32_t handle, int32_t* freq, uint32_t* tseg1, uint32_t* tseg2, uint32_t* sjw);
typedef int32_t (*KvOutputControlFn)(int32_t handle, uint32_t driverType);
typedef int32_t (*KvAcceptanceFn)(int32_t handle, uint32_t code, uint32_t mask, int32_t extended);
typedef int32_t (*KvReadStatusFn)(int32_t handle, uint32_t* flags);
typedef int32_t (*KvWriteFn)(int32_t handle, int32_t id, void* data, uint32_t length, uint32_t flags);
typedef int32_t (*KvWriteWaitFn)(int32_t handle, int32_t id, void* data, uint32_t length, uint32_t flags,
                                 uint32_t timeoutMs);
typedef int32_t (*KvReadFn)(int32_t handle, int32_t* id, void* data, uint32_t* length, uint32_t* flags,
                            uint32_t* time);
typedef int32_t (*KvErrorTextFn)(int32_t code, char* text, uint32_t size);
typedef uint32_t (*KvVersionExFn)(uint32_t item);
typedef int32_t (*KvIoCtlFn)(int32_t handle, uint32_t function, void* buffer, uint32_t size);
typedef uint32_t (*KvReadTimerFn)(int32_t handle);
typedef int32_t (*KvChannelCountFn)(int32_t* count);
typedef int32_t (*KvChannelDataFn)(int32_t channel, int32_t item, void* buffer, uint32_t size);

// Vector XL (status: unsigned 16 bits, 0 success).
typedef uint16_t (*XlVoidFn)();
typedef uint16_t (*XlDriverConfigFn)(XlDriverConfig* config);
typedef uint16_t (*XlOpenPortFn)(int32_t* port, const char* appName, uint64_t accessMask, uint64_t* permissionMask,
                                 uint32_t rxQueueSize, uint32_t interfaceVersion, uint32_t busType);
typedef uint16_t (*XlPortFn)(int32_t port);
typedef uint16_t (*XlPortMaskFn)(int32_t port, uint64_t mask);
typedef uint16_t (*XlActivateFn)(int32_t port, uint64_t mask, uint32_t busType, uint32_t flags);
typedef uint16_t (*XlBitrateFn)(int32_t port, uint64_t mask, uint32_t bitrate);
typedef uint16_t (*XlAcceptanceFn)(int32_t port, uint64_t mask, uint32_t code, uint32_t idMask, uint32_t idRange);
typedef uint16_t (*XlReceiveFn)(int32_t port, uint32_t* count, XlEvent* event);
typedef uint16_t (*XlTransmitFn)(int32_t port, uint64_t mask, uint32_t* count, XlEvent* event);
typedef uint16_t (*XlSyncTimeFn)(int32_t port, uint64_t* time);
typedef uint16_t (*XlPopupFn)(const char* callSign, uint32_t timeoutMs);
typedef const char* (*XlErrorStringFn)(uint16_t status);
}
