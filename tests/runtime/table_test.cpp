// Tables on a running terminal: cells from script arrays and handlers, keys and
// pen messages through the message queue, the script's table handlers, and the
// pen-gesture codes on the same touch path.
#include <cstring>
#include <string>
#include <vector>

#include "python_lines.h"
#include "appl_fixture.h"
#include "devices/gui.h"
#include "display/disp_edit.h"
#include "display/disp_line.h"
#include "display/disp_table.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"

namespace {

constexpr const char* kScript =
    "var\n"
    "int grid[3][4];\n"
    "float reals[2][2];\n"
    "string texts[2][2];\n"
    "word words[2][2];\n"
    "tTable tab;\n"
    "int clicks, selects, texts_asked, lastRow, lastCol, takeOver, flags, k;\n"
    "endvar\n"
    "func OnClick(tTable *t, int r, int c)\n"
    "clicks = clicks + 1\n"
    "lastRow = r\n"
    "lastCol = c\n"
    "return 1\n"
    "endfunc\n"
    "func OnSelect(tTable *t, int r, int c)\n"
    "selects = selects + 1\n"
    "return takeOver\n"
    "endfunc\n"
    "func Source(int r, int c)\n"
    "return r * 10 + c\n"
    "endfunc\n"
    "func Cell(tTable *t, int r, int c, string *s)\n"
    "texts_asked = texts_asked + 1\n"
    "if r == 1 then\n"
    "s = \"row one\"\n"
    "return 1\n"
    "endif\n"
    "return 0\n"
    "endfunc\n"
    "grid[0][1] = 7\n"
    "grid[2][3] = -12\n"
    "reals[1][0] = 3.14159\n"
    "reals[0][1] = -2.5e6\n"
    "texts[1][1] = \"hello\"\n"
    "for k = 1 to 30\n"
    "texts[0][1] = texts[0][1] + \"0123456789\"\n"
    "next k\n"
    "words[1][1] = 65535\n"
    "tab.RedrawFlags = 6\n"
    "flags = tab.RedrawFlags\n"
    "end_script\n";

class TableTest : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    Page_Header& h = OnePageWithWindows("Table").hdr;
    h.dw = 320, h.dh = 240;
    h.fc = h.fn = 7;
  }
  static EEP_DisplDef& TableLine(int n, const char* text, int x, int y, int w, int h) {
    EEP_Command& c = eep_pages[0].cmd[n];
    std::memset(&c, 0, sizeof c);
    c.kind = CMD_DISPLAY_LINE;
    EEP_DisplDef& d = c.def.displ;
    d.xp = int16_t(x), d.yp = int16_t(y), d.wp = int16_t(w), d.hp = int16_t(h);
    d.fn = 5;
    d.fc = d.bc = d.b2 = 0x400000FF;
    d.zx = d.zy = 16;
    d.ba = 10;
    d.fl = 0x08;  // selectable by touch: the pen reaches it
    StrCopyBounded(d.fs, text, sizeof d.fs);
    return d;
  }
  // The script, its main flow run to the end (the arrays filled), and the page entered.
  static void Start(const char* definition) {
    CompileScript(kScript);
    ScriptContext* ctx = Script_HostContext();
    ctx->running = 1;
    ctx->run.handlersEnabled = 1;
    APPL_RunScriptMain(8000);
    TableLine(0, definition, 0, 0, 320, 200);
    ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
    ASSERT_NE(Tab(), nullptr);
  }
  static TableElement* Tab() { return TABLE_FindScriptTable("tab"); }
  static void Post(int type, int a, int b) {
    MSG_Post(MSG_ORIGIN_KEYS, type, a, b);
    APPL_ProcessMessages(1);
  }
  // The centre of a cell of the visible rows and columns.
  static void CellCentre(int j, int k, int* x, int* y) {
    const TableElement* t = Tab();
    *x = (TABLE_ColumnX(t, k) + TABLE_ColumnX(t, k + 1)) / 2;
    *y = (TABLE_RowY(t, j) + TABLE_RowY(t, j + 1)) / 2;
  }
};

