// The line protocol over CANopen SDO (its slots are canopen/sdo_slots.h's): the
// waiting loop's pass, the tool's lines and blocks on objects 0x5111 and
// 0x5112, and the protocol's CANopen housekeeping of the simulated terminal
// (receive service with the NMT master's start, reset, NMT states, OD save,
// PDO parameters).
#include <cstdio>
#include <cstring>

#include "canopen/ccm.h"
#include "canopen/cdrv.h"
#include "canopen/cli_sdo.h"
#include "canopen/cop_common.h"
#include "canopen/cop_slave.h"
#include "can/can_timebase.h"
#include "model/appl_data.h"
#include "model/appl_file_state.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "platform/guards.h"
#include "model/appl_loop_state.h"
#include "model/appl_run_state.h"
#include "model/appl_calls.h"
#include "runtime/interp/interp_state.h"
#include "model/sim_poll.h"
#include "base/msg_log.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "transfer/remote_control.h"
#include "transfer/t3964r.h"
#include "transfer/transfer.h"
#include "transfer/xut_prot.h"

// Carries the tool's protocol lines and blocks over SDO channel 0, one transfer at a time, and
// keeps the simulated node's CANopen side running. A starter refuses unless the channel is idle,
// prepares the slot if it sends, and marks XutSdoResult busy; the completion callback copies the
// outcome there and then releases the slot. Callers therefore read results from XutSdoResult once
// its busy flag has dropped, while XUT_Prot_SdoWaitPass keeps reception going. Reset and restart
// arm a countdown that the receive service runs down before it starts the net as NMT master.
SdoLineResult XutSdoResult;

namespace {

constexpr uint8_t kVisibleString = 9;
constexpr uint8_t kDomain = 15;

int32_t g_inCanRx = 0;
int32_t g_bootCountdown = 0;  // 10 ms ticks; -1 once the NMT master started the net
uint16_t g_lastRxTick = 0;
uint16_t g_firstFailingPdoObject = 0;

bool ValidChannel(int channel) { return channel >= 0 && channel < 16; }

// Converts to 10 ms ticks. An extra of 5 rounds to nearest (124 gives 12, 125 gives 13); an extra
// of 10 rounds down and adds one, so even 0 yields one tick.
int32_t BootTicks(int extra) { return (int32_t(canopen_cfg.nb) + extra) / 10; }

// A received protocol frame in the message log (source 4, level 4).
void LogProtocolRx(const void* bytes, int length) {
  if (!MsgLogSwitch.protocolFrames) return;
  char text[256];
  // The cap of 250 leaves room in text for the terminator; longer frames are logged cut off.
  int n = length < 0 ? 0 : length > 250 ? 250 : length;
  std::memcpy(text, bytes, size_t(n));
  text[n] = 0;
  MsgQueue_Put(4, MSG_LEVEL_RX_FRAME, 128, text);
}

// Starts a protocol transfer on channel 0.
int StartChannel0(uint16_t index, void (*done)(int), int download, uint8_t type, bool block) {
  SdoLineResult& r = XutSdoResult;
  // The marks are set before the request goes out, so a completion callback that runs early cannot
  // have its result overwritten by them.
  r.state = 1;
  r.sdoBusy = 1;
  if (block) r.blockBusy = 1;
  if (!XutProt(0, index, 0, done, 't', download, type)) {
    // A refused start takes the busy marks back; otherwise a caller waiting for them to drop would
    // wait for a transfer that never began.
    r.state = 5;
    r.sdoBusy = 0;
    r.blockBusy = 0;
    return 0;
  }
  return 1;
}

// Copies the slot's result into the result record and frees channel 0.
SdoTransferSlot& EndChannel0(int channel) {
  SdoTransferSlot& s = SdoSlots[ValidChannel(channel) ? channel : 0];
  // The outcome must be copied before FreeChannel0 sets the slot's state to 0. The slot itself
  // stays occupied here, so the caller can still read its data.
  XutSdoResult.abortCode = s.abortCode;
  XutSdoResult.state = s.state;
  return s;
}

// Last step of every completion callback: afterwards the next transfer may refill the slot, so
// whatever is needed from it must have been copied.
void FreeChannel0(SdoTransferSlot& s) {
  XutSdoResult.sdoBusy = 0;
  s.state = 0;
  s.requester = 0;
}

}  // namespace

