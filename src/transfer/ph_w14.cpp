#include "transfer/ph_w14.h"

void FTU_ClientClose() {}
int32_t XUT_Prot_RestartCanopen() { return 1; }
void SerWin_Exit() {}
