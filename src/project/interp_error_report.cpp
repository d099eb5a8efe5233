/*
 * Helps the editors with texts for the interpreter: it reads the place of an error from a message,
 * scans and edits expressions, converts character sets and checks the definitions of a page.
 * CheckPageDefinitions leads the checking part: it goes through the page's lines, has commands and
 * expressions parsed in syntax-only mode, and gathers counts and first occurrences in
 * PageCheckStats. These checks use the interpreter's global state, so scan cursor, context and
 * error position are put back afterwards. The editing functions change the caller's buffer in
 * place and refuse an edit that does not fit.
 */
#include "project/interp_error_report.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "project/project_editing.h"
#include "runtime/interp/interp_link.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

// Points behind the first hit, so the caller can read a value there or search on.
const char* FindTextEnd(const char* text, const char* searched) {
  if (!text || !searched || !searched[0]) return nullptr;
  const char* hit = std::strstr(text, searched);
  return hit ? hit + std::strlen(searched) : nullptr;
}

namespace {

// Moves the cursor only on a match, so several beginnings can be tried one after another.
bool MatchAfterBlanks(const char** cursor, const char* text) {
  const char* p = *cursor;
  while (*p == ' ') ++p;
  const size_t n = std::strlen(text);
  if (std::strncmp(p, text, n) != 0) return false;
  *cursor = p + n;
  return true;
}

// Gives 0, not -1, when no number follows.
int NumberAt(const char* p) {
  while (*p == ' ') ++p;
  return int(std::strtol(p, nullptr, 10));
}

// Leaves out untouched when key is missing. rest is set to the place of the number, so the next
// key is looked for behind this one.
bool ReadAfter(const char* text, const char* key, int* out, const char** rest = nullptr) {
  const char* p = FindTextEnd(text, key);
  if (!p) return false;
  *out = NumberAt(p);
  if (rest) *rest = p;
  return true;
}

}  // namespace

int ParseErrorLocation(const char* line, int* event, int* page, int* scriptLine, int* displayLine) {
  // Outputs the caller passed as null are pointed at dummies, so the code below can write all
  // four.
  int dummy[4];
  if (!event) event = &dummy[0];
  if (!page) page = &dummy[1];
  if (!scriptLine) scriptLine = &dummy[2];
  if (!displayLine) displayLine = &dummy[3];
  *event = *page = *scriptLine = *displayLine = -1;
  if (!line) return 0;
  const char* p = line;
  while (*p == ' ') ++p;
  if (MatchAfterBlanks(&p, "INTP: ") || MatchAfterBlanks(&p, "LoadBitmapFromFile")) {
    const char* rest = nullptr;
    if (ReadAfter(p, "(page ", page, &rest)) {
      ReadAfter(rest, "line ", displayLine);
      return 1;
    }
    return ReadAfter(p, "global event #", event) ? 1 : 0;
  }
  if (MatchAfterBlanks(&p, "Switched ")) {
    // Only the text behind "reason:" is searched, so a page named before it is not taken for the
    // place of the error.
    const char* reason = FindTextEnd(p, "reason:");
    if (!reason) return 0;
    const char* rest = nullptr;
    if (ReadAfter(reason, "page ", page, &rest)) {
      ReadAfter(rest, "line ", displayLine);
      return 1;
    }
    if (ReadAfter(reason, "global event #", event)) return 1;
    return ReadAfter(reason, "script line", scriptLine) ? 1 : 0;
  }
  if (MatchAfterBlanks(&p, "Script: ") || MatchAfterBlanks(&p, "E: Script: "))
    return ReadAfter(p, " line ", scriptLine) ? 1 : 0;
  if (MatchAfterBlanks(&p, "Script-Quelltext, Zeile ") || MatchAfterBlanks(&p, "Script sourcecode, line ")) {
    *scriptLine = NumberAt(p);
    return 1;
  }
  if (MatchAfterBlanks(&p, "Anzeige-Element, Seite  ") || MatchAfterBlanks(&p, "Display Element, page  ")) {
    *page = NumberAt(p);
    if (!ReadAfter(p, "Zeile ", displayLine)) ReadAfter(p, "line ", displayLine);
    return 1;
  }
  return 0;
}

