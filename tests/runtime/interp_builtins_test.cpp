/*
 * Checks the built-in names of the interpreter's expressions by evaluating short texts and
 * comparing type, value, text, error and unread rest of the result. The tests plant module state
 * directly, such as key flags, encoder markers, the clock source or PDO mirrors, and read it back
 * through Eval. The context shapes the outcome: under IC_SILENT reading a key leaves it pending
 * and an illegal key number is an error, while under IC_IDLE the key is consumed and the bad
 * number is logged. Some of the planted state is put back by hand at the end of a test, since it
 * is global.
 */
#include <cstring>
#include <string>

#include "appl_test_hooks.h"
#include "interp_fixture.h"
#include "runtime/appl_mainloop.h"
#include "display/disp_boxes.h"
#include "model/appl_data.h"
#include "model/terminal_memory.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/interp_builtins.h"
#include "base/tool_state.h"

// The argument counts 1024 steps to the full circle, so 128 is 45 degrees: 32767 * 0.70711 =
// 23170. Multiples of 1024, which include -2147483648, land on 0.
TEST_F(InterpTest, IntegerSineFollowsTheQuarterTableRule) {
  // The quarter table is 32767 * sin(k * pi / 512) rounded, so isin(255) and
  // isin(256) both read Q[255] = 32766.
  auto lines = PythonLines("reference_interp.py", "isin");
  // Guards the loop below: a reference script that printed nothing would otherwise let the test
  // pass without comparing a value.
  ASSERT_GT(lines.size(), 2000u);
  Interp_SetContext(IC_SILENT);
  for (const std::string& line : lines) {
    auto f = SplitTabs(line);
    std::string expr = "isin(" + f[0] + ")";
    EvalOutcome o = Eval(expr.c_str());
    ASSERT_EQ(o.value, std::stoi(f[1])) << expr;
    ASSERT_EQ(o.type, VT_INT);
  }
  EXPECT_EQ(Eval("isin(0)").value, 0);
  EXPECT_EQ(Eval("isin(128)").value, 23170);
  EXPECT_EQ(Eval("isin 64").value, 12539);
  EXPECT_EQ(Eval("isin(1024)").value, 0);
  EXPECT_EQ(Eval("isin(-2147483648)").value, 0);
}

// A row with str compares the text, other rows the value, and an error row its type alone.
// Conversions truncate toward zero and saturate: int(-7.9) gives -7 and int(1e30) gives
// 2147483647. hex$ writes eight digits by default and also when 99 are asked for. In the second
// val row the text 9*2 is evaluated to 18 first, and the outer *2 makes 36.
TEST_F(InterpTest, ArithmeticAndTextBuiltins) {
  Interp_SetContext(IC_SILENT);
  struct {
    const char* text;
    int32_t type;
    int32_t value;
    const char* str;
  } cases[] = {
      {"nbit(12)", 1, 3, nullptr},       {"nbit(12,2)", 1, 4, nullptr},   {"nbit(12,0)", 1, 2, nullptr},
      {"nbit(12,3)", 1, 0, nullptr},     {"nb(12,-4)", 1, 3, nullptr},    {"nbit(-1,32)", 1, 32, nullptr},
      {"lim(150,0,100)", 1, 100, nullptr}, {"lim(-5,0,100)", 1, 0, nullptr}, {"lim(7)", 1, 7, nullptr},
      {"li(3,5)", 1, 5, nullptr},        {"int(7.9)", 1, 7, nullptr},     {"int(-7.9)", 1, -7, nullptr},
      {"int(1e30)", 1, 2147483647, nullptr}, {"int 5", 15, 0, nullptr},
      {"hex$(255,4)", 3, 0, "00FF"},     {"hex$(255)", 3, 0, "000000FF"}, {"hex$(-1,2)", 3, 0, "-01"},
      {"hex$(255,99)", 3, 0, "000000FF"}, {"type2str(7)", 3, 0, "U32"},   {"type2str(11)", 3, 0, "???"},
      {"ty2s 9", 3, 0, "STR"},           {"str(\"T=###.#C\",23.46)", 3, 0, "T= 23.5C"},
      {"str(\"###\",42)", 3, 0, "042"}, {"str(###,42)", 15, 0, nullptr},      {"str(\"##\",\"a\")", 3, 0, "?typ?"},
      {"str(\"##\")", 15, 0, nullptr},   {"str()", 15, 0, nullptr},
      {"a2t(\"\xE4\")", 3, 0, "\x84"},   {"a2t 5", 15, 0, nullptr},
      {"always", 1, 1, nullptr},         {"never", 1, 0, nullptr},        {"logger", 1, 0, nullptr},
      {"val((1)?\"2+3\":\"9\")", 1, 5, nullptr}, {"val((0)?\"2+3\":\"9*2\")*2", 1, 36, nullptr},
      {"xmax", 1, 319, nullptr},         {"ymax", 1, 239, nullptr},       {"dw", 1, 320, nullptr},
      {"pktime", 1, 20, nullptr},        {"wait", 15, 0, nullptr},
  };
  for (const auto& c : cases) {
    EvalOutcome o = Eval(c.text);
    EXPECT_EQ(VT_Code(o.type), c.type) << c.text;
    if (c.str) {
      EXPECT_EQ(o.text, c.str) << c.text;
    } else if (c.type != VT_ERROR) {
      EXPECT_EQ(o.value, c.value) << c.text;
    }
  }
}

