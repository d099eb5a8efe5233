// Line selection and value editing of a page, the virtual keyboard's callback,
// the "disp" object of the display interpreter and the script's access to page
// names and display variables.
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "appl_fixture.h"
#include "appl_test_hooks.h"
#include "canopen/cop_slave.h"
#include "devices/gui.h"
#include "devices/vkbd.h"
#include "display/disp_edit.h"
#include "display/disp_line.h"
#include "display/disp_state.h"
#include "display/disp_text_panel.h"
#include "runtime/display_vars.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "script/cli_script_types.h"

namespace {

// Builds a small page and its variables for each test. Var and Line fill the stored definitions in
// eep_pages[0] and the variable tables; Enter then switches to the page, after which the tests
// work on display_page. Lines therefore have to be defined before Enter, while later changes go to
// display_page directly.
class LineEditTest : public ApplTest {
 protected:
  // The base set-up comes first, since the page header and the cleared CANopen objects build on
  // it. EditKeyTable calls this again for its rows.
  void SetUp() override {
    ApplTest::SetUp();
    std::memset(&COP_AppVars, 0, sizeof COP_AppVars);
    Page_Header& h = OnePageWithWindows("Edit").hdr;  // commands run through the interpreter
    h.dw = 320, h.dh = 240;
  }
  // Defines variable v with a valid value in both the double and the integer field. The type codes
  // used here are 4 for signed, 7 for unsigned, 8 for float and 9 for text. The returned
  // definition lets a test add limits or a mapping.
  static EEP_VarDef& Var(int v, const char* name, int type, double value) {
    TestAppl_DefineVariable(name, v);
    EEP_VarDef& d = APPL_VarDefs()[v];
    d.SDO_Data_Type = uint8_t(type);
    d.AccessRights = 1;
    VarVals& vv = APPL_VarValues()[v];
    vv.valid = 1;
    vv.scaled_double = value;
    vv.scaled_int = int32_t(value);
    return d;
  }
  // Writes display line n of the stored page, 20 pixels below the one before. An access of 0 shows
  // the value but bars editing. The returned reference allows changes such as another number base
  // or control id before Enter.
  static EEP_DisplDef& Line(int n, const char* text, const char* variable, int access = 1) {
    EEP_Command& c = eep_pages[0].cmd[n];
    c.kind = CMD_DISPLAY_LINE;
    EEP_DisplDef& d = c.def.displ;
    d.xp = 0, d.yp = int16_t(20 * n);
    d.fn = 5;
    d.fc = d.bc = d.b2 = 0x400000FF;
    d.zx = d.zy = 16;
    d.ba = 10;
    d.ar = uint8_t(access);
    StrCopyBounded(d.fs, text, sizeof d.fs);
    StrCopyBounded(d.vn, variable, sizeof d.vn);
    return d;
  }
  static void Enter() { ASSERT_EQ(DISP_SwitchPage(1, 0), 1); }
  // Posts one key and runs one pass of the main loop, so the key takes the same way through the
  // queue as a real one.
  static void Key(int key) {
    MSG_Post(MSG_ORIGIN_KEYS, MSG_KEY_DOWN, key, 0);
    APPL_MainLoop();
  }
  // The value text the line shows now.
  static std::string Shown(int line) {
    // The order matters: the fetch refreshes DISP_LineValues, and the line and its value then have
    // to be copied into the working globals, from which DISP_PrepareLineText fills the digit
    // buffer.
    DISP_FetchLineValue(line);
    DISP_CurLine = display_page.line[line];
    DISP_WorkValue = DISP_LineValues[line];
    DISP_PrepareLineText(line, 0, nullptr);
    return DISP_DigitBuffer();
  }
};

TEST_F(LineEditTest, KeysThroughTheMessageQueueEditAndCommitToTheMappedObject) {
  EEP_VarDef& n = Var(0, "N", 4, 123);
  // Maps N to a CANopen object whose storage is AppVarInt32[0]. The commit has to reach that
  // storage as well as the variable's own value.
  n.CopIndex = 0x4004, n.CopSubindex = 1;
  COP_AppVars.AppVarInt32[0] = 123;
  Line(0, "N=00000", "N");
  Enter();
  EXPECT_EQ(Shown(0), "00123");
  for (int key : {13, 13}) Key(key);   // select, then edit
  EXPECT_EQ(DISP_Page.edit_mode, 2);
  // While the flag is set the edit owns the value.
  EXPECT_EQ(APPL_VarValues()[0].flags & VV_HELD_BY_EDIT, VV_HELD_BY_EDIT);
  for (int key : {75, 75, 72}) Key(key);   // two places left, one up
  // Positions of a number count from the right starting at 0, so two steps left reach the
  // hundreds, and one step up turns 123 into 223.
  EXPECT_EQ(DISP_Page.edit_pos, 2);
  EXPECT_EQ(Shown(0), "00223");
  EXPECT_EQ(COP_AppVars.AppVarInt32[0], 123);   // not written before the commit
  Key(13);
  EXPECT_EQ(DISP_Page.edit_mode, 1);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 223);
  EXPECT_EQ(COP_AppVars.AppVarInt32[0], 223);
  EXPECT_EQ(APPL_VarValues()[0].flags & VV_WRITE_REQUEST, VV_WRITE_REQUEST);
  EXPECT_EQ(APPL_VarValues()[0].flags & VV_HELD_BY_EDIT, 0);
  Key('9');   // typed digits reach the field only while editing
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 223);
}

