// Pages on the simulated display: entering a page (adapted to the display
// size), requests for page switches with their reason, the page scan, and the
// display update that redraws changed lines on every pass of the main loop.
#pragma once
#include <cstdint>

#include "model/display_requests.h"
#include "runtime/interp/interp_state.h"  // DISP_OfflineRendering

struct EEP_Command;
struct DiagramRect;

// The current draw-mode setting of the command lines.
extern int32_t DISP_DrawModeSetting;
// While set the preview may call script functions of display lines ("Allow calling script").
extern int32_t DISP_PreviewScriptCalls;
// Change flags the interpreter raised during the last event pass; any asks
// for a second redraw of the page.
extern int32_t DISP_PageChangeWord;
// The display contrast byte ("contrast").
extern uint8_t DISP_Contrast;
// Set when the engine has completed a page update.
extern int32_t DISP_PageUpdateDone;

extern int32_t DISP_PageScanInterval;   // 100 ms units, 0 = off
extern int32_t DISP_PageScanCountdown;
extern int32_t DISP_UpdateCountdownMs;
extern uint8_t DISP_Tick100msFlag;
extern char DISP_PageSwitchReason[80];
extern uint8_t DISP_LineRedrawMark[100];
extern int32_t DISP_LineNumberValue[100];
// Per line: the rectangle of the diagram part the line defined (null for none).
extern DiagramRect* DISP_LineElement[100];
// Every line's value record and number value as a newly entered page has them.
void DISP_ResetLineValues();

// Called with the page number whenever the terminal shows another page; the
// page editor installs it to follow the simulated display.
extern void (*DISP_PageShownHook)(int page);
// The terminal's event cycle, run where a page's enter or quit handler was
// called and after a switch (the runtime installs APPL_RunEventCycle); none
// without it.
extern void (*DISP_EventCycleHook)();

int UpdatePage();
// The page the display shows (-1 before the first page is entered); defined
// with the page record (model/appl_data.h).
int DISP_GetCurrentPage();
// Lines a page may use: the terminal's commands-per-page limit, at most 100.
int DISP_LineLimit();
// Draws display line i of the working page as the page update draws it (run
// state from its definition, value fetched, full redraw), for a preview of a
// page that is not entered: the variables and the shown page's line values
// stay as they were. Returns the line's kind, 0 for no display line.
int DISP_DrawPreviewLine(int i);
// A line's control reference (its id, resolved when the page was entered); 0 none.
int32_t DISP_LineControlId(int line);
// Modes besides 1: DISP_SWITCH_BY_SCRIPT, DISP_SWITCH_BY_EDITOR (model/display_requests.h).
int DISP_SwitchPage(int mode, int page);
int DISP_RequestPageSwitch(int page, int quiet, const char* name);
int DISP_NextScanPage(int page);
int DISP_PrevScanPage(int page);
int DISP_RestartPageScanTimer();
int DISP_CallPageEventHandler(int kind);
int DISP_CallOnPageUpdate(int reason);
void DISP_MarkLineDirty(int line);
void DISP_MarkAllLinesDirty();
// An event reaction drew on the display: the next full redraw runs the page-enter steps again.
void DISP_RequestSecondRedraw();
void DISP_SetActiveButtonGroup(uint8_t group);
void DISP_ClearPageBackground();
void DISP_ResetState(int full);
int DISP_ScaleDisplayLine(EEP_Command* line, int number, int designWidth, int displayHeight, int displayWidth,
                          int designHeight);
// Re-reads the "\\dia" lines of the current page into the diagram element (the tool's preview).
void DISP_DrawDiagramsOfPage();
int DISP_IsButtonLine(const char* text);
int DISP_IsBargraphLine(const char* text);

// The main loop's page steps after its event cycle. The page-scan timer makes
// the next scan page pending when its countdown has run out.
void DISP_PageScanStep();
// A pending page in run mode 1 is entered: unless a switch was already under way
// when the event cycle began, the lock is taken and "OnPageQuit" and one more
// event cycle run on the old page. The lock is held until the new page is
// entered, then the CANopen stack learns the page and the display is flushed.
// Returns 1 when a pending page was taken.
int DISP_PageSwitchStep(int switchWasUnderWay);
// The display's part of the 10 ms system tick: update interval and 100 ms countdowns.
void DISP_SystemTick();
// Current error location of the interpreter for a page line, -1 none.
void DISP_SetErrorLocation(int page, int line);

// Everything back to the start state (tests, terminal start-up).
void DISP_ResetPageModule();
