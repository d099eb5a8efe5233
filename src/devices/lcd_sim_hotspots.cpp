/*
 * Reads hotspot lines into fixed tables and does the integer arithmetic for the simulator picture.
 * LcdSim_LoadHotspotFile clears the tables, derives the text file's name, and hands each line to a
 * parser chosen by its keyword; key positions found there also rewrite the keyboard layout, after
 * which the PC-key map is rebuilt once. The remaining functions compute from their arguments:
 * layout scales in 1/16 units, joystick deflection, wheel steps and the display origin.
 */
#include "devices/lcd_sim_hotspots.h"

#include <cstdio>
#include <cstring>

#include "devices/key_matrix.h"
#include "base/buffered_file.h"
#include "base/common_text.h"
#include "model/device_types.h"

int32_t LcdSimLayoutChanged = 0;
int32_t LcdSimKeyboardType = 0;
int32_t LcdSimNewApplicationLoaded = 0;
int32_t SIM_SoundSwitch = 0;

HotspotArea LcdSim_KeyAreas[LCDSIM_MAX_AREAS];
int32_t LcdSim_KeyAreaCount = 0;
HotspotArea LcdSim_LcdArea;
HotspotArea* LcdSim_Joystick = nullptr;
LedArea LcdSim_LedAreas[LCDSIM_MAX_LEDS];
LcdMouseStateRec LcdMouseState = {};

namespace {
bool g_layoutCleared = false;  // a key position of this file has cleared the layouts
// Tells the loader that the PC-key map no longer fits the base layout.
bool g_positionsAssigned = false;

// ", " between items; 1 when a comma was there.
int NextItem(const char** p) {
  *p = SkipBlanks(*p);
  if (**p != ',') return 0;
  ++*p;
  *p = SkipBlanks(*p);
  return 1;
}

int ReadInt(const char** p, int32_t* value) {
  *p = SkipBlanks(*p);
  int n = ParseDecimal(*p, value);
  // A lone sign counts as one consumed character but is not a number.
  if (n == 0 || (n == 1 && ((*p)[0] == '-' || (*p)[0] == '+'))) return 0;
  *p += n;
  return 1;
}

int ReadHex(const char** p, uint32_t* value) {
  *p = SkipBlanks(*p);
  if (**p == '$') ++*p;
  else if ((*p)[0] == '0' && ((*p)[1] == 'x' || (*p)[1] == 'X')) *p += 2;
  // Taken after the prefix, so "$" or "0x" without digits fails.
  const char* start = *p;
  *value = ParseHexDigits(p, 8);
  return *p != start;
}

int ReadRect(const char** p, HotspotArea* a) {
  return ReadInt(p, &a->x1) && NextItem(p) && ReadInt(p, &a->y1) && NextItem(p) && ReadInt(p, &a->x2) &&
         NextItem(p) && ReadInt(p, &a->y2);
}

// Name of letters, digits and "_" (at most 16 kept).
void ReadName(const char** p, char* name) {
  int n = 0;
  while ((**p >= 'A' && **p <= 'Z') || (**p >= 'a' && **p <= 'z') || (**p >= '0' && **p <= '9') || **p == '_') {
    // Extra characters are skipped rather than left in the line, so the next NextItem still finds
    // its comma.
    if (n < LCDSIM_NAME_MAX) name[n++] = **p;
    ++*p;
  }
  name[n] = 0;
}

// Positions count from 0 and layout entries from 1, so position 0 sets KEY_BaseLayout[1]. The
// first valid position clears all three layouts, which removes keys the file does not place; a
// file without positions leaves the layouts as they were.
void AssignKeyPosition(int32_t position, uint16_t code) {
  if (position < 0 || position >= KEY_COUNT) return;
  if (!g_layoutCleared) {
    std::memset(KEY_BaseLayout, 0, sizeof KEY_BaseLayout);
    std::memset(KEY_Layer1, 0, sizeof KEY_Layer1);
    std::memset(KEY_Layer2, 0, sizeof KEY_Layer2);
    g_layoutCleared = true;
  }
  KEY_BaseLayout[position + 1] = uint8_t(code);
  g_positionsAssigned = true;
}

// Name and position are optional, but without a complete rectangle the line is dropped before a
// slot is taken. Lines beyond LCDSIM_MAX_AREAS are ignored.
void ParseKeyArea(const char* p, int32_t kind) {
  if (LcdSim_KeyAreaCount >= LCDSIM_MAX_AREAS) return;
  HotspotArea a{};
  a.kind = kind;
  if (!ReadRect(&p, &a)) return;
  if (NextItem(&p)) {
    ReadName(&p, a.name);
    if (a.name[0]) a.key_code = uint16_t(KeyNameToCode(a.name));
    int32_t position;
    if (NextItem(&p) && ReadInt(&p, &position)) AssignKeyPosition(position, a.key_code);
  }
  HotspotArea& slot = LcdSim_KeyAreas[LcdSim_KeyAreaCount++];
  slot = a;
  // Points into LcdSim_KeyAreas, so it holds only until the table is cleared. With several valid
  // joystick lines the last one wins.
  if (kind == 1 && a.x2 > a.x1 && a.y2 > a.y1) LcdSim_Joystick = &slot;
}

void ParseLcdArea(const char* p) {
  HotspotArea a{};
  if (!ReadRect(&p, &a)) return;
  if (NextItem(&p)) ReadName(&p, a.name);
  LcdSim_LcdArea = a;
}

// Builds the LED in a local copy, so an incomplete line leaves the earlier entry for that number
// intact. Colours are optional, and reading stops at the first missing one or after eight.
void ParseLedArea(const char* p) {
  int32_t n;
  LedArea led{};
  if (!ReadInt(&p, &n) || n < 0 || n >= LCDSIM_MAX_LEDS) return;
  if (!(NextItem(&p) && ReadInt(&p, &led.x) && NextItem(&p) && ReadInt(&p, &led.y) && NextItem(&p) &&
        ReadInt(&p, &led.radius)))
    return;
  while (led.colour_count < 8 && NextItem(&p) && ReadHex(&p, &led.colours[led.colour_count])) ++led.colour_count;
  LcdSim_LedAreas[n] = led;
}
}  // namespace

