/*
 * Runs the commands that move programs, fonts and files between the tool and a terminal, and the
 * small dialogs that set addresses for them. ToolSet.TransferMedium selects the route: both CAN
 * settings share one branch, TCP/IP ends with a message in the send, read and connect commands,
 * and a value with no case of its own is treated as serial. On the serial route those same
 * commands stop the simulated terminal, check the port and reopen it at the transfer rate before
 * they call Transfer_Start. In the transfer commands a result of 0 covers refusal, cancelling and
 * failure alike.
 */
#include "shell/transfer_commands.h"

#include <ifaddrs.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/string_format.h"
#include "base/common_text.h"
#include "base/please_wait.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "devices/audio.h"
#include "devices/device_setup.h"
#include "devices/storage.h"
#include "model/device_types.h"
#include "net/abk_client.h"
#include "platform/message_box.h"
#include "platform/serial_names.h"
#include "project/file_password.h"
#include "runtime/appl_reset.h"
#include "transfer/transfer_media.h"
#include "transfer/ftu_client.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer.h"
#include "transfer/xut_prot.h"

namespace {
const char* const kTcpIpMissing =
    "Transfer via TCP/IP has not been implemented here yet. \r\nFor the moment, use other file transfer utilities. Sorry.";

bool German() { return Language == LANGUAGE_GERMAN; }

// Both parts are needed: choosing "none" in the port list clears the name and sets the number to
// 0. It tells whether a port is configured, not whether it is open; CheckSerialPortOpen looks at
// that.
bool SerialStarted() { return SerialDeviceName[0] != 0 && ToolSet.SerialIntfNr > 0; }

// Stops the simulated terminal and the sound; false while a main-loop pass runs.
bool StopTerminal() {
  APPL_SetRunMode(0);
  AUDIO_W32_StopThreads();
  // Tested after the two stops, so on false the terminal and its sound have already been stopped;
  // the caller gives up without starting a transfer.
  return MainLoopBusyCount <= 0;
}

void EndPleaseWait() {
  if (PleaseWait_Visible()) {
    PleaseWait_End();
    PleaseWait_Pump();
  }
}

}  // namespace

int32_t TransferBaudrate() {
  int32_t rate = ToolSet.SerialBaudrate;
  // Rates from 1200 to 115200 are used as they are, ends included; anything else becomes 19200. A
  // setting of 300 or 230400 thus opens the port at 19200, while ToolSet itself isn't changed
  // here.
  return rate < 1200 || rate > 115200 ? 19200 : rate;
}

TransferMenuView TransferMenu_View() {
  // Starts with all flags false, so the TCP/IP and unknown branches, which don't touch
  // mediumAvailable, leave the read, send, font and snapshot commands disabled.
  TransferMenuView v{};
  const int32_t m = ToolSet.TransferMedium;
  std::string medium;
  if (TransferMediumIsCan(m)) {
    medium = "CAN, " + std::to_string(ToolSet.CanBaudrate) + " kBit/sec";
    v.mediumAvailable = UCAN_IsChannelOpen(0) != 0;
    if (!v.mediumAvailable) medium += " (CAN CURRENTLY NOT AVAILABLE)";
  } else if (m >= 2 && m <= 4) {
    medium = "Serial port, COM" + std::to_string(ToolSet.SerialIntfNr);
    v.mediumAvailable = SerialStarted();
    if (!v.mediumAvailable) medium += " (SERIAL PORT CURRENTLY NOT AVAILABLE)";
  } else if (m == TRANSFER_MEDIUM_TCPIP) {
    medium = std::string("TCP/IP, ") + ToolSet.RemoteIP + " (TCP/IP COMMUNICATION CURRENTLY NOT AVAILABLE)";
  } else if (m == TRANSFER_MEDIUM_UDP) {
    medium = std::string("UDP/IP, ") + ToolSet.RemoteIP;
    // UDP has no connection whose state could be asked, so the medium counts as available without
    // a test.
    v.mediumAvailable = true;
  } else {
    medium = "unknown medium";
  }
  v.connectionCaption = std::string(German() ? "Verbindungs-&Parameter : " : "Connection &Parameters : ") + medium;
  v.canCaption = "&CAN (CANopen SDO, remote node ID = " + std::to_string(ToolSet.TerminalNodeID) + ")";
  v.canChecked = TransferMediumIsCan(m);
  v.serialChecked = m >= 2 && m <= 4;
  v.udpChecked = m == TRANSFER_MEDIUM_UDP;
  v.localIpCaption = std::string("&Local &IP : ") + ToolSet.LocalIP;
  v.remoteIpCaption = std::string("Remote &IP : ") + ToolSet.RemoteIP;
  v.serialNumberCaption = "Remote Serial Number : " + std::to_string(ToolSet.RemoteSerialNumber);
  v.readEnabled = v.fontsEnabled = v.snapshotEnabled = v.mediumAvailable;
  // Sending needs a usable medium and also FileCmd_CanSave to agree; firmware below depends on the
  // configured serial port alone, whichever medium is selected.
  v.sendEnabled = v.mediumAvailable && FileCmd_CanSave();
  v.firmwareEnabled = SerialStarted();
  return v;
}

