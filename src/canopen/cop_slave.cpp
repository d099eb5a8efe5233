// The simulated terminal's CANopen node: start, tick, NMT callback, OD init,
// SDO clients and the COP_ services.
#include "canopen/cop_slave.h"

#include <cstring>

#include "canopen/ccm.h"
#include "can/ucan.h"
#include "canopen/cop_objects.h"
#include "model/appl_data.h"
#include "base/common_bytes.h"
#include "platform/clock.h"
#include "model/appl_run_state.h"
#include "base/tool_settings.h"
#include "base/msg_log.h"

SdoClientParam COP_SdoClients[16];
int32_t COP_NodeRunning = 0;
int32_t COP_ConnectFailed = 0;
int32_t COP_NmtStateMirror = 0;
CopNodeMirror COP_Mirror;

namespace {

constexpr uint16_t kBitRates[9] = {1000, 800, 500, 250, 125, 100, 50, 20, 10};
// COP_Start copies this record and replaces the node id, controller and bit-rate index. The two
// callbacks reach the stack through it unchanged.
const ObdInitParam kTemplate = {1,          0, kBitRates, 0xFFFFFFFFu, 0, 0, CdrvInterruptEnable, COP_NmtEventCallback,
                                COP_ObdInitRam};

ObdInitParam g_param;
// These arrays stay in place for the whole run because COP_ObdInitRam hands out their addresses.
// The counts it passes along must match the sizes here.
CopCanMsg g_rxRing[10];
CopCanMsg g_txQueue[10];
CobEntry g_rxCobs[10];
CobEntry g_txCobs[10];
uint32_t* g_errorField[4];
SdosTabEntry g_servers[1];

void Wait200ms() { Clock_SleepMs(200); }

// The result is a position in kBitRates, not a rate: 125 gives 4. A rate that is not listed, such
// as 33, falls back to 2.
uint8_t BitRateIndex(int32_t kbit) {
  for (uint8_t i = 0; i < 9; ++i)
    if (kBitRates[i] == kbit) return i;
  return 2;  // 500 kbit/s
}

// Ids 0 and 255 select the template's id. The range is tested before the cast, since 257 cast to a
// byte would become a valid-looking node 1.
uint8_t SimulatedNodeId() {
  const int32_t id = ToolSet.SimulatedNodeID;
  if (id == 0 || id == 255) return kTemplate.nodeId;
  return (id < 0 || id > 255) ? uint8_t(0x80) : uint8_t(id);  // the stack refuses 0x80
}

// NMT command of a wanted state; 0 when there is none.
uint8_t CommandOf(int32_t state) {
  // State 0 is a real request, a reset of the node, so callers must test the returned command for
  // 0 and not the state.
  switch (state) {
    case 0: return kNmtCmdResetNode;
    case 4: return kNmtCmdStop;
    case 5: return kNmtCmdStart;
    case 127: return kNmtCmdPreOperational;
    default: return 0;
  }
}

// All four bytes are encoded low byte first and only the first size bytes are written: 0x1234 with
// size 2 gives 34 12. Higher bytes are dropped without an error.
int WriteValue(uint16_t index, uint8_t subindex, uint32_t value, uint16_t size) {
  uint8_t bytes[4];
  PutLE32(bytes, value);
  return CcmWriteObjectValue(index, subindex, bytes, size) == kCopSuccessful ? 1 : 0;
}

// Polled on each tick, in addition to the updates in COP_NmtEventCallback. A stack state without a
// case here leaves the last mirrored value standing.
void MirrorNmtState() {
  switch (ObdGetNmtState()) {
    case kNmtStateInit: COP_NmtStateMirror = 0; break;
    case kNmtStateStopped: COP_NmtStateMirror = 4; break;
    case kNmtStateOperational: COP_NmtStateMirror = 5; break;
    case kNmtStatePreOperational: COP_NmtStateMirror = 127; break;
    default: break;
  }
}

// The mirror record of a PDO by communication index, null for others.
CopPdoMirror* MirrorOf(uint16_t commIndex) {
  // Receive PDOs fill records 0 to 2 and transmit PDOs 3 to 5, so 0x1801 gives 3 + 1 = record 4.
  if (commIndex >= 0x1400 && commIndex <= 0x1402) return &COP_Mirror.Pdo[commIndex - 0x1400];
  if (commIndex >= 0x1800 && commIndex <= 0x1802) return &COP_Mirror.Pdo[3 + commIndex - 0x1800];
  return nullptr;
}

// Called by the stack for PDO traffic once COP_Start has registered it. PDOs outside the six
// mirrored ones are ignored.
void MirrorPdo(const PdoTabEntry* e, uint8_t transmitted) {
  CopPdoMirror* m = MirrorOf(e->commIndex);
  if (!m) return;
  m->CanId = e->cobId & CAN_ID_MASK_29;
  // Clearing first keeps bytes of an earlier, longer PDO from showing behind a shorter one.
  std::memset(m->Data, 0, sizeof m->Data);
  // A received PDO takes its length through lengthPtr when there is one; a transmitted PDO uses
  // the configured length. The limit of 8 below protects Data from a larger value.
  uint8_t length = transmitted || !e->cob.lengthPtr ? e->cob.length : *e->cob.lengthPtr;
  if (length > 8) length = 8;
  if (e->cob.data) std::memcpy(m->Data, e->cob.data, length);
  // The counter has 16 bits and wraps from 65535 to 0, so readers should compare it for change,
  // not for size.
  ++m->MsgCount;
  if (transmitted)
    m->Transmitted |= 1;
  else
    m->Received |= 1;
}

void MirrorSync() {
  ++COP_Mirror.SyncCounter;
  COP_Mirror.SyncReceived |= 1;
}

}  // namespace

