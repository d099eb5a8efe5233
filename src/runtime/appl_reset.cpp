/*
 * Brings the terminal back to a defined state, either by a reset steered by flag bits, which can
 * reload the application file, or by a restart that keeps the loaded pages, zeroes the variables
 * and recompiles the script. Both move the time base and reset the script runtime before
 * compiling. The remaining functions react to run-mode changes, draw the status screen and handle
 * power and shutdown. They share global state such as APPL_RunMode, XutTransfer and ApplLoop, plus
 * the host script context. The static Impl functions are reached through the call table, so
 * APPL_ResetInstallCalls has to run before anyone calls through it.
 */
#include "canopen/cli_sdo.h"
#include "model/appl_calls.h"
#include "runtime/appl_load.h"
#include "canopen/cop_slave.h"
#include "canopen/node_scan.h"
#include "devices/audio_recorder.h"
#include "devices/gui.h"
#include "devices/key_matrix.h"
#include "devices/storage.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "devices/vkbd.h"
#include "display/disp_bitmaps.h"
#include "display/disp_boxes.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_text.h"
#include "net/abk_client.h"
#include "runtime/appl_reset.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_memory.h"
#include "script/daq.h"
#include "script/inet.h"
#include "script/script_file.h"
#include "script/script_sys.h"
#include "transfer/crx.h"
#include "transfer/serial_driver.h"
#include "transfer/xut_prot.h"

#include <cstdio>

#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/script_control.h"
#include "platform/clock.h"
#include "runtime/appl_events.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "script/cli_script_driver.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "runtime/display_vars.h"
#include "project/tool_module.h"
#include "project/file_password.h"
#include "project/appl_file.h"
#include "runtime/appl_clear.h"

uint32_t APPL_TimeBaseMs = 0;

// Unsigned subtraction keeps the result right when the counter wraps: base 0xFFFFFFF0 and counter
// 0x10 give 0x20, which is 32 ms.
static uint32_t MillisSinceStartImpl() { return TIM_GetMilliseconds() - APPL_TimeBaseMs; }
// Path of the application file last loaded with success; a failed load empties it, while a reset
// without a reload leaves it as it was.
char APPL_LoadedFileName[512] = "";
// Becomes 1 near the end of APPL_Reset even if the load failed, so it tells that a reset got
// through, not that pages exist.
int32_t APPL_PagesLoaded = 0;

