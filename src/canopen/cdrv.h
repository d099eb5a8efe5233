// The CANopen driver adapter: the stack's only way to the CAN layer. A receive
// ring and a transmit queue of stack messages under one lock, the conversion
// between the stack's message and the CAN layer's frame, the bit rate and the
// controller status word.
#pragma once
#include <cstdint>

#include "canopen/cop_common.h"

struct CanMessage;

// The stack's CAN message: 11-bit identifiers only.
struct CopCanMsg {
  uint16_t id;
  uint8_t flags;   // bits 0-1 message type, 4 no remote answer, 5 boot-up, 6 SYNC, 7 29-bit
  uint8_t length;  // 0..8
  uint8_t buffer;  // buffer number (CdrvDefineBuffer)
  uint8_t data[8];
};
static_assert(sizeof(CopCanMsg) == 14, "CopCanMsg is a 14-byte record");

// Message type (flags bits 0-1) and the marks above it.
enum : uint8_t {
  kCdrvMsgTransmit = 0,
  kCdrvMsgReceived = 1,
  kCdrvMsgRtrRequest = 2,
  kCdrvMsgRtrAnswer = 3,
  kCdrvMsgTypeMask = 0x03,
  kCdrvMsgNoRtrAnswer = 0x10,
  kCdrvMsgBootup = 0x20,
  kCdrvMsgSync = 0x40,
  kCdrvMsgExtended = 0x80,
};

// Status word bits.
enum : uint16_t {
  kCdrvStFirstContact = 0x8000,
  kCdrvStBusOffEnded = 0x4000,
  kCdrvStRxOverrun = 0x1000,
  kCdrvStClass6 = 0x0200,
  kCdrvStClass3 = 0x0100,
  kCdrvStClass2 = 0x0080,
  kCdrvStClass1 = 0x0040,
  kCdrvStBusOff = 0x0010,
  kCdrvStWarningEnded = 0x0002,
  kCdrvStWarningBegan = 0x0001,
};

// Reset flags.
enum : uint8_t { kCdrvResetTxQueue = 0x02, kCdrvResetRxRing = 0x08, kCdrvResetController = 0x10 };

struct CdrvInitParam {
  uint8_t bdi;              // bit-rate index
  const uint16_t* bdiTable;  // kbit/s per index, 0xFFFF unsupported
  uint32_t reserved1, reserved2;
  uint32_t controller;  // 1 bus 0, 2 bus 1
  CopCanMsg* rxRing;
  uint16_t rxCount;
  CopCanMsg* txQueue;
  uint16_t txCount;
  void (*interruptEnable)(uint8_t on);
};

tCopKernel CdrvInit(const CdrvInitParam* param);
tCopKernel CdrvAddInstance(const CdrvInitParam* param);
tCopKernel CdrvDeleteInstance();
tCopKernel CdrvSetBaudrate();
tCopKernel CdrvChangeBaudrate(const uint16_t* table, uint8_t index);
tCopKernel CdrvWriteMsg(const CopCanMsg* msg);
tCopKernel CdrvReadMsg(CopCanMsg** msg);
tCopKernel CdrvReleaseMsg();
tCopKernel CdrvDefineBuffer(CopCanMsg* msg);
tCopKernel CdrvUndefineBuffer(const CopCanMsg* msg);
tCopKernel CdrvUpdateBuffer(const CopCanMsg* msg);
tCopKernel CdrvUpdateRtrData(const CopCanMsg* msg);
// Reads the CAN layer into the receive ring; 1 when frames were read.
int32_t CdrvPollReceive();
tCopKernel CdrvProcessReceive(int32_t* framesRead);
tCopKernel CdrvGetStatus(uint16_t* status);
tCopKernel CdrvClearStatus(uint16_t bits);
tCopKernel CdrvResetInstance(uint8_t flags);
tCopKernel CdrvReset(uint8_t flags);
// Frames read from the CAN layer (16-bit, wraps).
uint16_t CdrvGetRxCount();
// Starts all nodes on the bus, then the own node.
tCopKernel CdrvNmtStartAll();
// The terminal's interrupt-enable function: bit 0x40 of the simulated
// interrupt control register.
void CdrvInterruptEnable(uint8_t on);
// Handle of controller n (1 or 2), 0 for none.
uint32_t CdrvGetController(int n);
// Clears the start-up state of the adapter (status, masks, flags, ring, queue).
void CdrvClearStartupState();

// Every frame read from the CAN layer, before the stack sees it (the
// interpreter's "crx" buffers); installed at start, none in tests of this folder.
extern void (*CdrvRxFrameHook)(const CanMessage* frame);

// The simulated interrupt control register; bit 0x40 enables the CAN interrupt.
extern uint8_t ADC_InterruptControl;

// Conversion between the CAN layer's frame and the stack's message.
void CdrvCanToCop(const CanMessage* in, CopCanMsg* out);
void CdrvCopToCan(const CopCanMsg* in, CanMessage* out);

// Everything back to program start (tests).
void CdrvResetModule();
