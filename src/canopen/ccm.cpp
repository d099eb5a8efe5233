// CANopen manager: initialisation, processing cycle, NMT dispatch, errors.
#include "canopen/ccm.h"

#include "base/msg_log.h"

namespace {

// Runs the CANopen stack as one node on file-wide state. CcmInitCANopen lets the caller's
// obdInitRam hook fill g_initRam with tables, then hands these to the driver, the COB layer, the
// object dictionary and the protocol modules. CcmConnectToNet has to follow before CcmProcess,
// which handles received frames first and then gives the protocol modules their turn. NMT events
// come back through CcmCbNmtEvent, which reloads dictionary parts on a reset before it passes the
// event on. Errors and driver status come back through CcmCbError, which turns some of them into
// emergency messages.
ObdInitParam g_param{};
CopInitRam g_initRam{};
uint16_t g_lastStatus = 0;
bool g_firstContact = false;
bool g_connectionLost = false;
constexpr int kRpdoMarks = 8;
// Length errors in force, one mark per receive PDO. g_lengthErrorCount is the number of set marks,
// so the two must change together.
bool g_lengthError[kRpdoMarks] = {};
uint8_t g_lengthErrorCount = 0;

void Emergency(uint16_t code, uint8_t reg, uint16_t additional = 0) {
  EmcyRecord r{code, reg, {0, 0, 0, 0, 0}, additional};
  EmcpSendEmergency(&r);
}

// A module's failure is reported but not returned, so the remaining modules still get their turn
// in the cycle.
void Check(tCopKernel r, const char* text) {
  if (r) Cop_SoftCheck(text);
}

void DriverState(uint16_t status) {
  // After the first contact this bit no longer counts as a change. While g_firstContact is false
  // the full mask applies, so the bit's first appearance is still traced.
  const uint16_t mask = g_firstContact ? uint16_t(~kCdrvStFirstContact) : uint16_t(0xFFFF);
  const bool changed = (status & mask) != (g_lastStatus & mask);
  if (changed) trace("CcmCbError(): CAN driver state set: 0x%X\n", status);
  g_lastStatus = status;
  if (status & kCdrvStFirstContact) {
    g_firstContact = true;
    if (changed) trace("    first bus contact\n");
  }
  // Not tied to a change: a report with one of these bits sends an emergency even if the status
  // equals the last one. CdrvClearStatus below keeps the same occurrence from being reported
  // twice.
  if (status & (kCdrvStRxOverrun | 0x2000 | 0x0020)) {
    trace("    Overrun\n");
    Emergency(0x8110, 0x11);
  }
  if (status & 0x0004) {
    trace("    error passive set\n");
    Emergency(0x8120, 0x11);
  }
  if (status & 0x0008) {
    trace("    error passive reset\n");
    Emergency(0, 0x11);
  }
  // CdrvClearStatus leaves the bus-off bit standing until the controller state recovers, so the
  // reset is repeated with each report, while the trace appears only when the status word changed.
  if (status & kCdrvStBusOff) {
    if (changed) trace("    bus off set\n");
    CdrvReset(kCdrvResetController);
  }
  if ((status & kCdrvStBusOffEnded) && changed) trace("    bus off reset\n");
  CdrvClearStatus(status);
}

// The same record announces both the start and the end of an error, so each report toggles the
// PDO's mark. Only the first error and the end of the last one send an emergency: 0x1400 fails
// (count 1, sent), 0x1401 fails (2, not sent), 0x1400 recovers (1, not sent), 0x1401 recovers (0,
// code 0 sent).
void RpdoLengthError(const PdoErrorRecord& r) {
  trace("kCopPdoErrorEmcyPdoLen\n    commu index = 0x%X\n", r.commIndex);
  // 0x1402 gives mark 2. The modulo keeps the index inside the array, so 0x1408 would share mark 0
  // with 0x1400.
  const int mark = (r.commIndex & 0xFF) % kRpdoMarks;
  if (!g_lengthError[mark]) {
    g_lengthError[mark] = true;
    const bool first = g_lengthErrorCount++ == 0;
    trace("    error occured - %s", first ? "emergency will be sent\n" : "emergency will not be sent\n");
    if (first) Emergency(0x8210, 0x01, r.commIndex);
  } else {
    g_lengthError[mark] = false;
    const bool last = g_lengthErrorCount-- == 1;
    trace("    error disappeared - %s", last ? "emergency will be sent\n" : "emergency will not be sent\n");
    if (last) Emergency(0, 0x01, r.commIndex);
  }
}

}  // namespace