namespace {

// Indexed directly by run modes 0 to 2, so callers check the range first. The names are padded to
// eight characters.
const char* const kModeNames[3] = {"stopped ", "normal  ", "no_goto "};

// Passing the text as an argument to "%s" keeps percent signs in it from being read as format
// codes.
void WaitText(const char* text) {
  if (PleaseWait_Visible()) PleaseWait_SetLine1("%s", text);
}

bool BootDisplayQuiet() { return !terminal_constants.bootup_display || APPL_SystemExecState != 0; }

ScriptContext* Ctx() { return Script_HostContext(); }
bool ScriptHasCode() {
  ScriptContext* ctx = Ctx();
  return ctx && ctx->codeLength > 0;
}

// Shows a compile error on the display and in the log, with the source lines around it.
void ShowCompileError(const char* source, int length, int code) {
  ScriptContext* ctx = Ctx();
  int line = Script_Host()->errorLine;
  LCD_ClearScreen();
  char text[300];
  std::snprintf(text, sizeof text, "Error #%d in script line %d :\r\n %s", code, line, Interp_ErrorText(uint8_t(code)));
  LCD_PutString(text);
  LogPrintf(MSG_LEVEL_FAILURE, "%s", text);
  if (ctx && ctx->errorText[0]) LCD_Printf("\r\n near \"%s\"", ctx->errorText);
  std::snprintf(text, sizeof text, "Compiler stopped in line %d, pass %d", line, ctx ? int(ctx->compilePass) : 0);
  LCD_Printf("\r\n%s", text);
  LogPrintf(MSG_LEVEL_FAILURE, "%s", text);
  int first = line - 3 < 0 ? 0 : line - 3;
  for (int n = first; n < first + 5; ++n) {
    const char* start = Script_CountSourceLines(n, source, length);
    if (!start) break;
    char row[81];
    int i = 0;
    // The end of the source is tested before the character is read, because the text is limited by
    // length as well as by a zero byte. Stopping at 80 leaves the last element of row for the
    // terminator.
    while (i < 80 && start + i < source + length && start[i] && start[i] != '\r' && start[i] != '\n') {
      row[i] = start[i];
      ++i;
    }
    row[i] = 0;
    LCD_Printf("\r\n%04d: %s", n, row);
  }
  LCD_Printf("\r\n <press any key to continue>");
  LCD_Update();
  APPL_DelayWithUpdates(200);
}

// After a successful compilation: no start request yet (the run mode gives it),
// nothing halted or stopped, no debug command, and the slices take the
// debugger path as the main loop's do.
void SetScriptRunFlags(ScriptContext* ctx) {
  ctx->goFlag = 0;
  ctx->haltedFlag = 0;
  ctx->stopRequested = 0;
  ctx->debugCommand = 0;
  ctx->debuggerActive = 1;
}

// A call into the script whose completion callback still waits gets it now, with 0.
void CompletePendingCall() {
  ScriptContext* ctx = Ctx();
  if (!ctx || !ScriptHasCode() || !ctx->run.completion) return;
  ScriptCompletionFn done = ctx->run.completion;
  // The callback is cleared before it is called, so it runs once even if it leads back here, and a
  // new callback it installs is not wiped afterwards.
  ctx->run.completion = nullptr;
  done(ctx, ctx->run.handlingEvent, 0);
  ctx->run.handlingEvent = 0;
}

// Compiles the terminal's script source; 1 on success. The reset shows its
// progress and errors; the restart compiles quietly.
int CompileScript(bool fromReset) {
  const char* source = STOR_GetScriptSource();
  if (!source[0]) return 0;
  int length = StrLenBounded(source, 0x40000);
  if (fromReset) {
    if (!BootDisplayQuiet()) {
      LCD_Printf("\r\nCompiling Script ..");
      LCD_Update();
    }
    // Only the reset path closes files and sockets here; APPL_RestartTerminal has already done so
    // before it compiles.
    ScriptFile_CloseAll();
    Inet_CloseAllSockets();
  }
  int code = Script_Compile(Script_Host(), Ctx(), source, fromReset ? APPL_CompileProgress : nullptr, 2, length);
  if (code) {
    if (fromReset) ShowCompileError(source, length, code);
    return 0;
  }
  if (fromReset) {
    if (!BootDisplayQuiet()) LCD_Printf(".. ok.");
    // A restart skips this, because its caller sets the start request itself once the compilation
    // has succeeded.
    SetScriptRunFlags(Ctx());
    LogPrintf(MSG_LEVEL_INFO, "Script successfully compiled in APPL_Reset() .");
  }
  return 1;
}

}  // namespace

// Text boxes are closed only when mode 3 is entered or left, so a change from 1 to 2 keeps them.
// Mode 1 requests a script start even if the mode was already 1.
void APPL_OnRunModeChange(int32_t old, int32_t mode) {
  if (mode != old && (old == 3 || mode == 3)) DISP_CloseTextBoxes();
  if (mode == 1 && ScriptHasCode()) {
    Ctx()->goFlag = 1;  // the start request
    Ctx()->haltedFlag = 0;
  }
}

