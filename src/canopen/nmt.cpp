// NMT state machine, error-control COB and the NMT slave with node guarding.
#include "canopen/nmt.h"

#include "base/msg_log.h"

namespace {

// The toggle flag sits at bit 7, its place in the guarding reply, so it can be combined with the
// state unshifted.
constexpr uint8_t kGuardStarted = 0x01, kGuardReplyPending = 0x02, kGuardToggle = 0x80;

tNmtEventFunction g_eventFunction = nullptr;
tCopErrorCallback g_errorCallback = nullptr;
// Tells what g_errCtrlCob currently is: boot-up, guarding and heartbeat share that one message.
uint8_t g_protocol = kNmtErrCtrlNone;
CobParam g_errCtrlCob{};

// NMT slave.
CobParam g_nmtCob{};
uint16_t* g_guardTime = nullptr;    // 0x100C, ms
uint8_t* g_lifeTimeFactor = nullptr;  // 0x100D
uint32_t g_guardPeriod = 0;
uint32_t g_lastGuarding = 0;
// Guard periods that have passed without a request since the last one.
uint8_t g_lostCount = 0;
uint8_t g_guardFlags = 0;
tNmtLgsCallback g_lgsCallback = nullptr;

// Boot-up and heartbeat are sent by the node on its own, while a guarding reply waits for a remote
// request.
uint8_t CobTypeOf(uint8_t protocol) {
  switch (protocol) {
    case kNmtErrCtrlBootup: return uint8_t(kCobSync | kCobBootup | kCobTypeSend);
    case kNmtErrCtrlGuarding:
    case kNmtErrCtrlLifeGuarding: return kCobTypeRtrOnly;
    default: return kCobTypeSend;
  }
}

void Lgs(uint8_t event) {
  if (g_lgsCallback) g_lgsCallback(event);
}

// Yields 0 or 0x80, the two values NmtUpdateErrCtrlData accepts.
uint8_t Toggle() { return g_guardFlags & kGuardToggle; }

// The slave's switch to a guarding protocol: callback, fresh toggle, reply.
void SwitchToGuarding(uint8_t protocol) {
  // The protocol comes first because it creates the message to which the callback is attached.
  tCopKernel r = NmtSetErrCtrlProtocol(protocol);
  if (r == kCopSuccessful) r = NmtSetErrCtrlCallback(NmtsCbErrorControll);
  if (r) {
    Cop_SoftCheck("NmtsCbConfigLifeGuarding(): COB object could not be defined!\n");
    return;
  }
  NmtUpdateErrCtrlData(Toggle());
}

}  // namespace

void NmtInit(tNmtEventFunction eventFunction, tCopErrorCallback errorCallback) {
  g_eventFunction = eventFunction;
  g_errorCallback = errorCallback;
  g_protocol = kNmtErrCtrlNone;
  CobInitParam(&g_errCtrlCob);
}

// The state is stored before the event function runs, so handlers that call ObdGetNmtState see the
// new one. A handler's error is reported and returned, but the state stays changed.
tCopKernel NmtChangeState(uint8_t event, uint8_t, uint8_t newState) {
  // Repeating a state does nothing, except for the initialisation state: the reset sequence passes
  // several events in that same state.
  if (newState != kNmtStateInit && newState == ObdGetNmtState()) return kCopSuccessful;
  ObdSetNmtState(newState);
  tCopKernel r = g_eventFunction ? g_eventFunction(event) : tCopKernel(kCopSuccessful);
  if (r && g_errorCallback) {
    NmtStateErrorRecord record{newState, event, r};
    g_errorCallback(&record, kCopNmtStateError);
  }
  return r;
}

tCopKernel NmtExecCommand(uint8_t command) {
  // The reset sequence in order; a command enters it at its own depth. Connect runs all five
  // events, reset node the last four, reset communication the last three, and then the node goes
  // pre-operational.
  static constexpr uint8_t kConnect[] = {kNmtEvInitialisation, kNmtEvResetApplication, kNmtEvResetCommBegin,
                                         kNmtEvResetCommunication, kNmtEvBootup};
  const uint8_t state = ObdGetNmtState();
  int first = -1;
  switch (command) {
    case kNmtCmdConnect: first = 0; break;
    case kNmtCmdResetNode: first = 1; break;
    case kNmtCmdResetComm: first = 2; break;
    case kNmtCmdPreOperational:
      NmtChangeState(kNmtEvEnterPreOperational, state, kNmtStatePreOperational);
      return kCopSuccessful;
    case kNmtCmdStart:
      if (state == kNmtStateInit)
        Cop_SoftCheck("NmtExecCommand() state OPERATIONAL can not be set from state INITIALISATION!\n");
      NmtChangeState(kNmtEvEnterOperational, state, kNmtStateOperational);
      return kCopSuccessful;
    case kNmtCmdStop:
      if (state == kNmtStateInit)
        Cop_SoftCheck("NmtExecCommand() state STOPPED can not be set from state INITIALISATION!\n");
      NmtChangeState(kNmtEvEnterStopped, state, kNmtStateStopped);
      return kCopSuccessful;
    default:
      return kCopSuccessful;
  }
  // Removes the old error-control message first. During the sequence NmtsNmtEvent sets up boot-up
  // at kNmtEvResetCommBegin and a guarding protocol at kNmtEvBootup.
  NmtSetErrCtrlProtocol(kNmtErrCtrlNone);
  for (int i = first; i < int(sizeof kConnect); ++i) NmtChangeState(kConnect[i], ObdGetNmtState(), kNmtStateInit);
  NmtChangeState(kNmtEvEnterPreOperational, kNmtStateInit, kNmtStatePreOperational);
  return kCopSuccessful;
}

