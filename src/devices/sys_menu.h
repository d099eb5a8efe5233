// The terminal's system menu: its tables on the text-menu engine, the command
// executor, the polled setup and test flow, and the screens it opens (test
// screens, clock, contrast, diagnostic lists). The menu's one state is the
// runtime's APPL_SystemMenuState; the main loop runs SysMenu_RunState once per
// pass while it is not 0.
#pragma once
#include <cstdint>

#include "devices/text_menu.h"

// Shared by the screens; their one redraw flag is the runtime's
// APPL_SystemScreenRedraw, which a redraw message raises too.
struct SysMenuScreens {
  int32_t screenState;  // setup and test flow: the screen that runs, 0 none
  int32_t rtcEntered;   // the date and time screen is active
  uint32_t lastRefresh; // TIM_Ticks16 of the last SysMenu_RefreshDue redraw
  char row[128];        // row buffer; row[0] is "Enable debug"
};
extern SysMenuScreens SysMenu;

uint8_t SysMenu_GetState();
int SysMenu_StartupDone();
// One pass of the state's table or screen: 1 stay, 0 go back, -1 no such state
// (the menu closes).
int SysMenu_RunState(int32_t state);
int SysMenu_ExecuteCommand(uint8_t command);
int SysMenu_Poll();
int SysMenu_RunScreen(uint8_t state);
int SysMenu_PollKey();
uint8_t SysMenu_WaitKey();
void SysMenu_Refresh();
void SysMenu_ScreenReset();
int SysMenu_ExitScreen();
int SysMenu_RefreshDue(int32_t intervalMs);
void SysMenu_ShowDebugPointer();
void SysMenu_GetScriptState(char* text, int32_t size);
void SysMenu_BuildScriptVarMenu();
void SysMenu_ShowScriptResources();
void SysMenu_SelectLargeFont();
// The table a state shows (null for screens); tests read the titles.
const MenuItem* SysMenu_TableOfState(int32_t state);

// Test screens and the clock.
struct CalTarget {
  int32_t x, y, radius;
  int32_t rawX, rawY;
  int32_t state;  // 0 not touched, 1 touched too briefly, 2 done
};
struct CalResult {
  int32_t valid;
  int32_t cx1, cx2, cy1, cy2;
};
// The calibration from four targets' raw values on a window of W x H pixels
// (width and height minus one).
CalResult SysMenu_ComputeCalibration(const CalTarget targets[4], int32_t W, int32_t H);
extern CalTarget SysMenu_CalTargets[4];
int SysMenu_LedTestScreen();
void SysMenu_AudioTestScreen();
// The 16 samples of the audio test's tone at a volume 0..127.
void SysMenu_AudioTestBlock(int32_t volume, uint8_t block[16]);
int SysMenu_TouchTestScreen();
int SysMenu_TouchCalibrationScreen();
void SysMenu_DrawCalTarget(const CalTarget* target, int current);
void SysMenu_ResetCalibration();
int SysMenu_RtcScreen(int32_t unused);
void SysMenu_SetClock();
void SysMenu_ResetEditState();
void SysMenu_UnbindKeyboard();
// Applies a pending change to one clock field the way the clock screen does.
void SysMenu_StepClockField(int32_t field, int32_t change);

// Diagnostic and information screens.
int SysMenu_ErrorListScreen();
int SysMenu_TraceScreen();
int SysMenu_ChannelListScreen();
int SysMenu_VariableListScreen();
int SysMenu_PageListScreen();
// The page list's text of a display line, command line or event (kinds 1 to 3):
// its record of the application file into out (size bytes). The runtime installs
// it at start (REC_WritePageLine); without it such a line shows empty.
struct EEP_Command;
extern void (*SysMenu_LineRecordHook)(const EEP_Command* line, char* out, int size);
int SysMenu_BrowsePages();
int SysMenu_MemoryListScreen();
int SysMenu_DirectoryScreen();
int SysMenu_StructSizesScreen();
void SysMenu_ShowVersionInfo();
void SysMenu_ShowTraceSoftkeys();
// The page number that the page list and the page browser share.
extern int32_t SysMenu_PageNumber;
extern int32_t SysMenu_PageStopwatch;
extern int32_t SysMenu_StructPage;
// The display setup's "Bootup Displ" switch.
extern int32_t SysMenu_ShowBootScreen;

// Everything back to program start (tests).
void SysMenu_ResetModule();