// Stops at the first module that fails and returns its code, leaving the earlier modules
// initialised. The CAN driver is the exception: CdrvInit reports success even without a usable
// bus, so the node still starts.
tCopKernel CcmInitCANopen(const ObdInitParam* param, uint8_t) {
  if (!param) {
    Cop_SoftCheck("CcmInitCANopen(): invalid pointer pInitParam_p!\n");
    return kCopInvalidInstanceParam;
  }
  g_param = *param;
  g_initRam = CopInitRam{};
  if (!g_param.obdInitRam) {
    Cop_SoftCheck("CcmInitCANopen(): invalid function pointer m_fpObdInitRam\n");
    return kCopInvalidInstanceParam;
  }
  g_param.obdInitRam(&g_initRam);

  // Set after the hook has run, so these values replace whatever it put there; the ring and queue
  // the hook supplied stay in place.
  CdrvInitParam& d = g_initRam.cdrv;
  d.bdi = g_param.bdi;
  d.bdiTable = g_param.bdiTable;
  d.reserved1 = g_param.reserved1;
  d.reserved2 = g_param.reserved2;
  d.controller = g_param.controller;
  d.interruptEnable = g_param.interruptEnable;
  if (!d.interruptEnable) Cop_SoftCheck("CcmInitCANopen(): invalid function pointer m_fpCanInterruptEnable\n");
  if (d.interruptEnable) d.interruptEnable(0);
  CdrvInit(&d);
  if (d.interruptEnable) d.interruptEnable(1);

  g_initRam.cob.errorCallback = CcmCbError;
  CobInit(g_initRam.cob.rxTable, g_initRam.cob.rxCount, g_initRam.cob.txTable, g_initRam.cob.txCount, CcmCbError);

  ObdSetPartTables(g_initRam.obd.generic, g_initRam.obd.manufacturer, g_initRam.obd.device);
  // Drops a store callback from an earlier run before the dictionary walk below. CcmInitStore
  // therefore has to be called after this function for store and load to work.
  ObdRegisterStoreCallback(nullptr);
  tCopKernel r = ObdAccessOdPart(kObdPartGen | kObdPartMan | kObdPartDev | kObdPartUsr, kObdDirInit);
  if (r) return r;

  if (g_param.nodeId == 255) return kCopInvalidNodeId;
  g_initRam.nmt = {g_param.nodeId, CcmCbNmtEvent, CcmCbError};
  NmtInit(CcmCbNmtEvent, CcmCbError);
  if ((r = ObdSetNodeId(g_param.nodeId)) != 0) return r;
  ObdSetNmtState(kNmtStateInit);

  if ((r = NmtsAddInstance(nullptr)) != 0) return r;
  if ((r = HbpAddInstance(g_param.nodeId)) != 0) return r;
  if ((r = EmcpAddInstance(g_initRam.emcp.errorField, g_initRam.emcp.count)) != 0) return r;
  if ((r = SdosInit(g_initRam.sdos.table, g_initRam.sdos.count, 5000)) != 0) return r;
  if ((r = SdocInit(g_initRam.sdoc.table, g_initRam.sdoc.count, 5000)) != 0) return r;

  // Cleared only after the modules above are set up, so nothing reported to CcmCbError during
  // their setup lingers in these marks.
  g_connectionLost = false;
  for (bool& m : g_lengthError) m = false;
  g_lengthErrorCount = 0;
  g_lastStatus = 0;
  g_firstContact = false;

  g_initRam.pdo.granularity = 8;
  g_initRam.pdo.errorCallback = CcmCbError;
  return PdoAddInstance(&g_initRam.pdo);
}

// Shuts down the protocol modules before the driver beneath them. Only the driver's result is
// returned, which is an error if no driver instance exists.
tCopKernel CcmShutDownCANopen() {
  PdoShutDown();
  SdosShutDown();
  SdocShutDown();
  EmcpShutDown();
  NmtsShutDown();
  return CdrvDeleteInstance();
}

tCopKernel CcmConnectToNet() { return NmtExecCommand(kNmtCmdConnect); }

