// The firmware update through the serial port without widgets: access level 9,
// the selection note, the image file, what the image says about itself, the
// boot loader instructions and the start of the transfer. The main window
// implements the port.
#pragma once
#include <cstdint>
#include <string>

#include "shell/tool_commands.h"

class FirmwareUpdatePort {
 public:
  virtual ~FirmwareUpdatePort() = default;
  // The file dialog; 1 with the chosen path.
  virtual int ChooseFirmwareFile(const FileDialogRequest& request, std::string* chosen) {
    (void)request;
    (void)chosen;
    return 0;
  }
  virtual void ShowFirmwareStatus(const char* text) { (void)text; }
};

// The filter shown first for the last firmware file: 2 (HEX) when it ends in
// ".hex" in any letter case, else 1.
int32_t FirmwareFilterIndex(const char* lastFile);
// The identification box's text for Firmware_SwId and the parts loaded.
std::string FirmwareInfoText();
// The status line after loading: "Loaded firmware (0x..0x..)".
std::string FirmwareLoadedStatus();

// The whole command; the result of Transfer_Start (1 started), or 0.
int FirmwareCmd_UpdateViaSerialPort(FirmwareUpdatePort& port);
