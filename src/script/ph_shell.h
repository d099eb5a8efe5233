// Stand-ins for the script language's trace history as far as the shell needs it.
#pragma once
#include <cstdint>

// Appends a text entry (up to 63 characters) to the 256-entry trace history ring.
void Trace_AddText(int32_t type, const char* text);
// Oldest and newest index of the ring (0..255), -1 when it is empty.
int Trace_OldestIndex();
int Trace_NewestIndex();
// The text of one entry; an empty text for a bad index.
const char* Trace_EntryText(int index);
