#include "canopen/cop_objects.h"
#include "model/appl_calls.h"
#include "canopen/cop_slave.h"
#include "canopen/node_scan.h"
#include "devices/adc_beeper.h"
#include "devices/device_setup.h"
#include "devices/file_system.h"
#include "devices/gui.h"
#include "devices/key_matrix.h"
#include "devices/ser_port.h"
#include "devices/contrast.h"
#include "devices/sys_menu.h"
#include "devices/sys_services.h"
#include "devices/text_menu.h"
#include "devices/vkbd.h"
#include "display/disp_bitmaps.h"
#include "display/disp_boxes.h"
#include "display/disp_colors.h"
#include "display/disp_diagram.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "project/project_editing.h"
#include "net/XUT_HttpSrv.h"
#include "net/XUT_HttpSrv_text.h"
#include "net/abk_server.h"
#include "net/udp_channels.h"
#include "runtime/appl_mainloop.h"
#include "runtime/script_bridge.h"
#include "script/cli_script_driver.h"
#include "script/daq.h"
#include "script/script_disp.h"
#include "script/script_editor_link.h"
#include "script/script_file.h"
#include "transfer/ftu.h"
#include "transfer/ftu_client.h"
#include "transfer/serial_driver.h"
#include "transfer/t3964r.h"
#include "transfer/transfer.h"
#include "transfer/transfer_media.h"
#include "transfer/xut_prot.h"

#include <strings.h>

#include <cstring>

#include "devices/tim_timebase.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/script_control.h"
#include "model/terminal_memory.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "runtime/appl_events.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/interp_command_words.h"
#include "runtime/interp/interp_state.h"
#include "runtime/sys_values.h"
#include "script/cli_script_context.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_vm.h"
#include "base/msg_log.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "runtime/display_vars.h"
#include "project/appl_file.h"