int XUT_Prot_SdoWaitPass() {
  XUT_Prot_HandleCanRx(200);
  if (!APPL_KeepRunning()) return 0;
  PollCommunication();
  if (TransferThreadCtl.stopRequest) return 0;
  // Without a transfer thread the wait itself has to give the window system its turn.
  if (!TransferThreadActive()) ToolYield();
  return 1;
}

// The variable cycle's harvest does the same work; whichever runs first
// completes the variable and frees the slot.
void XUT_Prot_VarSdoCallback(int channel) { APPL_CompleteVarTransfer(channel); }

void XUT_Prot_HandleCanRx(int32_t) {
  // A nested call logs an error and returns, leaving the countdown and tick stamp to the outer
  // pass.
  ReentryGuard<int32_t> guard(g_inCanRx);
  if (!guard.Entered()) {
    LogPrintf(MSG_LEVEL_ERROR, "XUT_Prot_HandleCanRx: Illegal recursive call !");
    return;
  }
  COP_Process();
  const uint16_t now = TIM_Ticks16.load();
  if ((canopen_cfg.nf & 2) && COP_IsRunning() && APPL_RunMode == 1) {
    if (g_bootCountdown > 0) {
      // The 16-bit cast keeps the difference right when the tick counter wraps: from 65534 to 3 it
      // gives 5.
      g_bootCountdown -= uint16_t(now - g_lastRxTick);
      if (g_bootCountdown < 0) g_bootCountdown = 0;
    }
    // NMT state 0 is initialising and 127 pre-operational. The countdown must be exactly 0: the -1
    // set after a successful start prevents another one until a reset or restart arms it again.
    if ((COP_NmtStateMirror == 0 || COP_NmtStateMirror == 127) && g_bootCountdown == 0) {
      if (CdrvNmtStartAll() == kCopSuccessful) {
        g_bootCountdown = -1;
        COP_Process();
      } else {
        // A failed start is tried again after at least one tick, not on the very next pass.
        g_bootCountdown = BootTicks(10);
      }
    }
  }
  // Stamped even when the countdown is not running, so time spent in another run mode is not
  // deducted later.
  g_lastRxTick = now;
}

int32_t XUT_Prot_RestartCanopen() {
  COP_NmtStateMirror = 0;
  // Armed even if the stack is not running and 0 is returned; the receive service counts down only
  // once it runs.
  g_bootCountdown = BootTicks(5);
  g_lastRxTick = TIM_Ticks16.load();
  if (!COP_IsRunning()) return 0;
  CopSlave();
  return CcmConnectToNet() == kCopSuccessful ? 1 : 0;
}

void XUT_Prot_ResetCanopen() {
  TransferContext& t = XutTransfer;
  t.responseTimer = 0;
  t.tickStamp = TIM_Ticks16.load();
  T3964R.framesSent = 0;
  T3964R.framesReceived = 0;
  t.active = 0;
  COP_NmtStateMirror = 0;
  g_bootCountdown = BootTicks(5);
  g_lastRxTick = TIM_Ticks16.load();
  CliSdoResetSlots();
  SdoTimeoutFlag = 0;
  SdoTimeoutCount = 0;
  // Two nodes with the same ID cannot be told apart on one net, so the simulator moves up by one:
  // both at 10 makes it 11.
  if (ToolSet.SimulatedNodeID == ToolSet.TerminalNodeID) {
    LogPrintf(MSG_LEVEL_ERROR, "Config Error: Node-ID for Simulator invalid (%d).", int(ToolSet.SimulatedNodeID));
    ToolSet.SimulatedNodeID = ToolSet.TerminalNodeID + 1;
  }
  if (COP_IsRunning()) CopSlave();
  // State 0 lets the receive service's countdown lead to a net start; without that bit no start
  // comes from there, and the mirror begins as operational (5).
  COP_NmtStateMirror = (canopen_cfg.nf & 2) ? 0 : 5;
}

void XUT_Prot_SetNodeState(int node, int state) {
  COP_SetOwnNmtState(state);
  COP_SendNmtCommand(node, state);
}

int XUT_Prot_SaveOd() {
  // Object 0x1010 stores parameters only when the save signature is written to it, which guards
  // against accidental saving.
  if (!COP_WriteU32(0x1010, 1, kCcmSaveSignature)) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: Can't save OD permanently.");
    return 0;
  }
  // Clears only the bit of value 2, and only after success: a pending value of 3 becomes 1.
  PdoParamsPending &= ~2;
  LogPrintf(MSG_LEVEL_INFO, "Successfully saved parameters in OD.");
  return 1;
}

