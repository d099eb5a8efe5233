/*
 * Takes the user through a firmware update as one chain of gates, from stopping the terminal to
 * starting the serial transfer. A refused or failed gate returns 0 at once, so no transfer starts
 * unless all of them were passed. The chosen path is kept in LastFirmwareFileName, which picks the
 * dialog's filter at the next call. Reading the image fills Firmware_SwId and the part bounds; the
 * text functions take their values from there, so they have to be called after a successful read.
 */
#include "shell/firmware_update.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/string_format.h"
#include "base/common_text.h"
#include "base/please_wait.h"
#include "base/tool_link.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "devices/audio.h"
#include "platform/message_box.h"
#include "project/tool_module.h"
#include "runtime/appl_reset.h"
#include "shell/access_levels.h"
#include "shell/transfer_commands.h"
#include "transfer/firmware.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer.h"

namespace {

bool German() { return Language == LANGUAGE_GERMAN; }

const char* const kSelectionNote =
    "Please note:\r\n"
    "A device may only be loaded with a NEWER firmware\r\n"
    "of the SAME software article number as the firmware now in it.\r\n"
    "Anything else may damage the device, so that it must be sent back\r\n"
    "to the manufacturer for reprogramming.\r\n\r\n"
    "The folder 'firmware' of this installation holds a short introduction\r\n"
    "to firmware updates and an overview of the firmware files.\r\n"
    "The device's system menu shows the firmware loaded now.\r\n\r\n"
    "Click 'YES', if you have understood and accepted this important note.";
const char* const kSelectionNoteGerman =
    "Bitte beachten Sie:\r\n"
    "Ein Gerät darf nur mit einer NEUEREN Firmware\r\n"
    "mit der GLEICHEN Software-Artikelnummer wie die jetzt geladene Firmware geladen werden.\r\n"
    "Alles andere kann das Gerät beschädigen, so dass es zur Neuprogrammierung\r\n"
    "an den Hersteller geschickt werden muss.\r\n\r\n"
    "Der Ordner 'firmware' dieser Installation enthält eine kurze Einführung\r\n"
    "in das Firmware-Update und eine Übersicht der Firmware-Dateien.\r\n"
    "Das Systemmenü des Geräts zeigt die jetzt geladene Firmware.\r\n\r\n"
    "Click 'YES', if you have understood and accepted this important note.";

// Start and end of part 1 and of part 2 (end 0: no second part).
void Parts(uint32_t* start1, uint32_t* end1, uint32_t* start2, uint32_t* end2) {
  *start1 = *end1 = *start2 = *end2 = 0;
  // An image that has only the second part is reported in start1/end1, so callers can take end2 ==
  // 0 as "one range". With only 0x10000..0x1FFFF in part 1, start1 becomes 0x10000 and start2 and
  // end2 stay 0.
  const bool low = Firmware_PartBounds(0, start1, end1) != 0;
  uint32_t s = 0, e = 0;
  if (Firmware_PartBounds(1, &s, &e)) {
    if (low) {
      *start2 = s;
      *end2 = e;
    } else {
      *start1 = s;
      *end1 = e;
    }
  }
}

}  // namespace

int32_t FirmwareFilterIndex(const char* lastFile) {
  // A null name counts as length 0 and gives filter 1.
  const size_t n = lastFile ? std::strlen(lastFile) : 0;
  // The length is tested first, because lastFile + n - 4 would point before the text for names
  // such as "hex". "A.HEX" has length 5, its last four characters match, and the result is 2.
  return n >= 4 && strcasecmp(lastFile + n - 4, ".hex") == 0 ? 2 : 1;
}

