// The main window's state words that the editors and the other windows share
// with it: the page the tables show, the refreshes the overview waits for, the
// product title, the font the companion font editor edits, the yield in progress.
#pragma once
#include <cstdint>

extern int32_t OverviewRefreshFlags;
extern int32_t PendingSimulatorPage;
extern int32_t CurrentPageNr;
extern int32_t EditorStartupPending;
extern char ProductTitle[160];
// The user-font slot the companion font editor is editing (-1 none) and the
// file it reported as saved.
extern int32_t FontEditSlot;
extern char FontEditPath[256];
// 1 while the main window is inside its yield to the window system.
extern int32_t MainWindowInYield;

// Puts the state above back to its start values (tests).
void WindowState_Reset();