void XUT_Prot_ApplyImportedPdoParams() {
  if (COP_IsRunning()) {
    // Saved only if every write succeeded, so a partly written set is not made permanent here.
    if (XUT_Prot_WritePdoParams()) XUT_Prot_SaveOd();
  } else {
    PdoParamsPending = 3;
  }
}

int XUT_Prot_WritePdoParams() {
  LogPrintf(MSG_LEVEL_INFO, "Modifying PDO comm+map params in OD...");
  int errors = 0;
  auto fail = [&](uint16_t index) {
    if (errors++ == 0) g_firstFailingPdoObject = index;
  };
  for (int i = 0; i < MAX_PDO_CHANNELS && i < 6; ++i) {
    const EEP_PdoChnl& c = pdo_chnl[i];
    // Entries 0 to 2 are receive PDOs, 3 to 5 transmit PDOs, with the mapping object 0x200 higher:
    // i = 4 gives 0x1801 and 0x1A01.
    const uint16_t comm = uint16_t(i < 3 ? 0x1400 + i : 0x1800 + i - 3);
    const uint16_t map = uint16_t(comm + 0x200);
    // Bit 31 of the COB-ID disables the PDO, which CANopen requires before its mapping may change.
    // An entry whose pr is 0 stays disabled.
    if (!COP_WriteU32(comm, 1, 0x80000000u)) {
      fail(comm);
      LogPrintf(MSG_LEVEL_ERROR, "Error writing to object 0x%04X.01 .", comm);
    }
    if (c.pr == 0) continue;
    if (!COP_WriteU8(comm, 2, c.tt)) {
      fail(comm);
      LogPrintf(MSG_LEVEL_ERROR, "Error writing to object 0x%04X.02 .", comm);
    }
    if (!COP_WriteU16(comm, 5, c.cy)) {
      fail(comm);
      LogPrintf(MSG_LEVEL_ERROR, "Error writing to object 0x%04X.05 .", comm);
    }
    // The mapping count has to be 0 while the entries are rewritten; the real count follows after
    // them.
    if (!COP_WriteU8(map, 0, 0)) {
      fail(map);
      LogPrintf(MSG_LEVEL_ERROR, "Error writing ZERO to object 0x%04X.00 .", map);
    }
    int mapped = 0;
    for (uint32_t entry : c.ma) {
      // Entries without an object index are skipped and the rest close up: with the second of
      // three empty, the third goes to subindex 2 and the count is 2.
      if ((entry >> 16) == 0) continue;
      ++mapped;
      if (!COP_WriteU32(map, uint8_t(mapped), entry)) {
        fail(map);
        LogPrintf(MSG_LEVEL_ERROR, "Error writing to object 0x%04X.%02X .", map, mapped);
      }
    }
    if (!COP_WriteU8(map, 0, uint32_t(mapped))) {
      fail(map);
      LogPrintf(MSG_LEVEL_ERROR, "Error writing #%d to object 0x%04X.00 .", mapped, map);
    }
    // Enabling comes last, once the mapping is complete, and a PDO that maps nothing remains
    // disabled.
    if (mapped > 0 && !COP_WriteU32(comm, 1, c.pr)) {
      fail(comm);
      LogPrintf(MSG_LEVEL_ERROR, "Error writing to object 0x%04X.01 .", comm);
    }
  }
  return errors ? 0 : 1;
}

// ---- the tool's lines and blocks on channel 0 ----

int Transfer_SdoIdle() { return SdoSlots[0].state != 1 && !XUT_Prot_IsSdoBusy(0) ? 1 : 0; }

int Transfer_SdoWriteLine(const char* text) {
  if (!Transfer_SdoIdle()) return 0;
  SdoTransferSlot& s = SdoSlots[0];
  // Application lines are longer than a generic SDO block: the whole line goes.
  const int n = StrLenBounded(text ? text : "", XUT_LINE_MAX);
  // A null text goes out as an empty line. The terminator is not counted in the length, so "abc"
  // is sent as 3 bytes.
  std::memcpy(s.data, text ? text : "", size_t(n));
  s.data[n] = 0;
  s.length = uint16_t(n);
  s.dataType = kVisibleString;
  if (MsgLogSwitch.protocolFrames) LogProtocolFrame(s.data, uint16_t(n));
  return StartChannel0(0x5111, Transfer_SdoWriteLineDone, 1, kVisibleString, false);
}

