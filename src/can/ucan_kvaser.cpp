// Kvaser back-end (code 7): the library "CANLIB32", loaded at run time. One
// channel (bus 0, CANLIB channel 0); every call checks the bus index (-1), its
// entry point (-16) and, where needed, an open channel (-10).
#include <cstdio>
#include <cstring>

#include "can/can_intf_settings.h"
#include "can/ucan_vendor_abi.h"
#include "can/ucan_vendors.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/dyn_lib.h"

namespace {

// These values share one numbering with the codes the library itself returns, so a check made here
// and a failed library call travel through the same int32_t and KVASER_ErrorText can name either.
constexpr int32_t kErrParam = -1;
constexpr int32_t kErrNoMsg = -2;
constexpr int32_t kErrNotInit = -8;
constexpr int32_t kErrInvHandle = -10;
constexpr int32_t kErrDynaLib = -16;
// The largest CAN FD payload. canRead is told no buffer size, so the receive buffer must hold this
// much even though longer frames than 8 bytes are not passed on.
constexpr int kFdMax = 64;

// Filled from kEntries through Slot, which treats each member as a plain void*, so nothing but
// pointers may be added here. The members typed void* are not called in this back-end, but they
// are still required when loading: a library that lacks one of them is refused.
struct KvEntries {
  KvVoidFn canInitializeLibrary;
  KvHandleFn canClose;
  KvStatusFn canUnloadLibrary;
  KvHandleFn canBusOn;
  KvHandleFn canBusOff;
  KvHandleFn canResetBus;
  KvSetBusParamsFn canSetBusParams;
  KvGetBusParamsFn canGetBusParams;
  KvSetBusParamsFdFn canSetBusParamsFd;  // optional
  KvGetBusParamsFdFn canGetBusParamsFd;  // optional
  KvOutputControlFn canSetBusOutputControl;
  void* canGetBusOutputControl;
  void* canAccept;
  KvAcceptanceFn canSetAcceptanceFilter;
  KvReadStatusFn canReadStatus;
  void* canReadErrorCounters;
  KvWriteFn canWrite;
  KvWriteWaitFn canWriteWait;  // optional
  void* canWriteSync;
  KvReadFn canRead;
  void* canReadWait;
  void* canReadSpecific;
  void* canReadSync;
  void* canReadSyncSpecific;
  void* canReadSpecificSkip;
  void* canSetNotify;
  void* canTranslateBaud;
  KvErrorTextFn canGetErrorText;
  void* canGetVersion;
  KvVersionExFn canGetVersionEx;
  KvIoCtlFn canIoCtl;
  KvReadTimerFn canReadTimer;
  KvOpenChannelFn canOpenChannel;
  KvChannelCountFn canGetNumberOfChannels;
  KvChannelDataFn canGetChannelData;
};

// The single state behind all calls. lib, e and initialised belong together: LoadAndCheck sets
// them and UnloadDriver clears them. The clock fields outlive an unload, and KVASER_ResetModule
// restarts them.
struct KvState {
  void* lib;
  bool initialised;
  int32_t channels;
  KvEntries e;
  // CANLIB handles start at 0, so -1 stands for "no channel" and Open tests for >= 0.
  int32_t handle;
  char description[256];
  bool pcOffsetSet;
  double pcOffset;
  bool timerValid;
  uint32_t lastTimer;
  // Milliseconds to add to the driver timer to get the layer's time. KvClock computes it, and
  // DrvReceive applies the latest value to frame times without refreshing it.
  double correction;
  // Shared buffer behind KVASER_ErrorText: the next call may overwrite it, so callers copy or
  // format the text at once.
  char errText[256];
  char version[256];
} g = {nullptr, false, 0, {}, -1, "", false, 0, false, 0, 0, "", ""};

struct EntryName {
  const char* name;
  size_t offset;
  bool required;
};
// Takes the symbol name and the offset from the same token, so an exported name cannot drift away
// from its member.
#define KV_ENTRY(n, req) {#n, offsetof(KvEntries, n), req}
const EntryName kEntries[] = {
    KV_ENTRY(canInitializeLibrary, true),  KV_ENTRY(canClose, true),
    KV_ENTRY(canUnloadLibrary, true),      KV_ENTRY(canBusOn, true),
    KV_ENTRY(canBusOff, true),             KV_ENTRY(canResetBus, true),
    KV_ENTRY(canSetBusParams, true),       KV_ENTRY(canGetBusParams, true),
    KV_ENTRY(canSetBusParamsFd, false),    KV_ENTRY(canGetBusParamsFd, false),
    KV_ENTRY(canSetBusOutputControl, true), KV_ENTRY(canGetBusOutputControl, true),
    KV_ENTRY(canAccept, true),             KV_ENTRY(canSetAcceptanceFilter, true),
    KV_ENTRY(canReadStatus, true),         KV_ENTRY(canReadErrorCounters, true),
    KV_ENTRY(canWrite, true),              KV_ENTRY(canWriteWait, false),
    KV_ENTRY(canWriteSync, true),          KV_ENTRY(canRead, true),
    KV_ENTRY(canReadWait, true),           KV_ENTRY(canReadSpecific, true),
    KV_ENTRY(canReadSync, true),           KV_ENTRY(canReadSyncSpecific, true),
    KV_ENTRY(canReadSpecificSkip, true),   KV_ENTRY(canSetNotify, true),
    KV_ENTRY(canTranslateBaud, true),      KV_ENTRY(canGetErrorText, true),
    KV_ENTRY(canGetVersion, true),         KV_ENTRY(canGetVersionEx, true),
    KV_ENTRY(canIoCtl, true),              KV_ENTRY(canReadTimer, true),
    KV_ENTRY(canOpenChannel, true),        KV_ENTRY(canGetNumberOfChannels, true),
    KV_ENTRY(canGetChannelData, true),
};
#undef KV_ENTRY
static_assert(sizeof kEntries / sizeof kEntries[0] == 35, "35 CANLIB entry points");
// Together with the count above, this stops a member from being added to the struct without a
// table row, which would leave its pointer null after loading.
static_assert(sizeof(KvEntries) == 35 * sizeof(void*), "one pointer per entry point");

void*& Slot(size_t offset) { return *reinterpret_cast<void**>(reinterpret_cast<char*>(&g.e) + offset); }

bool Open() { return g.handle >= 0; }

double PcMillis() { return double(Clock_Micros()) / 1000.0; }

// The layer's clock in milliseconds: the driver timer mapped onto PC time.
double KvClock() {
  double p = PcMillis();
  // The first call fixes the zero point: at p = 5000 the offset becomes -5000 and the clock starts
  // at 0. The offset survives closing and reloading, so time does not jump back then.
  if (!g.pcOffsetSet) {
    g.pcOffsetSet = true;
    g.pcOffset = -p;
  }
  if (g.initialised && Open() && g.e.canReadTimer) {
    uint32_t t = g.e.canReadTimer(g.handle);
    // Anchors the driver timer to PC time on the first reading and whenever it runs backwards, as
    // after a restart or wrap. With PC time 1200 and t = 200 the correction is 1000, so t = 250
    // gives 1250. If t then falls to 5 at PC time 1300, the correction becomes 1295 and the result
    // is 1300.
    if (!g.timerValid || t < g.lastTimer) g.correction = p + g.pcOffset - double(t);
    g.timerValid = true;
    g.lastTimer = t;
    return double(t) + g.correction;
  }
  // While PC time stands in, the old anchor is dropped, so the next timer reading is aligned
  // afresh instead of being compared with a stale lastTimer.
  g.timerValid = false;
  return p + g.pcOffset;
}

// Can be called with no channel open. The handle is forgotten even if canClose reports an error.
void CloseChannel() {
  if (Open() && g.e.canClose) g.e.canClose(g.handle);
  g.handle = -1;
}

// Safe to repeat, and also the clean-up for a load that stopped halfway, hence the null check on
// canUnloadLibrary. The channel has to be closed first, while the entry points still work.
int UnloadDriver() {
  CloseChannel();
  g.channels = 0;
  if (g.lib) {
    UCAN_DebugPrint("KVASER_CAN_UnloadDriver: trying to unload library..");
    if (g.e.canUnloadLibrary) g.e.canUnloadLibrary();
    // The pointers lead into the library, so they are cleared before it is closed. The null checks
    // throughout this back-end then answer for an unloaded driver.
    g.e = KvEntries{};
    DynLib_Close(g.lib);
    g.lib = nullptr;
    g.initialised = false;
  }
  return 1;
}

// A failure leaves its reason in err.
int LoadAndCheck(char* err, int size) {
  // Starts from the unloaded state, so loading again neither leaks the previous library nor keeps
  // its channel.
  UnloadDriver();
  UCAN_DebugPrint("KVASER_CAN_LoadAndCheckCanLib: trying to load library..");
  g.lib = DynLib_Open("CANLIB32");
  if (!g.lib) {
    UCAN_LoadFailure("CANLIB32", nullptr, err, size);
    return 0;
  }
  for (const auto& entry : kEntries) {
    Slot(entry.offset) = DynLib_Symbol(g.lib, entry.name);
    // A missing optional entry stays null, and the code that uses it tests for that. A missing
    // required one undoes the whole load.
    if (entry.required && !Slot(entry.offset)) {
      UCAN_LoadFailure("CANLIB32", entry.name, err, size);
      UnloadDriver();
      return 0;
    }
  }
  UCAN_DebugPrint("KVASER_CAN_LoadAndCheckCanLib: trying to initialize library..");
  // Has to run before the other library calls. initialised is set only after it, and the channel
  // functions rely on that flag.
  g.e.canInitializeLibrary();
  g.initialised = true;
  g.e.canGetNumberOfChannels(&g.channels);
  g.handle = -1;
  // Loading succeeds even with no channels; only this query is skipped. The last byte of the
  // buffer is withheld from the library, so the text stays terminated.
  if (g.channels > 0) g.e.canGetChannelData(0, 13, g.description, sizeof g.description - 1);
  UCAN_DebugPrint("KVASER_CAN_LoadAndCheckCanLib: returning, success.");
  return 1;
}

const char* VersionText() {
  if (!g.initialised) return "CANLIB-API not initialized; can't get version-info";
  if (!g.e.canGetVersionEx) return "Can't find canGetVersionEx() in the CANLIB API DLL !";
  // The version is packed as major in bits 16..23, minor in bits 8..15 and a letter in the low
  // byte: 0x00050862 prints as V5.8b. A zero letter prints as a space.
  uint32_t v = g.e.canGetVersionEx(2);
  char letter = char(v & 0xFF);
  std::snprintf(g.version, sizeof g.version, "Kvaser CANLIB32 V%d.%d%c%s", int((v >> 16) & 0xFF),
                int((v >> 8) & 0xFF), letter ? letter : ' ', g.e.canGetVersionEx(3) ? "BETA" : "");
  return g.version;
}

// Accepts either kbit/s or a ready CANLIB constant, told apart by the sign. DrvSetBaud passes 500,
// which the table turns into -2; DrvOpen has already converted it, and -2 goes straight through. A
// rate with neither a constant nor explicit timing gives -1.
int32_t SetBusParams(int bus, int rate) {
  if (bus != 0) return kErrParam;
  if (!g.e.canSetBusParams) return kErrDynaLib;
  if (!Open()) return kErrInvHandle;
  static const int kConst[][2] = {{1000, -1}, {500, -2}, {250, -3}, {125, -4}, {100, -5}, {83, -8}, {50, -7}, {10, -9}};
  if (rate < 0) return g.e.canSetBusParams(g.handle, rate, 0, 0, 0, 0, 0);
  for (const auto& c : kConst)
    if (c[0] == rate) return g.e.canSetBusParams(g.handle, c[1], 0, 0, 0, 0, 0);
  // No predefined constant is used here, so the timing is spelled out: one sync quantum plus 9
  // plus 2 makes 12 quanta per bit, about 8 MHz at 666666 bit/s. The 800 kbit/s line reaches the
  // same 8 MHz with 1 + 7 + 2 = 10 quanta.
  if (rate == 666 || rate == 667) return g.e.canSetBusParams(g.handle, 666666, 9, 2, 2, 1, 0);
  if (rate == 800) return g.e.canSetBusParams(g.handle, 800000, 7, 2, 2, 1, 0);
  return kErrParam;
}

// Leaves unlisted values alone, so converting twice does no harm: DrvOpen turns 2000 into -1002,
// and SetBusParamsFd gets -1002 back unchanged.
int32_t FdConstant(int rate) {
  static const int kFd[][2] = {{500, -1000}, {1000, -1001}, {2000, -1002}, {4000, -1003}, {8000, -1004}};
  for (const auto& c : kFd)
    if (c[0] == rate) return c[1];
  return rate;
}

int32_t SetBusParamsFd(int bus, int rate) {
  if (bus != 0) return kErrParam;
  if (!g.e.canSetBusParamsFd) return kErrDynaLib;
  if (!Open()) return kErrInvHandle;
  int32_t c = FdConstant(rate);
  if (c < 0) return g.e.canSetBusParamsFd(g.handle, c, 0, 0, 0);
  // A data rate without a constant is given in bit/s with explicit segments: 5000 becomes 5000000
  // with 1 + 15 + 4 = 20 quanta per bit.
  return g.e.canSetBusParamsFd(g.handle, rate * 1000, 15, 4, 4);
}

// Reopens from scratch: the old channel is closed first, and the rates and output mode are set
// before the channel goes on the bus, so it does not join with the wrong timing.
int32_t OpenChannel(int bus, int rate, int fdrate) {
  if (!g.initialised) return kErrDynaLib;
  if (bus != 0) return kErrParam;
  CloseChannel();
  int32_t flags = 0x20;
  // These bits can be given only when the channel is opened. Setting an FD rate later through
  // DrvSetBaud does not add them.
  if (fdrate) flags |= 0x600;
  int32_t h = g.e.canOpenChannel(0, flags);
  if (h < 0) return h;
  // Stored before the rates are set, because SetBusParams and SetBusParamsFd work on g.handle.
  g.handle = h;
  int32_t r = SetBusParams(bus, rate);
  if (r < 0) return r;
  if (fdrate) {
    r = SetBusParamsFd(bus, fdrate);
    if (r < 0) return r;
  }
  r = g.e.canSetBusOutputControl(g.handle, 4);
  if (r < 0) return r;
  r = g.e.canBusOn(g.handle);
  // Any non-negative result becomes 0, since DrvOpen accepts exactly 0 as success.
  return r < 0 ? r : 0;
}

// The layer's kbit/s to a CANLIB constant (the rate itself when none).
int RateArgument(int kbitrate) {
  // Rates absent here, such as 800 or 666, pass through positive, so that SetBusParams can apply
  // its explicit timing to them.
  static const int kConst[][2] = {{1000, -1}, {500, -2}, {250, -3}, {125, -4}, {100, -5}, {83, -8}, {50, -7}, {10, -9}};
  for (const auto& c : kConst)
    if (c[0] == kbitrate) return c[1];
  return kbitrate;
}

void SetErr(char* err, int size, int32_t code) { StrCopyBounded(err, KVASER_ErrorText(code), size); }

// text serves both outcomes: the library version on success, the reason on failure.
int DrvLoad(char* text, int size) {
  if (!LoadAndCheck(text, size)) return 0;
  StrCopyBounded(text, VersionText(), size);
  return 1;
}
void DrvUnload() { UnloadDriver(); }

int DrvOpen(int kbitrate, int fdrate, char* err, int size) {
  int32_t r = OpenChannel(0, RateArgument(kbitrate), fdrate ? FdConstant(fdrate) : 0);
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

int DrvSetBaud(int kbitrate, int fdrate, char* err, int size) {
  int32_t r = SetBusParams(0, kbitrate);
  if (r != 0) {
    std::snprintf(err, size_t(size), "UCAN: SetBaud error : %s", KVASER_ErrorText(r));
    return 0;
  }
  if (fdrate) {
    r = SetBusParamsFd(0, fdrate);
    if (r != 0) {
      std::snprintf(err, size_t(size), "UCAN: Failed to set 'FD' rate : %s", KVASER_ErrorText(r));
      return 0;
    }
  }
  return 1;
}

int DrvGetBaud(int* kbitrate, int* fdrate, char* err, int size) {
  int32_t r;
  if (!g.e.canGetBusParams) r = kErrDynaLib;
  else if (!Open()) r = kErrInvHandle;
  else {
    int32_t freq = 0;
    uint32_t a, b, c, d, e;
    r = g.e.canGetBusParams(g.handle, &freq, &a, &b, &c, &d, &e);
    // The library reports bit/s, and the division truncates: 666666 reads back as 666.
    if (r == 0) *kbitrate = freq / 1000;
  }
  if (r != 0) {
    SetErr(err, size, r);
    return 0;
  }
  *fdrate = 0;
  // The FD rate is extra information: if the entry is missing or the query fails, it stays 0 and
  // the call still succeeds.
  if (g.e.canGetBusParamsFd) {
    int32_t freq = 0;
    uint32_t s1 = 0, s2 = 0, sjw = 0;
    if (g.e.canGetBusParamsFd(g.handle, &freq, &s1, &s2, &sjw) == 0) *fdrate = freq / 1000;
  }
  return 1;
}

int DrvIsOpen() { return g.initialised && Open(); }

int DrvStatus() {
  if (!g.initialised || !Open() || !g.e.canReadStatus) return UCAN_ST_DRIVER_ERROR;
  uint32_t f = 0;
  if (g.e.canReadStatus(g.handle, &f) != 0) return UCAN_ST_DRIVER_ERROR;
  int bits = 0;
  if (f & (0x4 | 0x80 | 0x100)) bits |= UCAN_ST_ERROR_WARNING;
  if (f & 0x2) bits |= UCAN_ST_BUS_OFF;
  // The two queue bits count only when 0x200 or 0x400 is set as well: 0x210 reports
  // UCAN_ST_TX_FULL, while 0x10 alone reports nothing, being the ordinary busy state that
  // DrvTxBusy reads.
  if (f & (0x200 | 0x400)) {
    if (f & 0x10) bits |= UCAN_ST_TX_FULL;
    if (f & 0x20) bits |= UCAN_ST_RX_OVERRUN;
  }
  return bits;
}

int DrvReset() {
  if (!g.e.canResetBus || !Open()) return 0;
  if (g.e.canResetBus(g.handle) != 0) return 0;
  // Called for its side effect: if the reset restarted the driver timer, this reading re-anchors
  // the correction before DrvReceive uses it again.
  KvClock();
  return 1;
}

int DrvSetFilter(int id, int mask, char* err, int size) {
  int32_t r;
  // After an unload both this test and the next would match; checking this one first reports "Lib
  // not initialized" instead of a missing DLL.
  if (!g.initialised) r = kErrNotInit;
  else if (!g.e.canSetAcceptanceFilter) r = kErrDynaLib;
  else r = g.e.canSetAcceptanceFilter(g.handle, uint32_t(id), uint32_t(mask), 0);
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

// 1 frame, 0 none, -1 error. A frame with FD flags may carry 64 bytes: it is
// read into a buffer of that size, and one longer than the record's 8 bytes is
// dropped with a status text.
int DrvReceive(CanMessage* m, char* err, int size) {
  if (!g.e.canRead) {
    SetErr(err, size, kErrDynaLib);
    return -1;
  }
  if (!Open()) {
    SetErr(err, size, kErrInvHandle);
    return -1;
  }
  for (;;) {
    int32_t id = 0;
    // Zeroed for each read, because 8 bytes are copied to the record whatever the length: the
    // bytes after a short frame are then 0.
    uint8_t data[kFdMax] = {};
    uint32_t length = 0, flags = 0, time = 0;
    int32_t r = g.e.canRead(g.handle, &id, data, &length, &flags, &time);
    if (r == kErrNoMsg) return 0;
    if (r != 0) {
      SetErr(err, size, r);
      return -1;
    }
    // Converts milliseconds to 25 microsecond ticks, 40 per millisecond: timer 250 with correction
    // 1000 gives 50000. Going through int64_t lets the value wrap modulo 2^32, after about 29.8
    // hours, where a direct conversion of an oversized double would be undefined.
    uint32_t stamp = uint32_t(int64_t((double(time) + g.correction) * 40000.0 / 1000.0));
    uint8_t status = 0;
    // The record is written before it is known whether a frame will be delivered, so its contents
    // count only when the result is 1.
    m->flags = CAN_FLAG_FRAME;
    if (flags & 0x1) {
      status |= CAN_STATUS_REMOTE;
      m->flags = CAN_FLAG_FRAME | CAN_FLAG_REMOTE;
    }
    bool frame = true;
    // Clears bits 30 and 31, which hold the bus index in a CanMessage, so the frame belongs to bus
    // 0.
    uint32_t word = uint32_t(id) & 0x3FFFFFFFu;
    if (flags & 0x2) {
      m->id = word;
    } else if (flags & 0x4) {
      status |= CAN_STATUS_EXTENDED;
      m->id = word | CAN_ID_EXTENDED;
    } else {
      frame = false;
    }
    if (flags & 0x40) frame = false;
    // An error frame goes into the bus statistics and is not delivered as a message.
    if (flags & 0x20) {
      ++UCAN_BusStats.errorFrames;
      UCAN_BusStats.lastErrorTime = stamp;
      frame = false;
    }
    if (flags & 0x10000) status |= CAN_STATUS_FD;
    if (flags & 0x20000) status |= CAN_STATUS_BIT_RATE_SWITCH;
    if (flags & 0x40000) status |= CAN_STATUS_ERROR_STATE;
    // A result of 0 can therefore also mean that an entry was consumed without yielding a frame.
    if (!frame) return 0;
    if (length > 8) {
      std::snprintf(UCAN_StatusText, sizeof UCAN_StatusText,
                    "UCAN_Receive: CAN FD frame 0x%lX with %u bytes dropped (at most 8 supported)",
                    static_cast<unsigned long>(m->id & CAN_ID_MASK_29), unsigned(length));
      return 0;
    }
    m->status = status;
    m->length = uint8_t(length);
    std::memcpy(m->data, data, 8);
    m->timestamp = stamp;
    return 1;
  }
}

// An unreadable level counts as 0, so DrvTransmit goes on to the write and gets its error there
// instead of waiting in vain.
int32_t QueueLevel() {
  if (!g.initialised || !g.e.canIoCtl) return 0;
  uint32_t level = 0;
  return g.e.canIoCtl(g.handle, 9, &level, 4) == 0 ? int32_t(level) : 0;
}

// When the state cannot be read the answer is busy, so a caller does not take an unknown state for
// an idle transmitter.
int DrvTxBusy() {
  if (!g.initialised) return 1;
  uint32_t f = 0;
  if (g.e.canReadStatus && g.e.canReadStatus(g.handle, &f) == 0) return (f & 0x10) ? 1 : 0;
  return 1;
}

// Waits up to 10 x 10 ms for room in the transmit queue, then writes with a
// 20 ms wait. A frame longer than the record's 8 bytes is refused.
int DrvTransmit(CanMessage* m, char* err, int size, uint16_t*) {
  if (m->length > 8) {
    StrCopyBounded(err, "frame longer than 8 bytes not supported", size);
    return 0;
  }
  for (int i = 0; i < 10; ++i) {
    // Once the ten waits are used up the write is tried anyway, and its result decides.
    if (QueueLevel() < 200) break;
    Clock_SleepMs(10);
  }
  int32_t r;
  if (!g.e.canWrite) {
    r = kErrDynaLib;
  } else {
    // The same flag bits that DrvReceive decodes, built from the record: frame format from the
    // identifier, remote from flags, and the FD properties from status.
    uint32_t flags = (m->id & CAN_ID_EXTENDED) ? 0x4 : 0x2;
    if (m->flags & CAN_FLAG_REMOTE) flags |= 0x1;
    if (m->status & CAN_STATUS_FD) flags |= 0x10000;
    if (m->status & CAN_STATUS_BIT_RATE_SWITCH) flags |= 0x20000;
    if (m->status & CAN_STATUS_ERROR_STATE) flags |= 0x40000;
    uint8_t data[8];
    std::memcpy(data, m->data, 8);
    // canWriteWait is optional in the library. Without it the frame is only handed to the queue,
    // with no wait for it to be sent.
    if (g.e.canWriteWait)
      r = g.e.canWriteWait(g.handle, int32_t(m->id & CAN_ID_MASK_29), data, m->length, flags, 20);
    else
      r = g.e.canWrite(g.handle, int32_t(m->id), data, m->length, flags);
  }
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

double DrvClockMs() { return KvClock(); }

}  // namespace

// The initialisers are positional and must follow the member order of UcanDriver. extern is needed
// because a const object at namespace scope would otherwise be local to its source file.
extern const UcanDriver UCAN_KvaserDriver = {"Kvaser", DrvLoad, DrvUnload, DrvOpen, DrvSetBaud, DrvGetBaud,
                                             DrvIsOpen, DrvStatus, DrvReset, DrvSetFilter, DrvReceive, DrvTxBusy,
                                             DrvTransmit, DrvClockMs};

// Prefers the library's own wording and falls back to the table when no library is loaded or it
// does not know the code. A code missing from the table, such as -1, is printed as a number.
const char* KVASER_ErrorText(int32_t code) {
  if (g.e.canGetErrorText && g.e.canGetErrorText(code, g.errText, 255) == 0) {
    g.errText[255] = 0;
    return g.errText;
  }
  static const struct {
    int32_t code;
    const char* text;
  } kTexts[] = {{-8, "Lib not initialized"},
                {-9, "Can't get handle"},
                {-10, "Handle is invalid"},
                {-11, "Error in the ini-file (16-bit only)"},
                {-12, "CAN driver type not supported"},
                {-13, "Transmit buffer overflow"},
                {-14, "Some RESERVED error"},
                {-15, "Some hardware error has occurred"},
                {-16, "Can't find requested DLL"},
                {-17, "DLL seems to be wrong version"},
                {-18, "Error when initializing DLL"}};
  for (const auto& t : kTexts)
    if (t.code == code) return t.text;
  std::snprintf(g.errText, sizeof g.errText, "Some other strange error code (%d)", int(code));
  return g.errText;
}

// Also forgets the clock's zero point, which a plain unload keeps, so the next KvClock call starts
// from 0 again.
void KVASER_ResetModule() {
  UnloadDriver();
  g.handle = -1;
  g.pcOffsetSet = false;
  g.timerValid = false;
  g.correction = 0;
  g.description[0] = 0;
}
