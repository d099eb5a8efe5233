/*
 * Converts an LCD frame buffer into a 32-bit Qt image of the current view size, reusing the
 * caller's image when size and format already fit.
 */
#include "display/lcd_bitmap_qt.h"

#include <QImage>

#include "display/lcd_driver.h"
#include "shell/shell_helpers.h"

namespace {
bool g_failureShown = false;
}

void LCD_FrameBufferToBitmap(const uint8_t* frameBuffer, QImage* bitmap) {
  if (!bitmap) return;
  const int w = LCD_Screen.viewWidth, h = LCD_Screen.viewHeight;
  if (bitmap->width() != w || bitmap->height() != h || bitmap->format() != QImage::Format_RGB32)
    *bitmap = QImage(w, h, QImage::Format_RGB32);
  // The conversion gets a bare pointer and no stride, so rows must lie exactly w * 4 bytes apart;
  // a null image means the allocation failed.
  if (bitmap->isNull() || bitmap->bytesPerLine() != w * 4) {
    if (!g_failureShown) {
      g_failureShown = true;
      ShowMessageBox("Bitmap konnte nicht gesetzt werden .. Speichermangel ?!", nullptr, 0x10, 0);
    }
    return;
  }
  LCD_FrameBufferToRGB32(frameBuffer, reinterpret_cast<uint32_t*>(bitmap->bits()));
}
