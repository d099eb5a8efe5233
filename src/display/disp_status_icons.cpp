// The status icons at the bottom right of the display: memory card, log, sound
// and power, each a 16 x 16 picture with 8 bits per pixel (BBGGGRRR colours).
#include <cstring>

#include "devices/audio_recorder.h"
#include "devices/file_system.h"
#include "devices/sys_services.h"
#include "display/disp_boxes.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_run_state.h"
#include "model/sys_value_state.h"

namespace {
// BBGGGRRR colours.
constexpr uint8_t kBlack = 0x00, kWhite = 0xFF, kGrey = 0x92, kGreen = 0x38, kOrange = 0x27, kRed = 0x07,
                  kLightGreen = 0x7B;

// Letters of 3 x 5 pixels, one row a byte (bit 2 leftmost).
struct Glyph {
  char c;
  // For example, L is 4, 4, 4, 4, 7: four rows with only the left pixel, then a full bottom row.
  uint8_t rows[5];
};
// Only the letters the icon words need are here. A character without an entry draws nothing but
// still takes its four pixels of width, so a new word may need new glyphs.
constexpr Glyph kGlyphs[] = {
    {'A', {2, 5, 7, 5, 5}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}},
    {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}}, {'W', {5, 5, 5, 7, 5}}, {'a', {0, 3, 5, 5, 3}},
    {'b', {4, 4, 6, 5, 6}}, {'d', {1, 1, 3, 5, 3}},
};

// Shapes of the sound icon, 16 pixels wide in the rows 1..7 ('#' drawn).
constexpr const char* kMicrophone[7] = {
    "      ####      ", "     ######     ", "     ######     ", "     ######     ",
    "    # #### #    ", "     ######     ", "       ##       ",
};
constexpr const char* kSpeaker[7] = {
    "      ##   #    ", "     ###    #   ", "  #####   #  #  ", "  #####    # #  ",
    "  #####   #  #  ", "     ###    #   ", "      ##   #    ",
};

constexpr int kIconBytes = 10 + 16 * 16;
// The values index g_icons, so kIconCount has to stay last.
enum IconId { kCardOff, kCardAct, kCardOn, kCardErr, kLogOff, kRecording, kPlaying, kSoundOff, kPowerOk, kPowerBad,
              kIconCount };
uint8_t g_icons[kIconCount][kIconBytes];
// Set once Build has painted the pictures. They do not change afterwards; only the choice between
// them does.
bool g_built = false;

struct Canvas {
  uint8_t* pixels;
  void Set(int x, int y, uint8_t c) {
    // Pixels outside the 16 x 16 picture are dropped, which keeps a word that is too wide from
    // writing into the neighbouring icon.
    if (x >= 0 && x < 16 && y >= 0 && y < 16) pixels[y * 16 + x] = c;
  }
  // A word of up to three letters centred in the row starting at y.
  void Word(const char* text, int y, uint8_t colour) {
    const int n = int(std::strlen(text));
    // Each letter is 3 pixels wide with a gap of 1, and the last gap is not counted. Three letters
    // take 11 pixels and start at x = 2; two take 7 and start at x = 4.
    int x = (16 - (4 * n - 1)) / 2;
    for (const char* p = text; *p; ++p, x += 4)
      for (const Glyph& g : kGlyphs)
        if (g.c == *p)
          for (int r = 0; r < 5; ++r)
            for (int b = 0; b < 3; ++b)
              if (g.rows[r] & (4 >> b)) Set(x + b, y + r, colour);
  }
  // Each row string must have at least 16 characters, since all 16 columns are read without a
  // length check.
  void Shape(const char* const* rows, uint8_t colour) {
    for (int r = 0; r < 7; ++r)
      for (int x = 0; x < 16; ++x)
        if (rows[r][x] == '#') Set(x, r + 1, colour);
  }
};

// The canvas points straight into g_icons behind the header, so drawing on it changes the stored
// icon and nothing has to be copied back.
Canvas NewIcon(IconId id, uint8_t back) {
  uint8_t* icon = g_icons[id];
  const uint8_t header[10] = {1, 8, 16, 0, 16, 0, 0, 0, 0, 0};
  std::memcpy(icon, header, sizeof header);
  std::memset(icon + 10, back, 256);
  return Canvas{icon + 10};
}