// The key entry of one field per row: variable type, picture, start value,
// cursor, step or key, limits; the value and cursor afterwards.
TEST_F(LineEditTest, EditKeyTable) {
  // A step adds the base raised to the cursor position, for example 16 to the power of 1 = 16 in
  // the second row. A typed digit replaces the one under the cursor and moves it one place right;
  // from place 0 that gives -1, which reads as 255 in the unsigned byte. Integers wrap: 2000000000
  // + 1000000000 - 4294967296 = -1294967296. Limits apply only if the minimum is below the
  // maximum, so 0 to 200 clamps 223 to 200 and 300 to 200 does not.
  const struct {
    const char* name;
    int type, base;
    const char* picture;
    double start;
    int pos, delta, key;
    double minimum, maximum;
    double value;
    int posAfter;
  } rows[] = {
      {"place 2 adds 100", 4, 10, "#####", 123, 2, +1, 0, 0, 0, 223, 2},
      {"base 16 steps 16", 4, 16, "####", 0x10, 1, -1, 0, 0, 0, 0, 1},
      {"digit typed", 4, 10, "#####", 123, 0, 0, '7', 0, 0, 127, 255},
      {"digit on place 3", 4, 10, "#####", 123, 3, 0, '5', 0, 0, 5123, 2},
      {"minus negates", 4, 10, "#####", 123, 0, 0, '-', 0, 0, -123, 0},
      {"unsigned keeps its sign", 7, 10, "#####", 123, 0, 0, '-', 0, 0, 123, 0},
      {"step wraps at 32 bits", 4, 10, "##########", INT32_MAX, 0, +1, 0, 0, 0, INT32_MIN, 0},
      {"big place wraps", 4, 10, "##########", 2000000000, 9, +1, 0, 0, 0, -1294967296, 9},
      {"negating the smallest", 4, 10, "##########", INT32_MIN, 0, 0, '-', 0, 0, INT32_MIN, 0},
      {"clamped to the limits", 4, 10, "#####", 123, 2, +1, 0, 0, 200, 200, 2},
      {"limits 0 and 0", 4, 10, "#####", 123, 2, +1, 0, 0, 0, 223, 2},
      {"minimum not below maximum", 4, 10, "#####", 123, 2, +1, 0, 300, 200, 223, 2},
      {"float point on the units", 8, 10, "####.##", 12.34, 2, 0, '.', 0, 0, 1.0, 1},
      {"float point on a decimal", 8, 10, "####.##", 12.34, 1, 0, '.', 0, 0, 123.0, 1},
      {"float point on the last place", 8, 10, "####.##", 12.34, 0, 0, '.', 0, 0, 1234.0, 1},
      {"float digit", 8, 10, "####.##", 12.34, 0, 0, '9', 0, 0, 12.39, 255},
      {"float integer digit", 8, 10, "####.##", 12.34, 3, 0, '5', 0, 0, 52.34, 2},
      {"float step", 8, 10, "####.##", 12.34, 1, +1, 0, 0, 0, 12.44, 1},
  };
  for (const auto& r : rows) {
    // Starts each row with a fresh page and variable, so that neither an edit in progress nor old
    // limits carry over from the row before.
    SetUp();
    Var(0, "V", r.type, r.start);
    APPL_VarDefs()[0].MinValue = float(r.minimum), APPL_VarDefs()[0].MaxValue = float(r.maximum);
    Line(0, r.picture, "V").ba = uint8_t(r.base);
    Enter();
    ASSERT_EQ(DISP_SetSelectMode(2), 1) << r.name;
    // Set after entering the edit mode, which chooses a cursor position of its own.
    DISP_Page.edit_pos = uint8_t(r.pos);
    EXPECT_EQ(DISP_EditKey(r.delta, r.key), 1) << r.name;
    const VarVals& v = APPL_VarValues()[0];
    // Stepping decimal places leaves small binary rounding errors, hence the tolerance for floats.
    if (r.type == 8) EXPECT_NEAR(v.scaled_double, r.value, 1e-4) << r.name;
    else EXPECT_EQ(v.scaled_int, int32_t(int64_t(r.value))) << r.name;
    EXPECT_EQ(DISP_Page.edit_pos, r.posAfter) << r.name;
  }
}