int OpenTransferPort() {
  SerialModeFlags[0] = SerialModeFlags[1] = 0;
  if (SER_Open(1, TransferBaudrate(), 0)) return 1;
  EndPleaseWait();
  ShowMessageBox(SerialLastError, TranslateText(0, "Error"), MB_OK | MB_ICONWARNING, 0);
  return 0;
}

int CheckSerialPortOpen() {
  // Three signs of the driver's state must agree before the port counts as open. This function
  // looks and reports; it doesn't open the port itself, which is OpenTransferPort's part.
  if (ComPortBitRate != 0xFFFF && !(SER_Status & 0x20) && ComPortOpen) return 1;
  char text[1024];
  std::snprintf(text, sizeof text,
                TranslateText(0, "Problem:\tThe serial port (\"%s\") could not be opened.\r\n"
                                 "\tMost likely, it's already occupied or doesn't exist,\r\n"
                                 "\t or the oh-so-smart operating system has decided\r\n"
                                 "\t to assign a new serial port number for the interface ?\r\n\n"
                                 " Please EXIT, close other programs, and try again ."),
                SerialDeviceName);
  ShowMessageBox(text, TranslateText(0, "Panelwright - serial port not opened"), MB_OK, 0);
  return 0;
}

// Takes the port away from the simulated application: the terminal is stopped first, so its
// program can't change the rate or use the port while the checks run. Returns 1 with the port
// freshly opened at TransferBaudrate.
int PrepareSerialTransfer() {
  if (!StopTerminal() || !CheckSerialPortOpen()) return 0;
  SER_ResetCounters();
  SerialModeFlags[0] = SerialModeFlags[1] = 0;
  const int32_t rate = TransferBaudrate();
  // The application may have set another rate. With the port at 9600 and the setting at 19200 the
  // box shows both numbers; OK goes on to reopen at 19200, anything else returns 0 and leaves the
  // port at 9600. Equal rates skip the question, but the port is reopened all the same.
  if (ComPortBitRate != rate) {
    char text[400];
    std::snprintf(text, sizeof text,
                  TranslateText(0, "Problem: The current RS-232 baudrate seems to\r\n"
                                   "have been reprogrammed by the application (%ld bit/sec),\r\n"
                                   "which is different from the Tool Settings (%ld bit/sec).\r\n\n"
                                   "Switch back to the original baudrate now ?"),
                  long(ComPortBitRate), long(rate));
    if (ShowMessageBox(text, TranslateText(0, "Program transfer via RS-232"), MB_OKCANCEL | MB_ICONQUESTION, 0) != mrOk)
      return 0;
  }
  return OpenTransferPort();
}