TEST_F(InterpTest, DynamicFlagMarksValuesThatChange) {
  Intp->Dynamic = 0;
  Eval("always+isin(3)*0");
  EXPECT_EQ(Intp->Dynamic, 1);  // isin is not among the constant names
  Intp->Dynamic = 0;
  Eval("always+1");
  EXPECT_EQ(Intp->Dynamic, 0);
  // Evaluation at a cursor reports the same property in the cursor's own Dynamic field instead of
  // the one in Intp.
  EvalCursor cursor;
  Eval_InitCursor(&cursor, "kd0");
  Eval_SumIntAtCursor(&cursor);
  EXPECT_EQ(cursor.Dynamic, 1);
}

TEST_F(InterpTest, ClockValues) {
  // The clock source is a function pointer, so a lambda without captures can supply a fixed time,
  // which RTC_GetTime(1) loads before the values are read.
  RTC_ReadPcClock = [](PcDateTime* now) { *now = {2020, 1, 22, 10, 30, 46, 0}; };
  RTC_GetTime(1);
  // From the low bits up: seconds / 2, minutes, hours, day, month, years since 1980. Halving
  // stores 46 exactly as 23, but an odd second would lose one. rtc.pack takes the year as 2020 or
  // as the offset 40.
  int32_t packed = 46 / 2 | 30 << 5 | 10 << 11 | 22 << 16 | 1 << 21 | 40 << 25;
  EXPECT_EQ(Eval("rtc.packed").value, packed);
  EvalOutcome pack = Eval("rtc.pack(2020,1,22,10,30,46)+1");
  EXPECT_EQ(pack.value, packed + 1);
  EXPECT_EQ(pack.rest, "");
  EXPECT_EQ(Eval("rtc.pack(40,1,22,10,30,46)").value, packed);
  EXPECT_EQ(Eval("rtc.dstr").text, "2020-01-22");
  EXPECT_EQ(Eval("rtc.tstr").text, "10:30:46");
  EXPECT_EQ(Eval("rtc.year").value, 2020);
  EXPECT_EQ(Eval("rtc.mon").value, 1);
  EXPECT_EQ(Eval("rtc.min").value, 30);
  EXPECT_EQ(Eval("rtc.hr").value, 10);
  EXPECT_EQ(Eval("rtc.sec").value, 46);
  EXPECT_EQ(Eval("rtc.day").value, 22);
  EXPECT_EQ(Eval("rtc.dw").value, 3);  // a Wednesday
  Interp_SetContext(IC_SILENT);
  EXPECT_EQ(Eval("rtc.pack(1,2)").error, IE_SYNTAX);
  EXPECT_EQ(Eval("rtc.zz").type, VT_ERROR);
  // bo: once per step of the application's 100 ms counter
  Eval("bo");
  // The read just before took up a step that may have been waiting, so without a counter change
  // this one gives 0.
  EXPECT_EQ(Eval("bo").value, 0);
  ++APPL_Tick100Counter;
  EXPECT_EQ(Eval("bo").value, 1);
  EXPECT_EQ(Eval("bo").value, 0);
  --APPL_Tick100Counter;  // the variable cycle of later tests counts its steps
}