// 3e9 is beyond the 32-bit integer range. The double keeps the exact value, whereas the integer
// copy stops at INT_MAX, and at INT_MIN once the sign is changed, and does not wrap as the integer
// types do.
TEST_F(LineEditTest, FloatStepsSaturateTheIntegerValue) {
  Var(0, "R", 8, 3e9);
  Line(0, "##########", "R");
  Enter();
  ASSERT_EQ(DISP_SetSelectMode(2), 1);
  DISP_Page.edit_pos = 0;
  EXPECT_EQ(DISP_EditKey(+1, 0), 1);
  EXPECT_DOUBLE_EQ(APPL_VarValues()[0].scaled_double, 3e9 + 1);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, INT_MAX);
  DISP_Page.edit_pos = 0;
  EXPECT_EQ(DISP_EditKey(0, '-'), 1);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, INT_MIN);
}

// In text fields a step replaces the character under the cursor by its neighbour in a ring: Z is
// followed by 0, the minus by a blank and the underscore by A. Positions count from the left here,
// unlike those of numbers. Behind the last character a step up appends a blank.
TEST_F(LineEditTest, TextFieldsStepThroughTheCharacterRing) {
  Var(0, "T", 9, 0);
  APPL_SetVarTextSlot(0, "Az-");
  Line(0, "T:**********", "T");
  Enter();
  ASSERT_EQ(DISP_SetSelectMode(2), 1);
  // Gives the edit buffer known contents, whatever entering the edit mode has put there.
  StrCopyBounded(DISP_EditBuffer, "Az-", sizeof DISP_EditBuffer);
  const struct {
    int pos, delta, key;
    const char* text;
  } steps[] = {{1, +1, 0, "A0-"}, {2, +1, 0, "A0 "}, {0, -1, 0, "_0 "}, {3, +1, 0, "_0  "},
               {1, 0, 'Q', "_Q  "}, {0, +1, 0, "A"}};
  for (const auto& s : steps) {
    // True for the last row alone; it needs an underscore under the cursor to show the ring
    // closing at A.
    if (s.delta > 0 && s.pos == 0) StrCopyBounded(DISP_EditBuffer, "_", sizeof DISP_EditBuffer);
    DISP_Page.edit_pos = uint8_t(s.pos);
    EXPECT_EQ(DISP_EditKey(s.delta, s.key), 1) << s.text;
    EXPECT_STREQ(DISP_EditBuffer, s.text);
  }
  // Cursor and delete; the commit stores the text.
  StrCopyBounded(DISP_EditBuffer, "abc", sizeof DISP_EditBuffer);
  DISP_Page.edit_pos = 1;
  // Deletes the character under the cursor, the b at index 1. Behind the text there is nothing to
  // delete, and the call below returns 0.
  EXPECT_EQ(DISP_EditDeleteChar(), 1);
  EXPECT_STREQ(DISP_EditBuffer, "ac");
  EXPECT_EQ(DISP_EditCursorRight(), 1);
  EXPECT_EQ(DISP_EditCursorRight(), 0);   // already behind the text
  EXPECT_EQ(DISP_EditDeleteChar(), 0);
  EXPECT_EQ(DISP_GetEditLength(), 2);
  // Until this call the new text exists only in DISP_EditBuffer.
  EXPECT_EQ(DISP_EditCommitValue(), 1);
  EXPECT_STREQ(APPL_GetVarText(0), "ac");
}