TEST_F(TableTest, CellsComeFromTheArrayByElementType) {
  Start("\\table(tab,ds=grid,rc=3,cc=4,lw=1)");
  TableElement* t = Tab();
  EXPECT_EQ(ScriptInt("flags"), 6);  // the script reads and writes RedrawFlags
  int32_t index = -1;
  Script_FindVariable(Script_HostContext(), 0, "tab", &index);
  EXPECT_EQ(t->owner, index);  // the record belongs to its variable
  EXPECT_EQ(t->dataSourceKind, TDS_VARIABLE);
  int enc = 0;
  EXPECT_STREQ(TABLE_GetCellText(t, 0, 1, &enc, 0), "7");
  EXPECT_STREQ(TABLE_GetCellText(t, 2, 3, &enc, 0), "-12");
  EXPECT_STREQ(TABLE_GetCellText(t, 3, 0, &enc, 0), "can't access array");
  EXPECT_STREQ(TABLE_GetCellText(t, -1, 0, &enc, 0), "");
  struct Case {
    const char* source;
    int row, column;
    const char* text;
  };
  for (const Case& c : {Case{"words", 1, 1, "65535"}, Case{"texts", 1, 1, "hello"}, Case{"texts", 0, 0, ""},
                        Case{"clicks", 0, 0, "can't access array"}, Case{"OnClick", 0, 0, ""},
                        Case{"nosuch", 0, 0, ""}}) {
    StrCopyBounded(t->dataSourceName, c.source, sizeof t->dataSourceName);
    TABLE_ResolveDataSource(t);
    EXPECT_STREQ(TABLE_GetCellText(t, c.row, c.column, &enc, 0), c.text) << c.source;
  }
  // a function of two ints resolves as a function source; one of other arguments does not
  for (const char* name : {"Source", "OnClick"}) {
    StrCopyBounded(t->dataSourceName, name, sizeof t->dataSourceName);
    TABLE_ResolveDataSource(t);
    EXPECT_EQ(t->dataSourceKind, std::strcmp(name, "Source") == 0 ? TDS_FUNCTION : TDS_NONE) << name;
  }
  // a text of 300 characters shows its first 255
  StrCopyBounded(t->dataSourceName, "texts", sizeof t->dataSourceName);
  TABLE_ResolveDataSource(t);
  const std::string cell = TABLE_GetCellText(t, 0, 1, &enc, 0);
  EXPECT_EQ(cell.size(), 255u);
  EXPECT_EQ(cell.substr(0, 12), "012345678901");
  // a float cell is printf's "%f" of the float32, as Python writes it
  StrCopyBounded(t->dataSourceName, "reals", sizeof t->dataSourceName);
  TABLE_ResolveDataSource(t);
  const std::vector<std::string> expected = PythonScriptLines("tests/runtime/float32_text.py", "3.14159 -2.5e6 0");
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(TABLE_GetCellText(t, 1, 0, &enc, 0), expected[0]);
  EXPECT_EQ(TABLE_GetCellText(t, 0, 1, &enc, 0), expected[1]);
  EXPECT_EQ(TABLE_GetCellText(t, 0, 0, &enc, 0), expected[2]);
}

TEST_F(TableTest, TheCellTextHandlerSpeaksForTheRowsItAnswers) {
  Start("\\table(tab,ds=grid,rc=3,cc=4,ogc=Cell)");
  TableElement* t = Tab();
  ASSERT_NE(t->handlers[EVK_GET_CELL_TEXT], 0u);
  EXPECT_GT(ScriptInt("texts_asked"), 0);  // the page drew the cells through it
  int enc = 0;
  EXPECT_STREQ(TABLE_GetCellText(t, 1, 2, &enc, 1), "row one");
  EXPECT_STREQ(TABLE_GetCellText(t, 0, 1, &enc, 1), "7");  // the handler declined
  // a handler name whose function does not fit the event is not bound
  StrCopyBounded(t->handlerNames[THN_CELL_TEXT], "OnClick", TABLE_NAME_SIZE);
  TABLE_BindHandlers(t);
  EXPECT_EQ(t->handlers[EVK_GET_CELL_TEXT], 0u);
}

TEST_F(TableTest, KeysMoveTheSelectionAndEnterClicks) {
  Start("\\table(tab,ds=grid,rc=3,cc=4,sm=smCell,otc=OnClick,osc=OnSelect)");
  TableElement* t = Tab();
  ASSERT_EQ(DISP_SelectLine(0), 1);
  EXPECT_EQ(t->focus, 1);
  struct Step {
    int key, row, column, clicks;
  };
  // right along row 0, over the end into row 1, down to the last row, then the edges
  for (const Step& s : {Step{77, 0, 1, 0}, Step{77, 0, 2, 0}, Step{77, 0, 3, 0}, Step{77, 1, 0, 0},
                        Step{80, 2, 0, 0}, Step{80, 2, 0, 0}, Step{75, 1, 3, 0}, Step{13, 1, 3, 1}}) {
    Post(MSG_KEY_DOWN, s.key, 0);
    EXPECT_EQ(t->selRow, s.row) << s.key;
    EXPECT_EQ(t->selColumn, s.column) << s.key;
    EXPECT_EQ(ScriptInt("clicks"), s.clicks) << s.key;
  }
  EXPECT_EQ(ScriptInt("lastRow"), 1);
  EXPECT_EQ(ScriptInt("lastCol"), 3);
  EXPECT_EQ(ScriptInt("selects"), 6);  // the move against the last row selects nothing
  // keyRight on the last cell of the last row does nothing
  t->selRow = 2, t->selColumn = 3;
  EXPECT_EQ(TABLE_MoveColumn(t, 1), 0);
  EXPECT_EQ(t->selRow, 2);
  // a handler that takes the selection over keeps the old one, yet reports a change
  Script_SetInt(&Script_FindVariable(Script_HostContext(), 0, "takeOver")->value, 1);
  EXPECT_EQ(TABLE_SelectCell(t, 0, 0, 1), 1);
  EXPECT_EQ(t->selRow, 2);
  EXPECT_EQ(t->selColumn, 3);
  // the encoder moves along the columns
  Script_SetInt(&Script_FindVariable(Script_HostContext(), 0, "takeOver")->value, 0);
  t->selRow = 0, t->selColumn = 0;
  Post(MSG_ENCODER_TURN, 2, 0);
  EXPECT_EQ(t->selColumn, 2);
}