namespace {

constexpr uint32_t kPageTimeLimitMs = 900000;
constexpr int kSmallFont = FONT_6x8;
constexpr int kMediumFont = FONT_8x16;
constexpr int kLargeFont = FONT_16x32;

const char* const kBannerNoPages =
    "         Xuterian CANopen Terminal ...  no valid display-page loaded  ...    press F2+F3 for Setup/Test   .-.-. ";
const char* const kBannerBadPage =
    "       Xuterian CANopen Terminal ...    the current page number is not valid    ...    press F2+F3 for "
    "Setup/Test     .-.-.         ";
const char* const kExecTimeouts[4] = {
    "System.exec timed out while 'loading' !", "System.exec timed out while 'initialising' !",
    "System.exec timed out while 'compiling' !", "System.exec timed out after 'compiling' !"};

// The file shell's transfer context.
FtuContext g_shell;
int32_t g_shellReady = 0;
uint16_t g_lastPageUpdateTick = 0;
uint8_t g_lastKeyState = 0;

// The file the shell's engine works on.
FileHandle g_shellFile;

int CurrentPage() { return display_page.hdr.page_nr; }
bool PageValid() { return CurrentPage() >= 0 && CurrentPage() < APPL_GetNrOfPages(); }
bool InTransfer(int32_t mode) { return mode == 3 || mode == 4 || mode == 5; }
bool ScriptHeld() { return Script_DisplayPaused != 0; }
ScriptContext* Ctx() { return Script_HostContext(); }

void SelectFont(int number) { LCD_SetFont(FONT_BuiltinBitmap[number]); }

// A slice ended the main flow's pass: the line is marked; an error stops the
// script and shows in the script editor's status line.
void ReportScriptStop(ScriptContext* ctx, int stop) {
  int line = Script_LineFromCodeAddress(int32_t(ctx->pc - ctx->codeStart) - 1);
  if (line < 0) line = ctx->currentLine;
  MarkScriptLine(line, stop);
  if (stop == 1) return;
  ctx->goFlag = 0;
  if (ScriptLink_RunState() == 6) return;
  char text[200];
  if (ctx->errorText[0])
    std::snprintf(text, sizeof text, "Script stopped: %s near line %d / \"%s\"", Interp_ErrorText(uint8_t(stop)), line,
                  ctx->errorText);
  else
    std::snprintf(text, sizeof text, "Script stopped: %s near line %d", Interp_ErrorText(uint8_t(stop)), line);
  SetScriptEditorStatusText(3, text);
}

// What the interpreter's commands ask of the runtime: an application reset
// ("reset", "sys.reset"), a system menu screen ("sys.menu") and a power-off ("sys.poff").
void TakeInterpreterRequests() {
  if (Interp_ResetRequested) {
    Interp_ResetRequested = 0;
    APPL_ResetRequest = 1;
    APPL_ProtocolRestartRequest = 1;
  }
  if (SysValues.MenuRequest >= 0) {
    ApplLoop.system_menu_request = SysValues.MenuRequest;
    SysValues.MenuRequest = -1;
  }
  if (SysValues.ShutdownCode) {
    const int32_t reason = SysValues.ShutdownCode;
    SysValues.ShutdownCode = 0;
    APPL_Shutdown(reason);
  }
}

// A single step of the tool's script control is pending or running.
bool ScriptStepRequested() {
  const ScriptContext* ctx = Script_HostContext();
  return ctx && ctx->debugCommand >= 4 && ctx->debugCommand <= 7;
}

void SystemExecWatchdog() {
  int32_t state = APPL_SystemExecState;
  uint32_t elapsed = Clock_Millis() - APPL_SystemExecStopwatch;
  if (state >= 1 && state <= 4) {
    if (elapsed > 2000) {
      LogPrintf(MSG_LEVEL_ERROR, "%s", kExecTimeouts[state - 1]);
      APPL_SetSystemExecState(state + 1);
    }
  } else if (state == 5 || state == 6) {
    APPL_SetSystemExecState(7);
  } else if (state == 7) {
    APPL_SetRunMode(1);
    APPL_SetSystemExecState(0);
  }
}

// Engine tick, time-out and end of a shell transfer, and the connection message.
void ShellHousekeeping() {
  if (!g_shellReady) return;
  FTU_HandleChar(&g_shell, -1);
  const int32_t medium = g_shell.channelCode;
  if (APPL_RunMode == 3 && g_shell.fileOpen && (medium == 16 || medium == 33 || medium == 34 || medium == 1) &&
      g_shell.seconds > 30) {
    FinishProgramImport();
    ApplyImportedApplication();
    APPL_SetRunMode(0);
    APPL_ResetRequest = 1;
    if (medium == 16) FTU_Reset(&g_shell);
    SER_SetRxMode(1, 0);
    const char* text = "\r\nYMODEM session timed out.\r\n";
    SER_Transmit(1, reinterpret_cast<const uint8_t*>(text), int32_t(std::strlen(text)));
  }
  if (g_shell.transferEnded) {
    FTU_Reset(&g_shell);
    XutTransfer.kind = 0;
    if (g_shell.channelCode == 16 && APPL_RunMode == 3) APPL_SetRunMode(1);
    g_shell.channelCode = 0;
    g_shell.transferEnded = 0;
  }
  if (g_shell.shellActive != ApplLoop.shell_connected_shown) {
    ApplLoop.shell_connected_shown = g_shell.shellActive;
    DISP_MessageBoxPrintf(2, "%s", g_shell.shellActive ? "XModem CONNECTED" : "XModem disconnected");
    if (FILE_ClosedDuringTransfer) {
      FILE_ClosedDuringTransfer = 0;
      APPL_ResetRequest = 1;
    }
  }
}

struct ShellCommand {
  const char* word;
  int32_t code;
};
constexpr ShellCommand kShellCommands[] = {{"list", 1},    {"delete", 2}, {"help", 3},  {"receive", 4},
                                           {"send", 5},    {"xmodem", 6}, {"ymodem", 7}};

bool HasWord(const char* text, const char* word) { return strncasecmp(text, word, std::strlen(word)) == 0; }

// A complete line of the serial receiver: a shell command, "quit" or a protocol line.
void ShellCommandLine() {
  SerialShellLine& in = SER_ShellLine;
  if (!in.complete) return;
  const char* p = in.text;
  if (HasWord(p, "connect")) {
    p += 7;
    while (*p == ' ') ++p;
  }
  int32_t command = 0;
  for (const ShellCommand& c : kShellCommands)
    if (HasWord(p, c.word)) command = c.code;
  if (command && g_shellReady) {
    const bool modem = command == 6 || command == 7;
    g_shell.channelCode = in.source;
    switch (in.source) {
      case 1: case 2: case 3: case 4: XutTransfer.medium = 1; break;
      case 16: XutTransfer.medium = modem ? 4 : 3; break;
      case 49: XutTransfer.medium = 4; break;
      case 33: case 34: XutTransfer.medium = 5; break;
      default: break;
    }
    const int32_t wasConnected = g_shell.shellActive;
    FTU_ExecuteCommand(&g_shell, p);
    if (g_shell.shellActive) {
      if (!wasConnected) DISP_MessageBoxPrintf(2, "%s", "XModem CONNECTED");
      APPL_SetRunMode(3);
      APPL_TransferLineCount = 0;
      SER_SetRxMode(in.port, 5);
      XutTransfer.direction = 1;
      if (modem) {
        XutTransfer.kind = 0x08;
      } else {
        XutTransfer.kind = 0x01;
        BeginProgramImport();
      }
    }
  } else if (HasWord(p, "quit")) {
    if (g_shellReady) FTU_Reset(&g_shell);
    if (XutTransfer.medium == TRANSFER_MEDIUM_RS232 || XutTransfer.medium == TRANSFER_MEDIUM_YMODEM) {
      XutTransfer.kind = 0;
      SER_SetRxMode(1, SER_RemoteControlActive() ? 0 : 2);
    }
    APPL_ShellPrint("\r\nQuit XMODEM.\r\n");
  } else if (p[0] == '!') {
    char reply[3216] = "";
    XUT_Prot_HandleLine(p, 80, 3, 3215, reply);
    int length = StrLenBounded(reply, 3210);
    if (length > 0) {
      reply[length] = '\r';
      reply[length + 1] = '\n';
      SER_SendBytes(1, reinterpret_cast<const uint8_t*>(reply), length + 2);
    }
  }
  SER_ClearShellLine();
}

void Housekeeping100ms() {
  if (!(ApplTick.flags_100ms & 0x08)) return;
  ApplTick.flags_100ms &= uint8_t(~0x08);
  if (ApplLoop.close_files_countdown > 0) {
    --ApplLoop.close_files_countdown;
    LCD_Update();
    if (ApplLoop.close_files_countdown == 0) ScriptFile_CloseAll();
  }
  if (ApplLoop.reboot_countdown > 0 && --ApplLoop.reboot_countdown == 0) APPL_PrepareReboot();
  APPL_NvSaveCountdown();
  if (APPL_RunMode == 3 || APPL_SystemMenuState != 0) return;
  if (ApplLoop.clock_countdown > 0) {
    --ApplLoop.clock_countdown;
  } else if (APPL_ReadClockFresh()) {
    ApplLoop.clock_countdown = 0;
  } else {
    APPL_ClearClock();
    ApplLoop.clock_countdown = 100;
  }
}

// The page shown, for the CANopen node's 0x5105.1: a switch only reports its
// page to the display's own hook, the loop tells the node.
void ReportShownPage() {
  if (PageValid()) COP_SetCurrentPage(CurrentPage());
}

void ApplicationSteps(bool& gate) {
  APPL_PollCommunication(0);
  if (gate) {
    UpdVar();
    ++ApplLoop.update_count;
    if (ApplLoop.update_count < 0) ApplLoop.update_count = 0;
  }
  Daq_Poll();
  ABK_SampleDaqLists();
  DAQ_SampleTick();
  if (PendingTestCommand[0] > ' ') {
    ScopedValue<const char*> cursor(Intp->ScanPtr, PendingTestCommand);
    ScopedValue<uint8_t> context(CurrentMessageSource, IC_COMMANDS);
    APPL_RunCommandLine();
    PendingTestCommand[0] = 0;
  }
  if (PendingReaction[0] > ' ') {
    ScopedValue<const char*> cursor(Intp->ScanPtr, PendingReaction);
    APPL_RunCommandLine();
    PendingReaction[0] = 0;
  }
  APPL_PollCommunication(0);
  if (gate && !ScriptHeld()) {
    APPL_LockDisplay(1);
    const int underWay = DISP_Page.switch_lock;
    APPL_RunEventCycle();
    DISP_PageScanStep();
    if (DISP_PageSwitchStep(underWay)) {
      gate = false;
      // The new page's lines are read: its variables get the bus's news.
      APPL_PollCommunication(0);
    }
    APPL_UnlockDisplay(1);
  }
  ReportShownPage();
}

// F2 and F3 together, or the setup key code, as they are pressed.
bool SetupKeysPressed() {
  const uint8_t keys = uint8_t(KEY_Matrix[0].load());
  const bool pressed =
      keys != ApplLoop.setup_keys_last && keys != 0 && (keys == 6 || keys == (general_settings.sk_code & 0xFF));
  ApplLoop.setup_keys_last = keys;
  return pressed;
}

// The setup keys are let go one after the other, tens of milliseconds apart: the
// key still held (F2 after F3) and its repeats are no keys for the system menu.
// Until every key is up the menu's keys are taken unseen.
void TakeSetupKeyRelease() {
  if (!ApplLoop.setup_keys_release) return;
  bool held = false;
  for (const auto& row : KEY_Matrix) held |= row.load() != 0;
  while (KEY_KeyHit()) KEY_GetKey();
  if (!held) ApplLoop.setup_keys_release = 0;
}

// F2+F3 held on a terminal without a valid page; false when a break request ended the wait.
bool ConfigMenuEntry(bool& entered) {
  if (PageValid() || KEY_Matrix[0].load() != 6) return true;
  if (general_settings.sk_code == 0) general_settings.sk_code = 6;
  // with an enabled system menu the setup key code opens it instead
  if ((general_settings.options1 & 1) && KEY_Matrix[0].load() == (general_settings.sk_code & 0xFF)) return true;
  DISP_CloseOrphanWindows();
  while (KEY_Matrix[0].load() != 0) {
    APPL_DrawBootScreen(0);
    LCD_GotoCell(0, LCD_GetLastRow() - 1);
    LCD_Printf("Entering Config Menu");
    LCD_Printf("\r\n  release keys !");
    APPL_PollCommunication(0);
    LCD_Update();
    SYS_YieldToGui("release");
    while (KEY_KeyHit()) KEY_GetKey();
    if (BreakRequest) return false;
    SYS_Sleep10ms();
  }
  while (KEY_KeyHit()) KEY_GetKey();
  ApplLoop.system_menu_request = 0;
  entered = true;
  return true;
}

void ShowBanner() {
  const char* text = nr_used_pages <= 0 ? kBannerNoPages : kBannerBadPage;
  if (ApplLoop.banner_countdown == 0) {
    ApplLoop.banner_countdown = 25;
    int limit = int(std::strlen(text)) - 20;
    if (++ApplLoop.banner_pos > limit) ApplLoop.banner_pos = 0;
    LCD_SetDrawMode(0);
    SelectFont(kSmallFont);
    LCD_SetZoom(2, 2);
    LCD_GotoCell(0, LCD_GetLastRow());
    char part[256];
    int n = LCD_GetLastColumn() + 1;
    if (n > 255) n = 255;
    StrCopyBounded(part, text + ApplLoop.banner_pos, n + 1);
    LCD_PutString(part);
    LCD_ClearToEndOfLine();
    LCD_SetZoom(1, 1);
  }
  DISP_ServiceTextBoxes();
}

void TakePageKey(bool& gate) {
  if (!KEY_KeyHit()) return;
  uint8_t key = KEY_GetKey();
  ApplLoop.last_key = key;
  ApplLoop.key_byte = key;
  DISP_LatchFunctionKey(key);
  gate = true;
  if (DISP_InfoBoxTakesKey(key)) return;
  if (NodeScanWindowOpen() && NodeScanHandleKey(key)) return;
  APPL_LastPageKey = key;
  DISP_SetActiveButtonGroup(key);
  APPL_HandlePageKey(key);
  DISP_RestartPageScanTimer();
}

void ShowPdoErrors() {
  int32_t count = COP_PdoErrorCount();
  if (count <= ApplLoop.pdo_errors_shown) return;
  DISP_MessageBoxPrintf(2, "%d PDO error(s),\r\n 1st in 0x%04lX", int(count), (unsigned long)COP_FirstPdoErrorId());
  ApplLoop.pdo_errors_shown = count;
}

void ShowCvUdpState() {
  int32_t state = 0, sub = 0;
  uint8_t address[4] = {0, 0, 0, 0};
  uint16_t port = 0;
  if (DISP_MessageBoxShown() || !APPL_CvUdpLinkState(&state, &sub, address, &port)) return;
  if (!NET_IsAddressSet(address, 4)) return;
  if (state == ApplLoop.cvudp_state_shown && sub == ApplLoop.cvudp_substate_shown) return;
  ApplLoop.cvudp_state_shown = state;
  ApplLoop.cvudp_substate_shown = sub;
  if (!terminal_constants.bootup_display) return;
  static const char* const names[4] = {"not connected", "Connected", "CONNECTING", "disconnecting"};
  DISP_MessageBoxPrintf(2, "CAN via UDP %s\r\n IP: %d.%d.%d.%d:%04u", state >= 0 && state <= 3 ? names[state] : "error",
                        address[0], address[1], address[2], address[3], unsigned(port));
}

void ShowDebugPointer() {
  if (!ApplLoop.debug_ptr_addr) return;
  SelectFont(kMediumFont);
  LCD_SetDrawMode(6);
  const uint8_t* p = static_cast<const uint8_t*>(TA_ToPtr(ApplLoop.debug_ptr_addr, 4));
  if (!p) return;
  // a byte, a 16-bit or a 32-bit value at the right end of the last row
  const uint16_t type = ApplLoop.debug_ptr_type;
  if (type > 6) return;
  int32_t value = p[0];
  int back = 2;
  const char* format = "%03d";
  if (type == 3 || type == 4) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    value = v;
    back = 4;
    format = "%05d";
  } else if (type >= 5) {
    std::memcpy(&value, p, 4);
    back = 7;
    format = "%08d";
  }
  LCD_GotoCell(LCD_GetLastColumn() - back, LCD_GetLastRow());
  LCD_Printf(format, int(value));
}

