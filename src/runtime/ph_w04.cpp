/*
 * Defines plain runtime state; marking lines for redraw just counts the calls.
 */
#include "runtime/ph_w04.h"

void APPL_RestartProtocols(int32_t) {}

char APPL_PendingErrorText[1024] = "";

int32_t APPL_MarkVarLinesCount = 0;
uint8_t APPL_Tick100Counter = 0;
int32_t CanDbRxTimeoutSetting = 0;
int32_t InterpGeneratingPreview = 0;

void APPL_MarkVarLinesChanged(int) { APPL_MarkVarLinesCount++; }