// Covers refusals and borders of the selection: a page with nothing to select, a read-only line,
// the last line with and without wrapping, a line number out of range, and a page switch. A
// refused selection returns 0 and leaves edit_line as it was.
TEST_F(LineEditTest, SelectionEdgeCases) {
  // A page without selectable lines.
  Line(0, "plain text", "");
  Enter();
  // With nothing to select the mode stays 0 instead of pointing at an unusable line.
  EXPECT_EQ(DISP_SetSelectMode(1), 0);
  EXPECT_EQ(DISP_Page.edit_mode, 0);

  Var(0, "V", 4, 1);
  for (int n = 0; n < 3; ++n) Line(n, "###", "V");
  Line(3, "###", "V", 0);   // shows a value but may not be edited
  Enter();
  ASSERT_EQ(DISP_SetSelectMode(1), 1);
  EXPECT_EQ(DISP_Page.edit_line, 0);
  EXPECT_EQ(DISP_SelectLine(2), 1);
  std::memset(DISP_LineRedrawMark, 0, sizeof DISP_LineRedrawMark);
  EXPECT_EQ(DISP_SelectLine(3), 0);
  EXPECT_EQ(DISP_LineRedrawMark[3], 1);
  EXPECT_EQ(DISP_Page.edit_line, 2);
  EXPECT_EQ(DISP_FindSelectableLine(+1), 0);   // the last line, no wrap
  EXPECT_EQ(DISP_Page.edit_line, 2);
  display_page.hdr.fl |= PG_CIRCULAR_WRAP;
  EXPECT_EQ(DISP_FindSelectableLine(+1), 1);
  EXPECT_EQ(DISP_Page.edit_line, 0);
  EXPECT_EQ(DISP_FindSelectableLine(-1), 1);
  EXPECT_EQ(DISP_Page.edit_line, 2);
  EXPECT_EQ(DISP_IsLineSelectable(3), 1);
  EXPECT_EQ(DISP_IsLineSelectable(100), 0);
  // The encoder follows the selection: 2 while selecting, 3 while editing.
  EXPECT_EQ(KEY_GetEncoderMode(), 2);
  ASSERT_EQ(DISP_SetSelectMode(2), 1);
  EXPECT_EQ(KEY_GetEncoderMode(), 3);
  // A page switch starts the selection afresh.
  Enter();
  EXPECT_EQ(DISP_Page.edit_mode, 0);
  EXPECT_EQ(DISP_Page.edit_line, 0);
}

