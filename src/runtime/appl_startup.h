// Start-up of the simulated terminal (hardware stage and MainInit), the boot and
// status screens, the immediate message box, the four soft keys with the modal
// confirmation box, the pending error text, the trace output and the two locks.
#pragma once

#include "runtime/interp_command.h"  // DigitalOutputs
#include <cstdint>

#include "devices/gui_button.h"
#include "devices/text_menu.h"  // APPL_PendingErrorText, APPL_FlushPendingMessage
#include "model/appl_run_state.h"

void APPL_HardwareInit();
void MainInit();

// Flags: 0x01 software line and compile date, 0x02 date and time, 0x08 own IP address.
void APPL_DrawBootScreen(uint32_t flags);
// Closes the web server's sockets and, while its switch is on, listens again on
// its port (a changed switch or port takes effect at once).
void APPL_RestartWebServer();
void APPL_ShowStatusScreen(const char* text);
void APPL_ShowMessageNow(const char* text);
// Trace filter: CAN identifiers excluded from the trace (-1 none; bit 29 marks 29-bit).

// The terminal's hidden main window "MainWnd": the four soft keys are its
// button controls (ids 12345..12348); a click puts the button's key code.
struct SoftkeyButton {
  GuiButton button;
  int32_t key_code;
};
extern SoftkeyButton APPL_Softkeys[4];
extern GuiWindow APPL_MainWindow;
// Registers "MainWnd", creates it, the audio recorder and the four soft keys.
void APPL_CreateMainWindow();
// x < 0: button index of a centred row of -x; y < 0: from the bottom; width < 0: automatic.
int32_t APPL_ShowSoftkeyButton(int32_t index, int32_t x, int32_t y, const char* label, int32_t keyCode, int32_t flags,
                               int32_t width);
void APPL_HideSoftkeyButtons();
int32_t APPL_MainWindowProc(GuiWindow* window, uint32_t message, GuiParam param, GuiParam extra);
// 1 YES/Ok (ENTER), 2 No ('n'), 3 Cancel (ESC), 0 on a break request.
int32_t APPL_ConfirmBox(const char* text, uint32_t flags);
bool APPL_AskAreYouSure(const char* text);

void APPL_LockDisplay(int32_t owner);
void APPL_UnlockDisplay(int32_t owner);
extern int32_t APPL_DisplayOwner;

void APPL_CardInsert();
void APPL_ClearDigitalIo();
void APPL_OutputsHook();
int32_t APPL_PdoReconfigureHook();
void APPL_MainLoopHook();

// Configuration-memory layout words (start addresses of its areas).
extern const uint16_t APPL_LayoutWords[4];

// The simulated clock: a read with a fresh PC reading (1 on success), cleared
// fields, and date and time for the boot screen.
int APPL_ReadClockFresh();
void APPL_ClearClock();
void APPL_ReadClock(int* year, int* month, int* day, int* hour, int* minute, int* second);

// Back to program start (tests).
void APPL_StartupResetModule();

// Installs this module's calls that the lower ranks make (model/appl_calls.h).
struct ApplCalls;
void APPL_StartupInstallCalls(ApplCalls* calls);
