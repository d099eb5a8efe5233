// Stand-ins for target communication as the tool's commands need it.
#pragma once
#include <cstdint>

// Closes the file-transfer client.
void FTU_ClientClose();
// Redefines the SDO clients and reconnects the simulated node.
int32_t XUT_Prot_RestartCanopen();
// Closes the serial port driver.
void SerWin_Exit();