TEST_F(InterpTest, KeysAreReadAndClearedOutsideTheSilentContext) {
  ApplLoop.last_key = 13;
  Interp_SetContext(IC_SILENT);
  EXPECT_EQ(Eval("kc").value, 13);
  EXPECT_EQ(ApplLoop.last_key, 13);
  EXPECT_EQ(Eval("kh").value, 1);
  EXPECT_EQ(Eval("kd(ENTER)").value, 1);
  EXPECT_EQ(Eval("kd20").type, VT_ERROR);
  Interp_SetContext(IC_IDLE);
  EXPECT_EQ(Eval("kc").value, 13);
  EXPECT_EQ(ApplLoop.last_key, 0);
  ApplLoop.last_key = 13;
  EXPECT_EQ(Eval("kx(enter)").value, 1);
  EXPECT_EQ(ApplLoop.last_key, 0);
  // Press and release are separate flags per key: ku3 stays 0 because the release is planted for
  // key 4. kb3 and kr4 answer 1 once and 0 when read again.
  DISP_InputKeys.pressed[3] = 1;
  DISP_InputKeys.released[4] = 1;
  DISP_InputKeys.state[3] = 1;
  EXPECT_EQ(Eval("kd3").value, 1);
  EXPECT_EQ(Eval("ku3").value, 0);
  EXPECT_EQ(Eval("kb3").value, 1);
  EXPECT_EQ(Eval("kb3").value, 0);
  EXPECT_EQ(Eval("kr4").value, 1);
  EXPECT_EQ(Eval("kr4").value, 0);
  // Keyboard, encoder button and joystick come from the simulated input hardware.
  EXPECT_EQ(Eval("keyrepeat").value, 750);
  // The stored delay is multiplied by ten on reading, so 5 gives 50.
  KEY_RepeatDelay = 5;
  EXPECT_EQ(Eval("keyrepeat").value, 50);
  KEY_TableSelect = 2;
  EXPECT_EQ(Eval("keytable").value, 2);
  KEY_SecReload = 300;
  KEY_SecCountdown = 41;
  EXPECT_EQ(Eval("kl").value, 300);
  EXPECT_EQ(Eval("klt").value, 41);
  KEY_Matrix[0] = 0x06;
  KEY_Matrix[4] = 0x80;
  EXPECT_EQ(Eval("km").value, 0x06);
  // The encoder button shows up as bit 0x1000 on top of KEY_Matrix[0], so 0x06 becomes 0x1006.
  KEY_EncoderEvent(0, 1);
  EXPECT_EQ(Eval("km").value, 0x1006);
  EXPECT_EQ(Eval("km[4]").value, 0x80);
  KEY_SetJoystick(-17, 300);
  EXPECT_EQ(Eval("jx").value, -17);
  EXPECT_EQ(Eval("jyr").value, 300);
  // Numbers in these names count from 1: ain2 reads ADC_Results[1], while the bare name reads
  // index 0. Likewise inputs 0x5, binary 101, make inp3 1 and inp2 0.
  ADC_Results[1] = 512;
  EXPECT_EQ(Eval("ain2").value, 512);
  EXPECT_EQ(Eval("aout2").value, 512);
  EXPECT_EQ(Eval("ain").value, ADC_Results[0]);
  EXPECT_EQ(Eval("ain5").value, 0);
  DigitalInputs = 0x5;  // as the simulator window toggles them
  DigitalOutputs = 0x2;
  EXPECT_EQ(Eval("inp").value, 5);
  EXPECT_EQ(Eval("inp3").value, 1);
  EXPECT_EQ(Eval("inp2").value, 0);
  EXPECT_EQ(Eval("out2").value, 1);
  DigitalInputs = DigitalOutputs = 0;
  // Earlier messages are drained first, because log[0] below must be the one from kd20.
  DrainLog();
  EXPECT_EQ(Eval("kd20").value, 0);  // reported, key 0 used
  auto log = DrainLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "INTP: Illegal KEY number (20).");
  EXPECT_EQ(Eval("kz").value, 0);
}

