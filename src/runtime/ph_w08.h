// Stand-ins for the display variables, the event cycle and the script bridge
// that the page engine calls before their runtime modules exist. Least behaviour only.
#pragma once
#include <cstdint>
#include "runtime/display_vars.h"
#include "runtime/ph_w02b.h"

void APPL_PollCommunication(int mode);
void APPL_PollScriptTimers();
void APPL_RunEventCycle();
// 0 when a script handler may be called now; the stand-in has no script (4).
int APPL_EventHandlerReadiness();
// Offers a system message to the script's dispatcher; 0 = not taken.
int APPL_HandleEventMessage(int type, int p1, int p2, int p3);
