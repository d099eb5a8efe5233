// The display interpreter's received-frame function "crx": the last CAN frame
// received with an identifier, in eight buffers assigned on first use.
#pragma once
#include <cstdint>

struct CanMessage;

struct CrxBuffer {
  int32_t identifier;  // CanMessage identifier word (bit 29 29-bit, bits 30..31 bus); -1 free
  uint32_t count;      // ".cnt"
  uint32_t time;       // ".tim"
  uint32_t newData;    // read when no component is given
  uint8_t length;      // ".len"
  uint8_t data[8];     // ".b[0..7]", ".w[0..3]", ".dw[0..1]"
};
constexpr int CRX_BUFFERS = 8;
extern CrxBuffer CrxBuffers[CRX_BUFFERS];

// All buffers zeroed and free.
void Crx_ClearBuffers();
// The buffer of identifier, else the first free one (zeroed and assigned); -1
// for identifier -1 or when all are taken.
int Crx_FindOrAllocSlot(int32_t identifier);
// The interpreter's "crx" at the scan cursor (just behind "crx"); flags 0x20
// read, 0x40 assignment.
int32_t CalcCrx(uint8_t flags);
// A frame the terminal received: fills the buffer assigned to its identifier.
void Crx_StoreFrame(const CanMessage* frame);
