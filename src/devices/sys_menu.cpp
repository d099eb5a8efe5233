/*
 * Keeps the system menu's row tables and the state machine that moves between them.
 * SysMenu_RunState maps the state to a table or a screen. For most tables, RunTable refreshes the
 * copies in g_shown, lets MENU_Run make a pass and hands the result to SysMenu_ExecuteCommand,
 * which may change the state for the next pass. The setup and test states go through SysMenu_Poll
 * and SysMenu_RunScreen instead, with SysMenu.screenState remembering a screen in progress. The
 * two executors number their commands independently, so a row works only in a table whose executor
 * knows its number.
 */
#include "devices/sys_menu.h"

#include <cstdio>
#include <cstring>

#include "canopen/cop_slave.h"
#include "canopen/sdoc.h"
#include "devices/audio_recorder.h"
#include "devices/contrast.h"
#include "devices/key_matrix.h"
#include "devices/tim_timebase.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "model/appl_file_link.h"
#include "model/display_requests.h"
#include "base/common_text.h"
#include "model/terminal_memory.h"
#include "model/appl_calls.h"
#include "model/appl_run_state.h"
#include "model/appl_loop_state.h"
#include "model/script_access.h"
#include "base/trace.h"
#include "base/tool_state.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer.h"

SysMenuScreens SysMenu;

int32_t SysMenu_ShowBootScreen = 0;

