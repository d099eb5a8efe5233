// Firmware images: Intel HEX made by srec_cat (srecord) and ".bi2" files made by
// a Python script from the layout; the frames are checked and the image rebuilt
// from them by Python (tests/firmware_peer.py).
#include <cstdio>
#include <random>

#include "base/common_bytes.h"
#include "transfer_fixture.h"

namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

class FirmwareFiles : public xfer::TransferTest {
 protected:
  std::string Peer() const { return std::string(XUT_SOURCE_DIR) + "/tests/firmware_peer.py"; }
  // Every frame of the loaded image, as one file.
  std::string FramesFile() {
    std::string frames;
    uint8_t buffer[252];
    Firmware_Rewind();
    for (int32_t n; (n = Firmware_NextFrame(buffer, sizeof buffer)) > 0;) frames.append(reinterpret_cast<char*>(buffer), size_t(n));
    xfer::WriteFile(Path("frames.bin"), frames);
    return Path("frames.bin");
  }
  std::string MakeBi2(const char* kase, const char* name) {
    EXPECT_EQ(xfer::RunTool({PythonInterpreter(), Peer(), "bi2", kase, Path(name)}), 0);
    return Path(name);
  }
};

TEST_F(FirmwareFiles, HexFromSrecCatComesBackFromTheFrames) {
  struct Case {
    const char* addressLength;
    uint32_t first, second;  // two blocks of random data with a hole between
  } cases[] = {{"-address-length=3", 0x00010000, 0x00048010}, {"-address-length=4", 0x80000000, 0x80030100}};
  std::mt19937 random(2024);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addressLength);
    std::string a(70000, '\0'), b(5000, '\0');
    for (char& ch : a) ch = char(random());
    for (char& ch : b) ch = char(random());
    xfer::WriteFile(Path("a.bin"), a);
    xfer::WriteFile(Path("b.bin"), b);
    ASSERT_EQ(xfer::RunTool({"srec_cat", Path("a.bin"), "-binary", "-offset", Hex(c.first), Path("b.bin"), "-binary",
                             "-offset", Hex(c.second), "-o", Path("image.hex"), "-intel", c.addressLength,
                             "-output_block_size=255"}),
              0)
        << "srec_cat (srecord) missing?";
    ASSERT_EQ(xfer::RunTool({"srec_cat", Path("image.hex"), "-intel", "-offset", "-" + Hex(c.first), "-o",
                             Path("reference.bin"), "-binary"}),
              0);
    char error[81];
    ASSERT_EQ(Firmware_ReadBi2File(Path("image.hex").c_str(), error, sizeof error), 75000) << error;
    uint32_t lowest = 0, highest = 0;
    ASSERT_EQ(Firmware_Bounds(&lowest, &highest), 1);
    EXPECT_EQ(lowest, c.first);
    EXPECT_EQ(highest, c.second + 4999);
    std::vector<std::string> out;
    EXPECT_EQ(xfer::RunTool({PythonInterpreter(), Peer(), "check", FramesFile(), Path("reference.bin"), Hex(c.first),
                             "75000"},
                            &out),
              0)
        << (out.empty() ? "" : out.back());
  }
}

TEST_F(FirmwareFiles, SegmentedBinaryFilesAndTheirFaults) {
  char error[81];
  // Upper-case extension, an INFO record, two DATA records, a big-endian identification.
  EXPECT_EQ(Firmware_ReadBi2File(MakeBi2("ok", "firmware.BI2").c_str(), error, sizeof error), 1024 + 256) << error;
  EXPECT_STREQ(error, "");
  EXPECT_EQ(Firmware_SwId.found, 256);
  EXPECT_EQ(Firmware_SwId.article, 11221);
  EXPECT_EQ(Firmware_SwId.step, 15);
  EXPECT_EQ(Firmware_SwId.stepDate, 0x2468);
  EXPECT_STREQ(Firmware_SwId.compDate, "Jan 22 2020");
  EXPECT_STREQ(Firmware_SwId.profile, "ARM7-7inch");

  EXPECT_EQ(Firmware_ReadBi2File(MakeBi2("sum1", "sum1.bi2").c_str(), error, sizeof error), 0);
  EXPECT_STREQ(error, "CHECKSUM ERROR in sum1.bi2 !!");

  EXPECT_EQ(Firmware_ReadBi2File(MakeBi2("edge", "edge.bi2").c_str(), error, sizeof error), 0);
  EXPECT_STREQ(error, "Insufficient buffers for address 0x00100000");
  uint32_t lowest = 0, highest = 0;
  ASSERT_EQ(Firmware_Bounds(&lowest, &highest), 1);
  EXPECT_EQ(highest - lowest + 1, 16u);  // the 16 bytes up to the image's end are there

  // The identification pattern in the image's last 8 bytes: found, nothing read past the end.
  EXPECT_EQ(Firmware_ReadBi2File(MakeBi2("top", "top.bi2").c_str(), error, sizeof error), 8) << error;
  EXPECT_EQ(Firmware_SwId.found, 256);
  EXPECT_EQ(Firmware_SwId.bytes[8], 0);

  EXPECT_EQ(Firmware_ReadBi2File(Path("missing.hex").c_str(), error, sizeof error), -2);
  EXPECT_STREQ(error, "Open-Error");
}

TEST_F(FirmwareFiles, HexRecordsAndRefusedFiles) {
  char error[81];
  struct Row {
    const char* text;
    int32_t result;
    const char* error;
  } rows[] = {
      // A type-4 record 0x0001 and data at 0x0010: the bytes land at 0x00010010.
      {":020000040001F9\r\n:020010001122BB\r\n:00000001FF\r\n", 2, ""},
      {":020010001122BC\r\n", 0, "ChkSum (l1)?"},
      // A count longer than its line.
      {":10001000112233\r\n", 0, "bad length(16)"},
      {":03000006001122C4\r\n", 0, "HEX-record6??"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    xfer::WriteFile(Path("row.hex"), row.text);
    EXPECT_EQ(Firmware_ReadBi2File(Path("row.hex").c_str(), error, sizeof error), row.result);
    EXPECT_STREQ(error, row.error);
  }
  uint8_t frame[252];
  xfer::WriteFile(Path("row.hex"), rows[0].text);
  ASSERT_EQ(Firmware_ReadBi2File(Path("row.hex").c_str(), error, sizeof error), 2);
  ASSERT_EQ(Firmware_NextFrame(frame, sizeof frame), 10);
  EXPECT_EQ(GetLE32(frame + 2), 0x00010010u);

  // Motorola S-records are no Intel HEX.
  xfer::WriteFile(Path("a.bin"), std::string(100, 'x'));
  ASSERT_EQ(xfer::RunTool({"srec_cat", Path("a.bin"), "-binary", "-o", Path("image.s19"), "-motorola"}), 0);
  EXPECT_EQ(Firmware_ReadBi2File(Path("image.s19").c_str(), error, sizeof error), 0);
  EXPECT_STREQ(error, "Illegal file structure in image.s19 .");
}

}  // namespace
