// Heartbeat producer.
#include "canopen/nmt.h"

namespace {
uint16_t* g_producerTime = nullptr;  // 0x1017, ms
// Interval in Cop_Now() units, ten to the millisecond.
uint32_t g_period = 0;
uint32_t g_lastHeartbeat = 0;
}  // namespace

tCopKernel HbpAddInstance(uint8_t) {
  g_producerTime = static_cast<uint16_t*>(ObdFindObjectData(0x1017, 0));
  if (!g_producerTime) Cop_SoftCheck("HbpAddInstance(): object 0x1017 does not exist!\n");
  g_period = 0;
  g_lastHeartbeat = 0;
  return kCopSuccessful;
}

// Starts the heartbeat at boot-up if 0x1017 is not zero. Life guarding that is already active
// takes precedence; plain node guarding is replaced.
tCopKernel HbpNmtEvent(uint8_t event) {
  if (event != kNmtEvBootup) return kCopSuccessful;
  if (!g_producerTime) {
    Cop_SoftCheck("HbpNmtEvent(): object 0x1017 not available!\n");
    return kCopSuccessful;
  }
  uint8_t protocol = NmtGetErrCtrlProtocol();
  if (protocol == kNmtErrCtrlLifeGuarding || protocol == kNmtErrCtrlHeartbeat || *g_producerTime == 0)
    return kCopSuccessful;
  // Nine tenths of the configured time when heartbeat starts at boot-up.
  g_period = uint32_t(*g_producerTime) * 9u;
  // The interval starts here, so HbpProcess sends its first heartbeat one period after boot-up.
  g_lastHeartbeat = Cop_Now();
  return NmtSetErrCtrlProtocol(kNmtErrCtrlHeartbeat);
}

tCopKernel HbpCbConfigHeartbeat(ObdCbParam* p) {
  if (p->index != 0x1017) {
    Cop_SoftCheck("HbpCbConfigHeartbeat(): was called with wrong Index!\n");
    return kCopSuccessful;
  }
  if (p->event != kObdEvPreWrite && p->event != kObdEvPostWrite) return kCopSuccessful;
  if (!p->data) {
    Cop_SoftCheck("HbpCbConfigHeartbeat(): Pointer to data is set to zero!\n");
    return kCopSuccessful;
  }
  if (p->event == kObdEvPreWrite) {
    // Heartbeat and life guarding exclude each other; writing 0 is still allowed, as it starts
    // nothing.
    if (*static_cast<const uint16_t*>(p->data) != 0 && NmtGetErrCtrlProtocol() == kNmtErrCtrlLifeGuarding) {
      p->abortCode = kSdoAbortNoAccess;
      return kCopNmtLifeguardVsHeartbeat;
    }
    return kCopSuccessful;
  }
  if (!g_producerTime) {
    Cop_SoftCheck("HbpCbConfigHeartbeat(): object 0x1017 not available!\n");
    return kCopSuccessful;
  }
  const uint8_t protocol = NmtGetErrCtrlProtocol();
  // Time 0 ends the heartbeat and falls back to node guarding; another protocol is left alone.
  if (*g_producerTime == 0) {
    if (protocol == kNmtErrCtrlHeartbeat) return NmtSetErrCtrlProtocol(kNmtErrCtrlGuarding);
    return kCopSuccessful;
  }
  // 1000 ms becomes 10000 units. g_lastHeartbeat is kept, so the new period counts from the last
  // heartbeat.
  g_period = uint32_t(*g_producerTime) * 10u;
  if (protocol != kNmtErrCtrlHeartbeat) return NmtSetErrCtrlProtocol(kNmtErrCtrlHeartbeat);
  return kCopSuccessful;
}

// Must be called regularly: it sends at most one heartbeat per call, and a late call delays the
// following ones too, since the next interval counts from now.
tCopKernel HbpProcess() {
  if (NmtGetErrCtrlProtocol() != kNmtErrCtrlHeartbeat) return kCopSuccessful;
  const uint32_t now = Cop_Now();
  // The 32-bit clock wraps: every interval is an unsigned 32-bit difference.
  if (uint32_t(now - g_lastHeartbeat) < g_period) return kCopSuccessful;
  g_lastHeartbeat = now;
  // The toggle argument has no effect on a heartbeat, which carries the bare state.
  return NmtUpdateErrCtrlData(0);
}

void HbpResetModule() {
  g_producerTime = nullptr;
  g_period = g_lastHeartbeat = 0;
}
