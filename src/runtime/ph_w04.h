// Stand-ins for the runtime modules that the application files and the display
// variables use before those modules exist: protocol restart after a load, the
// pending error text, the line redraw marks of the event cycle, the 100 ms tick
// counter, the CAN-database receive time-out and the page preview flag.
#pragma once
#include <cstdint>

// Restarts the protocols of the simulated terminal after a load (0: no reset of the CAN layer).
void APPL_RestartProtocols(int32_t flags);

// Error text for the terminal's error list; empty when nothing is pending.
extern char APPL_PendingErrorText[1024];

// Marks the display lines that show variable var for redraw.
void APPL_MarkVarLinesChanged(int var);
extern int32_t APPL_MarkVarLinesCount;
// 8-bit counter the 10 ms tick advances every tenth tick.
extern uint8_t APPL_Tick100Counter;
// CAN-database receive time-out in 100 ms units (0: off).
extern int32_t CanDbRxTimeoutSetting;

// Set while a page preview is generated.
extern int32_t InterpGeneratingPreview;