int ConfirmTransferPort(const char*, const char*) { return 1; }

int TransferCmd_SendProgram(ToolCommandPort& tools, TransferUiPort& ui, int withFlash) {
  int32_t medium = ToolSet.TransferMedium;
  if (!StopTerminal()) return 0;
  // Pending edits in the page and script editors are taken into the program before it is confirmed
  // and sent; otherwise the terminal would get the older state.
  tools.TakeBackPageEditorChanges(0);
  tools.StoreScriptIfEdited();
  if (!ui.ConfirmApplication(TranslateText(0, "Send Program to Terminal..."))) return 0;
  EndPleaseWait();
  DropSimulatorStayOnTop();
  switch (ToolSet.TransferMedium) {
    case TRANSFER_MEDIUM_CAN:
    case TRANSFER_MEDIUM_CAN_SDO:
      medium = TRANSFER_MEDIUM_CAN;
      ConfirmTransferPort(TranslateText(0, "Send Program to Terminal..."), "");
      AskResetCanBusOff();
      break;
    case TRANSFER_MEDIUM_TCPIP:
      // Not there yet: the message and nothing more.
      ShowMessageBox(TranslateText(0, kTcpIpMissing), ProductTitle, MB_OK | MB_ICONINFORMATION, 0);
      return 0;
    case TRANSFER_MEDIUM_UDP: medium = TRANSFER_MEDIUM_UDP; break;
    default: {
      medium = TRANSFER_MEDIUM_3964R;
      // PrepareSerialTransfer makes the same port check again. As || stops at the first failure,
      // the user still sees a single message when the port is closed.
      if (!CheckSerialPortOpen() || !PrepareSerialTransfer()) return 0;
      std::string text = German()
          ? StrFormat("    (nur bei manchen Geräten verfügbar !)\r\nBitte die RS232-Verbindung mit dem Terminal herstellen,\r\n"
                   "   im Terminal das Systemmenü aufrufen,\r\n   und die Funktion\r\n"
                   " \"RECEIVE FROM RS232\"  bzw. \"Transfer via RS232 (SLAVE)\" starten.\r\n"
                   " Einstellungen des Interfaces: %s, %d bit/sec.",
                   SerialDeviceName, int(ComPortBitRate))
          : StrFormat("    (only available for certain devices !)\r\nConnect Terminal, enter system menu, and switch terminal to\r\n"
                   " \"RECEIVE FROM RS232\"  or \"Transfer via RS232 (SLAVE)\" .\r\n Serial Interface Settings: %s, %d bit/sec.",
                   SerialDeviceName, int(ComPortBitRate));
      const char* caption = German() ? "Program per RS232/V24 ins Terminal laden" : "Send Program to terminal via RS-232 / 3964R";
      if (ShowMessageBox(text.c_str(), caption, MB_OKCANCEL, 0) != mrOk) return 0;
      break;
    }
  }
  PleaseWait_SetLine1("%s", TranslateText(0, "Trying to communicate.."));
  PleaseWait_Pump();
  // The two modes differ in bit 0x40, which is set when withFlash is 0.
  return Transfer_Start(medium, withFlash ? 0x10 : 0x50);
}