void LcdSim_ClearHotspots() {
  std::memset(LcdSim_KeyAreas, 0, sizeof LcdSim_KeyAreas);
  LcdSim_KeyAreaCount = 0;
  LcdSim_LcdArea = HotspotArea{};
  // Has to go together with the table, as it points to one of the slots just wiped.
  LcdSim_Joystick = nullptr;
  std::memset(LcdSim_LedAreas, 0, sizeof LcdSim_LedAreas);
  g_layoutCleared = false;
  g_positionsAssigned = false;
}

void LcdSim_HotspotFileName(const char* background, char* out, int outSize) {
  if (!out || outSize <= 0) return;
  StrCopyBounded(out, background ? background : "", outSize);
  char* dot = std::strrchr(out, '.');
  char* slash = std::strrchr(out, '/');
  // A dot before the last slash belongs to a folder: "v1.2/back" becomes "v1.2/back.txt", while
  // "sim/a.bmp" becomes "sim/a.txt".
  if (!dot || (slash && dot < slash)) dot = out + std::strlen(out);
  int room = outSize - int(dot - out);
  StrCopyBounded(dot, ".txt", room);
}

void LcdSim_ParseHotspotLine(const char* line) {
  if (!line) return;
  // The four keywords are each eight characters long, so one offset fits them all. Lines with
  // another start are ignored.
  const char* rest = line + 8;
  if (std::strncmp(line, "key_area", 8) == 0) ParseKeyArea(rest, 0);
  else if (std::strncmp(line, "joystick", 8) == 0) ParseKeyArea(rest, 1);
  else if (std::strncmp(line, "lcd_area", 8) == 0) ParseLcdArea(rest);
  else if (std::strncmp(line, "led_area", 8) == 0) ParseLedArea(rest);
}

