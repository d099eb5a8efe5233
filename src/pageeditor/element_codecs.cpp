#include "pageeditor/element_codecs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "model/appl_data.h"
#include "project/page_gallery.h"
#include "project/tool_module.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

const char* const kStringTooLong = "String expression gets too long";
const char* const kTotalTooLong = "Total format string gets too long";

namespace {

// Where the element escape starts: the first backslash followed by "b" (or any
// backslash), stopping at a character below 32.
int EscapeStart(const char* text, bool anyBackslash) {
  int n = 0;
  while (uint8_t(text[n]) >= 32) {
    if (text[n] == '\\' && (anyBackslash || text[n + 1] == 'b')) break;
    ++n;
  }
  return n;
}

std::string Hex(const char* format, uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

int ElementLeadLength(const char* text, bool anyBackslash) {
  if (!text) return 0;
  return std::min(EscapeStart(text, anyBackslash), kLeadMax);
}

int ElementTailStart(const char* text, bool button) {
  if (!text) return -1;
  int p = EscapeStart(text, false);
  if (text[p] != '\\' || text[p + 1] != 'b') return -1;
  p += 2;
  if (button) {
    if (text[p] != 't') return -1;
    ++p;
    if (text[p] == 'n') ++p;
  } else {
    if (text[p] == 't') return -1;
    if (text[p] == 'a') ++p;
    if (text[p] == 'r') ++p;
  }
  while (text[p] == ' ') ++p;
  if (text[p] != '(') return -1;
  int depth = 0;
  bool quoted = false;
  for (; text[p]; ++p) {
    const char c = text[p];
    if (quoted) {
      if (c == '\\' && text[p + 1]) ++p;
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return p + 1;
    }
  }
  return -1;
}

std::string FormatPicture2(double value) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  char* point = std::strchr(buf, '.');
  if (point) {
    char* end = buf + std::strlen(buf) - 1;
    while (end > point && *end == '0') *end-- = 0;
    if (end == point) *end = 0;
  }
  if (std::strcmp(buf, "-0") == 0) return "0";
  return buf;
}

// ---- bargraph ----

bool FormatBargraphDefinition(const BargraphRecord* r, const char* oldText, std::string* out) {
  if (!r || !out) return false;
  if (!oldText) oldText = "";
  const int lead = EscapeStart(oldText, false);
  if (lead >= kLeadMax) return false;
  std::string t(oldText, size_t(lead));
  t += "\\bar(";
  if (!FirmwareSupports(3)) t += std::to_string(r->width) + "," + std::to_string(r->height) + ",";
  const uint32_t style = (r->orientation & 3u) | uint32_t(r->frame_style & 3) << 2 | uint32_t(r->tick_style & 3) << 4 |
                         uint32_t(r->range_source & 3) << 6 | uint32_t(r->label_size & 3) << 8 |
                         uint32_t(r->graph_type & 3) << 10 | ((r->orientation & 4) ? 0x1000u : 0u);
  t += Hex("$%03X,", style) + std::to_string(r->tick_count) + Hex(",$%04X", r->fill_pattern) +
       Hex(",$%04X", r->erase_pattern);
  if (r->origin_mode == 1) t += ",oh";
  else if (r->origin_mode >= 2) t += ",o" + FormatPicture2(r->origin_value);
  if (r->indicator & 3) {
    const int kind = r->indicator & 12;
    t += ',';
    t += kind == 12 ? 'b' : kind == 4 ? 'p' : kind == 8 ? 'i' : 't';
    t += char('a' + (r->indicator & 3));
    t += '(';
    const bool pattern = r->indicator_pattern != 0x55AA;
    if (pattern) t += Hex("$%04X", r->indicator_pattern);
    if (kind == 0 && r->target_value != 0.0f) t += (pattern ? "," : "") + FormatPicture2(r->target_value);
    t += ')';
  }
  if (r->range_source & 3) t += "," + FormatPicture2(r->minimum) + "," + FormatPicture2(r->maximum);
  t += ')';
  const int tail = ElementTailStart(oldText, false);
  if (tail >= 0 && t.size() + std::strlen(oldText + tail) < size_t(kDefinitionMax)) t += oldText + tail;
  if (t.size() >= size_t(kDefinitionMax)) return false;
  *out = t;
  return true;
}

bool ParseBargraphDefinition(const char* text, BargraphRecord* record) {
  if (!text || !record) return false;
  const int p = EscapeStart(text, false);
  if (text[p] != '\\' || text[p + 1] != 'b' || text[p + 2] == 't') return false;
  ScanCursorGuard guard;
  Intp->ScanPtr = text + p + 2;
  Scan_AcceptChar('a');
  Scan_AcceptChar('r');
  BAR_ParseArgs(record);
  return true;
}

// ---- icon reference ----

bool ComposeIconReference(const IconComposeInput& in, std::string* out) {
  const char* lead = in.leadSource.c_str();
  std::string t(lead, size_t(ElementLeadLength(lead, true)));
  t += "\\i";
  const size_t limit = size_t(kDefinitionMax - 1);
  auto fits = [&](const std::string& piece) { return t.size() + piece.size() <= limit; };
  for (int i = 0; i < 8; ++i) {
    if (!in.caseChecked[i] || in.caseIcon[i].empty() || t.size() >= 431) continue;
    const std::string piece = "(" + in.caseValue[i].substr(0, 3) + ")\"" + in.caseIcon[i] + "\":";
    if (fits(piece)) t += piece;
  }
  bool wroteDefault = false;
  if (!in.defaultIcon.empty() && t.size() <= 470) {
    const std::string piece = "\"" + in.defaultIcon + "\"";
    if (fits(piece)) t += piece, wroteDefault = true;
  }
  if (in.invert && t.size() <= 480) {
    std::string e = in.invertExpression.substr(0, size_t(kInvertExpressionMax));
    if (e.empty()) e = "v";
    if (e[0] != '(') e = "(" + e + ")";
    if (fits("," + e)) t += "," + e;
  }
  *out = t;
  return wroteDefault;
}

// ---- button ----

ButtonComposeResult ComposeButtonDefinition(const ButtonComposeInput& in) {
  ButtonComposeResult r;
  const char* old = in.oldText.c_str();
  const int lead = EscapeStart(old, false);
  if (lead >= kLeadMax) {
    r.info = kStringTooLong;
    return r;
  }
  std::string t(old, size_t(lead));
  if (in.compact) t += Hex("\\btn($%X,", uint32_t(in.style & 3));
  else t += "\\btn(" + in.widthText + "," + in.heightText + Hex(",$%03X,", uint32_t(in.style & 3));
  const int room = 250 - int(t.size());
  char list[256] = "";
  if (room <= 40 || !Interp_BuildConditionalTexts(&in.caption, list, room)) {
    list[0] = 0;
    r.info = kStringTooLong;
  }
  t += list;
  if (t.size() > size_t(kDefinitionMax - 1)) {
    if (!r.info) r.info = kTotalTooLong;
  } else {
    t += "," + std::to_string(in.hotkey) + "," + in.reaction.substr(0, 128);
  }
  t += ')';
  int kept = lead;
  const int tail = ElementTailStart(old, true);
  if (tail >= 0 && old[tail]) {
    const size_t n = std::strlen(old + tail);
    if (t.size() + n < size_t(kDefinitionMax)) {
      t += old + tail;
      kept += int(n);
    } else if (!r.info) {
      r.info = kStringTooLong;
    }
  }
  r.text = t;
  r.keptCharacters = kept;
  r.store = t.size() <= size_t(kDefinitionMax - 1);
  if (!r.store && !r.info) r.info = kTotalTooLong;
  return r;
}

ButtonDefinition ParseButtonDefinition(const EEP_DisplDef& line) {
  ButtonDefinition d;
  EEP_DisplDef copy = line;
  d.width = copy.wp;
  d.height = copy.hp;
  const int p = EscapeStart(copy.fs, false);
  if (std::strncmp(copy.fs + p, "\\bt", 3) != 0) return d;
  d.found = true;
  ScanCursorGuard guard;
  Intp->ScanPtr = copy.fs + p + 3;
  Scan_AcceptChar('n');
  ButtonElement e;
  BTN_Init(&e, &copy.xp);
  BTN_ParseArgs(&e);
  d.style = e.style > 3 ? 0 : e.style;
  d.hotkey = e.group;
  d.reaction = e.reaction;
  d.width = copy.wp;
  d.height = copy.hp;
  if (e.arg_pos && *e.arg_pos && *e.arg_pos != ',' && *e.arg_pos != ')') {
    Intp->ScanPtr = e.arg_pos;
    Interp_ParseConditionalTexts(&d.caption);
    d.hasCaption = true;
  }
  return d;
}

void ButtonLineSize(const EEP_DisplDef& line, int32_t kept, int32_t buttonWidth, int32_t buttonHeight, int16_t* width,
                    int16_t* height) {
  int cw = 8, ch = 8;
  GetFontCellSize(line.fn, 1, &cw, &ch);
  const int32_t w = kept * cw * int32_t(line.zx) / 16 + buttonWidth;
  *width = int16_t(std::clamp<int32_t>(w, 0, 32767));
  *height = int16_t(std::clamp<int32_t>(std::max(buttonHeight, int32_t(ch)), 0, 32767));
}