uint8_t NmtGetErrCtrlProtocol() { return g_protocol; }

// Replaces the error-control message by one of the new protocol's type, under 0x700 plus the node
// id: 0x705 for node 5. kNmtErrCtrlNone just removes it. The new message has no callback until
// NmtSetErrCtrlCallback is called.
tCopKernel NmtSetErrCtrlProtocol(uint8_t protocol) {
  const uint8_t old = g_protocol;
  CobRelease(&g_errCtrlCob);
  if (protocol != kNmtErrCtrlNone) {
    tCopKernel r =
        CobDefineAs(&g_errCtrlCob, uint16_t(0x700 + ObdGetNodeId()), CobTypeOf(protocol), 1, nullptr, nullptr);
    if (r) {
      trace("Error adding COB for error control");
      return r;
    }
  }
  g_protocol = protocol;
  // A reply still pending belonged to the message just released.
  g_guardFlags = uint8_t(g_guardFlags & ~kGuardReplyPending);
  // Reached when the producer time is set to 0 while the heartbeat runs. Guarding then needs its
  // callback and a first reply with toggle 0, which no caller supplies on this path.
  if (old == kNmtErrCtrlHeartbeat && protocol == kNmtErrCtrlGuarding) {
    g_guardFlags = uint8_t(g_guardFlags & ~kGuardToggle);
    NmtSetErrCtrlCallback(NmtsCbErrorControll);
    NmtUpdateErrCtrlData(0);
  }
  return kCopSuccessful;
}

// Needs an existing message, so it has to follow a successful NmtSetErrCtrlProtocol.
tCopKernel NmtSetErrCtrlCallback(tCobCallback callback) {
  if (g_errCtrlCob.handle == kCobNoHandle) return kCopCobIllegalHdl;
  g_errCtrlCob.callback = callback;
  return CobSetParam(&g_errCtrlCob);
}

// Loads the node state into the error-control message and hands it to CobSend: a heartbeat goes
// out, a guarding reply is renewed.
tCopKernel NmtUpdateErrCtrlData(uint8_t toggle) {
  if (g_protocol == kNmtErrCtrlNone) {
    Cop_SoftCheck("NmtUpdateErrCtrlData(): no error controlling protocoll is activated!\n");
    return kCopSuccessful;
  }
  if (g_protocol == kNmtErrCtrlBootup) {
    Cop_SoftCheck("NmtUpdateErrCtrlData(): is not allowed to call with protocoll = bootup!\n");
    return kCopSuccessful;
  }
  if (toggle != 0 && toggle != 0x80) {
    Cop_SoftCheck("NmtUpdateErrCtrlData(): wrong value for bToggleFlag_p!\n");
    return kCopSuccessful;
  }
  if (!g_errCtrlCob.data) return kCopCobIllegalHdl;
  const uint8_t state = ObdGetNmtState();
  // State 0x05 with toggle 0x80 gives 0x85 for guarding, but plain 0x05 for a heartbeat.
  g_errCtrlCob.data[0] = g_protocol == kNmtErrCtrlHeartbeat ? state : uint8_t(toggle | state);
  tCopKernel r = CobSend(g_errCtrlCob.handle, 1);
  // A guarding reply only updates the remote answer; NmtsProcess updates it again.
  if (r == kCopCdrvBusy) {
    // A busy driver is no error to the caller; the flag lets NmtsProcess repeat the update for the
    // guarding protocols.
    g_guardFlags |= kGuardReplyPending;
    return kCopSuccessful;
  }
  g_guardFlags = uint8_t(g_guardFlags & ~kGuardReplyPending);
  return r;
}