static void ShowRunModeStatusImpl() {
  int32_t mode = APPL_RunMode;
  APPL_ShownRunMode = uint8_t(mode);
  if (mode >= 0 && mode <= 2) {
    APPL_ShowStatusScreen(kModeNames[mode]);
    return;
  }
  if (mode != 3) {
    APPL_ShowStatusScreen("run_mode ??");
    return;
  }
  for (int i = 0; i < 16; ++i) {
    uint8_t* led = SIM_LedTable[i];
    led[0] = 0x7F;
    led[1] = 0x7F;
    led[2] = 0x7F;
    led[3] = 0x00;
  }
  // 0x10 is compared as a whole value, while the other kinds are bits that can combine: 0x05
  // prints PROGRAM and FONTS.
  if (XutTransfer.kind == 0x10) {
    APPL_ShowStatusScreen("Remote control mode");
    LCD_Printf("\r\n");
  } else {
    APPL_ShowStatusScreen("Transfer mode active");
    LCD_Printf(XutTransfer.direction == 2 ? "\r\n Sending " : "\r\n Receiving ");
    if (XutTransfer.kind & 0x01) LCD_Printf("PROGRAM ");
    if (XutTransfer.kind & 0x02) LCD_Printf("FIRMWARE ");
    if (XutTransfer.kind & 0x04) LCD_Printf("FONTS ");
  }
  switch (XutTransfer.medium) {
    case 1: LCD_Printf("\r\n CAN: %d kbit/sec", int(COP_GetBitRate())); break;
    case 2: LCD_Printf("\r\n RS232/3964R: %ld bit/sec", long(SER_GetBaudrate(1))); break;
    case 3: LCD_Printf("\r\n RS232 : %ld bit/sec", long(SER_GetBaudrate(1))); break;
    case 4: LCD_Printf("\r\n RS232/YMODEM: %ld bit/sec", long(SER_GetBaudrate(1))); break;
    case 5: LCD_Printf("\r\n YMODEM via TCP"); break;
    case 7: LCD_Printf("\r\n CAN-via-UDP"); break;
    default: break;
  }
}

// The leading carriage return goes back to the start of the row, so successive passes overwrite
// one progress line.
void APPL_CompileProgress(ScriptContext* ctx) {
  if (BootDisplayQuiet() || !ctx) return;
  LCD_Printf("\rCompiling Script .. pass %d, line %d", int(ctx->compilePass), int(ctx->currentLine));
  LCD_Update();
}

