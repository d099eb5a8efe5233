// Lets a dialog draw a page or one display element with the terminal's own
// display engine without disturbing the simulator window: the simulator's frame
// buffers are parked, the engine draws into the preview's buffer, and the
// simulator's buffers come back.
#pragma once
#include <cstdint>
#include <memory>

class TPagePreview {
 public:
  TPagePreview();
  ~TPagePreview();
  TPagePreview(const TPagePreview&) = delete;
  TPagePreview& operator=(const TPagePreview&) = delete;

  // Parks the drawing buffer and the second buffer and puts the preview's
  // previous picture into the drawing buffer. 0 when memory is missing (then
  // nothing was changed).
  int BeginRender();
  // Keeps the drawn picture and puts the simulator's buffers back.
  void EndRender();
  bool Rendering() const { return rendering_; }
  // The preview's picture in the frame-buffer format, or null before the first render.
  const uint8_t* PreviewBuffer() const { return preview_.get(); }

 private:
  // Made on the first render and kept: a preview redraws every 100 ms. The
  // drawing buffer is parked by copy (a screen canvas may hold its address);
  // the second buffer is swapped for a copy of it.
  std::unique_ptr<uint8_t[]> savedFrame_;
  std::unique_ptr<uint8_t[]> second_;
  std::unique_ptr<uint8_t[]> preview_;
  uint8_t* parkedSecond_ = nullptr;
  bool rendering_ = false;
};

// Parks the simulator's buffers for its lifetime, so that every way out of the
// drawing (an early return, an exception) puts them back.
class PagePreviewScope {
 public:
  explicit PagePreviewScope(TPagePreview& preview) : preview_(preview), ok_(preview.BeginRender() != 0) {}
  ~PagePreviewScope() {
    if (ok_) preview_.EndRender();
  }
  PagePreviewScope(const PagePreviewScope&) = delete;
  PagePreviewScope& operator=(const PagePreviewScope&) = delete;
  bool ok() const { return ok_; }

 private:
  TPagePreview& preview_;
  bool ok_;
};

// Draws into the preview through draw(context); returns draw's result, 0 when
// the buffers could not be parked. The simulator's buffers are back in every case.
int PagePreview_Draw(TPagePreview& preview, int (*draw)(void* context), void* context);
