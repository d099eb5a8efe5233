/*
 * Polls do nothing, readiness stays 4 and messages are not taken.
 */
#include "runtime/ph_w08.h"

#include "model/appl_data.h"
#include "model/common_text.h"

void APPL_PollCommunication(int) {}
void APPL_PollScriptTimers() {}
void APPL_RunEventCycle() {}
int APPL_EventHandlerReadiness() { return 4; }
int APPL_HandleEventMessage(int, int, int, int) { return 0; }
