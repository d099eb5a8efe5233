// CANopen driver adapter: receive ring, transmit queue, status word, bit rate.
#include "canopen/cdrv.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "canopen/cob.h"
#include "canopen/nmt.h"
#include "base/msg_log.h"

// Connects the CANopen stack to the CAN layer. Outgoing frames pass through CdrvWriteMsg, directly
// or by way of the transmit queue; incoming ones are fetched by CdrvProcessReceive, filtered by
// COB and placed in a ring that CdrvReadMsg and CdrvReleaseMsg empty. Status bits gather in
// g_status until CdrvClearStatus takes them away. CdrvAddInstance has to come first, because the
// ring, the queue and the bit rate come from its parameters.
void (*CdrvRxFrameHook)(const CanMessage* frame) = nullptr;
uint8_t ADC_InterruptControl = 0;

namespace {

// Bit rates in kbit/s by index: index 3 is 250.
constexpr uint16_t kKbitByIndex[9] = {1000, 800, 500, 250, 125, 100, 50, 20, 10};
// Fixed numbers above the 1..12 pool, so they never collide with an allocated remote-answer
// buffer.
constexpr uint8_t kBufferTransmit = 14, kBufferReceive = 15, kBufferRtrRequest = 13;

int g_instances = 0;
// Recursive because CdrvRxFrameHook runs while the lock is held and may call the driver again from
// the same thread.
std::recursive_mutex g_lock;
std::atomic<int> g_depth{0};
CdrvInitParam g_param{};
uint16_t g_status = 0;
// Controller state at the last evaluation, kept so that UpdateStatus can tell beginnings from
// endings.
uint8_t g_prevState = 0;
uint16_t g_rtrBuffers = 0;  // bit n: remote-answer buffer n in use (1..12)
bool g_txSuccess = false;
// Keeps the first contact from being reported again until a boot-up message or a controller reset
// clears it.
bool g_busContact = false;
// Buses whose channel was opened once; a later bit rate change then needs no new opening.
bool g_opened[2] = {};
// The separate count tells a full ring from an empty one, since read and write index are equal in
// both cases.
uint16_t g_rxRead = 0, g_rxWrite = 0, g_rxCount = 0;
uint16_t g_txRead = 0, g_txWrite = 0, g_txCount = 0;
uint16_t g_framesRead = 0;
bool g_polling = false;
// A full transmit queue (the transmitter takes no frames) is logged when it starts
// and when a frame is taken again, not on every refused frame.
bool g_txOverrun = false;
uint32_t g_txDropped = 0;
// Without a usable CAN interface frames have nowhere to go: they are dropped,
// and why is said once (until an interface is usable again or the node restarts).
bool g_unusableSaid = false;

bool InterfaceUsable() {
  char why[512];
  if (UCAN_Usable(why, sizeof why)) {
    g_unusableSaid = false;
    return true;
  }
  if (!g_unusableSaid) trace("%s", why);
  g_unusableSaid = true;
  return false;
}

void TxAccepted() {
  if (!g_txOverrun) return;
  trace("CdrvWriteMsg(): Transmit buffer takes frames again (%lu refused) .", static_cast<unsigned long>(g_txDropped));
  g_txOverrun = false;
  g_txDropped = 0;
}

// The lock with its depth: a receive poll does not start while it is held.
class Locked {
 public:
  Locked() {
    g_lock.lock();
    ++g_depth;
  }
  ~Locked() {
    --g_depth;
    g_lock.unlock();
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

void Interrupt(uint8_t on) {
  if (g_param.interruptEnable) g_param.interruptEnable(on);
}

// Controllers count from 1 and buses from 0; anything else gives -1, which callers must check
// before using the CAN layer.
int BusOf(uint32_t controller) { return controller == 1 ? 0 : controller == 2 ? 1 : -1; }
int Bus() { return BusOf(g_param.controller); }

// Remote requests are dropped here without an error. A refused frame is not repeated; success
// matters only as a sign of bus contact.
void Transmit(const CopCanMsg& msg) {
  if ((msg.flags & kCdrvMsgTypeMask) == kCdrvMsgRtrRequest) return;
  CanMessage frame;
  CdrvCopToCan(&msg, &frame);
  if (UCAN_Transmit(Bus(), &frame)) g_txSuccess = true;
}

// Sends at most one frame per call and takes it off the queue whether or not the CAN layer
// accepted it.
void SendOneQueued() {
  if (g_txCount == 0 || !g_param.txQueue || UCAN_TxBusy(Bus())) return;
  Transmit(g_param.txQueue[g_txRead]);
  g_txRead = uint16_t((g_txRead + 1) % g_param.txCount);
  --g_txCount;
}

// CAN-via-UDP has no channel to open: its bit rate belongs to the server, and
// the link is read (which also completes its handshake) once it is set up.
bool ChannelUsable() { return UCAN_ChannelOpen || UCAN_ConfiguredInterface() == UCAN_INTF_CVUDP; }

// The controller state byte from the CAN layer's status bits.
uint8_t ControllerState(int ucanStatus) {
  // The low three bits hold one class, where a later test replaces an earlier one, while 0x40 and
  // 0x80 are independent flags. A full transmitter with chip warning and bus off gives 3, then 6,
  // and finally 0x86.
  uint8_t state = 0;
  if (ucanStatus & UCAN_ST_DRIVER_ERROR) state |= 0x80;
  if (ucanStatus & (UCAN_ST_TX_FULL | UCAN_ST_TX_FAILED)) state = uint8_t((state & ~7) | 3);
  if (ucanStatus & UCAN_ST_CHIP_WARNING) state = uint8_t((state & ~7) | 6);
  if (ucanStatus & UCAN_ST_ERROR_WARNING) state |= 0x40;
  if (ucanStatus & UCAN_ST_BUS_OFF) state |= 0x80;
  return state;
}

void UpdateStatus() {
  if (!UCAN_Ready || Bus() < 0) return;
  uint8_t state = ControllerState(UCAN_Status(Bus()));
  // Bits are raised only when the state changes, so a lasting condition is not reported anew after
  // it was cleared.
  if (state == g_prevState) return;
  switch (state & 7) {
    case 1: g_status |= kCdrvStClass1; break;
    case 2: g_status |= kCdrvStClass2; break;
    case 3: g_status |= kCdrvStClass3; break;
    case 6: g_status |= kCdrvStClass6; break;
    default: break;
  }
  if ((state & 0x40) && !(g_prevState & 0x40)) g_status |= kCdrvStWarningBegan;
  if (!(state & 0x40) && (g_prevState & 0x40)) g_status |= kCdrvStWarningEnded;
  if ((state & 0x80) && !(g_prevState & 0x80)) g_status |= kCdrvStBusOff;
  if (!(state & 0x80) && (g_prevState & 0x80)) {
    // The one place in normal operation that withdraws bus-off when the state recovers, as from
    // 0x86 to 0x06; CdrvClearStatus leaves this bit alone.
    g_status &= uint16_t(~kCdrvStBusOff);
    g_status |= kCdrvStBusOffEnded;
  }
  g_prevState = state;
}

}  // namespace

void CdrvCanToCop(const CanMessage* in, CopCanMsg* out) {
  std::memset(out, 0, sizeof *out);
  // Only the low 16 bits of the identifier are kept: 0x18FF0181 becomes 0x0181, and the extended
  // flag is all that tells it from a standard frame.
  out->id = uint16_t(in->id & 0xFFFF);
  if (UCAN_IsExtended(*in)) out->flags |= kCdrvMsgExtended;
  out->flags |= uint8_t(in->flags & CAN_FLAG_REMOTE);
  // Limits the copy to the 8 data bytes of a classic CAN frame.
  out->length = in->length > 8 ? 8 : in->length;
  std::memcpy(out->data, in->data, out->length);
}

void CdrvCopToCan(const CopCanMsg* in, CanMessage* out) {
  std::memset(out, 0, sizeof *out);
  UCAN_ClearMessage(out);
  out->id = in->id;
  if (in->flags & kCdrvMsgExtended) out->id |= CAN_ID_EXTENDED;
  // Only data frames leave the node: a remote answer is a data frame.
  out->flags = 0;
  out->length = in->length > 8 ? 8 : in->length;
  std::memcpy(out->data, in->data, out->length);
}

tCopKernel CdrvInit(const CdrvInitParam* param) {
  tCopKernel r = CdrvAddInstance(param);
  if (r) trace("CdrvInit: DELIBERATELY IGNORING ERROR FROM CAN DRIVER: (\"%s\") !", CcmCopErrorToString(r));
  return kCopSuccessful;
}

tCopKernel CdrvAddInstance(const CdrvInitParam* param) {
  if (!param) return kCopInvalidInstanceParam;
  g_unusableSaid = false;
  // The CAN layer is started only if it is not running yet, so initialising the node again reuses
  // the interface.
  if (!UCAN_Ready) {
    CanIntf_ApplySettings();
    // A missing interface is said once, by its reason.
    if (!UCAN_Init(&CanIntf_Settings) && UCAN_Usable(nullptr, 0))
      trace("CdrvAddInstance: Error, \"%s\".", UCAN_StatusText);
  }
  InterfaceUsable();
  Locked lock;
  // Has to be set before CdrvSetBaudrate, which refuses to work without an instance. It stays set
  // even if the bit rate fails, so a later attempt can still succeed.
  g_instances = 1;
  g_param = *param;
  g_status = 0;
  g_prevState = 0;
  g_rtrBuffers = 0;
  g_txSuccess = g_busContact = false;
  g_rxRead = g_rxWrite = g_rxCount = 0;
  g_txRead = g_txWrite = g_txCount = 0;
  return CdrvSetBaudrate();
}

// Leaves interrupts disabled and the channel open; a following CdrvAddInstance then only sets the
// bit rate again.
tCopKernel CdrvDeleteInstance() {
  if (g_instances == 0) return kCopInvalidInstanceParam;
  Interrupt(0);
  --g_instances;
  return kCopSuccessful;
}

tCopKernel CdrvChangeBaudrate(const uint16_t* table, uint8_t index) {
  g_param.bdiTable = table;
  g_param.bdi = index;
  return CdrvSetBaudrate();
}

tCopKernel CdrvSetBaudrate() {
  if (g_instances == 0) return kCopInvalidInstanceParam;
  const uint8_t index = g_param.bdi;
  // An entry of 0xFFFF blocks an index even if kKbitByIndex knows a rate for it. Index 4 therefore
  // gives 125 kbit/s only if the table allows it, and indexes from 9 on take their rate from the
  // table itself.
  if (!g_param.bdiTable || g_param.bdiTable[index] == 0xFFFF) return kCopCdrvIllegalBdi;
  int kbit = index < 9 ? kKbitByIndex[index] : g_param.bdiTable[index];
  int bus = Bus();
  if (bus < 0) {
    trace("CdrvSetBaudrateIntern: illegal \"pointer to CAN controller\" .");
    return kCopCdrvInvalidBaseAddress;
  }
  if (!InterfaceUsable()) return kCopCdrvIllegalBdi;
  // A channel the CAN layer closed meanwhile (a new interface) is opened again.
  if (g_opened[bus] && UCAN_ChannelOpen) {
    if (!UCAN_SetBaudrate(bus, kbit, 0)) {
      trace("CdrvSetBaudrate(): \"%s\" .", UCAN_StatusText);
      return kCopCdrvIllegalBdi;
    }
    return kCopSuccessful;
  }
  if (UCAN_InitCtrl(bus, kbit, 0)) {
    g_opened[bus] = true;
    // The CAN layer can leave a message despite success; it is traced and then emptied so that it
    // does not turn up again with a later call.
    if (UCAN_StatusText[0] && UCAN_LoadedInterface() != 0) {
      trace("CdrvSetBaudrate(%d): \"%s\" .", kbit, UCAN_StatusText);
      UCAN_StatusText[0] = 0;
    }
    return kCopSuccessful;
  }
  trace("CdrvSetBaudrate(%d): Couldn't init, \"%s\" .", kbit, UCAN_StatusText);
  UCAN_StatusText[0] = 0;
  return kCopCdrvIllegalBdi;
}

// Sends at once if nothing is waiting, otherwise queues the frame for CdrvProcessReceive to send.
// Success therefore means accepted, not that the frame is on the bus.
tCopKernel CdrvWriteMsg(const CopCanMsg* msg) {
  if (g_instances == 0 || !msg) return kCopInvalidInstanceParam;
  Locked lock;
  if (msg->flags & kCdrvMsgBootup) g_busContact = false;
  // Nothing to overrun: the frame goes nowhere, as on a bus without peers.
  if (!InterfaceUsable()) return kCopSuccessful;
  Interrupt(0);
  // A waiting frame forces queueing even if the transmitter is free, because a direct send would
  // overtake it.
  if (g_txCount > 0 || UCAN_TxBusy(Bus())) {
    // The new frame is refused and the queued ones stay. With a queue of 2, two frames wait behind
    // a busy transmitter and the third gets the overrun code.
    if (!g_param.txQueue || g_txCount >= g_param.txCount) {
      Interrupt(1);
      ++g_txDropped;
      if (!g_txOverrun) trace("CdrvWriteMsg(): Transmit buffer overrun (%d entries) !", int(g_txCount));
      g_txOverrun = true;
      return kCopCdrvTxBuffLowOverrun;
    }
    g_param.txQueue[g_txWrite] = *msg;
    g_txWrite = uint16_t((g_txWrite + 1) % g_param.txCount);
    ++g_txCount;
  } else {
    Transmit(*msg);
  }
  // Reached by queued and direct frames alike, so any accepted frame ends the overrun and logs how
  // many were refused.
  TxAccepted();
  Interrupt(1);
  return kCopSuccessful;
}

tCopKernel CdrvReadMsg(CopCanMsg** msg) {
  if (g_instances == 0 || !msg) return kCopInvalidInstanceParam;
  Locked lock;
  // Hands out the ring entry itself, not a copy. It stays valid until CdrvReleaseMsg, since new
  // frames are written only to free entries. A waiting frame is signalled by kCopCdrvMsgLow, not
  // by kCopSuccessful.
  if (g_rxCount == 0 || !g_param.rxRing) return kCopCdrvNoMsg;
  *msg = &g_param.rxRing[g_rxRead];
  return kCopCdrvMsgLow;
}

tCopKernel CdrvReleaseMsg() {
  if (g_instances == 0) return kCopInvalidInstanceParam;
  Locked lock;
  if (g_rxCount == 0) return kCopCdrvNoMsg;
  Interrupt(0);
  g_rxRead = uint16_t((g_rxRead + 1) % g_param.rxCount);
  --g_rxCount;
  Interrupt(1);
  return kCopSuccessful;
}

tCopKernel CdrvDefineBuffer(CopCanMsg* msg) {
  if (!msg) return kCopInvalidInstanceParam;
  Locked lock;
  switch (msg->flags & kCdrvMsgTypeMask) {
    case kCdrvMsgTransmit: msg->buffer = kBufferTransmit; return kCopSuccessful;
    case kCdrvMsgReceived: msg->buffer = kBufferReceive; return kCopSuccessful;
    case kCdrvMsgRtrRequest: msg->buffer = kBufferRtrRequest; return kCopSuccessful;
    default: break;
  }
  // Other message types take the lowest free number: with 1 and 2 in use (0x0006) the result is
  // buffer 3 and the bitmap becomes 0x000E.
  for (uint8_t n = 1; n <= 12; ++n) {
    if (g_rtrBuffers & (1u << n)) continue;
    g_rtrBuffers = uint16_t(g_rtrBuffers | (1u << n));
    msg->buffer = n;
    if (UCAN_Ready && Bus() >= 0) UCAN_SetRcvID(Bus(), msg->id, 0);
    return kCopSuccessful;
  }
  return kCopCdrvNoFreeChannel;
}

tCopKernel CdrvUndefineBuffer(const CopCanMsg* msg) {
  if (!msg) return kCopInvalidInstanceParam;
  Locked lock;
  // The fixed numbers 13 to 15 are not in the bitmap, so there is nothing to free for them.
  if (msg->buffer >= 1 && msg->buffer <= 12) g_rtrBuffers = uint16_t(g_rtrBuffers & ~(1u << msg->buffer));
  return kCopSuccessful;
}

tCopKernel CdrvUpdateBuffer(const CopCanMsg*) { return kCopSuccessful; }

tCopKernel CdrvUpdateRtrData(const CopCanMsg*) { return kCopCdrvBusy; }

// Returns 1 if at least one frame was read, not the number of frames.
int32_t CdrvPollReceive() {
  int32_t framesRead = 0;
  CdrvProcessReceive(&framesRead);
  return framesRead ? 1 : 0;
}

tCopKernel CdrvProcessReceive(int32_t* framesRead) {
  if (framesRead) *framesRead = 0;
  // Refuses a nested poll, for example from the frame hook, and one started while another driver
  // call holds the lock. The depth has to be tested before this function takes the lock itself.
  if (g_polling || !UCAN_Ready || !ChannelUsable() || g_instances == 0 || g_depth > 0) return kCopCdrvBusy;
  g_polling = true;
  {
    Locked lock;
    CanMessage frame;
    while (UCAN_ReadBuffered(Bus(), &frame)) {
      if (framesRead) *framesRead = 1;
      ++g_framesRead;
      // The hook sees each frame read, including those that are dropped below.
      if (CdrvRxFrameHook) CdrvRxFrameHook(&frame);
      // Any frame proves that the bus is alive, even one no COB takes.
      if (!g_busContact) {
        g_busContact = true;
        g_status |= kCdrvStFirstContact;
      }
      CopCanMsg msg;
      CdrvCanToCop(&frame, &msg);
      msg.flags |= kCdrvMsgReceived;
      // A frame no COB takes is released here, so that foreign traffic cannot
      // crowd the node's own frames out of the ring.
      if (!CobTakesFrame(msg)) continue;
      // With a full ring the new frame is lost and older ones are kept. Reading goes on, so the
      // CAN layer's buffer is still emptied.
      if (!g_param.rxRing || g_rxCount >= g_param.rxCount) {
        g_status |= kCdrvStRxOverrun;
        continue;
      }
      Interrupt(0);
      g_param.rxRing[g_rxWrite] = msg;
      g_rxWrite = uint16_t((g_rxWrite + 1) % g_param.rxCount);
      ++g_rxCount;
      Interrupt(1);
    }
    // On a bus where nobody else talks, a successful transmission counts as contact too.
    if (g_txSuccess && !g_busContact) {
      g_busContact = true;
      g_status |= kCdrvStFirstContact;
    }
    // Queued frames leave one per poll, so a waiting queue drains only as long as polling
    // continues.
    SendOneQueued();
  }
  g_polling = false;
  return kCopSuccessful;
}

tCopKernel CdrvGetStatus(uint16_t* status) {
  if (g_instances == 0) return kCopInvalidInstanceParam;
  Locked lock;
  // The controller state is evaluated only here, so a change that comes and goes between two calls
  // is not noticed.
  UpdateStatus();
  if (status) *status = g_status;
  return kCopSuccessful;
}

tCopKernel CdrvClearStatus(uint16_t bits) {
  if (g_instances == 0) return kCopInvalidInstanceParam;
  Locked lock;
  // Bus-off is taken out of the bits to clear because it describes a lasting state, which
  // UpdateStatus ends.
  g_status = uint16_t(g_status & ~(bits & ~kCdrvStBusOff));
  return kCopSuccessful;
}

tCopKernel CdrvResetInstance(uint8_t flags) {
  if (g_instances == 0) return kCopInvalidInstanceParam;
  Locked lock;
  bool emptied = false;
  if (flags & kCdrvResetTxQueue) {
    g_txRead = g_txWrite = g_txCount = 0;
    emptied = true;
  }
  if (flags & kCdrvResetRxRing) {
    g_rxRead = g_rxWrite = g_rxCount = 0;
    emptied = true;
  }
  if (flags & kCdrvResetController) {
    if (Bus() < 0) return kCopCdrvInvalidBaseAddress;
    if (UCAN_Ready) UCAN_ResetController(Bus());
    g_busContact = false;
    // Passes the next waiting frame to the freshly reset controller, unless a queue or ring was
    // emptied in the same call.
    if (!emptied) SendOneQueued();
  }
  return kCopSuccessful;
}

tCopKernel CdrvReset(uint8_t flags) { return CdrvResetInstance(flags); }

uint16_t CdrvGetRxCount() { return g_framesRead; }

tCopKernel CdrvNmtStartAll() {
  CopCanMsg msg{};
  msg.id = 0;
  msg.length = 2;
  msg.data[0] = 1;
  msg.data[1] = 0;
  tCopKernel r = CdrvWriteMsg(&msg);
  // Identifier 0 with command 1 and node 0 is the NMT start for all nodes. The local node executes
  // the command itself, and only if the frame was accepted.
  if (r == kCopSuccessful) NmtExecCommand(kNmtCmdStart);
  return r;
}

// Changes only bit 0x40 and leaves the other bits of the control byte as they are.
void CdrvInterruptEnable(uint8_t on) {
  if (on)
    ADC_InterruptControl = uint8_t(ADC_InterruptControl | 0x40);
  else
    ADC_InterruptControl = uint8_t(ADC_InterruptControl & ~0x40);
}

// Other numbers give 0, which CdrvSetBaudrate later refuses as an invalid base address.
uint32_t CdrvGetController(int n) { return (n == 1 || n == 2) ? uint32_t(n) : 0; }

// Forgets traffic and status but keeps the instance, its parameters and the remote-answer buffers,
// so the driver goes on without a new initialisation.
void CdrvClearStartupState() {
  Locked lock;
  g_status = 0;
  g_prevState = 0;
  g_txSuccess = g_busContact = false;
  g_rxRead = g_rxWrite = g_rxCount = 0;
  g_txRead = g_txWrite = g_txCount = 0;
}

void CdrvResetModule() {
  g_instances = 0;
  // Must not run while a Locked object exists, as its destructor would then take the depth to -1.
  g_depth = 0;
  g_param = CdrvInitParam{};
  g_status = 0;
  g_prevState = 0;
  g_rtrBuffers = 0;
  g_txSuccess = g_busContact = false;
  g_opened[0] = g_opened[1] = false;
  g_rxRead = g_rxWrite = g_rxCount = 0;
  g_txRead = g_txWrite = g_txCount = 0;
  g_framesRead = 0;
  g_polling = false;
  g_txOverrun = false;
  g_txDropped = 0;
  g_unusableSaid = false;
}