// Returns success whatever happens: a missing CcmConnectToNet and failing modules only raise soft
// checks, and the cycle runs on.
tCopKernel CcmProcess() {
  if (ObdGetNmtState() == kNmtStateInit)
    Cop_SoftCheck("CcmProcess(): function CcmConnectToNet() has to be called before!\n");
  Check(CobProcessRecvQueue(5), "CcmProcess(): error while CobProcessRecvQueue()\n");
  Check(NmtsProcess(), "CcmProcess(): error while NmtsProcess()\n");
  Check(HbpProcess(), "CcmProcess(): error while HbpProcess()\n");
  Check(SdosProcess(), "CcmProcess(): error while SdosProcess()\n");
  Check(SdocProcess(), "CcmProcess(): error while SdocProcess()\n");
  PdoProcessSync();
  Check(PdoProcessCheckVar(), "CcmProcess(): error while PdoProcessCheckVar()\n");
  Check(PdoProcessAsync(), "CcmProcess(): error while PdoProcessAsync()\n");
  return kCopSuccessful;
}

// Passes the event through the modules in a fixed order. The first failure ends the chain, so
// later modules and the application's function do not see that event.
tCopKernel CcmCbNmtEvent(uint8_t event) {
  tCopKernel r;
  if (event == kNmtEvResetApplication || event == kNmtEvResetCommunication) {
    CdrvReset(kCdrvResetController | kCdrvResetTxQueue | 0x01);
    // The dictionary is reloaded before any module hears of the reset, so they start from the
    // loaded values. A communication reset touches only the generic part, an application reset
    // only the other three.
    const uint8_t parts =
        event == kNmtEvResetCommunication ? uint8_t(kObdPartGen) : uint8_t(kObdPartMan | kObdPartDev | kObdPartUsr);
    if ((r = ObdAccessOdPart(parts, kObdDirLoad)) != 0) return r;
  }
  if (event == kNmtEvBootup && NmtGetErrCtrlProtocol() == kNmtErrCtrlBootup) NmtTriggerBootup();
  if ((r = NmtsNmtEvent(event)) != 0) return r;
  if ((r = HbpNmtEvent(event)) != 0) return r;
  if ((r = PdoNmtEvent(event)) != 0) return r;
  if ((r = EmcpNmtEvent(event)) != 0) return r;
  if ((r = SdosNmtEvent(event)) != 0) return r;
  if ((r = SdocNmtEvent(event)) != 0) {
    trace("CcmCbNmtEvent(): Error code 0x%02X from SdocNmtEvent, ev=%d .\n", r, event);
    return r;
  }
  // The application hears of the event last, and its result becomes the result of the whole
  // dispatch.
  return g_param.nmtEventFunction ? g_param.nmtEventFunction(event) : tCopKernel(kCopSuccessful);
}

// The code decides what the record points to: a uint16_t status word, a PdoErrorRecord or an
// NmtStateErrorRecord. Driver status and PDO length reports return early, as they are state
// changes and not internal errors.
void CcmCbError(const void* record, tCopKernel code) {
  if (code == kCopCobCdrvStateSet) {
    if (record) DriverState(*static_cast<const uint16_t*>(record));
    return;
  }
  if (code == kCopPdoErrorEmcyPdoLen) {
    if (record) RpdoLengthError(*static_cast<const PdoErrorRecord*>(record));
    return;
  }
  trace("CcmCbError(): internal error: 0x%X = %s !\n", code, CcmCopErrorToString(code));
  // This pointer may be read only in the PDO cases below; for other codes the record has another
  // type.
  const auto* pdo = static_cast<const PdoErrorRecord*>(record);
  switch (code) {
    case kCopNmtStateError:
      if (record) {
        const auto* n = static_cast<const NmtStateErrorRecord*>(record);
        trace("    Error during NMT state 0x%X (event 0x%X): tCopKernel = 0x%X\n", n->state, n->event, n->code);
      }
      break;
    case kCopPdoErrorPdoEncode:
    case kCopPdoErrorPdoDecode:
    case kCopPdoErrorMapp:
      trace("%s", code == kCopPdoErrorPdoEncode   ? "kCopPdoErrorPdoEncode\n"
                  : code == kCopPdoErrorPdoDecode ? "kCopPdoErrorPdoDecode\n"
                                                  : "kCopPdoErrorMapp\n");
      if (pdo)
        trace("    commu index      = 0x%X\n    var index        = 0x%X\n    var subindex     = 0x%X\n"
              "    additional error = 0x%X\n",
              pdo->commIndex, pdo->varIndex, pdo->varSubindex, pdo->additional);
      break;
    case kCopPdoErrorSend:
      if (pdo)
        trace("kCopPdoErrorSend\n    commu index      = 0x%X\n    additional error = 0x%X\n", pdo->commIndex,
              pdo->additional);
      break;
    case kCopPdoErrorSyncWin:
      if (pdo) trace("kCopPdoErrorSyncWin\n    commu index = 0x%X\n", pdo->commIndex);
      break;
    default:
      trace("    unknown error!\n");
      break;
  }
}

