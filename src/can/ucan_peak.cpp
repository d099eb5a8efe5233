// PEAK back-end: the PCAN-Dongle Light (code 5) and PCAN-USB Light (code 6)
// libraries and CANAPI2 (code 4). One of them is loaded at a time; they share
// one entry-point table and one set of wrappers.
#include <cstdio>
#include <cstring>

#include "can/can_intf_settings.h"
#include "can/ucan_vendor_abi.h"
#include "can/ucan_vendors.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/dyn_lib.h"

namespace {

constexpr uint32_t kNoDriver = 0x200;    // the entry point or library is missing
constexpr uint32_t kIllParamVal = 0x8000;
constexpr uint32_t kIllNet = 0x1800;
// Mask for a three-bit field whose values are numbers, not separate flags: kIllNet is one such
// value, so a bit test against it would also match other codes.
constexpr uint32_t kHandleField = 0x1C00;
constexpr uint16_t kNetParamHardware = 19;
constexpr uint16_t kHwParamBtr = 7;

// Init, Status, Write and Read are untyped because their arguments differ between the libraries.
// Each call casts them according to api2 and dongle, so those flags must describe the loaded
// library; a wrong cast is undefined behaviour.
struct PeakEntries {
  void* InitPnP;
  void* Init;  // dongle or USB form
  PeakVoidFn Close;
  void* Status;  // Light: no argument; CANAPI2: hardware handle
  void* Write;
  void* Read;
  PeakTextFn VersionInfo;
  // CANAPI2
  void* RegisterHardware;
  void* RegisterHardwarePCI;
  void* RegisterNet;
  void* RemoveNet;
  void* RemoveHardware;
  void* CloseAll;
  PeakHandleFn ResetHardware;
  void* ResetClient;
  PeakRegisterClientFn RegisterClient;
  PeakConnectFn ConnectToNet;
  PeakRegisterMsgFn RegisterMsg;
  PeakDisconnectFn DisconnectFromNet;
  PeakHandleFn RemoveClient;
  void* GetDriverName;
  void* Msg2Text;
  void* GetDiagnostic;
  PeakSystemTimeFn GetSystemTime;
  void* GetErrText;
  PeakSetHwParamFn SetHwParam;
  PeakGetParamFn GetHwParam;
  void* SetNetParam;
  PeakGetParamFn GetNetParam;
  void* SetClientParam;
  void* GetClientParam;
};

// The client and net numbers mean something only while clientRegistered and netConnected are set.
// All three drivers share this one instance, so loading one unloads another.
struct PeakState {
  void* lib;
  bool api2;
  bool dongle;  // the loaded Light library has the dongle form of CAN_Init
  PeakEntries e;
  uint8_t client, net;
  bool clientRegistered, netConnected;
  // The Light libraries are not asked for their rate; GetBitrate answers from this value.
  uint16_t kbitrate;
  uint16_t btr;
  int msgType, hwType;
  uint32_t ioPort;
  uint16_t irq;
  // Kept after a failed load so that PEAK_ErrorText can add the reason to NOVXD later.
  char loadError[128];
  bool initialised;
  char netName[256];
  uint32_t lastConnectAnswer;
  char errText[256];
} g;

// Clears the old load error once per load; Unload resets the flag and so arms it again.
void MarkInitialised() {
  if (g.initialised) return;
  g.initialised = true;
  g.loadError[0] = 0;
}

template <typename T>
void Resolve(T& slot, const char* name) {
  slot = reinterpret_cast<T>(DynLib_Symbol(g.lib, name));
}

// The disconnect comes first because it calls through the entry table, which is emptied before the
// library is closed. The load error, the bit rate and the net name survive an unload.
void Unload() {
  PEAK_Api2Disconnect();
  if (g.lib) {
    g.e = PeakEntries{};
    DynLib_Close(g.lib);
    g.lib = nullptr;
  }
  g.api2 = false;
  g.dongle = false;
  g.hwType = 0;
  g.initialised = false;
}

// CAN_InitPnP is looked up only in the dongle library. Missing names are not reported here;
// LoadLight checks the two it requires and the other wrappers test their slot when used.
void ResolveLight(bool dongle) {
  if (dongle) Resolve(g.e.InitPnP, "CAN_InitPnP");
  Resolve(g.e.Init, "CAN_Init");
  Resolve(g.e.Close, "CAN_Close");
  Resolve(g.e.Status, "CAN_Status");
  Resolve(g.e.Write, "CAN_Write");
  Resolve(g.e.Read, "CAN_Read");
  Resolve(g.e.VersionInfo, "CAN_VersionInfo");
}

// CAN_Status, CAN_Write and CAN_Read have the same names as in the Light libraries but take other
// arguments, hence the api2 test before each cast.
void ResolveApi2() {
  Resolve(g.e.RegisterHardware, "CAN_RegisterHardware");
  Resolve(g.e.RegisterHardwarePCI, "CAN_RegisterHardwarePCI");
  Resolve(g.e.RegisterNet, "CAN_RegisterNet");
  Resolve(g.e.RemoveNet, "CAN_RemoveNet");
  Resolve(g.e.RemoveHardware, "CAN_RemoveHardware");
  Resolve(g.e.CloseAll, "CAN_CloseAll");
  Resolve(g.e.Status, "CAN_Status");
  Resolve(g.e.ResetHardware, "CAN_ResetHardware");
  Resolve(g.e.ResetClient, "CAN_ResetClient");
  Resolve(g.e.Write, "CAN_Write");
  Resolve(g.e.Read, "CAN_Read");
  Resolve(g.e.RegisterClient, "CAN_RegisterClient");
  Resolve(g.e.ConnectToNet, "CAN_ConnectToNet");
  Resolve(g.e.RegisterMsg, "CAN_RegisterMsg");
  Resolve(g.e.DisconnectFromNet, "CAN_DisconnectFromNet");
  Resolve(g.e.RemoveClient, "CAN_RemoveClient");
  Resolve(g.e.GetDriverName, "CAN_GetDriverName");
  Resolve(g.e.Msg2Text, "CAN_Msg2Text");
  Resolve(g.e.GetDiagnostic, "CAN_GetDiagnostic");
  Resolve(g.e.GetSystemTime, "CAN_GetSystemTime");
  Resolve(g.e.GetErrText, "CAN_GetErrText");
  Resolve(g.e.SetHwParam, "CAN_SetHwParam");
  Resolve(g.e.GetHwParam, "CAN_GetHwParam");
  Resolve(g.e.SetNetParam, "CAN_SetNetParam");
  Resolve(g.e.GetNetParam, "CAN_GetNetParam");
  Resolve(g.e.SetClientParam, "CAN_SetClientParam");
  Resolve(g.e.GetClientParam, "CAN_GetClientParam");
  Resolve(g.e.VersionInfo, "CAN_VersionInfo");
}

// Loads a Light library and tests CAN_Init at 500 kbit/s, standard frames; a
// failure leaves its reason in err.
int LoadLight(const char* name, const char* file, bool dongle, int hwType, uint32_t ioPort, uint16_t irq, char* err,
              int size) {
  Unload();
  g.initialised = false;
  g.loadError[0] = 0;
  // Runs before the library is opened, so a load error stored below is not wiped by it.
  MarkInitialised();
  // Rejected before the library is touched: a setting of 3 ends here, while 0 never arrives
  // because DrvLoad5 turns it into 6.
  if (dongle && hwType != 5 && hwType != 6) {
    std::snprintf(err, size_t(size), "hardware type %d is neither 5 nor 6", hwType);
    return 0;
  }
  g.lib = DynLib_Open(name);
  if (!g.lib) {
    // Two texts are written: this one stays in the module for later error texts, the other goes to
    // the caller now.
    std::snprintf(g.loadError, sizeof g.loadError, "Could not load '%s' !", file);
    UCAN_LoadFailure(name, nullptr, err, size);
    return 0;
  }
  g.dongle = dongle;
  g.hwType = hwType;
  ResolveLight(dongle);
  if (g.e.Init && g.e.Close) {
    // The trial takes the cast that fits the library and is closed again on success; DrvOpenLight
    // performs the lasting CAN_Init.
    uint32_t r = dongle ? reinterpret_cast<PeakInitDongleFn>(g.e.Init)(0x001C, 0, hwType, ioPort, irq)
                        : reinterpret_cast<PeakInitUsbFn>(g.e.Init)(0x001C, 0);
    if (r == 0) {
      g.e.Close();
      return 1;
    }
    std::snprintf(err, size_t(size), "CAN_Init: %s", PEAK_ErrorText(r));
  } else {
    UCAN_LoadFailure(name, g.e.Init ? "CAN_Close" : "CAN_Init", err, size);
  }
  // Both failure paths end here, after err is filled, because choosing the missing name reads the
  // table that Unload empties.
  Unload();
  return 0;
}

// The trial registers a client under a local number and removes it at once, so clientRegistered
// stays false and ConnectOne registers the lasting one.
int LoadApi2(char* err, int size) {
  Unload();
  g.lib = DynLib_Open("CANAPI2");
  if (!g.lib) {
    std::snprintf(g.loadError, sizeof g.loadError, "Could not load '%s' !", "CANAPI2.DLL");
    UCAN_LoadFailure("CANAPI2", nullptr, err, size);
    return 0;
  }
  g.api2 = true;
  ResolveApi2();
  // Reached only once the library has opened, so this drops an error left by an earlier load
  // attempt.
  MarkInitialised();
  if (g.e.RegisterClient && g.e.RemoveClient) {
    uint8_t client = 0;
    // No window receives client notifications here: the handle is 0.
    const uint32_t r = g.e.RegisterClient("TestClient", 0, &client);
    if (r == 0) {
      g.e.RemoveClient(client);
      return 1;
    }
    std::snprintf(err, size_t(size), "CAN_RegisterClient: %s", PEAK_ErrorText(r));
  } else {
    UCAN_LoadFailure("CANAPI2", g.e.RegisterClient ? "CAN_RemoveClient" : "CAN_RegisterClient", err, size);
  }
  Unload();
  return 0;
}

// The PEAK clock in milliseconds.
uint32_t PeakClock() {
  // If the driver clock is missing or fails, the local clock is used, so two values may come from
  // different time bases. The 32-bit millisecond count wraps after about 49.7 days.
  if (g.api2 && g.e.GetSystemTime) {
    PeakTime t{};
    if (g.e.GetSystemTime(&t) == 0) return t.millis;
  }
  return uint32_t(Clock_Micros() / 1000u);
}

// Asks the driver which hardware the connected net uses. Callers must have checked GetNetParam,
// and g.net comes from ConnectOne, so a connection has to exist first.
uint32_t NetHardware(uint8_t* hardware, uint16_t length) {
  *hardware = 0;
  return g.e.GetNetParam(g.net, kNetParamHardware, hardware, length);
}

uint32_t SetBitrate(int kbitrate) {
  // ResolveLight never fills these slots, so with a Light library the answer is NOVXD; there the
  // rate is set through CAN_Init.
  if (!g.e.GetNetParam || !g.e.SetHwParam) return kNoDriver;
  uint16_t word = PEAK_BtrOfRate(kbitrate);
  uint32_t value = word ? word : kIllParamVal;
  uint8_t hardware = 0;
  uint32_t r = NetHardware(&hardware, 0);
  if (r) return r;
  // Stored before the driver is asked, so this holds the requested rate even if SetHwParam refuses
  // it.
  g.kbitrate = uint16_t(kbitrate);
  return g.e.SetHwParam(hardware, kHwParamBtr, value);
}

uint32_t GetBitrate(int* kbitrate) {
  if (!g.api2) {
    *kbitrate = g.kbitrate;
    // A remembered rate of 0 means that none is known, which is reported as an error instead of as
    // 0 kbit/s.
    return g.kbitrate ? 0 : kNoDriver;
  }
  if (!g.e.GetNetParam || !g.e.GetHwParam) return kNoDriver;
  uint8_t hardware = 0;
  uint32_t r = NetHardware(&hardware, 4);
  if (r) return r;
  uint32_t word = 0;
  r = g.e.GetHwParam(hardware, kHwParamBtr, &word, 4);
  if (r) return r;
  *kbitrate = PEAK_RateOfBtr(uint16_t(word));
  // A register word outside the table converts to 0 and is reported as an illegal value. A rate
  // set as 666 reads back as 667, since both share the word 0x0018.
  return *kbitrate ? 0 : kIllParamVal;
}

// The parameters are remembered before the call, whatever it answers. The rate is derived from the
// word, so a word outside the table leaves g.kbitrate at 0. The USB form takes no hardware type,
// port or interrupt and leaves those fields alone.
uint32_t LightInit(uint16_t word, int msgType, int hwType, uint32_t ioPort, uint16_t irq) {
  if (g.e.Init && g.dongle) {
    g.kbitrate = uint16_t(PEAK_RateOfBtr(word));
    g.btr = word;
    g.msgType = msgType;
    g.hwType = hwType;
    g.ioPort = ioPort;
    g.irq = irq;
    return reinterpret_cast<PeakInitDongleFn>(g.e.Init)(word, msgType, hwType, ioPort, irq);
  }
  if (g.e.Init) {
    g.kbitrate = uint16_t(PEAK_RateOfBtr(word));
    g.btr = word;
    g.msgType = msgType;
    return reinterpret_cast<PeakInitUsbFn>(g.e.Init)(word, msgType);
  }
  return kNoDriver;
}

// Takes the CANAPI2 connection step by step, each step guarded by its flag. When a net name is
// refused, the client stays registered and the next call resumes at ConnectToNet with another
// name.
uint32_t ConnectOne(const char* client, const char* net, int kbitrate) {
  if (!g.api2) {
    uint16_t word = PEAK_BtrOfRate(kbitrate);
    return LightInit(word ? word : uint16_t(kIllParamVal), 0, g.hwType, g.ioPort, g.irq);
  }
  // An existing connection is dropped first so that the new name is really used. If the driver
  // refuses the disconnect, the flag stays set and the old net is kept.
  if (g.netConnected && g.e.DisconnectFromNet && g.e.DisconnectFromNet(g.client, g.net) == 0) g.netConnected = false;
  if (!g.clientRegistered) {
    if (!g.e.RegisterClient) return kNoDriver;
    uint32_t r = g.e.RegisterClient(client, 0, &g.client);
    if (r) return r;
    g.clientRegistered = true;
  }
  if (!g.netConnected) {
    if (!g.e.ConnectToNet) return kNoDriver;
    uint32_t r = g.e.ConnectToNet(g.client, net, &g.net);
    if (r) return r;
    g.netConnected = true;
  }
  if (!g.e.RegisterMsg) return kNoDriver;
  // Registers the whole 11-bit range, 0 to 0x7FF, so all standard identifiers are let through at
  // first.
  PeakMsg from{}, to{};
  from.id = 0;
  to.id = 0x7FF;
  uint32_t r = g.e.RegisterMsg(g.client, g.net, &from, &to);
  if (g.e.GetSystemTime) {
    PeakTime t{};
    g.e.GetSystemTime(&t);
  }
  SetBitrate(kbitrate);
  g.kbitrate = uint16_t(kbitrate);
  return r;
}

// The net-name walk: each name of the comma-separated list in turn while the
// driver answers "illegal net".
uint32_t Connect(int kbitrate) {
  const char* p = UCAN_Settings.pcanNetNames;
  uint32_t r = kIllNet;
  // With "NetA, NetB" the first pass tries NetA; on ILLNET the comma and the space are skipped and
  // NetB is tried. Success or a different error ends the walk at once, and so does the last name.
  for (;;) {
    const char* end = std::strchr(p, ',');
    size_t n = end ? size_t(end - p) : std::strlen(p);
    // A longer name is cut to 255 characters to leave room for the terminator.
    if (n >= sizeof g.netName) n = sizeof g.netName - 1;
    std::memcpy(g.netName, p, n);
    g.netName[n] = 0;
    r = ConnectOne("UCAN_Client", g.netName, kbitrate);
    // Recorded on each pass, so after the walk it holds the answer for the name left in g.netName.
    g.lastConnectAnswer = r;
    if (r != kIllNet || !end) break;
    p = end + 1;
    while (*p == ' ') ++p;
  }
  return r;
}

// Gives no result: DrvOpenApi2 calls it after the connection stands, and a failed reset does not
// undo the open.
void ResetHardware() {
  if (!g.e.GetNetParam || !g.e.ResetHardware) return;
  uint8_t hardware = 0;
  if (NetHardware(&hardware, 4) == 0) g.e.ResetHardware(hardware);
}

void SetErr(char* err, int size, uint32_t code) { StrCopyBounded(err, PEAK_ErrorText(code), size); }

// The UcanDriver operations (shared by codes 4, 5, 6).
int DrvLoad5(char* err, int size) {
  return LoadLight("PCAN_DNG", "PCAN_DNG.DLL", true, UCAN_Settings.pcanHardwareType ? UCAN_Settings.pcanHardwareType : 6,
                   uint32_t(UCAN_Settings.pcanIoAddress), UCAN_Settings.pcanInterrupt, err, size);
}
int DrvLoad6(char* err, int size) { return LoadLight("PCAN_USB", "PCAN_USB.DLL", false, 0, 0, 0, err, size); }
int DrvLoad4(char* err, int size) { return LoadApi2(err, size); }
void DrvUnload() { Unload(); }

int DrvOpenLight(int kbitrate, int, char* err, int size) {
  uint16_t word = PEAK_BtrOfRate(kbitrate);
  // A rate missing from the table, such as 300, has word 0 and is passed on as 0x8000; LightInit
  // then remembers a rate of 0.
  uint32_t r = LightInit(word ? word : uint16_t(kIllParamVal), 0, 6, uint32_t(UCAN_Settings.pcanIoAddress),
                         UCAN_Settings.pcanInterrupt);
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

int DrvOpenApi2(int kbitrate, int, char* err, int size) {
  uint32_t r = Connect(kbitrate);
  if (r == 0) {
    // Must follow Connect, because the hardware is found through the net number obtained there.
    ResetHardware();
    return 1;
  }
  SetErr(err, size, r);
  return 0;
}

int DrvSetBaud(int kbitrate, int, char* err, int size) {
  uint32_t r = SetBitrate(kbitrate);
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

int DrvGetBaud(int* kbitrate, int* fd, char* err, int size) {
  *fd = 0;
  uint32_t r = GetBitrate(kbitrate);
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

// Tests whether the library answers a version query, not whether a net is connected, so it can
// return 1 before the open.
int DrvIsOpen() {
  if (!g.e.VersionInfo) return 0;
  char text[256] = "";
  return g.e.VersionInfo(text) == 0;
}

int DrvStatus() {
  // This value stays if a needed entry point is missing, and PEAK_StatusBits turns it into the
  // driver-error bit.
  uint32_t r = kNoDriver;
  if (g.api2 && g.e.GetNetParam && g.e.Status) {
    uint8_t hardware = 0;
    r = NetHardware(&hardware, 4);
    r = reinterpret_cast<PeakHandleFn>(g.e.Status)(hardware);
  } else if (!g.api2 && g.e.Status) {
    r = reinterpret_cast<PeakVoidFn>(g.e.Status)();
  }
  return PEAK_StatusBits(r);
}

// Returns 1 once the hardware is found and the reset is requested; the answer to the reset itself
// is not checked. With a Light library the slots are empty and the result is 0.
int DrvReset() {
  if (!g.e.GetNetParam || !g.e.ResetHardware) return 0;
  uint8_t hardware = 0;
  if (NetHardware(&hardware, 4) != 0) return 0;
  g.e.ResetHardware(hardware);
  return 1;
}

// CANAPI2: the range from the lowest to the highest accepted 11-bit identifier.
int DrvSetFilter(int id, int mask, char* err, int size) {
  // The range can be wider than the mask asks: id 0 with mask 1 accepts even identifiers, yet 0 to
  // 2046 is registered and the odd ones between pass too. For id 0x100 and mask 0x7F0 it is exact,
  // 0x100 to 0x10F.
  int lowest = 2047, highest = 0;
  for (int i = 0; i < 2048; ++i)
    if (((i ^ id) & mask) == 0) {
      if (i < lowest) lowest = i;
      if (i > highest) highest = i;
    }
  // Stays in force for the Light libraries, whose table has no RegisterMsg, so setting a filter
  // there fails with NOVXD.
  uint32_t r = kNoDriver;
  if (g.e.RegisterMsg) {
    PeakMsg from{}, to{};
    from.id = uint32_t(lowest);
    to.id = uint32_t(highest);
    from.msgType = to.msgType = (uint32_t(lowest) & 0x20000000u) ? 2 : 0;
    r = g.e.RegisterMsg(g.client, g.net, &from, &to);
  }
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

// Nonzero driver answers, an empty queue among them, are returned as 0, and err is left untouched.
int DrvReceive(CanMessage* m, char*, int) {
  PeakMsg f{};
  PeakTime t{};
  uint32_t r;
  if (g.api2 && g.e.Read) {
    uint8_t net = 0;
    r = reinterpret_cast<PeakApi2ReadFn>(g.e.Read)(g.client, &f, &net, &t);
  } else if (!g.api2 && g.e.Read) {
    r = reinterpret_cast<PeakMsgFn>(g.e.Read)(&f);
  } else {
    return 0;
  }
  if (r == 0x20 || (r & kHandleField)) return 0;
  if (r) return 0;
  // Must be tested before the message is filled, since such an entry carries driver status and not
  // a received frame.
  if (f.msgType & 0x80) return 0;  // status message
  // In msgType, 0x02 marks an extended identifier and 0x01 a remote frame; the first moves into
  // the identifier, the second into the flags.
  m->id = f.id | ((f.msgType & 0x02) ? CAN_ID_EXTENDED : 0u);
  m->flags = (f.msgType & 0x01) ? CAN_FLAG_FRAME | CAN_FLAG_REMOTE : CAN_FLAG_FRAME;
  m->length = f.length > 8 ? 8 : f.length;
  std::memcpy(m->data, f.data, 8);
  // CANAPI2 delivers a time with the frame. The Light read gives none, so the moment of reading is
  // used.
  m->timestamp = g.api2 ? t.millis : PeakClock();
  return 1;
}

int DrvTransmit(CanMessage* m, char* err, int size, uint16_t* bits) {
  PeakMsg f{};
  f.id = m->id;
  f.msgType = uint8_t(((m->id & CAN_ID_EXTENDED) ? 2 : 0) | ((m->flags & CAN_FLAG_REMOTE) ? 1 : 0));
  f.length = m->length;
  std::memcpy(f.data, m->data, 8);
  uint32_t r;
  if (g.api2 && g.e.Write) {
    m->timestamp = PeakClock();
    PeakTime zero{};
    r = reinterpret_cast<PeakApi2WriteFn>(g.e.Write)(g.client, g.net, &f, &zero);
    // Only serious bits count as failure: bus off, full transmit queue, missing driver and the
    // handle field. BUSLIGHT alone, 0x0004, becomes success. If a serious bit is set, the full
    // answer is kept, so the text names the warnings too.
    r = (r & 0x1E90) ? r : 0;
  } else if (!g.api2 && g.e.Write) {
    r = reinterpret_cast<PeakMsgFn>(g.e.Write)(&f);
    m->timestamp = PeakClock();
    // The Light mask leaves out the handle field and includes RESOURCE, 0x2000, instead.
    r = (r & 0x2290) ? r : 0;
  } else {
    r = kNoDriver;
  }
  if (r == 0) return 1;
  SetErr(err, size, r);
  // Tests the filtered answer and only adds bits. An answer of 0x0200 sets none of them and is
  // reported by text alone.
  if (r & 0x80) *bits |= UCAN_ST_TX_FAILED;
  if (r & 0x10) *bits |= UCAN_ST_BUS_OFF;
  if (r & kHandleField) *bits |= UCAN_ST_DRIVER_ERROR;  // the layer's one-shot illegal-handle report
  return 0;
}

int DrvTxBusy() { return 0; }
double DrvClockMs() { return double(PeakClock()); }

}  // namespace

// The three tables differ in name, load and open; the other operations are shared and choose their
// path by g.api2.
extern const UcanDriver UCAN_PeakApi2Driver = {"CANAPI2", DrvLoad4, DrvUnload, DrvOpenApi2, DrvSetBaud, DrvGetBaud,
                                               DrvIsOpen, DrvStatus, DrvReset, DrvSetFilter, DrvReceive, DrvTxBusy,
                                               DrvTransmit, DrvClockMs};
extern const UcanDriver UCAN_PeakDongleDriver = {"PCAN-DONGLE-LIGHT", DrvLoad5, DrvUnload, DrvOpenLight, DrvSetBaud,
                                                 DrvGetBaud, DrvIsOpen, DrvStatus, DrvReset, DrvSetFilter,
                                                 DrvReceive, DrvTxBusy, DrvTransmit, DrvClockMs};
extern const UcanDriver UCAN_PeakUsbDriver = {"PCAN-USB-LIGHT", DrvLoad6, DrvUnload, DrvOpenLight, DrvSetBaud,
                                              DrvGetBaud, DrvIsOpen, DrvStatus, DrvReset, DrvSetFilter,
                                              DrvReceive, DrvTxBusy, DrvTransmit, DrvClockMs};

namespace {
struct BtrRow {
  int kbit;
  uint16_t word;
};
// Both searches take the first match, so row order matters where a word occurs twice, as it does
// for 666 and 667.
constexpr BtrRow kBtr[] = {{5, 0x7F7F},   {10, 0x672F},  {20, 0x532F},  {50, 0x472F},
                           {83, 0x051C},  {100, 0x432F}, {125, 0x031C}, {250, 0x011C},
                           {500, 0x001C}, {666, 0x0018}, {667, 0x0018}, {800, 0x0016}, {1000, 0x0014}};
}  // namespace

// Needs an exact match, with no rounding to a near rate; 0 means the rate is not in the table, and
// no row uses 0 as its word.
uint16_t PEAK_BtrOfRate(int kbitrate) {
  for (const auto& r : kBtr)
    if (r.kbit == kbitrate) return r.word;
  return 0;
}

int PEAK_RateOfBtr(uint16_t word) {
  // Without this line the search would stop at the 666 row.
  if (word == 0x0018) return 667;
  for (const auto& r : kBtr)
    if (r.word == word) return r.kbit;
  return 0;
}

// Returns the shared buffer, which the next call overwrites. Names are joined, each with a
// trailing space: 0x0014 gives "BUSLIGHT BUSOFF ".
const char* PEAK_ErrorText(uint32_t code) {
  char* t = g.errText;
  size_t size = sizeof g.errText;
  t[0] = 0;
  if (code == 0) {
    StrCopyBounded(t, "OK", int(size));
    return t;
  }
  static const struct {
    uint32_t bit;
    const char* name;
  } kBits[] = {{0x0001, "XMTFULL "},  {0x0002, "OVERRUN "},  {0x0004, "BUSLIGHT "}, {0x0008, "BUSHEAVY "},
               {0x0010, "BUSOFF "},   {0x0020, "QRCVEMPTY "}, {0x0040, "QOVERRUN "}, {0x0080, "QXMTFULL "},
               {0x0100, "REGTEST "},  {0x0200, "NOVXD "},     {0x2000, "RESOURCE "}, {0x4000, "ILLPARAMTYPE "},
               {0x8000, "ILLPARAMVAL "}};
  for (const auto& b : kBits) {
    if (!(code & b.bit)) continue;
    // The limit is the room left after the present text and the terminator, so a long text is cut
    // and never overruns the buffer.
    std::strncat(t, b.name, size - std::strlen(t) - 1);
    // With a stored reason the text becomes, for example, "NOVXD (Could not load 'PCAN_USB.DLL' !)
    // ".
    if (b.bit == 0x0200 && g.loadError[0]) {
      std::strncat(t, "(", size - std::strlen(t) - 1);
      std::strncat(t, g.loadError, size - std::strlen(t) - 1);
      std::strncat(t, ") ", size - std::strlen(t) - 1);
    }
  }
  const char* field = nullptr;
  // Compared as a whole value: ILLHW, 0x1400, contains the bit of HWINUSE, 0x0400, and a bit test
  // would name both. The values 0x0C00 and 0x1000 have no name and add nothing.
  switch (code & kHandleField) {
    case 0x0400: field = "HWINUSE "; break;
    case 0x0800: field = "NETINUSE "; break;
    case 0x1400: field = "ILLHW "; break;
    case 0x1800: field = "ILLNET "; break;
    case 0x1C00: field = "ILLCLIENT "; break;
    default: break;
  }
  if (field) std::strncat(t, field, size - std::strlen(t) - 1);
  return t;
}

int PEAK_StatusBits(uint32_t r) {
  int bits = 0;
  // Each mask joins a controller condition with its queue counterpart: XMTFULL with QXMTFULL here,
  // OVERRUN with QOVERRUN in the next line. Several result bits can be set together.
  if (r & 0x0081) bits |= UCAN_ST_TX_FULL;
  if (r & 0x0042) bits |= UCAN_ST_RX_OVERRUN;
  if (r & 0x000C) bits |= UCAN_ST_ERROR_WARNING;
  if (r & 0x0010) bits |= UCAN_ST_BUS_OFF;
  uint32_t field = r & kHandleField;
  // The mask 0xE300 covers REGTEST, NOVXD, RESOURCE and the two parameter errors. The handle field
  // is compared by value, so 0x0C00 and 0x1000 do not count as errors.
  if ((r & 0xE300) || field == 0x0400 || field == 0x0800 || field == 0x1400 || field == 0x1800 || field == 0x1C00)
    bits |= UCAN_ST_DRIVER_ERROR;
  return bits;
}

// Leaves the net before removing the client, because the disconnect needs a registered client
// number. The Light libraries never set these flags, so Unload can call this for them too.
void PEAK_Api2Disconnect() {
  if (g.clientRegistered && g.netConnected && g.e.DisconnectFromNet && g.e.DisconnectFromNet(g.client, g.net) == 0)
    g.netConnected = false;
  if (g.clientRegistered) {
    if (g.e.RemoveClient) g.e.RemoveClient(g.client);
    g.clientRegistered = false;
  }
}

// This is the name tried last, whether or not the connection succeeded.
const char* PEAK_NetNameInUse() { return g.netName; }
uint32_t PEAK_LastConnectAnswer() { return g.lastConnectAnswer; }

void PEAK_ResetModule() {
  // Comes before the wipe, since clearing the state first would lose the library pointer and the
  // registered client.
  Unload();
  g = PeakState{};
  // Gives PEAK_NetNameInUse a name to return before the first connect; Connect overwrites it.
  StrCopyBounded(g.netName, "KorvoNet", sizeof g.netName);
}
