/*
 * Keeps no trace: added text is dropped and both indexes report empty.
 */
#include "script/ph_shell.h"

void Trace_AddText(int32_t, const char*) {}
int Trace_OldestIndex() { return -1; }
int Trace_NewestIndex() { return -1; }
const char* Trace_EntryText(int) { return ""; }
