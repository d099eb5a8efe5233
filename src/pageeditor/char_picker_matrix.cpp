// The character picker's matrix without widgets: geometry, the bitmap cells and
// the code under a point.
#include <algorithm>
#include <cstdio>

#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/lcd/lcd_fonts.h"
#include "project/interp_error_report.h"
#include "pageeditor/char_picker.h"

namespace {
// Falls back to the default font when no record exists for the number, so the callers can use the
// result without a null check.
const LcdFont* FontOf(int32_t font) {
  const LcdFont* f = DISP_GetFontRecord(font);
  return f ? f : FONT_Default();
}
}  // namespace

// The size covers sixteen cells with a pitch of cell + 4 plus the heading margins of 32 and 20
// pixels. An 8x16 bitmap font is widened to 16x16 cells, which gives 16 * 16 + 96 = 352 by 16 * 16
// + 84 = 340.
CharMatrix CharPicker_Geometry(int32_t font) {
  CharMatrix m;
  m.font = font;
  DISP_SelectFont(uint8_t(font));
  const LcdFont* f = FontOf(font);
  m.stroke = FONT_IsStroke(f);
  m.cellW = m.stroke ? 35 : f->cellWidth;
  m.cellH = m.stroke ? 35 : f->cellHeight;
  DISP_ClampInt(&m.cellW, 16, 40);
  DISP_ClampInt(&m.cellH, 16, 40);
  m.width = m.cellW * 16 + 96;
  m.height = m.cellH * 16 + 84;
  return m;
}

void CharPicker_DrawBitmapCells(const CharMatrix& m, uint32_t* px) {
  std::fill(px, px + size_t(m.width) * size_t(m.height), 0xFFFFFFu);
  // Stroke fonts have no bitmap data to read here, so they get just the white background.
  if (m.stroke) return;
  const LcdFont* f = FontOf(m.font);
  const int W = m.cellW, H = m.cellH;
  const int fw = f->cellWidth, fh = f->cellHeight;
  const int rowBytes = (fw + 7) / 8;
  // Centres a narrow glyph: 8 pixels in a cell of 16 leave a margin of 4. A glyph wider than its
  // cell starts at 0 and is cut on the right.
  const int margin = std::max(0, (W - fw) / 2);
  auto set = [&](int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < m.width && y < m.height) px[size_t(y) * size_t(m.width) + size_t(x)] = c;
  };
  for (int code = 0; code < 256; ++code) {
    const int x = (W + 4) * (code % 16) + 32, y = (H + 4) * (code / 16) + 20;
    const bool present = code >= f->firstCode && code <= f->lastCode;
    const uint8_t* glyph = present ? FONT_BitmapData(f) + size_t(code - f->firstCode) * size_t(fh * rowBytes) : nullptr;
    for (int i = 0; i < W + 2; ++i) set(x + i, y, 0), set(x + i, y + H + 1, 0);
    for (int r = 0; r < H; ++r) {
      const int yy = y + 1 + r;
      set(x, yy, 0);
      set(x + W + 1, yy, 0);
      for (int c = 0; c < W; ++c) {
        uint32_t colour = 0xFFFFFF;
        if (!glyph) {
          colour = kMissingGlyphColour;
        } else if (r < fh) {
          // The leftmost pixel is the top bit of a row's first byte, so bit 9 is mask 0x40 of byte
          // 1.
          const int bit = c - margin;
          if (bit >= 0 && bit < fw && (glyph[r * rowBytes + bit / 8] & (0x80 >> (bit % 8)))) colour = 0;
        }
        set(x + 1 + c, yy, colour);
      }
    }
  }
}

int32_t CharPicker_CodeAt(const CharMatrix& m, int32_t x, int32_t y) {
  // The heading margins first: the division truncates toward zero there.
  if (m.cellW <= 0 || m.cellH <= 0 || x < 32 || y < 20) return -1;
  // Must match the pitch in CharPicker_DrawBitmapCells. With 16x16 cells the point (75, 45) gives
  // column 43 / 20 = 2 and row 25 / 20 = 1, hence code 18. The gap behind a cell counts as part of
  // it.
  const int32_t col = (x - 32) / (m.cellW + 4), row = (y - 20) / (m.cellH + 4);
  if (col > 15 || row > 15) return -1;
  return row * 16 + col;
}

std::string CharPicker_InfoText(int32_t font, int32_t code) {
  (void)font;
  if (code < 0 || code > 255) return "";
  const char raw[2] = {char(code), 0};
  char dos[16] = "";
  // Code 0 would end the string, so it is not converted and shows as a blank.
  if (code) TerminalToAnsiCharset(raw, dos, sizeof dos);
  char text[96];
  std::snprintf(text, sizeof text, "Code = 0x%02X = #%d = '%c' (ANSI) = '%s' (DOS)", unsigned(code), int(code),
                code ? char(code) : ' ', code ? dos : " ");
  return text;
}
