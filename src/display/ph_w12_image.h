// Stand-in for the LCD driver's conversion of the view buffer into the simulator window's image.
#pragma once
#include <cstdint>

class QImage;

// Converts the frame buffer (format LCD_GetViewFormat) into a 32-bit image of the view size.
void LCD_FrameBufferToBitmap(const uint8_t* frameBuffer, QImage* bitmap);
