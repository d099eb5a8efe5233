// The vendor back-ends against stand-in adapter libraries that the tests build
// (tests/can/standin): what each back-end loads, calls with which values, and
// how it words a missing library or entry point.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "can/ucan_vendors.h"
#include "can_test_util.h"
#include "platform/clock.h"
#include "platform/dyn_lib.h"
#include "standin/standin_frame.h"

using namespace cantest;

namespace {

// The test's handle on one stand-in library (the same one the back-end loads).
class Standin {
 public:
  // Loading a file that is already loaded yields the same instance, so values set here are seen by
  // the back-end and its calls land in this log. RTLD_LOCAL keeps the equally named Standin_
  // functions of different libraries apart; each is looked up through its own handle.
  Standin(const char* name, const char* dir = STANDIN_DIR) {
    char file[64];
    DynLib_FileName(name, file, sizeof file);
    std::string path = std::string(dir) + "/" + file;
    lib_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib_) ADD_FAILURE() << dlerror();
    Reset();
  }
  // Until this point the handle keeps the library and its log in memory, so a test can still call
  // Take after UCAN_Exit has let go of the back-end's side.
  ~Standin() {
    if (lib_) dlclose(lib_);
  }
  // T must match the signature of the exported function exactly, since the cast is unchecked.
  template <typename T>
  T Fn(const char* name) {
    return reinterpret_cast<T>(dlsym(lib_, name));
  }
  void Reset() { Fn<void (*)()>("Standin_Reset")(); }
  // The calls recorded since the last Take.
  std::string Take() {
    // Copied before the log is cleared, because the pointer refers to text owned by the library.
    std::string s = Fn<const char* (*)()>("Standin_Log")();
    Fn<void (*)()>("Standin_ClearLog")();
    return s;
  }
  void Set(const char* key, long long v) { Fn<void (*)(const char*, long long)>("Standin_Set")(key, v); }
  long long Get(const char* key) { return Fn<long long (*)(const char*)>("Standin_Get")(key); }
  void SetText(const char* key, const char* t) { Fn<void (*)(const char*, const char*)>("Standin_SetText")(key, t); }
  void Push(const StandinFrame& f) { Fn<void (*)(const StandinFrame*)>("Standin_Push")(&f); }

 private:
  void* lib_ = nullptr;
};

// The identifier and flags are in the encoding of the vendor library under test, not in that of
// CanMessage. Vector, for example, marks an extended identifier with bit 31, where CanMessage uses
// bit 29.
StandinFrame Frame(uint32_t id, uint32_t flags, std::initializer_list<uint8_t> data, uint64_t time = 0) {
  StandinFrame f{};
  f.id = id;
  f.flags = flags;
  for (uint8_t b : data) f.data[f.length++] = b;
  f.time = time;
  return f;
}

class VendorTest : public ::testing::Test {
 protected:
  // The search directory has to be set before a test calls Init, as that is when a back-end loads
  // its library.
  void SetUp() override {
    UCAN_ResetModule();
    CvUDP_ResetModule();
    DynLib_SetSearchDir(STANDIN_DIR);
    Clock_SetManual(true);
    CanIntf_DefaultSettings(&settings);
    DrainLog();
  }
  // The test body's Standin objects are already destroyed here, so UCAN_Exit works through the
  // back-end's own load of the library. The search directory is put back only after that.
  void TearDown() override {
    UCAN_Exit();
    UCAN_ResetModule();
    DynLib_SetSearchDir(nullptr);
    Clock_SetManual(false);
  }
  // Copies only the interface code into the settings, so a test fills in net numbers, names and
  // masks before calling it.
  int Init(int code) {
    settings.interfaceType = code;
    CanIntf_ApplySettings(&settings);
    return UCAN_Init(&settings);
  }
  CanInterfaceSettings settings;
};

}  // namespace

// Init merely probes: it opens net 3 with small queues, asks for the status and closes again.
// InitCtrl then opens the handle that the later operations use, with larger queues and other
// timeouts.
TEST_F(VendorTest, NtcanRunsEveryOperationWithItsValues) {
  Standin lib("ntcan");
  settings.ntcanNetNumber = 3;
  ASSERT_EQ(Init(UCAN_INTF_NTCAN), 1);
  EXPECT_EQ(lib.Take(), "canOpen(3,0,2,2,1000,1000)\ncanStatus(42)\ncanClose(42)\n");
  EXPECT_EQ(UCAN_Ready, 1);

  ASSERT_EQ(UCAN_InitCtrl(0, 667, 0), 1);
  // The rate goes out as a table index: 667 becomes 1, which reads back as 666.
  EXPECT_EQ(lib.Take(), "canOpen(3,0,50,50,500,100)\ncanSetBaudrate(42,1)\n");
  int kbit = 0;
  ASSERT_EQ(UCAN_GetBaudrate(0, &kbit, nullptr), 1);
  EXPECT_EQ(kbit, 666);
  // Throws away the calls made by the rate query, so that the next Take shows the write alone.
  lib.Take();

  CanMessage m{};
  m.id = 0x123;
  m.length = 3;
  m.data[0] = 0x11;
  ASSERT_EQ(UCAN_Transmit(0, &m), 1);
  EXPECT_EQ(lib.Take(), "canWrite(42,0x123,3,11,1,null)\n");

  lib.Push(Frame(0x20000345, 0, {1, 2}));
  CanMessage r{};
  ASSERT_EQ(UCAN_ReadBuffered(0, &r), 1);
  // Bit 29, the extended mark, has the same place in NTCAN and in CanMessage, so the identifier
  // passes through unchanged.
  EXPECT_EQ(r.id, 0x20000345u);
  EXPECT_EQ(r.length, 2);
  EXPECT_EQ(r.data[1], 2);
  EXPECT_EQ(UCAN_ReadBuffered(0, &r), 0);

  EXPECT_EQ(UCAN_Status(0), 0);
  EXPECT_EQ(UCAN_ResetController(0), 0);

  // The filter adds every accepted 11-bit identifier; one add short of
  // resources is tried once more.
  lib.Set("busyId", 0x180);
  // Code 0x100 with mask 0x700 accepts 0x100 to 0x1FF, which is 256 identifiers. The add of 0x180,
  // 384 in the log, is refused once and repeated, which makes 257 adds.
  ASSERT_EQ(UCAN_SetRcvID(0, 0x100, 0x700), 1);
  EXPECT_EQ(lib.Take(), "canIdRangeDelete(42,0,2047)\ncanIdAdd(384) busy\n");
  EXPECT_EQ(lib.Get("idAdds"), 257);
  EXPECT_EQ(lib.Get("idLow"), 0x100);
  EXPECT_EQ(lib.Get("idHigh"), 0x1FF);

  UCAN_Exit();
  EXPECT_EQ(lib.Take(), "canClose(42)\n");
}

