// Typed values to and from little-endian bytes: converters, bit fields, values
// in memory, text into fixed character arrays and array element addresses.
#include <cstring>

#include "script/cli_script_bytes.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script_fixture.h"

namespace {
class BytesTest : public ScriptTest {};

// Script_ReadBits takes the width, then the first bit, then the mode. Script_WriteBits starts with
// the value and puts the mode before the first bit, so the two argument orders are easy to mix up.
TEST_F(BytesTest, BitFieldsReadAndWriteLittleEndian) {
  const uint8_t two[] = {0xC0, 0x01};
  // In little-endian order the bytes form 0x01C0, where bits 6, 7 and 8 are set. Three bits from
  // bit 6 on cross the byte border and give 7.
  EXPECT_EQ(Script_ReadBits(two, 3, 6, 0), 7);
  EXPECT_EQ(Script_ReadBits(two, 3, 6, 1), -1);  // signed: bit 2 set
  EXPECT_EQ(Script_ReadBits(two, 3, 6, 2), 0);   // big-endian order is not supported
  // A width of 0 and a first bit of -1 both read as 0.
  EXPECT_EQ(Script_ReadBits(two, 0, 0, 0), 0);
  EXPECT_EQ(Script_ReadBits(two, 4, -1, 0), 0);

  uint8_t id[4] = {0xFF, 0xFF, 0x00, 0xAA};  // bits 24..31 = 0xAA: bit 25 set, 24 and 26 clear
  Script_WriteBits(0, id, 1, 0, 25);
  EXPECT_EQ(id[3], 0xA8);
  Script_WriteBits(1, id, 1, 0, 25);
  EXPECT_EQ(id[3], 0xAA);
  EXPECT_EQ(id[2], 0x00);
  // 0x3F0 moved up by 12 is 0x3F0000. Its low four bits are 0 and turn id[1] from 0xFF into 0x0F;
  // its upper six are 1 and fill bits 0..5 of id[2].
  Script_WriteBits(0x3F0, id, 10, 0, 12);  // bits 12..21: across two bytes, the bits around kept
  EXPECT_EQ(id[1], 0x0F);
  EXPECT_EQ(id[2], 0x3F);
  EXPECT_EQ(id[3], 0xAA);
  EXPECT_EQ(Script_ReadBits(id, 10, 12, 0), 0x3F0);
  EXPECT_EQ(Script_ReadBits(id, 32, 0, 0), int32_t(0xAA3F0FFF));
  uint8_t keep[2] = {0x5A, 0x5A};
  Script_WriteBits(0xFF, keep, 4, 2, 0);  // big-endian: nothing written
  EXPECT_EQ(keep[0], 0x5A);
}

TEST_F(BytesTest, ScalarConvertersByTargetAndSource) {
  uint8_t out[4] = {};
  // Low byte first: 0x1234 is 4660.
  uint8_t word[2] = {0x34, 0x12};
  ASSERT_EQ(Script_StoreFloatBytes(STC_WORD, word, out), 0);
  EXPECT_FLOAT_EQ(Script_ReadFloat(out), 4660.0f);
  // The fraction is cut off towards zero, so -3.9 gives -3 and not -4.
  uint32_t f = Script_FloatToBits(-3.9f);
  ASSERT_EQ(Script_StoreInt32Bytes(STC_FLOAT, reinterpret_cast<uint8_t*>(&f), out), 0);
  EXPECT_EQ(Script_ReadInt32(out), -3);
  // A float beyond the int32 range is held at the limit; a plain C++ cast would be undefined here.
  uint32_t huge = Script_FloatToBits(1e20f);
  ASSERT_EQ(Script_StoreInt32Bytes(STC_FLOAT, reinterpret_cast<uint8_t*>(&huge), out), 0);
  EXPECT_EQ(Script_ReadInt32(out), INT32_MAX);
  // Narrower targets keep the low bytes: 0x5678 for 16 bits and 0x78 for 8, with no range error.
  uint32_t n = 0x12345678;
  ASSERT_EQ(Script_StoreInt16Bytes(STC_INT, reinterpret_cast<uint8_t*>(&n), out), 0);
  EXPECT_EQ(Script_ReadUInt16(out), 0x5678u);
  ASSERT_EQ(Script_StoreInt8Bytes(STC_COLOR, reinterpret_cast<uint8_t*>(&n), out), 0);
  EXPECT_EQ(out[0], 0x78);
  // Not every source converts: text and STC_ANY are refused with 11, a double with 94.
  EXPECT_EQ(Script_StoreInt32Bytes(STC_STRING, reinterpret_cast<uint8_t*>(&n), out), 11);
  EXPECT_EQ(Script_StoreInt32Bytes(STC_ANY, reinterpret_cast<uint8_t*>(&n), out), 11);
  EXPECT_EQ(Script_StoreFloatBytes(STC_DOUBLE, reinterpret_cast<uint8_t*>(&n), out), 94);
}

TEST_F(BytesTest, ValuesLoadedFromMemory) {
  ScriptValue v = {STC_INT, 5};
  // The same first bytes serve several types: 0xFFFE is -2 as a signed 16-bit value and 65534 as a
  // word. The text begins at offset 4.
  const uint8_t bytes[] = {0xFE, 0xFF, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o', 0};
  ASSERT_EQ(Script_LoadValueFromMemory(STC_INT16 | ST_REF, 0, bytes, &v, SOWN_STACK), 0);
  EXPECT_EQ(v.type, STC_INT);
  EXPECT_EQ(int32_t(v.value), -2);
  ASSERT_EQ(Script_LoadValueFromMemory(STC_WORD, 0, bytes, &v, SOWN_STACK), 0);
  EXPECT_EQ(v.value, 0xFFFEu);
  ASSERT_EQ(Script_LoadValueFromMemory(STC_CHAR, 0, bytes, &v, SOWN_STACK), 0);
  EXPECT_EQ(v.type, STC_CHAR);
  // The size of 4 counts the closing zero, so three characters of "hello" remain.
  ASSERT_EQ(Script_LoadValueFromMemory(STC_STRING, 4, bytes + 4, &v, SOWN_STACK), 0);
  EXPECT_STREQ(Script_TextOf(&v), "hel");
  // A null source still succeeds and leaves a typed zero.
  ASSERT_EQ(Script_LoadValueFromMemory(STC_INT, 0, nullptr, &v, SOWN_STACK), 0);
  EXPECT_EQ(v.type, STC_INT);
  EXPECT_EQ(v.value, 0u);
  EXPECT_EQ(Script_LoadValueFromMemory(STC_ANY, 0, bytes, &v, SOWN_STACK), 11);
}

// Text into fixed arrays of 1-, 2- and 4-byte characters never passes the room.
TEST_F(BytesTest, TextIntoCharacterArraysStaysInsideTheRoom) {
  ScriptValue s = {STC_STRING, 0};
  ASSERT_TRUE(Script_SetString(&s, "abcdefghij", 0, SOWN_STACK));
  uint8_t buf[24];
  // The 0xEE fill marks untouched bytes, so the first byte behind the room shows whether a store
  // ran over.
  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(Script_StoreValueAs(&s, STC_CHAR | ST_ARRAY1, 8, buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "abcdefg");
  EXPECT_EQ(buf[8], 0xEE);

  std::memset(buf, 0xEE, sizeof buf);
  // The room is given in bytes, not characters: 8 bytes hold four words, which are a, b, c and the
  // closing zero.
  ASSERT_EQ(Script_StoreValueAs(&s, STC_WORD | ST_ARRAY1, 8, buf), 0);
  EXPECT_EQ(Script_ReadUInt16(buf), uint32_t('a'));
  EXPECT_EQ(Script_ReadUInt16(buf + 4), uint32_t('c'));
  EXPECT_EQ(Script_ReadUInt16(buf + 6), 0u);
  EXPECT_EQ(buf[8], 0xEE);

  std::memset(buf, 0xEE, sizeof buf);
  // 12 bytes are three ints: a, b and the zero.
  ASSERT_EQ(Script_StoreValueAs(&s, STC_INT | ST_ARRAY1, 12, buf), 0);
  EXPECT_EQ(Script_ReadInt32(buf + 4), int32_t('b'));
  EXPECT_EQ(Script_ReadInt32(buf + 8), 0);
  EXPECT_EQ(buf[12], 0xEE);

  EXPECT_EQ(Script_StoreValueAs(&s, STC_STRING | ST_ARRAY1, 12, buf), 11);

  std::memset(buf, 0xEE, sizeof buf);
  ASSERT_EQ(Script_StoreValueAs(&s, STC_STRING, 5, buf), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "abcd");
  Script_FreeValue(&s);
}

TEST_F(BytesTest, TextIsTranscodedForATargetWithAnotherEncoding) {
  ScriptValue s = {STC_STRING, 0};
  const char ansi[] = {'x', char(0xE4), 0};  // a-umlaut in Windows-1252
  ASSERT_TRUE(Script_SetString(&s, ansi, Script_EncodingTypeBits(2), SOWN_STACK));
  uint8_t buf[8] = {};
  // The one byte 0xE4 becomes the two UTF-8 bytes C3 A4, so a text can grow on its way into the
  // target.
  ASSERT_EQ(Script_StoreValueAs(&s, STC_STRING | Script_EncodingTypeBits(3), 8, buf), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf)), "x\xC3\xA4");
  Script_FreeValue(&s);
}

TEST_F(BytesTest, ArrayElementAddressesFollowRowMajorOrder) {
  // 64 bytes for the header, then 2 * 3 elements of 2 bytes. The alignment is needed because the
  // bytes are used as a ScriptArrayHeader.
  alignas(8) uint8_t storage[64 + 2 * 3 * 2] = {};
  auto* h = reinterpret_cast<ScriptArrayHeader*>(storage);
  h->type = STC_INT16;
  h->size[0] = 2;
  h->size[1] = 3;
  uint8_t* data = storage + 64;
  // Row 1, column 2 is element 5, so it lies 10 bytes into the data. An index equal to its
  // dimension is already outside.
  EXPECT_EQ(Script_ArrayElementPtr(h, 1, 2, 0), data + (1 * 3 + 2) * 2);
  EXPECT_EQ(Script_ArrayElementPtr(h, 2, 0, 0), nullptr);
  EXPECT_EQ(Script_ArrayElementPtr(h, 0, 3, 0), nullptr);
  EXPECT_EQ(Script_ArrayElementPtr(h, -1, 0, 0), nullptr);
  data[(1 * 3 + 1) * 2] = 0xFF;
  data[(1 * 3 + 1) * 2 + 1] = 0xFF;
  EXPECT_EQ(Script_ArrayElementAsDouble(h, 1, 1, 0), -1.0);
  h->type = STC_ANY;
  EXPECT_EQ(Script_ArrayElementPtr(h, 0, 0, 0), nullptr);
}

TEST_F(BytesTest, RecordComponentsInByteBuffers) {
  // The component is one byte at offset 3 of the record, which is why the text's first character
  // lands in cell[3].
  ScriptTypeComponent c = {STC_BYTE, 3, {0, 0, 0}, 0, 0};
  uint8_t cell[8] = {};
  ScriptValue s = {STC_STRING, 0};
  ASSERT_TRUE(Script_SetString(&s, "Q", 0, SOWN_STACK));
  ASSERT_EQ(Script_StoreComponentBytes(&c, &s, cell), 0);
  EXPECT_EQ(cell[3], 'Q');
  ScriptValue out = {STC_INT, 0};
  ASSERT_EQ(Script_LoadComponentBytes(&c, cell, &out), 0);
  EXPECT_EQ(out.value, uint32_t('Q'));
  ScriptValue d = {STC_COLOR, 0x10203};
  c.type = STC_FLOAT;
  EXPECT_EQ(Script_StoreComponentBytes(&c, &d, cell), 11);
  // A nonzero first dimension makes the component an array, and both directions then answer 94.
  c.dim[0] = 4;
  EXPECT_EQ(Script_StoreComponentBytes(&c, &s, cell), 94);
  EXPECT_EQ(Script_LoadComponentBytes(&c, cell, &out), 94);
  Script_FreeValue(&s);
}
}  // namespace
