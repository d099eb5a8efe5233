// The medium step of the transfer thread: on CAN the state machine that writes
// and reads protocol lines on object 0x5111, on UDP the line protocol over the
// transfer link, on every medium the file-transfer client's lines and the
// remote control.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "model/appl_file_link.h"
#include "base/common_text.h"
#include "transfer/transfer_media.h"
#include "canopen/cop_common.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "model/appl_run_state.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "transfer/ftu_client.h"
#include "transfer/remote_control.h"
#include "transfer/t3964r.h"
#include "transfer/transfer.h"

namespace {

// The application line taken from the generator whose write has not started yet.
bool g_linePending = false;

TransferContext& T() { return XutTransfer; }

// The file-transfer client's step and a protocol line it did not recognise.
void ClientStep(int32_t medium) {
  // The poll comes first, since the check below looks for a line that the client left
  // unrecognised, and such a line is then handled in the same step.
  ftu_client_poll();
  if (!FTU_UnknownLine[0]) return;
  char line[81];
  // The line is copied out and its source emptied before it is handled, so the same line is not
  // taken a second time on the next step. The 81 bytes hold 80 characters and the terminator,
  // which matches the bound of 80 below.
  StrCopyBounded(line, FTU_UnknownLine, sizeof line);
  FTU_UnknownLine[0] = 0;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char reply[XUT_LINE_SIZE];
  XUT_Prot_HandleLine(line, StrLenBounded(line, 80), medium, XUT_LINE_MAX, reply);
}

// The signed difference keeps working when the millisecond counter wraps: with a deadline of
// 0xFFFFFFF0 and now at 0x10 it is 32, so the deadline has passed. A time equal to the deadline
// has not passed yet.
bool Passed(uint32_t now) { return int32_t(now - TransferDriver.deadlineMs) > 0; }

void Deadline(uint32_t now, uint32_t ms) { TransferDriver.deadlineMs = now + ms; }

// Leaves the text in the log and in errorText but does not change the state; the callers set state
// 12 themselves to end the transfer.
void Error(const char* text) {
  LogPrintf(MSG_LEVEL_WARNING, "%s", text);
  StrCopyBounded(T().errorText, text, sizeof T().errorText);
}

// Writes the opening command for the direction and kind. The state moves to 1 only if the write is
// accepted; otherwise it stays 0 and the next step tries again with a new start time.
void StateConnect(uint32_t now) {
  TransferContext& t = T();
  XUT_Prot_Status("%s", TranslateText(0, "Trying to communicate via CAN..."));
  TransferDriver.canStartMs = now;
  if (t.direction == 2 && t.kind == TRANSFER_KIND_FONTS) {
    if (Transfer_SdoWriteLine("!receive_fonts!")) {
      t.state = 1;
      Deadline(now, 30000);
    }
  } else if (t.direction == 2 && t.kind == TRANSFER_KIND_PROGRAM) {
    if (Transfer_SdoWriteLine(t.noFlash ? "!receive_program! NoFlash" : "!receive_program!")) {
      t.state = 1;
      // The deadline is a minimum wait, not a time-out: StateCommandAnswer goes on only after it
      // has passed, even when the write was confirmed long before. Without flash 1 second is
      // enough, with flash it is 30.
      Deadline(now, t.noFlash ? 1000 : 30000);
    }
  } else if (t.direction == 1) {
    if (Transfer_SdoWriteLine("!send_program!")) {
      t.state = 1;
      Deadline(now, 2000);
    }
  }
}

// Judges the SDO write of the opening command. Result 1 means still under way, 4 done and 5
// aborted; another value starts again from state 0.
void StateCommandAnswer(uint32_t now) {
  TransferContext& t = T();
  switch (XutSdoResult.state) {
    case 1: return;
    case 4:
      XUT_Prot_Status("%s", TranslateText(0, t.direction == 1 ? "Waiting for readout from FLASH memory"
                                             : t.noFlash      ? "Waiting for preparation of program transfer"
                                                              : "Waiting for erasure of FLASH memory"));
      if (Passed(now)) t.state = 2;
      return;
    case 5: {
      const uint32_t abort = XutSdoResult.abortCode;
      if (abort == kSdoAbortNoObject) {
        Error("Transfer-Error: Device reports \"TRANSFER object doesn't exist\" .");
        t.state = 12;
      } else if (abort == kSdoAbortTimeout) {
        // A time-out writes the opening command again through state 0, without using up t.retries.
        XUT_Prot_Status("%s", TranslateText(0, "Communication timed out, trying again.."));
        t.state = 0;
      } else {
        char text[120];
        std::snprintf(text, sizeof text, "Transfer-Error: Cannot access TRANSFER object, SDO-Error 0x%08lX.",
                      static_cast<unsigned long>(abort));
        Error(text);
        t.state = 12;
      }
      return;
    }
    default: t.state = 0; return;
  }
}

// State 4 starts one SDO transfer per step, a read or a write, and hands over to state 6 or 5 to
// wait for its result. If the transfer cannot start, the state stays 4.
void StateNextLine() {
  TransferContext& t = T();
  if (t.readFromTarget) {
    XUT_Prot_Status(TranslateText(0, "Reading line #%d via CANopen / SDO"), int(t.currentLine));
    if (Transfer_SdoReadLine()) t.state = 6;
    return;
  }
  // A line is fetched only when none is waiting. Otherwise ProgramLine still holds the line that
  // could not be sent, and fetching another would lose it.
  if (!g_linePending) {
    if (!ApplFile_NextLine(2)) {
      t.state = 7;
      return;
    }
    const int32_t line = ++t.currentLine;
    if (t.totalLines < line + 1) t.totalLines = line + 1;
    XUT_Prot_Status(TranslateText(0, "Sending line #%d of %d via CANopen / SDO"), int(line), int(t.totalLines));
    // Empty lines carry nothing, except inside the script's source.
    if (!ProgramLine[0] && !ApplFile_ExportInScript()) return;
  }
  // A refused write leaves the line pending, so the next step offers the same line again without
  // counting it twice.
  g_linePending = !Transfer_SdoWriteLine(ProgramLine);
  if (!g_linePending) t.state = 5;
}

// A line that did not reach the terminal ends the transfer: going on would
// leave a gap in the application, and a silent terminal would cost a time-out
// for every line left.
void StateLineWritten() {
  TransferContext& t = T();
  const uint8_t result = XutSdoResult.state;
  if (result == 1) return;
  // Any result other than under way or aborted counts as written, and state 4 takes the next line.
  if (result != 5) {
    t.state = 4;
    return;
  }
  char text[80];
  if (XutSdoResult.abortCode == kSdoAbortTimeout)
    StrCopyBounded(text, "Transfer-Error: SDO timed out while waiting for obj 0x5111", sizeof text);
  else
    std::snprintf(text, sizeof text, "Transfer-Error: SDO abort in object 0x5111, code 0x%08lX",
                  static_cast<unsigned long>(XutSdoResult.abortCode));
  Error(text);
  t.state = 12;
}

void StateLineRead(uint32_t now) {
  TransferContext& t = T();
  const uint8_t result = XutSdoResult.state;
  switch (result) {
    case 0:
    case 4: {
      // Reading on is the default; the branches below override it. A result of 0 has no line to
      // import and simply leads to a new read.
      t.state = 4;
      if (result != 4) return;
      char* line = XutSdoResult.line;
      // An exclamation mark followed by anything is a protocol line; a lone "!" goes to the
      // importer as data.
      if (line[0] == '!' && line[1]) {
        if (std::strcmp(line, "!busy!") == 0) {
          t.state = 6;
          // Result 3 is set here to mark the pause after "!busy!". State 6 then waits 500 ms in
          // the case for 3 below before it reads again.
          XutSdoResult.state = 3;
          Deadline(now, 500);
        } else {
          // Any other protocol line ends the read. State 11 waits for this last write before it
          // reports the end.
          Transfer_SdoWriteLine("!run!");
          t.state = 11;
        }
        return;
      }
      const int r = ApplFile_ImportLine(line, XUT_LINE_SIZE, 1, 0, Transfer_ImportCallback);
      // Only result 1 counts as a line. Result 2 is a refused import and goes straight to the end
      // state 13.
      if (r == 1) ++t.currentLine;
      if (r == 2) t.state = 13;
      return;
    }
    case 1: return;
    case 3:
      if (!Passed(now)) return;
      // Each busy pause uses up one retry, and nothing in this state machine refills them. With 3
      // retries left, three more reads follow and the fourth "!busy!" aborts.
      if (t.retries > 0) {
        --t.retries;
        t.state = 4;
      } else {
        LogPrintf(MSG_LEVEL_WARNING, "Transfer-Error: Timed out with status 'BUSY'");
        t.state = 12;
      }
      return;
    case 5:
      // As for a write: a line lost on the way ends the transfer.
      Error(XutSdoResult.abortCode == kSdoAbortTimeout ? "Transfer-Error: SDO timed out while reading from obj 0x5111"
                                                    : "Transfer-Error: other SDO trouble  while reading obj 0x5111");
      t.state = 12;
      return;
    default: t.state = 4; return;
  }
}

// One step of the CAN state machine (object 0x5111).
void CanStateStep() {
  TransferContext& t = T();
  const uint32_t now = Clock_Millis();
  // Sending runs 0, 1, 2, then 4 and 5 in turn for each line, then 7 to 11 and 13. Reading
  // alternates 4 and 6 and leaves for 11. Errors go through 12, and 13 does nothing more.
  switch (t.state) {
    case 0: StateConnect(now); break;
    case 1: StateCommandAnswer(now); break;
    case 2:
      // The start time is taken anew here, so the duration logged at the end leaves out the wait
      // for the erasure.
      TransferDriver.canStartMs = now;
      XUT_Prot_Status("%s", TranslateText(0, "Communicating with object 0x5111"));
      t.state = 4;
      break;
    case 4: StateNextLine(); break;
    case 5: StateLineWritten(); break;
    case 6: StateLineRead(now); break;
    case 7:
      XUT_Prot_Status("%s", TranslateText(0, "Finishing transfer via CAN"));
      Transfer_SdoWriteLine("!finish_transfer!");
      t.state = 8;
      Deadline(now, t.noFlash ? 5000 : 40000);
      break;
    case 8:
      // Both conditions must hold: the write has to be over, and the terminal gets the whole wait
      // to finish its work.
      if (Transfer_SdoIdle() && Passed(now)) t.state = 9;
      break;
    case 9:
      XUT_Prot_Status("%s", TranslateText(0, "Checking for missing fonts"));
      Transfer_SdoReadLine();
      t.state = 10;
      Deadline(now, t.noFlash ? 500 : 4000);
      break;
    case 10:
      if (Transfer_SdoIdle() && Passed(now)) {
        Transfer_SdoWriteLine("!run!");
        t.state = 11;
      }
      break;
    case 11:
      if (!Transfer_SdoIdle()) break;
      LogPrintf(MSG_LEVEL_INFO, "Info: Transfer via %s finished, %d milliseconds.", MediumName(t.medium),
                int(now - TransferDriver.canStartMs));
      // Zero tells the rest of the program that the transfer is over; -1 is the value while none
      // has ended. It is set only once the SDO channel is idle, so "!run!" is no longer under way.
      t.finishRequest = 0;
      t.state = 13;
      break;
    case 12:
      LogPrintf(MSG_LEVEL_INFO, "Info: Transfer via CAN **ABORTED**, %d milliseconds.", int(now - TransferDriver.canStartMs));
      t.finishRequest = 0;
      t.state = 13;
      break;
    default: break;
  }
}

}  // namespace