int SkipChar(const char** cursor, char c) {
  if (!cursor || !*cursor || **cursor != c) return 0;
  ++*cursor;
  return 1;
}

// output needs maximum + 1 bytes. A longer text is cut, but the cursor still passes all of it. A
// quoted text gives 1 even when it is empty; an unquoted name needs at least one character.
int ReadNameOrQuoted(const char** cursor, char* output, int maximum) {
  if (!cursor || !*cursor || !output) return 0;
  const char* p = *cursor;
  int n = 0;
  output[0] = 0;
  if (*p == '"') {
    ++p;
    while (uint8_t(*p) >= ' ' && *p != '"') {
      // A backslash before a quote is dropped, and that quote is copied instead of ending the
      // text.
      if (p[0] == '\\' && p[1] == '"') ++p;
      if (n < maximum) output[n++] = *p;
      ++p;
    }
    if (*p == '"') ++p;
    output[n] = 0;
    *cursor = p;
    return 1;
  }
  int read = 0;
  while (std::isalnum(uint8_t(*p)) || *p == '_') {
    if (n < maximum) output[n++] = *p;
    ++p, ++read;
  }
  output[n] = 0;
  *cursor = p;
  return read > 0 ? 1 : 0;
}

// Stops at the first letter outside strings and numbers. Without one the cursor ends at the
// terminator, but a text that begins with "disp." gives 0 with the cursor unmoved.
int FindNextVariableToken(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  const char* p = *cursor;
  if (std::strncmp(p, "disp.", 5) == 0) return 0;
  bool inString = false, inNumber = false;
  for (; *p; ++p) {
    const char c = *p;
    if (c == '"') {
      inString = !inString;
      inNumber = false;
      continue;
    }
    if (inString) continue;
    if (inNumber) {
      // Letters inside a number start no name: in "$1F+abc" the F is passed over, the + ends the
      // number and the cursor stops at the a.
      if (std::strchr("+-*/ ,;()[]", c)) inNumber = false;
      continue;
    }
    if (std::isdigit(uint8_t(c)) || c == '$') {
      inNumber = true;
      continue;
    }
    if (std::isalpha(uint8_t(c))) {
      *cursor = p;
      return 1;
    }
  }
  *cursor = p;
  return 0;
}

// Moves behind the parenthesis that closes the first one opened: "a(b(c)d)e" leaves the cursor at
// the e. When it is not closed, the cursor ends at the terminator and the result is 0.
int SkipParentheses(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  const char* p = *cursor;
  int depth = 0;
  for (; *p; ++p) {
    if (*p == '(') ++depth;
    else if (*p == ')') --depth;
    if (depth == 0 && (*p == ')' || *p == '(')) {
      if (*p == ')') {
        *cursor = p + 1;
        return 1;
      }
    }
  }
  *cursor = p;
  return 0;
}

// A length above 0 shortens the searched text: "abdx" with length 3 is found in "abcabd" at 3.
// With 0 the whole text must match.
int FindSubstring(const char* text, const char* searched, int length) {
  if (!text || !searched) return -1;
  int n = int(std::strlen(searched));
  if (length > 0 && length < n) n = length;
  if (n == 0) return -1;
  for (int i = 0; uint8_t(text[i]) >= ' ' || text[i] == '\t'; ++i) {
    if (uint8_t(text[i]) < ' ') break;
    int k = 0;
    while (k < n && text[i + k] == searched[k] && uint8_t(text[i + k]) >= ' ') ++k;
    if (k == n) return i;
  }
  return -1;
}

int DeleteChars(char* buffer, int position, int count) {
  if (!buffer || position < 0 || count < 0) return 0;
  const int len = int(std::strlen(buffer));
  if (position + count > len) return 0;
  // The + 1 takes the terminator along.
  std::memmove(buffer + position, buffer + position + count, size_t(len - position - count + 1));
  return 1;
}