void PageAndDisplay(bool& gate) {
  const int32_t mode = APPL_RunMode;
  if (mode >= 0 && mode <= 2) {
    APPL_ShownRunMode = uint8_t(mode);
    if (!PageValid()) {
      ShowBanner();
      gate = true;
    } else if (gate && !LCD_IsBusy() && !DISP_Page.update_running && !ScriptHeld()) {
      int activity = (display_page.hdr.fl & 0x08) && !PageWalkActive ? DISP_CheckInputActivity() : 0;
      if (activity > 0) {
        if (activity > 1 || DISP_PageNumberBoxShown()) DISP_ShowPageNumberBox();
      } else if (DISP_Page.pending_page <= 0) {
        APPL_LockDisplay(1);
        UpdatePage();
        if (!PageWalkActive) NodeScan();
        LCD_Update();
        gate = false;
        APPL_UnlockDisplay(1);
        g_lastPageUpdateTick = TIM_Ticks16.load();
        if (++ApplLoop.page_update_count < 0) ApplLoop.page_update_count = 0;
      }
    }
  } else if (mode != APPL_ShownRunMode) {
    APPL_ShowRunModeStatus();
    gate = true;
  }
  APPL_PollCommunication(0);
  TakePageKey(gate);
  APPL_FlushPendingMessage();
  ShowPdoErrors();
  ShowCvUdpState();
  if (gate) ShowDebugPointer();
  APPL_PollCommunication(0);
  if (gate) {
    LCD_Update();
    APPL_PollCommunication(0);
  }
}

