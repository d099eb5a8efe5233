/*
 * Fills EEP_Command records for new text, icon, bargraph and diagram lines and works out where
 * they go. Each builder calls InitDisplayLineWithText first and then writes its own fields over
 * the result. For bargraphs and diagrams the firmware decides whether the size goes into wp and hp
 * or into the format text. The placement helpers are plain arithmetic on pixel values.
 */
#include "pageeditor/line_templates.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/common_text.h"
#include "model/device_types.h"
#include "project/interp_error_report.h"
#include "project/project_editing.h"
#include "project/tool_module.h"

char TextLineTemplate[1024];
char MenuLineTemplate[1024];

void LineTemplates_Reset() {
  StrCopyBounded(TextLineTemplate, "\\vvvvvv = *****.*", sizeof TextLineTemplate);
  StrCopyBounded(MenuLineTemplate, "<DestName>", sizeof MenuLineTemplate);
}

namespace {
struct TemplatesAtStart {
  TemplatesAtStart() { LineTemplates_Reset(); }
} g_templatesAtStart;

void SetText(EEP_Command* line, const char* text) { StrCopyBounded(line->def.displ.fs, text, sizeof line->def.displ.fs); }
}  // namespace

const char* const kNewDiagramScales[2] = {"\\dia.sc.l(1,32,0,100)", "\\dia.sc.b(1,16,0,100)"};

void BuildTextLine(EEP_Command* line, const char* ansiText) {
  char text[MAX_FORMAT_STRING_LEN + 1];
  // The buffer has one byte more than the limit passed, which leaves room for the terminator.
  AnsiToTerminalCharset(ansiText, text, MAX_FORMAT_STRING_LEN);
  InitDisplayLineWithText(line, text);
  // The star is looked for in the whole unconverted text, so one beyond the length limit also sets
  // the variable.
  if (std::strchr(ansiText, '*')) StrCopyBounded(line->def.displ.vn, kSelectMe, sizeof line->def.displ.vn);
}

void BuildIconLine(EEP_Command* line, const char* name) {
  std::string text = "\\i\"";
  text += name;
  text += "\"";
  InitDisplayLineWithText(line, text.c_str());
}

void BuildPopupBargraphLine(EEP_Command* line, int32_t W) {
  InitDisplayLineWithText(line, "");
  EEP_DisplDef& d = line->def.displ;
  if (FirmwareSupports(3)) {
    SetText(line, "\\bar($54,5,$BBEE,$1144,0,100)");
    d.wp = int16_t(W < 256 ? 40 : 120);
    d.hp = 16;
  } else {
    SetText(line, W < 256 ? "\\bar(40,16,$54,5,$FFFF,$1144,0,100)" : "\\bar(120,16,$54,5,$BBEE,$1144,0,100)");
  }
  StrCopyBounded(d.vn, kSelectVar, sizeof d.vn);
}

void BuildEditorBargraphLine(EEP_Command* line, int32_t W, int32_t x) {
  InitDisplayLineWithText(line, "");
  EEP_DisplDef& d = line->def.displ;
  if (FirmwareSupports(3)) {
    SetText(line, "\\bar($54,5,$BBEE,$1144,0,100)");
    // With W 320, x = 100 gives 212, while x = 310 gives 2, which is raised to 16. The minimum is
    // applied last, so it wins over W.
    int32_t w = W - x - 8;
    if (w > W) w = W;
    if (w < 16) w = 16;
    d.wp = int16_t(w);
    d.hp = 20;
  } else {
    SetText(line, W < 256 ? "\\bar(20,20,$54,5,$FFFF,$1144,0,100)" : "\\bar(120,16,$54,5,$BBEE,$1144,0,100)");
  }
}

void BuildDiagramLine(EEP_Command* line, int32_t w, int32_t h, bool longForm) {
  InitDisplayLineWithText(line, "");
  EEP_DisplDef& d = line->def.displ;
  if (!longForm && terminal_constants.firmware_comp_date >= 20150602) {
    SetText(line, "\\dia2(1,1,2,16,100ms)");
    d.wp = int16_t(w);
    d.hp = int16_t(h);
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "\\dia(%d,%d,1,1,2,16,30)", int(w), int(h));
    SetText(line, text);
  }
}

int32_t InsertionWidth(int32_t W, int32_t x, int32_t margin, int32_t minimum) {
  // With W 320, x 300, margin 8 and minimum 80 the rest is 12, so 80 is returned and the element
  // may pass the display's edge.
  const int32_t w = W - x - margin;
  return w < minimum ? minimum : w;
}

int32_t TextLineStep(int32_t targetHeight) { return targetHeight >= 128 ? 16 : 8; }

void TextLineRun(int32_t count, int32_t y0, int32_t step, int32_t displayHeight, int32_t* ys) {
  int32_t y = y0;
  for (int32_t i = 0; i < count; ++i) {
    // With height 64, step 8 and y0 48 the run is 48, 56, 0, because a line ending exactly at the
    // bottom still fits.
    if (y + step > displayHeight) y = 0;
    ys[i] = y;
    y += step;
  }
}