int InsertText(char* buffer, int bufferSize, const char* text, int position) {
  if (!buffer || !text || !text[0] || position < 0) return 0;
  const int len = int(std::strlen(buffer));
  const int add = int(std::strlen(text));
  if (position > len || len + add >= bufferSize) return 0;
  // The tail and its terminator make room before the text is copied in, so text must not point
  // into buffer.
  std::memmove(buffer + position + add, buffer + position, size_t(len - position + 1));
  std::memcpy(buffer + position, text, size_t(add));
  return 1;
}

int ReplaceText(char* buffer, int bufferSize, const char* searched, const char* replacement) {
  if (!buffer || !searched || !searched[0] || !replacement) return -1;
  const int len = int(std::strlen(buffer));
  // A buffer with no free character besides the terminator is refused, even when the replacement
  // is shorter.
  if (len >= bufferSize - 1) return -1;
  const int pos = FindSubstring(buffer, searched, 0);
  if (pos < 0) return -1;
  const int removed = int(std::strlen(searched));
  const int added = int(std::strlen(replacement));
  // Refuse before touching the buffer when the result would not fit.
  if (len - removed + added >= bufferSize) return -1;
  DeleteChars(buffer, pos, removed);
  if (added) InsertText(buffer, bufferSize, replacement, pos);
  return pos;
}

// limit counts the two outer quotes and the source characters, an escaped quote as one; outputSize
// bounds the bytes written. Control characters come out as "#".
void QuoteText(const char* text, char* output, int limit, int outputSize) {
  if (!output || outputSize <= 0) return;
  int n = 0;
  auto put = [&](char c) {
    if (n < outputSize - 1) output[n++] = c;
  };
  if (outputSize < 3) {
    output[0] = 0;
    return;
  }
  put('"');
  int taken = 0;
  // Room is kept for the closing quote.
  for (const char* p = text ? text : ""; *p && taken < limit - 2; ++p, ++taken) {
    const bool quote = *p == '"';
    // An escaped quote is written whole or not at all, and two bytes stay free for the closing
    // quote and the terminator. With outputSize 6 and a large limit, a"bc becomes "a\"", five
    // characters.
    if (n + (quote ? 2 : 1) > outputSize - 2) break;
    if (quote) put('\\');
    put(uint8_t(*p) < ' ' ? '#' : *p);
  }
  output[n++] = '"';
  output[n] = 0;
}

namespace {

struct CharPair {
  uint8_t from, to;
};
// 0x92 and 0xCD are converted in this direction only, and 0x10, 0x11, 0x1E and 0x1F only in the
// table below. The remaining pairs mirror each other, so a change belongs in both tables.
constexpr CharPair kAnsiToTerminal[] = {
    {0x92, 0x27}, {0xB0, 0xF8}, {0xB2, 0xFD}, {0xB3, 0xFC}, {0xB5, 0xE6}, {0xC4, 0x8E}, {0xCD, 0x49}, {0xD6, 0x99},
    {0xDC, 0x9A}, {0xDF, 0xE1}, {0xE1, 0xA0}, {0xE4, 0x84}, {0xE8, 0x8A}, {0xE9, 0x82}, {0xEA, 0x88}, {0xED, 0xA1},
    {0xF1, 0xA4}, {0xF3, 0xA2}, {0xF4, 0x93}, {0xF6, 0x94}, {0xFA, 0xA3}, {0xFC, 0x81},
};
constexpr CharPair kTerminalToAnsi[] = {
    {0x10, 0x3E}, {0x11, 0x3C}, {0x1E, 0x5E}, {0x1F, 0x76}, {0x81, 0xFC}, {0x82, 0xE9}, {0x84, 0xE4}, {0x88, 0xEA},
    {0x8A, 0xE8}, {0x8E, 0xC4}, {0x93, 0xF4}, {0x94, 0xF6}, {0x99, 0xD6}, {0x9A, 0xDC}, {0xA0, 0xE1}, {0xA1, 0xED},
    {0xA2, 0xF3}, {0xA3, 0xFA}, {0xA4, 0xF1}, {0xE1, 0xDF}, {0xE6, 0xB5}, {0xF8, 0xB0}, {0xFC, 0xB3}, {0xFD, 0xB2},
};

// output needs maximum + 1 bytes; characters without a table row are copied unchanged.
template <size_t N>
int Convert(const CharPair (&table)[N], const char* text, char* output, int maximum) {
  if (!output) return 0;
  int n = 0;
  if (text) {
    for (; n < maximum && text[n]; ++n) {
      uint8_t c = uint8_t(text[n]);
      for (const CharPair& pair : table)
        if (pair.from == c) {
          // The search has to end here: 0xB3 becomes 0xFC, which a later row would turn into 0x81.
          c = pair.to;
          break;
        }
      output[n] = char(c);
    }
  }
  output[n] = 0;
  // Returns the low byte of the length, which equals the length only up to 255.
  return n & 0xFF;
}

}  // namespace