// A recognised name moves the cursor past itself; a failure returns -1 and leaves the cursor in
// place. Names must match whole, so BSX is refused rather than read as a shorter name, whereas a
// number ends at the first other character: 42x gives 42 and leaves x. nr_5 gives 53, the
// character code of the digit 5.
TEST_F(InterpTest, KeyNames) {
  struct {
    const char* text;
    int code;
    const char* rest;
  } cases[] = {{"enter", 13, ""}, {"F10", 68, ""}, {"F1)", 59, ")"}, {"#27", 27, ""}, {"xyz", -1, "xyz"},
               {"nr_5", 53, ""},  {"BSX", -1, "BSX"}, {"42x", 42, "x"}};
  for (const auto& c : cases) {
    EvalCursor cursor;
    Eval_InitCursor(&cursor, c.text);
    EXPECT_EQ(Interp_KeyNameToCode(&cursor), c.code) << c.text;
    EXPECT_STREQ(cursor.Text, c.rest) << c.text;
  }
  EXPECT_EQ(Interp_KeyNameToCode(nullptr), 0);
}

TEST_F(InterpTest, EncoderMarkersFollowThePosition) {
  // KEY_EncoderEvent takes a relative movement, so the helper passes the distance from the present
  // position.
  auto setPosition = [](int pos) { KEY_EncoderEvent(pos - KEY_GetEncoderPosition(), 0); };
  setPosition(100);
  // rot.lb moves this marker one step toward the position per read and returns 1 for it. From 100
  // to 97 that makes three ones, and the other three reads give 0.
  Builtins.EncMarkLB = 100;
  setPosition(97);
  int ones = 0;
  for (int i = 0; i < 6; ++i) ones += Eval("rot.lb").value;
  EXPECT_EQ(ones, 3);
  // A backlog of 21 steps is still paid out one by one, but at 25 a single 1 is returned and the
  // rest is dropped. Thirty reads are enough to empty either.
  for (int steps : {21, 25}) {
    Builtins.EncMarkLB = 200;
    setPosition(200 - steps);
    ones = 0;
    for (int i = 0; i < 30; ++i) ones += Eval("rot.lb").value;
    EXPECT_EQ(ones, steps == 21 ? 21 : 1) << steps;
  }
  EXPECT_EQ(Builtins.EncUsage & 4, 4);
  // Unlike the stepwise rot.lb, rot.r settles the whole distance of five with a single 1.
  Builtins.EncMarkR = 0;
  setPosition(5);
  EXPECT_EQ(Eval("rot.r").value, 1);
  EXPECT_EQ(Eval("rot.r").value, 0);
  KEY_EncoderOffset = 10;
  EXPECT_EQ(Eval("rot.p").value, 15);
  KEY_SetEncoderMode(1);
  EXPECT_EQ(Eval("rotf").value, 2);
}

TEST_F(InterpTest, PdoAndSyncComponents) {
  COP_Mirror.Pdo[1].Received = 1;
  COP_Mirror.Pdo[1].CanId = 0x181;
  COP_Mirror.Pdo[2].Data[3] = 0x5A;
  // The first read consumes the flag, hence 1 and then 0. Under the silent context further down
  // the sync flag survives being read.
  EXPECT_EQ(Eval("pdo[1].rcv").value, 1);
  EXPECT_EQ(Eval("pdo[1].rcv").value, 0);
  EXPECT_EQ(Eval("pdo1.id").value, 0x181);
  EXPECT_EQ(Eval("pd[1].i").value, 0x181);
  // From 8 upwards the dat index addresses single bytes of Data: 11 - 8 = 3.
  EXPECT_EQ(Eval("pdo[2].dat[11]").value, 0x5A);
  Interp_SetContext(IC_SILENT);
  EXPECT_EQ(Eval("pdo[6].id").error, IE_ILLEGAL_INDEX);
  EXPECT_EQ(Eval("pdo[0]").error, IE_SYNTAX);
  EXPECT_EQ(Eval("pdo[0].q").error, IE_SYNTAX);
  EXPECT_EQ(Eval("pdo[0].").error, IE_SYNTAX);
  EXPECT_EQ(Eval("rot.").error, IE_SYNTAX);
  EXPECT_EQ(Eval("rtc.").error, IE_SYNTAX);
  COP_Mirror.SyncReceived = 1;
  EXPECT_EQ(Eval("syn.rcv").value, 1);
  EXPECT_EQ(COP_Mirror.SyncReceived, 1);  // silent context does not clear
  COP_NmtStateMirror = 5;
  EXPECT_EQ(Eval("nmt.state").value, 5);
  COP_NmtStateMirror = 0;
}

