// A character-cell screen for the main window's remote terminal: a grid of
// coloured cells with a cursor, rendered as an RTF document whenever it changed.
// Qt cannot read RTF, so the tool fills its control from the same cells.
#pragma once
#include <cstdint>

struct TextScrCell {
  uint8_t ch;
  uint8_t fg;  // colour numbers 0..15
  uint8_t bg;
  uint8_t zero;
};

constexpr int TEXTSCR_MAX_COLUMNS = 128;
constexpr int TEXTSCR_MAX_LINES = 40;

// The control the screen is rendered into (the tool supplies it).
class TextScrControl {
 public:
  virtual ~TextScrControl() = default;
  // rtf: the document; cells: the grid it shows, lines x columns, row by row
  // TEXTSCR_MAX_COLUMNS apart.
  virtual void LoadDocument(const char* rtf, int length, const TextScrCell* cells, int columns, int lines) = 0;
};

// The 16 colours as red, green, blue.
extern const uint8_t TextScr_Colours[16][3];

void TextScr_SetSize(int columns, int lines);
void TextScr_SetBackColour(int n);
void TextScr_SetTextColour(int n);
void TextScr_SetReverse(int flag);
void TextScr_Clear();
void TextScr_ClearToEndOfLine();
void TextScr_ClearToEnd();
void TextScr_GotoXY(int column, int line);
void TextScr_Print(const char* text);
// 1 when the control was filled anew, 0 when the grid has not changed.
int TextScr_RenderRtf(TextScrControl* control);
void TextScr_ClearLine(int line);
void TextScr_ScrollUp();

// State for viewers and tests.
int TextScr_Columns();
int TextScr_Lines();
void TextScr_Cursor(int* column, int* line);
const TextScrCell* TextScr_Cell(int column, int line);
// The document of the last rendering (zero-terminated).
const char* TextScr_Document();
// Program start (tests).
void TextScr_ResetModule();
