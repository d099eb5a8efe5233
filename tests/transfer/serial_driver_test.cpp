// The COM port driver and the terminal's serial front end on one end of a socat
// pty pair, with a python3-serial peer (tests/transfer/serial_peer.py) on the other.
#include <memory>

#include "devices/ser_port.h"
#include "transfer_fixture.h"

namespace {

class SerialDriver : public xfer::PtyTest {
 protected:
  void SetUp() override {
    xfer::PtyTest::SetUp();
    peer_ = std::make_unique<PeerProcess>();
    std::string why;
    ASSERT_TRUE(xfer::StartPython(*peer_, "serial_peer.py", {Path("b")}, &why)) << why;
    std::vector<std::string> lines;
    ASSERT_TRUE(xfer::AwaitReady(*peer_, lines));
  }
  void TearDown() override {
    peer_->Answer("QUIT");
    peer_->WaitExit(5000);
    xfer::PtyTest::TearDown();
  }
  // One command to the peer and its answer line.
  std::string Ask(const std::string& command) {
    peer_->Answer(command);
    for (int waited = 0; waited < 10000; waited += 2) {
      for (const std::string& l : peer_->Lines())
        if (l.rfind("GOT ", 0) == 0 || l == "SENT") return l;
      usleep(2000);
    }
    return "";
  }
  // The next byte of the receive ring, waiting up to a second of real time.
  static int NextByte() {
    uint8_t byte = 0;
    for (int waited = 0; waited < 10000; ++waited) {
      if (SER_ReceiveByte(&byte)) return byte;
      usleep(100);
    }
    return -1;
  }

  std::unique_ptr<PeerProcess> peer_;
};

TEST_F(SerialDriver, BitRatesTransmitAndSevenBitModes) {
  struct Rate {
    int32_t set, readBack;
  } rates[] = {{56000, 57600}, {19200, 19200}, {115200, 115200}, {1200, 1200}};
  for (const Rate& r : rates) {
    EXPECT_EQ(SER_SetBaudrate(r.set), 1) << r.set;
    EXPECT_EQ(SER_GetBaudrate(1), r.readBack);
  }
  DrainLog();
  EXPECT_EQ(SER_SetBaudrate(12345), 0);
  EXPECT_EQ(SER_GetBaudrate(1), 1200);
  EXPECT_EQ(DrainLog(), std::vector<std::string>{"SIM: Cannot set serial baudrate (12345)."});

  // A zero-terminated text, nothing for length 0, and a single byte right after.
  EXPECT_EQ(SER_Transmit(1, reinterpret_cast<const uint8_t*>("abc"), -1), 1);
  EXPECT_EQ(SER_Transmit(1, reinterpret_cast<const uint8_t*>("zzz"), 0), 1);
  EXPECT_EQ(SER_PutByte(1, 16, '!'), 1);  // a 3964R byte, through SER_SendByte
  EXPECT_EQ(SER_Status & 0x08, 0) << "the byte after a transmit waited out its bound";
  EXPECT_EQ(Ask("RECV 4"), "GOT 61626321");

  // 0xC1 arrives as 0x41 in receive modes 1 and 2, unchanged in the others.
  struct Mode {
    int32_t mode;
    int expected;
  } modes[] = {{1, 0x41}, {2, 0x41}, {32, 0xC1}};
  for (const Mode& m : modes) {
    // Opening again stops the worker thread first and starts it anew.
    ASSERT_EQ(SER_Open(1, 19200, m.mode), 1) << SerialLastError;
    EXPECT_EQ(Ask("SEND c1"), "SENT");
    EXPECT_EQ(NextByte(), m.expected) << "mode " << m.mode;
  }
  DrainLog();
  SER_ReportCounters();
  EXPECT_EQ(DrainLog(), std::vector<std::string>{"Info: 0 [3] chars received, 4 chars sent via RS-232."});
}

TEST_F(SerialDriver, PortThatCannotBeOpened) {
  struct Row {
    std::string device;
    const char* reason;
  } rows[] = {{Path("missing"), "No such file or directory"}, {Path("plain-file"), "Inappropriate ioctl for device"}};
  xfer::WriteFile(Path("plain-file"), "not a tty");
  for (const Row& row : rows) {
    StrCopyBounded(SerialDeviceName, row.device.c_str(), sizeof SerialDeviceName);
    DrainLog();
    EXPECT_EQ(SER_Open(1, 19200, 32), 0);
    EXPECT_EQ(SER_Status & 0x20, 0x20);
    const std::string text = "Problem with \"" + row.device + "\" : Can't open port, windoze says \"" + row.reason + "\".";
    EXPECT_STREQ(SerialLastError, text.c_str());
    EXPECT_EQ(DrainLog(), std::vector<std::string>{"SIM: " + text});
  }
}

}  // namespace
