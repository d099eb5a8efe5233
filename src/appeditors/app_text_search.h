// Searching a text or the references of a variable through the whole
// application: variable and icon names, global events, the event lines and
// display elements of all pages, and the script editor's lines.
#pragma once
#include <cstdint>

// Flags of a search: bit 0 reference search, bit 1 case-sensitive text search.
enum : int32_t { ATS_REFERENCE = 1, ATS_CASE_SENSITIVE = 2 };

// Kinds of a result.
enum : int32_t {
  ATS_VARIABLE = 1,
  ATS_ICON = 2,
  ATS_GLOBAL_EVENT = 3,
  ATS_PAGE_EVENT = 4,
  ATS_DISPLAY_ELEMENT = 5,
  ATS_SCRIPT_LINE = 6,
};

struct AppTextSearchResult {
  int32_t kind;
  int32_t page;         // pages for kinds 4 and 5, else 0
  int32_t index;        // slot, icon number, event slot, line number or script line
  int32_t secondField;  // 1: in the reaction of an event or the format text of an element
};
constexpr int32_t APP_SEARCH_MAX_RESULTS = 100;
// The last search's results: the first 100 stored, all of them counted.
extern AppTextSearchResult AppSearchResults[APP_SEARCH_MAX_RESULTS];
extern int32_t AppSearchResultCount;

// 1 when text contains word: with ATS_REFERENCE as a name outside quoted
// strings that no letter or digit continues, else anywhere (case ignored
// unless ATS_CASE_SENSITIVE).
int32_t TextContainsReference(const char* word, const char* text, int32_t flags);

// What the search shows: the messages panel, the result list window and the box
// without hits. Nothing is shown while no port is installed.
class AppTextSearchPort {
 public:
  virtual ~AppTextSearchPort() = default;
  virtual void ClearResultList() {}
  virtual void AddResultItem(const char* text) { (void)text; }
  virtual void AppendMessage(const char* text) { (void)text; }
  virtual void ShowNoHitBox(const char* text, const char* caption, int32_t helpTopic) {
    (void)text, (void)caption, (void)helpTopic;
  }
  // The list window, modeless; a click on entry i shows that result.
  virtual void ShowResultList(const char* caption, const char* prompt, int32_t helpTopic) {
    (void)caption, (void)prompt, (void)helpTopic;
  }
};
void AppTextSearch_SetPort(AppTextSearchPort* port);

// Runs a search (flags as above, other bits ignored); returns 0.
int32_t SearchApplicationText(const char* text, int32_t flags);
// Empties the result store.
void AppTextSearch_Reset();