// Each known answer maps to exactly one status bit, and an unknown one sets none but still fails
// the transmit with its number in the text.
TEST_F(VendorTest, NtcanTransmitErrorsSetStatusBitsAndTexts) {
  Standin lib("ntcan");
  ASSERT_EQ(Init(UCAN_INTF_NTCAN), 1);
  ASSERT_EQ(UCAN_InitCtrl(0, 125, 0), 1);
  struct Case {
    uint32_t answer;
    uint16_t bits;
    const char* text;
  } cases[] = {
      {0xE0000005u, UCAN_ST_BUS_OFF, "UCAN_Transmit: NTCAN_CONTR_OFF_BUS(0xe0000005)"},
      {0xE0000002u, UCAN_ST_TX_FAILED, "UCAN_Transmit: NTCAN_TX_TIMEOUT(0xe0000002)"},
      {0xE0000006u, UCAN_ST_TX_FULL, "UCAN_Transmit: NTCAN_CONTR_BUSY(0xe0000006)"},
      {0xE0000007u, UCAN_ST_ERROR_WARNING, "UCAN_Transmit: NTCAN_CONTR_WARN(0xe0000007)"},
      {0x12345u, 0, "UCAN_Transmit: NTCAN_UNKNOWN(0x00012345)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The bits are compared for equality below, so those of the previous case must be gone.
    UCAN_StatusBits = 0;
    // The cast turns codes such as 0xE0000005 into the negative 32-bit value that the library
    // returns.
    lib.Set("writeAnswer", int32_t(c.answer));
    CanMessage m{};
    EXPECT_EQ(UCAN_Transmit(0, &m), 0);
    EXPECT_STREQ(UCAN_StatusText, c.text);
    EXPECT_EQ(UCAN_StatusBits, c.bits);
  }
  lib.Set("writeAnswer", 0);
  CanMessage m{};
  EXPECT_EQ(UCAN_Transmit(0, &m), 1);
  EXPECT_EQ(UCAN_StatusBits & (UCAN_ST_BUS_OFF | UCAN_ST_TX_FAILED | UCAN_ST_TX_FULL), 0);
}

// The two light libraries share their register values but not their open call: the dongle also
// takes a hardware type, an I/O address and an interrupt, while USB takes the rate and one further
// value. Init opens and closes the adapter as a trial, and InitCtrl opens it for use.
TEST_F(VendorTest, PeakLightLibrariesTestInitAndRunOperations) {
  {
    Standin lib("PCAN_DNG");
    settings.pcanIoAddress = 888;
    settings.pcanInterrupt = 7;
    ASSERT_EQ(Init(UCAN_INTF_PCAN_DONGLE), 1);
    EXPECT_STREQ(UCAN_StatusText, "UCAN_Init: Loaded PCAN-DONGLE-LIGHT . Use PCAN-API2 if you have !");
    EXPECT_EQ(lib.Take(), "CAN_Init(0x001C,0,6,888,7)\nCAN_Close()\n");
    ASSERT_EQ(UCAN_InitCtrl(0, 250, 0), 1);
    EXPECT_EQ(lib.Take(), "CAN_Init(0x011C,0,6,888,7)\n");
    int kbit = 0;
    ASSERT_EQ(UCAN_GetBaudrate(0, &kbit, nullptr), 1);
    EXPECT_EQ(kbit, 250);
    CanMessage m{};
    m.id = 0x20000123;
    m.flags = CAN_FLAG_REMOTE;
    m.length = 1;
    m.data[0] = 0xAB;
    ASSERT_EQ(UCAN_Transmit(0, &m), 1);
    // Message type 3 combines remote (1) with extended (2). The extended type comes from bit 29,
    // which also stays in the identifier that is passed on.
    EXPECT_EQ(lib.Take(), "CAN_Write(0x20000123,3,1,AB)\n");
    lib.Set("writeAnswer", 0x80);
    EXPECT_EQ(UCAN_Transmit(0, &m), 0);
    EXPECT_STREQ(UCAN_StatusText, "QXMTFULL ");
    EXPECT_EQ(UCAN_StatusBits & UCAN_ST_TX_FAILED, UCAN_ST_TX_FAILED);
    lib.Set("status", 0x0010);
    EXPECT_EQ(UCAN_Status(0), UCAN_ST_BUS_OFF);
    lib.Push(Frame(0x321, 0x01, {5}));
    lib.Push(Frame(0x7, 0x80, {}));  // a status message is no frame
    CanMessage r{};
    ASSERT_EQ(UCAN_Receive(0, &r, 0), 1);
    EXPECT_EQ(r.id, 0x321u);
    EXPECT_EQ(r.flags, CAN_FLAG_FRAME | CAN_FLAG_REMOTE);
    // This read consumes the status message and reports that there was no frame.
    EXPECT_EQ(UCAN_Receive(0, &r, 0), 0);
    EXPECT_EQ(UCAN_SetRcvID(0, 0, 0), 0);
    EXPECT_STREQ(UCAN_StatusText, "UCAN_SetRcvID: Caution, PCAN-Light does not support ID filtering !");
    EXPECT_EQ(UCAN_IsChannelOpen(0), 1);
    // The bit rate is changed through CANAPI2 entry points only.
    EXPECT_EQ(UCAN_SetBaudrate(0, 500, 0), 0);
    EXPECT_STREQ(UCAN_StatusText, "UCAN: SetBaud error : NOVXD ");
  }
  // The module serves one interface at a time, so the dongle is closed before the USB library is
  // set up.
  UCAN_Exit();
  Standin usb("PCAN_USB");
  ASSERT_EQ(Init(UCAN_INTF_PCAN_USB), 1);
  EXPECT_EQ(usb.Take(), "CAN_Init(0x001C,0)\nCAN_Close()\n");
  ASSERT_EQ(UCAN_InitCtrl(0, 83, 0), 1);
  EXPECT_EQ(usb.Take(), "CAN_Init(0x051C,0)\n");
  // 33 kbit/s has no register value, and the open fails without a channel.
  EXPECT_EQ(UCAN_InitCtrl(0, 33, 0), 0);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_InitCtrl: ILLPARAMVAL ");
}

TEST_F(VendorTest, CanApi2WalksTheNetNamesAndSetsTheRate) {
  Standin lib("CANAPI2");
  StrCopyBounded(settings.pcanNetName, "Nowhere, KorvoNet", sizeof settings.pcanNetName);
  ASSERT_EQ(Init(UCAN_INTF_PCAN_API2), 1);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_Init: Peak's CANAPI2 driver loaded.");
  EXPECT_EQ(lib.Take(), "CAN_RegisterClient(TestClient,0)\nCAN_RemoveClient(7)\n");
  ASSERT_EQ(UCAN_InitCtrl(0, 83, 0), 1);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_InitCtrl: PCAN_open ok, using net name \"KorvoNet\" .");
  // A fresh client is registered, since Init removed its trial client. All 11-bit identifiers are
  // let in straight after the connect, and the hardware reset comes last, once the new rate is
  // written.
  EXPECT_EQ(lib.Take(),
            "CAN_RegisterClient(UCAN_Client,0)\n"
            "CAN_ConnectToNet(7,Nowhere)\n"
            "CAN_ConnectToNet(7,KorvoNet)\n"
            "CAN_RegisterMsg(7,2,0x0,0,0x7FF,0)\n"
            "CAN_GetNetParam(2,19,0)\n"
            "CAN_SetHwParam(3,7,0x051C)\n"
            "CAN_GetNetParam(2,19,4)\n"
            "CAN_ResetHardware(3)\n");
  int kbit = 0;
  ASSERT_EQ(UCAN_GetBaudrate(0, &kbit, nullptr), 1);
  EXPECT_EQ(kbit, 83);
  lib.Take();

  ASSERT_EQ(UCAN_SetRcvID(0, 0x100, 0x700), 1);
  // The library filters by range, so code and mask are turned into limits: 0x100 with mask 0x700
  // gives 0x100 to 0x1FF.
  EXPECT_EQ(lib.Take(), "CAN_RegisterMsg(7,2,0x100,0,0x1FF,0)\n");
  EXPECT_EQ(UCAN_ResetController(0), 1);
  lib.Set("time", 777);
  CanMessage m{};
  m.id = 0x55;
  ASSERT_EQ(UCAN_Transmit(0, &m), 1);
  // A successful transmit stamps the caller's frame with the driver's time.
  EXPECT_EQ(m.timestamp, 777u);
  lib.Take();
  // The illegal-handle field reaches the user once per UCAN_Init.
  int hooked = 0;
  static int* s_hooked = &hooked;
  // Adds one for a message of severity 3 and nothing for others.
  UCAN_MsgHook = [](int severity, const char*) { *s_hooked += severity == 3; };
  lib.Set("writeAnswer", 0x1C00);
  EXPECT_EQ(UCAN_Transmit(0, &m), 0);
  EXPECT_STREQ(UCAN_StatusText, "ILLCLIENT ");
  // Fails like the first call, but the hook count below stays at 1.
  EXPECT_EQ(UCAN_Transmit(0, &m), 0);
  EXPECT_EQ(hooked, 1);
  // Removed before the counter goes out of scope, because the hook writes to it through a pointer.
  UCAN_MsgHook = nullptr;
}

