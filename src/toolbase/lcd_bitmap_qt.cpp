/*
 * Converts the LCD frame buffer into a 32-bit picture, either whole or only in the rectangle that
 * changed. LCD_ViewToBitmap remembers the picture's cache key after each conversion and compares
 * it on the next call, so a picture altered in between is converted whole.
 */
#include "toolbase/lcd_bitmap_qt.h"

#include <QImage>

#include "display/lcd/lcd_driver.h"
#include "base/tool_link.h"

namespace {
bool g_failureShown = false;
// There is one key for all calls, so using two bitmaps in turn converts each of them whole.
qint64 g_viewPictureKey = 0;   // the picture as LCD_ViewToBitmap left it

// The bitmap as a 32-bit picture of the view size; false when it cannot be had.
bool PreparePicture(QImage* bitmap) {
  const int w = LCD_Screen.viewWidth, h = LCD_Screen.viewHeight;
  if (bitmap->width() != w || bitmap->height() != h || bitmap->format() != QImage::Format_RGB32)
    *bitmap = QImage(w, h, QImage::Format_RGB32);
  // The converters get a plain pixel array without a row length, so rows must follow each other
  // without gaps.
  if (bitmap->isNull() || bitmap->bytesPerLine() != w * 4) {
    if (!g_failureShown) {
      g_failureShown = true;
      ShowMessageBox("Bitmap konnte nicht gesetzt werden .. Speichermangel ?!", nullptr, 0x10, 0);
    }
    return false;
  }
  return true;
}
}  // namespace

void LCD_FrameBufferToBitmap(const uint8_t* frameBuffer, QImage* bitmap) {
  if (!bitmap || !PreparePicture(bitmap)) return;
  LCD_FrameBufferToRGB32(frameBuffer, reinterpret_cast<uint32_t*>(bitmap->bits()));
}

QRect LCD_ScaledPictureRect(const QRect& r, double sx, double sy) {
  // Rounds outward before adding the pixel: x 1 and width 3 at scale 1.5 cover 1.5 to 6, become 1
  // to 6, and end as x 0, width 7.
  return QRectF(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy).toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRect LCD_ViewToBitmap(const uint8_t* view, QImage* bitmap) {
  if (!bitmap) return {};
  LcdViewChange& c = LCD_Screen.viewChange;
  const bool whole = c.all || !c.tracked || !view || bitmap->cacheKey() != g_viewPictureKey ||
                     bitmap->width() != LCD_Screen.viewWidth || bitmap->height() != LCD_Screen.viewHeight ||
                     bitmap->format() != QImage::Format_RGB32;
  QRect converted;
  if (whole) {
    // Leaving here keeps the view change uncleared, so the next call tries again.
    if (!PreparePicture(bitmap)) return {};
    LCD_FrameBufferToRGB32(view, reinterpret_cast<uint32_t*>(bitmap->bits()));
    converted = bitmap->rect();
  } else if (c.x2 >= c.x1 && c.y2 >= c.y1) {
    LCD_FrameBufferRectToRGB32(view, reinterpret_cast<uint32_t*>(bitmap->bits()), c.x1, c.y1, c.x2, c.y2);
    converted = QRect(QPoint(c.x1, c.y1), QPoint(c.x2, c.y2)) & bitmap->rect();
  }
  // Taken after the conversion, because bits() itself changes the cache key.
  g_viewPictureKey = bitmap->cacheKey();
  c.x1 = c.y1 = 0;
  // The corners are inclusive, so x2 below x1 marks an empty change.
  c.x2 = c.y2 = -1;
  c.all = 0;
  return converted;
}
