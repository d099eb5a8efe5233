// ESD NTCAN back-end (code 2): the library "ntcan", loaded at run time.
#include <cstdio>
#include <cstring>

#include "can/can_intf_settings.h"
#include "can/ucan_vendor_abi.h"
#include "can/ucan_vendors.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "platform/dyn_lib.h"

namespace {

constexpr int32_t kInvalidHandle = 6;
constexpr int32_t kInsufficientResources = 0x5AA;
// The driver's own codes have the top bit set and so are negative as int32_t; NTCAN_ErrorText
// casts back to uint32_t before it compares them.
constexpr int32_t kTxTimeout = int32_t(0xE0000002u);
constexpr int32_t kTxError = int32_t(0xE0000004u);
constexpr int32_t kOffBus = int32_t(0xE0000005u);
constexpr int32_t kBusy = int32_t(0xE0000006u);
constexpr int32_t kWarn = int32_t(0xE0000007u);

// The slots typed void* are looked up but not called here; one needs a real function type before
// it can be used. A null slot means the entry point is absent, so callers test a slot before
// calling through it.
struct NtcanEntries {
  NtcanOpenFn canOpen;
  NtcanCloseFn canClose;
  NtcanStatusFn canStatus;
  NtcanSetBaudFn canSetBaudrate;
  NtcanGetBaudFn canGetBaudrate;
  NtcanIdAddFn canIdAdd;
  void* canIdRangeAdd;
  void* canIdDelete;
  NtcanIdRangeFn canIdRangeDelete;
  void* canGetOverlappedResult;
  NtcanTakeFn canTake;
  void* canRead;
  void* canSend;
  NtcanWriteFn canWrite;
  void* canReadEvent;
  void* canSendEvent;
};

// The single instance allows one library and one open net at a time. Pointers in e are valid only
// while lib is loaded, so both are set and cleared together.
struct NtcanState {
  void* lib;
  NtcanEntries e;
  int32_t handle;  // 0 when closed
  // NTCAN_ErrorText returns this buffer and overwrites it on the next call; SetErr therefore
  // copies the text out.
  char errText[80];
} g;

template <typename T>
void Resolve(T& slot, const char* name) {
  slot = reinterpret_cast<T>(DynLib_Symbol(g.lib, name));
}

// The order matters: closing the handle calls canClose inside the library, and the table is
// emptied before the library goes, so no pointer into unloaded code remains. With nothing loaded
// this has no effect.
void Unload() {
  NTCAN_CloseHandle();
  g.e = NtcanEntries{};
  if (g.lib) DynLib_Close(g.lib);
  g.lib = nullptr;
}

// Wrappers: 6 (invalid handle) when the entry point is missing.
int32_t Open(int32_t net, int32_t txq, int32_t rxq, int32_t txt, int32_t rxt, int32_t* h) {
  return g.e.canOpen ? g.e.canOpen(net, 0, txq, rxq, txt, rxt, h) : kInvalidHandle;
}

// Loads the library and tests the net; 0 with the NTCAN code in *error, or,
// when the library itself is missing or lacks an entry point, its reason in why.
int LoadNet(int32_t net, int32_t* error, char* why, int whySize) {
  *error = kInvalidHandle;
  // DrvLoad picks its message by this first byte, so it must stay 0 unless UCAN_LoadFailure writes
  // a reason.
  why[0] = 0;
  Unload();
  g.lib = DynLib_Open("ntcan");
  if (!g.lib) {
    UCAN_LoadFailure("ntcan", nullptr, why, whySize);
    return 0;
  }
  Resolve(g.e.canOpen, "canOpen");
  Resolve(g.e.canClose, "canClose");
  Resolve(g.e.canStatus, "canStatus");
  Resolve(g.e.canSetBaudrate, "canSetBaudrate");
  Resolve(g.e.canGetBaudrate, "canGetBaudrate");
  Resolve(g.e.canIdAdd, "canIdAdd");
  Resolve(g.e.canIdRangeAdd, "canIdRangeAdd");
  Resolve(g.e.canIdDelete, "canIdDelete");
  Resolve(g.e.canIdRangeDelete, "canIdRangeDelete");
  Resolve(g.e.canGetOverlappedResult, "canGetOverlappedResult");
  Resolve(g.e.canTake, "canTake");
  Resolve(g.e.canRead, "canRead");
  Resolve(g.e.canSend, "canSend");
  Resolve(g.e.canWrite, "canWrite");
  Resolve(g.e.canReadEvent, "canReadEvent");
  Resolve(g.e.canSendEvent, "canSendEvent");
  // Only these three entry points are required. A library without canWrite, for example, still
  // loads, and DrvTransmit then reports code 6.
  if (g.e.canOpen && g.e.canClose && g.e.canStatus) {
    // The trial open uses a local handle and closes it at once, so g.handle stays 0 and DrvOpen
    // does the lasting open. The status answer is not evaluated.
    int32_t h = 0;
    *error = g.e.canOpen(net, 0, 2, 2, 1000, 1000, &h);
    if (*error == 0) {
      NtcanStatus st{};
      g.e.canStatus(h, &st);
      g.e.canClose(h);
      return 1;
    }
  } else {
    UCAN_LoadFailure("ntcan", !g.e.canOpen ? "canOpen" : !g.e.canClose ? "canClose" : "canStatus", why, whySize);
  }
  // Unload at the start has already closed any handle, so only the table and the library are left
  // to release.
  g.e = NtcanEntries{};
  DynLib_Close(g.lib);
  g.lib = nullptr;
  return 0;
}

void SetErr(char* err, int size, int32_t code) { StrCopyBounded(err, NTCAN_ErrorText(code), size); }

// A failed trial open gives the code as text, for instance NTCAN_NET_NOT_FOUND(0x00000002) for
// code 2; a library or entry-point failure gives the reason from LoadNet instead.
int DrvLoad(char* err, int size) {
  int32_t code = kInvalidHandle;
  char why[200];
  if (LoadNet(UCAN_Settings.ntcanNetNumber, &code, why, sizeof why)) return 1;
  if (why[0])
    std::snprintf(err, size_t(size), "UCAN_Init: NTCAN driver not loaded ! (%s)", why);
  else
    SetErr(err, size, code);
  return 0;
}

void DrvUnload() { Unload(); }

// An open handle is kept as it is, so a changed net number takes effect only after a close. The
// bit rate argument is ignored; DrvSetBaud sets the rate on the open handle.
int DrvOpen(int, int, char* err, int size) {
  if (g.handle) return 1;
  int32_t h = 0;
  int32_t r = Open(UCAN_Settings.ntcanNetNumber, 50, 50, 500, 100, &h);
  if (r == 0) {
    g.handle = h;
    return 1;
  }
  g.handle = 0;
  SetErr(err, size, r);
  return 0;
}

// The 0 returned here is also what DrvReceive gives when no frame is waiting; the text in err
// tells the two apart.
int NoHandle(char* err, int size) {
  StrCopyBounded(err, "NTCAN not initialized !", size);
  return 0;
}

int DrvSetBaud(int kbitrate, int, char* err, int size) {
  if (!g.handle) return NoHandle(err, size);
  int code = UCAN_NtcanBaudCode(kbitrate);
  // A missing entry point is treated like a driver answer of 6, so one error path serves both
  // cases.
  int32_t r = g.e.canSetBaudrate ? g.e.canSetBaudrate(g.handle, uint32_t(code)) : kInvalidHandle;
  if (r == 0) return 1;
  SetErr(err, size, r);
  return 0;
}

// The fd output is cleared even on failure, while kbitrate is written only on success.
int DrvGetBaud(int* kbitrate, int* fd, char* err, int size) {
  *fd = 0;
  if (!g.handle) return NoHandle(err, size);
  uint32_t code = 0;
  int32_t r = g.e.canGetBaudrate ? g.e.canGetBaudrate(g.handle, &code) : kInvalidHandle;
  if (r) {
    SetErr(err, size, r);
    return 0;
  }
  int kbit = UCAN_NtcanBaudFromCode(int(code));
  // The driver call succeeded but its code has no known rate, so there is no NTCAN error to name
  // and the raw code is shown instead.
  if (kbit < 0) {
    std::snprintf(err, size_t(size), "UCAN: unknown Baud-Code (0x%04X)", unsigned(code));
    return 0;
  }
  *kbitrate = kbit;
  return 1;
}

int DrvIsOpen() { return g.lib && g.handle != 0; }
int DrvStatus() { return UCAN_StatusBits; }
int DrvReset() { return 0; }

// Deletes the range 0..2047, then adds each accepted identifier; an add that
// finds no resources is tried once more after 100 ms.
int DrvSetFilter(int id, int mask, char* err, int size) {
  if (!g.handle) return NoHandle(err, size);
  // The old identifiers are removed first because canIdAdd only adds; otherwise the new filter
  // would widen the previous one.
  if (g.e.canIdRangeDelete) g.e.canIdRangeDelete(g.handle, 0, 0x7FF);
  int ok = 1;
  for (int i = 0; i < 2048; ++i) {
    // A 1 in mask means the bit must equal that of id. With id 0x120 and mask 0x7F0, the
    // identifiers 0x120 to 0x12F pass, which makes 16 adds; mask 0 passes all 2048.
    if (((i ^ id) & mask) != 0) continue;
    int32_t r = g.e.canIdAdd ? g.e.canIdAdd(g.handle, i) : kInvalidHandle;
    if (r == kInsufficientResources) {
      // The wait applies to each identifier that lacks resources, so a full range could block for
      // about 205 seconds. A failed second try sets the result to 0, but the loop goes on and the
      // identifiers already added stay enabled.
      Clock_SleepMs(100);
      if ((g.e.canIdAdd ? g.e.canIdAdd(g.handle, i) : kInvalidHandle) != 0) ok = 0;
    }
  }
  return ok;
}

// Returns 1 for a frame, 0 for none and -1 for a driver error.
int DrvReceive(CanMessage* m, char* err, int size) {
  if (!g.handle) return NoHandle(err, size);
  NtcanMsg f{};
  // The count goes in as the room in f, one frame, and comes back as the number of frames taken.
  int32_t count = 1;
  int32_t r = g.e.canTake ? g.e.canTake(g.handle, &f, &count) : kInvalidHandle;
  if (r) {
    SetErr(err, size, r);
    return -1;
  }
  if (count < 1) return 0;
  m->id = uint32_t(f.id);
  // The length is capped at 8, the number of data bytes copied below.
  m->length = f.length > 8 ? 8 : f.length;
  std::memcpy(m->data, f.data, 8);
  return 1;
}

int DrvTxBusy() { return 0; }

int DrvTransmit(CanMessage* m, char* err, int size, uint16_t* bits) {
  if (!g.handle) return NoHandle(err, size);
  NtcanMsg f{};
  f.id = int32_t(m->id);
  f.length = m->length;
  std::memcpy(f.data, m->data, 8);
  int32_t count = 1;
  int32_t r = g.e.canWrite ? g.e.canWrite(g.handle, &f, &count, nullptr) : kInvalidHandle;
  if (r == 0) return 1;
  SetErr(err, size, r);
  // Bits are only added to the caller's word, never cleared. Codes not listed here, such as 6, are
  // reported by text alone.
  if (r == kTxTimeout || r == kTxError) *bits |= UCAN_ST_TX_FAILED;
  if (r == kOffBus) *bits |= UCAN_ST_BUS_OFF;
  if (r == kBusy) *bits |= UCAN_ST_TX_FULL;
  if (r == kWarn) *bits |= UCAN_ST_ERROR_WARNING;
  return 0;
}

}  // namespace

