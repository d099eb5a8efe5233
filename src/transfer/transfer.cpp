// The tool's side of a transfer: start, stop and finish, the questions to the
// user and the advice after failed connection attempts, raw sends, and the
// protocol's lines on the CAN-via-UDP transfer link (both ends).
#include "transfer/transfer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "model/appl_data.h"
#include "model/appl_file_link.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "model/display_requests.h"
#include "platform/clock.h"
#include "model/appl_run_state.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "transfer/transfer_media.h"
#include "transfer/firmware.h"
#include "transfer/ftu_client.h"
#include "transfer/remote_control.h"
#include "transfer/serial_driver.h"
#include "transfer/t3964r.h"
#include "model/appl_calls.h"

// Sets up, runs and ends a transfer around one shared context, XutTransfer. Transfer_Start turns a
// mode into direction, kind and first state and, unless passive, launches the transfer thread as
// its last step; Transfer_Stop and Transfer_Finish lead back out. The question functions work by
// repeated calls: the first puts the text and sets warningState to 1, a later one acts on the
// answer. On the UDP link the packet handler files received lines in two buffers, and
// XUT_Prot_ServeUdp empties them, answers, and keeps one line of its own in flight until the peer
// responds.
TransferThreadControl TransferThreadCtl;
TransferDriverState TransferDriver;
// The three hooks stay null until installed, so each call below tests its pointer first.
int (*Transfer_StorageInitHook)(int full) = nullptr;
void (*Transfer_DisplayGeometryHook)() = nullptr;
void (*Transfer_LinkFilesHook)(CvUdpContext* link) = nullptr;
CvUdpContext XUT_TransferLink;
UdpProtocolState XutUdp;

