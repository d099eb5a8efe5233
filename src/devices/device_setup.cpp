/*
 * Carries the device type's settings into the simulated LCD and the CAN interface. An import hands
 * over its PDO parameters first and then the display geometry, and the LCD driver and window
 * system start again only when depth, width or height differs from what was applied last. The CAN
 * part reopens the interface and can reset a controller that reports BUS-OFF.
 */
#include "devices/device_setup.h"

#include "base/msg_log.h"
#include "base/tool_link.h"
#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "devices/gui.h"
#include "devices/lcd_sim_hotspots.h"
#include "display/lcd/lcd_driver.h"
#include "model/device_types.h"
#include "transfer/xut_prot.h"

namespace {
int g_lastAppliedBpp = -1;
}  // namespace

void ApplyTargetDisplayGeometry() {
  TerminalConstants& tc = terminal_constants;
  bool changed = false;
  if (tc.display_type != g_lastAppliedBpp) {
    // An unsupported depth is written back as 1, so the next call compares 1 with 1 and leaves the
    // screen alone.
    if (tc.display_type != 4 && tc.display_type != 8 && tc.display_type != 16) tc.display_type = 1;
    LCD_Screen.bitsPerPixel = uint16_t(tc.display_type);
    g_lastAppliedBpp = tc.display_type;
    changed = true;
  }
  if (tc.display_width != LCD_Screen.width) {
    LCD_Screen.width = uint16_t(tc.display_width);
    changed = true;
  }
  if (tc.display_height != LCD_Screen.height) {
    LCD_Screen.height = uint16_t(tc.display_height);
    changed = true;
  }
  if (!changed) return;
  LCD_Init();
  GUI_Init();
  LcdSimLayoutChanged = 1;
}

void ApplyImportedApplication() {
  XUT_Prot_ApplyImportedPdoParams();
  ApplyTargetDisplayGeometry();
}

void ResetAppliedDisplayGeometry() { g_lastAppliedBpp = -1; }

void ReopenCanInterface() {
  CanIntf_ApplySettings();
  if (!UCAN_Init(&CanIntf_Settings) && UCAN_StatusText[0]) {
    LogPrintf(MSG_LEVEL_WARNING, "Error: %s", UCAN_StatusText);
    UCAN_StatusText[0] = 0;
  }
}

int AskResetCanBusOff() {
  if (!UCAN_IsChannelOpen(0) || !(UCAN_Status(0) & 0x80)) return 1;
  // Yes/No/Cancel with the question icon.
  int answer = ShowMessageBox("The CAN driver reports 'BUS-OFF'.\nTry to reset the CAN-bus ?", "Panelwright",
                              0x03 | 0x20, 335);
  // 2 is Cancel and 6 is Yes; No also returns 1, without a reset.
  if (answer == 2) return 0;
  if (answer == 6) UCAN_ResetController(0);
  return 1;
}