TEST_F(InterpTest, ScriptNamesAndTheBridge) {
  Interp_SetContext(IC_SILENT);
  EvalOutcome o = Eval("script.missing");
  EXPECT_EQ(o.type, VT_STRING);
  EXPECT_EQ(o.text, "<script not running>");
  ScriptVariable* count = DefineScriptGlobal("count", STC_INT);
  ASSERT_NE(count, nullptr);
  count->value.value = 41;
  EXPECT_EQ(Eval("script.count+1").value, 42);
  // The script. prefix is optional for a script global; the bare name finds the same value, 41 + 2
  // = 43.
  EXPECT_EQ(Eval("count+2").value, 43);
  EXPECT_EQ(Eval("script.").error, IE_SYNTAX);

  ScriptVariable* greeting = DefineScriptGlobal("greeting", STC_STRING);
  Script_SetString(&greeting->value, "hello", 0, SOWN_DISPLAY);
  EXPECT_EQ(Eval("script.greeting+\"!\"").text, "hello!");

  // A structure: the CAN message type of the script language.
  ScriptVariable* msg = DefineScriptGlobal("msg", STC_CANMSG);
  ASSERT_NE(msg, nullptr);
  // The variable holds the address of a 12-byte record, not the record itself, and TA_ToPtr turns
  // it into a host pointer. Word 0 is read as id and word 2 as len, so msg.id*2 is 0x181 * 2 =
  // 0x302.
  auto* frame = static_cast<uint32_t*>(TA_ToPtr(msg->value.value, 12));
  ASSERT_NE(frame, nullptr);
  frame[0] = 0x181;
  frame[2] = 8;
  EXPECT_EQ(Eval("msg.id*2").value, 0x302);
  EXPECT_EQ(Eval("msg.len").value, 8);
  EXPECT_EQ(Eval("msg.nothing").error, IE_UNKNOWN_COMPONENT);

  int32_t index = -1;
  // An array takes three steps: reserve the global and obtain its index, create the storage from
  // the declaration, then register the name under that index so that expressions can find it. With
  // size 3, subscript 2 is the last element.
  ScriptVariable* arr3 = Script_DefineGlobal(Script_HostContext(), 0, "arr3", &index);
  ScriptDeclaration decl{STC_INT, 0, {3, 0, 0}, 0};
  ASSERT_EQ(Script_CreateArrayVariable(Script_HostContext(), arr3, &decl, index), 0);
  Script_DefineSymbol(Script_HostContext(), "arr3", 0, index, 1, STC_INT);
  const int32_t two[1] = {2};
  *static_cast<int32_t*>(TA_ToPtr(Script_GetArrayElement(&arr3->value, two, 1), 4)) = 99;
  EXPECT_EQ(Eval("script.arr3[2]").value, 99);
  EvalOutcome ref = Eval("&count");
  EXPECT_EQ(ref.type, VT_VAR_ADDR);
}

