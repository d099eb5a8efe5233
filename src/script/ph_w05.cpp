#include "script/ph_w05.h"

void Script_SetClockBase(uint32_t) {}
void Trace_Init() {}
void Daq_ResetAssignments() {}
