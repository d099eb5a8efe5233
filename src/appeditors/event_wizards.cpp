// Composition rules of the event and reaction wizards and the global event
// catalog; the dialogs only show what these give.
#include "appeditors/event_wizards.h"

#include <cstring>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "toolbase/script_navigation.h"
#include "script/cli_script_context.h"
#include "script/cli_script_debug_texts.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_types.h"

// Composes event conditions and reactions as text, and writes ready-made pairs into the global
// event slots. List items carry their code in the text itself, and preselection finds the item
// that fits an existing definition. New pieces gather in a pending string, which the two
// AddPending functions join to the field or refuse as a whole. Script reactions and procedure info
// come from the host script context's symbols, the info first from the script source. The catalog
// functions skip the pending string and work directly on GlbEvts.
const char* const kKeyEventList[kKeyEventItems] = {"Key pressed        kb", "Key down           kd",
                                                  "Key up             ku", " "};
// The lone blank is a filler row. It is shorter than two characters, so ListItemCode finds no code
// in it and a search cannot match it.
const char* const kTimerEventList[kTimerEventItems] = {"Timer0 over        t0", "Timer1 over        t1",
                                                      "Timer2 over        t2", "Timer3 over        t3", " "};
const char* const kCanEventList[kCanEventItems] = {"CAN-Error(severe)  ce", "CAN-Warning        cw",
                                                  "CAN-Bus-Off        cb", "CAN-Overflow       co",
                                                  "CAN-Tx-Error       ct"};
// Here the operator comes first and the last word is only explanation, so these items are not
// meant for ListItemCode. EventWizard_Compare reads the first two characters, which is why a
// one-character operator needs a blank behind it.
const char* const kCompareOperatorList[kCompareItems] = {"== (equal)",         "<> (not equal)",
                                                        "<  (lower)",         "<= (lower or equal)",
                                                        ">  (higher)",        ">= (higher or equal)"};
const char* const kOtherEventList[kOtherEventItems] = {"Entering Page      pe", "Leaving Page(quit) pq"};
const char* const kSwitchCommandList[kSwitchCommandItems] = {
    "Goto page             g", "Call page             c", "return to caller      r", " ", " ", " "};

// Scans back from the end to the last blank, so "Timer0 over        t0" gives "t0". The buffer is
// emptied before the item is checked, so a refused item leaves an empty string rather than old
// text.
int ListItemCode(const char* item, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!item) return 0;
  const int length = int(std::strlen(item));
  if (length < 2 || length > 79) return 0;
  int i = length - 1;
  while (i >= 0 && uint8_t(item[i]) > ' ') --i;
  // Refuses an item without a blank (i has run down to -1), one that ends in a blank, and one
  // whose last word follows a control character such as a tab.
  if (i < 0 || item[i] != ' ' || !item[i + 1]) return 0;
  StrCopyBounded(buffer, item + i + 1, size);
  return buffer[0] ? 1 : 0;
}

// The text must start with the complete code of the item: "kb0 && (pn>1)" finds "kb", while "k"
// alone finds nothing. The first match wins, so a code that is a prefix of another would have to
// come after it.
int FindListItemByCode(const char* const* items, int count, const char* text) {
  if (!items || !text) return -1;
  for (int i = 0; i < count; ++i) {
    char code[16];
    if (ListItemCode(items[i], code, sizeof code) && std::strncmp(text, code, std::strlen(code)) == 0) return i;
  }
  return -1;
}

// The limit of 79 holds for each piece, not for the sum. The total length is checked later, when
// pending is added to the field.
int WizardAppendText(std::string& pending, const char* piece) {
  if (!piece || !piece[0] || std::strlen(piece) > 79) return 0;
  pending += piece;
  return 1;
}

// Example: "kd2" with at least three key names gives list 0, item 1 and key 2. Null or unmatched
// text leaves all three at -1.
EventPreselection EventWizard_Preselect(const char* text, int32_t keyNames) {
  EventPreselection p;
  if (!text) return p;
  struct {
    const char* const* items;
    int count;
  } lists[] = {{kKeyEventList, kKeyEventItems},
               {kTimerEventList, kTimerEventItems},
               {kCanEventList, kCanEventItems},
               {kOtherEventList, kOtherEventItems}};
  // The loop index becomes the list number documented for EventPreselection, so the order of
  // lists[] must not change. The search ends at the first list with a match.
  for (int l = 0; l < 4 && p.list < 0; ++l) {
    const int item = FindListItemByCode(lists[l].items, lists[l].count, text);
    if (item >= 0) p.list = l, p.item = item;
  }
  if (p.list == 0) {
    const char* q = text;
    while (*q >= 'a' && *q <= 'z') ++q;
    // Reads the single digit behind the letters, so key lies in 0..9. A digit not below keyNames,
    // or no digit at all, leaves it at -1.
    if (*q >= '0' && *q <= '9' && *q - '0' < keyNames) p.key = *q - '0';
  }
  return p;
}