int TransferCmd_SendFonts(ToolCommandPort&, TransferUiPort& ui) {
  APPL_SetRunMode(0);
  AUDIO_W32_StopThreads();
  // This test looks at a start already under way, not at the main loop as StopTerminal does; the
  // serial route still gets the latter through PrepareSerialTransfer.
  if (TransferDriver.startNesting > 0) return 0;
  DropSimulatorStayOnTop();
  const char* caption = TranslateText(0, "Send USER-DEFINED FONTS to Terminal...");
  if (!ui.ConfirmApplication(caption)) return 0;
  int32_t medium;
  switch (ToolSet.TransferMedium) {
    case TRANSFER_MEDIUM_CAN:
    case TRANSFER_MEDIUM_CAN_SDO:
      medium = TRANSFER_MEDIUM_CAN;
      if (!ConfirmTransferPort(caption, nullptr)) return 0;
      AskResetCanBusOff();
      break;
    case TRANSFER_MEDIUM_TCPIP:
      // There is no TCP/IP transfer to start: the message and nothing more.
      ShowMessageBox(kTcpIpMissing, nullptr, MB_OK | MB_ICONINFORMATION, 0);
      return 0;
    case TRANSFER_MEDIUM_UDP: medium = TRANSFER_MEDIUM_UDP; break;
    default: {
      medium = TRANSFER_MEDIUM_3964R;
      if (!CheckSerialPortOpen() || !PrepareSerialTransfer()) return 0;
      std::string text =
          German() ? StrFormat("    (nur bei manchen Geräten verfügbar !)\r\nBitte die RS232-Verbindung mit dem Terminal "
                            "herstellen,\r\n   im Terminal das Systemmenü aufrufen,\r\n   und die Funktion\r\n "
                            "\"RECEIVE FROM RS232\"    starten.\r\n Einstellungen des Interfaces: %s, %d bit/sec.",
                            SerialDeviceName, int(ComPortBitRate))
                   : StrFormat("    (only available for certain devices !)\r\nConnect Terminal, enter system menu, and "
                            "switch terminal to \"RECEIVE FROM RS-232\".\r\n Serial Interface Settings: %s, %d bit/sec.",
                            SerialDeviceName, int(ComPortBitRate));
      const char* boxCaption = German() ? "Zeichensätze per RS232/V24 ins Terminal laden"
                                        : "Send user-def'd fonts to terminal via RS232/V24";
      if (ShowMessageBox(text.c_str(), boxCaption, MB_OKCANCEL, 0) != mrOk) return 0;
      SerialModeFlags[0] = SerialModeFlags[1] = 0;
      // The corrected rate is stored in the settings here, which PrepareSerialTransfer doesn't do:
      // a setting of 300 becomes 19200 in ToolSet, and the port is opened with it.
      ToolSet.SerialBaudrate = TransferBaudrate();
      SER_Open(1, ToolSet.SerialBaudrate, 0);
      break;
    }
  }
  return Transfer_Start(medium, 0x14);
}

// Receives the terminal's program in place of the one in the tool. The order matters: the route is
// settled first, then the user may save, and the present program is given up only after that. UDP
// is refused here although TransferCmd_SendProgram takes it.
int TransferCmd_ReadProgram(ToolCommandPort& tools, TransferUiPort&) {
  int32_t medium;
  if (!StopTerminal()) return 0;
  tools.TakeBackPageEditorChanges(5);
  EndPleaseWait();
  DropSimulatorStayOnTop();
  switch (ToolSet.TransferMedium) {
    case TRANSFER_MEDIUM_CAN:
    case TRANSFER_MEDIUM_CAN_SDO:
      medium = TRANSFER_MEDIUM_CAN;
      ConfirmTransferPort(TranslateText(0, "Read Program from Terminal..."), "");
      AskResetCanBusOff();
      break;
    case TRANSFER_MEDIUM_TCPIP:
      ShowMessageBox(TranslateText(0, kTcpIpMissing), ProductTitle, MB_OK | MB_ICONINFORMATION, 0);
      return 0;
    case TRANSFER_MEDIUM_UDP:
      ShowMessageBox(TranslateText(0, "Reading the application over UDP/IP is not available."), ProductTitle,
                     MB_OK | MB_ICONINFORMATION, 0);
      return 0;
    default: {
      medium = TRANSFER_MEDIUM_3964R;
      if (!CheckSerialPortOpen() || !PrepareSerialTransfer()) return 0;
      std::string text = German()
          ? StrFormat("Bitte die RS232-Verbindung mit dem Terminal herstellen.\r\nDort im Systemmenü \"Transfer via RS232 (SLAVE)\" "
                   "aufrufen.\r\n  Diese Funktion ist nicht bei allen Geräten verfügbar !\r\n\r\n\r\n"
                   " Einstellungen des Interfaces: %s, %d bit/sec.",
                   SerialDeviceName, int(ComPortBitRate))
          : StrFormat("Please connect the Terminal via RS232-cable and click \"Ok\".\r\nIn the terminal, start \"Transfer via "
                   "RS232 (SLAVE)\" .\r\n  Note: this function is not available on certain devices !\r\n\r\n\r\n"
                   " Serial Interface Settings: %s, %d bit/sec.",
                   SerialDeviceName, int(ComPortBitRate));
      const char* caption = German() ? "Program per RS232/V24 aus Terminal lesen" : "Receive program fro terminal via RS-232 / 3964R";
      if (ShowMessageBox(text.c_str(), caption, MB_OKCANCEL, 0) != mrOk) return 0;
      // The port is opened again with the transfer's rate, and checked.
      if (!OpenTransferPort() || !CheckSerialPortOpen()) return 0;
      break;
    }
  }
  int saved = FileCmd_QuerySaveOnExit(tools);
  if (saved == SAVE_AS_FAILED || saved == SAVE_AS_DECLINED) return 0;
  // From here on there is no way back: script, file path and terminal constants are reset for the
  // incoming program.
  STOR_ClearScriptSource();
  MakeUnnamedProgramPath();
  SetDefaultTerminalConstants();
  AskResetCanBusOff();
  return Transfer_Start(medium, 0x11);
}

