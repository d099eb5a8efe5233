// Stand-in for the CAN layer's frame record that the CAN message literal fills.
#pragma once
#include <cstdint>

struct CanMessage {
  uint32_t id;         // bits 0..28 identifier, bit 29 29-bit frame, bits 30..31 the bus
  uint32_t timestamp;  // 40 kHz ticks
  uint8_t flags;       // remote frame
  uint8_t length;      // 0..8
  uint16_t status;
  uint8_t data[8];
};
static_assert(sizeof(CanMessage) == 20, "CanMessage is 20 bytes");
