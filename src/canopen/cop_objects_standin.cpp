/*
 * Fills in the terminal-object functions with bodies that do nothing, except that the page set is
 * kept.
 */
#include "canopen/cop_objects.h"

int32_t COP_CurrentPage = 0;

void COP_UpdateKeyMatrix(uint8_t, uint8_t) {}
void COP_UpdateDigitalInputs(uint32_t) {}
void COP_SetCurrentPage(int page) { COP_CurrentPage = page; }
int ConsoleDomain_Append(const uint8_t*, int32_t) { return 0; }
int32_t ConsoleDomain_Free() { return 0; }
void COP_SetTransferStatus(const char*) {}