void SystemMenuStep() {
  APPL_ShownRunMode = 254;
  const int h = LCD_GetHeight();
  SelectFont(h <= 128 ? kSmallFont : h <= 272 ? kMediumFont : kLargeFont);
  if (!KEY_KeyHit() && KEY_StateByte() != g_lastKeyState) {
    g_lastKeyState = KEY_StateByte();
    MENU_RedrawRequest = 1;
  }
  TakeSetupKeyRelease();
  const int32_t state = APPL_SystemMenuState;
  if (state != 0) {
    const int result = SysMenu_RunState(state);
    // The main table, a state without a table and a command that closed the
    // menu return to the application; other tables and screens go back.
    if (state == 1 ? result != 1 : result < 0 || (result != 1 && APPL_SystemMenuState == 0)) {
      APPL_CloseSystemMenu();
      if (APPL_RunMode == 3) {
        APPL_RestartProtocols(0);
        APPL_ShowRunModeStatus();
      } else {
        DISP_SwitchPage(1, CurrentPage());
      }
      DISP_Page.pending_page = -1;
    } else if (result != 1 && APPL_SystemMenuState == state) {
      APPL_SystemMenuBack();
    }
  }
  DISP_ServiceTextBoxes();
  LCD_Update();
}

}  // namespace

void APPL_MainLoop() {
  // 1. re-entry: the guard clears the flag on every way out
  ReentryGuard<int32_t> busy(ApplLoop.busy);
  if (!busy.Entered()) return;
  if (ApplLoop.pass_count < 255) ++ApplLoop.pass_count;
  // 2. page time
  if (Clock_Millis() - ApplLoop.page_time_start_ms > kPageTimeLimitMs) {
    ApplLoop.page_time_start_ms = Clock_Millis();
    ApplLoop.page_update_count = 0;
  }
  SystemExecWatchdog();
  // 4., 5. communication and input keys
  APPL_PollCommunication(0);
  if (!APPL_KeepRunning()) return;
  if (ApplTick.input_key_holdoff == 0) DISP_PollInputKeys();
  APPL_PollCommunication(0);
  if (APPL_RunMode == 3) XUT_Prot_HandleCanRx(200);
  if (!FTU_ClientUsesSerial()) T3964R_Poll();
  // 6., 7. serial file shell
  ShellHousekeeping();
  ShellCommandLine();
  // 8., 9.
  UDP_Poll();
  NodeScanProcess();
  Housekeeping100ms();
  // 10.
  COP_UpdateDigitalInputs(DigitalInputs);
  APPL_PollCommunication(0);
  XUT_Prot_ReceiveOnTerminal();
  APPL_PollCommunication(0);
  // 11. update gate
  const int32_t mode = APPL_RunMode;
  bool gate = true;
  if (mode >= 0 && mode <= 2 && PageValid() && NodeScanDisplayActive() &&
      uint16_t(TIM_Ticks16.load() - g_lastPageUpdateTick) <= 50)
    gate = false;
  // 12. script slice
  const int32_t menu = APPL_SystemMenuState;
  if (!InTransfer(mode) && (menu == 0 || (menu >= 42 && menu <= 44)) && (mode != 0 || ScriptStepRequested())) {
    SYS_PerfStart(3, "ScriptMain");
    APPL_RunScriptMain(8000);
    SYS_PerfStop(3);
  }
  // 13., 14. messages and the application steps
  if (APPL_SystemExecState == 0 && !APPL_ResetRequest) {
    APPL_ProcessMessages(1);
    if (!InTransfer(APPL_RunMode) && APPL_SystemMenuState == 0 && (APPL_RunMode != 0 || PendingTestCommand[0] > ' '))
      ApplicationSteps(gate);
  }
  TakeInterpreterRequests();
  APPL_PollCommunication(0);
  // 16..18. configuration menu, virtual key, system-menu requests
  bool configEntered = false;
  if (!ConfigMenuEntry(configEntered)) return;
  if (VKBD_PendingRequest == VKBD_CMD_REQUEST1 && (general_settings.options1 & 1)) ApplLoop.system_menu_request = 1;
  if (SetupKeysPressed() && APPL_SystemMenuState == 0) {
    ApplLoop.system_menu_request = 1;
    ApplLoop.setup_keys_release = 1;
  }
  VKBD_PendingRequest = 0;
  if (ApplLoop.system_menu_request >= 0) {
    APPL_EnterSystemMenu(ApplLoop.system_menu_request);
    ApplLoop.system_menu_request = -1;
  }
  // 19., 20.
  ApplLoop.key_byte = configEntered ? 1 : 0;
  if (APPL_SystemMenuState == 0) PageAndDisplay(gate);
  else SystemMenuStep();
  // 21.
  if (APPL_ProtocolRestartRequest && APPL_RunMode == 1) ResetComm();
  // 22.
  KEY_SetMainLoopKey(ApplLoop.key_byte);
}