namespace {

TransferContext& T() { return XutTransfer; }

bool German() { return Language == LANGUAGE_GERMAN; }

const char* QuestionCaption() { return German() ? "Problem bei Programm-Transfer" : "Transfer problem"; }

// The attribute lets the compiler check the arguments against the format string, counting kind as
// parameter 1.
void Ask(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Fills in kind, caption and text before it sets warningState to 1, because a nonzero state marks
// the question as put. From then on 1 means unanswered, 2 yes, and another nonzero value no. A
// text too long for warningText is cut off.
void Ask(int32_t kind, const char* format, ...) {
  TransferContext& t = T();
  t.warningKind = kind;
  StrCopyBounded(t.warningCaption, QuestionCaption(), sizeof t.warningCaption);
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(t.warningText, sizeof t.warningText, format, ap);
  va_end(ap);
  t.warningState = 1;
}

// The common way out for a no to the reaction and compatibility questions. The 0 in finishRequest
// is a real request; -1 is the value for none, as Transfer_Start and Transfer_Finish leave it.
void EndAfterNo() {
  T().state = 13;
  T().finishRequest = 0;
}

// Compares the sender of the packet just received with the link's configured remote end. Address
// and port must both match, so the same address with another port counts as a stranger. The cast
// is needed because CvUDP_GetEnds takes a non-const link.
bool SenderIsPeer(const CvUdpContext* link) {
  uint8_t local[4], remote[4];
  uint16_t localPort = 0, remotePort = 0;
  CvUDP_GetEnds(const_cast<CvUdpContext*>(link), local, &localPort, remote, &remotePort);
  return std::memcmp(remote, link->senderAddr, 4) == 0 && remotePort == link->senderPort;
}

// A protocol line goes with CR LF, which the receiver strips: so an empty line
// is no empty packet (a packet length of 0 is no valid header).
void SendUdpLine(const char* text, int32_t length) {
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char packet[XUT_LINE_SIZE + 2];
  // Clamping to 0..XUT_LINE_MAX keeps the copy inside the scratch buffer, whose two extra bytes
  // take CR LF. A text of 3 characters leaves as 5 bytes, an empty one as 2.
  const int32_t n = length < 0 ? 0 : length > XUT_LINE_MAX ? XUT_LINE_MAX : length;
  std::memcpy(packet, text, size_t(n));
  packet[n] = '\r';
  packet[n + 1] = '\n';
  CvUDP_SendBlock(&XUT_TransferLink, CVUDP_XUT_APP, packet, n + 2);
}

// Sent bare, without CR LF: the packet handler recognises an acknowledge by a length of exactly 1
// and the byte 0x10.
void SendUdpAcknowledge() {
  const uint8_t dle = 0x10;
  CvUDP_SendBlock(&XUT_TransferLink, CVUDP_XUT_APP, &dle, 1);
}

// show_transfer_abort_advice picks these lines by index, so both languages must keep the same
// order. Entry 5 is a format string that takes one long; the others are printed as plain text.
const char* const kAdviceEnglish[] = {
    "The transfer has been aborted without success .",
    " For the next attempt, please enter the device's SERIAL NUMBER !",
    "   (in the main menu under 'Transfer' .. 'Communication Parameters' )",
    " Try again after 'discover Korvo-devices in the network' !",
    " You may try again with A DIFFERENT serial number .",
    " On the last (failed) attempt, the serial number was %ld .",
};
const char* const kAdviceGerman[] = {
    "Die Übertragung wurde erfolglos abgebrochen .",
    " Vor dem nächsten Versuch bitte die SERIALNUMMER des zu programmierenden Gerätes eingeben !",
    "   (im Hauptmenü unter 'Transfer' .. 'Verbindungs-Parameter' )",
    " Vor dem nächsten Versuch bitte 'Korvo-Geräte im Netzwerk suchen' !",
    " Für den nächsten Versuch ggf. eine andere SERIALNUMMER verwenden !",
    " Beim letzten (erfolglosen) Versuch wurde die Serialnummer %ld verwendet .",
};

}  // namespace

// Low nibble and flag bits of mode are read separately. For example 0x14 sends fonts with this end
// active and the thread started, while 0x21 receives a program passively: active 0, state 6, no
// thread. With neither 0x10 nor 0x20 set, active keeps its former value. Returns 0 when the UDP
// client cannot be opened; direction, kind and the cleared application are then already changed.
int Transfer_Start(int32_t medium, int32_t mode) {
  TransferContext& t = T();
  const uint32_t now = Clock_Millis();
  t.startTimeMs = now;
  t.finishRequest = -1;
  const int32_t nibble = mode & 0x0F;
  // The terminal's font receive prepared a font transfer: it keeps the application.
  const bool fontReceive = nibble == 1 && t.kind == TRANSFER_KIND_FONTS && t.direction == 1 && t.pendingAction == 2;
  // The portion given to ApplFile_BeginExport is used again for ApplFile_CountLines below, so that
  // the line total belongs to the same selection that is exported.
  uint32_t portion = SAVE_MASK_ALL;
  switch (nibble) {
    case 1:
      if (!fontReceive) {
        APPL_Clear(0);
        ApplFile_ClampTerminalLimits(0);
        if (Transfer_StorageInitHook) Transfer_StorageInitHook(1);
        ApplFile_BeginImport();
      }
      t.direction = 1;
      t.kind = fontReceive ? TRANSFER_KIND_FONTS : TRANSFER_KIND_PROGRAM;
      break;
    case 0:
      t.direction = 2;
      t.kind = TRANSFER_KIND_PROGRAM;
      ApplFile_BeginExport(portion);
      break;
    case 4:
      t.direction = 2;
      t.kind = TRANSFER_KIND_FONTS;
      portion = 0x2000;
      ApplFile_BeginExport(portion);
      break;
    case 2: t.direction = 2; t.kind = TRANSFER_KIND_FIRMWARE; break;
    case 7: t.direction = 2; t.kind = TRANSFER_KIND_REMOTE; break;
    default: t.direction = 2; t.kind = TRANSFER_KIND_FILES; break;
  }
  // The test for 0x10 comes second, so it wins if both bits are set.
  if (mode & 0x20) t.active = 0;
  if (mode & 0x10) t.active = 1;
  t.noFlash = (mode & 0x40) ? 1 : 0;
  // Holds off the simulated terminal's passes while the context is half set up. It must be matched
  // by the decrement below, so a return added in between would leave the terminal halted.
  ++TransferDriver.startNesting;
  bool failed = false;
  if (medium == TRANSFER_MEDIUM_UDP) CvUDP_StartupOnce();
  if (medium == TRANSFER_MEDIUM_CAN) XUT_Prot_SetNodeState(ToolSet.TerminalNodeID, 127);
  if (medium == TRANSFER_MEDIUM_3964R) {
    Transfer_ResetPartnerInfo();
    T3964R_SetPriority(t.direction == 2 ? 1 : 0);
  }
  // The terminal's passive side answers on its own link; only the tool opens the client.
  if (medium == TRANSFER_MEDIUM_UDP && !(mode & 0x20) && !FTU_ClientOpen(7)) failed = true;
  t.queryStep = 0;
  XUT_Prot_ForgetStatus();
  // Skipped after a failed open, so run mode, medium and the wait window stay as they were.
  if (!failed && t.kind != 0) {
    APPL_SetRunMode(3);
    t.medium = medium;
    const char* what;
    if (nibble == 1) {
      what = "Receiving program";
      if (mode & 0x10) {
        t.state = 0;
        t.active = 1;
      } else {
        t.state = 6;
      }
    } else if (nibble == 4) {
      what = "Sending FONTS";
      t.state = 0;
    } else if (nibble == 7) {
      what = "Starting remote control";
      t.state = 0;
    } else {
      what = "Sending program";
      t.state = 0;
      FTU_ClientResetState();
    }
    char text[200];
    int n = std::snprintf(text, sizeof text, "%s", TranslateText(0, what));
    if (medium == TRANSFER_MEDIUM_CAN) {
      std::snprintf(text + n, sizeof text - size_t(n), "  via CAN, %d kBit/s, NodeID=%d ", int(ToolSet.CanBaudrate),
                    int(ToolSet.TerminalNodeID));
    } else if (medium == TRANSFER_MEDIUM_UDP) {
      uint8_t local[4] = {}, remote[4] = {};
      uint16_t localPort = 0, remotePort = 0;
      if (XUT_TransferLink.signature == CVUDP_SIGNATURE)
        CvUDP_GetEnds(&XUT_TransferLink, local, &localPort, remote, &remotePort);
      std::snprintf(text + n, sizeof text - size_t(n), " via Ethernet / UDP, remote=%d.%d.%d.%d:%d", remote[0],
                    remote[1], remote[2], remote[3], remotePort);
      // The starting end counts its partner as connected without waiting for a greeting. Otherwise
      // XUT_Prot_ServeUdp would return before it asks the dialog for the first line.
      XutUdp.partnerConnected = 1;
    } else {
      std::snprintf(text + n, sizeof text - size_t(n), "  via RS-232/3964R, COM%d, %d Bit/sec ",
                    int(ToolSet.SerialIntfNr), int(ToolSet.SerialBaudrate));
    }
    if (nibble != 6) {
      PleaseWait_Begin(1, text, TranslateText(0, "Starting transfer"), nullptr, nullptr);
      const int32_t* r = XutRecommendedVersion;
      PleaseWait_SetLine3(" %s:  V %d.%d.%d-%d", TranslateText(0, "Recommended Firmware"), int(r[0]), int(r[1]),
                          int(r[2]), int(r[3]));
      APPL_ShowStatusScreen(text);
    }
  }
  XutSdoResult.sdoBusy = 0;
  t.retries = 10;
  // A copy of the setting at the start, from which the advice after a failed attempt names the
  // serial number used.
  t.targetSerialNumber = ToolSet.RemoteSerialNumber;
  if (!failed) {
    if (nibble == 0 || nibble == 1 || nibble == 4) {
      t.kind = (nibble == 4 || fontReceive) ? TRANSFER_KIND_FONTS : TRANSFER_KIND_PROGRAM;
      if (medium == TRANSFER_MEDIUM_CAN) XUT_Prot_DefineSdoClient(0, uint8_t(ToolSet.TerminalNodeID), 50000);
      t.readFromTarget = nibble == 1 ? 1 : 0;
    } else if (nibble == 6) {
      t.kind = TRANSFER_KIND_FILES;
    } else if (nibble == 7) {
      if (medium == TRANSFER_MEDIUM_CAN) XUT_Prot_DefineSdoClient(0, uint8_t(ToolSet.TerminalNodeID), 10000);
      t.kind = TRANSFER_KIND_REMOTE;
      t.state = 0;
    } else {
      t.kind = TRANSFER_KIND_FIRMWARE;
    }
  }
  --TransferDriver.startNesting;
  if (!failed) {
    t.currentLine = 0;
    // A provisional total that remains for modes without a count of their own, such as receiving,
    // where the number of lines is not known beforehand.
    t.totalLines = 1000;
    if (nibble == 0 || nibble == 4) {
      t.totalLines = 0;
      ApplFile_CountLines(portion);
    } else if (nibble == 2) {
      uint32_t lowest = 0, highest = 0;
      Firmware_Rewind();
      if (Firmware_Bounds(&lowest, &highest)) {
        // For firmware the two counters hold the image's lowest and highest bounds instead of line
        // numbers. If there are no bounds, 0 of 1000 stays.
        t.currentLine = int32_t(lowest);
        t.totalLines = int32_t(highest);
      }
    }
    // Comes last because the thread works on the context filled in above.
    if (!(mode & 0x20)) LaunchMainThread(1);
  }
  return !failed && t.kind != 0 ? 1 : 0;
}

// Ends the thread first and then leaves run modes 3 to 5; in another run mode neither the mode nor
// the wait window is touched. After a 3964R transfer it also sets the countdown of 20 main-timer
// ticks to the report of the serial counters.
uint8_t Transfer_Stop() {
  LaunchMainThread(0);
  const int32_t mode = APPL_GetRunMode();
  if (mode >= 3 && mode <= 5) {
    if (PleaseWait_Visible()) PleaseWait_End();
    APPL_SetRunMode(0);
  }
  if (T().medium == TRANSFER_MEDIUM_3964R) TransferDriver.serialReportCountdown = 20;
  DISP_RedrawAllRequest = 1;
  return 1;
}

void Transfer_Finish(int32_t runMode) {
  TransferContext& t = T();
  if (Transfer_DisplayGeometryHook) Transfer_DisplayGeometryHook();
  APPL_SetRunMode(runMode);
  PleaseWait_End();
  DISP_SwitchPageFromBelow(1, 0);
  // The flag is cleared before asking, so one report of missing fonts leads to one question. When
  // that question is newly put it sets run mode 0, which replaces the runMode set above.
  if (t.fontsMissing) {
    t.fontsMissing = 0;
    ask_update_missing_fonts();
  }
  t.finishRequest = -1;
}

void Transfer_RequestStop() {
  TransferDriver.stopRequested = 1;
  // The terminal's passive transfer runs without a thread: it returns to normal
  // operation through the main timer, which restarts the application.
  if (TransferThreadActive()) TransferThreadCtl.stopRequest = 1;
  else if (APPL_RunMode == 3) T().finishRequest = 1;
}

// Hands a pending question back to the function that put it, so that it can act on the answer.
// Call it while warningState is nonzero: with 0 these functions put their question anew, here
// without the query's name.
void Transfer_ShowWarnings() {
  switch (T().warningKind) {
    case 1: warn_no_reaction(nullptr); break;
    case 2: warn_compatibility(nullptr); break;
    case 3: ask_update_missing_fonts(); break;
    default: T().warningState = 0; break;
  }
}

// With warningState 0 it puts the question and returns; with 1 it does nothing, so it can be
// called repeatedly while the user decides. A yes in state 1 goes back to state 0 with queryStep
// 10, in state 10 on to 11, and in other states just closes the question. A null query is shown as
// an empty name.
void warn_no_reaction(const char* query) {
  TransferContext& t = T();
  const int32_t answer = t.warningState;
  if (answer == 0) {
    LogPrintf(MSG_LEVEL_WARNING, "Transfer: No reaction for a query. Firmware too old ???");
    const char* q = query ? query : "";
    if (German())
      Ask(1,
          "Das Terminal hat auf die Abfrage \"%s\" nicht reagiert.\r\nMöglicherweise ist die FIRMWARE zu alt,\r\n   die "
          "CAN-Baudrate falsch eingestellt,\r\n   die CAN-Verkabelung fehlerhaft,\r\n   oder/und es fehlt ein "
          "Abschlusswiderstand.\r\nDieses Problem ignorieren und trotzdem übertragen ?\r\n",
          q);
    else
      Ask(1,
          "The terminal did not respond to query \"%s\" .\r\nThe firmware may be too old,\r\n   or the CAN-Baudrate is "
          "wrong,\r\n   or the CAN-bus-wiring is bad,\r\n   or/and a termination resistor is missing.\r\nIgnore this "
          "problem and continue anyway ?\r\n",
          q);
    return;
  }
  if (answer == 1) return;
  if (answer == 2) {
    if (t.state == 1) {
      t.queryStep = 10;
      t.state = 0;
    } else if (t.state == 10) {
      t.state = 11;  // continue as if the terminal had finished
    }
  } else {
    EndAfterNo();
  }
  t.warningState = 0;
}

// Follows the same ask, wait and act pattern as warn_no_reaction, but a yes leads to state 2 from
// whatever state the dialog was in. The argument is not used; the text is built from what the
// partner reported in XutPartner.
void warn_compatibility(const char*) {
  TransferContext& t = T();
  const int32_t answer = t.warningState;
  if (answer == 0) {
    LogPrintf(MSG_LEVEL_WARNING, "Transfer: There may be a compatibility problem.");
    const PartnerInfo& p = XutPartner;
    if (German())
      Ask(2,
          "Es besteht möglicherweise ein Kompatibilitätsproblem.\r\nDas angeschlossene Gerät meldete folgende "
          "Eigenschaften:\r\n     Software Artikel-Nr.:   %ld\r\n     Compilationsdatum:   %s\r\n     Hardware-Name    :   "
          "%s\r\n     Software-Name     :   %s\r\n     Software-Step       :   %ld   (Sollwert: %ld)\r\nEventuell ist die "
          "FIRMWARE zu alt, oder das Gerät befindet sich\r\nim falschen Betriebszustand (Bootloader oder "
          "Terminal-Firmware).\r\n\r\nDieses Problem ignorieren und trotzdem übertragen ?\r\n",
          p.articleNumber, p.compDate, p.hardwareName, p.softwareName, p.softwareStep, XUT_WANTED_STEP);
    else
      Ask(2,
          "There may be a compatibility problem.\r\nThe connected device reported these properties:\r\n     Software "
          "article :   %ld\r\n     Compilation date :   %s\r\n     Hardware name    :   %s\r\n     Software name     :   "
          "%s\r\n     Software step     :   %ld   (should be: %ld)\r\nThe firmware may be too old, or the device may be in "
          "the wrong\r\nmode of operation (bootloader or terminal-firmware).\r\n\r\nIgnore this problem and continue "
          "anyway ?\r\n",
          p.articleNumber, p.compDate, p.hardwareName, p.softwareName, p.softwareStep, XUT_WANTED_STEP);
    return;
  }
  if (answer == 1) return;
  if (answer == 2) t.state = 2;
  else EndAfterNo();
  t.warningState = 0;
}

// Unlike the other two questions it leaves transfer mode before asking, and a no simply closes it
// without a finish request.
void ask_update_missing_fonts() {
  TransferContext& t = T();
  const int32_t answer = t.warningState;
  if (answer == 0) {
    APPL_SetRunMode(0);
    LogPrintf(MSG_LEVEL_WARNING, "%s", TranslateText(0, "Problem: The terminal reports missing user-FONTS ."));
    Ask(3, "%s",
        German() ? "Das Terminal meldet fehlende BENUTZERDEFINIERTE Fonts.\r\nWollen Sie die Zeichensätze im Terminal "
                   "jetzt aktualisieren ?\r\n"
                 : "The terminal reports MISSING USER-DEFINED FONTS.\r\nDo you want to update the fonts in the terminal "
                   "now ?\r\n");
    return;
  }
  if (answer == 1) return;
  // Closed before the new transfer starts, so that the old answer is not still standing when the
  // new one puts a question.
  t.warningState = 0;
  // 0x14 is nibble 4, user fonts, plus 0x10 for this end as initiator, over the medium of the
  // transfer just ended.
  if (answer == 2) Transfer_Start(t.medium, 0x14);
}

void Transfer_NoAnswerText(int32_t medium, int seconds, char* out, int size) {
  int n = std::snprintf(out, size_t(size), "No answer from the terminal within %d s: check that it is switched on and ",
                        seconds);
  // snprintf returns the length it wanted, so n at or above size means the first part was already
  // cut. Going on would write past the buffer with a negative remaining size.
  if (n < 0 || n >= size) return;
  switch (medium) {
    case 1:
      std::snprintf(out + n, size_t(size - n),
                    "connected to the CAN bus, the CAN interface, the bit rate (%d kBit/s), the node ID (%d) and the "
                    "bus termination.",
                    int(ToolSet.CanBaudrate), int(ToolSet.TerminalNodeID));
      break;
    case 2:
    case 3:
      std::snprintf(out + n, size_t(size - n), "connected, the serial port (\"%s\") and its bit rate (%d bit/s).",
                    SerialDeviceName, int(ComPortBitRate));
      break;
    case 7:
      std::snprintf(out + n, size_t(size - n), "on the network, and its address (%s).", ToolSet.RemoteIP);
      break;
    default: std::snprintf(out + n, size_t(size - n), "connected."); break;
  }
}

void show_transfer_abort_advice() {
  TransferContext& t = T();
  const char* const* lines = German() ? kAdviceGerman : kAdviceEnglish;
  t.showErrorsTab = 1;
  LogPrintf(MSG_LEVEL_WARNING, "%s", lines[0]);
  if (t.targetSerialNumber < 0) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", lines[1]);
    LogPrintf(MSG_LEVEL_WARNING, "%s", lines[2]);
  } else {
    LogPrintf(MSG_LEVEL_WARNING, "%s", ToolSet.TransferMedium == TRANSFER_MEDIUM_UDP ? lines[3] : lines[4]);
    LogPrintf(MSG_LEVEL_WARNING, "%s", lines[2]);
    char text[160];
    std::snprintf(text, sizeof text, lines[5], long(t.targetSerialNumber));
    LogPrintf(MSG_LEVEL_WARNING, "%s", text);
  }
  StrCopyBounded(t.errorText,
                 German() ? "Übertragung abgebrochen; bitte lesen Sie die Hinweise auf der Registerkarte 'Fehler und "
                            "Meldungen' !"
                          : "Transfer aborted; please read the notes on the tabsheet 'ERRORS and MESSAGES' !",
                 sizeof t.errorText);
}

