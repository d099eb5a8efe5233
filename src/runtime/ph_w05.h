// Stand-ins for runtime modules built elsewhere (display variables, interpreter
// flags) and the clock and link helpers of the terminal's own modules until the
// device and link modules meet them.
#pragma once
#include <cstdint>

// Change flags of the command interpreter and the input-watch flags of the key functions.
extern int32_t Interp_ChangeFlags;
extern int32_t Interp_InputWatchFlags;

// The CAN-via-UDP link of the terminal protocol.
void APPL_ReopenCvUdpLink();
void APPL_CloseCvUdpLink();
int APPL_CvUdpLinkState(int32_t* state, int32_t* subState, uint8_t address[4], uint16_t* port);
// Memory-card state (1 inserted).
extern int32_t APPL_CardState;