// Moving to another line during an edit must end the first edit before the next begins. The script
// handler appends message and control id to a string, which makes the order visible: 8211 stands
// for the begin and 8212 for the end.
TEST_F(LineEditTest, BeginAndEndEditReachTheControlHandler) {
  // The script has to be compiled before the ids are resolved, because cLine is one of its
  // constants.
  CompileScript(
      "var\nstring seen;\nendvar\nconst\ncLine = 42;\nendconst\n"
      "func OnControlEvent(int msg, int id, int p1, int p2)\n"
      "seen = seen + itoa(msg) + \":\" + itoa(id) + \";\"\nreturn 0\nendfunc\n");
  Var(0, "V", 4, 1);
  // An id is kept as text and may be a number or the name of a script constant, so "7" gives 7 and
  // "cLine" gives 42.
  StrCopyBounded(Line(0, "###", "V").id, "7", sizeof eep_pages[0].cmd[0].def.displ.id);
  StrCopyBounded(Line(1, "###", "V").id, "cLine", sizeof eep_pages[0].cmd[1].def.displ.id);
  Enter();
  EXPECT_EQ(DISP_LineControlId(0), 7);
  EXPECT_EQ(DISP_LineControlId(1), 42);
  ASSERT_EQ(DISP_SetSelectMode(2), 1);
  EXPECT_EQ(DISP_SelectLine(1), 1);
  EXPECT_EQ(DISP_SetSelectMode(1), 1);
  ScriptVariable* v = Script_FindVariable(Script_HostContext(), 0, "seen");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(Script_TextOf(&v->value), "8211:7;8212:7;8211:42;8212:42;");
}

// Follows the virtual keyboard through its life: opening with the edit, sharing DISP_EditBuffer
// with the line, and ending by cancel, by ENTER or by leaving the edit. The test plays the
// keyboard's part by writing the buffer and calling the callback itself.
TEST_F(LineEditTest, KeyboardOpensForTheLineAndItsCallbackCommits) {
  Var(0, "SPEED", 7, 12);
  EEP_DisplDef& d = Line(0, "Speed \\v: ####", "SPEED");
  // With this flag, entering the edit mode opens the keyboard for the line.
  d.fl = 0x20;
  Enter();
  ASSERT_EQ(DISP_SetSelectMode(2), 1);
  ASSERT_EQ(DISP_KeyboardLine(), 0);
  // The title is the line's text with the variable name in place of \v and without the number
  // picture.
  EXPECT_STREQ(VKBD_Keyboard.window.text, "Speed SPEED: ");
  EXPECT_EQ(VKBD_Keyboard.buffer, DISP_EditBuffer);
  EXPECT_EQ(VKBD_Keyboard.bufferSize, 5);   // four places and the terminator
  EXPECT_EQ(VKBD_Keyboard.mode, 2);          // unsigned number
  EXPECT_EQ(VKBD_Keyboard.callback, &DISP_EditKeyboardCallback);
  // The value is shown in all places of the picture, so 12 becomes "0012".
  EXPECT_STREQ(DISP_EditBuffer, "0012");
  EXPECT_EQ(GUI_GetFocus(), &VKBD_Keyboard.window);
  EXPECT_TRUE(GUI_IsWindowVisible(&VKBD_Keyboard.window));

  GuiWindow* kb = &VKBD_Keyboard.window;
  StrCopyBounded(DISP_EditBuffer, "456", sizeof DISP_EditBuffer);
  // The upper half of the third argument tells what happened in the entry field: 0x300 for a
  // change, 0x301 for a finished entry.
  EXPECT_EQ(DISP_EditKeyboardCallback(kb, 0x111, 0x300 << 16 | 101, 0), -1);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 12);   // changes commit only with flag 0x01
  display_page.line[0].cmd.def.displ.fl |= 0x01;
  DISP_EditKeyboardCallback(kb, 0x111, 0x300 << 16 | 101, 0);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 456);
  StrCopyBounded(DISP_EditBuffer, "77", sizeof DISP_EditBuffer);
  // The buffer still holds 77 when the cancel arrives, and the variable must keep 456.
  DISP_EditKeyboardCallback(kb, 0x102, 0x200, 0);   // cancelled
  EXPECT_EQ(DISP_KeyboardLine(), -1);
  EXPECT_FALSE(GUI_IsWindowVisible(&VKBD_Keyboard.window));
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 456);
  // Without an open keyboard there is no line to commit to, so a late ENTER has no effect.
  DISP_EditKeyboardCallback(kb, 0x102, 13, 0);   // the keyboard is closed: ignored
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 456);
  ASSERT_EQ(DISP_BeginLineEdit(0), 1);
  StrCopyBounded(DISP_EditBuffer, "78", sizeof DISP_EditBuffer);
  DISP_EditKeyboardCallback(kb, 0x102, 13, 0);   // ENTER closes and commits
  EXPECT_EQ(DISP_KeyboardLine(), -1);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 78);
  ASSERT_EQ(DISP_BeginLineEdit(0), 1);
  StrCopyBounded(DISP_EditBuffer, "99999999999", sizeof DISP_EditBuffer);
  DISP_EditKeyboardCallback(kb, 0x111, 0x301 << 16 | 101, 0);   // entry finished
  // The typed 99999999999 does not fit into 32 bits.
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, INT_MAX);            // saturated
  ASSERT_EQ(DISP_BeginLineEdit(0), 1);
  EXPECT_EQ(DISP_SetSelectMode(1), 1);   // leaving the edit closes the keyboard
  EXPECT_EQ(DISP_KeyboardLine(), -1);
}

