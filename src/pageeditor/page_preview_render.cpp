/*
 * Brings a preview's frame buffer into a dialog's image, directly when size and format already
 * match and otherwise through a bitmap of display size that is stretched over the target.
 */
#include "pageeditor/page_preview_render.h"

#include <QImage>
#include <QPainter>

#include "toolbase/lcd_bitmap_qt.h"
#include "display/lcd/lcd_driver.h"
#include "pageeditor/page_preview.h"

int RenderPagePreview(const TPagePreview* preview, QImage* target) {
  if (!preview || !target || target->isNull()) return 0;
  // A target of the picture's own size takes the picture without a stretch.
  if (preview->PreviewBuffer() && target->format() == QImage::Format_RGB32 &&
      target->width() == LCD_Screen.viewWidth && target->height() == LCD_Screen.viewHeight) {
    LCD_FrameBufferToBitmap(preview->PreviewBuffer(), target);
    return target->isNull() ? 0 : 1;
  }
  QImage bitmap(LCD_GetWidth(), LCD_GetHeight(), QImage::Format_RGB32);
  if (bitmap.isNull()) return 0;
  bitmap.fill(Qt::black);
  // Before the first render there is no buffer, and the black fill is what gets drawn.
  if (preview->PreviewBuffer()) LCD_FrameBufferToBitmap(preview->PreviewBuffer(), &bitmap);
  if (bitmap.isNull()) return 0;
  // Must happen before the painter opens the target, as it replaces the image.
  if (target->format() != QImage::Format_RGB32) *target = target->convertToFormat(QImage::Format_RGB32);
  QPainter painter(target);
  painter.drawImage(target->rect(), bitmap);
  return 1;
}