namespace {

constexpr uint8_t kRightArrow = 0x10;

// Values the tables show, refreshed before each pass.
struct Shown {
  int32_t power;
  int32_t currentPage;
  uint8_t runMode;
  int32_t errorCount;
  // Low eight bits of errorCount for the test menu's MENU_U8 row; 256 errors show as 0.
  uint8_t errorCount8;
  uint32_t traceCount;
  int32_t pages;
  int32_t variables;
  uint8_t errorDisplayLevel;
  uint16_t speed, displayUpdates, variableUpdates;
  uint16_t pdo1, pdo2;
  uint16_t sdoTimeouts;
  int32_t copInitialized, connectFailed;
  uint8_t sdoState;
  uint32_t abortCode;
  char scriptState[80];
  char scriptStatus[80];
  int32_t handlingEvent;
  char scriptError[48];
};
// The tables hold addresses of these members, so the object must stay in static storage; Refresh
// changes the contents in place.
Shown g_shown;

const MenuComboEntry kBitRates[] = {{"10", 10},   {"20", 20},   {"50", 50},   {"100", 100}, {"125", 125},
                                    {"250", 250}, {"500", 500}, {"800", 800}, {"1000", 1000}, {"", 0}};
// The labels count the channels from 1 and the settings from 0, so CAN1 is can_bd0. The combos
// point straight into user_settings; no separate copy is kept here that could be discarded.
MenuCombo g_can1Rate = {0, &user_settings.can_bd0, MENU_U16, 0, 0, kBitRates};
MenuCombo g_can2Rate = {0, &user_settings.can_bd1, MENU_U16, 0, 0, kBitRates};

constexpr uint8_t kTitleOptions = 0x98;
constexpr uint8_t kInfo = MENU_ITEM | MENU_RETURN_ON_SELECT;
constexpr uint8_t kReadOnly = MENU_ITEM | MENU_READ_ONLY;
constexpr uint8_t kReadOnlyInfo = kInfo | MENU_READ_ONLY;

MenuItem Title(const char* text) { return {MENU_TITLE, {}, text, nullptr, MENU_NONE, 0, kTitleOptions, 0, 0}; }
MenuItem Cmd(const char* text, int16_t command) { return {MENU_ITEM, {}, text, nullptr, MENU_NONE, 0, 0, command, 0}; }
// For MENU_STRING rows aux carries the size of the text buffer; the other rows leave it 0.
MenuItem Val(const char* text, void* value, uint16_t type, int16_t command = 0, int32_t aux = 0) {
  return {MENU_ITEM, {}, text, value, type, 0, aux, command, 0};
}
MenuItem Info(const char* text, void* value, uint16_t type, int16_t command = 0, int32_t aux = 0) {
  return {kInfo, {}, text, value, type, 0, aux, command, 0};
}
MenuItem Ro(const char* text, void* value, uint16_t type, int16_t command = 0, int32_t aux = 0) {
  return {kReadOnly, {}, text, value, type, 0, aux, command, 0};
}
MenuItem RoInfo(const char* text, void* value, uint16_t type) {
  return {kReadOnlyInfo, {}, text, value, type, 0, 0, 0, 0};
}
// Tables are handed to the engine as bare pointers without a row count, so this empty item has to
// close each of them.
constexpr MenuItem kEnd = {};

MenuItem g_main[] = {
    Title("Main system menu"),
    Cmd("EXIT !", 190),
    Cmd("Load program from FILE", 192),
    Cmd("Other transfers ... \x10", 193),
    Cmd("Shutdown/Reboot/FW Update... \x10", 198),
    Cmd("Audio Recorder", 202),
    Cmd("User Settings", 218),
    Cmd("System Setup", 203),
    Cmd("System Test", 204),
    Cmd("Network Setup", 205),
    Cmd("Diagnostics", 209),
    Val("%s", g_shown.scriptState, MENU_STRING, 210, sizeof g_shown.scriptState),
    Cmd("General Settings", 217),
    Val("POWER-flag  = %s", &g_shown.power, MENU_BOOL, 207, 0),
    Info("Current page=%03d", &g_shown.currentPage, MENU_I32),
    Info("Run Mode    =%03d", &g_shown.runMode, MENU_U8),
    kEnd,
};
MenuItem g_transfer[] = {
    Title("Program Transfer"),
    Cmd("EXIT !", 190),
    Cmd("Load program from FILE", 192),
    Cmd("Transfer via RS232 (SLAVE)", 194),
    Cmd("Send prg to RS232 (MASTER)", 195),
    Cmd("XMODEM / YMODEM via RS232", 196),
    Cmd("XMODEM / YMODEM via TCP", 197),
    kEnd,
};
// 200 and 201 mean Shutdown and Reboot here because this table runs through
// SysMenu_ExecuteCommand. In the setup and test tables 200 is EXIT, handled by SysMenu_RunScreen,
// so rows can't be moved between the two groups without renumbering.
MenuItem g_shutdown[] = {
    Title("Shutdown/Reboot/Update"), Cmd("EXIT !", 190), Cmd("Shutdown", 200), Cmd("Reboot", 201),
    Cmd("Bootloader/ FW update", 247), kEnd,
};
// The "Enable debug" row edits SysMenu.row[0], the byte that SysMenu_ShowDebugPointer tests before
// it does anything.
MenuItem g_diagnostic[] = {
    Title("Diagnostic menu"),
    Cmd("EXIT !", 190),
    Cmd("Show version info", 223),
    Cmd("Restore BIOS defaults", 248),
    Val("Error History(%d)", &g_shown.errorCount, MENU_I32, 244),
    Ro("TRACE History(%d)", &g_shown.traceCount, MENU_U32, 246),
    Val("Browse Display Pages (%d)", &g_shown.pages, MENU_I32, 245),
    Val("Display Variables (%d)", &g_shown.variables, MENU_I32, 236),
    Val("ErrorDisplayLevel= %d", &g_shown.errorDisplayLevel, MENU_U8),
    Cmd("CANopen Stack..", 213),
    Cmd("Memory Node List", 225),
    Cmd("Storage Directory", 226),
    Cmd("Struct Sizes", 231),
    Cmd("Channels", 232),
    Cmd("Pages", 237),
    Cmd("Erase FLASH (data)", 238),
    Info("Enable debug =%03d", &SysMenu.row[0], MENU_U8),
    Info("Speed ms/loop=%05d", &g_shown.speed, MENU_U16),
    Info("Disp.updates =%05d", &g_shown.displayUpdates, MENU_U16),
    Info("Vari.updates =%05d", &g_shown.variableUpdates, MENU_U16),
    Info("PDO1-Count =%05d", &g_shown.pdo1, MENU_U16),
    Info("PDO2-Count =%05d", &g_shown.pdo2, MENU_U16),
    kEnd,
};
MenuItem g_canopen[] = {
    Title("CANopen diagnostic menu"),
    Cmd("EXIT !", 190),
    RoInfo("Total SDO timeouts=%u", &g_shown.sdoTimeouts, MENU_U16),
    RoInfo("COP initialized   =%s", &g_shown.copInitialized, MENU_BOOL),
    RoInfo("Connect2Net failed=%s", &g_shown.connectFailed, MENU_BOOL),
    RoInfo("SdoClient[0].State=%d", &g_shown.sdoState, MENU_U8),
    RoInfo(" .AbortCode=$%08lX", &g_shown.abortCode, MENU_U32),
    kEnd,
};
// Commands 211 and 212 build their tables at the moment they are chosen; the EXIT rows of those
// tables use 210 to come back here.
MenuItem g_scriptInfo[] = {
    Title("Script info"),
    Cmd("EXIT !", 190),
    Cmd("Variables ... \x10", 211),
    Cmd("Resources ... \x10", 212),
    Val("%s", g_shown.scriptStatus, MENU_STRING, 0, sizeof g_shown.scriptStatus),
    Info("Handling Evt = %d", &g_shown.handlingEvent, MENU_I32),
    Val("Error String = %s", g_shown.scriptError, MENU_STRING, 0, sizeof g_shown.scriptError),
    Cmd("Error History(%d)", 244),
    Ro("TRACE History(%d)", &g_shown.traceCount, MENU_U32, 246),
    kEnd,
};
MenuItem g_general[] = {
    Title("General settings"),
    Cmd("EXIT !", 190),
    Info("nr of pages  =%05d", &general_settings.nr_display_pages, MENU_I32),
    Val("nr of icons  =%05d", &general_settings.icon_count, MENU_I32, 250),
    Val("nr of strings=%05d", &general_settings.nr_text_lines, MENU_I32),
    Val("option word  =$%04x", &general_settings.options1, MENU_U16),
    Val("setup key cd.=$%04x", &general_settings.sk_code, MENU_U16),
    kEnd,
};
MenuItem g_user[] = {
    Title("User settings"),
    Cmd("EXIT !", 190),
    Cmd("Save and EXIT", 191),
    Val("CAN1 Baudrate= %s", &g_can1Rate, MENU_COMBO, 214),
    Val("CAN2 Baudrate= %s", &g_can2Rate, MENU_COMBO, 215),
    Cmd("more CAN settings..", 219),
    Val("nv[0] = %08ld", &user_settings.nv_value[0], MENU_I32),
    Val("nv[1] = %08ld", &user_settings.nv_value[1], MENU_I32),
    Val("nv[2] = %08ld", &user_settings.nv_value[2], MENU_I32),
    Val("nv[3] = %08ld", &user_settings.nv_value[3], MENU_I32),
    Val("nv[4] = %08ld", &user_settings.nv_value[4], MENU_I32),
    Val("nv[5] = %08ld", &user_settings.nv_value[5], MENU_I32),
    Val("nv[6] = %08ld", &user_settings.nv_value[6], MENU_I32),
    Val("nv[7] = %08ld", &user_settings.nv_value[7], MENU_I32),
    Val("nv[8] = %08ld", &user_settings.nv_value[8], MENU_I32),
    Val("nv[9] = %08ld", &user_settings.nv_value[9], MENU_I32),
    kEnd,
};
// Shares both combos with g_user, so a rate changed in one table shows in the other. Sample points
// and jump widths are limited by SysMenu_RunState after each pass, not by the rows.
MenuItem g_can[] = {
    Title("User CAN-bus settings"),
    Cmd("EXIT !", 190),
    Cmd("Save and EXIT", 191),
    Val("CAN1 Baudrate    = %s", &g_can1Rate, MENU_COMBO, 214),
    Val("CAN1 Sample Point= %02d %%", &user_settings.can0_sam, MENU_I32),
    Val("CAN1 SyncJumpWdth= %01d * tq", &user_settings.can0_sjw, MENU_I32),
    Val("CAN2 Baudrate    = %s", &g_can2Rate, MENU_COMBO, 215),
    Val("CAN2 Sample Point= %02d %%", &user_settings.can1_sam, MENU_I32),
    Val("CAN2 SyncJumpWdth= %01d * tq", &user_settings.can1_sjw, MENU_I32),
    kEnd,
};
// Reached as a submenu of g_setup without a change of state, which is why SysMenu_Poll names it as
// the alternative table.
MenuItem g_displaySetup[] = {
    Title("Display Setup"),
    Cmd("EXIT !", 200),
    Cmd("Save & EXIT !", 201),
    Cmd("LCD-Contrast Table", 203),
    Cmd("LCD dimming.. \x10", 204),
    Val("Bootup Displ=%s", &SysMenu_ShowBootScreen, MENU_BOOL),
    Val("Vis. Gesture=%s", &DISP_PenTrace.enabled, MENU_BOOL),
    Cmd("Touchscreen Calibration", 225),
    kEnd,
};
MenuItem g_setup[] = {
    Title("Setup Menu"),
    Cmd("EXIT !", 200),
    Cmd("Save & EXIT !", 201),
    Val("Display setup .. \x10", g_displaySetup, MENU_SUBMENU),
    Cmd("Date and Time .. \x10", 223),
    kEnd,
};
// The two history rows use 221 and 222 where the diagnostic menu has 244 and 246, because
// SysMenu_RunScreen handles this table.
MenuItem g_test[] = {
    Title("Test Menu"),
    Cmd("EXIT !", 200),
    Ro("Error History(%d)", &g_shown.errorCount8, MENU_U8, 221),
    Ro("TRACE History(%d)", &g_shown.traceCount, MENU_U32, 222),
    Cmd("Audio I/O", 212),
    Cmd("Touchscreen", 211),
    Cmd("LEDs", 213),
    Cmd("Set CANopen Defaults", 217),
    Cmd("Erase FLASH / data", 234),
    Cmd("Fill/Verify FLASH", 235),
    kEnd,
};

// Generated tables of the script's variables and resources.
constexpr int kScriptRows = 256;
// Row texts that the items of g_scriptVars point to. A name column of 10 to 20 characters and its
// value add up to at most 78, so 84 leaves room for the terminator.
char g_scriptRows[kScriptRows][84];
// The three extra items are the title, EXIT and the end mark.
MenuItem g_scriptVars[kScriptRows + 3];
MenuItem g_scriptResources[9];

// Blink phase of the last redraw; starting at -1 makes a first flag of 0 or 1 count as a change.
int32_t g_blinkPhase = -1;

void Font(int number) { LCD_SetFont(FONT_BuiltinBitmap[number]); }

// Returns a reference, so an assignment to State() writes the runtime's own variable and no second
// copy can drift from it.
int32_t& State() { return APPL_SystemMenuState; }

void Refresh() {
  // A value being edited keeps what the user has typed so far.
  if (MENU_State.flags & MENU_F_EDITING) return;
  Shown& s = g_shown;
  s.power = APPL_PoweredMirror != 0;
  s.currentPage = DISP_GetCurrentPage();
  s.runMode = uint8_t(APPL_RunMode);
  s.errorCount = ErrList_Count();
  s.errorCount8 = uint8_t(s.errorCount);
  s.traceCount = uint32_t(Trace_GetCount());
  s.pages = nr_used_pages;
  s.variables = 0;
  const EEP_VarDef* vars = APPL_VarDefs();
  // Counts the slots in use, looking at no more than 255; a null table counts as 0. The cast is
  // needed because a signed char holding 0xFF would compare as -1 and the slot would be counted.
  for (int i = 0; vars && i < 255; ++i)
    if (vars[i].Name[0] != 0 && uint8_t(vars[i].Name[0]) != 0xFF) ++s.variables;
  s.displayUpdates = uint16_t(ApplLoop.page_update_count);
  s.variableUpdates = uint16_t(ApplLoop.update_count);
  s.copInitialized = COP_IsRunning();
  const SdocTabEntry* client = SdocGetEntry(0);
  s.sdoState = client ? client->state : 0;
  s.abortCode = client ? client->abortCode : 0;
  SysMenu_GetScriptState(s.scriptState, sizeof s.scriptState);
  StrCopyBounded(s.scriptStatus, s.scriptState, sizeof s.scriptStatus);
  const ScriptStatus script = SA_Status();
  s.handlingEvent = script.handlingEvent;
  StrCopyBounded(s.scriptError, script.errorText, sizeof s.scriptError);
}

// Makes the state's table the engine's current one (restarting it).
void UseTable(const MenuItem* table, const MenuItem* alternative = nullptr) {
  // A table that is already current is left alone, as a restart on every pass would lose the
  // user's place. The alternative covers a submenu the engine has switched to by itself; without
  // it the next pass would throw the user back to the parent table.
  if (MENU_State.items == table || (alternative && MENU_State.items == alternative)) return;
  MENU_State.items = table;
  MENU_State.flags |= MENU_F_START;
}

int RunTable(const MenuItem* table, const MenuItem* alternative = nullptr) {
  UseTable(table, alternative);
  Refresh();
  // Set again before each run because Enter and command 198 overwrite the whole flag byte.
  MENU_State.flags |= MENU_F_SINGLE_PASS;
  const int32_t phase = TIM_BlinkFlag.load();
  // Live values are repainted when the blink phase changes rather than on every pass.
  if (phase != g_blinkPhase) {
    g_blinkPhase = phase;
    MENU_RedrawRequest = 1;
    MENU_State.flags |= MENU_F_REDRAW;
  }
  const int32_t r = MENU_Run();
  // The cast folds the result into the executor's range: -1 would become 255, which has no case
  // and returns 0.
  return SysMenu_ExecuteCommand(uint8_t(r));
}

// Discards the flags of the menu being left, an open edit included. Only one way back is
// remembered, and it must be saved before the state is overwritten.
void Enter(int32_t state) {
  MENU_State.flags = MENU_F_START;
  APPL_SystemMenuPrevState = State();
  State() = state;
}

void EnterKeepingFlags(int32_t state) {
  // The mask drops bits 0x80 and 0x10 and keeps the other six: flags of 0xD0 leave 0x40, to which
  // the start flag is added.
  MENU_State.flags = uint8_t((MENU_State.flags & 0x6F) | MENU_F_START);
  APPL_SystemMenuPrevState = State();
  State() = state;
}

// Switches to a screen and draws its first pass at once; later passes reach it through
// SysMenu_RunState. The test for the current state matters: a repeated call would otherwise record
// the state as its own way back, and EXIT would then close the whole menu.
int OpenScreen(int32_t state, int (*screen)()) {
  if (State() != state) {
    APPL_SystemScreenRedraw = 1;
    APPL_SystemMenuPrevState = State();
    State() = state;
  }
  return screen();
}

// State 0 is the closed menu; clearing the way back as well keeps the next opening from returning
// to an old state.
void Close() { State() = APPL_SystemMenuPrevState = 0; }

// Direction 1 serves the SLAVE row and 0 the MASTER row. Only sending needs an export of the
// application file, and that has to begin before Transfer_Start.
void StartTransfer(int32_t direction) {
  APPL_SetRunMode(3);
  Transfer_ClearLoadCounters();
  SER_SetBaudrate(19200);
  if (direction == 0) ApplFile_BeginExport(0x7fffdfff);
  Transfer_Start(2, direction);
  Close();
}

// Choosing the row again hides the window, and no stop is called for a capture or playback that is
// running. Opening it while the recorder is idle plays the test file, then takes the play name
// over as the record name.
void ToggleRecorder() {
  GuiAudioRecorder& rec = AudioRecorder;
  if (GUI_IsWindowVisible(&rec.window)) {
    GUI_ShowWindow(&rec.window, 0);
    return;
  }
  GUI_ShowWindow(&rec.window, 5);
  if (!rec.capturing && !rec.playing) {
    WAV_Play(&rec, "ramdisk/test.wav", 0);
    StrCopyBounded(rec.recordName, rec.playName, sizeof rec.recordName);
  }
}

// Writes the limited value back through the pointer: with limits 1 and 4, 0 becomes 1 and 9
// becomes 4.
int Clamp(int32_t* v, int32_t low, int32_t high) { return *v = *v < low ? low : *v > high ? high : *v; }

}  // namespace

