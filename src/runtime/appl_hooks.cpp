#include "runtime/appl_hooks.h"

#include "can/cvudp.h"
#include "canopen/cdrv.h"
#include "canopen/cop_objects.h"
#include "canopen/sdo_slots.h"
#include "devices/adc_beeper.h"
#include "devices/audio.h"
#include "devices/contrast.h"
#include "devices/device_setup.h"
#include "devices/file_system.h"
#include "devices/key_matrix.h"
#include "devices/ser_port.h"
#include "devices/storage.h"
#include "devices/sys_menu.h"
#include "devices/text_menu.h"
#include "devices/tim_timebase.h"
#include "display/disp_boxes.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_calls.h"
#include "model/appl_file_link.h"
#include "project/appl_file.h"
#include "project/project_editing.h"
#include "project/record_codec.h"
#include "project/script_control.h"
#include "runtime/appl_clear.h"
#include "runtime/appl_events.h"
#include "runtime/appl_load.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_link.h"
#include "runtime/interp_builtins.h"
#include "runtime/interp_command.h"
#include "runtime/interp_script_query.h"
#include "runtime/script_bridge.h"
#include "runtime/sim_calls.h"
#include "script/cli_script_memory.h"
#include "script/daq.h"
#include "script/script_access.h"
#include "script/script_file.h"
#include "script/script_editor_link.h"
#include "transfer/crx.h"
#include "transfer/ftu_client.h"
#include "transfer/t3964r.h"
#include "transfer/transfer.h"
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
  // Page switches and message boxes asked for by the system menu and transfers.
  DISP_SwitchPageHook = DISP_SwitchPage;
  DISP_MessageBoxHook = [](int32_t seconds, const char* text) { DISP_MessageBoxPrintf(seconds, "%s", text); };
  // The LCD driver's analog side: converter poll, contrast table, backlight output.
  LCD_AdcPollHook = ADC_PollChannels;
  LCD_ContrastLoadHook = CONTRAST_LoadTable;
  LCD_AnalogOutputHook = ADC_SetAnalogOutput;

  // The application file's line stream for the transfers, the node's protocol
  // objects, the data flash and the system menu.
  static const ApplFileLink applFile = {
      BeginProgramExport,  NextProgramLine,     ProgramExportInScript, GenerateProgramLines, BeginProgramImport,
      ImportProgramLine,   FinishProgramImport, ResetFontImport,       FinishFontImport,     ClampTerminalLimits,
  };
  ApplFile_InstallLink(&applFile);

  // A transfer's finished import: the terminal takes the application.
  XUT_Prot_ImportFinishedHook = ApplyImportedApplication;
  // The protocol's "!call_boot!" closes the script's files.
  XUT_Prot_CloseScriptFilesHook = ScriptFile_CloseAll;
  // A wait for an SDO transfer keeps the terminal's communication going.
  WaitSdo_PassHook = XUT_Prot_SdoWaitPass;

  // The CANopen adapter's received frames fill the interpreter's "crx" buffers.
  CdrvRxFrameHook = Crx_StoreFrame;
  // A page written into the node's object 0x5105.1 is requested from the display.
  COP_PageRequestHook = [](int page) { DISP_RequestPageSwitch(page, 0, nullptr); };
  // The line protocol on the node's objects 0x5111 and 0x5112; the console is
  // the serial file shell's.
  COP_StatusReadHook = XUT_Prot_StatusRead;
  COP_StatusWrittenHook = XUT_Prot_StatusWritten;
  COP_ConsoleWrittenHook = [](const uint8_t* bytes, int32_t count) {
    return XUT_Prot_ConsoleWritten(APPL_ShellTransfer(), bytes, count);
  };
  COP_ConsoleReadHook = [](int32_t reads) { XUT_Prot_ConsoleRead(APPL_ShellTransfer(), reads); };

  // The script's line marks and breakpoints reach the tool's script control.
  ScriptLink_MarkLineHook = MarkScriptLine;
  ScriptLink_BreakpointHook = ReportScriptBreakpoint;

  // The transfers reach the terminal's devices: the remote keyboard's keys, the
  // serial port that the 3964R poll reads, the text screen.
  XUT_Prot_KeyHook = KEY_PutKey;
  T3964R_RxModeHook = [] { return SER_GetRxMode(1); };
  T3964R_ReceiveHook = [](uint8_t* byte) {
    if (!SER_PollTraceRequest(1, 16, byte)) return 0;
    SER_ReceiveChar(1, 16, *byte);
    return 1;
  };
  FTU_PcFileMessageHook = [](const char* text) { MENU_Printf("%s", text); };
  Transfer_StorageInitHook = STOR_Init;
  Transfer_DisplayGeometryHook = ApplyTargetDisplayGeometry;
  Transfer_LinkFilesHook = FILE_ServeCvUdpLink;
  // The system menu's page list shows a page's lines as file records.
  SysMenu_LineRecordHook = REC_WritePageLine;

  // The sound card's input blocks feed the microphone's DAQ channel.
  AUDIO_SamplesHook = Daq_StoreSamples;

  // The runtime's calls that the lower ranks make (model/appl_calls.h).
  ApplCalls calls{};
  APPL_MainLoopInstallCalls(&calls);
  APPL_MessagesInstallCalls(&calls);
  APPL_StartupInstallCalls(&calls);
  APPL_ResetInstallCalls(&calls);
  APPL_ClearInstallCalls(&calls);
  APPL_LoadInstallCalls(&calls);
  APPL_EventsInstallCalls(&calls);
  APPL_DisplayVarsInstallCalls(&calls);
  APPL_ScriptBridgeInstallCalls(&calls);
  APPL_TickInstallCalls(&calls);
  APPL_Calls = calls;

  // The simulator's calls (the communication poll's receive and tick).
  SimCalls_Reset();
}
