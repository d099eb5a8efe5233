// CAN signal bit fields against Python's int.from_bytes over random fields,
// including fields cut at bit 63, and the refused arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "model/can_signal.h"
#include "python_reference.h"

namespace {

// The return type is void because ASSERT_EQ can only be used in a function that returns nothing.
// The size check keeps memcpy from reading past the end of a short payload.
void Payload(const std::string& hex, uint8_t out[8]) {
  const std::vector<unsigned char> bytes = HexBytes(hex);
  ASSERT_EQ(bytes.size(), 8u);
  std::memcpy(out, bytes.data(), 8);
}

TEST(CanSignalTest, FieldsAgreeWithPythonIntegers) {
  const std::vector<std::string> lines = PythonScriptLines("tests/model/reference_can_signal.py", "");
  // Without this floor, an empty or cut-off reference output would run few or no passes of the
  // loop and the test would still succeed.
  ASSERT_GT(lines.size(), 600u) << "the Python reference did not run";
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string kind, payloadHex, valueHex;
    int start = 0, length = 0;
    in >> kind >> payloadHex >> start >> length >> valueHex;
    uint8_t payload[8];
    Payload(payloadHex, payload);
    const uint64_t value = std::stoull(valueHex, nullptr, 16);
    if (kind == "X") {
      // Starts as all ones so that an extract which reports 1 but stores nothing is noticed,
      // unless the field itself is 64 ones.
      uint64_t read = ~0ull;
      // The reference line gives start before length, but both calls take length first.
      ASSERT_EQ(CanSignalExtract(payload, 'U', 'I', &read, int16_t(length), int16_t(start)), 1) << line;
      EXPECT_EQ(read, value) << line;
    } else {
      std::string resultHex;
      int highest = -1;
      in >> resultHex >> highest;
      uint8_t expected[8];
      Payload(resultHex, expected);
      EXPECT_EQ(CanSignalInsert(payload, 'U', 'I', int16_t(length), int16_t(start), value), highest) << line;
      EXPECT_EQ(std::memcmp(payload, expected, 8), 0) << line;
    }
  }
}

TEST(CanSignalTest, RefusedArgumentsTouchNothing) {
  const uint8_t original[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct {
    // In order: a start past bit 63, a zero length, a length over 64, a negative start and a
    // negative length.
    int16_t start, length;
  } refused[] = {{64, 8}, {0, 0}, {0, 65}, {-1, 8}, {8, -3}};
  for (const auto& r : refused) {
    uint8_t payload[8];
    std::memcpy(payload, original, 8);
    uint64_t value = 0x1234;
    EXPECT_EQ(CanSignalExtract(payload, 'U', 'I', &value, r.length, r.start), 0) << r.start << " " << r.length;
    EXPECT_EQ(value, 0x1234u);
    EXPECT_EQ(CanSignalInsert(payload, 'U', 'I', r.length, r.start, ~0ull), 0);
    EXPECT_EQ(std::memcmp(payload, original, 8), 0);
  }
  // Bits 1..3 of byte 0 only.
  uint8_t payload[8] = {0xF1, 0xAA};
  // Success returns 0 here, just like a refusal, so the payload has to prove the write: 0x5
  // shifted up by 1 is 0x0A, and 0xF1 with bits 1..3 replaced by it is 0xFB.
  EXPECT_EQ(CanSignalInsert(payload, 'U', 'I', 3, 1, 0x5), 0);
  EXPECT_EQ(payload[0], 0xFB);
  EXPECT_EQ(payload[1], 0xAA);
}

}  // namespace