// Works while the boot-up protocol is active, that is after kNmtEvResetCommBegin and before
// NmtsNmtEvent handles kNmtEvBootup. The single data byte 0 is what marks the frame as a boot-up
// message.
tCopKernel NmtTriggerBootup() {
  if (g_protocol != kNmtErrCtrlBootup) {
    Cop_SoftCheck("NmtTriggerBootup(): error controlling protocoll bootup should be activated!\n");
    return kCopNmtBootupNotPossible;
  }
  if (!g_errCtrlCob.data) return kCopCobIllegalHdl;
  g_errCtrlCob.data[0] = 0;
  return CobSend(g_errCtrlCob.handle, 1);
}

tCopKernel NmtsAddInstance(tNmtLgsCallback callback) {
  g_lgsCallback = callback;
  CobInitParam(&g_nmtCob);
  g_guardTime = static_cast<uint16_t*>(ObdFindObjectData(0x100C, 0));
  g_lifeTimeFactor = static_cast<uint8_t*>(ObdFindObjectData(0x100D, 0));
  // Missing objects are reported but not fatal: boot-up then chooses plain node guarding.
  if (!g_guardTime || !g_lifeTimeFactor)
    Cop_SoftCheck("NmtsAddInstance(): object 0x100C and/or 0x100D does not exist!\n");
  g_guardPeriod = 0;
  g_lastGuarding = 0;
  g_lostCount = 0;
  g_guardFlags = 0;
  return kCopSuccessful;
}

void NmtsSetLgsCallback(tNmtLgsCallback callback) { g_lgsCallback = callback; }

tCopKernel NmtsNmtEvent(uint8_t event) {
  switch (event) {
    case kNmtEvInitialisation: {
      CobRelease(&g_nmtCob);
      // NMT commands arrive under identifier 0 with two bytes, the command and the node addressed.
      tCopKernel r = CobDefineAs(&g_nmtCob, 0, kCobTypeRecv, 2, NmtsCbModuleControll, nullptr);
      if (r) trace("Error adding NMT COB ID");
      return r;
    }
    case kNmtEvResetCommBegin:
      return NmtSetErrCtrlProtocol(kNmtErrCtrlBootup);
    case kNmtEvBootup: {
      g_lostCount = 0;
      uint8_t protocol = kNmtErrCtrlGuarding;
      // Life guarding needs both values nonzero. A guard time of 500 ms becomes 5000 clock units;
      // with factor 3 the connection counts as lost after 1500 ms.
      if (g_guardTime && g_lifeTimeFactor && *g_guardTime && *g_lifeTimeFactor) {
        g_guardPeriod = uint32_t(*g_guardTime) * 10u;
        protocol = kNmtErrCtrlLifeGuarding;
      }
      tCopKernel r = NmtSetErrCtrlProtocol(protocol);
      if (r) return r;
      NmtSetErrCtrlCallback(NmtsCbErrorControll);
      // Cleared after the protocol switch, so the first reply has toggle 0 and monitoring waits
      // for the first request.
      g_guardFlags = 0;
      return NmtUpdateErrCtrlData(0);
    }
    case kNmtEvEnterPreOperational:
    case kNmtEvEnterOperational:
    case kNmtEvEnterStopped:
      // The new state must reach the master: guarding gets a renewed reply with the same toggle, a
      // heartbeat is sent at once.
      return NmtUpdateErrCtrlData(Toggle());
    default:
      return kCopSuccessful;
  }
}

tCopKernel NmtsCbModuleControll(void*, uint8_t kind) {
  if (kind != 0) {
    Cop_SoftCheck("NmtsCbModuleControll(): NMT slave should receive NMT frame!\n");
    return kCopSuccessful;
  }
  if (!g_nmtCob.data) return kCopSuccessful;
  const uint8_t command = g_nmtCob.data[0], node = g_nmtCob.data[1];
  // Node 0 addresses all nodes; commands for others are ignored.
  if (node != 0 && node != ObdGetNodeId()) return kCopSuccessful;
  const char* text;
  switch (command) {
    case kNmtCmdStart: text = "start remote node!\n"; break;
    case kNmtCmdStop: text = "stop remote node!\n"; break;
    case kNmtCmdPreOperational: text = "enter preoperational!\n"; break;
    case kNmtCmdResetNode: text = "reset node!\n"; break;
    case kNmtCmdResetComm: text = "reset communication!\n"; break;
    default: text = "unknown command!\n"; break;
  }
  trace("NmtsCbModuleControll(): %s", text);
  return NmtExecCommand(command);
}

