/*
 * Lends the simulator's drawing buffer to a preview for one drawing at a time: BeginRender saves
 * both frame buffers and loads the preview's last picture, EndRender keeps the new picture and
 * restores them.
 */
#include "pageeditor/page_preview.h"

#include <cstring>
#include <new>

#include "display/lcd/lcd_driver.h"

namespace {
// Gives null instead of throwing, which lets BeginRender report missing memory by returning 0.
std::unique_ptr<uint8_t[]> NewBuffer() { return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[LCD_FRAME_BYTES]); }
}  // namespace

TPagePreview::TPagePreview() = default;

TPagePreview::~TPagePreview() {
  if (Rendering()) EndRender();
}

int TPagePreview::BeginRender() {
  if (Rendering() || !LCD_Screen.bufferA || !LCD_Screen.bufferB) return 0;
  if (!preview_) {
    preview_ = NewBuffer();
    if (!preview_) return 0;
    std::memset(preview_.get(), 0, LCD_FRAME_BYTES);
  }
  // All buffers must exist before LCD_Screen is touched, so a failure leaves the simulator as it
  // was.
  if (!savedFrame_) savedFrame_ = NewBuffer();
  if (!second_) second_ = NewBuffer();
  if (!savedFrame_ || !second_) return 0;
  std::memcpy(savedFrame_.get(), LCD_Screen.bufferA, LCD_FRAME_BYTES);
  std::memcpy(LCD_Screen.bufferA, preview_.get(), LCD_FRAME_BYTES);
  std::memcpy(second_.get(), LCD_Screen.bufferB, LCD_FRAME_BYTES);
  parkedSecond_ = LCD_Screen.bufferB;
  LCD_Screen.bufferB = second_.get();
  rendering_ = true;
  return 1;
}

void TPagePreview::EndRender() {
  if (!Rendering()) return;
  // The picture has to be taken out before the saved frame overwrites the same buffer.
  std::memcpy(preview_.get(), LCD_Screen.bufferA, LCD_FRAME_BYTES);
  std::memcpy(LCD_Screen.bufferA, savedFrame_.get(), LCD_FRAME_BYTES);
  LCD_Screen.bufferB = parkedSecond_;
  parkedSecond_ = nullptr;
  rendering_ = false;
}

int PagePreview_Draw(TPagePreview& preview, int (*draw)(void* context), void* context) {
  PagePreviewScope scope(preview);
  if (!scope.ok() || !draw) return 0;
  return draw(context);
}