void COP_Start() {
  const int32_t kbit = ToolSet.CanBaudrate;
  // Interrupts stay off while the objects get their start values and the driver's startup state is
  // cleared, so that no interrupt works on half-set data.
  CdrvInterruptEnable(0);
  COP_InitTerminalObjects();
  CdrvClearStartupState();
  CdrvInterruptEnable(1);

  // Starting from the template again drops whatever an earlier start left in g_param.
  g_param = kTemplate;
  g_param.nodeId = SimulatedNodeId();
  g_param.controller = CdrvGetController(1);
  g_param.bdi = BitRateIndex(kbit);
  trace("init CANopen! Node ID = 0x%X\n", g_param.nodeId);

  CdrvInterruptEnable(0);
  tCopKernel r = CcmInitCANopen(&g_param, 0);
  CdrvInterruptEnable(1);
  if (r) return;
  // Both callbacks are in place before the node connects, so traffic that starts with the
  // connection is already mirrored.
  PdoSetTrafficCallback(MirrorPdo);
  PdoSetSyncCallback(MirrorSync);

  Wait200ms();
  trace("connect this node to network...\n");
  r = CcmConnectToNet();
  if (r) {
    COP_ConnectFailed = 1;
    // The stack was initialised above, so a failed connect has to shut it down again before
    // leaving.
    CcmShutDownCANopen();
    trace("ERROR: 0x%X\n", r);
    return;
  }
  COP_ConnectFailed = 0;
  Wait200ms();
  COP_TerminalObjectsConnected();
  Wait200ms();
  trace("CANopen process is running...\n");
  // Set last: the services that test this flag refuse to work until the inputs and outputs have
  // been set up by COP_TerminalObjectsConnected.
  COP_NodeRunning = 1;
}

int COP_IsRunning() { return COP_NodeRunning; }

void COP_Process() {
  const int page = DISP_GetCurrentPage();
  // The page is stored before the stack's cycle, so that cycle already works with the current one.
  // A negative page number is skipped and the old value stays.
  if (page >= 0) COP_StoreCurrentPage(page);
  MirrorNmtState();
  if (ObdGetNmtState() != kNmtStateInit) CcmProcess();
}

uint8_t COP_NmtEventCallback(uint8_t event) {
  switch (event) {
    case kNmtEvInitialisation: {
      COP_NmtStateMirror = 0;
      NmtsSetLgsCallback(CcmCbLgsEvent);
      Wait200ms();
      tCopKernel r = CcmInitStore();
      // A store error is only traced and start-up goes on; the code returned to the stack is the
      // one from defining the variable table.
      if (r) trace("ERROR: CcmInitStore(): Ret = 0x%X\n", r);
      const ObdVarParam* table = nullptr;
      uint16_t count = 0;
      COP_GetVarTable(&table, &count);
      r = CcmDefineVarTab(table, count);
      if (r) trace("ERROR: CcmDefineVarTab(): Ret = 0x%X\n", r);
      return r;
    }
    case kNmtEvResetCommunication:
      trace("Define all communication and mapping parameters\n");
      // The emergency identifier is 0x80 plus the node id, for example 0x85 for node 5. It is
      // written on each communication reset because it depends on the node id.
      COP_WriteU32(0x1014, 0, 0x80u + ObdGetNodeId());
      CopSlave();
      return kCopSuccessful;
    case kNmtEvEnterPreOperational:
      COP_ConnectFailed = 0;
      COP_NmtStateMirror = 127;
      return kCopSuccessful;
    case kNmtEvEnterOperational:
      COP_NmtStateMirror = 5;
      return kCopSuccessful;
    case kNmtEvEnterStopped:
      COP_NmtStateMirror = 4;
      return kCopSuccessful;
    default:
      return kCopSuccessful;
  }
}