// Example: the item "<= (lower or equal)" with "pn" and "3" appends "(pn<=3)". Guidance is written
// only on a refusal.
int EventWizard_Compare(std::string& pending, const char* operatorItem, const char* left, const char* right,
                        std::string* guidance) {
  std::string dummy;
  std::string& g = guidance ? *guidance : dummy;
  if (!operatorItem || std::strlen(operatorItem) < 2) {
    g = Tr("You must select an operator from the list.");
    return 0;
  }
  // A blank second character becomes the terminator, so ">  (higher)" gives ">". The length check
  // above makes reading two characters valid.
  char op[3] = {operatorItem[0], operatorItem[1] == ' ' ? char(0) : operatorItem[1], 0};
  // Missing operands are detected before the first append, so these refusals leave pending as it
  // was.
  if (!left || !left[0]) {
    g = Tr("The left operand is missing. Select a variable or type a number into the edit field.");
    return 0;
  }
  if (!right || !right[0]) {
    g = Tr("The right operand is missing. Type a number into the edit field.");
    return 0;
  }
  WizardAppendText(pending, "(");
  if (!WizardAppendText(pending, left)) {
    g = Tr("The left operand is missing or invalid.");
    return 0;
  }
  WizardAppendText(pending, op);
  if (!WizardAppendText(pending, right)) {
    g = Tr("The right operand is missing or invalid.");
    return 0;
  }
  WizardAppendText(pending, ")");
  return 1;
}

// Example: "kb0" plus pending "t1" becomes "kb0 || t1", 9 characters, which a limit of 8 refuses.
// The separator counts towards the limit, and a refusal leaves the field unchanged.
int EventWizard_AddPending(std::string& field, const std::string& pending, int32_t limit, std::string* guidance) {
  std::string add = field.size() > 1 ? " || " + pending : pending;
  if (int32_t(field.size() + add.size()) > limit) {
    if (guidance) *guidance = Tr("The resulting event definition is too long, the new event has not been appended.");
    return 0;
  }
  field += add;
  if (guidance) *guidance = Tr("A new event has been appended.");
  return 1;
}

// Example: "g(1)" plus pending "r" becomes "g(1):r". The flag replaced only selects the message;
// nothing is removed from the field here.
int ReactionWizard_AddPending(std::string& field, const std::string& pending, int32_t limit, bool replaced,
                              std::string* guidance) {
  std::string dummy;
  std::string& g = guidance ? *guidance : dummy;
  // This is a substring search over the whole field. An empty pending is found in every string, so
  // it is refused too.
  if (field.find(pending) != std::string::npos) {
    g = "Could not append " + pending + " ,  it is already in the reaction definition.";
    return 0;
  }
  std::string add = field.size() > 1 ? ":" + pending : pending;
  if (int32_t(field.size() + add.size()) > limit) {
    g = Tr("The resulting definition is too long, the new command has not been appended.");
    return 0;
  }
  field += add;
  g = Tr(replaced ? "The old reaction method has been replaced." : "A new reaction method has been appended.");
  return 1;
}

// Gives a literal that fills one parameter of a composed call. The mask is applied first so that
// attribute bits do not keep a float or string type from matching its case.
static const char* DefaultArgument(uint32_t type) {
  switch (type & ST_ATTR_CLEAR) {
    case STC_FLOAT: return "0.0";
    case STC_STRING: return "\"\"";
    default: return "0";
  }
}

// A callable with an integer and a string parameter gives script.name( 0, "" ), and one without
// parameters gets no parentheses. A variable gets an assignment such as := 1. An unknown name is
// returned with just the "script." prefix.
std::string ComposeScriptReactionText(const char* name) {
  std::string text = std::string("script.") + (name ? name : "");
  const ScriptSymbol* s = name && name[0] ? Script_FindSymbol(Script_HostContext(), 0, name) : nullptr;
  if (!s) return text;
  if (s->flags & SSYM_CALLABLE) {
    if (s->count > 0) {
      text += "( ";
      // At most 16 arguments are written, even if count is higher.
      for (int i = 0; i < s->count && i < 16; ++i) text += std::string(i ? ", " : "") + DefaultArgument(s->params[i]);
      text += " )";
    }
  } else {
    switch (s->flags & ST_ATTR_CLEAR) {
      case STC_FLOAT: text += " := 1.0"; break;
      case STC_STRING: text += " := \"\""; break;
      default: text += " := 1"; break;
    }
  }
  return text;
}

// Tries three sources in order: the declaration line in the script source, then the compiled
// symbol, then a message that nothing is known. The symbol gives only the parameter types, not
// their names.
std::string ScriptProcedureInfo(const char* name) {
  if (!name) name = "";
  const int32_t line = FindScriptProcDeclaration(name, nullptr);
  if (line >= 0) {
    const char* text = GetScriptLineText(line);
    // A line that does not begin with either keyword is not shown, and the symbol lookup below
    // takes over.
    if (StartsWithNoCase(text, "proc ") || StartsWithNoCase(text, "func ")) return text;
  }
  const ScriptSymbol* s = name[0] ? Script_FindSymbol(Script_HostContext(), 0, name) : nullptr;
  if (s) {
    std::string info = std::string(Script_TypeShortName(s->flags)) + " " + name;
    if ((s->flags & SSYM_CALLABLE) && s->count > 0) {
      info += "( ";
      for (int i = 0; i < s->count && i < 16; ++i)
        info += std::string(i ? ", " : "") + Script_TypeShortName(s->params[i]);
      info += " )";
    }
    return info;
  }
  if (Language == LANGUAGE_GERMAN)
    return std::string("Über die Prozedur\r\n  '") + name +
           "'\r\nliegen noch keine Informationen\r\nvom Script-Compiler vor.";
  return std::string("No info available about procedure\r\n  '") + name + "'\r\nin the script compiler's symbol table.";
}

