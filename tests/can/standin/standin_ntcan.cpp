// Stand-in NTCAN library; LACK_ENTRY leaves out canStatus.
#include "can/ucan_vendor_abi.h"
#include "standin_common.h"

using namespace standin;

// Models the NTCAN entries on shared scripted state: canSetBaudrate stores a code that
// canGetBaudrate reads back, canIdAdd keeps a tally in place of a log line for each identifier,
// and canTake hands out one queued frame per call. The test can preset the answers to open,
// set-rate and write; an open gives handle 42 even when its answer is a failure.
STANDIN_EXPORT int32_t canOpen(int32_t net, uint32_t flags, int32_t txq, int32_t rxq, int32_t txt, int32_t rxt,
                               int32_t* handle) {
  Rec("canOpen(%d,%u,%d,%d,%d,%d)", net, flags, txq, rxq, txt, rxt);
  *handle = 42;
  return int32_t(Val("openAnswer", 0));
}
STANDIN_EXPORT int32_t canClose(int32_t h) { Rec("canClose(%d)", h); return 0; }
#ifndef LACK_ENTRY
STANDIN_EXPORT int32_t canStatus(int32_t h, NtcanStatus* s) {
  Rec("canStatus(%d)", h);
  std::memset(s, 0, sizeof *s);
  return 0;
}
#endif
STANDIN_EXPORT int32_t canSetBaudrate(int32_t h, uint32_t code) {
  Rec("canSetBaudrate(%d,%u)", h, code);
  // Stored before the answer is looked up, so canGetBaudrate reports the new code even after a
  // refused set.
  SetVal("baud", code);
  return int32_t(Val("setBaudAnswer", 0));
}
STANDIN_EXPORT int32_t canGetBaudrate(int32_t h, uint32_t* code) {
  Rec("canGetBaudrate(%d)", h);
  *code = uint32_t(Val("baud", 0));
  return 0;
}
STANDIN_EXPORT int32_t canIdAdd(int32_t, int32_t id) {
  SetVal("idAdds", Val("idAdds", 0) + 1);
  // idLow keeps the first id and idHigh the latest, so they bound the range if ids come in rising
  // order: adding 0, 1, 2 leaves idAdds 3, idLow 0, idHigh 2.
  if (Val("idLow", -1) < 0) SetVal("idLow", id);
  SetVal("idHigh", id);
  // busyGiven limits the refusal to one: a retry of busyId succeeds and counts in idAdds again.
  if (id == Val("busyId", -1) && !Val("busyGiven", 0)) {
    SetVal("busyGiven", 1);
    Rec("canIdAdd(%d) busy", id);
    return 0x5AA;
  }
  return 0;
}
STANDIN_EXPORT int32_t canIdRangeAdd() { Rec("canIdRangeAdd"); return 0; }
STANDIN_EXPORT int32_t canIdDelete() { Rec("canIdDelete"); return 0; }
STANDIN_EXPORT int32_t canIdRangeDelete(int32_t h, int32_t from, int32_t to) {
  Rec("canIdRangeDelete(%d,%d,%d)", h, from, to);
  return 0;
}
STANDIN_EXPORT int32_t canGetOverlappedResult() { Rec("canGetOverlappedResult"); return 0; }
STANDIN_EXPORT int32_t canTake(int32_t, NtcanMsg* m, int32_t* count) {
  if (Queue().empty()) {
    *count = 0;
    return 0;
  }
  StandinFrame f = Queue().front();
  Queue().pop_front();
  m->id = int32_t(f.id);
  m->length = uint8_t(f.length);
  std::memcpy(m->data, f.data, 8);
  *count = 1;
  return 0;
}
STANDIN_EXPORT int32_t canRead() { Rec("canRead"); return 0; }
STANDIN_EXPORT int32_t canSend() { Rec("canSend"); return 0; }
STANDIN_EXPORT int32_t canWrite(int32_t h, NtcanMsg* m, int32_t* count, void* ovl) {
  Rec("canWrite(%d,0x%X,%d,%02X,%d,%s)", h, unsigned(m->id), m->length, m->data[0], *count, ovl ? "ovl" : "null");
  return int32_t(Val("writeAnswer", 0));
}
STANDIN_EXPORT int32_t canReadEvent() { Rec("canReadEvent"); return 0; }
STANDIN_EXPORT int32_t canSendEvent() { Rec("canSendEvent"); return 0; }
