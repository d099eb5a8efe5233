/*
 * Keeps one text screen as a grid of coloured character cells and turns it into an RTF document
 * for a control. Printing, clearing and scrolling work on g_cells; TextScr_RenderRtf compares that
 * grid with g_shown, the copy last rendered, and builds a new document only when they differ.
 * Size, cursor, colours and document buffer are shared by all functions here.
 */
#include "devices/text_scr.h"

#include <cstdio>
#include <cstring>

const uint8_t TextScr_Colours[16][3] = {
    {0, 0, 0},     {0, 0, 255},     {0, 127, 0},   {0, 192, 192}, {192, 0, 0},   {192, 0, 192},
    {255, 255, 0}, {255, 255, 255}, {63, 63, 63},  {63, 63, 255}, {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},   {255, 0, 255},   {192, 128, 0}, {192, 192, 192},
};

namespace {
TextScrCell g_cells[TEXTSCR_MAX_LINES][TEXTSCR_MAX_COLUMNS];
TextScrCell g_shown[TEXTSCR_MAX_LINES][TEXTSCR_MAX_COLUMNS];
int g_columns = 80, g_lines = 25;
// The column may equal g_columns after the last cell of a line was written; the wrap then waits
// for the next character.
int g_cx = 0, g_cy = 0;
int g_bg = 7, g_fg = 0;
int g_reverse = 0;
// Every cell may change both colours: at most about 20 characters a cell.
char g_document[TEXTSCR_MAX_LINES * TEXTSCR_MAX_COLUMNS * 20 + 2048];
int g_length = 0;

void Add(const char* text) {
  for (; *text && g_length < int(sizeof g_document) - 1; ++text) g_document[g_length++] = *text;
  g_document[g_length] = 0;
}
void AddChar(char c) {
  const char text[2] = {c, 0};
  Add(text);
}

int Limit(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Keeps the column, so a new line starts at the left only after "\r" as well.
void LineFeed() {
  if (++g_cy >= g_lines) {
    TextScr_ScrollUp();
    g_cy = g_lines - 1;
  }
}

// The caller makes sure the column is inside the line.
void Put(uint8_t c) {
  g_cells[g_cy][g_cx] = TextScrCell{c, uint8_t(g_fg), uint8_t(g_bg), 0};
  ++g_cx;
}

// The mask keeps the number within the 16 colours, and the space ends the RTF control word without
// being shown.
void AppendColour(const char* word, int n) {
  char text[24];
  std::snprintf(text, sizeof text, "%s%d ", word, n & 15);
  Add(text);
}

void BuildDocument() {
  g_length = 0;
  Add("{\\rtf1\\ansi\\deff0\\deftab720{\\fonttbl{\\f0\\fswiss MS SansSerif;}{\\f1\\froman\\fcharset2 Symbol;}"
      "{\\f2\\fmodern Courier New;}}\r\n{\\colortbl");
  // The table starts directly with colour 0, so "\cf" and "\highlight" numbers equal the cell's
  // colour numbers.
  for (const auto& c : TextScr_Colours) {
    char entry[40];
    std::snprintf(entry, sizeof entry, "\\red%d\\green%d\\blue%d;", c[0], c[1], c[2]);
    Add(entry);
  }
  Add("}\r\n\\deflang1033\\pard\\plain\\cf8\\f2\\fs20 ");
  // The document starts with colour 8: a cell of colour 0 writes its colour, so
  // it shows black rather than in the starting grey.
  int fg = 8, bg = 7;
  for (int y = 0; y < g_lines; ++y) {
    for (int x = 0; x < g_columns; ++x) {
      const TextScrCell& c = g_shown[y][x];
      // A colour is written only where it differs from the cell before, also across line ends,
      // which keeps the document short.
      if (c.fg != fg) AppendColour("\\cf", fg = c.fg);
      if (c.bg != bg) AppendColour("\\highlight", bg = c.bg);
      // Backslash and braces are RTF syntax and need a backslash in front to appear as text.
      if (c.ch == '\\') Add("\\\\");
      else if (c.ch == '{') Add("\\{");
      else if (c.ch == '}') Add("\\}");
      else AddChar(c.ch < 32 ? ' ' : char(c.ch));
    }
    Add("\r\n\\par ");
  }
  Add("\\cf0\\cb0\r\n\\par }");
}
}  // namespace

void TextScr_SetSize(int columns, int lines) {
  columns = Limit(columns, 8, TEXTSCR_MAX_COLUMNS);
  lines = Limit(lines, 2, TEXTSCR_MAX_LINES);
  if (columns == g_columns && lines == g_lines) return;
  g_columns = columns;
  g_lines = lines;
  TextScr_Clear();
  // Written cells have 0 in their last field, so this pattern matches none of them and the next
  // render builds the document.
  std::memset(g_shown, 0xFF, sizeof g_shown);
}

void TextScr_SetBackColour(int n) { g_bg = n; }
void TextScr_SetTextColour(int n) { g_fg = n; }
void TextScr_SetReverse(int flag) { g_reverse = flag; }

void TextScr_ClearLine(int line) {
  if (line < 0 || line >= TEXTSCR_MAX_LINES) return;
  const uint8_t fg = uint8_t(g_reverse ? g_bg : g_fg), bg = uint8_t(g_reverse ? g_fg : g_bg);
  for (int x = 0; x < g_columns; ++x) g_cells[line][x] = TextScrCell{' ', fg, bg, 0};
}

void TextScr_Clear() {
  for (int y = 0; y < g_lines; ++y) TextScr_ClearLine(y);
  g_cx = g_cy = 0;
}

void TextScr_ClearToEndOfLine() {
  if (g_cy < 0 || g_cy >= g_lines) return;
  // After a completely filled line the column is past the end, and nothing is cleared.
  for (int x = g_cx < 0 ? 0 : g_cx; x < g_columns; ++x)
    g_cells[g_cy][x] = TextScrCell{' ', uint8_t(g_fg), uint8_t(g_bg), 0};
}

void TextScr_ClearToEnd() {
  TextScr_ClearToEndOfLine();
  for (int y = g_cy + 1; y < g_lines; ++y) TextScr_ClearLine(y);
}

void TextScr_GotoXY(int column, int line) {
  g_cx = Limit(column, 0, g_columns - 1);
  g_cy = Limit(line, 0, g_lines - 1);
}

void TextScr_ScrollUp() {
  // Going from the top down, each line is copied before it is overwritten.
  for (int y = 0; y + 1 < g_lines; ++y) std::memcpy(g_cells[y], g_cells[y + 1], sizeof g_cells[y]);
  TextScr_ClearLine(g_lines - 1);
}

void TextScr_Print(const char* text) {
  if (!text) return;
  // A wrap left waiting by the previous call is dropped here: the new text starts on the last
  // column.
  if (g_cx > g_columns - 1) g_cx = g_columns - 1;
  if (g_cy > g_lines - 1) g_cy = g_lines - 1;
  for (const char* p = text; *p; ++p) {
    const uint8_t c = uint8_t(*p);
    if (c == '\t') {
      if (g_cx >= g_columns) continue;
      // A tab writes at least one blank and goes on to the next multiple of 8: from column 3 to 8,
      // from 8 to 16.
      do Put(' ');
      while (g_cx < g_columns && g_cx % 8 != 0);
    } else if (c == '\n') {
      LineFeed();
    } else if (c == '\r') {
      g_cx = 0;
    } else {
      // Wrapping before the character, not after it, lets 80 characters fill the bottom line
      // without scrolling.
      if (g_cx >= g_columns) {
        g_cx = 0;
        LineFeed();
      }
      Put(c);
    }
  }
}

// Returns 1 when a new document was built. Without a control the screen still counts as shown, so
// a later call returns 0 until a cell changes.
int TextScr_RenderRtf(TextScrControl* control) {
  if (std::memcmp(g_cells, g_shown, sizeof g_cells) == 0) return 0;
  std::memcpy(g_shown, g_cells, sizeof g_cells);
  BuildDocument();
  // The cells are passed with the full row length, so the next line starts TEXTSCR_MAX_COLUMNS
  // cells on, not g_columns.
  if (control) control->LoadDocument(g_document, g_length, &g_shown[0][0], g_columns, g_lines);
  return 1;
}

int TextScr_Columns() { return g_columns; }
int TextScr_Lines() { return g_lines; }
void TextScr_Cursor(int* column, int* line) {
  if (column) *column = g_cx;
  if (line) *line = g_cy;
}
// Checks against the largest size, not the current one, so cells outside the visible area can be
// read too.
const TextScrCell* TextScr_Cell(int column, int line) {
  return column >= 0 && column < TEXTSCR_MAX_COLUMNS && line >= 0 && line < TEXTSCR_MAX_LINES ? &g_cells[line][column]
                                                                                                : nullptr;
}
const char* TextScr_Document() { return g_document; }

void TextScr_ResetModule() {
  // Both grids become equal, so nothing is rendered until a cell is written.
  std::memset(g_cells, 0, sizeof g_cells);
  std::memset(g_shown, 0, sizeof g_shown);
  g_columns = 80;
  g_lines = 25;
  g_cx = g_cy = 0;
  g_bg = 7;
  g_fg = 0;
  g_reverse = 0;
  g_document[0] = 0;
  g_length = 0;
}