// Tells the stack which memory and tables to use. Everything handed over is static or owned by the
// dictionary tables, so it outlives this call.
tCopKernel COP_ObdInitRam(CopInitRam* r) {
  if (!r) return kCopSuccessful;
  *r = CopInitRam{};
  r->cdrv.rxRing = g_rxRing;
  r->cdrv.rxCount = 10;
  r->cdrv.txQueue = g_txQueue;
  r->cdrv.txCount = 10;
  r->cob = {g_rxCobs, 10, g_txCobs, 10, nullptr};
  r->obd = {ObdKest_TerminalGenericPart(), COP_ManufacturerPart(), ObdKest_EmptyPart()};
  r->emcp = {g_errorField, 4};
  r->sdos = {5000, g_servers, 1};
  ObdKestTables& t = ObdKest_Tables();
  // Three receive and three transmit PDOs match the six records of COP_Mirror; more of them would
  // also need a wider MirrorOf.
  r->pdo.rpdo = t.rpdo;
  r->pdo.rpdoCount = 3;
  r->pdo.tpdo = t.tpdo;
  r->pdo.tpdoCount = 3;
  r->pdo.granularity = 8;
  r->sdoc = {t.sdoc, 16, 5000};
  return kCopSuccessful;
}

uint32_t COP_IdentityValue(uint8_t subindex) {
  if (subindex == 2) return APPL_FirmwareArticle;
  if (subindex == 3) return APPL_FirmwareVersionNumber;
  return 0;
}

// The value is put into the object's data just before it is read, so a reader gets the firmware's
// present numbers. Other events and subindices pass through untouched. The data must have room for
// four bytes.
tCopKernel COP_IdentityCallback(ObdCbParam* p) {
  if (p->event != kObdEvPreRead || !p->data || (p->subindex != 2 && p->subindex != 3)) return kCopSuccessful;
  const uint32_t value = COP_IdentityValue(p->subindex);
  std::memcpy(p->data, &value, 4);
  return kCopSuccessful;
}

// The check only traces: the read goes on with the same result whatever it finds.
tCopKernel COP_AppVarCallback(ObdCbParam* p) {
  if (p->event != kObdEvPreRead || p->subindex == 0) return kCopSuccessful;
  const auto* first = reinterpret_cast<const uint8_t*>(COP_AppVars.AppVarInt16);
  const auto* data = static_cast<const uint8_t*>(p->data);
  if (data < first || data >= first + 20)
    trace("Object 0x%04X.%X, evt=PreRead : WRONG ARGUMENT POINTER ! m_pArg=0x%08lX, &ai16ApplVars=0x%08lX . \n",
          p->index, p->subindex, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(data)),
          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(first)));
  return kCopSuccessful;
}

// Runs on each communication reset and rebuilds all 16 records from the channel settings. A
// channel that is not usable keeps flags 0, with only its timeout and client index filled in.
int CopSlave() {
  SdoClientParam list[16];
  int count = 0;
  for (int ch = 0; ch < 16; ++ch) {
    SdoClientParam& p = COP_SdoClients[ch];
    p = SdoClientParam{};
    p.timeout = 1000;
    p.clientIndex = uint16_t(0x1280 + ch);
    const EEP_SdoChnl& c = sdo_chnl[ch];
    if (c.cs != 0 && c.sc != 0 && c.sn >= 1 && c.sn <= 127) {
      p.flags = 15;
      p.cobIdRx = uint32_t(c.sc);
      p.cobIdTx = uint32_t(c.cs);
      p.serverNodeId = c.sn;
    } else if (ch == 0) {
      // Channel 0 falls back to the default SDO identifiers of the configured terminal: for node 5
      // it receives on 0x585 and sends on 0x605.
      const int32_t id = ToolSet.TerminalNodeID;
      trace("CopSlave: The 1st SDO client's parameters are invalid !");
      trace("          Trying to fix this, using node-ID %d for the remote SDO server.", int(id));
      p.flags = 15;
      p.cobIdRx = uint32_t(0x580 + id);
      p.cobIdTx = uint32_t(0x600 + id);
      p.serverNodeId = uint8_t(id);
    } else {
      continue;
    }
    // The list is packed without gaps, so a position in it is not a channel number. With channels
    // 0 and 3 usable, list[1] carries client index 0x1283.
    list[count++] = p;
  }
  if (count == 0) {
    trace("CopSlave: No SDO CLIENTS present\n ");
    return 0;
  }
  tCopKernel r = CcmDefineSdoClients(list, uint8_t(count));
  if (r)
    trace("CopSlave: Error defining SDO clients: Ret = 0x%X \n", r);
  else
    trace("CopSlave: Successfully defined %d SDO CLIENT(s)", count);
  return 1;
}

int32_t COP_GetBitRate() { return int16_t(ToolSet.CanBaudrate); }

