// Vector back-end (code 8): the XL driver library "vxlapi", loaded at run time.
// One port on one XL channel, chosen by channel name or access mask.
#include <cstdio>
#include <cstring>

#include "can/can_intf_settings.h"
#include "can/ucan_vendor_abi.h"
#include "can/ucan_vendors.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/dyn_lib.h"
#include "base/msg_log.h"

namespace {

// Drives one CAN port through function pointers looked up in the XL library and offers it to the
// CAN layer as the UCAN_VectorDriver table. DrvLoad has to succeed first, because it opens library
// and driver and sets g.ready, which OpenPortOn requires. A port opens inactive, and the next
// receive, transmit or reset activates it, so a rate change only needs to deactivate. The
// functions share the single record g without locking, so their calls must not overlap. Status
// codes travel up as numbers and become text through VECTOR_ErrorText.
constexpr uint16_t kQueueEmpty = 10;
constexpr uint16_t kCannotOpenDriver = 201;
constexpr uint16_t kOther = 255;
constexpr uint32_t kBusTypeCan = 1;

// The entry points the loader requires; only those the back-end names below
// are ever called.
const char* const kNames[] = {
    "xlOpenDriver", "xlCloseDriver", "xlGetApplConfig", "xlSetApplConfig", "xlGetDriverConfig",
    "xlGetChannelIndex", "xlGetChannelMask", "xlOpenPort", "xlSetTimerRate", "xlResetClock",
    "xlSetNotification", "xlFlushReceiveQueue", "xlGetReceiveQueueLevel", "xlActivateChannel", "xlReceive",
    "xlGetEventString", "xlGetErrorString", "xlGenerateSyncPulse", "xlGetSyncTime", "xlPopupHwConfig",
    "xlDeactivateChannel", "xlClosePort", "xlCanSetChannelOutput", "xlCanSetChannelMode", "xlCanSetReceiveMode",
    "xlCanSetChannelTransceiver", "xlCanSetChannelParams", "xlCanSetChannelParamsC200", "xlCanSetChannelBitrate",
    "xlCanSetChannelAcceptance", "xlCanAddAcceptanceRange", "xlCanRemoveAcceptanceRange", "xlCanResetAcceptance",
    "xlCanRequestChipState", "xlCanFlushTransmitQueue", "xlCanTransmit", "xlLinSetChannelParams", "xlLinSetDLC",
    "xlLinSetSlave", "xlLinSendRequest", "xlLinWakeUp", "xlLinSetChecksum", "xlLinSwitchSlave",
    "xlDAIOSetPWMOutput", "xlDAIOSetDigitalOutput", "xlDAIOSetAnalogOutput", "xlDAIORequestMeasurement",
    "xlDAIOSetDigitalParameters", "xlDAIOSetAnalogParameters", "xlDAIOSetAnalogTrigger",
    "xlDAIOSetMeasurementFrequency"};
constexpr int kEntryCount = int(sizeof kNames / sizeof kNames[0]);
static_assert(kEntryCount == 51, "51 named XL functions");
// Each value is a position in kNames. The assertion above checks only the count, so reordering the
// names would still compile but call the wrong function; xlReceive, for instance, must stay at
// position 14.
enum Entry {
  OpenDriver = 0, CloseDriver = 1, GetDriverConfig = 4, OpenPort = 7, FlushReceiveQueue = 11, ActivateChannel = 13,
  Receive = 14, GetErrorString = 16, GetSyncTime = 18, PopupHwConfig = 19, DeactivateChannel = 20, ClosePort = 21,
  CanSetChannelBitrate = 28, CanSetChannelAcceptance = 29, CanFlushTransmitQueue = 34, CanTransmit = 35,
};

// Unload clears the library, entry points, configuration and port, while the rate, the masks and
// the clock base stay in place until VECTOR_ResetModule.
struct XlState {
  void* lib;
  void* e[kEntryCount];
  bool ready;
  XlDriverConfig config;
  // In kbit/s; 0 means that no rate is known yet, which DrvGetBaud reports as an error.
  uint32_t kbitrate;
  uint64_t accessMask, permissionMask;
  int32_t port;  // -1 closed
  bool activated;
  // Milliseconds subtracted from the library's sync time, so that VxClock starts near 0.
  double clockBase;
  bool clockBaseSet;  // a reset may lower the base below 0: not a mark of "unset"
  bool activationReported;
  char errText[256];
  char version[256];
} g = {nullptr, {}, false, {}, 0, 0, 0, -1, false, 0, false, false, "", ""};

// The cast is unchecked, so T must be the call form that belongs to the entry. Entries are null
// unless a library is loaded, which is why callers test them first.
template <typename T>
T Fn(Entry entry) {
  return reinterpret_cast<T>(g.e[entry]);
}

const char* ErrorText(uint16_t status) { return VECTOR_ErrorText(status); }

// Restores the fractions lost in whole kbit/s: 83 becomes 83333 and 666 or 667 becomes 666666,
// while 500 simply gives 500000. ReadConfigRate divides by 1000, so those rates read back as 83
// and 666.
uint32_t BitsPerSecond(uint32_t kbit) {
  if (kbit == 83) return 83333;
  if (kbit == 666 || kbit == 667) return 666666;
  return kbit * 1000u;
}

// Takes the rate of the first configured channel that shares a bit with the access mask. If the
// query fails or no channel matches, the previous rate stays.
void ReadConfigRate() {
  if (!g.e[GetDriverConfig] || Fn<XlDriverConfigFn>(GetDriverConfig)(&g.config) != 0) return;
  // The count comes from the library, so it is capped at the size of the channel array.
  uint32_t n = g.config.channelCount > XL_CONFIG_MAX_CHANNELS ? XL_CONFIG_MAX_CHANNELS : g.config.channelCount;
  for (uint32_t i = 0; i < n; ++i)
    if (g.config.channel[i].channelMask & g.accessMask) {
      g.kbitrate = g.config.channel[i].bitrate / 1000u;
      break;
    }
}

// Deactivates before closing, using the mask the port was opened with. The port counts as closed
// even if the library reports an error, and with no port open the result is 0.
uint16_t ClosePortNow() {
  uint16_t r = 0;
  if (g.port >= 0) {
    if (g.e[DeactivateChannel]) Fn<XlPortMaskFn>(DeactivateChannel)(g.port, g.accessMask);
    g.activated = false;
    if (g.e[ClosePort]) r = Fn<XlPortFn>(ClosePort)(g.port);
  }
  g.port = -1;
  return r;
}

// One attempt by plain name: there are no vendor folders to try here. A
// failure leaves its reason in err.
uint16_t LoadLibrary(char* err, int size) {
  UCAN_DebugPrint("xlLoadLibrary: trying to load library...\n");
  if (!g.lib) g.lib = DynLib_Open("vxlapi");
  if (!g.lib) {
    UCAN_LoadFailure("vxlapi", nullptr, err, size);
    UCAN_DebugPrint("xlLoadLibrary: Failed loading the XL Driver Library (dynamically) !!\n");
    return kOther;
  }
  for (int i = 0; i < kEntryCount; ++i) {
    g.e[i] = DynLib_Symbol(g.lib, kNames[i]);
    // One missing entry rejects the whole library, and all pointers are cleared so that none
    // points into the closed library. The number logged is the position of the first missing name,
    // not a count: without xlCloseDriver it prints 2.
    if (!g.e[i]) {
      UCAN_LoadFailure("vxlapi", kNames[i], err, size);
      UCAN_DebugPrint("xlLoadLibrary: Didn't find all functions; NotFoundAll=%d\n", i + 1);
      for (auto& p : g.e) p = nullptr;
      DynLib_Close(g.lib);
      g.lib = nullptr;
      return kOther;
    }
  }
  UCAN_DebugPrint("xlLoadLibrary: returning, success .\n");
  return 0;
}

// Order matters: port and driver are closed through the entry points, so the library may go only
// after them, and the pointers are cleared last. With nothing loaded this does no harm, so Load
// can start with it.
void Unload() {
  ClosePortNow();
  if (g.lib) {
    if (g.e[CloseDriver]) Fn<XlVoidFn>(CloseDriver)();
    DynLib_Close(g.lib);
    g.lib = nullptr;
  }
  for (auto& p : g.e) p = nullptr;
  g.config = XlDriverConfig{};
  g.ready = false;
}

// Starts from a clean state each time, so a second load also closes an open port. Returns 1 on
// success, or 0 with the reason in err.
int Load(char* err, int size) {
  Unload();
  g.config = XlDriverConfig{};
  uint16_t status = LoadLibrary(err, size) == 0 ? 0 : kCannotOpenDriver;
  if (status == 0) {
    UCAN_DebugPrint("xlLoadLibrary: calling xlDllOpenDriver..\n");
    status = Fn<XlVoidFn>(OpenDriver)();
    UCAN_DebugPrint("xlLoadLibrary returned, stat=\"%s\" .\n", ErrorText(status));
    if (status != 0) std::snprintf(err, size_t(size), "xlOpenDriver: %s", ErrorText(status));
  }
  // The error text above is fetched before this Unload, while xlGetErrorString can still be
  // called.
  if (status != 0) {
    Unload();
    return 0;
  }
  g.ready = true;
  g.accessMask = uint32_t(UCAN_Settings.vectorAccessMask);
  ReadConfigRate();
  return 1;
}


// An active channel is taken off the bus before its rate changes and stays off until the next
// Activate call. The stored rate changes only when the library accepts the new one.
uint16_t SetBitrate(uint32_t kbit) {
  if (g.port < 0) return kOther;
  if (!g.e[CanSetChannelBitrate]) return kOther;
  if (g.activated) {
    if (g.e[DeactivateChannel]) Fn<XlPortMaskFn>(DeactivateChannel)(g.port, g.accessMask);
    g.activated = false;
  }
  uint16_t r = Fn<XlBitrateFn>(CanSetChannelBitrate)(g.port, g.accessMask, BitsPerSecond(kbit));
  if (r == 0) g.kbitrate = kbit;
  return r;
}

// Only a loaded library opens a port: without one the channel stays closed.
uint16_t OpenPortOn(const char* channelName, uint32_t accessMask, uint32_t kbit) {
  if (!g.ready || !g.e[OpenPort]) return kCannotOpenDriver;
  // The old port has to go before g.accessMask is overwritten, since closing deactivates the
  // channels in that mask.
  ClosePortNow();
  g.accessMask = accessMask;
  // A name that matches exactly replaces the given mask with the mask of that channel. With an
  // empty name, a failed query or no match, the given mask stays in force.
  if (channelName && channelName[0] && g.e[GetDriverConfig] && Fn<XlDriverConfigFn>(GetDriverConfig)(&g.config) == 0) {
    uint32_t n = g.config.channelCount > XL_CONFIG_MAX_CHANNELS ? XL_CONFIG_MAX_CHANNELS : g.config.channelCount;
    bool found = false;
    for (uint32_t i = 0; i < n && !found; ++i) {
      // The 32-byte name field may be full without a terminator, hence the extra byte set to 0
      // before comparing or printing.
      char name[33];
      std::memcpy(name, g.config.channel[i].name, 32);
      name[32] = 0;
      if (std::strcmp(name, channelName) == 0) {
        g.accessMask = g.config.channel[i].channelMask;
        UCAN_DebugPrint("Found matching channel name (%s) in xlDriverConfig\n", channelName);
        found = true;
      }
    }
    if (!found && n > 0) {
      LogPrintf(MSG_LEVEL_WARNING,
                "Didn't find a matching channel name in Vector's xlDriverConfig. Use one of the following in the CAN "
                "Interface Selection:");
      for (uint32_t i = 0; i < n; ++i) {
        char name[33];
        std::memcpy(name, g.config.channel[i].name, 32);
        name[32] = 0;
        LogPrintf(MSG_LEVEL_WARNING, "  %s\n", name);
      }
    } else if (!found) {
      LogPrintf(MSG_LEVEL_ERROR, "Problem with VXLAPI: xlGetDriverConfig reports NO CHANNELS at all !\n");
    }
  }
  g.activated = false;
  // Passed by address below, so the library can write back the channels for which permission is
  // granted.
  g.permissionMask = g.accessMask;
  int32_t port = -1;
  uint16_t r = Fn<XlOpenPortFn>(OpenPort)(&port, "Korvo", g.accessMask, &g.permissionMask, 256, 3, kBusTypeCan);
  if (r != 0) return r;
  g.port = port;
  ReadConfigRate();
  // A rate of 0 leaves the channel at the rate it already has, as read just above.
  if (kbit) r = SetBitrate(kbit);
  return r;
}

// Before every read and transmit; the first failure is reported once per process.
void Activate() {
  if (g.activated || g.port < 0 || !g.e[ActivateChannel]) return;
  uint16_t r = Fn<XlActivateFn>(ActivateChannel)(g.port, g.accessMask, kBusTypeCan, 0);
  if (r == 0) {
    g.activated = true;
    return;
  }
  if (g.activationReported) return;
  // A later successful activation does not clear this mark; only VECTOR_ResetModule does.
  g.activationReported = true;
  UCAN_DebugPrint("xlActivateChannel failed (\"%s\") !\n", ErrorText(r));
  std::snprintf(UCAN_StatusText, sizeof UCAN_StatusText, "VECTOR:xlActivateChannel failed, %s", ErrorText(r));
}

// Milliseconds since the first reading. Sync time is in nanoseconds, so a first value of
// 5000000000 sets the base to 5000 and returns 0, and 5250000000 then returns 250. Without an open
// port or a usable sync time, the system clock answers instead, with no base subtracted.
double VxClock() {
  if (g.ready && g.e[GetSyncTime] && g.port >= 0) {
    uint64_t t = 0;
    if (Fn<XlSyncTimeFn>(GetSyncTime)(g.port, &t) == 0) {
      double m = double(t / 1000000u);
      // If the library's clock falls below the base, the base follows it down, so the result is
      // never negative.
      if (!g.clockBaseSet || m < g.clockBase) g.clockBase = m;
      g.clockBaseSet = true;
      return m - g.clockBase;
    }
  }
  return double(Clock_Micros() / 1000u);
}

void SetErr(char* err, int size, uint16_t r) { StrCopyBounded(err, ErrorText(r), size); }

int DrvLoad(char* text, int size) {
  if (!Load(text, size)) return 0;
  if (g.config.dllVersion == 0)
    StrCopyBounded(text, "VXLAPI.DLL not found ?!", size);
  else
    std::snprintf(text, size_t(size), "VXLAPI.DLL Vers=0x%08lX Channels=%d",
                  static_cast<unsigned long>(g.config.dllVersion), int(g.config.channelCount));
  return 1;
}

void DrvUnload() { Unload(); }

int DrvOpen(int kbit, int, char* err, int size) {
  uint16_t r = OpenPortOn(UCAN_Settings.vectorChannelName, uint32_t(UCAN_Settings.vectorAccessMask), uint32_t(kbit));
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

int DrvSetBaud(int kbit, int, char* err, int size) {
  uint16_t r = SetBitrate(uint32_t(kbit));
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

// Reports the stored rate without asking the hardware; fd is 0 on every path.
int DrvGetBaud(int* kbit, int* fd, char* err, int size) {
  *fd = 0;
  if (g.kbitrate == 0) {
    SetErr(err, size, kOther);
    return 0;
  }
  *kbit = int(g.kbitrate);
  return 1;
}

// Answers 1 as soon as the driver is loaded, even while no port is open.
int DrvIsOpen() { return g.ready ? 1 : 0; }
int DrvStatus() { return UCAN_StatusBits; }

// Takes the channel off the bus, empties both queues and reactivates it, keeping the port open.
// The result tells whether the activation worked.
int DrvReset() {
  if (!g.ready || g.port < 0) return 0;
  double t0 = VxClock();
  if (g.activated) {
    if (g.e[DeactivateChannel]) Fn<XlPortMaskFn>(DeactivateChannel)(g.port, g.accessMask);
    g.activated = false;
  }
  if (g.e[FlushReceiveQueue]) Fn<XlPortFn>(FlushReceiveQueue)(g.port);
  if (g.e[CanFlushTransmitQueue]) Fn<XlPortMaskFn>(CanFlushTransmitQueue)(g.port, g.accessMask);
  Activate();
  double t1 = VxClock();
  // Keeps the clock from jumping back when the restart set the sync time lower. With base 5000 and
  // 250 ms elapsed, a raw time of 40 makes VxClock set the base to 40 and return 0; subtracting
  // 250 gives -210, so raw 40 then reads as 250 again.
  if (t1 < t0) g.clockBase -= t0 - t1;
  return g.activated ? 1 : 0;
}

int DrvSetFilter(int id, int mask, char* err, int size) {
  uint16_t r = kOther;
  if (g.port >= 0 && g.e[CanSetChannelAcceptance])
    r = Fn<XlAcceptanceFn>(CanSetChannelAcceptance)(g.port, g.accessMask, uint32_t(id), uint32_t(mask), 1);
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

// Takes events until a CAN frame; any non-zero status ends the read (the
// event would otherwise be stale or delivered twice).
int DrvReceive(CanMessage* m, char*, int) {
  Activate();
  if (!g.e[Receive]) return 0;
  for (;;) {
    // The count is passed by address and may be changed by the call, so it is set anew on each
    // pass.
    uint32_t count = 1;
    XlEvent ev{};
    uint16_t r = Fn<XlReceiveFn>(Receive)(g.port, &count, &ev);
    if (r != 0 || count == 0) return 0;
    if (ev.tag == 1) {
      const XlCanMsg& c = ev.tagData.msg;
      if (c.flags & 0x01) {
        // One statistics record, for bus 0: error frames of other channels are not counted.
        if (ev.chanIndex == 0) {
          ++UCAN_BusStats.errorFrames;
          double base = g.clockBaseSet ? g.clockBase : 0.0;
          // The cast goes through int64_t because an event older than the base gives a negative
          // difference, and converting a negative double straight to an unsigned type is
          // undefined.
          UCAN_BusStats.lastErrorTime = uint32_t(int64_t(double(ev.timeStamp / 1000000u) - base));
        }
        continue;
      }
      // Transmit confirmations are dropped here, or the tool's own frames would show up as
      // received ones.
      if (c.flags & 0xC0) continue;
      m->flags = (c.flags & 0x10) ? CAN_FLAG_FRAME | CAN_FLAG_REMOTE : CAN_FLAG_FRAME;
      if (c.id & 0x80000000u)
        m->id = (c.id & 0x3FFFFFFFu) | CAN_ID_EXTENDED;
      else
        m->id = c.id & 0x7FFu;
      // Classic CAN permits length codes up to 15 that still mean 8 data bytes, so a code of 12
      // becomes 8.
      m->length = uint8_t(c.dlc > 8 ? 8 : c.dlc);
      std::memcpy(m->data, c.data, 8);
      m->timestamp = uint32_t(ev.timeStamp / 1000000u);
      return 1;
    }
    if (ev.tag == 4) {
      // The error-warning bit follows each chip-state event, whereas bus-off and chip-warning stay
      // set until an event carries 0x08. That test comes last, so it wins if several bits arrive
      // together.
      uint8_t s = ev.tagData.chipState.busStatus;
      if (s & 0x01) UCAN_StatusBits |= UCAN_ST_BUS_OFF;
      if (s & 0x04)
        UCAN_StatusBits |= UCAN_ST_ERROR_WARNING;
      else
        UCAN_StatusBits &= uint16_t(~UCAN_ST_ERROR_WARNING);
      if (s & 0x02) UCAN_StatusBits |= UCAN_ST_CHIP_WARNING;
      if (s & 0x08) UCAN_StatusBits &= uint16_t(~(UCAN_ST_BUS_OFF | UCAN_ST_CHIP_WARNING));
    }
  }
}

// No transmit state is tracked, so a full queue shows up only as an error from DrvTransmit.
int DrvTxBusy() { return 0; }

// Queues one frame, activating the channel first if needed. Without a loaded library the error is
// "cannot open driver".
int DrvTransmit(CanMessage* m, char* err, int size, uint16_t*) {
  Activate();
  uint16_t r = kCannotOpenDriver;
  if (g.e[CanTransmit]) {
    XlEvent ev{};
    ev.tag = 10;
    // The 29 identifier bits and the XL extended mark (bit 29 is no identifier bit).
    ev.tagData.msg.id = (m->id & CAN_ID_MASK_29) | ((m->id & CAN_ID_EXTENDED) ? 0x80000000u : 0u);
    ev.tagData.msg.flags = (m->flags & CAN_FLAG_REMOTE) ? 0x10 : 0;
    ev.tagData.msg.dlc = m->length;
    std::memcpy(ev.tagData.msg.data, m->data, 8);
    uint32_t count = 1;
    r = Fn<XlTransmitFn>(CanTransmit)(g.port, g.accessMask, &count, &ev);
  }
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

double DrvClockMs() { return VxClock(); }

}  // namespace

extern const UcanDriver UCAN_VectorDriver = {"Vector", DrvLoad, DrvUnload, DrvOpen, DrvSetBaud, DrvGetBaud,
                                             DrvIsOpen, DrvStatus, DrvReset, DrvSetFilter, DrvReceive, DrvTxBusy,
                                             DrvTransmit, DrvClockMs};

// Prefers the library's own text and falls back to the table when the library is not loaded or has
// no text. The result may point to g.errText, which the next call can overwrite, so copy it if it
// must last.
const char* VECTOR_ErrorText(uint16_t status) {
  if (g.e[GetErrorString]) {
    const char* t = Fn<XlErrorStringFn>(GetErrorString)(status);
    if (t && t[0]) {
      // Copied so that the text remains valid after the library is unloaded.
      StrCopyBounded(g.errText, t, 256);
      return g.errText;
    }
  }
  static const struct {
    uint16_t code;
    const char* text;
  } kTexts[] = {{0, "success"},
                {1, "pending"},
                {10, "Error: queue is empty"},
                {11, "Error: queue is full"},
                {12, "TX not possible"},
                {14, "no license"},
                {101, "wrong parameter"},
                {110, "twice registered"},
                {111, "invalid channel index"},
                {112, "invalid access"},
                {113, "port is off-line"},
                {116, "port is on-line"},
                {117, "not implemented"},
                {118, "invalid port"},
                {120, "hardware not ready"},
                {121, "command timeout"},
                {129, "hardware not present"},
                {131, "notify already active"},
                {152, "no resources"},
                {153, "wrong chip type"},
                {154, "wrong command"},
                {155, "invalid handle"},
                {201, "cannot open driver"},
                {202, "wrong bus type"},
                {255, "other error (255)"}};
  for (const auto& t : kTexts)
    if (t.code == status) return t.text;
  std::snprintf(g.errText, sizeof g.errText, "Some other strange error code (%d)", int(status));
  return g.errText;
}

// A nonzero wait passes a timeout of 10000 ms, otherwise 0. Needs a loaded driver but no open
// port.
int VECTOR_ShowHwConfig(int wait) {
  if (!g.ready || !g.e[PopupHwConfig]) return 0;
  return Fn<XlPopupFn>(PopupHwConfig)("", wait ? 10000u : 0u) == 0 ? 1 : 0;
}

// Unload runs first because closing the port still needs the access mask that is cleared
// afterwards.
void VECTOR_ResetModule() {
  Unload();
  g.kbitrate = 0;
  g.accessMask = g.permissionMask = 0;
  g.clockBase = 0;
  g.clockBaseSet = false;
  g.activationReported = false;
  g.activated = false;
}