TEST_F(LineEditTest, KeyboardTitles) {
  // \v and \vv both give the variable name. A backslash keeps * and # as text, while bare # and 0
  // belong to the picture and are dropped; the unknown \x vanishes but its 9 stays. A control
  // character ends the title, and a text that is all picture falls back to the name. Encoding 3
  // turns the two bytes C3 A9 into one character.
  const struct {
    const char* text;
    int encoding;
    const char* title;
  } cases[] = {{"Speed \\vv: ###", 0, "Speed SPEED: "}, {"a\\*b#0c\\#\\x9", 0, "a*bc#9"},
               {"caf\xC3\xA9", 3, "caf\x82"},          {"caf\xE9", 2, "caf\x82"},
               {"caf\xE9", 4, "caf\xA8"},              {"###", 0, "SPEED"},
               {"stop\x01here", 0, "stop"}};
  for (const auto& c : cases) {
    char title[40];
    DISP_BuildEditTitle(c.text, c.encoding, "SPEED", sizeof title, title);
    EXPECT_STREQ(title, c.title) << c.text;
  }
  // Six bytes hold five characters and the terminator.
  char small[6];
  DISP_BuildEditTitle("abcdefghij", 0, "", sizeof small, small);
  EXPECT_STREQ(small, "abcde");
}

// The line shows an expression and no plain variable, so the value being edited lives in
// DISP_LineValues. One step on place 1 makes 5 into 15, and only the commit assigns it to TARGET.
TEST_F(LineEditTest, ExpressionLinesAssignTheEditedValue) {
  Var(0, "TARGET", 4, 5);
  Line(0, "###", "TARGET+0");
  Enter();
  ASSERT_EQ(DISP_RunState(&display_page.line[0])->var_index, VIDX_EXPRESSION);
  ASSERT_EQ(DISP_SetSelectMode(2), 1);
  DISP_Page.edit_pos = 1;
  EXPECT_EQ(DISP_EditKey(+1, 0), 1);
  EXPECT_EQ(DISP_LineValues[0].int_value, 15);
  EXPECT_EQ(DISP_EditCommitValue(), 1);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 15);
}

// ---- the display interpreter's "disp" object ----

int32_t Eval(const char* text) {
  // Clears the error first, because a pending one would stay and hide the code this text causes. A
  // string result is left in Intp->StringBuf.
  Intp->ErrorCode = 0;
  Intp->ScanPtr = text;
  return CalcSum(0);
}