static void PollCommunicationImpl(int) {
  if (!(ApplTick.ticks_since_poll > 0 && TOUCH_Active() == 0 && ADC_ConversionPending())) ADC_PollChannels();
  const uint16_t now = TIM_Ticks16.load();
  if (now != ApplLoop.last_poll_tick) {
    uint16_t elapsed = uint16_t(now - ApplLoop.last_poll_tick);
    ApplLoop.last_poll_tick = now;
    GUI_TimerTick(elapsed > 100 ? 1000 : elapsed * 10);
  }
  HttpSrv_Poll();
  if (ApplTick.ticks_since_poll > 0 || NodeScanIsBusy()) {
    if (ApplLoop.poll_count < 255) ++ApplLoop.poll_count;
    if (!FTU_ClientUsesSerial()) T3964R_Poll();
    if (SER_TraceOutputOn()) SER_SendTraceHistory();
    XUT_Prot_HandleCanRx(200);
    NodeScanProcess();
    ApplTick.ticks_since_poll = 0;
  }
}

void APPL_UpdateScreen() {
  LcdDrawContext saved;
  LCD_SaveDrawContext(&saved);
  const int cursorX = LCD_GetCursorX(), cursorY = LCD_GetCursorY();
  if (APPL_RunMode == 1 && DISP_StatusIconsOn()) DISP_DrawStatusIcons();
  if (GUI_RedrawAll()) LCD_Screen.displayChanged = 1;
  const int32_t countdown = ApplLoop.reboot_countdown > 0 ? ApplLoop.reboot_countdown : ApplLoop.close_files_countdown;
  if (countdown > 0) {
    LCD_SetZoom(1, 1);
    SelectFont(kLargeFont);
    LCD_SetDrawMode(0);
    LCD_SetFgColor(0xFFE0);
    LCD_SetBgColor(0xF800);
    LCD_GotoCell((LCD_GetLastColumn() - 16) / 2, LCD_GetLastRow() / 2);
    LCD_Printf(" Reboot in %d.%01d s !", int(countdown / 10), int(countdown % 10));
  }
  if (DISP_PenTraceShown()) DISP_DrawPenTrace();
  if (DISP_InfoBoxOpen()) {
    if (APPL_RunMode != 3) DISP_ShowInfoBox();
  } else if (DISP_MessageBoxShown()) {
    DISP_ShowMessageBox();
  }
  SaveLcdFrameBufferForView();
  LCD_RestoreDrawContext(&saved);
  LCD_SetCursorPos(cursorX, cursorY);
  LCD_Service();
}

