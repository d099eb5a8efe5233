/*
 * Collects the names and entries that selection controls offer, from the font and language tables,
 * the application data, the icon memory, the script symbols and the DAQ channels, and converts
 * between font numbers and texts. The collecting functions return fresh vectors in the order of
 * their source. Unused entries are mostly left out, so a position in a result need not be the slot
 * number in the source. Lasting state here is small: the text buffer of FontNumberToName and
 * SelectedDisplayLine.
 */
#include "toolbase/list_choices.h"

#include <cstdio>
#include <cstring>

#include "devices/storage.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "runtime/display_vars.h"
#include "script/cli_script_context.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"
#include "script/daq.h"
#include "toolbase/editor_links.h"

// Table order matters, because lookups take the first match: number 2 is named "6*8  pixel", while
// the text "Default" still converts to 2. The mask 0xFFFF offers "Default" as soon as one of the
// low 16 bits of fonts_s is set. Both Hershey fonts hang on the same bit 0x400. Names are compared
// exactly, including their double blanks.
const BuiltInFont BuiltInFonts[13] = {
    {"4*6  pixel", 1, 0x1},         {"6*8  pixel", 2, 0x2},       {"7*12 pixel", 3, 0x4},
    {"8*8  pixel", 4, 0x8},         {"8*16 pixel", 5, 0x10},      {"12*16 pixel", 19, 0x200},
    {"12*24 pixel", 9, 0x100},      {"16*16 pixel", 6, 0x20},     {"16*32 pixel", 7, 0x40},
    {"32*32 pixel", 8, 0x80},       {"Hershey Simplex", 21, 0x400}, {"Hershey Duplex", 22, 0x400},
    {"Default", 2, 0xFFFF},
};

const LanguageChoice LanguageChoices[8] = {
    {"English", 1}, {"Francais", 33}, {"Español", 34}, {"Italiano", 39},
    {"English (UK)", 44}, {"Dansk", 45}, {"Deutsch", 49}, {"Chinese", 86},
};

namespace {
// Writes a text in either case and returns true only for a stored name. The slot counts from 0 but
// the placeholder from 1, so an unnamed slot 2 gives "<user#3>".
bool UserSlotName(int slot, char* out, int size) {
  const UserFontSlot* rec = STOR_GetFontSlot(slot);
  if (rec && rec->name[0]) {
    // One byte larger than the field, which leaves room for a terminator when the name fills it.
    char name[sizeof rec->name + 1];
    StrCopyBounded(name, rec->name, sizeof name);
    std::snprintf(out, size_t(size), "%s", name);
    return true;
  }
  std::snprintf(out, size_t(size), "<user#%d>", slot + 1);
  return false;
}

bool NameIsUsed(const char* name) {
  // Unsigned, so that a name starting with a byte such as 0xC4 counts as used; as a signed char it
  // would be negative and fail the comparison with the blank.
  uint8_t c = uint8_t(name[0]);
  return c > ' ' && c != 0xFF;
}
}  // namespace

const char* FontNumberToName(int32_t number) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char text[40];
  for (const BuiltInFont& f : BuiltInFonts)
    if (f.number == number) {
      StrCopyBounded(text, f.name, sizeof text);
      return text;
    }
  // Numbers 10 to 15 are the user slots 0 to 5; 12 reads slot 2.
  if (number >= 10 && number <= 15) UserSlotName(number - 10, text, sizeof text);
  else std::snprintf(text, sizeof text, "<font#%d>", number);
  return text;
}

// Built-in names win over user names, and those over the placeholder form. No font in the table or
// user range has number 0, so 0 can stand for unknown.
int32_t FontTextToNumber(const char* text) {
  if (!text || !text[0]) return 0;
  for (const BuiltInFont& f : BuiltInFonts)
    if (std::strcmp(f.name, text) == 0) return f.number;
  char name[40];
  for (int slot = 0; slot < 6; ++slot)
    if (UserSlotName(slot, name, sizeof name) && std::strcmp(name, text) == 0) return 10 + slot;
  int n = 0;
  char end = 0;
  // The final %c captures the closing bracket, since sscanf does not report whether literal text
  // after the last conversion matched. "<user#3>" gives n = 3 and font 12.
  if (std::sscanf(text, "<user#%d%c", &n, &end) == 2 && end == '>' && n >= 1 && n <= 6) return n + 9;
  return 0;
}