// The initialisers follow the field order of UcanDriver. The final null is the place where the
// PEAK drivers supply DrvClockMs. A const object has internal linkage by default, so extern is
// needed to make it visible to other files.
extern const UcanDriver UCAN_NtcanDriver = {"NTCAN", DrvLoad, DrvUnload, DrvOpen, DrvSetBaud, DrvGetBaud,
                                            DrvIsOpen, DrvStatus, DrvReset, DrvSetFilter, DrvReceive, DrvTxBusy,
                                            DrvTransmit, nullptr};

const char* NTCAN_ErrorText(int32_t code) {
  static const struct {
    uint32_t code;
    const char* name;
  } kNames[] = {{0, "NTCAN_SUCCESS"},
                {0xE0000001u, "NTCAN_RX_TIMEOUT"},
                {0xE0000002u, "NTCAN_TX_TIMEOUT"},
                {0xE0000004u, "NTCAN_TX_ERROR"},
                {0xE0000005u, "NTCAN_CONTR_OFF_BUS"},
                {0xE0000006u, "NTCAN_CONTR_BUSY"},
                {0xE0000007u, "NTCAN_CONTR_WARN"},
                {0xE0000009u, "NTCAN_NO_ID_ENABLED"},
                {0xE000000Au, "NTCAN_ID_ALREADY_ENABLED"},
                {0xE000000Bu, "NTCAN_ID_NOT_ENABLED"},
                {0xE000000Du, "NTCAN_INVALID_FIRMWARE"},
                {0xE000000Eu, "NTCAN_MESSAGE_LOST"},
                {0x57, "NTCAN_INVALID_PARAMETER"},
                {6, "NTCAN_INVALID_HANDLE"},
                {0x3E4, "NTCAN_IO_INCOMPLETE"},
                {0x3E5, "NTCAN_IO_PENDING"},
                {2, "NTCAN_NET_NOT_FOUND"},
                {0xE000000Fu, "NTCAN_INVALID_HARDWARE"},
                {0x5AA, "NTCAN_INSUFFICIENT_RESOURCES"}};
  const char* name = "NTCAN_UNKNOWN";
  // A code without an entry keeps the default name but still shows its value: 0xE0000003 becomes
  // NTCAN_UNKNOWN(0xe0000003).
  for (const auto& n : kNames)
    if (n.code == uint32_t(code)) name = n.name;
  std::snprintf(g.errText, sizeof g.errText, "%s(0x%08lx)", name, static_cast<unsigned long>(uint32_t(code)));
  return g.errText;
}

// The handle is forgotten even if canClose is missing or fails, so a second call does nothing and
// DrvOpen can open again. The library stays loaded.
void NTCAN_CloseHandle() {
  if (g.handle && g.e.canClose) g.e.canClose(g.handle);
  g.handle = 0;
}

void NTCAN_ResetModule() {
  // Must come before the wipe, which would otherwise lose the handle and the library pointer
  // without releasing them.
  Unload();
  g = NtcanState{};
}