TEST_F(VendorTest, CanApi2WithoutAValidNetNameWarnsOnce) {
  Standin lib("CANAPI2");
  StrCopyBounded(settings.pcanNetName, "A, B", sizeof settings.pcanNetName);
  ASSERT_EQ(Init(UCAN_INTF_PCAN_API2), 1);
  std::string hookText;
  static std::string* s_text = &hookText;
  // The text is appended, so a second warning would show up as a doubled string in the later
  // comparison.
  UCAN_MsgHook = [](int, const char* t) { *s_text += t; };
  EXPECT_EQ(UCAN_InitCtrl(0, 125, 0), 0);
  EXPECT_EQ(hookText, "InitCtrl: Peak-Error .. No valid net name in \"A, B\" ??");
  EXPECT_STREQ(UCAN_StatusText, "UCAN_InitCtrl: ILLNET ");
  EXPECT_EQ(UCAN_InitCtrl(0, 125, 0), 0);
  EXPECT_EQ(hookText, "InitCtrl: Peak-Error .. No valid net name in \"A, B\" ??");
  UCAN_MsgHook = nullptr;
}

TEST_F(VendorTest, PeakAndNtcanErrorTexts) {
  struct {
    uint32_t code;
    const char* text;
  } peak[] = {{0, "OK"}, {0x1810, "BUSOFF ILLNET "}, {0x0C00, ""}, {0x8201, "XMTFULL NOVXD ILLPARAMVAL "}};
  for (const auto& c : peak) EXPECT_STREQ(PEAK_ErrorText(c.code), c.text);
  EXPECT_EQ(PEAK_StatusBits(0x1800), UCAN_ST_DRIVER_ERROR);
  EXPECT_EQ(PEAK_StatusBits(0x0C00), 0);
  // 0x45 is 0x40, 0x04 and 0x01 together, and each of them contributes one status bit.
  EXPECT_EQ(PEAK_StatusBits(0x0045), UCAN_ST_TX_FULL | UCAN_ST_RX_OVERRUN | UCAN_ST_ERROR_WARNING);
  EXPECT_EQ(PEAK_RateOfBtr(PEAK_BtrOfRate(83)), 83);
  EXPECT_EQ(PEAK_BtrOfRate(33), 0);
  EXPECT_STREQ(NTCAN_ErrorText(int32_t(0xE0000005u)), "NTCAN_CONTR_OFF_BUS(0xe0000005)");
  EXPECT_STREQ(NTCAN_ErrorText(0x77), "NTCAN_UNKNOWN(0x00000077)");
}