// Bytes go out as given, without line end or framing added here. Media other than 1, 3 and 7 send
// nothing and return 0, as do a null pointer and a negative length.
int Transfer_SendRaw(int32_t medium, const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 0) return 0;
  switch (medium) {
    case 1:
      // Slot 0 carries one transfer at a time. While it is busy nothing is sent and the caller
      // gets 0; the data must be set before XutProt starts the transfer.
      if (!Transfer_SdoIdle()) return 0;
      XUT_Prot_SetSdoData(bytes, length, 15, &SdoSlots[0]);
      return XutProt(0, 0x5111, 0, Transfer_SdoWriteLineDone, 't', 1, 9);
    case 3: return SER_Transmit(1, bytes, length);
    case 7: return CvUDP_SendBlock(&XUT_TransferLink, CVUDP_XUT_APP, bytes, length);
    default: return 0;
  }
}

// Passes file-transfer packets on, then treats protocol packets in two steps: a greeting may make
// its sender the peer, and a packet from the peer is an acknowledge or a line to file. Protocol
// packets with valid arguments return 0x10000 even when their content is dropped; other types and
// invalid arguments return 0.
int32_t XUT_Prot_UdpPacketHandler(CvUdpContext* link, int32_t value, int type, int length, const uint8_t* payload) {
  if (type == CVUDP_FILE_TR) return FTU_HandleCvUdpPacket(link, value, type, length, payload);
  if (type != CVUDP_XUT_APP || !link || !payload || length < 0) return 0;
  TransferContext& t = T();
  // Each length test comes before its comparison, 9 bytes for the first greeting and 11 for the
  // second, so a short packet is not read past its end.
  const bool greeting = length >= 9 && (std::memcmp(payload, "!connect!", 9) == 0 ||
                                        (length >= 11 && std::memcmp(payload, "!comp_date!", 11) == 0));
  // The side that drives a transfer is never adopted (its partner's answers
  // begin the same way); a transfer with another peer keeps its peer.
  const bool driving = APPL_RunMode == 3 && t.active;
  if (greeting && !driving && (t.direction == 0 || t.direction == 1 || t.medium == 0 || t.medium == TRANSFER_MEDIUM_CAN || t.medium == TRANSFER_MEDIUM_UDP)) {
    const bool stranger = !SenderIsPeer(link);
    // The stranger's greeting is swallowed without a reply, and the running transfer keeps its
    // peer.
    if (stranger && APPL_RunMode == 3 && t.medium == TRANSFER_MEDIUM_UDP && XutUdp.partnerConnected) return 0x10000;
    if (stranger) CvUDP_AcceptPeer(link);
    link->connectPending = 0;
    XutUdp.partnerConnected = 1;
    XutUdp.ackPending = 0;
    // The greeting is not used up here. It goes on to the peer check below and, once past it, is
    // filed as a line like the others, so the line handler can answer it.
    if (t.direction == 0) t.direction = 1;
    t.kind = TRANSFER_KIND_PROGRAM;
    t.medium = 7;
  }
  // Remote control takes packets from the peer even before a greeting has marked the partner as
  // connected.
  if (t.medium == TRANSFER_MEDIUM_UDP && (XutUdp.partnerConnected || t.kind == TRANSFER_KIND_REMOTE) && SenderIsPeer(link)) {
    // Whatever the peer sends counts as the acknowledge, because a partner may answer with a reply
    // line in place of a bare DLE.
    XutUdp.ackPending = 0;
    if (length == 1 && payload[0] == 0x10) return 0x10000;
    // The strict comparison keeps one byte of a line of XUT_LINE_SIZE for the terminating zero.
    // Longer payloads are dropped.
    if (length < XUT_LINE_SIZE) {
      RemoteRxLineBuffers& b = RemoteRxLines;
      // With both buffers full the line is dropped and gets no acknowledge, so a partner running
      // this same code repeats it after 2 seconds.
      char* line = !(b.flags & 1) ? b.a : !(b.flags & 2) ? b.b : nullptr;
      if (line) {
        int n = length;
        std::memcpy(line, payload, size_t(n));
        // Takes off the CR LF that SendUdpLine adds: 5 bytes become 3 characters, and a packet of
        // just CR LF becomes an empty line.
        if (n >= 2 && line[n - 2] == '\r' && line[n - 1] == '\n') n -= 2;
        line[n] = 0;
        b.flags |= line == b.a ? 1 : 2;
      }
    }
  }
  return 0x10000;
}

