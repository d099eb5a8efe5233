// The page preview's picture in a dialog.
#pragma once

class QImage;
class TPagePreview;

// Stretches the preview's picture (an unfilled picture of the display size
// before the first render) over the whole target as 32 bits per pixel. 1 on
// success, 0 when the target or the picture cannot be had.
int RenderPagePreview(const TPagePreview* preview, QImage* target);