// Runs text as a command, with the error cleared for the same reason as in Eval.
void Exec(const char* text) {
  Intp->ErrorCode = 0;
  Intp->ScanPtr = text;
  Interp_ExecCommandLine(0);
}

// Writes the components of a line through its index and reads them back through its name, so both
// ways must lead to the same line. The name has to be stored before Enter.
TEST_F(LineEditTest, DispComponentsRoundTrip) {
  Line(0, "\\panel", "");
  Line(3, "####", "");
  StrCopyBounded(eep_pages[0].cmd[3].na, "Third", sizeof eep_pages[0].cmd[3].na);
  Enter();
  Exec("disp.li[3].zo=0x21");
  EXPECT_EQ(Intp->ErrorCode, 0);
  // The low digit of zo is the horizontal zoom and the high digit the vertical one, in units of
  // 16: 0x21 gives 16 and 32.
  EXPECT_EQ(display_page.line[3].cmd.def.displ.zx, 16);
  EXPECT_EQ(display_page.line[3].cmd.def.displ.zy, 32);
  EXPECT_EQ(Eval("disp.li[3].zo"), 0x21);
  // Position xp reads back unsigned, 65535 and not -1, whereas hp keeps its sign. A write to nr is
  // accepted without an error but changes nothing: the line number stays 3.
  const struct {
    const char* component;
    const char* written;
    int32_t read;
  } cases[] = {{"ar", "2", 2},       {"ba", "16", 16},       {"dm", "3", 3},          {"fl", "0x22", 0x22},
               {"fn", "4", 4},       {"sf", "1", 1},         {"hp", "-5", -5},        {"wp", "120", 120},
               {"xp", "65535", 65535}, {"yp", "300", 300},   {"b2", "3", 3},          {"bc", "#700", 0x10007},
               {"fc", "12", 12},     {"nr", "99", 3}};
  for (const auto& c : cases) {
    const std::string write = std::string("disp.li[3].") + c.component + "=" + c.written;
    Exec(write.c_str());
    EXPECT_EQ(Intp->ErrorCode, 0) << write;
    const std::string read = std::string("disp.Third.") + c.component;
    EXPECT_EQ(Eval(read.c_str()), c.read) << read;
  }
  Exec("disp.li[3].fs=\"V ##.#\"");
  EXPECT_EQ(DISP_RunState(&display_page.line[3])->digit_places, 3);   // the picture is analysed again
  Eval("disp.li[3].fs");
  EXPECT_STREQ(Intp->StringBuf, "V ##.#");
  // Other spellings of the object name and := in place of = are accepted too, and a line name may
  // stand in quotes.
  Exec("dis.li[3].vn:=\"A+1\"");
  Eval("display.\"Third\".vn");
  EXPECT_STREQ(Intp->StringBuf, "A+1");
  Exec("disp.li[3].na=\"Renamed\"");
  // The new name is found at once, without loading the page again.
  EXPECT_EQ(Eval("disp.Renamed.nr"), 3);
  // A write to a panel line redraws its panel.
  DISP_TextPanels[0].full_redraw = 0;
  Exec("disp.li[0].fc=2");
  EXPECT_EQ(DISP_TextPanels[0].full_redraw, 1);
}