static void DelayWithUpdatesImpl(int32_t ms) {
  const bool locked = APPL_LockNesting > 0;
  const int32_t nesting = APPL_LockNesting;
  APPL_LockNesting = 0;
  const uint32_t start = Clock_Millis();
  // 10 ms steps, and the rest of a wait shorter than that in 1 ms steps
  while (ms > 0 && Clock_Millis() - start < uint32_t(ms)) {
    LCD_Update();
    if (Clock_Millis() - start + 10 <= uint32_t(ms)) SYS_Sleep10ms();
    else SYS_Sleep1ms();
  }
  if (locked) APPL_LockNesting = nesting;
}

int APPL_RunScriptMain(int32_t budgetTicks) {
  TIM_UpdateTicks();
  const uint64_t start = Clock_Ticks40k();
  ScriptContext* ctx = Ctx();
  if (!Script_ContextInitialised(ctx)) return 0;  // no script compiled
  ctx->debuggerActive = 1;
  Script_CompleteExternalCall(ctx);
  // a script halted at a breakpoint runs again for a requested step
  while (!ctx->run.mainEnded && (!ctx->haltedFlag || ScriptStepRequested())) {
    const int stop = Script_RunSlice(Script_Host(), 500, 1);
    Script_CountMainSlice();
    if (TOUCH_Active()) TOUCH_Service();
    if (stop != 0) {
      ReportScriptStop(ctx, stop);
      return 0;
    }
    if (ctx->run.waitFlag || ctx->stopRequested || ctx->haltedFlag || !ctx->goFlag) return 0;
    TIM_UpdateTicks();
    if (Clock_Ticks40k() - start >= uint64_t(budgetTicks)) return 1;
  }
  return 0;
}