int COP_GetEntryInfo(uint16_t index, uint8_t subindex, uint8_t* dataType, uint32_t* size) {
  ObdSubindexEntry* sub = nullptr;
  tCopKernel r = ObdGetEntry(index, subindex, nullptr, &sub);
  if (r != kCopSuccessful || !sub) {
    // On failure the type field carries the error code and size is left as it was, so callers must
    // look at the return value first.
    if (dataType) *dataType = r;
    return 0;
  }
  if (dataType) *dataType = sub->type;
  if (size) *size = ObdGetObjectCurrentSize(sub);
  return 1;
}

int COP_WriteU32(uint16_t index, uint8_t subindex, uint32_t value) { return WriteValue(index, subindex, value, 4); }
int COP_WriteU16(uint16_t index, uint8_t subindex, uint32_t value) { return WriteValue(index, subindex, value, 2); }
int COP_WriteU8(uint16_t index, uint8_t subindex, uint32_t value) { return WriteValue(index, subindex, value, 1); }

uint8_t COP_GetNodeId() { return ObdGetNodeId(); }
uint8_t COP_GetNmtState() { return ObdGetNmtState(); }

int32_t COP_SetOwnNmtState(int32_t state) {
  const uint8_t command = CommandOf(state);
  // Without a running stack there is no node whose state could change.
  if (command == 0 || !COP_NodeRunning) return 0;
  // The state mirror is not touched here; it follows through the NMT callback or the next tick.
  return NmtExecCommand(command) == kCopSuccessful ? 1 : 0;
}

int COP_SendNmtCommand(int node, int state) {
  const uint8_t command = CommandOf(state);
  if (node < 0 || node > 127 || command == 0) return 0;
  tCopKernel r = kCopSuccessful;
  // With own id 5, node 7 gets only the bus message, node 5 only the local command, and node 0
  // both.
  if (node != ObdGetNodeId()) {
    CopCanMsg msg{};
    msg.length = 2;
    // The NMT message is the command byte followed by the node id. Its identifier is 0, which the
    // zeroed msg already holds.
    msg.data[0] = command;
    msg.data[1] = uint8_t(node);
    r = CdrvWriteMsg(&msg);
  }
  // For node 0 the local result replaces that of the bus write, so the return value then speaks
  // for the own node.
  if (node == 0 || node == ObdGetNodeId())
    r = COP_NodeRunning ? NmtExecCommand(command) : tCopKernel(kCopIllegalInstance);
  return r == kCopSuccessful ? 1 : 0;
}

int COP_GetCanStatus(uint8_t bus) {
  if (bus != 0) return 0;
  uint16_t status = 0;
  // A failed query also gives 0, which the caller cannot tell from a status without any bits set.
  return CdrvGetStatus(&status) == kCopSuccessful ? status : 0;
}

int COP_RequestTpdo(int commIndex) {
  if (!COP_NodeRunning || commIndex < 0x1800 || commIndex > 0x1BFF) return 0;
  PdoTabEntry* e = PdoSearchTabEntry(uint16_t(commIndex));
  if (!e) return 0;
  // Only marks the PDO; nothing is sent in this call, unlike in COP_SendTpdo.
  e->flags |= kPdoChanged;
  return 1;
}

int COP_SendTpdo(int commIndex) {
  if (!COP_NodeRunning || commIndex < 0x1800 || commIndex > 0x1BFF) return 0;
  return PdoRequestSend(uint16_t(commIndex)) == kCopSuccessful ? 1 : 0;
}

int32_t COP_GetNmtTime() { return 0; }

int COP_RestoreDefaults() { return CcmStoreRestoreMedium(); }

int32_t COP_GetOwnNmtState() { return COP_NmtStateMirror; }

int32_t COP_PdoErrorCount() { return CcmRpdoLengthErrorCount(); }

uint32_t COP_FirstPdoErrorId() {
  const uint16_t index = CcmFirstRpdoLengthError();
  // Index 0 means that no length error has been recorded. The mask below keeps the 11-bit
  // identifier and drops the flag bits of the COB-ID.
  if (index == 0) return 0;
  const PdoTabEntry* e = PdoSearchTabEntry(index);
  return e ? (e->cobId & 0x7FFu) : 0;
}

void COP_ResetModule() {
  // The stack goes first, so anything a callback might store during its reset is cleared by the
  // lines that follow.
  CcmResetModule();
  COP_NodeRunning = 0;
  COP_ConnectFailed = 0;
  COP_NmtStateMirror = 0;
  COP_Mirror = CopNodeMirror{};
  std::memset(&COP_AppVars, 0, sizeof COP_AppVars);
  for (SdoClientParam& p : COP_SdoClients) p = SdoClientParam{};
  g_param = ObdInitParam{};
  COP_ResetTerminalObjects();
}
