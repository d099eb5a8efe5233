// The debugger views built from a real compiled and run script, read back
// by an independent RTF reader (unrtf) and Python's html.parser.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "python_lines.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_values.h"
#include "script/cli_script_vm.h"
#include "base/trace.h"
#include "scripteditor/debug_views.h"
#include "base/tool_settings.h"
#include "display/disp_text_panel.h"

namespace {

// Runs small scripts in the shared script host, has the debugger views written as RTF and checks
// the plain text that comes back. A test compiles and runs a script or changes shared state
// directly, calls a builder, then passes the RTF through unrtf, or through RtfToHtml and HtmlText
// where blanks must survive. The script context, watch list, view state, trace module and text
// screen are global, so the fixture resets the script and view parts, and tests that touch the
// others put them back themselves.
std::string HtmlText(const std::string& html);

// The text unrtf finds in an RTF document, through html.parser (runs of
// blanks collapsed, as unrtf writes them).
std::string TextOf(const std::string& rtf) {
  // mkstemp writes the chosen name over the X's, so this must be a writable array; the shell
  // command then uses the same name.
  char path[] = "/tmp/dbgviewXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  // A short write leaves the result empty. An empty result also satisfies a check that some text
  // is absent, so pair such a check with one that finds text.
  const bool written = write(fd, rtf.data(), rtf.size()) == ssize_t(rtf.size());
  close(fd);
  std::string text;
  if (written) {
    // Only unrtf's error output is dropped; messages from the Python script still reach the test
    // log.
    const std::string cmd = std::string("unrtf --html ") + path + " 2>/dev/null | " + PythonInterpreter() + " '" +
                            XUT_SOURCE_DIR + "/tests/scripteditor/rtf_text.py'";
    FILE* pipe = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while (pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    if (pipe) pclose(pipe);
  }
  // pclose has waited for the pipeline by now, so nothing still reads the file. This also runs
  // after a failed write.
  unlink(path);
  return text;
}

// The text of our own reader's HTML (runs of blanks kept), through html.parser.
std::string HtmlText(const std::string& html) {
  char path[] = "/tmp/dbghtmlXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "";
  const bool written = write(fd, html.data(), html.size()) == ssize_t(html.size());
  close(fd);
  std::string text;
  if (written) {
    // The HTML goes straight to the parser's standard input. With no unrtf stage blanks are not
    // collapsed, so callers can check character columns.
    const std::string cmd = std::string(PythonInterpreter()) + " '" + XUT_SOURCE_DIR +
                            "/tests/scripteditor/rtf_text.py' < " + path;
    FILE* pipe = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while (pipe && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    if (pipe) pclose(pipe);
  }
  unlink(path);
  return text;
}

class DebugViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DbgView_Reset();
    // An empty expression marks a free entry, so this empties the global watch list left by an
    // earlier test.
    for (ScriptWatch& w : ToolSet.Watch) w = {};
    ScriptContext* c = Script_HostContext();
    c->depth = 0;
    Script_ResetRuntime();
    Script_Host()->errorCode = 0;
    c->codeLength = 0;
    Script_ClearSymbols();
  }
  // The ASSERT macros need a void function and leave only Run itself, so the calling test carries
  // on after a compile or run error.
  void Run(const std::string& src) {
    ScriptContext* c = Script_HostContext();
    ASSERT_EQ(Script_Compile(Script_Host(), c, src.c_str(), nullptr, 2, int(src.size())), 0) << c->errorText;
    c->goFlag = 1;
    for (int i = 0; i < 1000 && !c->run.mainEnded; ++i) ASSERT_EQ(Script_RunSlice(Script_Host(), 500, 1), 0);
  }
  ScriptContext* ctx() { return Script_HostContext(); }
};

// The doubled backslash leaves the \xE9 escape for the script compiler to resolve. The local in P
// gives the symbol table test a name that must not be listed as a global.
const char* const kScript =
    "var\nint i, n[10];\nfloat f[100];\nint m[2][3];\ntCANmsg msg;\nstring s;\nbyte b;\nendvar\n"
    "proc P(int x)\nlocal int inner;\ninner := x;\nendproc\n"
    "for i:=0 to 9\nn[i] := i*i;\nnext i\n"
    "for i:=0 to 99\nf[i] := i;\nnext i\n"
    "msg.id := 0x181;\nmsg.len := 3;\nmsg.b[0] := 0xA1;\nmsg.b[1] := 0xB2;\nmsg.b[2] := 0xC3;\n"
    "s := \"caf\\xE9\";\nb := 200;\nP(4);\n";

TEST_F(DebugViewsTest, WatchesAndSymbolsReadBackByUnrtf) {
  Run(kScript);
  // Adding a watch succeeds for an unknown name too; the name is looked up when the view is built,
  // which then reports the problem in its text.
  for (const char* w : {"n", "f", "msg", "b", "nosuch", "inner", "P"}) EXPECT_EQ(ScriptEd_AddWatch(w), 1);
  ScriptEd_HideWatch("b", 1);
  std::string rtf;
  DbgView_BuildWatches(ctx(), &rtf);
  // The RTF must stay 7-bit, so other characters have to be written as escapes.
  for (unsigned char c : rtf) ASSERT_LT(c, 0x80);
  const std::string text = TextOf(rtf);
  // An int[10] in one compact row, float[100] one element per row.
  EXPECT_NE(text.find("n : integer[10],len=10"), std::string::npos) << text;
  EXPECT_NE(text.find("[0..9] = {0,1,4,9,16,25,36,49,64,81}"), std::string::npos) << text;
  EXPECT_NE(text.find("[99] = 99.000000"), std::string::npos) << text;
  // The id is padded to eight hex digits, and len = 3 limits the data to three bytes.
  EXPECT_NE(text.find("{ 00000181 3 A1 B2 C3 }"), std::string::npos) << text;
  EXPECT_NE(text.find("b : \n"), std::string::npos) << text;  // hidden: no description, no value line
  // 200 is the value of the hidden b. No other watched value may contain these digits, or this
  // check loses its meaning.
  EXPECT_EQ(text.find("200"), std::string::npos) << text;
  EXPECT_NE(text.find("nosuch : can't find variable"), std::string::npos) << text;
  EXPECT_NE(text.find("not found in symbol table"), std::string::npos) << text;
  EXPECT_NE(text.find("P : proc"), std::string::npos) << text;

  // A 40-character pane: columns 4, 20, 25 and 34.
  DbgView_BuildSymbolTable(ctx(), DBGV_SYMBOLS_GLOBALS, 40, &rtf);
  // The starts follow from the widths in the heading: 4 for Idx, then 4 + 16 = 20, 20 + 5 = 25 and
  // 25 + 9 = 34.
  EXPECT_EQ(DbgView.symbolColumns[0], 4);
  EXPECT_EQ(DbgView.symbolColumns[1], 20);
  EXPECT_EQ(DbgView.symbolColumns[2], 25);
  EXPECT_EQ(DbgView.symbolColumns[3], 34);
  const std::string symbols = HtmlText(RtfToHtml(rtf));
  EXPECT_NE(symbols.find("Idx Name            Line Type     Value"), std::string::npos) << symbols;
  size_t row = symbols.find(" s ");
  ASSERT_NE(row, std::string::npos) << symbols;
  // Steps back to the start of the row. If no newline precedes it, npos + 1 wraps to 0, which is
  // the right start for a first row.
  row = symbols.rfind('\n', row) + 1;
  const std::string line = symbols.substr(row, symbols.find('\n', row) - row);
  EXPECT_EQ(line.substr(25, 9), "V,str    ") << line;
  EXPECT_EQ(line.substr(34), "\"caf\xC3\xA9\"") << line;  // the Windows-1252 text, through \'e9
  EXPECT_EQ(symbols.find("inner"), std::string::npos);  // not a global
  DbgView_BuildSymbolTable(ctx(), DBGV_SYMBOLS_FUNCTIONS, 40, &rtf);
  EXPECT_NE(TextOf(rtf).find("proc(1)"), std::string::npos) << TextOf(rtf);
}

TEST_F(DebugViewsTest, WatchListEdits) {
  const char* names[] = {"a", "x", "b"};
  for (const char* n : names) EXPECT_EQ(ScriptEd_AddWatch(n), 1);
  EXPECT_EQ(ScriptEd_AddWatch("x"), 1);  // already there: no second entry
  EXPECT_EQ(ScriptEd_AddWatch(""), 0);
  // Deleting closes the gap: a, x, b becomes a, b, with the free entries at the end.
  ScriptEd_DeleteWatch("x");
  EXPECT_STREQ(ToolSet.Watch[0].expr, "a");
  EXPECT_STREQ(ToolSet.Watch[1].expr, "b");
  for (int i = 2; i < 20; ++i) EXPECT_EQ(ToolSet.Watch[i].expr[0], 0);
  // Two entries are in use, so these 18 names fill the list to its 20 places and the next add must
  // return 0.
  for (int i = 2; i < 20; ++i) EXPECT_EQ(ScriptEd_AddWatch(("w" + std::to_string(i)).c_str()), 1);
  EXPECT_EQ(ScriptEd_AddWatch("21st"), 0);
  ScriptEd_DeleteAllWatches();
  EXPECT_EQ(ScriptEd_AddWatch("again"), 1);
}

TEST_F(DebugViewsTest, MemoryBlocksReportCorruptedRuns) {
  Run("var\nint n[100];\nendvar\nn[1] := 1;\n");
  ScriptHeapBlock* table = Script_BlockTable();
  const ScriptHeapBlock savedA[3] = {table[9000], table[9001], table[9002]};
  // The entries of a run count down to 1, so a run of three reads 3, 2, 1. Here the last one holds
  // 2, which is the reported mismatch. Three blocks of 64 bytes give the 192 in the text.
  table[9000] = {3, SOWN_TEMP};
  table[9001] = {2, SOWN_TEMP};
  table[9002] = {2, SOWN_TEMP};
  const ScriptHeapBlock savedEnd = table[16383];
  table[16383] = {4, SOWN_CONST};  // a run past the table's end
  std::string rtf;
  DbgView_BuildMemoryBlocks(ctx(), &rtf);
  // The table belongs to the live script heap, so the forged entries are taken out as soon as the
  // view is built.
  table[9000] = savedA[0];
  table[9001] = savedA[1];
  table[9002] = savedA[2];
  table[16383] = savedEnd;
  const std::string text = TextOf(rtf);
  EXPECT_NE(text.find("Block[9000] : 192 byte, owner=temp corrupted ! Usage[9002] = 2, expected 1"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Block[16383] : 256 byte, owner=CONST corrupted ! Usage[16384] is beyond the block table"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("owner=n"), std::string::npos) << text;
  EXPECT_NE(text.find("Summary: "), std::string::npos) << text;
}

TEST_F(DebugViewsTest, StackViewAndUsage) {
  EXPECT_EQ(DbgView_StackUsage(ctx()), "Stack : empty");
  Script_PushInt(ctx(), 7);
  Script_PushString(ctx(), "abcdefghijklmno", 0);
  Script_PushTyped(ctx(), STC_BYTE, 9);
  // The newest item comes first, and the usage line cuts the string to ten characters while the
  // full stack view shows all 15.
  EXPECT_EQ(DbgView_StackUsage(ctx()), "Stack[3] : 9.u8 \"abcdefghij\" 7 ");
  std::string rtf;
  DbgView_BuildStack(ctx(), 80, &rtf);
  const std::string text = TextOf(rtf);
  EXPECT_NE(text.find("Stack[002] : 9.u8\nStack[001] : \"abcdefghijklmno\"\nStack[000]*: 7"), std::string::npos)
      << text;
  EXPECT_NE(DbgView_MemoryUsage(ctx()).find("Memory Usage: 3 of 256 stack items"), std::string::npos);
  Script_ClearStack(ctx());
}

TEST_F(DebugViewsTest, HistoryKeepsEightEntries) {
  // Nine changes of the view, each pushing the view left.
  for (int v = 1; v <= 9; ++v) DbgView_PushHistory({v, 0, v, 0});
  ViewHistoryEntry shown{};
  std::string order;
  ViewHistoryEntry current{10, 0, 0, 0};
  // Each step hands over the view being left, so that going forward can return to it: from view 2
  // the next one forward is 3.
  while (DbgView_HistoryBack(current, &shown)) {
    order += std::to_string(shown.view) + " ";
    current = shown;
  }
  EXPECT_EQ(order, "9 8 7 6 5 4 3 2 ");
  EXPECT_EQ(DbgView_HistoryForward(&shown), 1);
  EXPECT_EQ(shown.view, 3);
}

TEST_F(DebugViewsTest, DisassemblySelectionAndExcludedIds) {
  Run("var\nint i;\nendvar\nfor i:=0 to 3\ni := i;\nnext i\n");
  std::string rtf;
  const int lines = DbgView_BuildDisassembly(ctx(), 60, &rtf);
  ASSERT_GT(lines, 3);
  const DisasmLine* table = DbgView_DisasmLines();
  // Each line starts where the previous one ends, so the table covers the code without gaps or
  // overlaps.
  for (int l = 1; l < lines; ++l) EXPECT_EQ(table[l].codeOffset, table[l - 1].codeOffset + table[l - 1].length);
  // An offset inside an instruction, here its last byte, belongs to that instruction's line.
  EXPECT_EQ(DbgView_DisasmLineOf(table[2].codeOffset + table[2].length - 1), 2);
  DbgView.disasmTarget = table[3].codeOffset;
  EXPECT_EQ(DbgView_DisasmLineOf(DbgView_DisasmSelectionOffset(ctx())), 3);
  const std::string text = TextOf(rtf);
  EXPECT_EQ(text.substr(0, 7), "0x0000:") << text;

  Trace_ResetModule();
  // Skips the three-character menu prefix, such as "&A:", which carries the letter of the place.
  for (int place = 0; place < 10; ++place) EXPECT_EQ(DbgView_ExcludedIdText(place).substr(3), " ---- (unused entry)");
  // The two top bits are not part of the printed id, which is 0x00000181. The return value is the
  // place taken, or -1 when the ten places are full.
  EXPECT_EQ(DbgView_ExcludeCanId(int32_t(0xC0000181u)), 0);
  EXPECT_EQ(DbgView_ExcludedIdText(0), "&A: 0x00000181, Bus 1, standard CAN frame (11 bit)");
  for (int place = 1; place < 10; ++place) EXPECT_EQ(DbgView_ExcludeCanId(0x100 + place), place);
  EXPECT_EQ(DbgView_ExcludeCanId(0x7FF), -1);  // none free
  EXPECT_EQ(DbgView_ExcludeCaption(0x181), "exclude CAN-ID 00000181 from the trace history");
  Trace_ResetModule();
}

TEST_F(DebugViewsTest, TextPanelBufferInColours) {
  DISP_ResetTextPanels();
  const int16_t savedColumns = DISP_TextScreen.columns, savedRows = DISP_TextScreen.rows;
  DISP_TextScreen.columns = 40;  // 10,000 cells hold 250 rows of 40
  DISP_TextScreen.rows = 400;
  for (int i = 0; i < TEXTSCR_CELLS; ++i) DISP_TextScreenCells[i] = {'.', 0, 0, 0xFFFF, 0x0000};
  // The brace and the backslash are RTF syntax and must arrive escaped; the bytes 0x10, 0x1E and
  // 0x81 must be translated to Unicode.
  const uint8_t row0[] = {'A', '{', 0x10, 0x1E, 0x81, '\\', 'z'};
  for (int i = 0; i < 7; ++i) DISP_TextScreenCells[i].ch = row0[i];
  DISP_TextScreenCells[1].fg = 0xF800;  // red on
  DISP_TextScreenCells[1].bg = 0x001F;  // blue
  // Cell 9960 starts row 249, the last row that fits in the cells although 400 rows are set.
  DISP_TextScreenCells[40 * 249].ch = 'L';
  std::string rtf;
  DbgView_BuildTextPanelBuffer(&rtf);
  // Restored before the checks, because a failing ASSERT leaves the test at once and would keep
  // the changed screen size.
  DISP_TextScreen.columns = savedColumns;
  DISP_TextScreen.rows = savedRows;
  DISP_ResetTextPanels();
  for (unsigned char c : rtf) ASSERT_LT(c, 0x80);
  // Colour numbers count from 1 with the 16 standard colours first: 1 + 1 = 2 for blue and 17 + 7
  // = 24 for red.
  EXPECT_NE(rtf.find("\\highlight2\\cf24\\{"), std::string::npos) << rtf;  // blue: standard 1; red: 8-bit 7
  const std::string text = TextOf(rtf);
  // Arrows for 0x10 and 0x1E, code page 850 for 0x81 (u with diaeresis).
  EXPECT_NE(text.find("A{\xE2\x96\xB6\xE2\x96\xB2\xC3\xBC\\z"), std::string::npos) << text;
  EXPECT_NE(text.find("L......"), std::string::npos) << text;
  const std::string html = HtmlText(RtfToHtml(rtf));
  EXPECT_NE(html.find("A{\xE2\x96\xB6\xE2\x96\xB2\xC3\xBC\\z"), std::string::npos) << html;
  int lines = 0;
  for (char c : html) lines += c == '\n';
  EXPECT_LE(lines, 251);
  EXPECT_EQ(ScriptEd_NearestStandardColor(0x07E0), 3);   // pure green
  // The 5-6-5 fields are 24, 48 and 24: 24 * 8 + 24 / 4 = 198 and 48 * 4 + 48 / 16 = 195.
  EXPECT_EQ(ScriptEd_NearestStandardColor(0xC618), 15);  // light grey 198,195,198 -> 192,192,192
}

// Random type and value words through the value tree: nothing outside script
// memory is read (the sanitizer watches) and a reference to an unknown address
// gives the fixed text.
TEST_F(DebugViewsTest, RandomWordsThroughTheValueTree) {
  Run(kScript);
  // The fixed seed repeats the same sequence, so a failure can be reproduced.
  std::mt19937 rng(815);
  char storage[1024];
  std::string out;
  for (int i = 0; i < 20000; ++i) {
    // Odd rounds use 22-bit type words and even rounds 15-bit ones; every third address is kept
    // below 0x10000.
    const uint32_t type = rng() & (i & 1 ? 0x3FFFFFu : 0x7FFFu);
    const TAddr address = i % 3 == 0 ? TAddr(rng() & 0xFFFF) : TAddr(rng());
    RtfBuf buf;
    out.clear();
    RtfBuf_Init(&buf, storage, int32_t(sizeof storage), &out);
    ScriptEd_FormatValueRtf(&buf, 0, address, nullptr, type | ST_REF);
    RtfBuf_Flush(&buf);
    // Address 0 is left out, as the fixed text is only required for nonzero invalid addresses.
    if (!Script_IsValidPointer(address) && address) {
      ASSERT_EQ(out.rfind("invalid pointer (", 0), 0u) << std::hex << type << " " << address << " " << out;
    }
    RtfBuf_Init(&buf, storage, int32_t(sizeof storage), &out);
    // This output is not compared; the calls matter for the memory they read with the reference
    // bit cleared.
    ScriptEd_FormatValueRtf(&buf, 0, address, nullptr, type & ~ST_REF);
    ScriptEd_FormatStructRtf(&buf, 0, type, address);
    RtfBuf_Flush(&buf);
  }
}

TEST_F(DebugViewsTest, ClickWords) {
  // Offset 29 is the 2 of "12", the last character, so a click at the end of a word must still
  // find the whole word.
  ClickWord w = DbgView_WordAt("Stack[004] : return to line 12", 29);
  EXPECT_EQ(w.word, "12");
  EXPECT_EQ(w.previous, "line");
  EXPECT_EQ(w.number, 12);
  // Offset 10 is the second 0. The word must stop at the colon, leaving out the "c:" in front of
  // the code address.
  w = DbgView_WordAt("  jump c:00A4F next", 10);
  EXPECT_EQ(w.word, "00A4F");
  EXPECT_TRUE(w.codeAddress);
}

}  // namespace