int AnsiToTerminalCharset(const char* text, char* output, int maximum) {
  return Convert(kAnsiToTerminal, text, output, maximum);
}

int TerminalToAnsiCharset(const char* text, char* output, int maximum) {
  return Convert(kTerminalToAnsi, text, output, maximum);
}

// Looks up a quoted page name behind a lowercase word that begins with g or c: call "Main" is
// broken when no page has that name. A link that begins with "<" is broken at once, and other
// commands count as not broken.
int IsBrokenPageLink(const EEP_Command* line) {
  if (!line || line->kind != CMD_DISPLAY_LINE || !(line->def.displ.fl & 0x02)) return 0;
  const char* p = line->def.displ.vn;
  if (*p == '<') return 1;
  if (*p != 'g' && *p != 'c') return 0;
  ++p;
  while (std::islower(uint8_t(*p))) ++p;
  while (*p == ' ') ++p;
  if (*p != '"') return 0;
  char name[41];
  ReadNameOrQuoted(&p, name, 40);
  return FindPageSlotByName(name) < 0 ? 1 : 0;
}

void CheckCommandLineSyntax(const char* text) {
  if (!text) return;
  // Cursor and context are put back afterwards. What the run finds is not added to PageCheckStats.
  ScanCursorGuard keep;
  const uint8_t context = Interp_Context();
  Interp_SetContext(IC_CHECK);
  Intp->ScanPtr = text;
  Interp_RunLinkedCommandLine(EF_SYNTAX_ONLY);
  Interp_SetContext(context);
}

