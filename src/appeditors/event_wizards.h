// The event and reaction wizards and the global event catalog: the dialogs'
// composition rules (headless) and the entries the editors call.
#pragma once
#include <cstdint>
#include <string>

// ---- entries (the windows, event_wizard_forms.cpp) ----

// Runs the event wizard (reaction 0) or the reaction wizard (1) on text; on OK
// (modal result 1) the composed text is in result (size bytes).
int EventWizard_Run(int32_t reaction, const char* text, char* result, int size);
// The global event catalog (it may change the global events); the modal result.
int GlobalEventCatalog_Execute();

// ---- list items and pieces ----

// The lists of the event dialog, items as shown; the code is the last word.
constexpr int kKeyEventItems = 4, kTimerEventItems = 5, kCanEventItems = 5, kCompareItems = 6,
              kOtherEventItems = 2, kSwitchCommandItems = 6;
extern const char* const kKeyEventList[kKeyEventItems];
extern const char* const kTimerEventList[kTimerEventItems];
extern const char* const kCanEventList[kCanEventItems];
extern const char* const kCompareOperatorList[kCompareItems];
extern const char* const kOtherEventList[kOtherEventItems];
extern const char* const kSwitchCommandList[kSwitchCommandItems];

// The code of an item of 2..79 characters: the word after its last blank, cut to
// size - 1 characters. 1 when there is one.
int ListItemCode(const char* item, char* buffer, int size);
// Index of the first item whose code begins with text; -1 when none.
int FindListItemByCode(const char* const* items, int count, const char* text);
// Appends a piece of 1..79 characters to pending; 0 (nothing appended) otherwise.
int WizardAppendText(std::string& pending, const char* piece);

// ---- the event dialog ----

// What ShowEvent preselects: the list (0 keys, 1 timers, 2 CAN, 3 other; -1
// none), its item, and the key name for a key event (-1 none).
struct EventPreselection {
  int32_t list = -1;
  int32_t item = -1;
  int32_t key = -1;
};
EventPreselection EventWizard_Preselect(const char* text, int32_t keyNames);
// The comparison pieces appended to pending; the guidance on a refusal.
int EventWizard_Compare(std::string& pending, const char* operatorItem, const char* left, const char* right,
                        std::string* guidance);
// Adds pending to the field (with " || " behind a field of more than one
// character) within limit; the guidance either way. 1 when added.
int EventWizard_AddPending(std::string& field, const std::string& pending, int32_t limit, std::string* guidance);

// ---- the reaction dialog ----

// Adds pending to the field (with ":"), refusing a duplicate and a result over
// limit; replaced tells which guidance an append gives. 1 when added.
int ReactionWizard_AddPending(std::string& field, const std::string& pending, int32_t limit, bool replaced,
                              std::string* guidance);
// The reaction that calls or assigns a script symbol of the compiled script.
std::string ComposeScriptReactionText(const char* name);
// The text shown about a script procedure (declaration, symbol, or none).
std::string ScriptProcedureInfo(const char* name);
// The reaction limit the dialog uses: one outside 80..128 becomes 128 (stored).
int32_t ReactionWizard_FixLimit();

// ---- the global event catalog ----

struct CatalogPair {
  const char* condition;
  const char* reaction;
};
struct CatalogEntry {
  const char* box;
  const char* caption;
  int32_t pairs;
  CatalogPair pair[2];
};
constexpr int kCatalogEntries = 5;
extern const CatalogEntry kGlobalEventCatalog[kCatalogEntries];

// 1 when the pair is present or was written (*written set to 1 then), 0 when
// every global slot is in use.
int GlobalEvents_AddIfMissing(const char* condition, const char* reaction, int* written);
// Adds the pairs of the ticked entries (table order); logs every pair left out.
// Returns the number of pairs written.
int GlobalEventCatalog_Apply(const bool ticked[kCatalogEntries]);