uint8_t SysMenu_GetState() { return uint8_t(State()); }
int SysMenu_StartupDone() { return 1; }

// UseTable compares these addresses to see whether a table is current, so a state must give the
// same array each time, even for the script tables whose contents are rebuilt.
const MenuItem* SysMenu_TableOfState(int32_t state) {
  switch (state) {
    case 1: return g_main;
    case 2: case 35: case 46: return g_setup;
    case 3: return g_test;
    case 4: return g_diagnostic;
    case 5: return g_general;
    case 6: return g_user;
    case 7: return g_can;
    case 30: return g_canopen;
    case 37: return g_transfer;
    case 41: return g_shutdown;
    case 42: return g_scriptInfo;
    case 43: return g_scriptVars;
    case 44: return g_scriptResources;
    default: return nullptr;
  }
}

int SysMenu_RunState(int32_t state) {
  switch (state) {
    case 1: case 4: case 5: case 6: case 30: case 37: case 41: case 43: case 44:
      return RunTable(SysMenu_TableOfState(state));
    case 7: {
      int r = RunTable(g_can);
      // Limits are applied after the pass, when an edit may have just been stored, so a sample
      // point of 120 is already 99 when the next pass draws it.
      Clamp(&user_settings.can0_sam, 0, 99);
      Clamp(&user_settings.can1_sam, 0, 99);
      Clamp(&user_settings.can0_sjw, 1, 4);
      Clamp(&user_settings.can1_sjw, 1, 4);
      return r;
    }
    case 42: return RunTable(g_scriptInfo);
    // SysMenu_Poll chooses the table itself: g_test for state 3 and g_setup for the others.
    case 2: case 3: case 35: case 46: return SysMenu_Poll();
    case 8: return SysMenu_ErrorListScreen();
    case 9: return SysMenu_MemoryListScreen();
    case 10: return SysMenu_DirectoryScreen();
    case 15: return SysMenu_StructSizesScreen();
    case 17: return SysMenu_ChannelListScreen();
    case 19: return SysMenu_VariableListScreen();
    case 20: return SysMenu_PageListScreen();
    case 34: return SysMenu_RtcScreen(0);
    case 38: return SysMenu_TraceScreen();
    case 45: return SysMenu_BrowsePages();
    default: return -1;
  }
}