TEST_F(LineEditTest, DispErrors) {
  Line(3, "####", "");
  Enter();
  // Code 17 means that the line was not found, which includes li[1], where the index is in range
  // but the page has no such line. Code 18 is a malformed component, 7 the missing bracket and 2
  // an unknown component or text left over after it.
  const struct {
    const char* text;
    int error;
    bool assign;
  } cases[] = {{"disp.li[100].xp", 17, false}, {"disp.li[2.xp", 7, false},    {"disp.li[1].xp", 17, false},
               {"disp.nosuch.xp", 17, false},  {"disp.li[3]xp", 18, false},    {"disp.li[3].X1", 18, false},
               {"disp..xp", 18, false},        {"disp.li[3].qq", 2, false},    {"disp.li[3].xp 5", 2, true},
               {"disp.li[3].qq=1", 2, true}};
  for (const auto& c : cases) {
    if (c.assign) Exec(c.text);
    else Eval(c.text);
    EXPECT_EQ(Intp->ErrorCode, c.error) << c.text;
  }
  Intp->ErrorCode = 7;   // an error already pending stays
  Intp->ScanPtr = "disp.li[100].xp";
  // The missing line would give 17, but the first error wins, so the original cause is what gets
  // reported.
  CalcSum(0);
  EXPECT_EQ(Intp->ErrorCode, 7);
}

// ---- scripts: page names and display variables ----

TEST_F(LineEditTest, ScriptAccessToPagesAndVariables) {
  Var(0, "N", 4, 5);
  Var(1, "R", 8, 1.5);
  Var(2, "T", 9, 0);
  APPL_SetVarTextSlot(2, "txt");
  APPL_VarDefs()[0].MinValue = -2;
  ScriptValue r{};
  EXPECT_EQ(DISP_GetPageName(0, "name", &r), 0);
  EXPECT_STREQ(Script_TextOf(&r), "Edit");
  // The number of pages is itself one past the last valid index.
  EXPECT_EQ(DISP_GetPageName(APPL_GetNrOfPages(), "name", &r), 17);
  EXPECT_EQ(DISP_GetPageName(-1, "name", &r), 17);
  EXPECT_EQ(DISP_GetPageName(0, "nam", &r), 19);
  // The page name made r hold a string, which has to be released.
  Script_FreeValue(&r);

  ScriptValue v{};
  Script_SetInt(&v, 77);
  EXPECT_EQ(DISP_SetVariableByName("N", "", &v), 0);
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 77);
  // A script float travels as its 32-bit pattern, so the value is converted to bits first.
  Script_SetFloat(&v, Script_FloatToBits(2.5f));
  EXPECT_EQ(DISP_SetVariableByName("R", "", &v), 0);
  EXPECT_DOUBLE_EQ(APPL_VarValues()[1].scaled_double, 2.5);
  EXPECT_EQ(DISP_SetVariableByName("NOPE", "", &v), 33);
  Script_SetString(&v, "new", 0, SOWN_TEMP);
  EXPECT_EQ(DISP_SetVariableByName("T", "", &v), 0);
  EXPECT_STREQ(APPL_GetVarText(2), "new");
  Script_FreeValue(&v);

  // An empty component reads the value in the variable's own type. The limit mi and the factor sf
  // come back as floats even for the integer N; st and va are integers.
  const struct {
    const char* name;
    const char* component;
    uint32_t type;
    double value;
  } reads[] = {{"N", "", STC_INT, 77},  {"N", "mi", STC_FLOAT, -2}, {"N", "st", STC_INT, -1},
               {"N", "sf", STC_FLOAT, 1}, {"N", "va", STC_INT, 1},  {"R", "", STC_FLOAT, 2.5}};
  for (const auto& c : reads) {
    ScriptValue out{};
    ASSERT_EQ(DISP_VariableComponent(c.name, c.component, &out), 0) << c.name << c.component;
    EXPECT_EQ(out.type & ST_BASE_MASK, c.type) << c.name << c.component;
    EXPECT_DOUBLE_EQ(Script_ValueToDouble(&out), c.value) << c.name << c.component;
  }
  ScriptValue text{};
  ASSERT_EQ(DISP_VariableComponent("T", "", &text), 0);
  EXPECT_STREQ(Script_TextOf(&text), "new");
  Script_FreeValue(&text);
  EXPECT_EQ(DISP_VariableComponent("NOPE", "", &text), 33);
  // Access by name marks the variable as in use.
  EXPECT_EQ(APPL_VarValues()[0].flags & VV_REFERENCED, VV_REFERENCED);
}

}  // namespace
