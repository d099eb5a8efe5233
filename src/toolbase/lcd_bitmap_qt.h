// The LCD frame buffer as a picture for the simulator window and the page preview.
#pragma once
#include <QRect>
#include <cstdint>

class QImage;

// Makes the bitmap a 32-bit picture of the LCD view size and converts the frame
// buffer into it (a null frame buffer gives a test pattern). When the picture
// cannot be had, a message box says so once per run.
void LCD_FrameBufferToBitmap(const uint8_t* frameBuffer, QImage* bitmap);
// The simulator window's refresh: converts only what changed in the view buffer
// since the last call (the view change), or everything when the change is not
// known, the picture is new or was altered elsewhere; then clears the view change.
// Returns the part of the picture it converted (empty when nothing changed).
QRect LCD_ViewToBitmap(const uint8_t* view, QImage* bitmap);
// The pixels of a window showing the picture scaled by sx, sy that show the
// picture's rectangle r, with one more on each side.
QRect LCD_ScaledPictureRect(const QRect& r, double sx, double sy);
