/*
 * Holds the display state, zeroed at start, and four component functions that ignore their flags
 * and answer with the integer result 0.
 */
#include "display/ph_w03.h"

#include "runtime/interp_state.h"

DisplayPhState DisplayPh = {};

int32_t DISP_ScriptLineAccess(uint8_t) { return Interp_IntResult(0); }
int32_t DIA_ScriptAccess(uint8_t) { return Interp_IntResult(0); }
int32_t DISP_PopupComponent(uint8_t) { return Interp_IntResult(0); }
int32_t DISP_VirtualKeyboardComponent(uint8_t) { return Interp_IntResult(0); }