// Rates with a predefined constant go out as a negative code, such as -4 for 125 kbit/s or -1002
// for the 2000 kbit/s data phase. Others, such as 666 and 3000, are sent in bit/s with explicit
// segment values. A data rate above zero also adds 0x600 to the open flags.
TEST_F(VendorTest, KvaserOpensWithRatesAndFdAndRunsOperations) {
  Standin lib("CANLIB32");
  ASSERT_EQ(Init(UCAN_INTF_KVASER), 1);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_Init: Loaded Kvaser CANLIB32 V5.10  .");
  EXPECT_EQ(lib.Take(), "canInitializeLibrary()\ncanGetChannelData(0,13,255)\n");

  struct Case {
    int kbit, fd;
    int ok;
    const char* calls;
  } cases[] = {
      {666, 0, 1, "canOpenChannel(0,0x20)\ncanSetBusParams(3,666666,9,2,2,1,0)\n"
                  "canSetBusOutputControl(3,4)\ncanBusOn(3)\n"},
      {125, 0, 1, "canClose(3)\ncanOpenChannel(0,0x20)\ncanSetBusParams(3,-4,0,0,0,0,0)\n"
                  "canSetBusOutputControl(3,4)\ncanBusOn(3)\n"},
      {500, 2000, 1, "canClose(3)\ncanOpenChannel(0,0x620)\ncanSetBusParams(3,-2,0,0,0,0,0)\n"
                     "canSetBusParamsFd(3,-1002,0,0,0)\ncanSetBusOutputControl(3,4)\ncanBusOn(3)\n"},
      {500, 3000, 1, "canClose(3)\ncanOpenChannel(0,0x620)\ncanSetBusParams(3,-2,0,0,0,0,0)\n"
                     "canSetBusParamsFd(3,3000000,15,4,4)\ncanSetBusOutputControl(3,4)\ncanBusOn(3)\n"},
      {20, 0, 0, "canClose(3)\ncanOpenChannel(0,0x20)\n"},
  };
  // The cases build on each other: from the second on, the channel opened by the case before is
  // closed first. The last one, 20 kbit/s, opens a channel but never reaches the bus-on call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kbit);
    EXPECT_EQ(UCAN_InitCtrl(0, c.kbit, c.fd), c.ok);
    EXPECT_EQ(lib.Take(), c.calls);
  }
  EXPECT_STREQ(UCAN_StatusText, "UCAN_InitCtrl: Error in parameter");

  ASSERT_EQ(UCAN_InitCtrl(0, 500, 0), 1);
  // Makes only the data-phase call fail, so the error text has to name the FD rate and not the
  // nominal one.
  lib.Set("fdAnswer", -1);
  EXPECT_EQ(UCAN_SetBaudrate(0, 250, 1000), 0);
  EXPECT_STREQ(UCAN_StatusText, "UCAN: Failed to set 'FD' rate : Error in parameter");
  int kbit = 0, fd = 0;
  ASSERT_EQ(UCAN_GetBaudrate(0, &kbit, &fd), 1);
  EXPECT_EQ(kbit, 500);
  EXPECT_EQ(fd, 2000);
  lib.Take();

  CanMessage m{};
  m.id = 0x20000123;
  m.length = 2;
  m.data[0] = 0x11;
  ASSERT_EQ(UCAN_Transmit(0, &m), 1);
  // Bit 29 is taken off the identifier and handed over as flag 0x4; the 2 after the identifier is
  // the length.
  EXPECT_EQ(lib.Take(), "canWriteWait(3,0x123,2,0x4,11,20)\n");
  m.length = 12;  // more than the record holds: refused, the library is not called
  EXPECT_EQ(UCAN_Transmit(0, &m), 0);
  EXPECT_EQ(lib.Take(), "");
  EXPECT_EQ(UCAN_StatusBits & UCAN_ST_TX_FAILED, UCAN_ST_TX_FAILED);

  ASSERT_EQ(UCAN_SetRcvID(0, 0x100, 0x700), 1);
  EXPECT_EQ(lib.Take(), "canSetAcceptanceFilter(3,0x100,0x700,0)\n");

  lib.Set("statusFlags", 0x2 | 0x4 | 0x10 | 0x200);
  EXPECT_EQ(UCAN_Status(0), UCAN_ST_BUS_OFF | UCAN_ST_ERROR_WARNING | UCAN_ST_TX_FULL);
  // This flag alone sets no status bit; it shows only in TxBusy.
  lib.Set("statusFlags", 0x10);
  EXPECT_EQ(UCAN_Status(0), 0);
  EXPECT_EQ(UCAN_TxBusy(0), 1);
}

