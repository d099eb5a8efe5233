/*
 * Both calls report success (1) without writing or storing anything.
 */
#include "transfer/ph_w04.h"

int XUT_Prot_WritePdoParams() { return 1; }
int XUT_Prot_SaveOd() { return 1; }
