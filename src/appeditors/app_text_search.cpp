/*
 * Searches a display application for a text and reports each hit to a user interface port.
 * SearchApplicationText empties the result array and the port's list, then goes through variable
 * names, icon names, global events, page commands and script lines, in that order. Except for icon
 * names, TextContainsReference decides whether a field matches, and AddHit turns a match into a
 * list item, a message and an array entry. The array, its count and the port are shared state, so
 * a new search replaces the results of the previous one.
 */
#include "appeditors/app_text_search.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/common_text.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "toolbase/script_navigation.h"

// Filled in the same order as the AddResultItem calls, so entry n, counted from 0, describes the
// item handed over as number n.
AppTextSearchResult AppSearchResults[APP_SEARCH_MAX_RESULTS];
// Goes on counting when the array is full, so a reader must also limit its index to
// APP_SEARCH_MAX_RESULTS.
int32_t AppSearchResultCount = 0;

namespace {
AppTextSearchPort NoPort;
// Never null: without a user interface it points to NoPort, so the search calls it unchecked.
AppTextSearchPort* Port = &NoPort;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Changes ASCII letters only, so umlauts match only in the same case.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Tests a prefix, not equality: an empty word matches anywhere, and a text that ends before the
// word does not match.
bool StartsWithAt(const char* text, const char* word, bool caseSensitive) {
  for (; *word; ++word, ++text) {
    if (!*text) return false;
    if (caseSensitive ? *text != *word : Lower(*text) != Lower(*word)) return false;
  }
  return true;
}

const char* Pick(const char* english, const char* german) { return Language == LANGUAGE_GERMAN ? german : english; }

// Texts of the result kinds 1..6: English, German.
const char* const KindText[7][2] = {
    {"", ""},
    {"Display Variable, index %d", "Display-Variable, Index %d"},
    {"Icon name, index %d", "Icon-Name, Index %d"},
    {"Global Event, line %d", "Globales Event, Zeile %d"},
    {"Local Event, page %d, line %d", "Lokales Event, Seite %d, Zeile %d"},
    {"Display Element, page %d, line %d", "Anzeige-Element, Seite %d, Zeile %d"},
    {"Script sourcecode, line %d", "Script-Quelltext, Zeile %d"},
};

struct Search {
  const char* text;
  // For "display.Speed" this is "Speed", which lets the search find a variable stored without the
  // prefix.
  const char* suffix;  // behind "display.", or null
  int32_t flags;

  bool Matches(const char* field) const { return TextContainsReference(text, field, flags) != 0; }
  // Variable names also match the part behind "display.".
  bool MatchesName(const char* name) const {
    return Matches(name) || (suffix && TextContainsReference(suffix, name, flags));
  }
};

// The value second tells which of a command's two fields matched: 0 for the first one tested, 1
// for the other. A null scriptLine leaves out the source excerpt.
void AddHit(int32_t kind, int32_t page, int32_t index, int32_t second, const char* scriptLine) {
  char line[300];
  const char* format = KindText[kind][Language == LANGUAGE_GERMAN ? 1 : 0];
  // These two kinds have formats with two numbers; this test must stay in step with KindText, or
  // snprintf would read a missing argument.
  if (kind == ATS_PAGE_EVENT || kind == ATS_DISPLAY_ELEMENT)
    std::snprintf(line, sizeof line, format, int(page), int(index));
  else
    std::snprintf(line, sizeof line, format, int(index));
  if (scriptLine) {
    const char* body = scriptLine;
    while (*body == ' ' || *body == '\t') ++body;
    if (*body) {
      std::string padded = line;
      if (padded.size() < 29) padded.append(29 - padded.size(), ' ');
      std::snprintf(line, sizeof line, "%s: %.200s", padded.c_str(), body);
    }
  }
  Port->AddResultItem(line);
  char message[310];
  std::snprintf(message, sizeof message, "  %s", line);
  Port->AppendMessage(message);
  if (AppSearchResultCount < APP_SEARCH_MAX_RESULTS)
    AppSearchResults[AppSearchResultCount] = AppTextSearchResult{kind, page, index, second};
  ++AppSearchResultCount;
}

bool PageInUse(int32_t page) { return eep_pages[page].hdr.pn[0] != 0; }

// Two passes put the events of all pages ahead of the display elements in the list. The else
// branches give a command at most one hit per search, even when both of its fields match.
void SearchPages(const Search& s) {
  for (int32_t page = 0; page < MAX_DISPLAY_PAGES_WOS; ++page) {
    if (!PageInUse(page)) continue;
    for (int32_t line = 0; line < MAX_COMMANDS_PER_PAGE; ++line) {
      const EEP_Command& c = eep_pages[page].cmd[line];
      if (c.kind != 3) continue;
      if (s.Matches(c.def.event.ev))
        AddHit(ATS_PAGE_EVENT, page, line, 0, nullptr);
      else if (s.Matches(c.def.event.re))
        AddHit(ATS_PAGE_EVENT, page, line, 1, nullptr);
    }
  }
  for (int32_t page = 0; page < MAX_DISPLAY_PAGES_WOS; ++page) {
    if (!PageInUse(page)) continue;
    for (int32_t line = 0; line < MAX_COMMANDS_PER_PAGE; ++line) {
      const EEP_Command& c = eep_pages[page].cmd[line];
      if (c.kind != 1) continue;
      if (s.Matches(c.def.displ.vn))
        AddHit(ATS_DISPLAY_ELEMENT, page, line, 0, nullptr);
      else if (s.Matches(c.def.displ.fs))
        AddHit(ATS_DISPLAY_ELEMENT, page, line, 1, nullptr);
    }
  }
}

void SearchScript(const char* text, int32_t flags) {
  std::string word = text;
  // A script refers to a display variable with the prefix, so a reference search for "Var3" looks
  // for "display.Var3" here; a plain search takes the text as it is.
  if ((flags & ATS_REFERENCE) && std::strncmp(text, "display.", 8) != 0) word = std::string("display.") + text;
  if (word.size() > 255) word.resize(255);
  const int32_t count = GetScriptLineCount();
  for (int32_t n = 0; n < count; ++n) {
    const std::string line = GetScriptLineText(n);
    if (TextContainsReference(word.c_str(), line.c_str(), flags)) AddHit(ATS_SCRIPT_LINE, 0, n, 0, line.c_str());
  }
}
}  // namespace