int32_t ReactionWizard_FixLimit() {
  // This is a reference, so the correction is stored in terminal_constants and later readers see
  // it as well. 79 and 129 both become 128, while 80 stays.
  int32_t& limit = terminal_constants.max_reaction_string_length;
  if (limit < 80 || limit > 128) limit = 128;
  return limit;
}

// ---- catalog ----

const CatalogEntry kGlobalEventCatalog[kCatalogEntries] = {
    {"Chk_PrevPageOnKnobLeft",
     "Switch to previous / next display page by turning the rotary knob, page-by-page (quite slow)",
     2,
     {{"rot.l && (pn>0)", "g(pn-1)"}, {"rot.r && (pn<(pcnt-1))", "g(pn+1)"}}},
    {"Chk_Page1OnF1",
     "Switch to display page nr. \"1\" when F1 is pressed (page \"0\" should be reserved for a logo, etc)",
     1,
     {{"kb0", "g(1)"}, {nullptr, nullptr}}},
    {"Chk_SelectPageWithF2F3",
     "Switch to previous / next display page with the function keys F2 and F3",
     2,
     {{"kb1 && (pn>1)", "g(pn-1)"}, {"kb2 && (pn<(pcnt-1))", "g(pn+1)"}}},
    {"Chk_CanErrorPageOnBusOff",
     "Switch to a page named \"CanError\" if the CAN controller goes \"BUS-OFF\"",
     1,
     {{"cb", "g\"CanError\""}, {nullptr, nullptr}}},
    {"Chk_SaveCurrentPageNumber",
     "Save number of current display page in non-volatile variable \" nv[0] \"",
     1,
     {{"pe && (pn>0)", "@nv[0]=pn : nvs"}, {nullptr, nullptr}}},
};

// Both texts must start with a character above blank. A slot with an empty condition or reaction
// therefore counts as free and may be overwritten.
static bool GlobalSlotInUse(const EEP_Command& c) {
  return c.kind == CMD_EVENT_DEF && uint8_t(c.def.event.ev[0]) > ' ' && uint8_t(c.def.event.re[0]) > ' ';
}

int GlobalEvents_AddIfMissing(const char* condition, const char* reaction, int* written) {
  if (written) *written = 0;
  int32_t count = terminal_constants.max_global_events;
  // Keeps the index below MAX_GLOBAL_EVENT_DEFS whatever the setting says. With a count of zero or
  // less the loop does not run and the result is 0.
  if (count > MAX_GLOBAL_EVENT_DEFS) count = MAX_GLOBAL_EVENT_DEFS;
  int32_t freeSlot = -1;
  // Looks for a duplicate and the first free slot in one pass. It must not stop at the free slot,
  // because the same pair may sit in a later one.
  for (int32_t i = 0; i < count; ++i) {
    const EEP_Command& c = GlbEvts[i];
    if (GlobalSlotInUse(c)) {
      // Both texts must match exactly, including case and blanks. The same condition with another
      // reaction is a different pair.
      if (std::strcmp(c.def.event.ev, condition) == 0 && std::strcmp(c.def.event.re, reaction) == 0) return 1;
    } else if (freeSlot < 0) {
      freeSlot = i;
    }
  }
  if (freeSlot < 0) return 0;
  EEP_Command& c = GlbEvts[freeSlot];
  // The kind must be set as well, since a free slot may hold another one and would then still
  // count as unused.
  c.kind = CMD_EVENT_DEF;
  StrCopyBounded(c.def.event.ev, condition, sizeof c.def.event.ev);
  StrCopyBounded(c.def.event.re, reaction, sizeof c.def.event.re);
  if (written) *written = 1;
  return 1;
}

// With all five entries ticked and enough free slots, 7 pairs are written. A second run returns 0,
// as pairs already present are not counted. Each pair stands alone: if the second finds no slot,
// the first stays.
int GlobalEventCatalog_Apply(const bool ticked[kCatalogEntries]) {
  int added = 0;
  for (int e = 0; e < kCatalogEntries; ++e) {
    if (!ticked[e]) continue;
    // Entries with one pair have null pointers in the second place, so the loop must follow pairs
    // and not the array size.
    for (int p = 0; p < kGlobalEventCatalog[e].pairs; ++p) {
      const CatalogPair& pair = kGlobalEventCatalog[e].pair[p];
      int written = 0;
      if (!GlobalEvents_AddIfMissing(pair.condition, pair.reaction, &written))
        LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "No free global event for \"%s\" -> \"%s\", not added"), pair.condition,
                  pair.reaction);
      added += written;
    }
  }
  return added;
}