int TransferCmd_ConnectRemote(ToolCommandPort&, TransferUiPort& ui) {
  const int32_t m = ToolSet.TransferMedium;
  const bool can = TransferMediumIsCan(m);
  std::string text, caption = German() ? "Terminal-Verbindung aufbauen..." : "Setup a remote terminal connection...";
  // Without a usable CAN interface there is nobody to connect: said at once.
  if (can && !CanIntf_RequireUsable(caption.c_str())) return 0;
  if (German()) {
    text = "Mit dieser Funktion kann eine Terminal-Verbindung aufgebaut\n werden, selbst wenn z.B. im Gerät die Option "
           "'Transfer via CAN'\n auf 'OFF' steht .\r\n( Dies ist u.A. bei Geräten ohne Tastatur notwendig,\n  weil Sie "
           "dort keine andere Möglichkeit haben,\n  das Systemmenü aufzurufen. )\n\n";
    if (can)
      text += "Um zu vermeiden, daß es dabei zu Kollisionen\n    auf dem CAN-Bus kommt, ENTFERNEN SIE UNBEDINGT\n   ALLE "
              "ANDEREN GERÄTE IM CAN-NETZWERK\n   bevor Sie fortfahren !\n\n";
    text += "Wollen Sie wirklich fortfahren ?";
  } else {
    text = "This function can be used to establish a terminal-connection with the remote device,even if the option "
           "'Transfer via CAN' is 'OFF' in the device's system menu.\n( You may need this function for devices without a "
           "keyboard,\n   because there is no other possibility to enter\n   the terminal's system menu .\n\n";
    if (can)
      text += "To avoid collisions on the CAN bus or other networks,\n   PLEASE REMOVE AND OTHER DEVICES FROM THE BUS\n   "
              "before you continue !\n\n";
    text += "Do you really want to continue ?";
  }
  // Any answer but Yes ends here, with nothing stopped or opened yet.
  if (ShowMessageBox(text.c_str(), caption.c_str(), MB_YESNOCANCEL | MB_ICONQUESTION, 0) != mrYes) return 0;
  int32_t medium;
  if (can) {
    medium = TRANSFER_MEDIUM_CAN;
    ConfirmTransferPort(caption.c_str(),
                        German() ? "Der Verbindungsaufbau kann einige Sekunden dauern." : "This may take a few seconds.");
    AskResetCanBusOff();
  } else if (m == TRANSFER_MEDIUM_TCPIP) {
    ShowMessageBox(TranslateText(0, "Transfer via TCP/IP has not been implemented here yet.\nFor the moment, use other "
                                    "file transfer utilities. Sorry."),
                   ProductTitle, MB_OK | MB_ICONINFORMATION, 0);
    return 0;
  } else if (m == TRANSFER_MEDIUM_UDP) {
    medium = TRANSFER_MEDIUM_UDP;
  } else {
    // This command uses the RS232 medium, while the send and read commands use 3964R on the same
    // port.
    medium = TRANSFER_MEDIUM_RS232;
    if (!CheckSerialPortOpen() || !PrepareSerialTransfer()) return 0;
  }
  // The simulator is closed and the errors tab brought up before the start, so messages about the
  // connection are in view; the text shown on failure sends the user to that tab.
  ui.CloseSimulatorWindow();
  ui.ShowErrorsTab();
  PleaseWait_SetLine1("%s", TranslateText(0, "Trying to connect the remote device.."));
  PleaseWait_Pump();
  int result = Transfer_Start(medium, 0x17);
  if (!result)
    ShowMessageBox(TranslateText(0, "Could not init transfer or connect the remote device.\nPlease check the messages or "
                                    "errors on the 'error' tab.\nFor the moment, use other file transfer utilities. Sorry."),
                   ProductTitle, MB_OK | MB_ICONINFORMATION, 0);
  return result;
}