// One read takes one driver frame, whatever its kind. An error frame or an oversized FD frame
// therefore gives 0 while more frames are waiting, and 0 does not mean that the queue is empty.
TEST_F(VendorTest, KvaserReceiveCountsErrorFramesAndDropsLongFdFrames) {
  Standin lib("CANLIB32");
  ASSERT_EQ(Init(UCAN_INTF_KVASER), 1);
  ASSERT_EQ(UCAN_InitCtrl(0, 500, 2000), 1);
  StandinFrame err = Frame(0, 0x20, {});
  err.time = 10;
  lib.Push(err);
  StandinFrame fd = Frame(0x1ABCDE, 0x4 | 0x10000, {});
  fd.length = 64;
  for (int i = 0; i < 64; ++i) fd.data[i] = uint8_t(i);
  lib.Push(fd);
  // 0x4 marks extended, 0x1 remote and 0x20000 the bit rate switch. The extended mark moves to bit
  // 29, so 0x1ABCDE is delivered as 0x201ABCDE.
  lib.Push(Frame(0x1ABCDE, 0x4 | 0x1 | 0x20000, {7, 8}, 5));
  CanMessage r{};
  EXPECT_EQ(UCAN_Receive(0, &r, 0), 0);
  EXPECT_EQ(UCAN_BusStats.errorFrames, 1u);
  UCAN_StatusText[0] = 0;
  EXPECT_EQ(UCAN_Receive(0, &r, 0), 0);
  EXPECT_NE(std::strstr(UCAN_StatusText, "64 bytes dropped"), nullptr);
  ASSERT_EQ(UCAN_Receive(0, &r, 0), 1);
  EXPECT_EQ(r.id, 0x201ABCDEu);
  EXPECT_EQ(r.flags, CAN_FLAG_FRAME | CAN_FLAG_REMOTE);
  EXPECT_EQ(r.status, CAN_STATUS_REMOTE | CAN_STATUS_EXTENDED | CAN_STATUS_BIT_RATE_SWITCH);
  EXPECT_EQ(r.length, 2);
  EXPECT_EQ(r.data[1], 8);
}

TEST_F(VendorTest, KvaserClockContinuesWhenTheDriverTimerRestarts) {
  Standin lib("CANLIB32");
  ASSERT_EQ(Init(UCAN_INTF_KVASER), 1);
  ASSERT_EQ(UCAN_InitCtrl(0, 500, 0), 1);
  // Taken directly from the built-in table, so that the back-end's own clock is measured without
  // UCAN_QueryClock in between.
  const UcanDriver& kvaser = *UCAN_BuiltinDriver(UCAN_INTF_KVASER);
  lib.Set("timer", 5000);
  double a = kvaser.ClockMs();
  Clock_AdvanceMs(100);
  lib.Set("timer", 5100);
  double b = kvaser.ClockMs();
  EXPECT_DOUBLE_EQ(b - a, 100.0);
  Clock_AdvanceMs(50);
  lib.Set("timer", 20);  // restarted by a bus reset
  EXPECT_EQ(UCAN_ResetController(0), 1);
  double c = kvaser.ClockMs();
  EXPECT_GE(c, b);
  // The driver timer fell from 5100 to 20, so the 50 ms can only come from the PC clock, which
  // bridges the reset.
  EXPECT_DOUBLE_EQ(c, b + 50.0);
}