// Runs what a table row or key reported. 1 keeps the menu going, while 0 tells the caller to go
// back or that the menu has been closed.
int SysMenu_ExecuteCommand(uint8_t command) {
  switch (command) {
    // 214 and 215 come from the combo rows, which are bound to user_settings, so nothing is left
    // to do here but stay.
    case 0: case 72: case 75: case 77: case 80: case 192: case 214: case 215: return 1;
    case 191:
      if (State() == 6 || State() == 7) user_settings.nv_changed = 0;
      [[fallthrough]];
    case 27:
    case 190:
      // The menu closes from the main table or when there is no other state to return to. In the
      // remaining cases the state stays as it is and the returned 0 asks the caller to go back.
      if (State() == 1 || APPL_SystemMenuPrevState == State() || APPL_SystemMenuPrevState == 0) Close();
      return 0;
    case 59: SysMenu_ShowDebugPointer(); return 1;
    case 193: Enter(37); return 1;
    case 194: StartTransfer(1); return 0;
    case 195: StartTransfer(0); return 0;
    case 196:
      SER_SetBaudrate(19200);
      // The menu state is already 0 when the transfer mode starts.
      Close();
      APPL_StartTransferMode(4, "unnamed.qvr");
      return 0;
    case 198:
      if (State() != 41) {
        APPL_SystemScreenRedraw = 1;
        APPL_SystemMenuPrevState = State();
        State() = 41;
        MENU_State.flags = 0xD0;
        // With items set here, UseTable finds its table in place on the next pass and adds no
        // restart, so the flags written above have to be sufficient by themselves.
        MENU_State.items = g_shutdown;
      }
      return 1;
    case 200: APPL_Shutdown(0x20000); return 0;
    case 201: APPL_PrepareReboot(); return 0;
    case 202: ToggleRecorder(); return 0;
    case 203: Enter(2); return 1;
    case 204: Enter(3); return 1;
    case 205:
      MENU_State.flags |= MENU_F_START;
      APPL_SystemScreenRedraw = 1;
      APPL_SystemMenuPrevState = State();
      State() = 36;
      return 1;
    case 206: Enter(35); return 1;
    case 207:
      // Acts only when an edit has ended, so merely choosing the row does not switch the power.
      // g_shown.power still holds the typed value at this point, because the next Refresh comes
      // with the next pass.
      if (MENU_State.exitReason & MENU_EXIT_EDIT_ENDED) APPL_SetPowerState(uint8_t(g_shown.power != 0));
      return 1;
    case 209: EnterKeepingFlags(4); return 1;
    case 210: EnterKeepingFlags(42); return 1;
    case 211:
      // The table is filled before the state changes. Its address is the same after each build, so
      // UseTable may see no difference; the start flag from Enter is what makes the engine begin
      // anew.
      SysMenu_BuildScriptVarMenu();
      Enter(43);
      return 1;
    case 212:
      SysMenu_ShowScriptResources();
      Enter(44);
      return 1;
    case 213: EnterKeepingFlags(30); return 1;
    case 217: EnterKeepingFlags(5); return 1;
    case 218: EnterKeepingFlags(6); return 1;
    case 219: EnterKeepingFlags(7); return 1;
    case 223: SysMenu_ShowVersionInfo(); return 1;
    case 225: return OpenScreen(9, SysMenu_MemoryListScreen);
    case 226: return OpenScreen(10, SysMenu_DirectoryScreen);
    case 231: return OpenScreen(15, SysMenu_StructSizesScreen);
    case 232: return OpenScreen(17, SysMenu_ChannelListScreen);
    case 236:
      // Clearing the screen and setting the encoder mode happen on entry only; a repeated command
      // just gives the list another pass.
      if (State() != 19) {
        APPL_SystemScreenRedraw = 1;
        APPL_SystemMenuPrevState = State();
        State() = 19;
        LCD_ClearScreen();
        KEY_SetEncoderMode(2);
      }
      return SysMenu_VariableListScreen();
    case 237:
      if (State() != 20) {
        APPL_SystemScreenRedraw = 1;
        APPL_SystemMenuPrevState = State();
        State() = 20;
        LCD_ClearScreen();
      }
      return SysMenu_PageListScreen();
    case 244: return OpenScreen(8, SysMenu_ErrorListScreen);
    case 245:
      // Page number and stopwatch are set on entry only, so that a later call keeps the page the
      // user has reached.
      if (State() != 45) {
        SysMenu_PageNumber = 0;
        TIM_StopwatchStart(&SysMenu_PageStopwatch);
        SysMenu_ScreenReset();
        APPL_SystemScreenRedraw = 1;
        APPL_SystemMenuPrevState = State();
        State() = 45;
        KEY_SetEncoderMode(2);
      }
      return SysMenu_BrowsePages();
    case 246: return OpenScreen(38, SysMenu_TraceScreen);
    // Only puts the question and stays in the menu; nothing is restored at this point.
    case 248: APPL_AskAreYouSure("Load BIOS defaults"); return 1;
    default: return 0;
  }
}

