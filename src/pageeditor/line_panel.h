// The display-line property panel without its widgets: what the panel shows for
// a line (kind item, tab, every field as text), its status check, the zoom
// steps, the character insertion into a definition text and the field writes of
// the panel's editors into the line of the current page.
#pragma once
#include <cstdint>
#include <string>

enum LinePanelTab : int32_t { LPT_TEXT, LPT_ICON, LPT_BUTTON, LPT_BARGRAPH, LPT_DIAGRAM, LPT_TABLE, LPT_METER, LPT_COUNT };

struct LinePanelKind {
  int32_t item;  // of the kind list
  LinePanelTab tab;
};
// The kind list item and tab of an element kind (outside 0..9 as kind 0).
LinePanelKind LinePanel_KindOf(int32_t kind);
extern const char* const LinePanelKindItems[10];
extern const char* const LinePanelDrawModes[11];
extern const char* const LinePanelAccessItems[3];
extern const char* const LinePanelFlagBoxes[6];  // object names, bits 0..5

// What the panel shows for a line.
struct LinePanelView {
  int32_t kind;
  LinePanelKind shown;
  bool tabVisible[LPT_COUNT];
  int32_t x, y, width, height;
  bool sizeEnabled;
  std::string zoomX, zoomY;
  uint32_t colours[3];
  std::string text;  // Windows code page
  int32_t textMaxLength;
  bool menuItem;
  std::string varField;
  std::string varName;       // the variable to select in the list, "" none
  int32_t varItem;           // 0 "--none--", 1 "--expression--", 2 a variable
  bool expressionEdit;       // the text edit instead of the variable list
  const char* varLabel;      // untranslated
  const char* accessLabel;
  int32_t accessItem;        // -1 nothing
  std::string hotkey;
  int32_t drawModeItem;
  int32_t font;
  int32_t radix;
  std::string controlId;
  uint8_t flags;
  bool touchEnabled;
};
// false when line is no display line of the current page (the panel hides).
bool LinePanel_View(int32_t line, LinePanelView* view);

// The status check: inputs as the panel shows them.
struct LinePanelCheckInput {
  bool invertIconChecked;
  bool alwaysRedrawChecked;
  std::string varName;  // the chosen variable, "" none
  int32_t accessItem;
  std::string radixText;
};
struct LinePanelCheck {
  std::string message;  // translated, "" none
  bool accessRed;
  bool radixRed;
};
LinePanelCheck LinePanel_Check(const LinePanelCheckInput& in);

// One zoom step (+1, -1) in sixteenths: whole steps within 16..240 for bitmap
// fonts, sixteenths within 1..255 for the stroke fonts 21..25.
int32_t StepZoom(int32_t font, int32_t zoom, int32_t direction);
// Inserts a character code (below 32 or above 126 as "\x" escape) at the caret
// of a definition text in the terminal code page, or deletes before it (code
// -2); the caret moves behind the insertion, or stays where it deleted. With
// escapeAll every code is written as an escape pair. 1 when the text changed.
int InsertCharIntoText(std::string* text, int32_t* caret, int32_t code, bool escapeAll = false);
// "[caret/length]" and the too-long suffix (red) of the definition text.
std::string FormatStringLengthLabel(int32_t length, int32_t caret, bool* red);
// Colour of the control-ID edit: 0 window, 1 red (unknown to the compiled
// script), 2 purple (not an integer).
int32_t ControlIdColour(const std::string& text);

// The field writes (the line must be a display line of the current page; 1 when
// written). Texts in the Windows code page.
int WriteDisplayLineTextCore(int32_t line, const std::string& text);
enum LinePanelField : int32_t {
  LPF_X, LPF_Y, LPF_RADIX, LPF_CONTROL_ID, LPF_DRAW_MODE, LPF_FONT, LPF_ACCESS, LPF_HOTKEY, LPF_VARIABLE
};
int LinePanel_SetField(int32_t line, LinePanelField field, const std::string& text);
int LinePanel_SetZoom(int32_t line, const std::string& zoomX, const std::string& zoomY);
int LinePanel_SetColours(int32_t line, const std::string texts[3]);
int LinePanel_SetFlags(int32_t line, uint8_t bits0to5);
int LinePanel_SetSize(int32_t line, const std::string& width, const std::string& height);