void APPL_EnterSystemMenu(int32_t level) {
  if (APPL_SystemMenuState != 0 && level <= 1) return;
  APPL_BeginSystemScreen();
  MENU_State.flags = MENU_F_START;
  MENU_State.items = nullptr;
  APPL_SystemMenuPrevState = 0;
  if (level == SYSMENU_SET_TIME_SCREEN) {
    APPL_SystemMenuState = 34;
  } else {
    APPL_SystemMenuState = level <= 1 ? 1 : level;
  }
}

void APPL_BeginSystemScreen() {
  DISP_CloseOrphanWindows();
  DISP_CloseTextBoxes();
  DISP_Page.edit_line = 255;
  DISP_Page.touched_line = -1;
  LCD_SetDrawMode(0);
  LCD_SetZoom(1, 1);
  SelectFont(kSmallFont);
  DISP_SetColors(7, 0);
}

void APPL_EndSystemScreen() {
  DISP_CloseOrphanWindows();
  DISP_CloseTextBoxes();
  APPL_HideSoftkeyButtons();
  LCD_SetInverseDisplay(uint8_t(APPL_InverseDisplay));
  LCD_SetZoom(1, 1);
  LCD_SetDrawMode(0);
  LCD_SetClipWindow(nullptr, 0);
  LCD_ClearScreen();
}