// Gives one pass either to the table, while screenState is 0, or to the screen that screenState
// names. It returns 0 when the flow is left and 1 otherwise.
int SysMenu_Poll() {
  // A fresh start forgets a screen left over from an earlier visit; otherwise opening the test
  // menu could resume it.
  if (MENU_State.flags & MENU_F_START) SysMenu.screenState = SysMenu.rtcEntered = 0;
  MENU_State.flags |= MENU_F_SINGLE_PASS;
  // A waiting key goes first. g_blinkPhase is then left unchanged, so the redraw follows on a
  // later pass if the phase still differs.
  if (!KEY_KeyHit()) {
    const int32_t phase = TIM_BlinkFlag.load();
    if (phase != g_blinkPhase) {
      g_blinkPhase = phase;
      MENU_RedrawRequest = 1;
      MENU_State.flags |= MENU_F_REDRAW;
    }
  }
  if (SysMenu.screenState == 0) {
    UseTable(State() == 3 ? g_test : g_setup, State() == 3 ? nullptr : g_displaySetup);
    Refresh();
    const int32_t result = MENU_Run();
    // The result of the table is taken as a screen or command number. Anything but 1 leaves the
    // whole flow here, not just the screen, so a screen that needs more passes must return 1 with
    // screenState set.
    if (SysMenu_RunScreen(uint8_t(result)) != 1) {
      SysMenu_ExitScreen();
      return 0;
    }
    LCD_UpdateBacklight();
    return 1;
  }
  if (SysMenu_RunScreen(uint8_t(SysMenu.screenState)) != 1) {
    // A finished screen falls back to its table. The restart repaints what the screen has drawn
    // over, and it makes the next pass clear rtcEntered too.
    SysMenu.screenState = 0;
    MENU_RedrawRequest = 1;
    MENU_State.flags |= MENU_F_START;
  }
  return 1;
}

