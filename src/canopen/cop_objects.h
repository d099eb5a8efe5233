// The terminal's own objects 0x5000-0x5210: inputs and keys signalled to PDOs,
// the current page, the line protocol's status text (0x5111), the console and
// file domain (0x5112), outputs, lamps, backlight and printing attributes.
#pragma once
#include <cstdint>

#include "canopen/cop_common.h"
#include "canopen/obd_kest.h"

// Object rows of the manufacturer part (sorted by index) and rows of the
// variable table; each returns the count it wrote.
constexpr int COP_TERMINAL_OBJECTS = 9;
constexpr int COP_TERMINAL_VAR_ROWS = 22;
int COP_TerminalObjectRows(ObdEntry* rows, int maxRows);
int COP_TerminalVarRows(ObdVarParam* rows, int maxRows);

// Start values of every terminal object (the node's start, before the stack).
void COP_InitTerminalObjects();
// After the node connected: four digital input groups, inputs and outputs cleared.
void COP_TerminalObjectsConnected();

// Changed bytes signal their subindex to the PDOs (0x5000, 0x5001).
void COP_UpdateKeyMatrix(uint32_t matrix);
void COP_UpdateDigitalInputs(uint32_t inputs);
// The page shown, into 0x5105.1: signalled when it changed; the quiet form is
// the CANopen tick's copy.
void COP_SetCurrentPage(int page);
void COP_StoreCurrentPage(int page);
// The page last stored for 0x5105.1.
extern int32_t COP_CurrentPage;
// A write of another page into 0x5105.1 asks the display to switch to it;
// installed at start, none in tests of this folder.
extern void (*COP_PageRequestHook)(int page);

// The line protocol on these objects is the transfer's; it installs at start
// (none in tests of this folder, where 0x5111 is a plain text and 0x5112 a
// plain domain): 0x5111 about to be read (the next line to send into status,
// size bytes) and written (the command or application line in status taken);
// 0x5112 written (count bytes; kCopSuccessful or 0xE0) and read (reads so far,
// at most 255).
extern void (*COP_StatusReadHook)(char* status, int size);
extern void (*COP_StatusWrittenHook)(char* status, int size);
extern tCopKernel (*COP_ConsoleWrittenHook)(const uint8_t* bytes, int32_t count);
extern void (*COP_ConsoleReadHook)(int32_t reads);

// Console domain of object 0x5112: the file-transfer engine's output appended
// (1, or 0 when it does not fit into the free space), that free space, and the
// output emptied.
int ConsoleDomain_Append(const uint8_t* bytes, int32_t length);
int32_t ConsoleDomain_Free();
void ConsoleDomain_Clear();
// The transfer status text that object 0x5111 answers with.
void COP_SetTransferStatus(const char* text);

// Module state back to program start (tests).
void COP_ResetTerminalObjects();
