// The terminal's own objects: keys and inputs signalled to PDOs, the current
// page object and the console domain.
#pragma once
#include <cstdint>

void COP_UpdateKeyMatrix(uint8_t byte0, uint8_t byte1);
void COP_UpdateDigitalInputs(uint32_t inputs);
// Stores the current page number for object 0x5105.
void COP_SetCurrentPage(int page);
extern int32_t COP_CurrentPage;
// Console domain of object 0x5112: bytes appended, room left.
int ConsoleDomain_Append(const uint8_t* bytes, int32_t length);
int32_t ConsoleDomain_Free();
// The transfer status text that object 0x5111 answers with.
void COP_SetTransferStatus(const char* text);