int SysMenu_RunScreen(uint8_t s) {
  // A screen in progress overrides the argument, so a stray number cannot start a second one.
  if (SysMenu.screenState) s = uint8_t(SysMenu.screenState);
  switch (s) {
    case 0: case 205: return 1;
    case 200:
      // An edit left open would keep Refresh from updating the shown values after the exit.
      MENU_State.flags &= uint8_t(~MENU_F_EDITING);
      return SysMenu_ExitScreen();
    case 203:
      // Recorded before the call, so that the next passes come straight here instead of to the
      // table.
      SysMenu.screenState = 203;
      if (!SysMenu_ContrastScreen(6)) return 0;
      return 1;
    case 211: return SysMenu_TouchTestScreen();
    case 212:
      SysMenu_AudioTestScreen();
      return 1;
    case 213: return SysMenu_LedTestScreen();
    case 217:
      COP_RestoreDefaults();
      StrCopyBounded(MENU_State.statusText, "Restored CANopen defaults", sizeof MENU_State.statusText);
      // Removes the flag that suppresses the status row, so that the message has a place to
      // appear.
      MENU_State.flags = uint8_t((MENU_State.flags & ~MENU_F_NO_STATUS_ROW) | MENU_F_STATUS);
      return 1;
    case 221: return SysMenu_ErrorListScreen();
    case 222: return SysMenu_TraceScreen();
    case 223:
      // Full redraw on entry only; on later passes the clock screen decides by the shared flag.
      if (SysMenu.screenState != 223) APPL_SystemScreenRedraw = 1;
      SysMenu.screenState = 223;
      return SysMenu_RtcScreen(0);
    case 225: return SysMenu_TouchCalibrationScreen();
    default: return SysMenu_ExitScreen();
  }
}

