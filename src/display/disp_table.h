// The table element ("\table("): the record a script's tTable variable holds,
// its definition keys, cells from a script array or handler, layout, scroll bars
// and drawing; keys, encoder and touch with the script's table handlers; and the
// pen-gesture recogniser that shares the touch path.
#pragma once
#include <cstdint>

#include "model/terminal_memory.h"
#include "model/terminal_script_types.h"

struct SysMessage;
struct ScriptContext;
struct ScriptSymbol;
struct ScriptTypeDesc;
struct ScriptTypeComponent;

constexpr uint32_t TABLE_TAG = 0x5461626C;  // "Tabl"
constexpr int TABLE_MAX_COLUMNS = 10;
constexpr int TABLE_NAME_SIZE = 41;
constexpr int TABLE_TITLE_SIZE = 44;         // 40 characters kept
constexpr int TABLE_HANDLER_SLOTS = 31;      // event kinds 0..30

// Data source kinds.
enum : int32_t { TDS_NONE = 0, TDS_VARIABLE = 2048, TDS_FUNCTION = 0x8000, TDS_CONSTANT = 0x10000 };
// Redraw flag bits; -1 redraws everything.
enum : int32_t { TRD_CELLS = 1, TRD_SELECTION = 2, TRD_BACKGROUND = 4, TRD_ALL = -1 };
// Selection mode bits.
enum : int32_t { TSM_CELL = 1, TSM_ROW = 2, TSM_COLUMN = 4 };
// Fixed row and column modes.
enum : int32_t { TFIX_NONE = 0, TFIX_TITLES = 1, TFIX_USER_DATA = 2 };

// One scroll bar of a table. The window's ScrollBarInfo, its callback and the
// pointer back to the table live in the window-slot pool of the table module
// (native pointers have no place in a record scripts see).
struct TableScrollBar {
  int32_t style;       // bar style of the window (0x10100000 horizontal, 0x10200000 vertical)
  int32_t position, range, page;
  int32_t slot;        // window slot + 1 of the bar's window, 0 none
  uint8_t reserved[276];
};
static_assert(sizeof(TableScrollBar) == 296);

// The value of a tTable variable (1,796 bytes in the terminal's memory; address
// fields are 32-bit terminal addresses).
struct TableElement {
  uint32_t tag;
  int32_t dataSourceKind;
  TAddr dataSource;            // the script symbol or variable
  TAddr geometry;              // the line's xp, yp, wp, hp when they live in terminal memory, else 0
  int32_t redraw;
  int32_t drawColours[3];      // RGB565 text, background, second background (0x400000FF none)
  int32_t x, y, width, height;
  uint32_t dataColours[3];     // dfc, dbc, dbg
  uint32_t gridColour;         // glc
  uint32_t titleColours[3];    // tfc, tbc, tbg
  uint32_t selectColours[3];   // sfc, sbc, sbg
  int32_t borderStyle;
  int32_t lineWidth;
  int32_t scrollbars;          // 1 horizontal, 2 vertical, 3 both
  int32_t scrollbarWidth;
  int32_t fixedRow, fixedColumn;
  int32_t firstColumn, firstRow;
  int32_t rowCount, colCount;
  int32_t selRow, selColumn;
  int32_t selMode;
  int32_t fixedRowHeight, dataRowHeight;
  int32_t defaultColWidth;
  int32_t colWidths[TABLE_MAX_COLUMNS];
  char titles[TABLE_MAX_COLUMNS][TABLE_TITLE_SIZE];
  char name[TABLE_NAME_SIZE];
  char dataSourceName[TABLE_NAME_SIZE];
  char handlerNames[6][TABLE_NAME_SIZE];  // OnTableClick, OnSelectCell, OnTableScroll, OnGetCellText, OnGetEditText, OnSetEditText
  int32_t checksum;
  // layout
  int32_t computedWidths[TABLE_MAX_COLUMNS];
  int32_t vbarShown, hbarShown;
  int32_t cellWidth, cellHeight;
  int32_t visibleRows, visibleColumns;
  int32_t innerLeft, innerTop, innerRight, innerBottom;
  int32_t focus, editing;
  int32_t penRow, penColumn, clickState;
  int32_t line;                // the display line that drew the table last, -1 none
  TableScrollBar hbar, vbar;
  TAddr handlers[TABLE_HANDLER_SLOTS];
  ScriptValue result;          // the string a cell-text handler returned
  int32_t owner;               // the owning script variable, -99999 none
};
static_assert(sizeof(TableElement) == 1796, "a tTable value is 1,796 bytes");