TEST_F(VendorTest, VectorOpensTheNamedChannelAndRunsOperations) {
  Standin lib("vxlapi");
  StrCopyBounded(settings.vectorChannelName, "Virtual Channel 2", sizeof settings.vectorChannelName);
  // The mask would select the first channel, but the matching name wins: the calls below use mask
  // 0x2.
  settings.vectorAccessMask = 1;
  ASSERT_EQ(Init(UCAN_INTF_VECTOR), 1);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_Init: Loaded VXLAPI.DLL Vers=0x0A010203 Channels=2 .");
  EXPECT_EQ(lib.Take(), "xlOpenDriver()\n");

  ASSERT_EQ(UCAN_InitCtrl(0, 83, 0), 1);
  // The rate is passed in bit/s with its fraction restored, so 83 becomes 83333 and not 83000; 666
  // and 667 both become 666666.
  EXPECT_EQ(lib.Take(), "xlOpenPort(Korvo,0x2,0x2,256,3,1)\nxlCanSetChannelBitrate(5,0x2,83333)\n");
  int kbit = 0;
  ASSERT_EQ(UCAN_GetBaudrate(0, &kbit, nullptr), 1);
  EXPECT_EQ(kbit, 83);
  for (auto [rate, bps] : {std::pair{666, "666666"}, {667, "666666"}, {125, "125000"}}) {
    ASSERT_EQ(UCAN_SetBaudrate(0, rate, 0), 1);
    EXPECT_EQ(lib.Take(), std::string("xlCanSetChannelBitrate(5,0x2,") + bps + ")\n");
  }

  CanMessage m{};
  m.id = 0x20000123;
  m.flags = CAN_FLAG_REMOTE;
  m.length = 1;
  m.data[0] = 0x42;
  ASSERT_EQ(UCAN_Transmit(0, &m), 1);
  // The channel is activated by the first transmit and not by InitCtrl. Bit 29 of the identifier
  // moves to bit 31 for this library, and the remote flag becomes 0x10.
  EXPECT_EQ(lib.Take(), "xlActivateChannel(5,0x2,1,0)\nxlCanTransmit(5,0x2,1,tag=10,0x80000123,0x10,1,42)\n");
  lib.Set("transmitAnswer", 12);
  UCAN_StatusText[0] = 0;
  EXPECT_EQ(UCAN_Transmit(0, &m), 0);
  EXPECT_STREQ(UCAN_StatusText, "xlCanTransmit: TX not possible");

  ASSERT_EQ(UCAN_SetRcvID(0, 0x100, 0x700), 1);
  // The first line belongs to the refused transmit above: it did reach the library, and the
  // channel was not activated a second time.
  EXPECT_EQ(lib.Take(), "xlCanTransmit(5,0x2,1,tag=10,0x80000123,0x10,1,42)\n"
                        "xlCanSetChannelAcceptance(5,0x2,0x100,0x700,1)\n");
  EXPECT_EQ(UCAN_ShowDriverControlPanel(UCAN_INTF_VECTOR, 1), 1);
  EXPECT_EQ(lib.Take(), "xlPopupHwConfig(\"\",10000)\n");
  // Kvaser is not the selected interface, and the call is refused.
  EXPECT_EQ(UCAN_ShowDriverControlPanel(UCAN_INTF_KVASER, 1), 0);
  EXPECT_EQ(UCAN_ResetController(0), 1);
  // Both queues are flushed while the channel is inactive, and only then is it activated again.
  EXPECT_EQ(lib.Take(), "xlDeactivateChannel(5,0x2)\nxlFlushReceiveQueue(5)\nxlCanFlushTransmitQueue(5,0x2)\n"
                        "xlActivateChannel(5,0x2,1,0)\n");
  UCAN_Exit();
  EXPECT_EQ(lib.Take(), "xlDeactivateChannel(5,0x2)\nxlClosePort(5)\nxlCloseDriver()\n");
}

// The comparison respects case, so "virtual channel 2" finds nothing and the access mask 4 is used
// instead. The log then lists the names that do exist, to help the user correct the setting.
TEST_F(VendorTest, VectorChannelNameMatchesExactlyOrFallsBackToTheMask) {
  Standin lib("vxlapi");
  StrCopyBounded(settings.vectorChannelName, "virtual channel 2", sizeof settings.vectorChannelName);
  settings.vectorAccessMask = 4;
  ASSERT_EQ(Init(UCAN_INTF_VECTOR), 1);
  DrainLog();
  // A rate of 0 opens the port without setting a bit rate, hence no xlCanSetChannelBitrate in the
  // calls below.
  ASSERT_EQ(UCAN_InitCtrl(0, 0, 0), 1);
  EXPECT_EQ(lib.Take(), "xlOpenDriver()\nxlOpenPort(Korvo,0x4,0x4,256,3,1)\n");
  auto log = DrainLog();
  EXPECT_EQ(CountLines(log, "Didn't find a matching channel name"), 1);
  EXPECT_EQ(CountLines(log, "  Virtual Channel 1"), 1);
  EXPECT_EQ(CountLines(log, "  Virtual Channel 2"), 1);
  // The driver is closed and set up again so that the emptied channel list is read afresh.
  UCAN_Exit();
  lib.SetText("channels", "");
  ASSERT_EQ(Init(UCAN_INTF_VECTOR), 1);
  DrainLog();
  ASSERT_EQ(UCAN_InitCtrl(0, 0, 0), 1);
  EXPECT_EQ(CountLines(DrainLog(), "NO CHANNELS at all"), 1);
}