// For screens that loop without returning to the main loop: it keeps messages and communication
// served. A waiting key is only reported; KEY_GetKey still has to fetch it.
int SysMenu_PollKey() {
  APPL_ProcessMessages(3);
  APPL_PollCommunication(3);
  return KEY_KeyHit();
}

// Blocks until a key arrives. A return of 0 also means that the program is ending or a break was
// requested, so callers have to check for it before going on.
uint8_t SysMenu_WaitKey() {
  while (!KEY_KeyHit()) {
    if (!APPL_KeepRunning() || BreakRequest) return 0;
    APPL_DelayWithUpdates(10);
    APPL_ProcessMessages(3);
  }
  return KEY_GetKey();
}

void SysMenu_Refresh() {
  LCD_Update();
  APPL_ProcessMessages(3);
  APPL_PollCommunication(3);
  APPL_DelayWithUpdates(2);
}

// Screens share one drawing context; without this, a clip window, colour or zoom left by the
// previous screen would carry over into the next.
void SysMenu_ScreenReset() {
  LCD_ClearScreen();
  LCD_SetClipWindow(nullptr, 0);
  LCD_SetFgColor(0xFFFF);
  LCD_SetBgColor(0);
  LCD_SetDrawMode(0);
  LCD_SetZoom(1, 1);
}

// Requests a full repaint of the application page, which the menu has drawn over. The constant 0
// lets callers return this call directly as their "go back".
int SysMenu_ExitScreen() {
  SysMenu.rtcEntered = 0;
  DISP_Page.redraw_all = 1;
  APPL_HideSoftkeyButtons();
  return 0;
}

// The interval is counted in ticks of 10 ms, and the 16-bit cast keeps the difference right when
// the counter wraps: from 65530 to 4 gives 10. An interval of 500 is due after 51 ticks. The flag
// is not lowered here, so the screen must clear it after drawing or each call reports a redraw.
int SysMenu_RefreshDue(int32_t intervalMs) {
  const uint16_t now = TIM_Ticks16.load();
  if (uint16_t(now - SysMenu.lastRefresh) > intervalMs / 10) {
    APPL_SystemScreenRedraw = 1;
    SysMenu.lastRefresh = now;
  }
  return APPL_SystemScreenRedraw;
}

// Needs "Enable debug" to be non-zero and a current row. The address and type of that row's value
// go to ApplLoop, and a description goes to the status row.
void SysMenu_ShowDebugPointer() {
  const MenuItem* item = MENU_State.current;
  if (!SysMenu.row[0] || !item) return;
  const uint16_t type = item->type & 0x0F;
  ApplLoop.debug_ptr_addr = TA_FromPtr(item->value);
  ApplLoop.debug_ptr_type = type;
  const char* text = type == 0 ? "DEBUG-pointer:UNKNOWN"
                     : type <= 2 ? "DEBUG-pointer:BYTE"
                     : type == 3 ? "DEBUG-pointer:WORD"
                     : type == 4 ? "DEBUG-pointer:INT16"
                     : type <= 6 ? "DEBUG-pointer:LONG"
                                 : "no pointer.";
  StrCopyBounded(MENU_State.statusText, text, sizeof MENU_State.statusText);
  MENU_State.flags |= MENU_F_STATUS;
}

