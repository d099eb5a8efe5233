// The script's system and display libraries in the running terminal: their
// code, their effects on the simulated hardware and the display engine, and
// loading a second application with system.exec.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script_lib_fixture.h"
#include "devices/adc_beeper.h"
#include "devices/key_matrix.h"
#include "display/disp_colors.h"
#include "display/disp_edit.h"
#include "project/tool_module.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_vm.h"
#include "script/script_disp.h"
#include "script/script_sys.h"

namespace {

// Code() returns the bytes of a single statement, so these expectations pin the argument order,
// the defaults and the member numbers. Arguments are pushed last first: for beep(1000) that gives
// 0, 0, 100, 0 and then 1000 as 0xC3 with the low byte first (0xE8, 0x03), before 0xD7 names the
// member 0x09.
TEST_F(ScriptLibrariesTest, SystemMembersCompileWithTheirDefaults) {
  EXPECT_EQ(Code("system.beep(1000)"),
            (Bytes{0xC0, 0xC0, 0xC2, 100, 0xC0, 0xC3, 0xE8, 0x03, 0xD7, 0x09}));
  // The three omitted colours compile to the byte 0xFF, which leaves the stored colour alone when
  // the script runs; the LED test below relies on it. The pattern 5 and the LED number 3 follow,
  // the number pushed last.
  EXPECT_EQ(Code("system.led(3, 5)"),
            (Bytes{0xC2, 0xFF, 0xC2, 0xFF, 0xC2, 0xFF, 0xC2, 0x05, 0xC2, 0x03, 0xD7, 0x11}));
  // the value first, then the subscript, then the member with bit 7
  EXPECT_EQ(Code("system.nv[3] = 9"), (Bytes{0xC2, 0x09, 0xC2, 0x03, 0xD7, 0x93}));
  // Reading takes member 0x13, the write above 0x93, which is 0x13 with bit 7 set. The trailing
  // 0x16, 0x00 stores the result in a.
  EXPECT_EQ(Code("a = system.nv[3]"), (Bytes{0xC2, 0x03, 0xD7, 0x13, 0x16, 0x00}));
  EXPECT_EQ(Code("system.resources"), (Bytes{0xD7, 0x12, 0x79})) << "a value nobody takes is dropped";
  struct {
    // These sources need no end_script, because the compiler stops at the faulty statement before
    // it would miss one.
    const char* source;
    int error;
  } errors[] = {
      {"system.beep()\n", IE_MISSING_ARG},
      {"system.led(1, 2, 3, 4, 5, 6)\n", IE_TOO_MANY_ARGS},
      {"system.feed_watchdog()\n", IE_MISSING_ARG},
      {"system.exec(\"a\", \"b\")\n", IE_TOO_MANY_ARGS},
      {"var\nint a;\nendvar\na = system.nv\n", IE_BAD_SUBSCRIPT},
      {"system\n", IE_MISSING_COMPONENT},
      {"system.nosuchmember\n", IE_UNKNOWN_COMPONENT},
  };
  // CompileError() resets the script before it compiles, so declarations or an error of one entry
  // cannot leak into the next.
  for (const auto& e : errors) EXPECT_EQ(CompileError(e.source), e.error) << e.source;
}

TEST_F(ScriptLibrariesTest, LedsNonVolatileValuesAndTheirSave) {
  // The second call for LED 3 omits the colours, so its pattern must change while 10, 20 and 30
  // survive. The numbers 16 and -1 must run through without a script error.
  ASSERT_EQ(Run("system.led(3, 0xF0, 10, 20, 30)\nsystem.led(3, 5)\nsystem.led(16, 1, 1, 1, 1)\n"
                "system.led(-1, 1)\nend_script\n"),
            0);
  EXPECT_EQ(SIM_LedTable[3][0], 5);
  EXPECT_EQ(SIM_LedTable[3][1], 10) << "red, green and blue stay";
  EXPECT_EQ(SIM_LedTable[3][2], 20);
  EXPECT_EQ(SIM_LedTable[3][3], 30);
  // Called directly to reach the narrowing to a byte without the compiler in between.
  ScriptSys_SetLed(4, 0x1FF, -1, 300, -5);
  EXPECT_EQ(SIM_LedTable[4][0], 0xFF);
  // The low byte is kept rather than limited to 255: 300 becomes 44.
  EXPECT_EQ(SIM_LedTable[4][2], 300 & 0xFF);

  // Preset to the value the script writes, so the write has nothing to change and nv_changed must
  // stay 0.
  user_settings.nv_value[2] = 7;
  ASSERT_EQ(Run("var\nint a;\nendvar\nsystem.nv[2] = 7\na = system.nv[2]\nend_script\n"), 0);
  EXPECT_EQ(Global("a"), 7);
  EXPECT_EQ(user_settings.nv_changed, 0) << "the same value changes nothing";
  // The write of 8 sets the change flag and nv_save turns it into a pending save, which is why the
  // flag is 0 again afterwards while APPL_NvSavePending() is true.
  ASSERT_EQ(Run("system.nv[2] = 8\nsystem.nv_save\nend_script\n"), 0);
  EXPECT_EQ(user_settings.nv_value[2], 8);
  EXPECT_EQ(user_settings.nv_changed, 0);
  EXPECT_TRUE(APPL_NvSavePending());
  // Taken before the second run, to tell a countdown that goes on from one that was started again.
  const int countdown = APPL_NvSaveCountdown();
  ASSERT_EQ(Run("system.nv[2] = 9\nsystem.nv_save\nend_script\n"), 0);
  EXPECT_EQ(user_settings.nv_changed, 1) << "a save is counting: nv_save changes nothing";
  // One step lower than before: the second nv_save neither restarted the countdown nor took over
  // the new change, which stays flagged in nv_changed.
  EXPECT_EQ(APPL_NvSaveCountdown(), countdown - 1);
  // Unlike an LED number out of range, a bad subscript here ends the script with an error.
  EXPECT_EQ(Run("system.nv[32] = 1\nend_script\n"), IE_ILLEGAL_INDEX);
}

TEST_F(ScriptLibrariesTest, ClocksInputsAndMeasurements) {
  // timestamp_sec: only the low 32 bits of the tick count
  TIM_UpdateTicks();
  const uint64_t ticks = TIM_Ticks40k.load();
  // Moves the clock to 40 ticks, or 1 ms, before the low 32 bits wrap. A tick lasts 25
  // microseconds at 40,000 ticks per second, hence the factor 25.
  Clock_AdvanceMicros((0x100000000ull - (ticks & 0xFFFFFFFFu) - 40) * 25);
  ASSERT_EQ(Run("var\ndouble before;\nint stamp;\nendvar\nbefore = system.timestamp_sec\n"
                "stamp = system.timestamp\nend_script\n"),
            0);
  const double before = Script_ValueToDouble(&Script_FindVariable(Script_HostContext(), 0, "before")->value);
  // 2 to the power of 32 ticks divided by 40,000 per second is 107374.18 seconds, the largest time
  // the script can see.
  EXPECT_NEAR(before, 107374.18, 0.01);
  // 10 ms are 400 ticks, which crosses the wrap: 40 ticks use up the old range and about 360
  // remain, roughly 0.009 seconds.
  Clock_AdvanceMs(10);
  ASSERT_EQ(Run("var\ndouble after;\nendvar\nafter = system.timestamp_sec\nend_script\n"), 0);
  EXPECT_LT(Script_ValueToDouble(&Script_FindVariable(Script_HostContext(), 0, "after")->value), 0.02) << "wrapped";

  // Matrix entry 2 lands in bits 16 to 23 of dwKeyMatrix, so its bit 0 must read as 0x10000.
  KEY_Matrix[2] = 0x01;
  ADC_Results[1] = 1023;
  // The supply voltage is held in tenths of a volt: 243 reads as 24.3 in the script.
  ADC_SupplyVoltage = 243;
  DigitalInputs = 0x5;
  ASSERT_EQ(Run("var\nint keys;\nfloat in1;\nfloat in7;\nfloat v;\nint res;\nint ins;\nint ver;\nint outs;\nendvar\n"
                "keys = system.dwKeyMatrix\nin1 = system.analog_in[1]\nin7 = system.analog_in[7]\n"
                "v = system.vsup\nres = system.resources\nins = system.dwInputs\nver = system.dwVersion\n"
                "system.dwOutputs = 0x81\nouts = system.dwOutputs\nsystem.backlight = 5\nend_script\n"),
            0);
  // The matrix is global, so the key is released once the script has read it and does not stay
  // pressed for later tests.
  KEY_Matrix[2] = 0;
  EXPECT_EQ(Global("keys"), 0x10000);
  ScriptContext* ctx = Script_HostContext();
  // The full reading of 1023 is scaled to 1.0; input 7 reads 0.0 without an error.
  EXPECT_NEAR(Script_ValueToFloat(&Script_FindVariable(ctx, 0, "in1")->value), 1.0f, 1e-6);
  EXPECT_EQ(Script_ValueToFloat(&Script_FindVariable(ctx, 0, "in7")->value), 0.0f);
  EXPECT_NEAR(Script_ValueToFloat(&Script_FindVariable(ctx, 0, "v")->value), 24.3f, 1e-5);
  EXPECT_LE(Global("res"), 99);
  EXPECT_GT(Global("res"), 0);
  EXPECT_EQ(Global("ins"), 5);
  EXPECT_EQ(Global("ver"), 0x02000001);
  EXPECT_EQ(Global("outs"), 0x81);
  EXPECT_EQ(Run("var\nint a;\nendvar\nsystem.timestamp = 5\nend_script\n"), IE_READ_ONLY);
}

TEST_F(ScriptLibrariesTest, BeepModulationsReachTheirSlides) {
  std::vector<std::pair<int32_t, int32_t>> outputs;
  // The hook is a plain function pointer, so the lambda can capture nothing and reaches the local
  // vector through this static pointer.
  static std::vector<std::pair<int32_t, int32_t>>* sink;
  sink = &outputs;
  ToolSet.EnableSpeaker = 1;
  auto* saved = APPL_BeepOutput;
  APPL_BeepOutput = [](int32_t f, int32_t v, int32_t) { sink->push_back({f, v}); };
  // The fourth argument slides the frequency while the volume must hold; the fifth, in the run
  // below, does the reverse.
  ASSERT_EQ(Run("system.beep(1000, 10, 50, 100)\nend_script\n"), 0);  // freq_mod 100
  Ticks(3);
  // The first and the last output are compared, which proves a slide only if there are at least
  // two of them.
  ASSERT_GE(outputs.size(), 2u);
  EXPECT_GT(outputs.back().first, outputs.front().first) << "the frequency slides";
  EXPECT_EQ(outputs.back().second, outputs.front().second);
  // Emptied so that front() below belongs to the second beep and not to the first.
  outputs.clear();
  ASSERT_EQ(Run("system.beep(1000, 10, 50, 0, -100)\nend_script\n"), 0);  // ampl_mod -100
  Ticks(3);
  ASSERT_GE(outputs.size(), 2u);
  EXPECT_LT(outputs.back().second, outputs.front().second) << "the volume slides";
  EXPECT_EQ(outputs.back().first, outputs.front().first);
  // Must be put back before the test returns, since the lambda writes into a vector that ends with
  // this function.
  APPL_BeepOutput = saved;
}

TEST_F(ScriptLibrariesTest, FeedWatchdogMovesTheDeadlineOfTheCall) {
  ASSERT_EQ(Run("system.feed_watchdog(2000)\nend_script\n"), 0);
  TIM_UpdateTicks();
  const uint32_t now = uint32_t(TIM_Ticks40k.load());
  // 2000 ms at 40 ticks per ms are 80,000 ticks. The difference is formed in 32 bits and then read
  // as signed, so it stays right when the counter wraps between now and the deadline. The
  // tolerance of 10 ticks is 0.25 ms.
  EXPECT_NEAR(double(int32_t(Script_HostContext()->callDeadline - now)), 80000.0, 10.0);
}

// Simple members use 0xD8 and a member number, with bit 7 for a write. Members with a path or a
// name use 0xD9, whose next byte is a length that counts itself: for page[1].name it is 7, made up
// of the length, the member, four letters and the closing 0.
TEST_F(ScriptLibrariesTest, DisplayMembersCompileToTheirOpcodes) {
  EXPECT_EQ(Code("display.pause = 1"), (Bytes{0xC1, 0xD8, 0x81}));
  EXPECT_EQ(Code("display.goto_page(2)"), (Bytes{0xC2, 0x02, 0xD8, 0x02}));
  EXPECT_EQ(Code("display.UpdateDiagram()"), (Bytes{0xC0, 0xD8, 0x1A})) << "a missing argument is 0";
  EXPECT_EQ(Code("a = display.page[1].name"), (Bytes{0xC1, 0xD9, 0x07, 0x07, 'n', 'a', 'm', 'e', 0, 0x16, 0x00}));
  // The assigned value is pushed before the subscript, as with system.nv, and 0x92 is the member
  // 0x12 with the write bit.
  EXPECT_EQ(Code("display.elem[3].fc := 5"), (Bytes{0xC2, 0x05, 0xC2, 0x03, 0xD9, 0x05, 0x92, 'f', 'c', 0}));
  EXPECT_EQ(Code("a = display.elem_by_id[7].vi"), (Bytes{0xC2, 0x07, 0xD9, 0x05, 0x13, 'v', 'i', 0, 0x16, 0x00}));
  // In a diagram path the write bit sits on the last byte: 0xB3 is 0x33 with bit 7 set.
  EXPECT_EQ(Code("display.dia.run := 1"), (Bytes{0xC1, 0xD9, 0x03, 0x14, 0xB3}));
  EXPECT_EQ(Code("a = display.dia.ch[2].max"), (Bytes{0xC2, 0x02, 0xD9, 0x04, 0x14, 0x35, 0x47, 0x16, 0x00}));
  EXPECT_EQ(Code("display.dia.clear(1)"), (Bytes{0xC1, 0xD9, 0x03, 0x14, 0x32}));
  // a name that is no display variable: resolved when it runs
  EXPECT_EQ(Code("display.speed = 5"), (Bytes{0xC2, 0x05, 0xD9, 0x08, 0x1C, 's', 'p', 'e', 'e', 'd', 0}));
  // Names resolved at run time have two separate member numbers, 0x1B to read and 0x1C to write,
  // instead of one number with bit 7.
  EXPECT_EQ(Code("a = display.speed"), (Bytes{0xD9, 0x08, 0x1B, 's', 'p', 'e', 'e', 'd', 0, 0x16, 0x00}));
  struct {
    const char* source;
    int error;
  } errors[] = {
      {"display.Speed = 1\n", IE_MISSING_COMPONENT},
      {"display.speed\n", IE_SYNTAX},
      {"display.page_name\n", IE_FUNC_AS_PROC},
      {"display.goto_page 2\n", IE_MISSING_LPAREN},
      {"display.exec(\"x\"\n", IE_MISSING_RPAREN},
      {"var\nint a;\nendvar\na = display.dia.ch.min\n", IE_BAD_SUBSCRIPT},
  };
  // display.Speed fails here because no variable of that name is defined, whereas display.speed
  // above compiles and is looked up later. The next test defines Speed and gets direct access
  // code.
  for (const auto& e : errors) EXPECT_EQ(CompileError(e.source), e.error) << e.source;
}

TEST_F(ScriptLibrariesTest, DisplayVariablesByNameCompileToTheirAccess) {
  EEP_VarDef* defs = APPL_VarDefs();
  StrCopyBounded(defs[3].Name, "Speed", sizeof defs[3].Name);
  // Kept for the end of the test. The count becomes 4 so that entry 3 is included, and the index
  // has to be rebuilt before the compiler can find the new name.
  const int32_t variables = nr_of_variables;
  nr_of_variables = 4;
  APPL_BuildVarNameIndex();
  EXPECT_EQ(Code("display.Speed = 5"), (Bytes{0xC2, 0x05, 0xD9, 0x08, 0x95, 'S', 'p', 'e', 'e', 'd', 0}));
  // The two letters of the component come first without a closing 0, then the variable's name with
  // one. The length 0x0A covers itself, the member, 2 letters, 5 letters and the 0.
  EXPECT_EQ(Code("a = display.Speed.fl"),
            (Bytes{0xD9, 0x0A, 0x16, 'f', 'l', 'S', 'p', 'e', 'e', 'd', 0, 0x16, 0x00}));
  EXPECT_EQ(Code("display.Speed.fl := 1"),
            (Bytes{0xC1, 0xD9, 0x0A, 0x96, 'f', 'l', 'S', 'p', 'e', 'e', 'd', 0}));
  EXPECT_EQ(CompileError("display.Speed.xy = 1\n"), IE_UNKNOWN_COMPONENT);

  // GetVarDefinition: a reference to the definition, by name or number
  ASSERT_EQ(Run("var\ntDisplayVarDef *p;\ntDisplayVarDef *q;\ntDisplayVarDef *r;\ntDisplayVarDef *n;\nendvar\n"
                "p = display.GetVarDefinition(\"Speed\")\nq = display.GetVarDefinition(3)\n"
                "r = display.GetVarDefinition(255)\nn = display.GetVarDefinition(\"Nothing\")\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  ScriptContext* ctx = Script_HostContext();
  const TAddr def3 = TA_FromPtr(&defs[3]);
  EXPECT_EQ(Script_FindVariable(ctx, 0, "p")->value.value, def3);
  EXPECT_EQ(Script_FindVariable(ctx, 0, "q")->value.value, def3);
  // An unknown number or name yields a null reference and no script error, so a script has to test
  // the result before using it.
  EXPECT_EQ(Script_FindVariable(ctx, 0, "r")->value.value, 0u);
  EXPECT_EQ(Script_FindVariable(ctx, 0, "n")->value.value, 0u);
  // Name and count are restored first and the index is rebuilt last, otherwise it would still lead
  // to Speed.
  defs[3].Name[0] = 0;
  nr_of_variables = variables;
  APPL_BuildVarNameIndex();
}

TEST_F(ScriptLibrariesTest, DisplayStateFromScripts) {
  // One script reads the page state and writes what can be written. The value 7 for pause must
  // read back as 1, and 2.5 and 3.5 are exact in binary, so they can be compared without a
  // tolerance.
  ASSERT_EQ(Run("var\nint n;\nint lines;\nint idx;\nint w;\nint h;\nstring name;\nint night;\nint paused;\nendvar\n"
                "n = display.num_pages\nidx = display.page_index\nname = display.page_name\nlines = display.num_lines\n"
                "w = display.pixels_x\nh = display.pixels_y\ndisplay.night = 1\nnight = display.night\n"
                "display.pause = 7\npaused = display.pause\ndisplay.EditValueMin = 2.5\n"
                "display.EditValueMax = display.EditValueMin + 1\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  EXPECT_EQ(Global("n"), 2);
  EXPECT_EQ(Global("idx"), 0);
  EXPECT_EQ(Global("w"), LCD_GetWidth());
  EXPECT_EQ(Global("h"), LCD_GetHeight());
  EXPECT_EQ(Global("night"), 1);
  EXPECT_EQ(Global("paused"), 1);
  EXPECT_EQ(Script_DisplayPaused, 1);
  EXPECT_EQ(DISP_EditValueMin, 2.5);
  EXPECT_EQ(DISP_EditValueMax, 3.5);
  // Night mode and pause are global state of the display engine and are switched off before the
  // redraw checks.
  DISP_SetNightMode(0);
  Script_DisplayPaused = 0;

  // redraw: 1 the whole page, -n line n, other values nothing
  DISP_Page.redraw_all = 0;
  // Marks left by the page's own start would hide which lines the script asked for.
  for (uint8_t& mark : DISP_LineRedrawMark) mark = 0;
  ASSERT_EQ(Run("display.redraw = -100\ndisplay.redraw = 2\ndisplay.redraw = -5\nend_script\n"), 0);
  EXPECT_EQ(DISP_Page.redraw_all, 0);
  for (int line = 0; line < 100; ++line) EXPECT_EQ(DISP_LineRedrawMark[line] != 0, line == 5) << line;
  ASSERT_EQ(Run("var\nint r;\nendvar\ndisplay.redraw = 1\nr = display.redraw\nend_script\n"), 0);
  EXPECT_EQ(Global("r"), 1);
  EXPECT_EQ(Run("display.page_index = 3\nend_script\n"), IE_READ_ONLY);

  // menu selection through the display engine, commands through the display interpreter
  XutCommand& menu = display_page.line[4];   // a menu line to select
  menu.cmd.kind = CMD_DISPLAY_LINE;
  menu.cmd.def.displ.fl = 0x02;
  ASSERT_EQ(Run("var\nint mode;\nint line;\nendvar\ndisplay.menu_mode = 1\ndisplay.menu_index = 4\n"
                "mode = display.menu_mode\nline = display.menu_index\ndisplay.exec(\"led(2, 9)\")\nend_script\n"),
            0);
  EXPECT_EQ(Global("mode"), 1);
  EXPECT_EQ(Global("line"), 4);
  EXPECT_EQ(DISP_Page.edit_line, 4);
  EXPECT_EQ(SIM_LedTable[2][0], 9) << "the command ran";
}

// The script's switch runs the new page's event cycles before the script goes on.
TEST_F(ScriptLibrariesTest, GotoPageRunsTheNewPagesEventsAtOnce) {
  SetEvent(GlbEvts[0], "1", "G");
  SetEvent(eep_pages[1].cmd[5], "1", "P1");
  // Drops what ran while the page was set up, so that the list holds nothing but the commands of
  // the switch.
  g_ran.clear();
  ASSERT_EQ(Run("display.goto_page(1)\nend_script\n"), 0);
  ASSERT_EQ(DISP_GetCurrentPage(), 1);
  std::string seen;
  // Joins text and context in the order of execution, so one comparison checks the count, the
  // order and the context together.
  for (const RanCommand& r : g_ran) seen += r.text + "/" + std::to_string(r.context) + ";";
  // the cycle as the page is entered, the one that ends the switch: both in the events' context
  EXPECT_EQ(seen, "G/" + std::to_string(IC_EVENTS) + ";P1/" + std::to_string(IC_EVENTS) + ";G/" +
                      std::to_string(IC_EVENTS) + ";P1/" + std::to_string(IC_EVENTS) + ";");
}

// Page 0 is the current one and two pages exist, so 0, an unknown name, -1 and 9 must each leave
// both the page and pending_page as they were.
TEST_F(ScriptLibrariesTest, GotoPageSwitchesOnlyToAnotherExistingPage) {
  DISP_Page.pending_page = -1;
  ASSERT_EQ(Run("display.goto_page(0)\ndisplay.goto_page(\"Nowhere\")\ndisplay.goto_page(-1)\n"
                "display.goto_page(9)\nend_script\n"),
            0)
      << "a missing name is no error";
  EXPECT_EQ(DISP_GetCurrentPage(), 0);
  EXPECT_EQ(DISP_Page.pending_page, -1);
  LogLines();
  ASSERT_EQ(Run("display.goto_page(\"Second\")\nend_script\n"), 0);
  EXPECT_EQ(DISP_GetCurrentPage(), 1);
  EXPECT_STREQ(display_page.hdr.pn, "Second");
  bool logged = false;
  for (const std::string& line : LogLines()) logged = logged || line.find(", reason: script line 0") != std::string::npos;
  EXPECT_TRUE(logged) << "the switch is logged with the script's line";
  // A page is given by a whole number or a name; a fraction is a type conflict rather than being
  // rounded. display.exec likewise refuses a number.
  EXPECT_EQ(Run("display.goto_page(1.5)\nend_script\n"), IE_TYPE_CONFLICT);
  EXPECT_EQ(Run("display.exec(5)\nend_script\n"), IE_TYPE_CONFLICT);
}

// Two application files in one folder: the first one's script loads the second.
class SystemExecTest : public ScriptLibrariesTest {
 protected:
  void SetUp() override {
    ScriptLibrariesTest::SetUp();
    // A writable array, because mkdtemp replaces the six X in place with the name it chose.
    char dir[] = "/tmp/xut_exec_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    std::ifstream in(XUT_SOURCE_DIR "/data/programs/default.xut", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string demo = all.str();
    const size_t begin = demo.find("\\___begin_script___");
    const size_t end = demo.find("\\___end_script___");
    ASSERT_NE(begin, std::string::npos);
    // Cuts the demo's own script out: head ends before the begin marker and tail starts with the
    // end marker, so each file below adds just its own begin marker and script.
    const std::string head = demo.substr(0, begin), tail = demo.substr(end);
    // LED 0 is lit before system.exec and LED 1 after it, which shows where the first script
    // stopped.
    Write("first.xut", head + "\\___begin_script___\nsystem.led(0, 1)\n"
                              "system.exec(\"second.xut\")\nsystem.led(1, 1)\n" + tail);
    std::string second = head;
    // The 9 characters of pn="Main" are replaced, so the page name tells which application is
    // loaded.
    second.replace(second.find("pn=\"Main\""), 9, "pn=\"Other\"");
    // The value is set ahead of an endless loop, so the script is still running when the test
    // reads it; the wait lets each pass of the main loop return.
    Write("second.xut", second + "\\___begin_script___\nvar\nint second;\nendvar\nsecond := 42\n"
                                 "while 1\nwait_ms(100)\nendwhile\n" + tail);
  }
  void TearDown() override {
    // The file name is cleared so that it does not point into the folder removed next.
    ToolAppFileName[0] = 0;
    std::filesystem::remove_all(dir_);
    ScriptLibrariesTest::TearDown();
  }
  void Write(const char* name, const std::string& text) {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << text;
  }
  // What the main window's tick does on a reset request.
  static void AnswerResetRequest() {
    ASSERT_EQ(APPL_ResetRequest, 1);
    // Read before the reset, because the restart needs the mode that was in force until then.
    const int mode = APPL_GetRunMode();
    APPL_Reset(0);
    APPL_RestartTerminal(mode);
    // The exec state decides whether the new application starts running, so it has to be read here
    // before the next line clears it.
    APPL_SetRunMode(APPL_SystemExecState ? 1 : 0);
    APPL_SystemExecState = 0;
    APPL_ResetRequest = 0;
  }
  std::string dir_;
};

TEST_F(SystemExecTest, SecondApplicationIsLoadedAndRuns) {
  const std::string first = dir_ + "/first.xut";
  StrCopyBounded(ToolAppFileName, first.c_str(), sizeof ToolAppFileName);
  APPL_Reset(0x01);
  ASSERT_STREQ(display_page.hdr.pn, "Main");
  APPL_SetRunMode(1);
  APPL_MainLoop();
  EXPECT_EQ(SIM_LedTable[0][0], 1);
  EXPECT_EQ(SIM_LedTable[1][0], 0) << "the script ends at system.exec";
  EXPECT_EQ(APPL_SystemExecState, 2);
  // The script gave a bare file name; it is resolved against the folder of the running
  // application.
  EXPECT_EQ(std::string(ToolAppFileName), dir_ + "/second.xut");
  EXPECT_EQ(std::string(ToolAppFileBeforeExec), first);
  AnswerResetRequest();
  for (int pass = 0; pass < 3; ++pass) {
    Ticks(1);
    APPL_MainLoop();
  }
  EXPECT_STREQ(display_page.hdr.pn, "Other");
  EXPECT_EQ(ScriptInt("second"), 42);
  EXPECT_EQ(Script_Host()->errorCode, 0);
}

TEST_F(SystemExecTest, RefusedWhileTheApplicationIsModifiedOrOutsideItsFolder) {
  const std::string first = dir_ + "/first.xut";
  StrCopyBounded(ToolAppFileName, first.c_str(), sizeof ToolAppFileName);
  APPL_Reset(0x01);
  // Set after the application is loaded, so that the script meets a modified application when it
  // reaches system.exec.
  ApplicationModified = 1;
  LogLines();
  APPL_SetRunMode(1);
  APPL_MainLoop();
  EXPECT_EQ(Script_Host()->errorCode, IE_FUNC_UNAVAILABLE);
  EXPECT_EQ(Script_HostContext()->stopRequested, 1);
  const std::vector<std::string> log = LogLines();
  bool found = false;
  for (const std::string& line : log)
    found = found || line == "File modified but not saved. Refused to call system.exec(\"second.xut\").";
  EXPECT_TRUE(found);
  EXPECT_EQ(APPL_SystemExecState, 0);
  EXPECT_EQ(std::string(ToolAppFileName), first);
  // Cleared so that the names below are refused for their own sake and not because of unsaved
  // changes.
  ApplicationModified = 0;

  // A path to the parent folder, an absolute path and a drive prefix. Unlike the modified
  // application, these are refused without a script error, and neither a reset request nor a new
  // file name may be left behind.
  for (const char* name : {"../second.xut", "/etc/passwd", "C:second.xut"}) {
    const std::string source = std::string("system.exec(\"") + name + "\")\nend_script\n";
    EXPECT_EQ(Run(source.c_str()), 0) << name;
    EXPECT_EQ(APPL_SystemExecState, 0) << name;
    EXPECT_EQ(APPL_ResetRequest, 0) << name;
    EXPECT_EQ(std::string(ToolAppFileName), first);
  }
}

}  // namespace