// Runs on a guarding request. Flipping the toggle makes successive replies differ in bit 7:
// boot-up loads 0, the first call 0x80, the second 0 again.
tCopKernel NmtsCbErrorControll(void*, uint8_t) {
  g_guardFlags ^= kGuardToggle;
  NmtUpdateErrCtrlData(Toggle());
  if (g_protocol == kNmtErrCtrlLifeGuarding) {
    // The first request after boot-up or a loss starts the monitoring, so the connected event is
    // reported once per connection.
    if (!(g_guardFlags & kGuardStarted)) {
      Lgs(kNmtLgsConnected);
      g_guardFlags |= kGuardStarted;
    }
    g_lastGuarding = Cop_Now();
    g_lostCount = 0;
  } else if (g_protocol != kNmtErrCtrlGuarding) {
    Cop_SoftCheck("NmtsCbErrorControll(): no node/life guarding is active but callback function is called!\n");
  }
  return kCopSuccessful;
}

// Must be called regularly; it counts overdue guard periods, one per call, and repeats a reply the
// driver was too busy to take.
tCopKernel NmtsProcess() {
  if (g_protocol == kNmtErrCtrlLifeGuarding && (g_guardFlags & kGuardStarted) &&
      uint32_t(Cop_Now() - g_lastGuarding) >= g_guardPeriod) {
    ++g_lostCount;
    // With factor 3 and a period of 5000 units, a lost message is reported at 5000 and 10000 and
    // the lost connection at 15000. Monitoring then rests until the next request, which also
    // clears the count.
    if (g_lifeTimeFactor && g_lostCount == *g_lifeTimeFactor) {
      Lgs(kNmtLgsConnectionLost);
      g_guardFlags = uint8_t(g_guardFlags & ~kGuardStarted);
    } else {
      Lgs(kNmtLgsMessageLost);
      // Advances by one period instead of to the present time, so late calls do not stretch the
      // total.
      g_lastGuarding += g_guardPeriod;
    }
  }
  const bool guarding = g_protocol == kNmtErrCtrlGuarding || g_protocol == kNmtErrCtrlLifeGuarding;
  if ((g_guardFlags & kGuardReplyPending) && guarding) return NmtUpdateErrCtrlData(Toggle());
  return kCopSuccessful;
}

// Serves 0x100C and 0x100D alike; they differ in width, 16 and 8 bits, so the index decides how
// the data is read.
tCopKernel NmtsCbConfigGuardTime(ObdCbParam* p) {
  if (!p->data && (p->event == kObdEvPreWrite || p->event == kObdEvPostWrite)) {
    Cop_SoftCheck("NmtsCbConfigGuardTime(): pointer to data is set to zero!\n");
    return kCopSuccessful;
  }
  if (p->event == kObdEvPreWrite) {
    const uint32_t value =
        p->index == 0x100C ? *static_cast<const uint16_t*>(p->data) : *static_cast<const uint8_t*>(p->data);
    // Counterpart of the check in HbpCbConfigHeartbeat: whichever protocol runs first blocks the
    // other. Writing 0 stays possible.
    if (value != 0 && g_protocol == kNmtErrCtrlHeartbeat) {
      p->abortCode = kSdoAbortNoAccess;
      return kCopNmtLifeguardVsHeartbeat;
    }
    return kCopSuccessful;
  }
  if (p->event != kObdEvPostWrite || !g_guardTime || !g_lifeTimeFactor) return kCopSuccessful;
  // The two objects are written one after the other, so life guarding starts with the write that
  // makes both nonzero. When it already runs, just the period changes and the message and toggle
  // remain.
  if (*g_guardTime && *g_lifeTimeFactor) {
    g_guardPeriod = uint32_t(*g_guardTime) * 10u;
    if (g_protocol != kNmtErrCtrlLifeGuarding) SwitchToGuarding(kNmtErrCtrlLifeGuarding);
  } else {
    // Stops the monitoring, so that life guarding switched on later waits for a new request before
    // it counts losses.
    g_guardFlags = uint8_t(g_guardFlags & ~kGuardStarted);
    if (g_protocol == kNmtErrCtrlLifeGuarding) SwitchToGuarding(kNmtErrCtrlGuarding);
  }
  return kCopSuccessful;
}

// Releases both messages and marks error control as off, so NmtsProcess and HbpProcess have
// nothing more to do.
void NmtsShutDown() {
  CobRelease(&g_nmtCob);
  CobRelease(&g_errCtrlCob);
  g_protocol = kNmtErrCtrlNone;
}

// Returns the module to its initial values. Unlike NmtsShutDown it does not call CobRelease, it
// merely initialises the message records anew.
void NmtResetModule() {
  g_eventFunction = nullptr;
  g_errorCallback = nullptr;
  g_protocol = kNmtErrCtrlNone;
  CobInitParam(&g_errCtrlCob);
  CobInitParam(&g_nmtCob);
  g_guardTime = nullptr;
  g_lifeTimeFactor = nullptr;
  g_guardPeriod = g_lastGuarding = 0;
  g_lostCount = g_guardFlags = 0;
  g_lgsCallback = nullptr;
}