TEST_F(InterpTest, PagesAndApplicationName) {
  TestAppl_DefinePage("Main", 4, 2, 9);
  display_page.hdr.page_nr = 4;   // the page the display engine shows
  EXPECT_EQ(Eval("pn").value, 4);
  EXPECT_EQ(Eval("pn(\"Main\")").value, 4);
  // Page names are accepted with or without quotes, and an unknown one gives -1 instead of an
  // error.
  EXPECT_EQ(Eval("pnr(Nope)").value, -1);
  EXPECT_EQ(Eval("pg").value, 2);
  EXPECT_EQ(Eval("pgs(Main)").value, 9);
  StrCopyBounded(CurrentFileName, "/home/u/apps/demo.xut", 260);
  // name drops the folder and the extension, while fname returns the stored path unchanged.
  EXPECT_EQ(Eval("appl.name").text, "demo");
  EXPECT_EQ(Eval("appl.fname").text, "/home/u/apps/demo.xut");
  EXPECT_EQ(Eval("appl.other").text, "");
  general_settings.nr_text_lines = 4;
  text_array[1].line.ur = 500;
  StrCopyBounded(text_array[1].line.text, "h", sizeof text_array[1].line.text);
  EXPECT_EQ(Eval("sa[1]").text, "h");
  EXPECT_EQ(Eval("sr[500]").text, "h");
  Interp_SetContext(IC_SILENT);
  EXPECT_EQ(Eval("sa 1").error, IE_MISSING_LBRACKET);
}

TEST_F(InterpTest, FileValuesRefuseBuiltinsWithOutsideEffects) {
  Interp_SetContext(IC_SILENT);
  // Without the flag the calls reach their modules; with it they fail and are
  // skipped whole, also where a built-in evaluates its arguments with flags of its own.
  const char* calls[] = {"sdo(1,0x1000,0)", "obd(0x1000,0)", "nscan.count", "crx(1)", "udp.rcnt",
                         "ser.tx(\"a\")",    "card.state", "sys.temp",   "script.Run(1)"};
  for (const char* c : calls) {
    // The plain call has to succeed first; this proves that the failure after it comes from the
    // flag and not from the text.
    EXPECT_NE(Eval(c).type, VT_ERROR) << c;
    EvalOutcome o = Eval(c, EF_NO_OUTSIDE_EFFECT);
    EXPECT_EQ(o.type, VT_ERROR) << c;
    EXPECT_EQ(o.error, IE_FUNC_UNAVAILABLE) << c;
    EXPECT_EQ(o.rest, "") << c;
  }
  // The refusal must reach sdo although str evaluates its own argument, and the interpreter-wide
  // NoOutsideEffect state has to be back at 0 afterwards, or later calls would be refused too.
  EvalOutcome nested = Eval("str(\"#\",sdo(1,2,3))", EF_NO_OUTSIDE_EFFECT);
  EXPECT_EQ(nested.error, IE_FUNC_UNAVAILABLE);
  EXPECT_EQ(Intp->NoOutsideEffect, 0);
  EXPECT_EQ(Eval("sdo(1,0x1000,0)").error, 0) << "the refusal ends with the file value";
  // Numbers, prefixes, operators, parentheses, colour names and rgb( stay allowed.
  EXPECT_EQ(Eval("($10+#5)*2-%11", EF_NO_OUTSIDE_EFFECT).value, 39);
  // CalcColour reads from ScanPtr and reports through ErrorCode, so both are set by hand.
  // rgb(1,2,3) packs red lowest, then green and blue, with the top bit set: 0x80030201.
  Intp->ErrorCode = 0;
  Intp->ScanPtr = "rgb(1,2,3)";
  EXPECT_EQ(CalcColour(EF_NO_OUTSIDE_EFFECT), 0x80030201u);
  Intp->ScanPtr = "yellow";
  EXPECT_EQ(CalcColour(EF_NO_OUTSIDE_EFFECT), 6u);
  EXPECT_EQ(Intp->ErrorCode, 0);
}