std::string FirmwareInfoText() {
  const FirmwareSwId& id = Firmware_SwId;
  uint32_t start1, end1, start2, end2;
  Parts(&start1, &end1, &start2, &end2);
  const bool german = German();
  // One argument list serves both languages, so the two format strings must keep the same
  // conversions in the same order. %6.6ld fills the step date to six digits: 10203 is shown as
  // 010203.
  std::string text = StrFormat(
      german ? "Info aus geladener Firmware-Datei:\r\n\r\n   Titel : \"%s\"\r\n   Software-Artikelnummer : %ld\r\n"
               "   Firmware-Version            :  V %d.%d.%d-%d\r\n   Software-Step-Nummer  : %ld\r\n"
               "   Software-Step-Datum    : %6.6ld\r\n   Compilationsdatum         : %s\r\n"
               "   Hardwareprofil                : %s\r\n\nAdressbereich:\r\n   0x%08lX...0x%08lX"
             : "Info from loaded firmware-file:\r\n\r\n   Title : \"%s\"\r\n   Software article nr  : %ld\r\n"
               "   Firmware Version          :  V %d.%d.%d-%d\r\n   Software step nr     : %ld\r\n"
               "   Software step date : %6.6ld\r\n   Compilation date     : %s\r\n   Hardware profile     : %s\r\n"
               "\nAddress range:\r\n   0x%08lX...0x%08lX",
      id.title, long(id.article), int(id.version[0]), int(id.version[1]), int(id.version[2]), int(id.version[3]),
      long(id.step), long(id.stepDate), id.compDate, id.profile, static_cast<unsigned long>(start1),
      static_cast<unsigned long>(end1));
  // The text so far ends directly behind the first range, without a line break, so the "part 1"
  // label added here lands on that range's line. With a single part neither label appears.
  if (end2 != 0)
    text += StrFormat(german ? "  (Teil 1 der Firmware)\r\n   0x%08lX...0x%08lX  (Teil 2 der Firmware)"
                          : "  (part 1 of the firmware)\r\n   0x%08lX...0x%08lX  (part 2 of the firmware)",
                   static_cast<unsigned long>(start2), static_cast<unsigned long>(end2));
  text += german ? "\r\n\nSind diese Angaben in Ordnung, und kompatibel mit Ihrer Hardware ?"
                 : "\r\n\nIs this information correct, and compatible with your hardware ?";
  return text;
}

std::string FirmwareLoadedStatus() {
  uint32_t start1, end1, start2, end2;
  Parts(&start1, &end1, &start2, &end2);
  // With two parts the line gives the span from the first start to the last end, and a gap between
  // them doesn't show: 0x0..0x3FFF and 0x10000..0x1FFFF read as 0x000000..0x01FFFF.
  return StrFormat("%s (0x%06lX..0x%06lX)", TranslateText(0, "Loaded firmware"), static_cast<unsigned long>(start1),
                static_cast<unsigned long>(end2 != 0 ? end2 : end1));
}