void Transfer_CanSdoStep() {
  TransferContext& t = T();
  // While the password question is open, no line may be moved, so the step only sleeps briefly.
  if (t.passwordRequest == 1) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return;
  }
  // A call that arrives while a step is still in progress returns without doing anything, because
  // the state machine and its static buffers serve one step at a time. The warning is logged just
  // once.
  ReentryGuard<int32_t> nesting(TransferDriver.stepNesting);
  if (!nesting.Entered()) {
    if (!TransferDriver.nestingReported) LogPrintf(MSG_LEVEL_WARNING, "Warning: Recursive call to transfer handler ! (%d)", 14528);
    TransferDriver.nestingReported = 1;
    return;
  }
  // The timer is counted down before the medium's work, whose decisions depend on it.
  XUT_Prot_TickResponseTimer();
  const int32_t medium = t.medium;
  if (medium == 1 || medium == 7) {
    XUT_Prot_HandleCanRx(200);
    if (t.kind != TRANSFER_KIND_REMOTE) ClientStep(medium);
    const int32_t mode = APPL_RunMode;
    if (medium == 7 && PleaseWait_Visible() && mode >= 3 && mode <= 5)
      PleaseWait_SetLine2(Language == LANGUAGE_GERMAN ? "UDP-Paket-Zähler: TX=%d,  RX=%d ." : "UDP frame counters: TX=%d,  RX=%d .",
                          int(XUT_TransferLink.packetsSent), int(XUT_TransferLink.datagramsReceived));
  }
  if (t.kind == TRANSFER_KIND_PROGRAM || t.kind == TRANSFER_KIND_FONTS) {
    // Over UDP the lines travel as XUT_APP packets, driven like the other line media.
    if (medium == 1) CanStateStep();
    else if (medium == 7) XUT_Prot_ServeUdp();
  }
  if (medium == 2) {
    if (t.kind != TRANSFER_KIND_REMOTE) ClientStep(medium);
    // The end waits for the last frame ("!run!" or "!stop!") to be acknowledged.
    if (APPL_RunMode == 3 && t.state == 13 && T3964R.state == 0 && T3964R.txReady == 0 && !T3964R_ReplyLine[0])
      t.finishRequest = 0;
  }
  if (t.kind == TRANSFER_KIND_REMOTE) remote_control_loop();
}

// Without this reset, a line left over from an ended transfer would keep StateNextLine from
// fetching the first line of the next one.
void Transfer_CanStepResetModule() { g_linePending = false; }