TEST_F(VendorTest, VectorReceiveHandlesEventsAndEndsOnAnyError) {
  Standin lib("vxlapi");
  ASSERT_EQ(Init(UCAN_INTF_VECTOR), 1);
  ASSERT_EQ(UCAN_InitCtrl(0, 500, 0), 1);
  StandinFrame e0 = Frame(0, 0x01, {}, 3000000);
  e0.tag = 1;
  StandinFrame e1 = e0;
  e1.chan = 1;  // no statistics record for this channel: not counted
  StandinFrame chip{};
  chip.tag = 4;
  // 0x01 reports bus-off and 0x02 the chip warning; both reach UCAN_StatusBits although the event
  // is not a frame.
  chip.busStatus = 0x01 | 0x02;
  // Flag 0x40 marks a frame of our own that was sent; the read passes over it.
  StandinFrame tx = Frame(0x10, 0x40, {});
  tx.tag = 1;
  StandinFrame data = Frame(0x80000456, 0, {1, 2, 3}, 7000000);
  data.tag = 1;
  for (const auto& f : {e0, e1, chip, tx, data}) lib.Push(f);
  CanMessage r{};
  // A single call works through all five events: it counts one error frame, takes over the chip
  // state, skips the sent frame and stops at the data frame. The event time of 7000000 ns comes
  // out as timestamp 7, in milliseconds.
  ASSERT_EQ(UCAN_Receive(0, &r, 0), 1);
  EXPECT_EQ(UCAN_BusStats.errorFrames, 1u);
  EXPECT_EQ(UCAN_StatusBits & (UCAN_ST_BUS_OFF | UCAN_ST_CHIP_WARNING), UCAN_ST_BUS_OFF | UCAN_ST_CHIP_WARNING);
  EXPECT_EQ(r.id, 0x20000456u);
  EXPECT_EQ(r.flags, CAN_FLAG_FRAME);
  EXPECT_EQ(r.length, 3);
  EXPECT_EQ(r.timestamp, 7u);

  // A read error other than "queue empty" ends the read; the next read goes on.
  StandinFrame bad{};
  bad.answer = 11;
  StandinFrame next = Frame(0x7FF, 0x10, {}, 0);
  next.tag = 1;
  StandinFrame active{};
  active.tag = 4;
  // The error-active state clears the bus-off and warning bits set by the earlier chip event.
  active.busStatus = 0x08;
  lib.Push(bad);
  lib.Push(active);
  lib.Push(next);
  // Set to zero so that the count below covers one receive call: it must stop after the failed
  // read and leave the two waiting events alone.
  lib.Set("receives", 0);
  EXPECT_EQ(UCAN_Receive(0, &r, 0), 0);
  EXPECT_EQ(lib.Get("receives"), 1);
  ASSERT_EQ(UCAN_Receive(0, &r, 0), 1);
  EXPECT_EQ(r.id, 0x7FFu);
  EXPECT_EQ(r.flags, CAN_FLAG_FRAME | CAN_FLAG_REMOTE);
  EXPECT_EQ(UCAN_StatusBits & (UCAN_ST_BUS_OFF | UCAN_ST_CHIP_WARNING), 0);
}

// Activation is put off until the first transfer, so InitCtrl succeeds and the failure appears in
// the receive. Later receives do not repeat the text.
TEST_F(VendorTest, VectorActivationFailureIsReportedOnce) {
  Standin lib("vxlapi");
  ASSERT_EQ(Init(UCAN_INTF_VECTOR), 1);
  ASSERT_EQ(UCAN_InitCtrl(0, 500, 0), 1);
  lib.Set("activateAnswer", 120);
  CanMessage r{};
  UCAN_StatusText[0] = 0;
  UCAN_Receive(0, &r, 0);
  EXPECT_STREQ(UCAN_StatusText, "VECTOR:xlActivateChannel failed, hardware not ready");
  UCAN_StatusText[0] = 0;
  UCAN_Receive(0, &r, 0);
  EXPECT_STREQ(UCAN_StatusText, "");
  EXPECT_STREQ(VECTOR_ErrorText(77), "Some other strange error code (77)");
  EXPECT_STREQ(KVASER_ErrorText(-13), "Transmit buffer overflow");
}

// The loader's own text for a library missing from dir, as dlopen gives it.
std::string LoaderText(const char* dir, const char* name) {
  char file[64];
  DynLib_FileName(name, file, sizeof file);
  const std::string path = std::string(dir) + "/" + file;
  // Opens the same full path as the loader would, because the path is part of the error text that
  // is compared.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Has to return before dlerror, which gives a null pointer when nothing failed, and a string
  // cannot be built from that. The odd text makes the caller's comparison fail visibly.
  if (lib) {
    dlclose(lib);
    return "(loaded)";
  }
  return dlerror();
}