int FirmwareCmd_UpdateViaSerialPort(FirmwareUpdatePort& port) {
  // The terminal and its audio are stopped before anything is checked, so the terminal stays
  // stopped even when the command returns early.
  APPL_SetRunMode(0);
  AUDIO_W32_StopThreads();
  // While a pass of the simulated terminal's main loop is counted as busy, the update isn't begun.
  if (MainLoopBusyCount > 0) return 0;
  DropSimulatorStayOnTop();
  if (!PrepareSerialTransfer()) return 0;
  // The outcome of the password question is read from AccessLevel, which is therefore tested
  // again. A level of 9 or more skips the question.
  if (AccessLevel < 9) {
    AskForAccessPassword("FIRMWARE UPDATE");
    if (AccessLevel < 9) return 0;
  }
  // MB_DEFBUTTON2 makes No the default, so Enter alone doesn't accept the note.
  if (ShowMessageBox(German() ? kSelectionNoteGerman : kSelectionNote, "Terminal Firmware Update",
                     MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, 0) != mrYes) {
    // Refusing the note also gives up the access level, so the next attempt asks for the password
    // again.
    AccessLevel = 0;
    return 0;
  }

  const int32_t filter = FirmwareFilterIndex(LastFirmwareFileName);
  const char* status = TranslateText(0, filter == 2 ? "Loading firmware from HEX-file"
                                                    : "Loading firmware from SEGMENTED BINARY file");
  // Copied into a string of its own, because it is used twice further down, after other
  // TranslateText calls and after the dialog has run.
  const std::string statusText = status;
  // A named string, so that the pointer from c_str() placed in the request stays valid while the
  // dialog is open.
  const std::string folder = std::string(ExecutableFolder()) + "/firmware";
  FileDialogRequest request{"Update FIRMWARE from hex file",
                            "BI2",
                            "SEGMENTED Binary Files (*.bi2)|*.BI2|Old C167 HEX files (*.hex)|*.HEX",
                            folder.c_str(),
                            LastFirmwareFileName,
                            315,
                            true,
                            filter};
  std::string chosen;
  // Cancelling leaves LastFirmwareFileName as it was, so the next dialog still starts from the
  // previous file.
  if (!port.ChooseFirmwareFile(request, &chosen) || chosen.empty()) return 0;
  StrCopyBounded(LastFirmwareFileName, chosen.c_str(), sizeof LastFirmwareFileName);
  port.ShowFirmwareStatus(statusText.c_str());
  PleaseWait_Begin(0, statusText.c_str(), TranslateText(0, "please wait"), nullptr, nullptr);
  PleaseWait_SetLine2(" %s:  V %d.%d.%d-%d", TranslateText(0, "Recommended Firmware"), int(ToolVersion[0]),
                      int(ToolVersion[1]), int(ToolVersion[2]), int(ToolVersion[3]));
  PleaseWait_Pump();

  // Starts empty, so the failure text below is well formed even if the reader gives no reason.
  char error[256] = "";
  const int32_t loaded = Firmware_ReadBi2File(LastFirmwareFileName, error, sizeof error);
  // The wait box is closed before the result is looked at, so it is gone on both paths when the
  // next message box opens.
  PleaseWait_End();
  if (loaded <= 0) {
    port.ShowFirmwareStatus(TranslateText(0, "Loading the FIRMWARE failed"));
    const std::string text =
        StrFormat("%s\r\n  (%s)", TranslateText(0, "Could not read or analyse the FIRMWARE file."), error);
    ShowMessageBox(text.c_str(), TranslateText(0, "Send firmware for C167 to device via RS-232 / 3964R"), MB_OK, 0);
    return 0;
  }
  port.ShowFirmwareStatus(FirmwareLoadedStatus().c_str());

  // Only the value 256 counts as a found identification, and then the user confirms its details
  // with Yes. For other values there are no details to compare, so a warning asks for OK instead.
  // Both boxes end the command on any other answer.
  if (Firmware_SwId.found == 256) {
    if (ShowMessageBox(FirmwareInfoText().c_str(), "Update TERMINAL FIRMWARE", MB_YESNOCANCEL | MB_DEFBUTTON2, 0) !=
        mrYes)
      return 0;
  } else if (ShowMessageBox(German() ? "Warnung: Keine Software-Identifikation gefunden .\r\n"
                                       " Wollen Sie die geladene Datei trotzdem übertragen ?"
                                     : "Warning: Didn't find the Software-Identification .\r\n"
                                       " Do you want to transfer the loaded file anyway ?",
                            "Update TERMINAL FIRMWARE", MB_OKCANCEL, 0) != mrOk) {
    return 0;
  }

  // The port name and bit rate shown are the current settings, so the user can compare them with
  // the device before the port is opened.
  const std::string instructions =
      German() ? StrFormat("    (nur bei bestimmten Geräten verfügbar !)\r\nBitte die RS232-Verbindung mit dem Terminal "
                        "herstellen,\r\n und im Terminal per Systemmenü den Bootloader aufrufen.\r\n Wenn nötig, dort "
                        "noch den Transfer per CAN bzw RS-232 starten.\r\n\r\n Einstellungen des Interfaces: %s, %d "
                        "bit/sec.",
                        SerialDeviceName, int(ComPortBitRate))
               : StrFormat("    (only available for certain devices !)\r\nConnect Terminal, call the bootloader (via System "
                        "Menu).\r\n If required, select transfer via CAN or RS-232.\r\n\r\n Serial Interface Settings: "
                        "%s, %d bit/sec.",
                        SerialDeviceName, int(ComPortBitRate));
  if (ShowMessageBox(instructions.c_str(), "Update ****TERMINAL FIRMWARE**** via RS232/V24", MB_OKCANCEL, 0) != mrOk)
    return 0;

  // The port opened as for any serial transfer, and checked.
  if (!OpenTransferPort() || !CheckSerialPortOpen()) return 0;
  // This only starts the sending and doesn't wait for its end. A result of 0 is shown as a failed
  // start and also returned to the caller.
  const int started = Transfer_Start(2, 0x12);
  port.ShowFirmwareStatus(TranslateText(0, started ? "Sending firmware to target"
                                                   : "Could not start the firmware transfer"));
  return started;
}