// A halted script counts as stopped even while its goFlag is set, and its error text, if there is
// one, replaces the word "stopped". The text is cut to size, terminator included.
void SysMenu_GetScriptState(char* text, int32_t size) {
  const ScriptStatus s = SA_Status();
  if (!s.running) {
    std::snprintf(text, size_t(size), "Script: not compiled");
  } else if (s.goFlag && !s.haltedFlag) {
    std::snprintf(text, size_t(size), "Script: %s, line %d", s.waitFlag ? "waiting" : "running",
                  APPL_ScriptLineOfPc(SA_HostContext()));
  } else {
    std::snprintf(text, size_t(size), "Script: %s", s.errorText[0] ? s.errorText : "stopped");
  }
}

// Fills g_scriptVars with one read-only row per global variable; functions and symbols of other
// scopes are skipped. Without globals, only the title and EXIT remain.
void SysMenu_BuildScriptVarMenu() {
  MenuItem* t = g_scriptVars;
  int n = 0;
  t[n++] = Title("Script variables");
  t[n++] = Cmd("EXIT !", 210);
  // The name column is a quarter of the display, held to 10..20 characters. A 40-column display
  // gives 10 for the name and 68 for the value, an 80-column one 20 and 58.
  int width = (LCD_GetLastColumn() + 1) / 4;
  width = width < 10 ? 10 : width > 20 ? 20 : width;
  int room = 78 - width;
  room = room < 20 ? 20 : room > 79 ? 79 : room;
  ScriptVariable* globals = SA_Globals();
  int index = 0, looked = 0, rows = 0;
  while (ScriptSymbol* s = SA_NextSymbol(&index)) {
    // The row limit protects both arrays; the limit of 1024 symbols bounds the time spent in one
    // build.
    if (++looked > 1024 || rows >= kScriptRows) break;
    if (s->scope != 0 || !Script_SymbolIsVariable(s) || Script_SymbolIsCallable(s) || !globals) continue;
    char value[128] = "";
    uint32_t encoding = 0;
    SA_FormatValue(&globals[s->value].value, value, &encoding, 0, room);
    value[room] = 0;
    char name[24];
    // Pads short names and cuts long ones to the same width, so the values line up. The value is
    // then copied over the terminator of the name.
    std::snprintf(name, sizeof name, "%-*.*s", width, width, s->name);
    const int keep = StrLenBounded(name, sizeof name);
    StrCopyBounded(g_scriptRows[rows], name, sizeof g_scriptRows[rows]);
    StrCopyBounded(g_scriptRows[rows] + keep, value, int(sizeof g_scriptRows[rows]) - keep);
    t[n++] = Ro(g_scriptRows[rows], nullptr, MENU_NONE);
    ++rows;
  }
  t[n] = kEnd;
}

// Builds the table only; the caller switches to state 44 to show it.
void SysMenu_ShowScriptResources() {
  const bool compiled = SA_HostContext() != nullptr;
  const ScriptStatus s = SA_Status();
  // The script-resources menu's rows point here; rebuilt each time the menu is shown.
  static char rows[6][84];
  // Sizes are rounded up to whole kBytes: 1 byte shows as 1, 2048 as 2 and 2049 as 3.
  std::snprintf(rows[0], 84, "Sourcecode  : %d of %d kByte", (s.sourceLength + 1023) / 1024, 256);
  std::snprintf(rows[1], 84, "Bytecode    : %d of %d kByte", (s.codeLength + 1023) / 1024, 128);
  std::snprintf(rows[2], 84, "Symbol table: %d of %d entries", SA_SymbolCount(), 1024);
  // depth counts from 0, so a compiled script at depth 0 shows one entry in use.
  std::snprintf(rows[3], 84, "Stack space : %d of %d entries, peak=%d", compiled ? s.depth + 1 : 0, 256, s.peakDepth);
  int used = 0, total = 0, peak = 0;
  SA_CountHeapBlocks(&used, &total, &peak);
  std::snprintf(rows[4], 84, "Heap memory : %d of %d blocks in use", used, 16384);
  std::snprintf(rows[5], 84, "Pgm Counter : 0x%04X", unsigned(s.pcOffset));
  MenuItem* t = g_scriptResources;
  t[0] = Title("Script Resources");
  t[1] = Cmd("EXIT !", 210);
  for (int i = 0; i < 6; ++i) t[2 + i] = Ro(rows[i], nullptr, MENU_NONE);
  t[8] = kEnd;
}

void SysMenu_SelectLargeFont() { Font(FONT_16x32); }

// Resets what this module keeps between passes. APPL_SystemMenuState and MENU_State are not
// touched, so a caller that wants a closed menu has to clear them itself.
void SysMenu_ResetModule() {
  SysMenu = SysMenuScreens{};
  SysMenu_ShowBootScreen = 0;
  g_blinkPhase = -1;
  SysMenu_PageNumber = 0;
  SysMenu_StructPage = 0;
}
