// The definition texts the element editors write and read back: the bargraph
// ("\bar("), the button ("\btn(") and the icon reference ("\i"). Every text they
// write is what the display engine's parsers read; the panel tabs, the element
// dialogs and the graphic editor share them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "display/disp_button.h"
#include "runtime/interp/interp_condtext.h"

struct EEP_DisplDef;

// The bargraph record is the display engine's: 52 bytes of values, then the
// link to the line's geometry and the redraw request (60 bytes with 32-bit links).
using BargraphRecord = BargraphElement;
static_assert(offsetof(BargraphElement, target_value) + sizeof(float) == 52, "the bargraph values fill 52 bytes");
static_assert(sizeof(BargraphRecord) == (sizeof(void*) == 4 ? 60 : 72), "BargraphRecord layout");

// The caption list of a button: the interpreter's conditional text list.
using ButtonTextList = CondTextList;

// The longest definition text a line holds, without its terminator.
inline constexpr int kDefinitionMax = 511;
// A lead text in front of an element escape of this length or more makes the
// button and bargraph composers give up.
inline constexpr int kLeadMax = 40;

// The lead text of a definition: the characters before the first one below 32
// and before the first backslash (anyBackslash) or the first backslash followed
// by "b"; at most kLeadMax (kLeadMax means "too long").
int ElementLeadLength(const char* text, bool anyBackslash);
// Where the text behind a "\btn(" / "\bt(" (button) or "\bar(" / "\b(" (bargraph)
// element starts, when its parentheses balance (quoted strings skipped); -1 none.
int ElementTailStart(const char* text, bool button);

// "#####0.##": at most two decimals, no trailing zeros.
std::string FormatPicture2(double value);

// Writes the record's definition after the lead text of oldText, keeping the
// tail behind the old element when it fits. false (out untouched) when the lead
// text is too long or the result would reach kDefinitionMax characters.
bool FormatBargraphDefinition(const BargraphRecord* record, const char* oldText, std::string* out);
// Reads the bargraph of a definition into the record (which the caller has
// initialised with BAR_Init); false when the text holds no bargraph.
bool ParseBargraphDefinition(const char* text, BargraphRecord* record);

// ---- icon reference ----
struct IconComposeInput {
  std::string leadSource;      // the old definition, for its lead text
  bool caseChecked[8] = {};
  std::string caseValue[8];    // raw texts, at most 3 characters
  std::string caseIcon[8];     // "" no icon chosen
  std::string defaultIcon;     // "" none
  bool invert = false;
  std::string invertExpression;
};
// The longest inversion expression written (the parser keeps 80 characters).
inline constexpr int kInvertExpressionMax = 80;
// Builds the icon reference; true when a default icon was written (the panel
// stores only then, the icon dialog always). Never longer than kDefinitionMax - 1.
bool ComposeIconReference(const IconComposeInput& in, std::string* out);

// ---- button ----
struct ButtonComposeInput {
  std::string oldText;         // the current definition (terminal code page)
  bool compact = false;        // the target sizes buttons from the line (feature 2)
  std::string widthText, heightText;  // written as they are in the long form
  int32_t style = 0;           // 0 plain, 1 framed, 2 3-D, 3 rounded
  ButtonTextList caption{};    // conditions and texts in the terminal code page
  int32_t hotkey = 0;
  std::string reaction;        // at most 128 characters are written
};
struct ButtonComposeResult {
  bool store = false;          // the text may be stored
  std::string text;
  const char* info = nullptr;  // untranslated message, null none
  int32_t keptCharacters = 0;  // lead text and tail, for the line's width
};
// Untranslated messages of the composer.
extern const char* const kStringTooLong;  // "String expression gets too long"
extern const char* const kTotalTooLong;   // "Total format string gets too long"
ButtonComposeResult ComposeButtonDefinition(const ButtonComposeInput& in);

struct ButtonDefinition {
  bool found = false;          // the text holds "\bt"
  int32_t style = 0;           // above 3 as 0
  int32_t hotkey = 0;
  std::string reaction;
  bool hasCaption = false;
  ButtonTextList caption{};
  int16_t width = 0, height = 0;  // the line's size after the parser (a written size above 2 replaces it)
};
// Reads the button of a line's definition; the line gives position and size.
ButtonDefinition ParseButtonDefinition(const EEP_DisplDef& line);

// The width and height of a button line (the dialog's rule): the kept characters
// in the line's font and zoom plus the button, the height at least one cell.
void ButtonLineSize(const EEP_DisplDef& line, int32_t keptCharacters, int32_t buttonWidth, int32_t buttonHeight,
                    int16_t* width, int16_t* height);