void CcmCbLgsEvent(uint8_t event) {
  switch (event) {
    case kNmtLgsConnected:
      trace("CcmCbLgsEvent(): Node Connected\n");
      // Code 0 withdraws the emergency sent on a loss, so it goes out only if a loss came before;
      // a first connection sends nothing.
      if (g_connectionLost) {
        Emergency(0, 0x11);
        g_connectionLost = false;
      }
      break;
    case kNmtLgsMessageLost:
      trace("CcmCbLgsEvent(): Message Lost\n");
      break;
    case kNmtLgsConnectionLost:
      trace("CcmCbLgsEvent(): Connection Lost\n");
      Emergency(0x8130, 0x11);
      g_connectionLost = true;
      break;
    default:
      trace("CcmCbLgsEvent(): Unknown Event\n");
      break;
  }
}

// Guarding events reach CcmCbLgsEvent only after this call; CcmInitCANopen does not install the
// callback itself.
void CcmInitLgs() {
  g_connectionLost = false;
  NmtsSetLgsCallback(CcmCbLgsEvent);
}

tCopKernel CcmSetEmcyCobId(uint32_t value) { return ObdWriteEntry(0x1014, 0, &value, 4); }

// In CANopen, writing 0 to subindex 0 of 0x1003 empties the error history.
tCopKernel CcmClearErrorHistory() {
  const uint8_t zero = 0;
  return ObdWriteEntry(0x1003, 0, &zero, 1);
}

// The node's life time is the product of both values: 200 ms with factor 3 gives 600 ms. They are
// written one after the other, so if the second write fails the new guard time stays.
tCopKernel CcmSetGuarding(uint16_t guardTime, uint8_t lifeTimeFactor) {
  tCopKernel r = ObdWriteEntry(0x100C, 0, &guardTime, 2);
  if (r) return r;
  return ObdWriteEntry(0x100D, 0, &lifeTimeFactor, 1);
}

// Stops at the first client that fails; those defined before it remain. A count of 0 succeeds as
// long as the list is not null.
tCopKernel CcmDefineSdoClients(const SdoClientParam* list, uint8_t count) {
  if (!list) return kCopSdocInvalidParam;
  for (uint8_t i = 0; i < count; ++i) {
    tCopKernel r = SdocDefineClient(&list[i]);
    if (r) return r;
  }
  return kCopSuccessful;
}

tCopKernel CcmUndefineSdoClient(uint16_t clientIndex) { return SdocUndefineClient(clientIndex); }

tCopKernel CcmSdocStartTransfer(const SdocTransferParam* param) {
  if (!param) return kCopSdocInvalidParam;
  return SdocInitTransfer(param);
}

tCopKernel CcmSdocAbortTransfer(uint16_t clientIndex, uint32_t abortCode) {
  return SdocAbortTransfer(clientIndex, abortCode);
}

tCopKernel CcmSdocGetState(uint16_t clientIndex, uint8_t* transferState, uint32_t* abortCode) {
  if (!transferState || !abortCode) return kCopSdocInvalidParam;
  return SdocGetState(clientIndex, transferState, abortCode);
}

tCopKernel CcmSignalVarChanged(const void* variable) { return PdoSignalVarChanged(variable); }
tCopKernel CcmSignalObjectChanged(uint16_t index, uint8_t subindex) { return PdoSignalObjectChanged(index, subindex); }
void CcmEnterCritical() {}
void CcmLeaveCritical() {}

uint8_t CcmRpdoLengthErrorCount() { return g_lengthErrorCount; }

// Rebuilds the index from the lowest set mark: mark 2 gives 0x1402.
uint16_t CcmFirstRpdoLengthError() {
  for (int i = 0; i < kRpdoMarks; ++i)
    if (g_lengthError[i]) return uint16_t(0x1400 + i);
  return 0;
}

// Clears the init record and tables too, so CcmInitCANopen has to run again before the stack can
// be used.
void CcmResetModule() {
  CdrvResetModule();
  CobResetModule();
  NmtResetModule();
  HbpResetModule();
  EmcpResetModule();
  SdosResetModule();
  SdocResetModule();
  PdoResetModule();
  CcmStoreResetModule();
  ObdResetModule();
  Cop_ResetSoftChecks();
  g_param = ObdInitParam{};
  g_initRam = CopInitRam{};
  g_lastStatus = 0;
  g_firstContact = false;
  g_connectionLost = false;
  for (bool& m : g_lengthError) m = false;
  g_lengthErrorCount = 0;
}