void APPL_CloseSystemMenu() {
  MENU_EndEdit();
  // The engine no longer takes pen touches meant for the application.
  MENU_State.active = 0;
  MENU_State.items = nullptr;
  APPL_EndSystemScreen();
  if (KEY_KeyHit()) KEY_GetKey();
  APPL_LatchEncoderPosition(1);
  APPL_SystemMenuState = APPL_SystemMenuPrevState = 0;
  DISP_Page.redraw_all = 1;
}

void APPL_SystemMenuBack() {
  MENU_RedrawRequest = 1;
  if (APPL_SystemMenuPrevState != 0 && APPL_SystemMenuPrevState != APPL_SystemMenuState) {
    APPL_SystemMenuState = APPL_SystemMenuPrevState;
    MENU_State.flags |= MENU_F_START;
  } else {
    APPL_CloseSystemMenu();
  }
}

int32_t APPL_ShellWrite(FtuContext*, const uint8_t* bytes, int32_t length) {
  const int32_t medium = g_shell.channelCode;
  if (!bytes) return medium == 16 ? SER_GetTxFree(1) : medium == 49 ? ConsoleDomain_Free() : 0;
  if (medium == 16) return SER_Transmit(1, bytes, length) ? 0 : -1;
  if (medium == 49) return ConsoleDomain_Append(bytes, length) ? 0 : -1;
  return 0;
}

int32_t APPL_ShellPrint(const char* text) {
  return APPL_ShellWrite(&g_shell, reinterpret_cast<const uint8_t*>(text), StrLenBounded(text, 4096));
}

void APPL_ShellInit() {
  FILE_InitHandle(&g_shellFile);
  FTU_Init(&g_shell, FTU_CHANNEL_SERIAL, FILE_TransferOperation, APPL_ShellWrite, &g_shellFile);
  g_shellReady = 1;
}

static FtuContext* ShellTransferImpl() { return g_shellReady ? &g_shell : nullptr; }

static void RequestTransferStopImpl() {
  APPL_ResetRequest = 1;
  Transfer_RequestStop();
  APPL_ProtocolRestartRequest = 1;
}

static void StartTransferModeImpl(int32_t medium, const char* fileName) {
  APPL_SetRunMode(3);
  APPL_TransferLineCount = 0;
  FTU_BeginReceive(&g_shell, fileName, 1);
  XutTransfer.medium = medium;
  XutTransfer.kind = 0x01;
  XutTransfer.direction = 1;
  SER_SetRxMode(1, 5);
  Transfer_ClearLoadCounters();
  BeginProgramImport();
  Transfer_Start(medium, 1);
}

void APPL_CvUdpRxHook(CvUdpContext*, const CvUdpCanRecord*) {}

void APPL_MainLoopResetModule() {
  ApplLoop = ApplLoopState{};
  ApplLoop.system_menu_request = -1;
  ApplLoop.page_time_start_ms = Clock_Millis();
  ApplLoop.last_poll_tick = TIM_Ticks16.load();
  PendingTestCommand[0] = 0;
  PendingReaction[0] = 0;
  APPL_SystemMenuState = APPL_SystemMenuPrevState = 0;
  MENU_State.active = 0;
  MENU_State.items = nullptr;
  SER_ClearShellLine();
  APPL_TransferLineCount = 0;
  g_shell = FtuContext{};
  g_shellReady = 0;
  g_lastPageUpdateTick = 0;
  g_lastKeyState = 0;
  APPL_InverseDisplay = 0;
}

void APPL_MainLoopInstallCalls(ApplCalls* calls) {
  calls->pollCommunication = PollCommunicationImpl;
  calls->delayWithUpdates = DelayWithUpdatesImpl;
  calls->shellTransfer = ShellTransferImpl;
  calls->startTransferMode = StartTransferModeImpl;
  calls->requestTransferStop = RequestTransferStopImpl;
}