// The low four bits name the transport and the high four the mode. CAN gives 0x40 + 0x10 + 0x02 =
// 0x52, serial 0x10 + 0x01 = 0x11. UDP has just its mode bit 0x80, so code that looks for a
// transport bit doesn't find one there.
int32_t FtuFlagsForMedium(int32_t medium) {
  switch (medium) {
    case TRANSFER_MEDIUM_CAN:
    case TRANSFER_MEDIUM_CAN_SDO: return FTU_MODE_CONSOLE | FTU_MODE_ENGINE | FTU_TRANSPORT_CAN;  // 0x52
    case TRANSFER_MEDIUM_TCPIP: return FTU_MODE_ENGINE | FTU_TRANSPORT_TCPIP;                  // 0x14
    case TRANSFER_MEDIUM_UDP: return FTU_MODE_CVUDP;                                         // 0x80
    default: return FTU_MODE_ENGINE | FTU_TRANSPORT_SERIAL;                // 0x11
  }
}

std::string FtuWindowTitle(int32_t flags) {
  std::string title = "XUT File Transfer";
  // The order of the tests decides the title. CAN's 0x52 contains both 0x40 and 0x02, so 0x40 has
  // to be tested before 0x02; with the two swapped, "via CAN" would appear in place of the CANopen
  // text.
  if (flags & 0x01) {
    title += StrFormat(" via serial port (\"%s\")", SerialDeviceName);
  } else if (flags & 0x40) {
    title += " via CANopen, object 0x5112";
  } else if (flags & 0x02) {
    title += " via CAN";
  } else if (flags & 0x04) {
    title += " via TCP/IP";
  } else if (flags & 0x80) {
    uint8_t a[4] = {0, 0, 0, 0};
    uint16_t port = 0;
    CvUDP_ParseAddress(ToolSet.RemoteIP, a, &port);
    title += StrFormat(" via Ethernet / UDP, remote=%d.%d.%d.%d:%d", a[0], a[1], a[2], a[3], int(port));
  } else {
    title += " - unknown transfer medium";
  }
  // Compares the whole high half, not one bit. Serial 0x11 and TCP/IP 0x14 give 0x10 and get
  // YMODEM; CAN's 0x52 gives 0x50 and gets no suffix.
  if ((flags & 0xF0) == 0x10) title += ", YMODEM";
  else if ((flags & 0xF0) == 0x20) title += ", FTP";
  return title;
}