// Bit 0x01 clears the application and reloads it from file, and bit 0x02 restarts the
// communication protocols at the end. Bit 0x10 makes the clearing a full one and has no effect
// without 0x01. For example, 0x03 reloads and restarts the protocols with a partial clear.
void APPL_Reset(uint8_t flags) {
  // 1. run-time state of the runtime core
  ApplLoop.debug_ptr_addr = 0;
  ApplLoop.debug_ptr_type = 0;
  APPL_ResetRequest = 0;
  ApplLoop.banner_pos = 0;
  APPL_RunMode = 0;
  XutTransfer.medium = 1;
  XutTransfer.direction = 0;
  // Kind 0x10, remote control, outlives the reset; other transfer kinds are dropped.
  if (XutTransfer.kind != 0x10) XutTransfer.kind = 0;
  APPL_SystemMenuState = APPL_SystemMenuPrevState = 0;
  ApplLoop.update_count = ApplLoop.page_update_count = 0;
  ApplTick.input_key_holdoff = 0;
  APPL_LastPageKey = 0;
  ApplLoop.clock_countdown = 0;
  APPL_ClearPendingPageWork();
  APPL_ClearQueuedEventCalls();
  APPL_TimeBaseMs = TIM_GetMilliseconds();
  Interp_Reset();

  const bool full = flags & 0x10;
  if (flags & 0x01) {
    WaitText("APPL_Reset: calling XUT_Init ..");
    APPL_Clear(full ? 1 : 0);
    DISP_ResetState(full ? 1 : 0);
  }
  APPL_HideSoftkeyButtons();
  STOR_Init((flags & 0x01) ? 1 : 0);

  // Stays true when no reload is asked for or no file name is set, so the later steps then work
  // with what is already in memory.
  bool loaded = true;
  if (flags & 0x01) {
    WaitText("APPL_Reset: (re)loading pages ..");
    if (ToolAppFileName[0]) {
      STOR_FreeAllFontSlots();
      int pwd = CheckProgramFilePassword(ToolAppFileName, ToolSet.LastFilePwd);
      // The password result is tested first, and the short circuit keeps APPL_LoadPages from
      // running when it was refused.
      loaded = (pwd == PWD_NONE || pwd == PWD_REMEMBERED || pwd == PWD_ENTERED) &&
               APPL_LoadPages(LOAD_SRC_PC_FILE, ToolAppFileName, nullptr, LOAD_PASSWORD_CHECKED | LOAD_SHOW_PROGRESS) == 1;
      if (loaded) {
        StrCopyBounded(APPL_LoadedFileName, ToolAppFileName, sizeof APPL_LoadedFileName);
        WaitText("ResetAppl: loading pages done.");
      } else {
        APPL_LoadedFileName[0] = 0;
        WaitText("ResetAppl: loading pages failed.");
      }
    }
  }
  WaitText("APPL_Reset: clearing variables ..");
  APPL_RecountVariables();
  APPL_AssignVarChannels();

  NodeScanReset();
  ApplLoop.cvudp_state_shown = ApplLoop.cvudp_substate_shown = 0;
  APPL_ReopenCvUdpLink();

  // Has to come before the script runtime is reset, so that a waiting caller gets its answer while
  // the context still holds the callback.
  CompletePendingCall();
  // State 2 moves to 3 here and on to 5 after the compile attempt, whether or not that succeeds.
  // Without a script source it stays at 3.
  if (APPL_SystemExecState == 2) APPL_SetSystemExecState(3);
  Script_ResetRuntime();
  if (loaded && STOR_GetScriptSource()[0]) {
    CompileScript(true);
    if (APPL_SystemExecState == 3) APPL_SetSystemExecState(5);
  }

  WaitText("ResetAppl: calling LCD_Update + Wait");
  LCD_Update();
  SYS_WaitOneSecond();
  APPL_BuildVarNameIndex();

  if (loaded) {
    APPL_LockDisplay(1);
    WaitText("APPL_Reset: Loading application ok.");
    DISP_SetNightMode(0);
    APPL_InverseDisplay = 0;
    LCD_SetInverseDisplay(0);
    LCD_ClearScreen();
    DISP_DrawSplashBitmap();
    DISP_SwitchPage(1, 0);
    LCD_Update();
    APPL_UnlockDisplay(1);
    Clock_SleepMs(200);
  } else {
    // With no application loaded there is no switch to page 1, and -1 replaces the number of the
    // page shown before.
    display_page.hdr.page_nr = -1;
  }
  APPL_PagesLoaded = 1;
  if (flags & 0x02) ResetComm();
  // The mode was zeroed at the start, so this acts only if something called since then has changed
  // it.
  if (APPL_RunMode != 0) APPL_SetRunMode(1);
  WaitText("APPL_Reset finished .");
}

void APPL_RestartTerminal(int32_t runMode) {
  ScriptFile_CloseAll();
  Inet_CloseAllSockets();
  Script_ResetRuntime();
  DISP_CloseOrphanWindows();
  APPL_SetRunMode(runMode);
  APPL_SystemMenuState = 0;

  APPL_StopUserTimers();
  APPL_TimeBaseMs = TIM_GetMilliseconds();
  ApplLoop.debug_ptr_addr = 0;
  ApplLoop.debug_ptr_type = 0;

  VarVals* vals = APPL_VarValues();
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i) vals[i] = VarVals{};
  // Clears the key rows so that keys recorded as down before the restart do not carry over into
  // it.
  for (auto& row : KEY_Matrix) row = 0;
  APPL_InverseDisplay = 0;
  LCD_SetInverseDisplay(0);
  LCD_ClearScreen();
  DISP_ResetState(0);

  NodeScanReset();
  APPL_PdoReconfigureHook();
  XUT_Prot_ResetCanopen();
  APPL_RecountVariables();
  APPL_BuildVarNameIndex();
  APPL_AssignVarChannels();
  CliSdoResetSlots();

  GUI_Init();
  GUI_ShowWindow(VKBD_Keyboard.self, 0);
  GUI_ShowWindow(AudioRec_Window(), 0);
  VKBD_Keyboard.enabled = 0;
  // The start request is made only after compiling, so it applies to the new program. A source
  // that yields no code gives 0.
  if (CompileScript(false) && runMode == 1) Ctx()->goFlag = ScriptHasCode() ? 1 : 0;
  DISP_SwitchPage(1, 0);
}

