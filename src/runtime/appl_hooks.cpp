#include "runtime/appl_hooks.h"

#include "can/cvudp.h"
#include "canopen/cdrv.h"
#include "canopen/cop_objects.h"
#include "devices/audio.h"
#include "devices/device_setup.h"
#include "devices/tim_timebase.h"
#include "display/disp_page.h"
#include "display/lcd_driver.h"
#include "project/script_control.h"
#include "runtime/appl_events.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_link.h"
#include "runtime/interp_builtins.h"
#include "runtime/interp_command.h"
#include "runtime/interp_script_query.h"
#include "script/cli_script_memory.h"
#include "script/daq.h"
#include "script/script_access.h"
#include "script/script_file.h"
#include "script/script_editor_link.h"
#include "transfer/crx.h"
#include "transfer/xut_prot.h"

void APPL_InstallHooks() {
  // The interpreter's core: built-in names, display variables, the script's
  // names and run time, the command interpreter.
  static const InterpLink interp = {
      Interp_CalcBuiltin,      Interp_ParseVarComponent, Interp_ReadVarComponent, Interp_GetScriptConstant,
      Interp_ReadScriptScalar, Interp_ExecCommandLine,   Builtins_ResetModule,    Script_ResetRuntime,
  };
  Interp_InstallLink(&interp);

  // The display elements and the system menu reach the script's values and names.
  Script_InstallAccess();

  // CAN-via-UDP: the terminal's tick count, and its remote requests.
  CvUDP_TickCountHook = TIM_GetTickCount;
  CvUDP_RxRequestHook = APPL_CvUdpRxHook;

  // The application's share of the system tick.
  TIM_ApplTickHook = APPL_TimerTick;

  // What a change of the run mode sets off: text boxes, the script's start.
  APPL_RunModeHook = APPL_OnRunModeChange;

  // The display: the event cycle around a page's handlers, the screen's overlays.
  DISP_EventCycleHook = APPL_RunEventCycle;
  LCD_UpdateHook = APPL_UpdateScreen;

  // A transfer's finished import: the terminal takes the application.
  XUT_Prot_ImportFinishedHook = ApplyImportedApplication;
  // The protocol's "!call_boot!" closes the script's files.
  XUT_Prot_CloseScriptFilesHook = ScriptFile_CloseAll;

  // The CANopen adapter's received frames fill the interpreter's "crx" buffers.
  CdrvRxFrameHook = Crx_StoreFrame;
  // A page written into the node's object 0x5105.1 is requested from the display.
  COP_PageRequestHook = [](int page) { DISP_RequestPageSwitch(page, 0, nullptr); };

  // The script's line marks and breakpoints reach the tool's script control.
  ScriptLink_MarkLineHook = MarkScriptLine;
  ScriptLink_BreakpointHook = ReportScriptBreakpoint;

  // The sound card's input blocks feed the microphone's DAQ channel.
  AUDIO_SamplesHook = Daq_StoreSamples;
}
