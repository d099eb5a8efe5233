#include "display/ph_w02b.h"

LcdScreenState LcdScreen = {320, 240, 1, 1};
int32_t LcdInitCount = 0;
int32_t DISP_OfflineRendering = 0;

void LCD_Init() { ++LcdInitCount; }
int32_t DISP_PageUpdateDone = 0;