namespace {

bool IsPlaceholderReference(const char* text) {
  return std::strncmp(text, "<SelectMe>", 10) == 0 || std::strncmp(text, "<SelectVar>", 11) == 0 ||
         std::strncmp(text, "<Sel>", 5) == 0;
}

void NoteFirst(int32_t* first, int line) {
  if (*first < 0) *first = line;
}

// Leaves the scan cursor moved; the guard in CheckPageDefinitions puts it back.
void CheckExpression(const EEP_PageDef* page, int slot, const char* text, PageCheckStats* st) {
  const uint8_t context = Interp_Context();
  Interp_SetContext(IC_CHECK);
  // Cleared so that an error from an earlier text is not counted for this one.
  Intp->ErrorCode = 0;
  Intp->ScanPtr = text;
  CalcSum(EF_SYNTAX_ONLY);
  const uint8_t e = Intp->ErrorCode;
  Interp_SetContext(context);
  // The codes listed here do not count as expression errors. The variable check below runs in
  // either case.
  if (e != 0 && e != 16 && e != 121 && e != 123 && e != 124 && e != 125 && e != 126) {
    ++st->ExpressionErrors;
    NoteFirst(&st->FirstExpressionErrorLine, slot);
    if (!st->FirstExpressionError[0])
      std::snprintf(st->FirstExpressionError, sizeof st->FirstExpressionError,
                    "Error in expression, page %d, line %d : %s", int(page->hdr.page_nr), slot, Interp_ErrorText(e));
  }
  if (std::strncmp(text, "script.", 7) == 0) return;
  // Only the first name is looked up: "2*Speed+Other" tests Speed alone.
  const char* p = text;
  if (!FindNextVariableToken(&p)) return;
  char name[81];
  ReadNameOrQuoted(&p, name, 80);
  if (!(name[0] >= 'A' && name[0] <= 'Z')) return;
  ++st->VariableReferences;
  const char* typeName = name;
  // A data type name counts as resolved although it is no variable.
  if (FindVariableSlot(name) < 0 && Interp_ParseDataTypeName(&typeName) < 0) {
    ++st->UnresolvedReferences;
    NoteFirst(&st->FirstUnresolvedLine, slot);
  }
}

void CheckDisplayLine(const EEP_PageDef* page, int slot, const EEP_Command& line, PageCheckStats* st) {
  const EEP_DisplDef& d = line.def.displ;
  const bool button = DISP_IsButtonLine(d.fs) != 0;
  // The vn of a menu item is a command, not an expression, so this branch ends the check. A broken
  // link still has its syntax checked.
  if (!button && (d.fl & 0x02)) {
    ++st->MenuItems;
    if (IsBrokenPageLink(&line)) {
      ++st->BrokenMenuLinks;
      NoteFirst(&st->FirstBrokenLinkLine, slot);
    }
    CheckCommandLineSyntax(d.vn);
    return;
  }
  if (button) {
    ButtonElement b;
    BTN_Init(&b, nullptr);
    // BTN_ParseArgs reads at the scan cursor, so the cursor is set on the button sequence and then
    // put back. When the sequence is not found, the null pointer skips the parsing.
    const char* saved = Intp->ScanPtr;
    Intp->ScanPtr = std::strstr(d.fs, "\\bt");
    const int parsed = Intp->ScanPtr && BTN_ParseArgs(&b);
    Intp->ScanPtr = saved;
    if (parsed && b.reaction[0]) CheckCommandLineSyntax(b.reaction);
  }
  if (!d.vn[0]) return;
  // Placeholders count as unresolved without being parsed, so they add no expression error.
  if (IsPlaceholderReference(d.vn)) {
    ++st->UnresolvedReferences;
    NoteFirst(&st->FirstUnresolvedLine, slot);
    return;
  }
  if (std::strncmp(d.vn, "obd(", 4) == 0) {
    ++st->ObdExpressions;
    return;
  }
  CheckExpression(page, slot, d.vn, st);
}

}  // namespace

int CheckPageDefinitions(const EEP_PageDef* page, PageCheckStats* stats) {
  if (!stats || !page) return 0;
  *stats = PageCheckStats{};
  // NoteFirst takes a negative value as unset; 0 would not do, because slot 0 is a real line.
  stats->FirstBrokenLinkLine = stats->FirstUnresolvedLine = stats->FirstExpressionErrorLine = -1;
  ScanCursorGuard keep;
  const int32_t savedPage = Intp->ErrPage, savedLine = Intp->ErrLine;
  for (int slot = 0; slot < MAX_COMMANDS_PER_PAGE; ++slot) {
    const EEP_Command& line = page->cmd[slot];
    // The error position follows the line being checked and is restored after the loop.
    Intp->ErrPage = page->hdr.page_nr;
    Intp->ErrLine = slot;
    if (line.kind == CMD_FREE || line.kind == 255) continue;
    // Lines of other kinds than display and event are counted but not checked.
    ++stats->LinesInUse;
    if (line.kind == CMD_DISPLAY_LINE) {
      CheckDisplayLine(page, slot, line, stats);
    } else if (line.kind == CMD_EVENT_DEF) {
      ++stats->EventDefinitions;
      CheckCommandLineSyntax(line.def.event.re);
    }
  }
  Intp->ErrPage = savedPage;
  Intp->ErrLine = savedLine;
  return stats->LinesInUse > 0 ? 1 : 0;
}
