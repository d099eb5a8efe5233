/*
 * Both element resets ignore the line and just raise one shared counter.
 */
#include "display/ph_w04.h"

int32_t DISP_DrawModeSetting = 0;
int32_t DisplayStubElementResets = 0;

void BAR_Init(int) { DisplayStubElementResets++; }
void BTN_Init(int) { DisplayStubElementResets++; }
