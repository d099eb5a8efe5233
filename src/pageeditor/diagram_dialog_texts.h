// The diagram dialog's time-base table and channel-cell texts, without widgets.
#pragma once
#include <cstdint>
#include <string>

struct DiagramTimeBase {
  const char* text;
  int32_t units;   // 25 microseconds
  double upTo;     // seconds: the largest time base that selects the entry
};
extern const DiagramTimeBase kDiagramTimeBases[19];
// The entry a time base (25 microsecond units) selects, -1 none.
int32_t DiagramTimeBaseIndex(int32_t units);
// The style cell of a channel: "Line, nrm" and ", 2pt" for widths above 1.
std::string DiagramStyleCellText(uint8_t style);
// A style cell read back into a style byte (the old one for an unknown text).
uint8_t DiagramParseStyleCell(const char* text, uint8_t style);
// "####0.###".
std::string DiagramValueText(float value);

