// The simulated terminal's run state that the ranks above read: the run mode
// and the requests around it, power, the hardware's readiness, the digital
// inputs, the nesting of the system locks, and the firmware's identity. What a
// change of the run mode sets off is the runtime's (APPL_RunModeHook).
#pragma once
#include <cstdint>

// 0 stopped, 1 normal, 2 no_goto, 3 transfer or remote control; 4 and 5 transfer states.
// Changed only through APPL_SetRunMode (the reset clears it directly).
extern int32_t APPL_RunMode;
// Sets the mode and returns the old one; the hook runs first with both.
int32_t APPL_SetRunMode(int32_t mode);
int32_t APPL_GetRunMode();
extern void (*APPL_RunModeHook)(int32_t oldMode, int32_t mode);
// The mode whose status screen was drawn last; 254 while the system menu is open.
extern uint8_t APPL_ShownRunMode;

// Requests answered by the main window's tick (reset and restart) and by the
// main loop (protocol restart).
extern int32_t APPL_ResetRequest;
extern int32_t APPL_ProtocolRestartRequest;
// System.exec: 0 idle, 1 loading, 2 initialising, 3 compiling, 4 after compiling,
// 5 and 6 finishing, 7 restart the application; its stopwatch in milliseconds.
extern int32_t APPL_SystemExecState;
extern uint32_t APPL_SystemExecStopwatch;
// Sets the state and starts its stopwatch.
void APPL_SetSystemExecState(int32_t state);

// Power: register 18 of the real-time clock holds 101 after power-up, 111 after
// power-down or before a reboot.
extern uint8_t APPL_Powered;
extern uint8_t APPL_PoweredMirror;

// The run mode, its requests and power back to their start (the application's reset).
void APPL_ResetRunState();

// Set as the last step of APPL_HardwareInit.
extern int32_t APPL_HardwareReady;
// Digital input and output images (bit n = input or output n + 1).
extern uint32_t DigitalInputs;
extern uint32_t DigitalOutputs;
int32_t HW_StatusStub();

void SYS_EnterLock(int32_t lockId);
void SYS_LeaveLock(int32_t lockId);
extern int32_t APPL_LockNesting;

// Software article number and version number of the terminal firmware: the boot
// screen shows them, object 0x1018 reports them, scripts read them as
// system.dwFirmware and system.dwVersion.
constexpr uint16_t APPL_FirmwareArticle = 5010;
constexpr int APPL_FirmwareVersion[4] = {2, 0, 0, 1};
constexpr uint16_t APPL_FirmwareVersionNumber =
    uint16_t(APPL_FirmwareVersion[0] * 1000 + APPL_FirmwareVersion[1] * 100 + APPL_FirmwareVersion[2] * 10 +
             APPL_FirmwareVersion[3]);

// The firmware's compilation date text ("Mmm dd yyyy").
const char* APPL_FirmwareDateText();
