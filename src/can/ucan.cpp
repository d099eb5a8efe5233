// The CAN layer: state, dispatch by interface code, clock, slow-call watch,
// companion-tool text frames and the buffered read.
#include "can/ucan.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan_driver.h"
#include "base/common_text.h"
#include "can/ucan_vendors.h"
#include "platform/clock.h"
#include "base/trace.h"
#include "base/msg_log.h"

int32_t UCAN_Ready = 0;
int32_t UCAN_ChannelOpen = 0;
char UCAN_StatusText[256] = "";
uint16_t UCAN_StatusBits = 0;
uint8_t UCAN_BusFlags[4] = {};
UcanBusStatistics UCAN_BusStats = {0, 0};
void (*UCAN_RxHook)(const CanMessage* msg) = nullptr;
void (*UCAN_TxHook)(const CanMessage* msg) = nullptr;
void (*UCAN_MsgHook)(int severity, const char* text) = nullptr;

extern char** environ;

namespace {

// Interface codes 0 to 8 index the tables below, so a code must be range-checked before it is used
// as an index.
constexpr int kCodes = 9;
constexpr uint64_t kSlowMicros = 200000;   // a driver call above 200 ms is slow
constexpr uint64_t kPauseMicros = 7000000;  // next warning no earlier than 7 s later
// One slot stays empty so that equal indices can mean "empty"; the ring therefore holds at most
// 255 frames.
constexpr int kFifo = 256;

// Interface code of the last UCAN_Init, stored even when that call failed. UCAN_Usable compares it
// with the configured code to notice a selection that was changed without a new init.
int g_loaded = 0;
bool g_firstInitDone = false;
std::mutex g_layerLock;
// Back-ends set through UCAN_RegisterDriver. A null entry means that the built-in one for that
// code is used.
const UcanDriver* g_drivers[kCodes] = {};
bool g_driverLoaded[kCodes] = {};
bool g_pccStarted = false;
bool g_peakHandleWarned = false, g_netNameWarned = false;
// Raised by WatchEnd and lowered by UCAN_SlowCallPauseOver. While it is set, UCAN_QueryClock runs
// on the local clock alone and does not ask the driver.
bool g_slowCall = false;
uint64_t g_slowWarnMicros = 0;
// Clock reading at the last synchronisation, and the local time in ms at which it was taken.
// UCAN_QueryClock adds the local time elapsed since then to the base.
double g_clockBaseMs = 0, g_clockSyncMs = 0;
CanMessage g_fifo[kFifo];
bool g_fifoCounted[kFifo] = {};  // counted and traced by the frame's source
int g_fifoWrite = 0, g_fifoRead = 0;
int32_t g_cvudpDropsShown = 0;  // the link's dropped-frame count the status last showed
char g_initFailure[256] = "";  // the status text of the last UCAN_Init that failed

const char* const kDriverNames[kCodes] = {"", "", "NTCAN", "", "CANAPI2", "PCAN-Light", "PCAN-Light", "Kvaser", "Vector"};

int Configured() { return UCAN_Settings.interfaceType; }

// Codes 2 and 4 to 8 have a vendor back-end. The other codes have an empty entry in kDriverNames
// and no row in kLoadTexts.
bool IsVendor(int code) { return code == 2 || (code >= 4 && code <= 8); }

// Replaces the one shared status text and cuts it at 255 characters. No argument may point into
// UCAN_StatusText, because vsnprintf must not read from the buffer it writes.
void SetStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetStatus(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(UCAN_StatusText, sizeof UCAN_StatusText, format, ap);
  va_end(ap);
}

void StatusToTrace() { Trace_AddText(TRACE_KIND_ERROR, UCAN_StatusText); }

// The registered back-end of a code, else the one built into the tool.
const UcanDriver* Registered(int code) {
  if (code < 0 || code >= kCodes) return nullptr;
  return g_drivers[code] ? g_drivers[code] : UCAN_BuiltinDriver(code);
}

bool IsBuiltin(int code) { return code >= 0 && code < kCodes && !g_drivers[code] && UCAN_BuiltinDriver(code); }

// Yields the back-end only after a successful Load; callers that also accept built-in back-ends
// without a library go through CallableDriver.
const UcanDriver* Driver(int code) {
  return (code >= 0 && code < kCodes && g_driverLoaded[code]) ? Registered(code) : nullptr;
}

// The back-end the operations go to: the built-in PEAK, Kvaser and Vector
// back-ends take calls without a loaded library (their wrappers answer with
// the not-available code, which words the failure).
const UcanDriver* CallableDriver(int code) {
  if (const UcanDriver* d = Driver(code)) return d;
  if (IsBuiltin(code) && UCAN_BuiltinCallsWithoutLibrary(code)) return Registered(code);
  return nullptr;
}

// The slow-call watch around driver calls.
void WatchEnd(uint64_t startMicros, const char* label) {
  uint64_t now = Clock_Micros();
  // A call of exactly 200 ms still passes; the flag is raised only above that.
  if (now - startMicros <= kSlowMicros) return;
  // Only the first slow call of a period warns and stores the time. With a warning at 10 s and
  // another slow call at 14 s, the pause still ends at 17 s, since the later call leaves
  // g_slowWarnMicros alone.
  if (!g_slowCall) {
    g_slowWarnMicros = now;
    char text[128];
    std::snprintf(text, sizeof text, "UCAN: Incredibly slow driver function call (%s: %d ms)", label,
                  int((now - startMicros) / 1000));
    UCAN_DebugPrint("%s\n", text);
    LogPrintf(MSG_LEVEL_ERROR, "%s", text);
  }
  g_slowCall = true;
}

// Runs the cpcc tool found through PATH and waits for it to end, so the caller blocks until then.
int RunPcc(const char* word) {
  char prog[] = "cpcc";
  char arg[16];
  StrCopyBounded(arg, word, sizeof arg);
  char* argv[] = {prog, arg, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) return 0;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return 0;
  // Exit status 127 is the usual sign that the program could not be executed. Another exit status
  // counts as success, even a non-zero one; death by a signal does not.
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

void Beep() { UCAN_DebugPrint("\a"); }

// Looks the back-end up through Registered, so it must run before the g_drivers entry is replaced
// or cleared; afterwards the wrong back-end would get the Unload call.
void UnloadDriver(int code) {
  const UcanDriver* d = (code >= 0 && code < kCodes && g_driverLoaded[code]) ? Registered(code) : nullptr;
  // Such built-in back-ends take calls without being marked as loaded, so they may hold state that
  // has to be released here too.
  if (!d && IsBuiltin(code) && UCAN_BuiltinCallsWithoutLibrary(code)) d = Registered(code);
  if (d && d->Unload) d->Unload();
  if (code >= 0 && code < kCodes) g_driverLoaded[code] = false;
}

// Opens the UDP link, either as the selected interface or as a server beside another one. In the
// second case a bad address is not named in the log; only the general failure line appears.
int InitCvUdp(const CanInterfaceSettings* s, int code) {
  CvUDP_InitContext(&UCAN_CvUdpLink);
  g_cvudpDropsShown = 0;
  uint8_t local[4], remote[4];
  bool ok = true;
  if (!CvUDP_ParseAddress(s->cvudpLocalIP, local, nullptr)) {
    ok = false;
    if (code == UCAN_INTF_CVUDP) LogPrintf(MSG_LEVEL_INFO, "Invalid 'local' IP (%s) ?", s->cvudpLocalIP);
  } else if (!CvUDP_ParseAddress(s->cvudpRemoteIP, remote, nullptr)) {
    ok = false;
    if (code == UCAN_INTF_CVUDP) LogPrintf(MSG_LEVEL_INFO, "Invalid 'remote' IP (%s) ?", s->cvudpRemoteIP);
  }
  if (ok) ok = CvUDP_Open(&UCAN_CvUdpLink, s->cvudpFlags, remote, s->cvudpLocalPort, local, s->cvudpRemotePort) != 0;
  if (!ok) {
    SetStatus("UCAN_Init: Failed to init CAN-via-UDP !");
    StatusToTrace();
    LogPrintf(MSG_LEVEL_INFO, "%s", UCAN_StatusText);
    return 0;
  }
  const CvUdpContext& l = UCAN_CvUdpLink;
  if (code == UCAN_INTF_CVUDP) LogPrintf(MSG_LEVEL_INFO, "Initialized CAN-via-UDP .");
  // Bit 1 of the flags selects the server role; the same bit makes UCAN_Init open the link beside
  // another interface.
  if (s->cvudpFlags & 2)
    LogPrintf(MSG_LEVEL_INFO, "Acting as SERVER for CAN-via-UDP on port %d, local IP=%d.%d.%d.%d .", l.localPort, l.localAddr[0],
              l.localAddr[1], l.localAddr[2], l.localAddr[3]);
  else
    LogPrintf(MSG_LEVEL_INFO, "Acting as CLIENT using CAN-via-UDP, remote IP=%d.%d.%d.%d, remote port=%d .", l.remoteAddr[0],
              l.remoteAddr[1], l.remoteAddr[2], l.remoteAddr[3], l.remotePort);
  UCAN_Ready = 1;
  return 1;
}

// Status texts for one vendor code. A null success text leaves the status as it is, so UCAN_Init
// can fill in its general success line.
struct LoadTexts {
  int code;
  const char* ok;    // %s: the library's version text
  const char* fail;  // null: the loader's own text
};
constexpr LoadTexts kLoadTexts[] = {
    {2, nullptr, nullptr},
    {4, "UCAN_Init: Peak's CANAPI2 driver loaded.", "UCAN_Init: Peak's CANAPI2 driver not loaded !"},
    {5, "UCAN_Init: Loaded PCAN-DONGLE-LIGHT . Use PCAN-API2 if you have !",
     "UCAN_Init: PCAN-DONGLE-LIGHT driver (PCAN_DNG.DLL) not loaded !"},
    {6, "UCAN_Init: Loaded PCAN-USB-LIGHT . Use PCAN-API2 if you have !",
     "UCAN_Init: PCAN-USB-LIGHT driver (PCAN_USB.DLL) not loaded !"},
    {7, "UCAN_Init: Loaded %s .", "UCAN_Init: FAILED loading Kvaser's CANLIB32 !"},
    {8, "UCAN_Init: Loaded %s .", "UCAN_Init: FAILED loading Vector's VXLAPI.DLL !"},
};

// Needs a code accepted by IsVendor: kLoadTexts has a row for each of these codes, which is why t
// is used without a null check.
int LoadVendor(int code) {
  const LoadTexts* t = nullptr;
  for (const auto& row : kLoadTexts)
    if (row.code == code) t = &row;
  // UCAN_Init leaves code 2 out of its unload loop, so a library loaded earlier is still there and
  // is not loaded a second time.
  if (code == 2 && g_driverLoaded[2]) {
    UCAN_Ready = 1;
    return 1;
  }
  char text[256] = "";
  const UcanDriver* d = Registered(code);
  bool ok = d && d->Load && d->Load(text, sizeof text);
  g_driverLoaded[code] = ok;
  UCAN_Ready = ok ? 1 : 0;
  if (ok) {
    // Rows without %s simply ignore the extra argument, so one call serves both kinds of text.
    if (t->ok) SetStatus(t->ok, text);
    return 1;
  }
  // The fixed text, with the reason the back-end gave (the loader's text).
  if (t->fail && text[0]) {
    SetStatus("%s (%s)", t->fail, text);
  } else if (t->fail) {
    SetStatus("%s", t->fail);
  } else {
    SetStatus("%s", text[0] ? text : "NTCAN driver not loaded !");
    StatusToTrace();
  }
  return 0;
}

const char* NotInitialized(const char* op, int code) {
  SetStatus("%s: %s not initialized !", op, kDriverNames[code]);
  return UCAN_StatusText;
}

// The back-end of the selected vendor interface, or null with the operation's
// text: `unknownText` for a code without back-end, "<op>: <name> not
// initialized !" for one whose library is not loaded.
const UcanDriver* VendorDriver(int code, const char* unknownText, const char* op) {
  if (!IsVendor(code)) {
    SetStatus("%s", unknownText);
    return nullptr;
  }
  const UcanDriver* d = CallableDriver(code);
  if (!d) NotInitialized(op, code);
  return d;
}

struct NtcanRate {
  int kbit, code;
};
constexpr NtcanRate kNtcanRates[] = {{1000, 0}, {666, 1}, {500, 2}, {333, 3}, {250, 4}, {166, 5}, {125, 6},
                                     {100, 7},  {66, 8},  {50, 9},   {33, 10}, {20, 11}, {12, 12}, {10, 13}};

}  // namespace

// 2000/3 kbit/s may be written as 666 or 667; both give code 1. A rate outside the table gives -1,
// which UCAN_SetBaudrate turns into "not supported".
int UCAN_NtcanBaudCode(int kbitrate) {
  if (kbitrate == 667) kbitrate = 666;
  for (const auto& r : kNtcanRates)
    if (r.kbit == kbitrate) return r.code;
  return -1;
}

int UCAN_NtcanBaudFromCode(int code) {
  for (const auto& r : kNtcanRates)
    if (r.code == code) return r.kbit;
  return -1;
}

// Swaps the back-end of a vendor code; null brings the built-in one back. The old one is unloaded
// first, while it can still be looked up. Only the pointer is kept, so the driver object must
// outlive its registration, and a new UCAN_Init is needed to load it.
void UCAN_RegisterDriver(int code, const UcanDriver* driver) {
  if (code < 0 || code >= kCodes || !IsVendor(code)) return;
  if (g_drivers[code] != driver) UnloadDriver(code);
  g_drivers[code] = driver;
}

void UCAN_DebugPrint(const char* format, ...) {
  if (!(UCAN_Settings.debugFlags & 1)) return;
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  std::fputs(buf, stderr);
}

// Releases what the previous interface held, opens the UDP link if wanted, then loads the vendor
// library. It does not open a vendor channel; that is the job of UCAN_InitCtrl, which must follow.
int UCAN_Init(const CanInterfaceSettings* settings) {
  int code = Configured();
  if (!g_firstInitDone) {
    g_firstInitDone = true;
    UCAN_BusStats = {0, 0};
  }
  UCAN_DebugPrint("UCAN_Init(intf=%d)\n", code);
  // Must be empty from here on: the end of this function supplies a general text only if no step
  // has written one.
  UCAN_StatusText[0] = 0;
  g_peakHandleWarned = g_netNameWarned = false;
  if (IsBuiltin(UCAN_INTF_PCAN_API2)) PEAK_Api2Disconnect();
  // After a change of interface the other libraries are dropped. With an unchanged code the loaded
  // library stays until LoadVendor calls Load again.
  if (g_loaded != code)
    for (int c = 0; c < kCodes; ++c)
      if (c != 2) UnloadDriver(c);
  if (IsBuiltin(UCAN_INTF_NTCAN)) NTCAN_CloseHandle();
  g_loaded = code;
  int result = 0;
  // With the server flag set, the link also runs beside a vendor interface. LoadVendor then
  // overwrites both the result and UCAN_Ready, so a failed link does not fail the vendor init.
  if (settings && (code == UCAN_INTF_CVUDP || (settings->cvudpFlags & 2))) result = InitCvUdp(settings, code);
  if (code == UCAN_INTF_NTCAN && UCAN_Settings.ntcanStartPcc && !g_pccStarted) {
    Beep();
    if (RunPcc("start")) {
      Beep();
      Clock_SleepMs(1000);
      Beep();
      g_pccStarted = true;
    } else {
      // The NTCAN row has no success text, so this line stays in the status even if the library
      // then loads and the result is 1. A failed load replaces it.
      SetStatus("UCAN_Init: WinExec(\"cpcc start\") failed.");
    }
  }
  if (IsVendor(code)) {
    result = LoadVendor(code);
  } else if (code == UCAN_INTF_NONE) {
    SetStatus("No interface selected, cannot initialize \"UCAN\" !");
  }
  if (!UCAN_StatusText[0]) SetStatus(result ? "UCAN_Init successful." : "UCAN_Init failed, why ?");
  // Later calls overwrite UCAN_StatusText, so the reason is kept apart for UCAN_Usable. A
  // successful init empties it.
  StrCopyBounded(g_initFailure, result ? "" : UCAN_StatusText, sizeof g_initFailure);
  return result;
}

// Unloads the NTCAN back-end before cpcc is stopped, and the others after it. The final reset of
// g_loaded makes UCAN_Usable refuse a selected interface until the next UCAN_Init.
int UCAN_Exit() {
  UCAN_Ready = 0;
  UnloadDriver(2);
  if (UCAN_Settings.ntcanStopPcc && g_pccStarted) {
    Beep();
    if (RunPcc("stop")) {
      Beep();
      Clock_SleepMs(1000);
      Beep();
    } else {
      SetStatus("UCAN_Exit: WinExec(\"cpcc stop\") failed.");
    }
  }
  // Cleared even if the stop failed or was not requested, so the next UCAN_Init may run "cpcc
  // start" again.
  g_pccStarted = false;
  for (int c = 4; c < kCodes; ++c) UnloadDriver(c);
  CvUDP_Exit(&UCAN_CvUdpLink);
  g_loaded = 0;
  return 1;
}

// Opens the channel at the given rate. A UDP link has no bit rate to set, so it answers 0 without
// touching the status text.
int UCAN_InitCtrl(int, int kbitrate, int fdrate) {
  int code = Configured();
  if (code == UCAN_INTF_CVUDP) return 0;
  const UcanDriver* d = VendorDriver(code, "UCAN_Init: Unknown interface !", "UCAN_Init");
  if (!d) return 0;
  char err[200] = "";
  // An NTCAN handle that is already open is kept, and only its rate is changed.
  if (code == UCAN_INTF_NTCAN && d->IsOpen && d->IsOpen()) return UCAN_SetBaudrate(0, kbitrate, fdrate);
  bool builtinApi2 = code == UCAN_INTF_PCAN_API2 && IsBuiltin(code);
  // Cleared before Open so that the test after it can tell whether the flag was raised during that
  // call; the net name is reported only if it was not.
  if (builtinApi2) UCAN_ChannelOpen = 0;
  if (d->Open && d->Open(kbitrate, fdrate, err, sizeof err)) {
    if (builtinApi2 && !UCAN_ChannelOpen)
      SetStatus("UCAN_InitCtrl: PCAN_open ok, using net name \"%s\" .", PEAK_NetNameInUse());
    UCAN_ChannelOpen = 1;
    // For NTCAN, opening and setting the rate are two steps, and the second decides the result. If
    // it fails, UCAN_SetBaudrate leaves UCAN_ChannelOpen at 0.
    if (code == UCAN_INTF_NTCAN) return UCAN_SetBaudrate(0, kbitrate, fdrate);
    return 1;
  }
  UCAN_ChannelOpen = 0;
  if (code == UCAN_INTF_NTCAN) {
    SetStatus("%s", err);
    StatusToTrace();
    return 0;
  }
  // The message hook hears of a bad net name once per UCAN_Init, which resets the flag. Both this
  // text and the general one below reach the trace, but the status keeps the later one.
  if (builtinApi2 && PEAK_LastConnectAnswer() == 0x1800 && !g_netNameWarned) {
    g_netNameWarned = true;
    SetStatus("InitCtrl: Peak-Error .. No valid net name in \"%s\" ??", UCAN_Settings.pcanNetNames);
    StatusToTrace();
    if (UCAN_MsgHook) UCAN_MsgHook(3, UCAN_StatusText);
  }
  SetStatus("UCAN_InitCtrl: %s", err);
  StatusToTrace();
  // A registered back-end has no connect answer to ask for here, so the net-name case is
  // recognised by the wording of its error text.
  if (code == UCAN_INTF_PCAN_API2 && !builtinApi2 && !g_netNameWarned && std::strstr(err, "net name")) {
    g_netNameWarned = true;
    if (UCAN_MsgHook) UCAN_MsgHook(3, UCAN_StatusText);
  }
  return 0;
}

int UCAN_SetBaudrate(int, int kbitrate, int fdrate) {
  int code = Configured();
  // Cleared up front so that each early return below leaves the channel marked as closed; only a
  // successful SetBaudrate raises it again.
  UCAN_ChannelOpen = 0;
  if (code == UCAN_INTF_CVUDP) return 0;
  const UcanDriver* d = VendorDriver(code, "UCAN_SetBaudrate: Unknown interface !",
                                     code == UCAN_INTF_NTCAN ? "UCAN_GetBaudrate" : "UCAN_SetBaudrate");
  if (!d) return 0;
  if (code == UCAN_INTF_NTCAN && d->IsOpen && !d->IsOpen()) {
    NotInitialized("UCAN_GetBaudrate", code);
    return 0;
  }
  if (code == UCAN_INTF_NTCAN && UCAN_NtcanBaudCode(kbitrate) < 0) {
    SetStatus("UCAN: Baudrate not supported");
    StatusToTrace();
    return 0;
  }
  char err[200] = "";
  if (d->SetBaudrate && d->SetBaudrate(kbitrate, fdrate, err, sizeof err)) {
    UCAN_ChannelOpen = 1;
    return 1;
  }
  // A back-end may word the whole line (Kvaser's FD step).
  if (code == UCAN_INTF_NTCAN || std::strncmp(err, "UCAN", 4) == 0)
    SetStatus("%s", err);
  else
    SetStatus("UCAN: SetBaud error : %s", err);
  StatusToTrace();
  return 0;
}

// Both output pointers may be null. On failure the FD rate is 0, while the bit rate is left
// unchanged except for CAN-via-UDP, which sets it to 0.
int UCAN_GetBaudrate(int, int* kbitrate_out, int* fdrate_out) {
  int code = Configured();
  if (fdrate_out) *fdrate_out = 0;
  if (code == UCAN_INTF_CVUDP || !IsVendor(code)) {
    if (kbitrate_out && code == UCAN_INTF_CVUDP) *kbitrate_out = 0;
    SetStatus("UCAN_GetBaudrate: not supported !");
    return 0;
  }
  const UcanDriver* d = VendorDriver(code, "", "UCAN_GetBaudrate");
  if (!d) return 0;
  char err[200] = "";
  int kbit = 0, fd = 0;
  if (code == UCAN_INTF_NTCAN && d->IsOpen && !d->IsOpen()) {
    NotInitialized("UCAN_GetBaudrate", code);
    return 0;
  }
  if (!d->GetBaudrate || !d->GetBaudrate(&kbit, &fd, err, sizeof err)) {
    if (code == UCAN_INTF_NTCAN || std::strncmp(err, "UCAN", 4) == 0)
      SetStatus("%s", err);
    else
      SetStatus("UCAN: GetBaud error : %s", err);
    return 0;
  }
  if (kbitrate_out) *kbitrate_out = kbit;
  if (fdrate_out) *fdrate_out = fd;
  return 1;
}

int UCAN_IsChannelOpen(int) {
  int code = Configured();
  if (code == UCAN_INTF_CVUDP) return UCAN_CvUdpLink.linkState == CVUDP_CONNECTED;
  if (!IsVendor(code)) {
    SetStatus("UCAN_IsChannelOpen: unknown interface !");
    return 0;
  }
  const UcanDriver* d = CallableDriver(code);
  if (!d) return 0;
  // A registered Vector back-end counts as open once it is loaded; its own IsOpen is not asked.
  if (code == UCAN_INTF_VECTOR && !IsBuiltin(code)) return 1;
  return d->IsOpen ? d->IsOpen() : 0;
}

int UCAN_Status(int) {
  int code = Configured();
  if (code == UCAN_INTF_CVUDP) {
    // Received frames that the link dropped since the last call show as an overrun.
    int32_t dropped = UCAN_CvUdpLink.framesDropped;
    // Each new total is reported once. With a count of 3 the first call returns the overrun bit
    // and the next returns 0; when the count reaches 5 the bit comes again, and the text gives the
    // total 5, not the 2 new ones.
    if (dropped == g_cvudpDropsShown) return 0;
    g_cvudpDropsShown = dropped;
    SetStatus("CAN-via-UDP: %d received frame(s) dropped (not read in time) !", int(dropped));
    StatusToTrace();
    return UCAN_ST_RX_OVERRUN;
  }
  const UcanDriver* d = VendorDriver(code, "UCAN_ReadStatus: Unknown interface !", "UCAN_Status");
  if (!d) return 0;
  if (code == UCAN_INTF_NTCAN && d->IsOpen && !d->IsOpen()) {
    NotInitialized("UCAN_Status", code);
    return 0;
  }
  // These two are not asked for a status here; the caller gets the bits collected so far, for
  // instance by UCAN_Transmit.
  if (code == UCAN_INTF_NTCAN || code == UCAN_INTF_VECTOR) return UCAN_StatusBits;
  uint64_t t0 = Clock_Micros();
  int status = d->Status ? d->Status() : UCAN_ST_DRIVER_ERROR;
  WatchEnd(t0, "ResetController");
  // The driver's answer replaces the low byte, while the high byte keeps its collected bits:
  // 0x0140 with a driver status of 0x02 becomes 0x0102. The caller still gets the driver's answer,
  // not this mix.
  if (code >= 4 && code <= 6) UCAN_StatusBits = uint16_t((UCAN_StatusBits & 0xFF00) | (status & 0xFF));
  return status & 0xFFFF;
}

// Returns 0 without a reset for NTCAN, both PCAN-Light codes and codes without a back-end. For the
// others the back-end's answer is passed on.
int UCAN_ResetController(int) {
  int code = Configured();
  if (!IsVendor(code) || code == UCAN_INTF_PCAN_DONGLE || code == UCAN_INTF_PCAN_USB) return 0;
  const UcanDriver* d = CallableDriver(code);
  if (!d) {
    if (code == UCAN_INTF_NTCAN) NotInitialized("UCAN_Init", code);
    return 0;
  }
  if (code == UCAN_INTF_NTCAN) return 0;
  uint64_t t0 = Clock_Micros();
  int result = d->Reset ? d->Reset() : 0;
  if (code == UCAN_INTF_PCAN_API2) WatchEnd(t0, "ResetController");
  return result;
}

// Returns 1 only if the back-end accepted the filter. CAN-via-UDP and PCAN-Light have no filter
// here, so their callers must be ready to get frames with other identifiers.
int UCAN_SetRcvID(int, int id, int mask) {
  int code = Configured();
  if (code == UCAN_INTF_CVUDP) return 0;
  if (code == UCAN_INTF_NONE) {
    SetStatus("UCAN_SetRcvID: No interface selected !");
    return 0;
  }
  if (code == UCAN_INTF_PCAN_DONGLE || code == UCAN_INTF_PCAN_USB) {
    SetStatus("UCAN_SetRcvID: Caution, PCAN-Light does not support ID filtering !");
    return 0;
  }
  const UcanDriver* d = VendorDriver(code, "UCAN_SetRcvID: Unknown interface !", "UCAN_SetID");
  if (!d) return 0;
  char err[200] = "";
  if (d->SetFilter && d->SetFilter(id, mask, err, sizeof err)) return 1;
  if (code == UCAN_INTF_NTCAN) {
    SetStatus("UCAN_SetRcvID: Couldn't set CAN-ID.");
  } else {
    SetStatus("UCAN_SetID Error : %s .", err);
    StatusToTrace();
  }
  return 0;
}

void UCAN_ForwardToCvUdpServer(int, const CanMessage* msg) {
  CvUdpContext& link = UCAN_CvUdpLink;
  if (!msg || link.signature != CVUDP_SIGNATURE || !(link.mode & 2) || link.linkState != CVUDP_CONNECTED) return;
  // CvUDP_TransmitCan takes a non-const pointer, so it works on a copy and the caller's frame
  // stays as received.
  CanMessage copy = *msg;
  CvUDP_TransmitCan(&link, CVUDP_FL_RECEIVED, &copy);
}

int UCAN_Receive(int bus, CanMessage* msg, int callHook) {
  if (!msg) return 0;
  int code = Configured();
  uint64_t t0 = Clock_Micros();
  int got = 0;
  if (code == UCAN_INTF_CVUDP) {
    // Peek lends a pointer to the queued frame, so the frame is copied out before Pop gives the
    // entry back.
    CanMessage* entry = nullptr;
    if (CvUDP_PeekRxFrame(&UCAN_CvUdpLink, &entry)) {
      *msg = *entry;
      int32_t rate = UCAN_CvUdpLink.serverTickRate;
      if (rate > 0) msg->timestamp = uint32_t(uint64_t(msg->timestamp) * 1000u / uint64_t(rate));
      CvUDP_PopRxFrame(&UCAN_CvUdpLink);
      if (callHook && UCAN_RxHook) UCAN_RxHook(msg);
      got = 1;
    }
  } else if (IsVendor(code)) {
    const UcanDriver* d = CallableDriver(code);
    if (!d) {
      NotInitialized("UCAN_Receive", code);
    } else if (d->Receive) {
      char err[200] = "";
      int r = d->Receive(msg, err, sizeof err);
      // A negative answer is an error, 0 means that no frame is waiting and a positive one that
      // msg was filled. The first two both return 0 to the caller; only the status text tells them
      // apart.
      if (r < 0) {
        if (code == UCAN_INTF_NTCAN)
          SetStatus("UCAN_Receive failed.");
        else
          SetStatus("UCAN_Receive: %s", err);
      } else if (r > 0) {
        // NTCAN frames are stamped with this layer's clock on arrival; the other back-ends supply
        // their own stamp.
        if (code == UCAN_INTF_NTCAN) msg->timestamp = UCAN_GetTimestamp();
        if (callHook && UCAN_RxHook) UCAN_RxHook(msg);
        // Only frames from a vendor back-end are passed on to the UDP clients; frames that came in
        // over the UDP link take the other branch and so are not sent back to it.
        UCAN_ForwardToCvUdpServer(bus, msg);
        got = 1;
      }
    }
  } else {
    SetStatus("UCAN_Receive: Unknown interface !");
  }
  // The measured time includes the receive hook and the forwarding, so a slow hook also raises the
  // slow-call flag.
  WatchEnd(t0, "CAN-Receive");
  return got;
}

// Injected frames are handed out before the driver is asked. Those marked as counted skip the
// hook, as their source has already reported them and a second call would count them twice.
int UCAN_ReadBuffered(int bus, CanMessage* msg) {
  if (!msg) return 0;
  if (g_fifoRead % kFifo != g_fifoWrite % kFifo) {
    *msg = g_fifo[g_fifoRead % kFifo];
    bool counted = g_fifoCounted[g_fifoRead % kFifo];
    g_fifoRead = (g_fifoRead + 1) % kFifo;
    if (UCAN_RxHook && !counted) UCAN_RxHook(msg);
    return 1;
  }
  return UCAN_Receive(bus, msg, 1);
}

int UCAN_TxBusy(int bus) {
  if (bus != 0) return 0;
  int code = Configured();
  if (code == UCAN_INTF_CVUDP) return 0;
  // An unknown interface reports busy, so a sender that waits for a free transmitter holds its
  // frame back.
  if (!IsVendor(code)) return 1;
  const UcanDriver* d = CallableDriver(code);
  if (code == UCAN_INTF_NTCAN) {
    if (!d) NotInitialized("UCAN_TxBusy", code);
    return 0;
  }
  if (code != UCAN_INTF_KVASER || !d) return 0;
  // During the pause after a slow call the Kvaser driver is not asked and the transmitter is
  // reported as free.
  if (!UCAN_SlowCallPauseOver()) return 0;
  return d->TxBusy ? d->TxBusy() : 0;
}

// Changes the caller's message: the sent flag is set even if sending then fails, and on some
// interfaces the timestamp is replaced. The transmit hook runs only after success.
int UCAN_Transmit(int bus, CanMessage* msg) {
  if (!msg) return 0;
  if (bus != 0) {
    if (!UCAN_StatusText[0]) SetStatus("UCAN_Transmit: Illegal bus-index (%d, allowed: 0..%d) !", bus, 0);
    return 0;
  }
  msg->status |= CAN_STATUS_SENT;
  int code = Configured();
  if (code == UCAN_INTF_CVUDP) {
    // The packet carries the sending time in the link's 40 kHz ticks.
    msg->timestamp = CvUDP_GetTime(&UCAN_CvUdpLink);
    if (!CvUDP_TransmitCan(&UCAN_CvUdpLink, CVUDP_FL_TX_REQUEST, msg)) return 0;
    if (UCAN_TxHook) UCAN_TxHook(msg);
    return 1;
  }
  const UcanDriver* d = VendorDriver(code, "UCAN_Transmit: Unknown interface !", "UCAN_Transmit");
  if (!d || !d->Transmit) return 0;
  if (code == UCAN_INTF_NTCAN || code == UCAN_INTF_KVASER || code == UCAN_INTF_VECTOR)
    msg->timestamp = UCAN_GetTimestamp();
  char err[200] = "";
  uint16_t bits = 0;
  if (d->Transmit(msg, err, sizeof err, &bits)) {
    // A successful send proves that the earlier transmit faults are over, so their collected bits
    // are dropped. The PEAK codes clear just the failed bit, as UCAN_Status refreshes their whole
    // low byte.
    if (code == UCAN_INTF_NTCAN) UCAN_StatusBits &= uint16_t(~(UCAN_ST_BUS_OFF | UCAN_ST_TX_FAILED | UCAN_ST_TX_FULL));
    if (code >= 4 && code <= 6) UCAN_StatusBits &= uint16_t(~UCAN_ST_TX_FAILED);
    if (UCAN_TxHook) UCAN_TxHook(msg);
    return 1;
  }
  switch (code) {
    case UCAN_INTF_KVASER:
      if (!UCAN_StatusText[0]) SetStatus("KvaserCanTransmit: %s", err);
      bits |= UCAN_ST_TX_FAILED;
      break;
    case UCAN_INTF_VECTOR:
      if (!UCAN_StatusText[0]) SetStatus("xlCanTransmit: %s", err);
      bits |= UCAN_ST_TX_FAILED;
      break;
    case UCAN_INTF_NTCAN:
      SetStatus("UCAN_Transmit: %s", err);
      break;
    // Reached by the PEAK codes 4 to 6. A driver error is shown through the message hook once per
    // UCAN_Init, and its bit is removed before the rest is collected in UCAN_StatusBits.
    default:
      SetStatus("%s", err);
      if ((bits & UCAN_ST_DRIVER_ERROR) && !g_peakHandleWarned) {
        g_peakHandleWarned = true;
        if (UCAN_MsgHook) UCAN_MsgHook(3, UCAN_StatusText);
      }
      bits &= uint16_t(~UCAN_ST_DRIVER_ERROR);
      break;
  }
  StatusToTrace();
  UCAN_StatusBits |= bits;
  return 0;
}

// Leaves data, flags and timestamp as they were; a caller that needs them zeroed must do so
// itself.
void UCAN_ClearMessage(CanMessage* msg) {
  if (!msg) return;
  msg->id = 0;
  msg->length = 8;
  msg->status = 0;
}

// Reads one hex number with an optional "0x" or "$" and leaves the cursor on the first character
// after it. For "$1F 02" it gives 0x1F and stops at the blank, so a repeated call reads 0x02. The
// cursor also moves past blanks and a prefix when no digit follows and 0 is returned.
int UCAN_ParseHexToken(const char** cursor, uint32_t* value) {
  const char* p = *cursor;
  while (*p == ' ' || *p == '\t') ++p;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  else if (*p == '$') ++p;
  uint32_t v = 0;
  int digits = 0;
  for (;; ++p) {
    const int d = HexDigitValue(*p);
    if (d < 0) break;
    // More than eight digits push the upper ones out: "123456789" gives 0x23456789.
    v = (v << 4) | uint32_t(d);
    ++digits;
  }
  *cursor = p;
  if (value) *value = v;
  return digits > 0;
}

// Turns a text such as "tx 0x123 11 22" into a queued frame: the word is skipped, 0x123 becomes
// the id and the two bytes give length 2. Text without an identifier is ignored.
void UCAN_InjectTextFrame(const char* text) {
  if (!text) return;
  const char* p = text;
  while (*p == ' ' || *p == '\r' || *p == '\n') ++p;
  while (*p >= 'a' && *p <= 'z') {
    while (*p >= 'a' && *p <= 'z') ++p;
    while (*p == ' ') ++p;
  }
  uint32_t id = 0;
  if (!UCAN_ParseHexToken(&p, &id)) return;
  if ((g_fifoWrite + 1) % kFifo == g_fifoRead % kFifo) {
    // Full: the unread frames stay, the new one is dropped.
    LogPrintf(MSG_LEVEL_WARNING, "UCAN: text frame FIFO full, frame 0x%lX dropped !", long(id));
    return;
  }
  CanMessage& m = g_fifo[g_fifoWrite % kFifo];
  g_fifoCounted[g_fifoWrite % kFifo] = false;
  // Zeroing the slot matters because the length starts at 0 and counts the bytes read, and because
  // the slot may still hold an older frame.
  std::memset(&m, 0, sizeof m);
  m.id = id;
  // Reading ends after eight bytes or at the first token that is not hex. A larger value keeps its
  // low byte, so 0x123 is stored as 0x23.
  uint32_t byte = 0;
  while (m.length < 8 && UCAN_ParseHexToken(&p, &byte)) m.data[m.length++] = uint8_t(byte);
  g_fifoWrite = (g_fifoWrite + 1) % kFifo;
}

namespace {
// Returns 0 for a null message or a full ring, leaving the queued frames alone. The write index
// moves last, once the slot and its counted mark are filled.
int InjectFrame(const CanMessage* msg, bool counted) {
  if (!msg || (g_fifoWrite + 1) % kFifo == g_fifoRead % kFifo) return 0;
  g_fifo[g_fifoWrite % kFifo] = *msg;
  g_fifoCounted[g_fifoWrite % kFifo] = counted;
  g_fifoWrite = (g_fifoWrite + 1) % kFifo;
  return 1;
}
}  // namespace

int UCAN_InjectFrame(const CanMessage* msg) { return InjectFrame(msg, false); }
int UCAN_InjectCountedFrame(const CanMessage* msg) { return InjectFrame(msg, true); }

// Asks the driver's clock about once a second and bridges the time between with the local clock.
// With base 120000 ms taken at local time 5000, a call at 5400 returns 120400; from 6000 on it
// synchronises again.
double UCAN_QueryClock() {
  uint64_t start = Clock_Micros();
  double t = double(start / 1000u);
  double d = t - g_clockSyncMs;
  if ((d >= 0 && d < 1000) || g_slowCall) return g_clockBaseMs + d;
  int code = g_loaded;
  const UcanDriver* d8 = CallableDriver(code);
  // Only these codes can supply a driver clock, and only if their back-end has ClockMs; vendor
  // codes without one run on the local clock.
  if ((code == 4 || code == 7 || code == 8) && d8 && d8->ClockMs) {
    g_clockBaseMs = d8->ClockMs();
  } else if (code == UCAN_INTF_CVUDP) {
    if (UCAN_CvUdpLink.tickRate > 0)
      g_clockBaseMs = double(CvUDP_GetTime(&UCAN_CvUdpLink)) * 1000.0 / UCAN_CvUdpLink.tickRate;
  } else {
    g_clockBaseMs = t;
  }
  g_clockSyncMs = t;
  WatchEnd(start, "QueryClock");
  return g_clockBaseMs;
}

// 1000 ms give 40000 ticks. The step through int64_t makes the value wrap at 32 bits, since
// converting a double that is too large straight to uint32_t is undefined.
uint32_t UCAN_GetTimestamp() { return uint32_t(int64_t(UCAN_QueryClock() * 40000.0 * 0.001)); }

// More than a query: once 7 s have passed since the warning it also lowers the slow-call flag,
// which lets the driver's clock be read again.
int UCAN_SlowCallPauseOver() {
  if (!g_slowCall) return 1;
  if (Clock_Micros() - g_slowWarnMicros >= kPauseMicros) {
    g_slowCall = false;
    return 1;
  }
  return 0;
}

int UCAN_ShowDriverControlPanel(int code, int wait) {
  if (code != UCAN_INTF_VECTOR || !IsBuiltin(code)) return 0;
  return VECTOR_ShowHwConfig(wait);
}

// Returns 1 if the selected interface can be used; otherwise 0 with a reason and the menu path in
// `why`. `why` may be null, and it is emptied on success.
int UCAN_Usable(char* why, int size) {
  const int code = Configured();
  char reason[400] = "";
  if (code == UCAN_INTF_NONE) {
    StrCopyBounded(reason, "No CAN interface selected", sizeof reason);
  } else if (code != UCAN_INTF_CVUDP && !IsVendor(code)) {
    std::snprintf(reason, sizeof reason, "Unknown CAN interface selected (code %d)", code);
  } else if (!UCAN_Ready || g_loaded != code) {
    std::snprintf(reason, sizeof reason, "CAN interface \"%s\" not available%s%s",
                  CanIntf_RadioItems[CanIntf_RadioIndexOfCode(code)], g_initFailure[0] ? ": " : "", g_initFailure);
  }
  if (!reason[0]) {
    if (why && size > 0) why[0] = 0;
    return 1;
  }
  if (why && size > 0) std::snprintf(why, size_t(size), "%s: Options → CAN interface", reason);
  return 0;
}

int UCAN_ConfiguredInterface() { return Configured(); }
int UCAN_LoadedInterface() { return g_loaded; }

// The mutex is not recursive, so a thread must not lock it twice. The functions here do not take
// it themselves; callers that share the layer between threads must hold it around their calls.
void UCAN_Lock() { g_layerLock.lock(); }
void UCAN_Unlock() { g_layerLock.unlock(); }

// Returns the layer to its start state. Unloading comes before the registrations are cleared,
// because UnloadDriver still needs them, and the built-in modules are reset after that. Hooks are
// dropped too, so they must be set again; the mutex is not touched.
void UCAN_ResetModule() {
  CvUDP_Exit(&UCAN_CvUdpLink);
  for (int c = 0; c < kCodes; ++c) {
    UnloadDriver(c);
    g_drivers[c] = nullptr;
  }
  NTCAN_ResetModule();
  PEAK_ResetModule();
  KVASER_ResetModule();
  VECTOR_ResetModule();
  g_loaded = 0;
  std::memset(UCAN_BusFlags, 0, sizeof UCAN_BusFlags);
  g_firstInitDone = false;
  g_pccStarted = g_peakHandleWarned = g_netNameWarned = false;
  g_slowCall = false;
  g_slowWarnMicros = 0;
  g_clockBaseMs = g_clockSyncMs = 0;
  g_fifoWrite = g_fifoRead = 0;
  g_cvudpDropsShown = 0;
  g_initFailure[0] = 0;
  UCAN_Ready = UCAN_ChannelOpen = 0;
  UCAN_StatusText[0] = 0;
  UCAN_StatusBits = 0;
  UCAN_BusStats = {0, 0};
  UCAN_RxHook = nullptr;
  UCAN_TxHook = nullptr;
  UCAN_MsgHook = nullptr;
}