// Every name of the built-in table is recognised (none reaches the fallback's
// "Unknown numeric function"), and what follows the name is left unread.
TEST_F(InterpTest, EveryBuiltinNameIsRecognised) {
  const char* names[] = {
      "a2t(\"x\")", "ain", "ain1", "ai3", "aout", "aou2", "aout4", "always", "appl.name", "appl.fname",
      "ap.name", "arr.dim 0", "audio.playing", "audio.vpeak", "bk", "bs", "bl", "bv", "bo", "bt", "cb",
      "co", "ct", "cw", "ce", "ce1", "cfi", "cfm", "chx", "cgate", "cgate.state", "clnr", "contrast", "cs",
      "dh", "dw", "di", "dm", "else", "eval(\"1\")", "gesture", "hex$(1)", "inp", "inp3", "int(2.5)",
      "isin(1)", "jc", "jx", "jy", "jxr", "jyr", "kb1", "kc", "kcb", "kd1", "kh", "kl", "klt", "km",
      "km[1]", "kr1", "ku1", "keyrepeat", "keytable", "kd(ENTER)", "lim(1)", "logger", "mi", "mm",
      "nb(1)", "nbit(1)", "never", "night", "nmt.s", "nmt.t", "nm.s", "nv[1]", "out", "out3", "pcnt",
      "pc", "pdo[0].id", "pe", "pg", "pgr", "pgs", "pktime", "pn", "pnr", "pow", "power", "pq", "pr",
      "pscan", "pscan.timer", "puc", "pur", "rot.p", "rotp", "rtc.year", "rt.sec", "sa[0]", "sr[0]",
      "str(\"##\",1)", "syn.cnt", "syn.rcv", "t0", "t9", "tv0", "ti", "tim", "time", "ti_ms", "ti_sec",
      "type2str(7)", "ty2s 7", "v", "val(\"1\")", "xmax", "xx", "ym", "ymax",
      // component functions of other modules
      "sdo", "ob", "obd", "nscan", "crx", "ser", "udp", "daq", "dia", "dis", "disp", "display", "popup",
      "vkey"};
  for (const char* name : names) {
    // The semicolon marks where reading must stop; blanks before it may be consumed or left. A
    // name used without its arguments may still fail in another way, since the loop looks for one
    // message and the unread rest.
    std::string text = std::string(name) + " ;";
    DrainLog();
    EvalOutcome o = Eval(text.c_str());
    for (const std::string& line : DrainLog())
      EXPECT_EQ(line.find("Unknown numeric function"), std::string::npos) << name << ": " << line;
    EXPECT_EQ(o.rest.substr(o.rest.find_first_not_of(' ')), ";") << name;
  }
}

// The power icon's background: light green "OK", orange "bad" (BBGGGRRR).
static const char* PowerIconShows() {
  const uint8_t* icon = DISP_StatusIcon(0x08);
  // The pixels start after 10 bytes. 0x7B is 01 111 011, full green with some blue and red; 0x27
  // is 00 100 111, full red with medium green. Both colours together, or neither, give "?".
  const uint8_t* pixels = icon + 10;
  int green = 0, orange = 0;
  for (int i = 0; i < 256; ++i) green += pixels[i] == 0x7B, orange += pixels[i] == 0x27;
  return green && !orange ? "good" : orange && !green ? "bad" : "?";
}

// pow reads the power state that the power command keeps, and the status
// icon 0x08 shows it; a failing supply and a missing power information win.
TEST_F(InterpTest, PowerStateFollowsThePowerCommand) {
  ASSERT_EQ(Interp_ExecCommandText(1, "power=1"), 0);
  EXPECT_EQ(APPL_Powered, 1);
  EXPECT_EQ(Eval("power").value, 1);
  EXPECT_STREQ(PowerIconShows(), "good");
  ASSERT_EQ(Interp_ExecCommandText(1, "pow=256"), 0);  // only the low byte counts
  EXPECT_EQ(Eval("pow").value, 0);
  EXPECT_EQ(APPL_Powered, 0);
  EXPECT_STREQ(PowerIconShows(), "bad");
  // Power is switched on again first, so that -2 and the bad icon come from the supply and not
  // from the off state.
  ASSERT_EQ(Interp_ExecCommandText(1, "power=1"), 0);
  SYS_PowerSupply.second = 1;  // a simulated loss of the supply
  EXPECT_EQ(Eval("pow").value, -2);
  EXPECT_STREQ(PowerIconShows(), "bad");
  // second is still 1 here, so -1 shows that missing power information outranks a failing supply.
  SYS_PowerSupply.present = 0;
  EXPECT_EQ(Eval("pow").value, -1);
}
