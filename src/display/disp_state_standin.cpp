/*
 * Defines display state kept as globals; the integer words start at zero.
 */
#include "display/disp_state.h"

int32_t DISP_DisplayChanged = 0;
int32_t DISP_PageChangeWord = 0;
int32_t DISP_EditedLineMark = 0;
DisplayPhState DisplayPh = {};