int LcdSim_LoadHotspotFile(const char* background) {
  // Runs before the file is opened, so the previous background's hotspots are gone even when this
  // one has no file.
  LcdSim_ClearHotspots();
  char path[512];
  LcdSim_HotspotFileName(background, path, sizeof path);
  BufferedFile bf{};
  if (!BFILE_Open(&bf, path, 0)) return 0;
  char line[256];
  while (BFILE_ReadLine(&bf, line, int32_t(sizeof line) - 1) >= 0) LcdSim_ParseHotspotLine(line);
  BFILE_Close(&bf);
  // Waits for the last line, because the map is built from the finished base layout.
  if (g_positionsAssigned) KEY_BuildPcKeyMap();
  return 1;
}

// Edges count as inside, and where areas overlap the one read earlier wins.
HotspotArea* LcdSim_HotspotAt(int32_t x, int32_t y) {
  for (int i = 0; i < LcdSim_KeyAreaCount; ++i) {
    HotspotArea& a = LcdSim_KeyAreas[i];
    if (a.x1 <= x && x <= a.x2 && a.y1 <= y && y <= a.y2) return &a;
  }
  return nullptr;
}

void LcdSim_DefaultBackgroundName(const char* folder, int32_t width, int32_t height, char* out, int outSize) {
  static const int32_t kTypical[][2] = {{128, 64}, {160, 128}, {240, 320}, {320, 240}, {480, 272}, {640, 480}};
  // A square size takes the typical height for its width: 240 x 240 looks for
  // "lcdsim_240_320.bmp". A width not in the table stays square.
  if (width == height)
    for (const auto& t : kTypical)
      if (t[0] == width) height = t[1];
  std::snprintf(out, size_t(outSize), "%slcdsim_%d_%d.bmp", folder ? folder : "", int(width), int(height));
}

namespace {
int32_t Clamp511(int32_t v) { return v < -511 ? -511 : v > 511 ? 511 : v; }
}  // namespace

// Maps the area to -600..600 and clamps to 511, so full deflection is reached a little before the
// edge. On an area from 0 to 100, x = 50 gives 0 and x = 5 gives -540, clamped to -511. Up is
// positive, so y is reversed.
int LcdSim_JoystickFromPoint(const HotspotArea* a, int32_t x, int32_t y, int32_t* dx, int32_t* dy) {
  if (!a || a->x2 <= a->x1 || a->y2 <= a->y1) return 0;
  *dx = Clamp511((x - a->x1) * 1200 / (a->x2 - a->x1) - 600);
  *dy = Clamp511(600 - (y - a->y1) * 1200 / (a->y2 - a->y1));
  return 1;
}

// Inverse of the mapping above with the same span of 1200, so the marker stays inside the area: on
// 0 to 100, a dx of 511 lands at 92.
void LcdSim_JoystickToPoint(const HotspotArea* a, int32_t dx, int32_t dy, int32_t* x, int32_t* y) {
  dx = Clamp511(dx);
  dy = Clamp511(dy);
  *x = a->x1 + (a->x2 - a->x1) * (dx + 600) / 1200;
  *y = a->y2 - (a->y2 - a->y1) * (dy + 600) / 1200;
}

int LcdSim_WheelSteps(int32_t* remainder, int32_t delta) {
  *remainder += delta;
  // Division rounds toward zero, so the rest keeps its sign. Three deltas of 50 give 0, 0 and 1
  // step with 30 left over; -150 gives -1 and leaves -30.
  int steps = *remainder / 120;
  if (steps != 0) *remainder -= steps * 120;
  return steps;
}

// Follows only the centre row and the centre column. The stride counts pixels, and the size must
// be positive because the centre pixel is read first.
void LcdSim_FindDisplayOrigin(const uint32_t* pixels, int32_t stride, int32_t width, int32_t height, int32_t* ox,
                              int32_t* oy) {
  int32_t cx = width / 2, cy = height / 2;
  auto at = [&](int32_t x, int32_t y) { return pixels[int64_t(y) * stride + x]; };
  uint32_t centre = at(cx, cy);
  int32_t x = cx, y = cy;
  while (x > 0 && at(x - 1, cy) == centre) --x;
  while (y > 0 && at(cx, y - 1) == centre) --y;
  *ox = x;
  *oy = y;
}

