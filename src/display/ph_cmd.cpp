/*
 * Reads the arguments of a button definition into a ButtonRecord and supplies a meter's defaults
 * and its empty definition. The button parser walks one pointer through the text, with SkipBlanks
 * and ReadText each returning the position to go on from.
 */
#include "display/ph_cmd.h"

#include <cstdlib>
#include <cstring>

#include "model/common_text.h"

namespace {
const char* SkipBlanks(const char* p) {
  while (*p == ' ') ++p;
  return p;
}

// A quoted text ("\"" stands for a quote) or everything up to the closing parenthesis.
const char* ReadText(const char* p, char* out, int size) {
  int n = 0;
  if (*p == '"') {
    for (++p; *p && *p != '"'; ++p) {
      if (*p == '\\' && p[1] == '"') ++p;
      // Characters beyond size - 1 are dropped but still stepped over, so the returned position is
      // behind the whole text even when it was cut.
      if (n < size - 1) out[n++] = *p;
    }
    if (*p == '"') ++p;
  } else {
    int depth = 0;
    // Nested parentheses belong to the text: from a(b)c) it takes a(b)c and stops at the last one.
    for (; *p && !(depth == 0 && *p == ')'); ++p) {
      if (*p == '(') ++depth;
      if (*p == ')') --depth;
      if (n < size - 1) out[n++] = *p;
    }
  }
  out[n] = 0;
  return p;
}
}  // namespace

void BTN_Init(ButtonRecord* button) {
  if (button) *button = ButtonRecord{};
}

int BTN_ParseArgs(ButtonRecord* button, const char* definition) {
  if (!button || !definition) return 0;
  const char* p = std::strstr(definition, "\\btn(");
  if (!p) return 0;
  p += 5;
  int32_t numbers[3];
  int n = 0;
  // Up to three numbers before the quoted text: 60,20,1,"OK" sets width, height and style, while
  // 1,"OK" sets the style alone. A leading $ marks hexadecimal, so $1F is 31.
  while (n < 3) {
    p = SkipBlanks(p);
    if (*p == '"') break;
    char* end = nullptr;
    const bool hex = *p == '$';
    numbers[n++] = int32_t(std::strtol(hex ? p + 1 : p, &end, hex ? 16 : 0));
    if (!end || end == p) return 0;
    p = SkipBlanks(end);
    if (*p == ',') ++p;
  }
  if (n == 3) button->width = numbers[0], button->height = numbers[1], button->style = numbers[2];
  else if (n == 1) button->style = numbers[0];
  p = SkipBlanks(p);
  if (*p != '"') return 0;
  p = ReadText(p, button->text, sizeof button->text);
  p = SkipBlanks(p);
  // Group and reaction are optional; without them the fields keep what the caller had in the
  // record.
  if (*p != ',') return 1;
  p = SkipBlanks(p + 1);
  char* end = nullptr;
  button->group = int32_t(std::strtol(p, &end, 0));
  p = SkipBlanks(end ? end : p);
  if (*p == ',') ReadText(SkipBlanks(p + 1), button->reaction, sizeof button->reaction);
  return 1;
}

void METER_Init(MeterRecord* meter) {
  if (meter) *meter = MeterRecord{0, 0, 100, 100};
}

void METER_WriteDefinition(const MeterRecord*, char* output, int size) {
  if (output && size > 0) StrCopyBounded(output, "\\meter()", size);
}