void Build() {
  struct TwoWords {
    IconId id;
    const char *top, *bottom;
    uint8_t back, ink;
  };
  const TwoWords words[] = {
      {kCardOff, "SD", "OFF", kGrey, kBlack},   {kCardAct, "SD", "ACT", kOrange, kBlack},
      {kCardOn, "SD", "ON", kGreen, kBlack},    {kCardErr, "SD", "ERR", kRed, kWhite},
      {kLogOff, "LOG", "OFF", kWhite, kBlack},  {kSoundOff, "SND", "OFF", kGrey, kBlack},
      {kPowerOk, "PWR", "OK", kLightGreen, kBlack}, {kPowerBad, "PWR", "bad", kOrange, kBlack},
  };
  // The words cover the pixel rows 2..6 and 9..13. These eight icons and the two with shapes below
  // fill every slot of g_icons.
  for (const TwoWords& w : words) {
    Canvas c = NewIcon(w.id, w.back);
    c.Word(w.top, 2, w.ink);
    c.Word(w.bottom, 9, w.ink);
  }
  Canvas rec = NewIcon(kRecording, kWhite);
  rec.Shape(kMicrophone, kRed);
  // The shape ends in row 7, so the word in rows 10..14 does not touch it.
  rec.Word("REC", 10, kRed);
  Canvas play = NewIcon(kPlaying, kGrey);
  play.Shape(kSpeaker, kWhite);
  play.Word("SND", 10, kWhite);
  g_built = true;
}

IconId CardIcon() {
  switch (APPL_CardState) {
    case 0: case 4: return kCardOff;
    // State 1 is the only one that asks the device: a positive answer shows the card as active,
    // otherwise it shows as on.
    case 1: return HW_StatusStub() > 0 ? kCardAct : kCardOn;
    case 2: return kCardAct;
    default: return kCardErr;
  }
}
}  // namespace

int DISP_StatusIconsOn() { return SysValues.StatusIconMask != 0; }

// The picture is chosen anew from the current device state on each call. The pointer leads into
// static storage and must not be freed; a bit other than these four gives null.
const uint8_t* DISP_StatusIcon(int bit) {
  if (!g_built) Build();
  switch (bit) {
    case 0x01: return g_icons[CardIcon()];
    case 0x02: return g_icons[kLogOff];
    case 0x04:
      // Recording wins over playing when both flags are set.
      return g_icons[AudioRecorder.capturing ? kRecording : AudioRecorder.playing ? kPlaying : kSoundOff];
    case 0x08: return g_icons[SYS_PowerSupply.present && !SYS_PowerSupply.second && APPL_Powered ? kPowerOk : kPowerBad];
    default: return nullptr;
  }
}

void DISP_DrawStatusIcons() {
  const uint32_t mask = SysValues.StatusIconMask;
  LCD_SetDrawMode(0);
  LCD_SetZoom(1, 1);
  LCD_SetClipWindow(nullptr, 0);
  int x = SysValues.StatusIconX, y = SysValues.StatusIconY;
  // One negative coordinate is enough to place the whole row automatically at the bottom right.
  if (x < 0 || y < 0) {
    int n = 0;
    // Each step clears the lowest set bit, so n becomes the number of icons. Mask 0x0B gives 3,
    // and on a display of 320 x 240 the row starts at x = 320 - 1 - 48 = 271 and y = 223.
    for (uint32_t m = mask; m; m &= m - 1) ++n;
    x = LCD_GetWidth() - 1 - 16 * n;
    y = LCD_GetHeight() - 17;
  }
  for (int bit = 0x01; bit <= 0x08; bit <<= 1) {
    // An icon that is switched off leaves no gap, because x moves on only after a drawn one.
    if (!(mask & uint32_t(bit))) continue;
    LCD_DrawIcon(x, y, 0, DISP_StatusIcon(bit));
    x += 16;
  }
}
