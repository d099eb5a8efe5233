// Stand-ins for target communication as the tool's commands need it.
#pragma once
#include <cstdint>

// Closes the file-transfer client.
void FTU_ClientClose();
// Redefines the SDO clients and reconnects the simulated node.
int32_t XUT_Prot_RestartCanopen();
// Closes the serial port driver.
void SerWin_Exit();

struct ProgramHeaderInfo;
// The header callback of the application-file reader: keeps the password hint;
// a password request that was not checked before is refused (2), else 1.
int Transfer_ProgramHeaderCallback(const ProgramHeaderInfo* info);
// The hint the last header told (41 bytes).
extern char TransferPasswordHint[41];
