// Stand-in CANLIB library; LACK_ENTRY leaves out canReadTimer (required).
#include "can/ucan_vendor_abi.h"
#include "standin_common.h"

using namespace standin;

// Answers CANLIB calls from state the test scripts: set-up and send entries write their name and
// arguments to the shared log, read-outs come from named values with defaults, and canRead takes
// frames off the shared queue in the order they were pushed. Log, values and queue belong to the
// whole library, so a handle has no state of its own, and what one test leaves stays until
// Standin_Reset. Entries made by NOOP take no parameters: they log the bare name, write to no
// buffer of the caller and return 0.
#define NOOP(name) STANDIN_EXPORT int32_t name() { Rec(#name); return 0; }

STANDIN_EXPORT void canInitializeLibrary() { Rec("canInitializeLibrary()"); }
STANDIN_EXPORT int32_t canClose(int32_t h) { Rec("canClose(%d)", h); return 0; }
STANDIN_EXPORT int32_t canUnloadLibrary() { Rec("canUnloadLibrary()"); return 0; }
STANDIN_EXPORT int32_t canBusOn(int32_t h) { Rec("canBusOn(%d)", h); return 0; }
NOOP(canBusOff)
STANDIN_EXPORT int32_t canResetBus(int32_t h) { Rec("canResetBus(%d)", h); return 0; }
STANDIN_EXPORT int32_t canSetBusParams(int32_t h, int32_t f, uint32_t t1, uint32_t t2, uint32_t sjw, uint32_t n,
                                       uint32_t sync) {
  Rec("canSetBusParams(%d,%d,%u,%u,%u,%u,%u)", h, f, t1, t2, sjw, n, sync);
  return 0;
}
STANDIN_EXPORT int32_t canGetBusParams(int32_t, int32_t* f, uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) {
  *f = int32_t(Val("freq", 500000));
  return 0;
}
STANDIN_EXPORT int32_t canSetBusParamsFd(int32_t h, int32_t f, uint32_t t1, uint32_t t2, uint32_t sjw) {
  Rec("canSetBusParamsFd(%d,%d,%u,%u,%u)", h, f, t1, t2, sjw);
  return int32_t(Val("fdAnswer", 0));
}
STANDIN_EXPORT int32_t canGetBusParamsFd(int32_t, int32_t* f, uint32_t*, uint32_t*, uint32_t*) {
  *f = int32_t(Val("fdFreq", 2000000));
  return 0;
}
STANDIN_EXPORT int32_t canSetBusOutputControl(int32_t h, uint32_t t) {
  Rec("canSetBusOutputControl(%d,%u)", h, t);
  return 0;
}
NOOP(canGetBusOutputControl)
NOOP(canAccept)
STANDIN_EXPORT int32_t canSetAcceptanceFilter(int32_t h, uint32_t code, uint32_t mask, int32_t ext) {
  Rec("canSetAcceptanceFilter(%d,0x%X,0x%X,%d)", h, code, mask, ext);
  return 0;
}
STANDIN_EXPORT int32_t canReadStatus(int32_t, uint32_t* flags) {
  *flags = uint32_t(Val("statusFlags", 0));
  return 0;
}
NOOP(canReadErrorCounters)
STANDIN_EXPORT int32_t canWrite(int32_t h, int32_t id, void* data, uint32_t len, uint32_t flags) {
  Rec("canWrite(%d,0x%X,%u,0x%X,%02X)", h, unsigned(id), len, flags, static_cast<uint8_t*>(data)[0]);
  return 0;
}
STANDIN_EXPORT int32_t canWriteWait(int32_t h, int32_t id, void* data, uint32_t len, uint32_t flags, uint32_t t) {
  // The first data byte is logged whatever len says, so even a frame of length 0 needs one
  // readable byte. writeAnswer is looked up here and not in canWrite, so just the waiting send can
  // be made to fail.
  Rec("canWriteWait(%d,0x%X,%u,0x%X,%02X,%u)", h, unsigned(id), len, flags, static_cast<uint8_t*>(data)[0], t);
  return int32_t(Val("writeAnswer", 0));
}
NOOP(canWriteSync)
// Writes as many data bytes as the frame has, up to 64, as the library does for FD frames.
STANDIN_EXPORT int32_t canRead(int32_t, int32_t* id, void* data, uint32_t* len, uint32_t* flags, uint32_t* time) {
  // -2 is CANLIB's status for no message; the caller's variables keep their old contents.
  if (Queue().empty()) return -2;
  StandinFrame f = Queue().front();
  Queue().pop_front();
  *id = int32_t(f.id);
  // A length of 3 still copies 8 bytes, a length of 12 copies 12. The length is not clipped, so a
  // queued frame may state 64 at most.
  std::memcpy(data, f.data, f.length > 8 ? f.length : 8);
  *len = f.length;
  *flags = f.flags;
  *time = uint32_t(f.time);
  return 0;
}
NOOP(canReadWait)
NOOP(canReadSpecific)
NOOP(canReadSync)
NOOP(canReadSyncSpecific)
NOOP(canReadSpecificSkip)
NOOP(canSetNotify)
NOOP(canTranslateBaud)
STANDIN_EXPORT int32_t canGetErrorText(int32_t code, char* text, uint32_t size) {
  if (code != -1) return -1;
  std::snprintf(text, size, "Error in parameter");
  return 0;
}
NOOP(canGetVersion)
STANDIN_EXPORT uint32_t canGetVersionEx(uint32_t item) { return item == 2 ? 0x00050A00u : 0; }
STANDIN_EXPORT int32_t canIoCtl(int32_t, uint32_t func, void* buf, uint32_t) {
  // Function 9 fills buf with the four bytes of txLevel; another function also returns 0 but
  // leaves buf as it was.
  if (func == 9) {
    uint32_t level = uint32_t(Val("txLevel", 0));
    std::memcpy(buf, &level, 4);
  }
  return 0;
}
#ifndef LACK_ENTRY
// The device time stands still between calls until the test sets another timer value.
STANDIN_EXPORT uint32_t canReadTimer(int32_t) { return uint32_t(Val("timer", 0)); }
#endif
STANDIN_EXPORT int32_t canOpenChannel(int32_t ch, int32_t flags) {
  Rec("canOpenChannel(%d,0x%X)", ch, unsigned(flags));
  // The handle is 3 for whichever channel is opened, so later log lines show 3 and not the channel
  // number.
  return 3;
}
STANDIN_EXPORT int32_t canGetNumberOfChannels(int32_t* n) {
  *n = 2;
  return 0;
}
STANDIN_EXPORT int32_t canGetChannelData(int32_t ch, int32_t item, void* buf, uint32_t size) {
  Rec("canGetChannelData(%d,%d,%u)", ch, item, size);
  std::snprintf(static_cast<char*>(buf), size, "Stand-in Leaf");
  return 0;
}