// With no library on the path, or one that lacks an entry point, each code
// fails with its own text and the reason (the loader's text or the missing
// entry point), its channel never counts as open, and no call goes through a
// missing entry point.
TEST_F(VendorTest, MissingLibrariesFailWithTheirTextsAndReasons) {
  struct Case {
    int code;
    const char* init;
    const char* lib;
    const char* lacks;  // the entry point the lacking variant leaves out; null: no such variant
    const char* initCtrl;
    const char* lackingInitCtrl = nullptr;  // when the lacking variant differs
  } cases[] = {
      {UCAN_INTF_NTCAN, "UCAN_Init: NTCAN driver not loaded !", "ntcan", "canStatus", "UCAN_Init: NTCAN not initialized !"},
      {UCAN_INTF_PCAN_DONGLE, "UCAN_Init: PCAN-DONGLE-LIGHT driver (PCAN_DNG.DLL) not loaded !", "PCAN_DNG", nullptr,
       "UCAN_InitCtrl: NOVXD (Could not load 'PCAN_DNG.DLL' !) "},
      {UCAN_INTF_PCAN_USB, "UCAN_Init: PCAN-USB-LIGHT driver (PCAN_USB.DLL) not loaded !", "PCAN_USB", "CAN_Close",
       "UCAN_InitCtrl: NOVXD (Could not load 'PCAN_USB.DLL' !) ", "UCAN_InitCtrl: NOVXD "},
      {UCAN_INTF_PCAN_API2, "UCAN_Init: Peak's CANAPI2 driver not loaded !", "CANAPI2", nullptr,
       "UCAN_InitCtrl: NOVXD (Could not load 'CANAPI2.DLL' !) "},
      {UCAN_INTF_KVASER, "UCAN_Init: FAILED loading Kvaser's CANLIB32 !", "CANLIB32", "canReadTimer",
       "UCAN_InitCtrl: Can't find requested DLL"},
      {UCAN_INTF_VECTOR, "UCAN_Init: FAILED loading Vector's VXLAPI.DLL !", "vxlapi", "xlCanTransmit",
       "UCAN_InitCtrl: cannot open driver"},
  };
  for (const char* dir : {STANDIN_NONE_DIR, STANDIN_LACKING_DIR}) {
    const bool lackingDir = std::string(dir) == STANDIN_LACKING_DIR;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(dir) + " code " + std::to_string(c.code));
      // All cases share one fixture, so the state of the previous interface is cleared by hand
      // here.
      UCAN_ResetModule();
      DynLib_SetSearchDir(dir);
      // Turns on the loader's debug output, which goes to stderr and is captured around Init.
      settings.debugFlags = 1;
      testing::internal::CaptureStderr();
      EXPECT_EQ(Init(c.code), 0);
      std::string debug = testing::internal::GetCapturedStderr();
      EXPECT_EQ(UCAN_Ready, 0);
      char file[64];
      DynLib_FileName(c.lib, file, sizeof file);
      // Where lacks is null, the lacking directory does not hold the library at all, and the
      // loader's text is expected there too.
      const std::string reason = lackingDir && c.lacks ? std::string(file) + " has no entry point " + c.lacks
                                                       : LoaderText(dir, c.lib);
      EXPECT_EQ(std::string(UCAN_StatusText), std::string(c.init) + " (" + reason + ")");
      EXPECT_EQ(UCAN_IsChannelOpen(0), 0);
      char why[512];
      EXPECT_EQ(UCAN_Usable(why, sizeof why), 0);
      EXPECT_NE(std::string(why).find(reason), std::string::npos) << why;
      if (c.code == UCAN_INTF_VECTOR && !lackingDir) {
        EXPECT_NE(debug.find("xlLoadLibrary: trying to load library...\n"
                             "xlLoadLibrary: Failed loading the XL Driver Library (dynamically) !!\n"),
                  std::string::npos);
      }
      if (c.code == UCAN_INTF_VECTOR && lackingDir) {
        EXPECT_NE(debug.find("xlLoadLibrary: Didn't find all functions; NotFoundAll=36\n"), std::string::npos);
      }
      EXPECT_EQ(UCAN_InitCtrl(0, 500, 0), 0);
      EXPECT_STREQ(UCAN_StatusText, lackingDir && c.lackingInitCtrl ? c.lackingInitCtrl : c.initCtrl);
      EXPECT_EQ(UCAN_IsChannelOpen(0), 0) << "a failed open leaves no open channel";
      EXPECT_EQ(UCAN_ShowDriverControlPanel(c.code, 0), 0);
      CanMessage m{};
      EXPECT_EQ(UCAN_Transmit(0, &m), 0);
      EXPECT_EQ(UCAN_Receive(0, &m, 0), 0);
      // The results of these calls are not compared. They only have to return, since a jump
      // through a missing entry point would end the test program.
      UCAN_Status(0);
      UCAN_ResetController(0);
      UCAN_Exit();
    }
  }
  settings.debugFlags = 0;
}

// A library that loads but whose driver does not open names the driver's answer.
TEST_F(VendorTest, LoadedLibraryWhoseDriverFailsSaysWhy) {
  Standin vector("vxlapi");
  // Must be set before Init, because that is where the driver is opened.
  vector.Set("openDriverAnswer", 201);
  EXPECT_EQ(Init(UCAN_INTF_VECTOR), 0);
  EXPECT_STREQ(UCAN_StatusText, "UCAN_Init: FAILED loading Vector's VXLAPI.DLL ! (xlOpenDriver: cannot open driver)");
  EXPECT_EQ(UCAN_IsChannelOpen(0), 0);
}

// A plain name goes through the loader's search only: a library in the
// working directory is not taken.
TEST_F(VendorTest, LibrariesAreNotLoadedFromTheWorkingDirectory) {
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(STANDIN_DIR), 0);
  // Without a search directory only the plain file name is passed on, although the library lies in
  // the current directory.
  DynLib_SetSearchDir(nullptr);
  EXPECT_EQ(Init(UCAN_INTF_KVASER), 0);
  // A name that contains a path is refused as well.
  EXPECT_EQ(DynLib_Open("../standin/CANLIB32"), nullptr);
  // The working directory belongs to the whole process, so it is restored for later tests. The
  // checks above use EXPECT so that this line is reached even if they fail.
  ASSERT_EQ(chdir(cwd), 0);
}

// The first reading sets the zero point: 7000000000 ns gives 0 ms, and 7250000000 ns gives 250.
// After the reset the driver counts on from 3000000 ns, so 53000000 ns means 50 ms more and the
// clock shows 300.
TEST_F(VendorTest, VectorClockStartsAtZeroAndContinuesAfterAReset) {
  Standin lib("vxlapi");
  ASSERT_EQ(Init(UCAN_INTF_VECTOR), 1);
  ASSERT_EQ(UCAN_InitCtrl(0, 500, 0), 1);
  const UcanDriver& vector = *UCAN_BuiltinDriver(UCAN_INTF_VECTOR);
  lib.Set("syncTimeNs", 7000000000ll);
  EXPECT_DOUBLE_EQ(vector.ClockMs(), 0.0);
  lib.Set("syncTimeNs", 7250000000ll);
  EXPECT_DOUBLE_EQ(vector.ClockMs(), 250.0);
  lib.Set("restartNs", 3000000ll);  // the reset restarts the driver time lower
  EXPECT_EQ(UCAN_ResetController(0), 1);
  lib.Set("syncTimeNs", 53000000ll);
  EXPECT_DOUBLE_EQ(vector.ClockMs(), 300.0);
}