// The flag is cleared only after the copy, since a clear flag allows the packet handler to
// overwrite that buffer.
int XUT_Prot_TakeUdpLine(char* out, int size) {
  RemoteRxLineBuffers& b = RemoteRxLines;
  if (b.flags & 1) {
    StrCopyBounded(out, b.a, size);
    b.flags &= uint8_t(~1);
    return 1;
  }
  if (b.flags & 2) {
    StrCopyBounded(out, b.b, size);
    b.flags &= uint8_t(~2);
    return 1;
  }
  return 0;
}

// Polls first, so that an acknowledge that has just come in is seen before a repeat is considered.
// Received lines are handled in any run mode; sending lines of its own needs run mode 3, the UDP
// medium and a connected partner.
void XUT_Prot_ServeUdp() {
  if (XUT_TransferLink.signature != CVUDP_SIGNATURE) return;
  CvUDP_Poll(&XUT_TransferLink);
  TransferContext& t = T();
  // In remote control the received lines stay in their buffers for another caller of
  // XUT_Prot_TakeUdpLine.
  if (t.kind == TRANSFER_KIND_REMOTE) return;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char line[XUT_LINE_SIZE];
  static char reply[XUT_LINE_SIZE];
  while (XUT_Prot_TakeUdpLine(line, sizeof line)) {
    XUT_Prot_HandleLine(line, StrLenBounded(line, XUT_LINE_MAX), 7, sizeof reply, reply);
    // Each line taken gets exactly one answer, the reply or a bare DLE, and that releases the
    // partner's next line.
    if (reply[0]) SendUdpLine(reply, StrLenBounded(reply, XUT_LINE_MAX));
    else SendUdpAcknowledge();
  }
  if (APPL_RunMode != 3 || t.medium != TRANSFER_MEDIUM_UDP || !XutUdp.partnerConnected) return;
  const uint32_t now = Clock_Millis();
  if (XutUdp.ackPending) {
    // The unsigned difference stays right when the millisecond clock wraps: sent at 0xFFFFFF00 and
    // now 0x000006D0 gives 2000, so the line is repeated.
    if (now - XutUdp.sentMs < 2000) return;
    LogPrintf(MSG_LEVEL_WARNING, "UDP: no acknowledge for \"%.40s\", sent again.", XutUdp.sent);
    SendUdpLine(XutUdp.sent, XutUdp.sentLength);
    XutUdp.sentMs = now;
    return;
  }
  int32_t length = 0;
  // The dialog writes straight into XutUdp.sent, which keeps the line for a repeat. It is asked
  // only when nothing is outstanding, or an unacknowledged line would be overwritten.
  if (!run_transfer_dialog_step(XutUdp.sent, sizeof XutUdp.sent, 7, &length)) return;
  XutUdp.sentLength = length;
  XutUdp.sentMs = now;
  XutUdp.ackPending = 1;
  SendUdpLine(XutUdp.sent, length);
}

