/*
 * Builds the small world that display tests run in and reads back what was drawn.
 * ResetDisplayWorld comes first, since it clears pages, variables and messages and sets up the
 * screen; the Define functions then fill the global page and variable tables directly. Results are
 * checked in the frame by GlyphAt, or in a saved PNG by ProbePng, which has a Python script read
 * the pixels.
 */
#include "disp_test_util.h"

#include <cstring>
#include <filesystem>
#include <sstream>

#include "python_lines.h"
#include "devices/file_system.h"
#include "base/tool_settings.h"
#include "devices/sys_services.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "runtime/appl_reset.h"
#include "base/msg_log.h"
#include "runtime/appl_clear.h"

std::string FixtureDir() {
  return XUT_SOURCE_DIR "/tests/display/fixtures";
}

void ResetDisplayWorld(GuardedFrames& frames, int width, int height, int depth) {
  APPL_ClearPages();
  APPL_ClearVariables();
  // DefinePage only raises this count, so it has to start from zero.
  general_settings.nr_display_pages = 0;
  InitLcd(frames, width, height, depth);
  DISP_ResetPageModule();
  StrCopyBounded(ToolDirs.Fonts, FixtureDir().c_str(), sizeof ToolDirs.Fonts);
  APPL_SetRunMode(1);
  int32_t s, l;
  char t[300];
  // Drains messages left by earlier tests, so a test sees just its own.
  while (MsgQueue_Get(&s, &l, t, sizeof t)) {
  }
}

void DefinePage(int page, const char* name, int designWidth, int designHeight) {
  Page_Header& h = eep_pages[page].hdr;
  h.page_nr = page;
  StrCopyBounded(h.pn, name, sizeof h.pn);
  h.dw = int16_t(designWidth);
  h.dh = int16_t(designHeight);
  h.fc = h.fn = 7;   // white text
  h.bc = h.bn = 0;   // on black
  if (general_settings.nr_display_pages <= page) general_settings.nr_display_pages = page + 1;
}

// The returned reference points into the stored page, so a caller can still set fields such as wp
// and hp before switching to the page.
EEP_DisplDef& DefineLine(int page, int line, int x, int y, const char* text, const char* variable) {
  EEP_Command& c = eep_pages[page].cmd[line];
  std::memset(&c, 0, sizeof c);
  c.kind = CMD_DISPLAY_LINE;
  EEP_DisplDef& d = c.def.displ;
  d.xp = int16_t(x);
  d.yp = int16_t(y);
  d.fn = 5;
  d.fc = d.bc = d.b2 = DISPLAY_COLOR_DEFAULT;
  d.zx = d.zy = 16;
  d.ba = 10;
  d.ar = 0;
  d.active = 1;
  StrCopyBounded(d.fs, text, sizeof d.fs);
  StrCopyBounded(d.vn, variable, sizeof d.vn);
  return d;
}

void DefineVariable(int v, const char* name, int type, int32_t value) {
  EEP_VarDef& d = APPL_VarDefs()[v];
  StrCopyBounded(d.Name, name, sizeof d.Name);
  d.SDO_Data_Type = uint8_t(type);
  d.AccessRights = 0;
  VarVals& vv = APPL_VarValues()[v];
  vv.valid = 1;
  vv.scaled_int = value;
  vv.scaled_double = value;
  if (nr_of_variables <= v) nr_of_variables = v + 1;
  // The lookup by name uses an index, which must be rebuilt after the name has changed.
  APPL_BuildVarNameIndex();
}

bool GlyphAt(int x, int y, uint8_t code, uint16_t fg, uint16_t bg) {
  const LcdFont* f = FONT_BuiltinBitmap[FONT_8x16];
  // Each glyph takes one byte per row with the leftmost pixel in the top bit. The code must not be
  // below firstCode.
  const uint8_t* g = FONT_BitmapData(f) + size_t(code - f->firstCode) * f->cellHeight;
  for (int r = 0; r < f->cellHeight; ++r)
    for (int c = 0; c < 8; ++c) {
      const uint16_t want = (g[r] & (0x80 >> c)) ? fg : bg;
      if (ShownPixel(x + c, y + r) != want) return false;
    }
  return true;
}

std::vector<Rgb> ProbePng(const char* name, const std::vector<std::pair<int, int>>& points) {
  SaveFramePng(name);
  const std::string png = (std::filesystem::current_path() / "png" / (std::string(name) + ".png")).string();
  std::string list;
  for (const auto& p : points) list += (list.empty() ? "" : ";") + std::to_string(p.first) + "," + std::to_string(p.second);
  std::vector<Rgb> out;
  // The script prints one line per point. The quotes keep the ";" between points inside a single
  // argument.
  for (const std::string& l : PythonScriptLines("tests/display/probe_png.py", ("'" + png + "' '" + list + "'").c_str())) {
    std::istringstream in(l);
    Rgb c{};
    in >> c.r >> c.g >> c.b;
    out.push_back(c);
  }
  return out;
}
