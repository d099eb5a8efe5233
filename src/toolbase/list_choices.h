// The choices the shared list fillers offer, without the widgets: built-in and
// user fonts, languages, used variables and pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BuiltInFont {
  const char* name;
  int32_t number;
  uint32_t bit;  // in the target's font set fonts_s
};
extern const BuiltInFont BuiltInFonts[13];

struct LanguageChoice {
  const char* name;
  int32_t number;  // the country's telephone code
};
extern const LanguageChoice LanguageChoices[8];

// The name of a font number, in one static buffer: a built-in font's name, the
// user slot's name or "<user#%d>" for 10..15, else "<font#%d>".
const char* FontNumberToName(int32_t number);
// The font number of a font text, 0 when the text is unknown.
int32_t FontTextToNumber(const char* text);
// The fonts offered for the current target and font.
std::vector<std::string> FontChoices(int32_t currentFont);

// Names of the used variables (slot 0 to the highest used one).
std::vector<std::string> UsedVariableNames();
// Names of the used pages (below the page count).
std::vector<std::string> UsedPageNames();
// Names of the icons of the icon memory, in order.
std::vector<std::string> IconNames();
// Index of the last name that is the beginning of text; -1 for none or no text.
int32_t LastPrefixName(const std::vector<std::string>& names, const char* text);
// Script symbols without owner whose kind word (without bit 0x80000) is kind.
std::vector<std::string> ScriptSymbolNames(uint32_t kind);
// The script's procedures.
std::vector<std::string> ScriptProcedureNames();
// The global script variables whose record is an array or a typed object.
std::vector<std::string> ScriptArrayVariableNames();
// "script.name" of every global script array.
std::vector<std::string> ScriptArrayEntries();
// One DAQ channel that has a source, as the variable list offers it.
struct DaqEntry {
  std::string shortForm;  // "daq[n]"
  std::string longForm;   // "daq[n] : source"
};
// Assigns the DAQ channels first.
std::vector<DaqEntry> DaqEntries();

// The display line the simulator highlights (0..99), -1 none.
extern int32_t SelectedDisplayLine;
// Makes line the highlighted one; with selectRow also its row in the display-line
// grid and its properties.
void SelectDisplayLine(int32_t line, int selectRow);

// "name"-padded line of the external file list for one entry.
std::string ExternalFileLine(const char* name, int32_t page, int32_t line, int32_t date);

// Background and text colour (0x00BBGGRR) of a colour edit field for a colour
// code; false for a code that is neither a palette index nor an 8-bit colour (the
// field then takes the window colour with black text).
bool ColourEditColours(uint32_t colour, uint32_t* background, uint32_t* text);
