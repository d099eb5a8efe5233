// The diagram dialog's tables and cell texts, without widgets.
#include "pageeditor/diagram_dialog_texts.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "display/disp_diagram.h"

// Entries must stay in ascending order, since the lookup takes the first one that fits. Each upTo
// lies slightly above its nominal time, so rounding in the conversion can't push an exact value
// into the next entry.
const DiagramTimeBase kDiagramTimeBases[19] = {
    {"0.05 ms (Stelvo 4,5)", 2, 0.000051},      {"0.1 ms (Stelvo 4,5)", 4, 0.0001001},
    {"0.2 ms (Stelvo 4,5)", 8, 0.0002001},      {"0.5 ms (Stelvo 4,5)", 20, 0.0005001},
    {"1 ms (32-bit targets)", 40, 0.001001},    {"2 ms (32-bit targets)", 80, 0.002001},
    {"5 ms (32-bit targets)", 200, 0.005001},   {"10 ms", 400, 0.01001},
    {"20 ms", 800, 0.02001},                    {"50 ms", 2000, 0.05001},
    {"100 ms", 4000, 0.1001},                   {"200 ms", 8000, 0.2001},
    {"500 ms", 20000, 0.5001},                  {"1 second", 40000, 1.001},
    {"2 seconds", 80000, 2.001},                {"5 seconds", 200000, 5.001},
    {"10 seconds", 400000, 10.01},              {"30 seconds", 1200000, 30.01},
    {"60 seconds", 2400000, 60.01},
};

// Rounds up to the next listed time: 3 units are 0.000075 s, above 0.000051, so entry 1 (0.1 ms)
// is chosen. Zero and negative values give entry 0.
int32_t DiagramTimeBaseIndex(int32_t units) {
  const double seconds = units * 0.000025;
  for (int32_t i = 0; i < 19; ++i)
    if (seconds <= kDiagramTimeBases[i].upTo) return i;
  return -1;
}

std::string DiagramStyleCellText(uint8_t style) {
  static const char* const kNames[6] = {"Dots", "Line, nrm", "Filled (solid)", "Gray (filled) ", "Line, dots",
                                        "Line, dash"};
  // The low four bits hold the kind, the high four the width minus 1: 0x14 gives "Line, dots,
  // 2pt".
  std::string text = (style & 15) < 6 ? kNames[style & 15] : "undef'd";
  const int width = (style >> 4) + 1;
  if (width > 1) text += ", " + std::to_string(width) + "pt";
  return text;
}

uint8_t DiagramParseStyleCell(const char* text, uint8_t style) {
  if (!text) return style;
  char cell[81];
  std::snprintf(cell, sizeof cell, "%s", text);
  const char* p = cell;
  while (*p == ' ') ++p;
  // The old width stays when the cell names none.
  int kind = style & 15, width = (style >> 4) + 1;
  auto starts = [](const char* s, const char* word) {
    for (; *word; ++s, ++word)
      if (std::tolower(uint8_t(*s)) != *word) return false;
    return true;
  };
  switch (std::tolower(uint8_t(*p))) {
    case 'd': kind = 0; break;
    case 'f': kind = 2; break;
    case 'g': kind = 3; break;
    case 'l': kind = 1; break;
    default: return style;
  }
  // Only after a leading "l" does a second word choose the kind, so "Dots" gives 0 but "Line,
  // dots" gives 4.
  const bool line = kind == 1;
  DIA_SkipNameAndComma(&p);
  if (line) {
    if (starts(p, "normal") || starts(p, "nrm")) kind = 1, DIA_SkipNameAndComma(&p);
    else if (starts(p, "dots")) kind = 4, DIA_SkipNameAndComma(&p);
    else if (starts(p, "dash")) kind = 5, DIA_SkipNameAndComma(&p);
  }
  if (*p >= '1' && *p <= '9') width = *p - '0';
  return uint8_t((width - 1) * 16 + kind);
}

std::string DiagramValueText(float value) {
  char out[48];
  std::snprintf(out, sizeof out, "%.3f", double(value));
  char* point = std::strchr(out, '.');
  if (point) {
    // Stopping at the point keeps the zeros of 100.000; 2.500 becomes 2.5.
    char* end = out + std::strlen(out) - 1;
    while (end > point && *end == '0') *end-- = 0;
    if (end == point) *end = 0;
  }
  // A value such as -0.0001 prints as -0.000 and is trimmed to -0.
  if (std::strcmp(out, "-0") == 0) return "0";
  return out;
}