std::vector<std::string> FontChoices(int32_t currentFont) {
  std::vector<std::string> names;
  for (const BuiltInFont& f : BuiltInFonts)
    if ((uint32_t(terminal_constants.fonts_s) & f.bit) || f.number == currentFont) names.push_back(f.name);
  char name[40];
  for (int slot = 0; slot < 6; ++slot) {
    // The result is ignored on purpose of the list: unnamed slots appear as placeholders, which
    // FontTextToNumber converts back.
    UserSlotName(slot, name, sizeof name);
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> UsedVariableNames() {
  const EEP_VarDef* vars = APPL_VarDefs();
  int highest = -1;
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i)
    if (NameIsUsed(vars[i].Name)) highest = i;
  std::vector<std::string> names;
  char name[MAX_VAR_NAME_LENGTH + 1];
  // Gaps are skipped: with slots 0 and 2 used, the result has two names and slot 2 stands at index
  // 1.
  for (int i = 0; i <= highest; ++i)
    if (NameIsUsed(vars[i].Name)) {
      StrCopyBounded(name, vars[i].Name, sizeof name);
      names.push_back(name);
    }
  return names;
}

std::vector<std::string> UsedPageNames() {
  std::vector<std::string> names;
  int count = general_settings.nr_display_pages;
  char name[MAX_PAGE_NAME_LENGTH + 1];
  // The second bound keeps a page count larger than the array from reading past eep_pages.
  for (int i = 0; i < count && i < MAX_DISPLAY_PAGES_WOS; ++i)
    if (NameIsUsed(eep_pages[i].hdr.pn)) {
      StrCopyBounded(name, eep_pages[i].hdr.pn, sizeof name);
      names.push_back(name);
    }
  return names;
}

std::string ExternalFileLine(const char* name, int32_t page, int32_t line, int32_t date) {
  char quoted[40];
  std::snprintf(quoted, sizeof quoted, "\"%.16s\"", name);
  char text[96];
  // The width 14 is a minimum that includes the quotes. A name of 5 characters takes 7 and gets 7
  // blanks, while one of 16 takes 18 and moves the later columns right.
  std::snprintf(text, sizeof text, "%-14s %3d      %3d  %8ld", quoted, page, line, long(date));
  return text;
}

namespace {
constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;
// Background and text of the 16 palette indexes.
const uint32_t kPaletteEdit[16][2] = {
    {0x000000, kWhite}, {0xFF0000, kWhite}, {0x008000, kWhite}, {0xFFFF00, kBlack},
    {0x0000FF, kWhite}, {0xFF00FF, kBlack}, {0x00FFFF, kBlack}, {0xFFFFFF, kBlack},
    {0x808080, kBlack}, {0xF0CAA6, kBlack}, {0x00FF00, kBlack}, {0xFFFF7F, kBlack},
    {0x7F7FFF, kBlack}, {0xFF7FFF, kBlack}, {0x007FFF, kBlack}, {0xCFCFCF, kBlack},
};
}  // namespace

// On false both outputs are left untouched, so the caller must supply its own colours.
bool ColourEditColours(uint32_t colour, uint32_t* background, uint32_t* text) {
  if (colour <= 15) {
    *background = kPaletteEdit[colour][0];
    *text = kPaletteEdit[colour][1];
    return true;
  }
  if ((colour & 0xFFFF0000u) == 0x10000) {
    // The low byte holds red in bits 0 to 2, green in bits 3 to 5 and blue in bits 6 and 7, each
    // scaled to 0..255. 0x1003F gives red 255, green 255, blue 0, thus background 0x00FFFF; its
    // weight of 1020 exceeds 512, so the text is black. Pure red, 0x10007, weighs 510 and gets
    // white text.
    uint32_t red = (colour & 7) * 255 / 7;
    uint32_t green = ((colour >> 3) & 7) * 255 / 7;
    uint32_t blue = ((colour >> 6) & 3) * 255 / 3;
    *background = red | (green << 8) | (blue << 16);
    *text = (red + green) * 2 + blue <= 512 ? kWhite : kBlack;
    return true;
  }
  return false;
}

std::vector<std::string> IconNames() {
  std::vector<std::string> names;
  int count = ICON_GetCount();
  char name[MAX_ICON_NAME_LENGTH + 1];
  for (int i = 0; i < count; ++i) {
    // A failed selection drops the icon from the result, so later names move up by one.
    if (!ICON_SelectByIndex(i) || !CurrentIconPtr) continue;
    StrCopyBounded(name, CurrentIconPtr->name, sizeof name);
    names.push_back(name);
  }
  return names;
}

// The position decides, not the length of the match: for "AB1" the names "AB", "A" give 1, the
// shorter one. A name longer than text cannot match.
int32_t LastPrefixName(const std::vector<std::string>& names, const char* text) {
  if (!text || !text[0]) return -1;
  int32_t found = -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (!names[i].empty() && std::strncmp(text, names[i].c_str(), names[i].size()) == 0) found = int32_t(i);
  return found;
}

namespace {
// Walks the symbol table through the cursor index until Script_NextSymbol returns null. The scope
// and name tests run before keep, so the predicates see only named symbols that are global or
// callable.
template <typename Keep>
std::vector<std::string> GlobalSymbols(Keep keep) {
  std::vector<std::string> names;
  int index = 0;
  while (const ScriptSymbol* s = Script_NextSymbol(&index))
    // A procedure's or function's symbol carries its own scope.
    if ((s->scope == 0 || Script_SymbolIsCallable(s)) && s->name[0] && keep(*s)) names.push_back(s->name);
  return names;
}
}  // namespace

std::vector<std::string> ScriptSymbolNames(uint32_t kind) {
  // Compares the whole flag word, not single bits, so a kind passed with 0x80000 set matches
  // nothing.
  return GlobalSymbols([kind](const ScriptSymbol& s) { return (s.flags & ~0x80000u) == kind; });
}

std::vector<std::string> ScriptProcedureNames() {
  return GlobalSymbols(
      [](const ScriptSymbol& s) { return Script_SymbolIsCallable(&s) && !(s.flags & SSYM_FUNCTION); });
}

std::vector<std::string> ScriptArrayVariableNames() {
  return GlobalSymbols([](const ScriptSymbol& s) {
    if (!Script_SymbolIsVariable(&s)) return false;
    // The array property is in the variable's record rather than in the symbol, hence the lookup
    // by name; a symbol without a record is left out.
    const ScriptVariable* var = Script_FindVariable(Script_HostContext(), 0, s.name);
    return var && var->kind == SVK_ARRAY;
  });
}

std::vector<std::string> ScriptArrayEntries() {
  std::vector<std::string> entries;
  for (const std::string& name : ScriptArrayVariableNames()) entries.push_back("script." + name);
  return entries;
}

std::vector<DaqEntry> DaqEntries() {
  APPL_AssignVarChannels();
  std::vector<DaqEntry> entries;
  for (int ch = 0; ch < DAQ_CHANNELS; ++ch) {
    // Channels without a source are skipped, so the number in shortForm, not the position in the
    // result, tells the channel.
    if (DaqChannelSource[ch] == 0) continue;
    std::string shortForm = "daq[" + std::to_string(ch) + "]";
    entries.push_back({shortForm, shortForm + " : " + Daq_ChannelSourceName(ch)});
  }
  return entries;
}

int32_t SelectedDisplayLine = -1;

void SelectDisplayLine(int32_t line, int selectRow) {
  // Stored before the link is called, so code reached from there already finds the new line.
  SelectedDisplayLine = line;
  if (selectRow) SelectDisplayLineRowLink(line);
}