TEST_F(TableTest, EnterOnTheTitleRowDoesNotClick) {
  Start("\\table(tab,ds=grid,rc=3,cc=4,fr=\"show column tiles\",otc=OnClick)");
  TableElement* t = Tab();
  EXPECT_EQ(t->fixedRow, TFIX_TITLES);
  ASSERT_EQ(DISP_SelectLine(0), 1);
  t->selRow = -1;
  Post(MSG_KEY_DOWN, 13, 0);
  EXPECT_EQ(ScriptInt("clicks"), 0);
  t->selRow = 0;
  Post(MSG_KEY_DOWN, 13, 0);
  EXPECT_EQ(ScriptInt("clicks"), 1);
}

TEST_F(TableTest, PenClicksACellAndADragMovesTheSelectionWithoutAClick) {
  Start("\\table(tab,ds=grid,rc=3,cc=4,otc=OnClick)");
  TableElement* t = Tab();
  int x = 0, y = 0;
  CellCentre(1, 2, &x, &y);
  Post(MSG_PEN_DOWN, x, y);
  EXPECT_EQ(DISP_Page.edit_line, 0);  // the table's line got selected
  EXPECT_EQ(t->selRow, 1);
  EXPECT_EQ(t->selColumn, 2);
  Post(MSG_PEN_UP, x, y);
  EXPECT_EQ(ScriptInt("clicks"), 1);
  EXPECT_EQ(ScriptInt("lastRow"), 1);
  EXPECT_EQ(ScriptInt("lastCol"), 2);
  EXPECT_EQ(t->clickState, 0);
  // down on (2, 2), moved to (2, 3) and up there: no click, the selection follows
  int x2 = 0, y2 = 0;
  CellCentre(2, 2, &x, &y);
  CellCentre(2, 3, &x2, &y2);
  Post(MSG_PEN_DOWN, x, y);
  Post(MSG_PEN_MOVE, x2, y2);
  Post(MSG_PEN_UP, x2, y2);
  EXPECT_EQ(ScriptInt("clicks"), 1);
  EXPECT_EQ(t->selRow, 2);
  EXPECT_EQ(t->selColumn, 3);
  // outside the cells the table takes nothing
  int column = 0, row = 0;
  EXPECT_EQ(TABLE_HitTest(t, t->innerLeft, y, &column, &row), 0);
  EXPECT_EQ(column, -1);
}

// ---- gestures ----

struct Stroke {
  std::vector<std::pair<int, int>> points;
  uint32_t duration = 50;  // ticks of 10 ms
};

uint32_t Classify(const Stroke& s) {
  SysMessage m{};
  uint32_t result = 0;
  const size_t n = s.points.size();
  for (size_t i = 0; i < n; ++i) {
    m.type = i == 0 ? 272 : 304;
    m.time_stamp = uint32_t(i * 3);
    m.param1 = s.points[i].first;
    m.param2 = s.points[i].second;
    DISP_RecordPenGesture(&m);
  }
  m.type = 288;
  m.time_stamp = s.duration;
  result = DISP_RecordPenGesture(&m);
  return result;
}

Stroke Line(int x1, int y1, int x2, int y2, int steps) {
  Stroke s;
  for (int i = 0; i <= steps; ++i) s.points.push_back({x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps});
  return s;
}

TEST(Gestures, StrokesGiveTheirGridCodes) {
  EXPECT_EQ(Classify(Line(0, 0, 99, 99, 10)), 0x159u);      // top left to bottom right
  EXPECT_EQ(Classify(Line(0, 0, 99, 3, 10)), 0x123u);       // 100 x 4: the row stays 0
  EXPECT_EQ(Classify(Line(50, 0, 50, 99, 10)), 0x147u);     // straight down: one column
  Stroke slow = Line(0, 0, 99, 99, 10);
  slow.duration = 500;                                       // five seconds
  EXPECT_EQ(Classify(slow), 0u);
  EXPECT_EQ(Classify(Line(0, 0, 30, 30, 10)), 0u);          // w + h below 80
  Stroke dot;
  dot.points = {{10, 10}};
  EXPECT_EQ(Classify(dot), 0u);
  // moving on after 200 points drops the trace
  EXPECT_EQ(Classify(Line(0, 0, 99, 99, 200)), 0u);
}

TEST(Gestures, ALongZigzagWrapsTheCodeAsUnsigned) {
  // 20 cell changes between the top-left and the bottom-right cell
  Stroke s;
  for (int i = 0; i < 20; ++i) s.points.push_back(i % 2 ? std::pair{99, 99} : std::pair{0, 0});
  uint32_t expected = 0;
  for (int i = 0; i < 20; ++i) expected = expected * 16u + (i % 2 ? 9u : 1u);
  EXPECT_EQ(Classify(s), expected);
}

}  // namespace