// The request flag is cleared last, so a request raised before or during the restart counts as
// served.
void ResetComm() {
  WaitText("ResetComm: Initializing CAN protocols ..");
  APPL_RestartProtocols(0);
  APPL_ProtocolRestartRequest = 0;
}

static void RestartProtocolsImpl(int32_t) {
  Crx_ClearBuffers();
  Daq_Init();
  APPL_PdoReconfigureHook();
  if (!COP_IsRunning()) COP_Start();
  XUT_Prot_ResetCanopen();
  ABK_ClientReinit();
}

// Register 18 is written only on a real change, 101 for on and 111 for off; repeating the current
// state leaves it alone. Switching off closes the script's files and the UDP link before that
// write.
static void SetPowerStateImpl(uint8_t on) {
  if (on) {
    if (!APPL_Powered) RTC_WriteRegister(18, 101);
    APPL_Powered = APPL_PoweredMirror = 1;
    return;
  }
  if (APPL_Powered) {
    ScriptFile_CloseAll();
    APPL_CloseCvUdpLink();
    RTC_WriteRegister(18, 111);
  }
  APPL_Powered = APPL_PoweredMirror = 0;
}

// Returns 0 without calling anything unless the script has a callable handler with exactly one
// integer parameter.
int32_t APPL_CallOnSystemShutdown(int32_t reason) {
  ScriptContext* ctx = Ctx();
  if (!ctx) return 0;
  ScriptSymbol* handler = Script_FindSymbol(ctx, 0, "OnSystemShutdown");
  if (!handler || !Script_SymbolIsCallable(handler) || handler->count != 1 ||
      (handler->params[0] & ST_ATTR_CLEAR) != STC_INT)
    return 0;
  ctx->haltedFlag = 0;
  // The highest-ranking bit wins: 0x50000 contains 0x40000 and gives 3, 0x30000 gives 2, and a
  // reason with none of the three bits gives 0.
  int32_t arg = (reason & 0x40000) ? 3 : (reason & 0x10000) ? 2 : (reason & 0x20000) ? 1 : 0;
  ScriptValueSlot value{};
  Script_SetInt(&value.v, arg);
  return HandleEvent(nullptr, handler, &value, 0, EVK_SYSTEM_SHUTDOWN, 1);
}

// The script's handler runs first, while its files and sockets are still open for last writes;
// only then are they closed and the run mode set to 0.
static void ShutdownImpl(int32_t reason) {
  APPL_CallOnSystemShutdown(reason);
  ScriptFile_CloseAll();
  Inet_CloseAllSockets();
  APPL_SetRunMode(0);
}

static void PrepareRebootImpl() {
  ScriptFile_CloseAll();
  RTC_WriteResetMarker(111);
}

// Only puts variables back to their start values and closes nothing. Unlike APPL_Reset it also
// drops transfer kind 0x10.
void APPL_ResetModuleState() {
  APPL_ResetRunState();
  APPL_TimeBaseMs = 0;
  XutTransfer.medium = 1;
  XutTransfer.direction = 0;
  XutTransfer.kind = 0;
  APPL_LoadedFileName[0] = 0;
  APPL_PagesLoaded = 0;
}

// Fills in this module's six entries and leaves the rest of the table untouched; calls must not be
// null.
void APPL_ResetInstallCalls(ApplCalls* calls) {
  calls->showRunModeStatus = ShowRunModeStatusImpl;
  calls->millisSinceStart = MillisSinceStartImpl;
  calls->restartProtocols = RestartProtocolsImpl;
  calls->setPowerState = SetPowerStateImpl;
  calls->shutdown = ShutdownImpl;
  calls->prepareReboot = PrepareRebootImpl;
}
