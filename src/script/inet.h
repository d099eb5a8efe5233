// The script's socket library "inet" (opcode 0xE4): four TCP or UDP sockets of
// the PC's network stack, used non-blocking. A connect, send or recv that
// cannot finish at once puts the script's context into a wait whose poll
// drives the socket from the virtual machine's run slice, so the terminal
// never blocks. Socket errors become the script's SOCK_E... codes.
#pragma once
#include <cstdint>

#include "script/cli_script_context.h"

constexpr int INET_SOCKETS = 4;  // script handles 1..4

// Once (a marker): four free records without system sockets.
void Inet_Init();
// Closes every open system socket and frees all four records.
void Inet_CloseAllSockets();
// Program start: every socket closed, the four records cleared (tests).
void Inet_ResetModule();

// Compile and run operation of the namespace.
int ScriptInet_Compile(ScriptHost* cursor);
void ScriptInet_Run(ScriptContext* ctx);

// The script code (SOCK_E..., -1 for most) of a Windows Sockets code and its
// standard text; a code outside the table gives -1 and "unknown WSA-error-code".
int32_t Inet_MapWsaError(int wsaCode, const char** description);

// The wait callback of connect, send and recv: drives the operation the
// context waits for and ends the wait, pushing the member's result, once it
// completed, failed or reached its deadline.
int32_t Inet_WaitPoll(ScriptContext* ctx);
