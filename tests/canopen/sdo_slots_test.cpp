// The SDO client slots' values by data type: packed into a slot and unpacked.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/common_text.h"
#include "canopen/sdo_slots.h"
#include "runtime/interp/interp_state.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each row is checked both ways, the raw little-endian bytes unpacked to the value and the value
// packed back to the same bytes. The same pattern 00 80 gives -32768 as type 3 and 32768 as type
// 6, so the type decides about the sign.
TEST(SdoValues, PackedAndUnpackedByDataType) {
  struct Row {
    uint8_t type;
    std::vector<uint8_t> bytes;
    int32_t value;
  } rows[] = {
      {3, {0xFF, 0x7F}, 32767}, {3, {0x00, 0x80}, -32768}, {6, {0x00, 0x80}, 32768}, {2, {0x80}, -128},
      {5, {0x80}, 128},         {1, {0x01}, 1},            {4, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
  };
  for (const Row& row : rows) {
    uint8_t data[4] = {0, 0, 0, 0};
    std::memcpy(data, row.bytes.data(), row.bytes.size());
    int32_t out = 99;
    EXPECT_EQ(XUT_Prot_UnpackSdoValue(data, row.type, &out), 1);
    EXPECT_EQ(out, row.value) << int(row.type);
    SdoTransferSlot slot{};
    // The 0xEE filling shows that packing clears the unused bytes: -128 as type 2 must leave 80 00
    // 00 00 with length 1.
    std::memset(slot.data, 0xEE, 8);
    EXPECT_EQ(XUT_Prot_PackSdoValue(row.value, row.type, &slot), 1);
    EXPECT_EQ(slot.length, row.bytes.size());
    EXPECT_EQ(Bytes(slot.data, slot.data + 4), Bytes(data, data + 4)) << int(row.type);
  }
  int32_t out = 7;
  EXPECT_EQ(XUT_Prot_UnpackSdoValue(nullptr, 9, &out), 0);
  SdoTransferSlot slot{};
  // Type 0 is refused, yet the slot's length still becomes 4.
  EXPECT_EQ(XUT_Prot_PackSdoValue(1, 0, &slot), 0);
  EXPECT_EQ(slot.length, 4);
  // Type 9 takes its text from the interpreter's string buffer and ignores the number passed; the
  // length leaves out the terminator.
  StrCopyBounded(Intp->StringBuf, "on display", sizeof Intp->StringBuf);
  EXPECT_EQ(XUT_Prot_PackSdoValue(0, 9, &slot), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(slot.data), "on display");
  EXPECT_EQ(slot.length, 10);
  // Blocks are cut to 2047 bytes; only string and domain types are taken.
  std::vector<uint8_t> block(3000, 0x5A);
  EXPECT_EQ(XUT_Prot_SetSdoData(block.data(), 3000, 15, &slot), 1);
  EXPECT_EQ(slot.length, 2047);
  EXPECT_EQ(slot.data[2047], 0);
  EXPECT_EQ(XUT_Prot_SetSdoData(block.data(), 10, 7, &slot), 0);
}

}  // namespace
