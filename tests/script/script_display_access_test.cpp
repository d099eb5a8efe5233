// Display elements, page properties, display variables and the page diagram
// as scripts reach them (opcode 0xD9), on a fixture page of the running terminal.
#include <cmath>
#include <string>

#include "display/lcd/color_tables.h"
#include "display/disp_colors.h"
#include "display/disp_diagram.h"
#include "display/disp_state.h"
#include "display/disp_text_panel.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp/interp_eval.h"
#include "script_lib_fixture.h"

namespace {

class DisplayAccessTest : public ScriptLibrariesTest {
 protected:
  void SetUp() override {
    ScriptLibrariesTest::SetUp();
    Line(0, "Title", "", "\\panel");
    Line(2, "Gauge", "7", "speed %5d");
    // These overrides must follow Line(), which sets plain colours and a zoom of 16 in both
    // directions.
    eep_pages[0].cmd[2].def.displ.fc = DCOL_TRANSPARENT;
    // The high nibble of a zoom byte is the integer part and the low nibble counts sixteenths:
    // 0x18 is 1 + 8/16.
    eep_pages[0].cmd[2].def.displ.zx = 0x18;  // 1.5
    eep_pages[0].cmd[2].def.displ.zy = 0x30;  // 3
    Line(3, "NoId", "", "plain");
    EEP_Command& command = eep_pages[0].cmd[5];  // a command line, no element
    command.kind = CMD_COMMAND_LINE;
    StrCopyBounded(command.na, "Cmd", sizeof command.na);
    StrCopyBounded(command.def.cmdline.cm, "goto 1", sizeof command.def.cmdline.cm);
    // The page is entered after its lines are complete; later changes to eep_pages would not be
    // what the scripts see.
    ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
    // Clears any marks left by entering the page, so that the tests count just those a script
    // causes.
    for (uint8_t& mark : DISP_LineRedrawMark) mark = 0;
  }
  static void Line(int n, const char* name, const char* id, const char* text) {
    EEP_Command& c = eep_pages[0].cmd[n];
    c.kind = CMD_DISPLAY_LINE;
    StrCopyBounded(c.na, name, sizeof c.na);
    EEP_DisplDef& d = c.def.displ;
    d.xp = int16_t(10 * n), d.yp = int16_t(20 * n), d.wp = 100, d.hp = 18;
    d.fn = 5;
    d.fc = 0, d.bc = 15, d.b2 = 3;
    d.zx = d.zy = 16;
    d.ba = 10;
    StrCopyBounded(d.id, id, sizeof d.id);
    StrCopyBounded(d.fs, text, sizeof d.fs);
  }
  static int LinesMarked() {
    int n = 0;
    for (uint8_t mark : DISP_LineRedrawMark) n += mark != 0;
    return n;
  }
};

// An element can be chosen by line number, by name or by control ID, the latter as number or text.
// A selection that hits no element reads as 0 or an empty text and does not stop the script.
TEST_F(DisplayAccessTest, ElementsByLineNameAndControlId) {
  ASSERT_EQ(Run("var\nint x, y, w, zo, vi, nr, id, sf, cmdx, none, noid, base, fn;\ntColor fc, bc;\n"
                "string na, fs, byname;\nendvar\n"
                "x = display.elem[2].xp\ny = display.elem[\"Gauge\"].yp\nw = display.elem_by_id[7].wp\n"
                "na = display.elem_by_id[\"7\"].na\nfs = display.elem[2].fs\nzo = display.elem[2].zo\n"
                "fc = display.elem[2].fc\nbc = display.elem[2].bc\nvi = display.elem[2].vi\n"
                "nr = display.elem[\"Gauge\"].nr\nid = display.elem[2].id\nsf = display.elem[2].sf\n"
                "cmdx = display.elem[5].xp\nnone = display.elem_by_id[0].xp\nnoid = display.elem_by_id[\"\"].xp\n"
                "byname = display.elem[\"Cmd\"].na\nbase = display.elem[-1].ba\nfn = display.elem[100].fn\n"
                "end_script\n"),
            0)
      << Script_HostContext()->errorText;
  EXPECT_EQ(Global("x"), 20);
  EXPECT_EQ(Global("y"), 40);
  EXPECT_EQ(Global("w"), 100);
  EXPECT_EQ(Text("na"), "Gauge");
  EXPECT_EQ(Text("fs"), "speed %5d");
  // The zoom is packed with the vertical integer part in the high nibble and the horizontal one in
  // the low nibble. 0x30 gives 3 and 0x18 gives 1, so the half of 1.5 is lost.
  EXPECT_EQ(Global("zo"), 0x31) << "vertical 3, horizontal 1";
  // The transparent code has no colour value and is passed through as it is, while colour number
  // 15 below is translated through the table of standard colours.
  EXPECT_EQ(uint32_t(Global("fc")), DCOL_TRANSPARENT);
  EXPECT_EQ(Global("bc"), DISP_StandardColors[15]);
  EXPECT_EQ(Global("vi"), 1) << "set when the page was entered";
  EXPECT_EQ(Global("nr"), 2);
  EXPECT_EQ(Global("id"), 7);
  EXPECT_EQ(Global("sf"), 0);
  EXPECT_EQ(Global("cmdx"), 0) << "a command line is no element";
  EXPECT_EQ(Global("none"), 0) << "control ID 0 never matches";
  EXPECT_EQ(Global("noid"), 0) << "an empty ID text never matches";
  EXPECT_EQ(Text("byname"), "");
  // Lines -1 and 100 do not exist. Real lines have ba 10 and fn 5, so the zeros prove that no
  // neighbouring line was read.
  EXPECT_EQ(Global("base"), 0);
  EXPECT_EQ(Global("fn"), 0);
  EXPECT_EQ(LinesMarked(), 0) << "reads mark nothing";
}

TEST_F(DisplayAccessTest, AssignmentsStoreConvertedValuesAndMarkOnlyChanges) {
  // The text for fs passes two levels of escaping: four backslashes here are two in the script and
  // one in the stored text.
  ASSERT_EQ(Run("display.elem[2].zo := 0x21\ndisplay.elem[2].fc := clRed\ndisplay.elem[\"Gauge\"].xp := 70000\n"
                "display.elem_by_id[7].na := \"Renamed\"\ndisplay.elem[3].fs := \"\\\\btn(x)\"\n"
                "display.elem[5].xp := 99\ndisplay.elem[3].nr := 42\ndisplay.elem[3].qq := 1\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  const EEP_DisplDef& d2 = display_page.line[2].cmd.def.displ;
  // The reverse of reading zo: 0x21 splits into vertical 2 and horizontal 1, each moved to the
  // high nibble of its own byte. The old fraction 8/16 of zx must not survive.
  EXPECT_EQ(d2.zx, 0x10);
  EXPECT_EQ(d2.zy, 0x20) << "integer parts from the nibbles, fractions cleared";
  EXPECT_EQ(d2.fc, DISP_RGB565ToColorCode(0xF800)) << "red's colour code";
  // Coordinates have 16 bits, so 70000 wraps to 70000 - 65536 = 4464 without an error.
  EXPECT_EQ(d2.xp, int16_t(70000 & 0xFFFF));
  EXPECT_STREQ(display_page.line[2].cmd.na, "Renamed");
  EXPECT_STREQ(display_page.line[3].cmd.def.displ.fs, "\\btn(x)");
  EXPECT_EQ(display_page.line[5].cmd.def.cmdline.cm[0], 'g') << "a command line is not written";
  // The line number cannot be assigned, and neither this nor the unknown member qq raises an
  // error; both assignments are dropped.
  EXPECT_EQ(display_page.line[3].cmd.def.displ.line_nr, 3);
  EXPECT_EQ(DISP_LineRedrawMark[2], 1);
  EXPECT_EQ(DISP_LineRedrawMark[3], 1);
  EXPECT_EQ(LinesMarked(), 2);

  // The same values again: nothing changes, nothing is marked.
  for (uint8_t& mark : DISP_LineRedrawMark) mark = 0;
  DISP_TextPanels[0].full_redraw = 0;
  // Values are compared after conversion: the panel's bc is already 15, the code that clLtGray
  // converts to, so this assignment counts as no change either.
  ASSERT_EQ(Run("display.elem[2].fc := clRed\ndisplay.elem[2].zo := 0x21\ndisplay.elem[0].bc := clLtGray\n"
                "end_script\n"),
            0);
  EXPECT_EQ(LinesMarked(), 0);
  EXPECT_EQ(DISP_TextPanels[0].full_redraw, 0);
  // A changed panel line marks its panel too.
  ASSERT_EQ(Run("display.elem[0].bc := clBlack\nend_script\n"), 0);
  EXPECT_EQ(DISP_LineRedrawMark[0], 1);
  // The panel keeps its own redraw flag besides the line's mark, and both have to be set for the
  // new background.
  EXPECT_EQ(DISP_TextPanels[0].full_redraw, 1);
}

TEST_F(DisplayAccessTest, OverlongElementNamesAreLoggedTwentyTimesPerScriptRun) {
  // Reading the log also empties it. This first call discards what the set-up wrote.
  LogLines();
  // The name has 21 letters, one more than allowed, and is looked up 25 times to exceed the limit
  // of 20 messages.
  std::string source = "var\nint i, x;\nendvar\nfor i = 1 to 25\nx = display.elem[\"ABCDEFGHIJKLMNOPQRSTU\"].xp\n"
                       "next\nend_script\n";
  ASSERT_EQ(Run(source.c_str()), 0) << Script_HostContext()->errorText;
  // An overlong name finds nothing; it is not cut to 20 characters and then looked up.
  EXPECT_EQ(Global("x"), 0);
  int warnings = 0;
  for (const std::string& line : LogLines())
    warnings += line.find("Script: Display element name \"ABCDEFGHIJKLMNOPQRSTU\" is too long (max. 20 chars)") !=
                std::string::npos;
  EXPECT_EQ(warnings, 20);
  // The twenty messages are used up, so without this reset the next script's warning would be
  // suppressed and the log would stay empty.
  ScriptDisp_ResetNameWarnings();
  ASSERT_EQ(Run("var\nint x;\nendvar\nx = display.elem[\"ABCDEFGHIJKLMNOPQRSTUVWXYZ\"].xp\nend_script\n"), 0);
  EXPECT_EQ(LogLines().size(), 1u);
}

// Pages count from 0 and the fixture has two, so index 2 is the first illegal one.
TEST_F(DisplayAccessTest, PagePropertiesAndDisplayVariablesByName) {
  ASSERT_EQ(Run("var\nstring a, b;\nendvar\na = display.page[1].name\nb = display.page[0].name\nend_script\n"), 0);
  EXPECT_EQ(Text("a"), "Second");
  EXPECT_EQ(Text("b"), "Main");
  struct {
    const char* source;
    int error;
  } errors[] = {
      {"var\nstring a;\nendvar\na = display.page[2].name\nend_script\n", IE_ILLEGAL_INDEX},
      {"var\nstring a;\nendvar\na = display.page[0].title\nend_script\n", IE_UNKNOWN_COMPONENT},
      {"display.page[0].name = \"x\"\nend_script\n", IE_READ_ONLY},
      {"display.k = 5\nend_script\n", IE_READ_ONLY},
  };
  // All of these compile and fail while running. The last case shows that an interpreter variable
  // can be read through display but not assigned.
  for (const auto& e : errors) EXPECT_EQ(Run(e.source), e.error) << e.source;

  // display.<lower-case name>: the display interpreter evaluates it when the script runs
  Interp_LetterVars['k' - 'a'] = 33;
  ASSERT_EQ(Run("var\nint k;\nendvar\nk = display.k\nend_script\n"), 0) << Script_HostContext()->errorText;
  EXPECT_EQ(Global("k"), 33);
  EXPECT_NE(Run("var\nint k;\nendvar\nk = display.nosuchname\nend_script\n"), 0);

  // A defined display variable, in contrast to the interpreter's letters, can be written by
  // scripts. The definition must exist before the script is compiled and run.
  TestAppl_DefineVariable("Speed", 3);
  EEP_VarDef& def = APPL_VarDefs()[3];
  def.SDO_Data_Type = 4;
  def.AccessRights = 2;
  ASSERT_EQ(Run("var\nint v, f;\nendvar\ndisplay.Speed = 42\nv = display.Speed\nf = display.Speed.fl\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  // The assignment has to arrive in the variable's own entry, 3, and not just in something the
  // script reads back.
  EXPECT_EQ(APPL_VarValues()[3].scaled_int, 42);
  EXPECT_EQ(Global("v"), 42);
}

// DISP_Diagram and the interpreter's array outlive a test, so the set-up gives every field that
// the tests compare a known value.
class DiagramAccessTest : public DisplayAccessTest {
 protected:
  void SetUp() override {
    DisplayAccessTest::SetUp();
    DiagramElement& d = DISP_Diagram;
    // Left, top, right and bottom: the plot is 200 pixels wide and 100 high.
    d.scales[DIA_SC_PLOT].rect = {10, 20, 210, 120};
    d.time_per_pixel = 0.5f;
    d.h_zoom = 2.0f;
    d.h_offset = 0.0f;
    for (int s = 0; s < DIA_SCALES; ++s) d.scales[s].def_min = d.scales[s].view_min = 0.0f, d.scales[s].locked = 0;
    d.view_modified = 0;
    d.redraw_all = d.polyline_redraw = d.polylines_enabled = 0;
    // The -1 is the array number of a polygon that has no points assigned; a refused draw must
    // leave it so.
    for (DiagramPolyline& p : d.polylines) p = DiagramPolyline{0, 1, 0, 0, -1, 0, 0, ""};
    // Shrinks the point store to a single cell, so a draw has to enlarge it before it can store
    // anything.
    Array_Dimension(Array_InterpArray(), 1, 1, 1);
  }
};

TEST_F(DiagramAccessTest, MembersReadAndAssign) {
  ASSERT_EQ(Run("var\nfloat span, s0, zf, chmax;\nint w, h, rd, cleared, rn;\nendvar\n"
                "span = display.dia.timespan_sec\nw = display.dia.width_pixels\nh = display.dia.height_pixels\n"
                "display.dia.scale[0].min := 5\ns0 = display.dia.scale[0].min\n"
                "display.dia.horz_zoom_factor := 0.001\nzf = display.dia.horz_zoom_factor\n"
                "display.dia.ch[3].max := 123.0\nchmax = display.dia.ch[3].max\ndisplay.dia.ch[12].max := 1\n"
                "display.dia.scale[2].min := -4\ndisplay.dia.width_pixels := 7\ndisplay.dia.ready := 5\n"
                "rd = display.dia.ready\ndisplay.dia.clear()\ncleared = display.dia.ready\ndisplay.dia.run := 0\n"
                "rn = display.dia.run\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  // Zoom 2 halves the 0.5 seconds per pixel to 0.25, and 200 pixels then span 50 seconds.
  EXPECT_FLOAT_EQ(float(Real("span")), 0.25f * 200);
  EXPECT_EQ(Global("w"), 200);
  EXPECT_EQ(Global("h"), 100);
  EXPECT_EQ(Real("s0"), 0.0) << "scale 0 is not reachable";
  EXPECT_EQ(DISP_Diagram.scales[0].def_min, 0.0f);
  // 0.001 is raised to the smallest zoom factor, 0.01.
  EXPECT_FLOAT_EQ(float(Real("zf")), 0.01f);
  EXPECT_EQ(Real("chmax"), 123.0);
  EXPECT_EQ(DIA_Channels[3].flags & 1, 1) << "locked";
  // Assigning a limit changes both the definition and the current view, and locks the scale. Bit 0
  // of locked carries that, as bit 0 of flags does for a channel.
  EXPECT_EQ(DISP_Diagram.scales[2].def_min, -4.0f);
  EXPECT_EQ(DISP_Diagram.scales[2].view_min, -4.0f);
  EXPECT_EQ(DISP_Diagram.scales[2].locked & 1, 1);
  EXPECT_EQ(DISP_Diagram.redraw_all, 1);
  EXPECT_EQ(Global("rd"), 1) << "any non-zero value stores 1";
  EXPECT_EQ(Global("cleared"), 0) << "clearing the plot resets ready";
  EXPECT_EQ(Global("rn"), 0);
  // Neither the assignments nor clear() used as a statement may leave a value on the script's
  // stack.
  EXPECT_EQ(Script_HostContext()->depth, 0u);

  // Unix time: the view time as seconds, and back.
  DISP_Diagram.running = 1;
  // The time needs a double throughout: near 1700000000 a float moves in steps of 128 seconds, far
  // beyond the tolerance checked below.
  ASSERT_EQ(Run("var\ndouble t, u;\nendvar\nu = 1700000000\nu = u + 0.5\ndisplay.dia.unix_time := u\nt = display.dia.unix_time\n"
                "display.dia.horz_zoom_offset := 3.5\nend_script\n"),
            0);
  EXPECT_NEAR(Real("t"), 1700000000.5, 1e-4);
  // Choosing a view time stops a running diagram, and the stop time follows the view.
  EXPECT_EQ(DISP_Diagram.running, 0);
  EXPECT_EQ(DISP_Diagram.stop_time, DISP_Diagram.view_time);
  EXPECT_EQ(DISP_Diagram.h_offset, 3.5f);
}

TEST_F(DiagramAccessTest, PolygonsFromTwoDimensionalArrays) {
  const char* declarations = "var\nfloat p[4][2];\nint q[3][2];\nfloat flat[6];\nendvar\n";
  std::string source = std::string(declarations) +
                       "p[0][0] = 1\np[0][1] = 2\np[1][0] = 3\np[1][1] = 4\np[2][0] = 5\np[2][1] = 6\n"
                       "display.dia.poly[2].draw(p, 3, pfClosed, \"Track\", clRed)\nend_script\n";
  ASSERT_EQ(Run(source.c_str()), 0) << Script_HostContext()->errorText;
  FloatArray3* store = Array_InterpArray();
  DiagramPolyline& poly = DISP_Diagram.polylines[2];
  // The polygon's number is also its first index in the point store; the point and the component,
  // x or y, follow.
  EXPECT_EQ(poly.array_number, 2);
  EXPECT_EQ(poly.first_index, 0);
  // Three points were passed although p has room for four, so the last index is 3 - 1 = 2.
  EXPECT_EQ(poly.last_index, 2);
  EXPECT_EQ(poly.flags, DIA_PF_CLOSED);
  EXPECT_STREQ(poly.label, "Track");
  EXPECT_EQ(poly.colour, DISP_RGB565ToColorCode(0xF800));
  EXPECT_EQ(DISP_Diagram.polylines_enabled, 1);
  EXPECT_EQ(DISP_Diagram.polyline_redraw, 1);
  ASSERT_GE(store->Size[0], 3);
  EXPECT_EQ(*Array_ElementPtr(store, 2, 2, 0), 5.0f);
  EXPECT_EQ(*Array_ElementPtr(store, 2, 1, 1), 4.0f);

  // New coordinates with the same count: stored, and the plot is redrawn.
  DISP_Diagram.polyline_redraw = 0;
  // Each run starts with fresh arrays, so besides p[0][0] the points are now 0. The polygon's
  // properties stay the same, and the redraw must come from comparing coordinates.
  source = std::string(declarations) + "p[0][0] = 9\ndisplay.dia.poly[2].draw(p, 3, pfClosed, \"Track\", clRed)\n"
                                       "end_script\n";
  ASSERT_EQ(Run(source.c_str()), 0);
  EXPECT_EQ(*Array_ElementPtr(store, 2, 0, 0), 9.0f);
  EXPECT_EQ(DISP_Diagram.polyline_redraw, 1);
  DISP_Diagram.polyline_redraw = 0;
  // Running the identical script once more stores equal coordinates, which must not cost a redraw.
  ASSERT_EQ(Run(source.c_str()), 0);
  EXPECT_EQ(DISP_Diagram.polyline_redraw, 0) << "nothing changed";

  // A second polygon keeps the first one's points; the used length gives the count.
  source = std::string(declarations) + "q[0][0] = 7\nq[0][1] = 8\n"
                                       "display.dia.poly[3].draw(q)\nend_script\n";
  ASSERT_EQ(Run(source.c_str()), 0) << Script_HostContext()->errorText;
  EXPECT_EQ(*Array_ElementPtr(store, 2, 0, 0), 9.0f);
  EXPECT_EQ(*Array_ElementPtr(store, 3, 0, 0), 7.0f);
  EXPECT_EQ(DISP_Diagram.polylines[3].last_index, 0);

  // Out of range and one-dimensional arrays do nothing.
  DISP_Diagram.polyline_redraw = 0;
  // Polygon 25 is out of range and flat has one dimension. Both calls are ignored without an
  // error, but their arguments still have to leave the stack.
  source = std::string(declarations) + "display.dia.poly[25].draw(p, 2)\ndisplay.dia.poly[4].draw(flat, 3)\n"
                                       "end_script\n";
  ASSERT_EQ(Run(source.c_str()), 0) << Script_HostContext()->errorText;
  EXPECT_EQ(DISP_Diagram.polylines[4].array_number, -1);
  EXPECT_EQ(Script_HostContext()->depth, 0u) << "arguments dropped";
}

TEST_F(DiagramAccessTest, PointStoreGrowsWithinFourThousandCells) {
  FloatArray3* store = Array_InterpArray();
  ASSERT_EQ(Array_Dimension(store, 2, 10, 2), 1);
  *Array_ElementPtr(store, 1, 9, 1) = 6.5f;
  // The cases build on each other, each starting from the size the previous one left, so their
  // order matters. In the third, 4 * 600 * 2 = 4800 cells exceed 4000, and 4000 / 1200 leaves 3
  // polygons. In the fourth, 20 polygons of 2 components leave 4000 / 40 = 100 points. In the
  // last, 4 components leave 4000 / 80 = 50.
  struct {
    int32_t polygons, points, components;
    uint16_t size0, size1, size2;
  } cases[] = {
      {1, 5, 2, 2, 10, 2},          // nothing exceeds the store
      {4, 0, 0, 4, 10, 2},          // more polygons
      {4, 600, 2, 3, 600, 2},       // too many cells: the polygons give way to the points
      {20, 0, 0, 20, 100, 2},       // the points give way to the polygons
      {0, 0, 9, 20, 50, 4},         // components capped at 4
  };
  for (const auto& c : cases) {
    ScriptDisp_FitPolygonStore(store, c.polygons, c.points, c.components);
    EXPECT_EQ(store->Size[0], c.size0) << c.polygons << " " << c.points << " " << c.components;
    EXPECT_EQ(store->Size[1], c.size1);
    EXPECT_EQ(store->Size[2], c.size2);
    EXPECT_LE(store->Size[0] * store->Size[1] * store->Size[2], ARRAY_MAX_ELEMENTS);
  }
  // Back to a small store, because the cases above have already stretched it and the next call has
  // to grow it in two dimensions.
  ASSERT_EQ(Array_Dimension(store, 2, 10, 2), 1);
  *Array_ElementPtr(store, 1, 9, 1) = 6.5f;
  ScriptDisp_FitPolygonStore(store, 5, 20, 2);
  EXPECT_EQ(*Array_ElementPtr(store, 1, 9, 1), 6.5f) << "stored points keep their place";
}

}  // namespace