// The handler and the file hook are attached after the context is initialised and before the link
// opens, so the first packet already finds them. Afterwards the partner counts as unknown until it
// greets or a transfer is started from here.
void APPL_ReopenCvUdpLink() {
  CvUdpContext* link = &XUT_TransferLink;
  CvUDP_InitContext(link);
  CvUDP_SetPacketHandler(link, XUT_Prot_UdpPacketHandler, 0);
  // FILE_TR requests of the peer reach the terminal's storage.
  if (Transfer_LinkFilesHook) Transfer_LinkFilesHook(link);
  const UserSettings& u = user_settings;
  CvUDP_Open(link, u.cvudp_mode, u.ip_addr1, u.udp_port1, u.ip_addr2, u.udp_port2);
  XutUdp.partnerConnected = 0;
  XutUdp.ackPending = 0;
}

void APPL_CloseCvUdpLink() {
  CvUDP_CloseLink(&XUT_TransferLink);
  CvUDP_Exit(&XUT_TransferLink);
}

// Returns 0 and leaves the outputs untouched when the link is not initialised or neither of the
// two low mode bits is set. Each output pointer may be null.
int APPL_CvUdpLinkState(int32_t* state, int32_t* subState, uint8_t address[4], uint16_t* port) {
  CvUdpContext* link = &XUT_TransferLink;
  if (link->signature != CVUDP_SIGNATURE || (link->mode & 3) == 0) return 0;
  uint8_t local[4];
  uint16_t localPort = 0;
  uint8_t remote[4] = {};
  uint16_t remotePort = 0;
  CvUDP_GetEnds(link, local, &localPort, remote, &remotePort);
  if (state) *state = link->linkState;
  if (subState) *subState = link->connectPending;
  if (address) std::memcpy(address, remote, 4);
  if (port) *port = remotePort;
  return 1;
}

void Transfer_ClearLoadCounters() {
  T().currentLine = 0;
  T().totalLines = 0;
}

// The two control structures hold atomics and so cannot be assigned as a whole; a field added to
// them needs its own line here. XutUdp is plain data and is replaced in one go.
void Transfer_ResetModule() {
  TransferThreadCtl.stopRequest = 0;
  TransferThreadCtl.ended = 0;
  TransferThreadCtl.busOff = 0;
  TransferThreadCtl.running = 0;
  TransferDriver.startNesting = 0;
  TransferDriver.deadlineMs = 0;
  TransferDriver.canStartMs = 0;
  TransferDriver.serialReportCountdown = 0;
  TransferDriver.stepNesting = 0;
  TransferDriver.nestingReported = 0;
  TransferDriver.stopRequested = 0;
  XutUdp = UdpProtocolState{};
  // Clearing the flags is enough to empty both line buffers; their old text is not read while the
  // flags are 0.
  RemoteRxLines.flags = 0;
  XUT_Prot_ResetModule();
}