namespace {
// A scale below 1:1 scrolls (held at 16) or shrinks (at least 1); at most 8:1.
int32_t LimitScale(int32_t s, int32_t scrollWhenTooLarge, int32_t* scrolling) {
  // 16 stands for 1:1 and 128 for 8:1.
  if (s < 16) {
    if (scrollWhenTooLarge) {
      s = 16;
      *scrolling = 1;
    } else if (s < 1) {
      s = 1;
    }
  }
  return s > 128 ? 128 : s;
}

// Keeps a tiny or hidden window, whose size minus the borders may be negative, from giving a zero
// or negative base.
int32_t AtLeast32(int32_t v) { return v < 32 ? 32 : v; }
}  // namespace

// Scales the picture, or the bare display when the picture is smaller than the view, to the
// available space. Without picture, panel or resize, a 400 x 300 client and a 128 x 64 view give
// scales 50 and 75; the smaller one is used, and the image becomes 400 x 200.
LcdSimLayout LcdSim_ComputeLayout(const LcdSimLayoutInput& in) {
  LcdSimLayout out{};
  out.use_background = in.picture_width >= in.view_width && in.picture_height >= in.view_height &&
                       in.picture_width > 0 && in.picture_height > 0;
  int32_t baseW, baseH, sizeW, sizeH;
  if (out.use_background) {
    baseW = AtLeast32(in.client_width - 2);
    baseH = AtLeast32(in.client_height - 8 - in.panel_height);
    sizeW = in.picture_width;
    sizeH = in.picture_height;
  } else {
    baseW = AtLeast32(in.resize && in.view_width >= 128 ? in.view_width : in.client_width);
    baseH = AtLeast32(in.resize && in.view_height >= 64 ? in.view_height : in.client_height - in.panel_height);
    sizeW = in.view_width;
    sizeH = in.view_height;
  }
  // A size of 0 falls back to 1:1 instead of dividing by zero.
  out.scale_x = sizeW > 0 ? baseW * 16 / sizeW : 16;
  out.scale_y = sizeH > 0 ? baseH * 16 / sizeH : 16;
  out.scale_x = LimitScale(out.scale_x, in.scroll_when_too_large, &out.scrolling);
  out.scale_y = LimitScale(out.scale_y, in.scroll_when_too_large, &out.scrolling);
  // One scale for both directions: the picture and the display keep their aspect.
  int32_t scale = out.scale_x < out.scale_y ? out.scale_x : out.scale_y;
  // Applied after the limits, so a view under 64 pixels in either direction gets at least 2:1 when
  // fit is set.
  if (in.fit && (in.view_width < 64 || in.view_height < 64) && scale < 32) scale = 32;
  out.scale_x = out.scale_y = scale;
  // Sizes round up so that a partly covered last pixel keeps its place: 130 at scale 20 is 162.5
  // and becomes 163.
  out.image_width = (in.view_width * out.scale_x + 15) / 16;
  out.image_height = (in.view_height * out.scale_y + 15) / 16;
  if (out.use_background) {
    out.background_width = (in.picture_width * out.scale_x + 15) / 16;
    out.background_height = (in.picture_height * out.scale_y + 15) / 16;
    out.image_x = in.origin_x * out.scale_x / 16;
    out.image_y = in.origin_y * out.scale_y / 16;
    if (in.resize) {
      out.window_width = out.background_width + 18;
      out.window_height = out.background_height + 45 + in.panel_height;
    }
  } else if (in.resize) {
    out.window_width = out.image_width + in.frame_width + 6;
    out.window_height = out.image_height + in.frame_height + 6 + in.panel_height;
  }
  return out;
}
