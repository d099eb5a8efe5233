// The event-reaction cycle (global events, then the page's event lines from 99
// down to 0), the touch hit test and button states of the current page, its
// hot keys and menu keys, and the redraw marking of lines that show a variable.
#pragma once
#include <cstdint>

#include "model/appl_loop_state.h"

// The page's pending work (ApplPageWork) is in model/appl_loop_state.h.
// 1 after a condition evaluated to 0, 0 after one evaluated non-zero.
extern int32_t APPL_LastConditionFalse;
// Last page key of the main loop; also the pending button hot key.
extern uint8_t APPL_LastPageKey;

void APPL_RunEventCycle();
void APPL_ClearPendingPageWork();
int APPL_FindLineAtPoint(int x, int y, int* offsetX, int* offsetY);
void APPL_SetLineButtonState(int line, int state, int offsetX, int pointer, int offsetY);
int APPL_ExecLineByHotkey(int key);
int APPL_HandleMenuKey(int key);
int APPL_HandlePageKey(int key);
void APPL_MarkVarLinesChanged(int variable);

// Runs the command line under the scan cursor: the command interpreter, or the
// runner a test installs.
int32_t APPL_RunCommandLine();
extern int32_t (*APPL_ExecCommandLine)(uint8_t flags);

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_EventsInstallCalls(ApplCalls* calls);