// Handler name slots in the record.
enum : int { THN_CLICK = 0, THN_SELECT = 1, THN_SCROLL = 2, THN_CELL_TEXT = 3, THN_GET_EDIT = 4, THN_SET_EDIT = 5 };

// ---- record, definition keys and cells (disp_table.cpp) ----
void TABLE_Init(TableElement* table, int16_t* geometry);
// Parses "key=value" pairs behind the name (a cursor of its own); with apply 0
// they are checked and skipped. 1 when any key was accepted.
int TABLE_ParseArgs(const char** cursor, TableElement* table, int apply);
// 1 accepted, 0 unknown key or bad value, 34 when "=" is missing.
int TABLE_ParseKey(const char** cursor, TableElement* table, int apply);
// "\table(" with the short keys; 1, or 0 for a buffer below 80 bytes.
int TABLE_WriteDefinition(const TableElement* table, char* buffer, int size);
const char* TABLE_FixedRowModeName(int mode);
const char* TABLE_FixedColumnModeName(int mode);
// Selection modes: 0 "smOff", 1 "smCell", 2 "smRow", 4 "smColumn".
const char* SelectionModeToName(int mode);
int SelectionModeFromName(const char* text);
// 1 when the symbol is a function that can feed a table: it returns a value and
// takes more than one argument, the first two of type int.
int TABLE_IsDataSourceFunction(const ScriptSymbol* s);
void TABLE_ResolveDataSource(TableElement* table);
// The text of a cell (one static buffer of 255 characters); encoding receives
// the text's encoding. fromHandler: ask OnGetCellText first when it is bound.
const char* TABLE_GetCellText(TableElement* table, int row, int column, int* encoding, int fromHandler);
// Byte sum of the definition fields (x through the handler names).
int32_t TABLE_DefinitionChecksum(const TableElement* table);
// The tTable variable of that name, null when there is none.
TableElement* TABLE_FindScriptTable(const char* name);
// The spare record of table lines that name no tTable variable (terminal memory).
TableElement* TABLE_SpareRecord();

// ---- layout, scroll bars and drawing (disp_table_draw.cpp) ----
void TABLE_InitMetrics(TableElement* table);
void TABLE_LayoutColumns(TableElement* table);
void TABLE_LayoutRows(TableElement* table);
int TABLE_ColumnX(const TableElement* table, int n);
int TABLE_RowY(const TableElement* table, int n);
// Selectable rows and columns.
void TABLE_RowRange(const TableElement* table, int* first, int* last);
void TABLE_ColumnRange(const TableElement* table, int* first, int* last);
void TABLE_UpdateScrollBars(TableElement* table);
// Redraw everything and mark the line.
void TABLE_Invalidate(TableElement* table);
// line: the display line (-1 none).
void TABLE_Draw(int line, TableElement* table);
// Scroll bar windows of the tables back to none (page left, tests).
void TABLE_ResetScrollBars();

// ---- keys, touch, handlers and gestures (disp_table_input.cpp) ----
int TABLE_TouchEvent(int line, const SysMessage* message);
int TABLE_HandleEvent(TableElement* table, int line, const SysMessage* message);
int TABLE_HitTest(const TableElement* table, int x, int y, int* column, int* row);
int TABLE_SelectCell(TableElement* table, int row, int column, int flags);
int TABLE_MoveRow(TableElement* table, int n);
int TABLE_MoveColumn(TableElement* table, int n);
void TABLE_ScrollIntoView(TableElement* table);
void TABLE_BindHandlers(TableElement* table);
int TABLE_BindHandler(TableElement* table, const char* name, int kind);
// Calls a bound handler with (table, row, column[, text]); size above 1 asks for
// the text the handler leaves in the result value (copied into text, its
// encoding bits into *encoding).
int32_t TABLE_CallHandler(TableElement* table, int kind, int row, uint32_t* encoding, int size, char* text,
                          int column);

// The gesture trace of the pen: up to 200 points, in the 10 ms ticks of the messages.
constexpr int GESTURE_MAX_POINTS = 200;
struct GestureTrace {
  int32_t x[GESTURE_MAX_POINTS], y[GESTURE_MAX_POINTS];
  int32_t count;
  int32_t minX, maxX, minY, maxY;
  uint32_t downTime, lastTime, upTime;
};
extern GestureTrace DISP_Gesture;
// Pen down, move and up: the gesture code at pen-up, else 0.
uint32_t DISP_RecordPenGesture(const SysMessage* message);
uint32_t DISP_ClassifyGesture();

void TABLE_ResetModule();
