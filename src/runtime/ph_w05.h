// Stand-ins for runtime modules built elsewhere (display variables, interpreter
// flags) and the clock and link helpers of the terminal's own modules until the
// device and link modules meet them.
#pragma once
#include <cstdint>

// Change flags of the command interpreter and the input-watch flags of the key functions.
extern int32_t Interp_ChangeFlags;
extern int32_t Interp_InputWatchFlags;

// Simulated clock: read with a fresh PC reading (1 on success), clear, and the
// date and time fields for the boot screen.
int APPL_ReadClockFresh();
void APPL_ClearClock();
void APPL_ReadClock(int* year, int* month, int* day, int* hour, int* minute, int* second);
// The CAN-via-UDP link of the terminal protocol.
void APPL_ReopenCvUdpLink();
void APPL_CloseCvUdpLink();
int APPL_CvUdpLinkState(int32_t* state, int32_t* subState, uint8_t address[4], uint16_t* port);
// Memory-card state (1 inserted).
extern int32_t APPL_CardState;
