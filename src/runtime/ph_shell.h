// Stand-ins for the terminal runtime as far as the shell's start-up and
// heartbeat need it. The runtime's own modules replace them.
#pragma once
#include <cstdint>

// Sets the run mode (0 stopped, 1 normal, 2 no_goto, 3 transfer; 4, 5 transfer
// states); returns the previous one.
uint8_t APPL_SetRunMode(uint8_t mode);
uint8_t APPL_GetRunMode();
// Application reset with its flag byte (0x01: check the password of the
// terminal's application file and load it), and the restart from the tool.
void APPL_Reset(uint8_t flags);
void APPL_RestartTerminal(uint8_t runMode);
// One pass of the simulated terminal's main loop.
void APPL_MainLoop();
// The two start calls of the simulated terminal; MainInit ends with the
// application reset that loads the application file.
void APPL_HardwareInit();
void MainInit();
// A reset of the simulated application is requested; a run after it is requested.
extern int32_t APPL_ResetRequest;
extern int32_t APPL_RunAfterReset;
// Performance slots 0..19: start with an optional name, stop.
void SYS_PerfStart(int32_t slot, const char* name);
void SYS_PerfStop(int32_t slot);