// Returning 1 means only that the read has started; remote_keyboard_callback later puts the text
// into XutSdoResult.line.
int Transfer_SdoReadLine() {
  if (!Transfer_SdoIdle()) return 0;
  return StartChannel0(0x5111, remote_keyboard_callback, 0, kVisibleString, false);
}

int Transfer_SdoWriteBlock(const uint8_t* bytes, int32_t length) {
  if (!Transfer_SdoIdle()) return 0;
  XUT_Prot_SetSdoData(bytes, length, kDomain, &SdoSlots[0]);
  return StartChannel0(0x5112, Transfer_SdoWriteBlockDone, 1, kDomain, true);
}

int Transfer_SdoReadBlock() {
  if (!Transfer_SdoIdle()) return 0;
  return StartChannel0(0x5112, Transfer_SdoReadBlockDone, 0, kDomain, true);
}

void Transfer_SdoWriteLineDone(int channel) { FreeChannel0(EndChannel0(channel)); }

// Completes every line read, not just those of remote control. After a failed read the previous
// line stays in place, so callers must check state and abortCode.
void remote_keyboard_callback(int channel) {
  SdoTransferSlot& s = EndChannel0(channel);
  if (s.abortCode == 0 && s.state == 4) {
    char* line = XutSdoResult.line;
    const int n = s.length > XUT_LINE_MAX ? XUT_LINE_MAX : s.length;
    std::memcpy(line, s.data, size_t(n));
    line[n] = 0;
    TransferContext& t = XutTransfer;
    if (t.kind != TRANSFER_KIND_REMOTE) {
      LogProtocolRx(line, n);
      if (t.state != 6 && std::strcmp(line, "!fonts_missing!") == 0) t.fontsMissing = 1;
    } else if (line[0]) {
      const char* p = line;
      if (p[0] == '\r' && p[1] == '\n' && p[2] == '!') p += 2;
      // Setup lines are consumed here; anything else is passed on character by character from the
      // start of line, including a leading CR LF skipped for the comparison.
      if (std::strcmp(p, "!remote_keyboard!\r\n") != 0 && !parse_remote_keyboard_setup(p, nullptr, 0))
        for (const char* c = line; *c; ++c) RemoteKbd_RxChar(0, uint8_t(*c), nullptr);
    }
  }
  FreeChannel0(s);
}

void Transfer_SdoWriteBlockDone(int channel) {
  SdoTransferSlot& s = EndChannel0(channel);
  XutSdoResult.blockBusy = 0;
  FreeChannel0(s);
}

void Transfer_SdoReadBlockDone(int channel) {
  SdoTransferSlot& s = EndChannel0(channel);
  SdoLineResult& r = XutSdoResult;
  if (s.abortCode == 0 && s.state == 4) {
    int n = s.length > 2048 ? 2048 : s.length;
    // A single zero byte stands for an empty block.
    if (n == 1 && s.data[0] == 0) n = 0;
    std::memcpy(r.block, s.data, size_t(n));
    // A full block of 2048 bytes gets no terminator, so readers must go by blockLength.
    if (n < 2048) r.block[n] = 0;
    r.blockLength = n;
    LogProtocolRx(r.block, n);
  } else {
    // Two CAN (cancel) bytes make the file-transfer engine give up.
    r.block[0] = r.block[1] = 0x18;
    r.block[2] = 0;
    r.blockLength = 2;
  }
  // Dropped only after data and length are in place, so whoever waits for it finds the whole
  // block.
  r.blockBusy = 0;
  FreeChannel0(s);
}

void XUT_Prot_SdoResetModule() {
  SdoSlots_ResetModule();
  XutSdoResult.state = 0;
  XutSdoResult.abortCode = 0;
  XutSdoResult.sdoBusy = 0;
  XutSdoResult.blockBusy = 0;
  XutSdoResult.line[0] = 0;
  XutSdoResult.block[0] = 0;
  XutSdoResult.blockLength = 0;
  g_inCanRx = 0;
  // 0 means due, not done: the next receive pass that meets the other conditions starts the net.
  g_bootCountdown = 0;
  g_lastRxTick = 0;
  g_firstFailingPdoObject = 0;
}