int TransferCmd_StartFileTransferUtility(ToolCommandPort& tools, const char* preselected, const char* localFolder, int32_t option,
                                        const char* remoteMask) {
  DropSimulatorStayOnTop();
  const int32_t medium = ToolSet.TransferMedium;
  if (TransferMediumIsCan(medium) && !CanIntf_RequireUsable(TranslateText(0, "Preparing File Transfer"))) return 0;
  if (!FTU_ClientOpen(medium)) return 0;
  const int32_t flags = FtuFlagsForMedium(medium);
  if (TransferMediumIsCan(medium)) {
    ConfirmTransferPort(TranslateText(0, "Preparing File Transfer"), "");
    XUT_Prot_DefineSdoClient(0, uint8_t(ToolSet.TerminalNodeID), 50000);
    AskResetCanBusOff();
  }
  Transfer_Start(medium, 0x06);
  // The serial port is looked at after the start, so a closed port means the started transfer must
  // be stopped again before leaving.
  if ((flags & 0x01) && !CheckSerialPortOpen()) {
    Transfer_Stop();
    return 0;
  }
  const std::string title = FtuWindowTitle(flags);
  tools.ShowStatusMessage(TranslateText(0, "Sending firmware to target"));
  FTU_OpenTransferWindow(title.c_str(), localFolder, remoteMask, option, flags, preselected);
  Transfer_Stop();
  return 1;
}

// Builds one string of names, each ended by a zero, with one more zero at the end. Fonts ARIAL and
// BIG give ARIAL.fnt, zero, BIG.fnt, zero, zero; with no fonts just the final zero remains.
// Callers must use the string's size or walk the zeros, since c_str alone reads as the first name.
std::string UserFontFileList() {
  std::string list;
  for (int slot = 0; slot < STOR_FONT_SLOTS; ++slot) {
    const UserFontSlot* s = STOR_GetFontSlot(slot);
    // Unused slots are skipped: none there, no data, or a name that starts with a blank, a control
    // character or zero. The cast keeps characters above 0x7F from counting as negative and being
    // dropped.
    if (!s || static_cast<unsigned char>(s->name[0]) <= ' ' || !s->data) continue;
    list += StrFormat("%.8s.fnt", s->name);
    list += '\0';
  }
  list += '\0';
  return list;
}

// Returns -1 for text that doesn't parse as an address, 1 when the lists were read and 0 when
// reading them failed; the caller then shows what is in error.
int TransferCmd_ReadAbkDefinitions(const char* text, char* error, int errorSize) {
  uint8_t a[4] = {0, 0, 0, 0};
  uint16_t port = 0;
  if (!text || !CvUDP_ParseAddress(text, a, &port)) return -1;
  // Port 0, the start value, counts as no port given, and 8080 is used.
  if (port == 0) port = 8080;
  // Stored only once the text has parsed, and as typed, without the default port. The UDP transfer
  // uses the same field, so this changes its target too.
  StrCopyBounded(ToolSet.RemoteIP, text, sizeof ToolSet.RemoteIP);
  // Cleared before the read, so a failed one doesn't leave variables of another server in the
  // table.
  ABK_ClearRemoteVarTable();
  return ABK_ReadVariableListsFromServer(a, port, error, errorSize) ? 1 : 0;
}

// texts and numbers run in parallel, and selected is an index into both. With ports 1 and 4
// present and 3 wanted, numbers becomes 0, 1, 4, 3 and selected is 3; with 0 wanted, the "none"
// item is selected.
ComPortItems ComPortComboItems(int wanted) {
  // "none" comes first even on a PC without ports, so a port can be given up.
  ComPortItems items{{"none / don't occupy"}, {0}, wanted < 1 ? 0 : -1};
  bool found = false;
  for (const SerialPortName& p : SerialNames_List()) {
    items.texts.push_back(StrFormat("COM%d  %s", p.comNumber, p.path.c_str()));
    items.numbers.push_back(p.comNumber);
    if (p.comNumber == wanted) {
      items.selected = int(items.texts.size()) - 1;
      found = true;
    }
  }
  // A configured port that isn't present is still listed, so the setting stays visible and isn't
  // replaced silently by another port.
  if (!found && wanted >= 1) {
    items.texts.push_back(StrFormat("COM%d *INVALID*", wanted));
    items.numbers.push_back(wanted);
    items.selected = int(items.texts.size()) - 1;
  }
  return items;
}