// Keeps only the pointer, so the port must outlive its use here; null puts NoPort back.
void AppTextSearch_SetPort(AppTextSearchPort* port) { Port = port ? port : &NoPort; }

void AppTextSearch_Reset() {
  std::memset(AppSearchResults, 0, sizeof AppSearchResults);
  AppSearchResultCount = 0;
}

// Returns 1 at the first match, else 0; an empty word matches nothing. A reference search is
// case-sensitive whatever the flags say, skips text in double quotes and needs a word that begins
// with a letter.
int32_t TextContainsReference(const char* word, const char* text, int32_t flags) {
  if (!word || !word[0] || !text) return 0;
  const bool reference = (flags & ATS_REFERENCE) != 0;
  const size_t length = std::strlen(word);
  bool inString = false;
  for (const char* p = text; *p; ++p) {
    // A quote behind a backslash does not open or close a string.
    if (*p == '"' && (p == text || p[-1] != '\\')) {
      inString = !inString;
      continue;
    }
    if (reference) {
      if (inString || !IsLetter(*p) || *p != word[0]) continue;
      if (std::strncmp(p, word, length) != 0) continue;
      const char after = p[length];
      // Rejects longer names: "Var1" is not found in "Var12" but is found in "Var1+2". Reading
      // p[length] stays within the text, since the characters before it were just found equal to
      // the word.
      if (!IsLetter(after) && !IsDigit(after)) return 1;
    } else if (StartsWithAt(p, word, (flags & ATS_CASE_SENSITIVE) != 0)) {
      return 1;
    }
  }
  return 0;
}

// Returns 0 with or without hits; AppSearchResultCount holds the outcome. A null text is treated
// as empty.
int32_t SearchApplicationText(const char* text, int32_t flags) {
  if (!text) text = "";
  AppTextSearch_Reset();
  Port->ClearResultList();
  const bool reference = (flags & ATS_REFERENCE) != 0;
  // The prefix is recognised in any case, and 8 is its length. For "display." alone the suffix is
  // empty, which matches nothing.
  const Search s{text, StartsWithAt(text, "display.", false) ? text + 8 : nullptr, flags};

  char line[400];
  std::snprintf(line, sizeof line,
                reference ? Pick("Searching for occurrences of '%s' :", "Suche nach Vorkommen von '%s' :")
                          : Pick("Global text search for '%s' :", "Globale Textsuche nach '%s' :"),
                text);
  Port->AppendMessage(line);

  const EEP_VarDef* vars = APPL_VarDefs();
  for (int32_t slot = 0; vars && slot < MAX_NR_OF_VARIABLES; ++slot)
    if (vars[slot].Name[0] && s.MatchesName(vars[slot].Name)) AddHit(ATS_VARIABLE, 0, slot, 0, nullptr);

  const int32_t icons = ICON_GetCount();
  // Icon names must equal the whole text, including case, whatever the flags. The comparison reads
  // CurrentIcon, so each icon has to be selected first.
  for (int32_t i = 0; i < icons; ++i)
    if (ICON_SelectByIndex(i) && std::strcmp(CurrentIcon.name, text) == 0) AddHit(ATS_ICON, 0, i, 0, nullptr);

  for (int32_t i = 0; i < MAX_GLOBAL_EVENT_DEFS; ++i) {
    const EEP_Command& c = GlbEvts[i];
    if (c.kind != 3) continue;
    if (s.Matches(c.def.event.ev))
      AddHit(ATS_GLOBAL_EVENT, 0, i, 0, nullptr);
    else if (s.Matches(c.def.event.re))
      AddHit(ATS_GLOBAL_EVENT, 0, i, 1, nullptr);
  }
  SearchPages(s);
  SearchScript(text, flags);

  if (AppSearchResultCount == 0) {
    std::snprintf(line, sizeof line,
                  Pick("Didn't find a reference to '%s' .", "Es wurde kein Treffer für '%s' gefunden."), text);
    Port->AppendMessage(line);
    std::snprintf(line, sizeof line,
                  Pick("No reference found for '%s'\r\n - at least not in the display application.",
                       "Es wurde kein Treffer für '%s' gefunden\r\n - zumindest nicht in der Display-Applikation."),
                  text);
    Port->ShowNoHitBox(line, TranslateText(0, ProductTitle), 53);
    return 0;
  }
  std::snprintf(line, sizeof line,
                reference ? Pick("Found %d reference(s) to '%s'.", "Es wurden %d Bezüge auf '%s' gefunden.")
                          : Pick("Found %d occurrences of '%s'.", "Es wurden %d Vorkommen von '%s' gefunden."),
                int(AppSearchResultCount), text);
  Port->AppendMessage(line);
  std::snprintf(line, sizeof line,
                reference ? Pick("Refences to variable '%s'", "Bezüge auf Variable '%s'")
                          : Pick("Occurrences of string '%s'", "Fundstellen für '%s'"),
                text);
  Port->ShowResultList(line, TranslateText(0, "Select an item, and click 'OK' to go there"), reference ? 53 : 30);
  return 0;
}