std::vector<std::string> LocalIPv4Addresses(int max) {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a && int(out.size()) < max; a = a->ifa_next) {
    // ifa_addr may be null for an interface without an address. Loopback isn't filtered out, so
    // its address can appear in the list.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    out.push_back(text);
  }
  freeifaddrs(list);
  return out;
}

int TransferCmd_EditRemoteIp(TransferAskPort& ask) {
  char example[64];
  std::snprintf(example, sizeof example, "default: %d.%d.%d.%d:%d", 192, 168, 0, 242, 55556);
  std::string text = ToolSet.RemoteIP;
  if (!ask.EditText(TranslateText(0, "Enter remote IP address and port number"), example, 340, 40, ToolSet.RemoteIP,
                    &text))
    return 0;
  StrCopyBounded(ToolSet.RemoteIP, text.c_str(), sizeof ToolSet.RemoteIP);
  return 1;
}

void TransferCmd_EditRemoteSerialNumber(TransferAskPort& ask) {
  ToolSet.RemoteSerialNumber = ask.EditNumber(TranslateText(0, "Enter the remote device's serial number"),
                                              TranslateText(0, "(sometimes required for the connection)"), 92,
                                              ToolSet.RemoteSerialNumber);
}

int TransferCmd_SelectLocalIp(TransferAskPort& ask) {
  const std::vector<std::string> items = LocalIPv4Addresses(10);
  // Stays -1 when the stored address is not among the listed ones, so nothing is preselected.
  int selected = -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == ToolSet.LocalIP) selected = int(i);
  const int chosen = ask.ChooseItem(TranslateText(0, "Select local IP address for Ethernet"),
                                    TranslateText(0, "(each interface has its own 'local IP')"), 341, items, selected);
  // A negative answer means no choice; the upper test also covers an empty list, so the index
  // below is in range.
  if (chosen < 0 || chosen >= int(items.size())) return 0;
  StrCopyBounded(ToolSet.LocalIP, items[size_t(chosen)].c_str(), sizeof ToolSet.LocalIP);
  return 1;
}

void TransferCmd_ReadAbkDefinitionsFromServer(TransferAskPort& ask) {
  uint8_t a[4] = {0, 0, 0, 0};
  uint16_t port = 0;
  // The proposal is rebuilt from the stored address. A port in it is kept, even one meant for UDP
  // transfers; a port of 0 becomes 8080.
  CvUDP_ParseAddress(ToolSet.RemoteIP, a, &port);
  if (port == 0) port = 8080;
  char proposed[48], example[80];
  std::snprintf(proposed, sizeof proposed, "%d.%d.%d.%d:%d", a[0], a[1], a[2], a[3], int(port));
  std::snprintf(example, sizeof example, "%s: %d.%d.%d.%d:%d", TranslateText(0, "Example"), 192, 168, 0, 242, 8080);
  std::string text = proposed;
  if (!ask.EditText(TranslateText(0, "Remote openABK server IP address and port"), example, 3030, 40, proposed, &text))
    return;
  char error[81] = "";
  const int result = TransferCmd_ReadAbkDefinitions(text.c_str(), error, sizeof error);
  if (result < 0) {
    char message[200];
    std::snprintf(message, sizeof message, "\"%s\"\r\n %s !", text.c_str(),
                  TranslateText(0, "doesn't look like a valid URL"));
    ask.ShowMessage(message, ProductTitle, 3030);
  } else if (result == 1) {
    ask.ShowOpenAbkWindow();
  } else {
    ask.ShowMessage(error, TranslateText(0, "Failed to read from openABK server"), 3030);
  }
}
