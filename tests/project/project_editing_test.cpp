/*
 * Tests the helpers behind the editing of a project: variable checks and sorting, page lines, file
 * references, icon memory estimates, templates for new lines and the line count for a transfer.
 * Most tests write straight into the global tables or terminal_constants, call one helper and read
 * the result from the same place. The fixture therefore clears the application before each test
 * and puts terminal_constants back afterwards. Other globals, such as the transfer medium, are
 * restored by the test that changes them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appl_test_hooks.h"
#include "test_screen.h"
#include "devices/storage.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/interp_error_report.h"
#include "project/project_editing.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_symbols.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "transfer/transfer.h"

namespace {

class ProjectEditingTest : public ::testing::Test {
 protected:
  // Copied when the fixture object is constructed, before SetUp and the test body. TearDown also
  // runs after a failed ASSERT, so changed constants do not reach the next test.
  TerminalConstants saved = terminal_constants;
  void SetUp() override {
    TestAppl_Clear();
    // Error texts are compared word for word below, so the language has to be fixed.
    Language = LANGUAGE_ENGLISH;
  }
  void TearDown() override { terminal_constants = saved; }
  static EEP_VarDef& Def(int i) { return APPL_VarDefs()[i]; }
};

TEST_F(ProjectEditingTest, StringSizesAndRanges) {
  EXPECT_EQ(EepStringSize("a"), 16);
  // The sizes fit 12 bytes plus the text with its terminating zero, rounded up to a multiple of
  // four: "a" gives 12 + 4 and "abcd" gives 12 + 8.
  EXPECT_EQ(EepStringSize("abcd"), 20);
  EXPECT_EQ(EepStringSize(""), 0);
  int64_t lo, hi;
  ASSERT_EQ(GetDataTypeRange(7, &lo, &hi), 1);
  // Type 7 ends at the largest signed 32-bit number, although it refuses -1 below.
  EXPECT_EQ(hi, 2147483647);
  EXPECT_EQ(GetDataTypeRange(9, &lo, &hi), 0);
  EXPECT_EQ(ValueFitsDataType(256, 5), 0);
  EXPECT_EQ(ValueFitsDataType(-1, 7), 0);
  // The offset is taken off before scaling: (110 - 10) * 3 / 2 = 150.
  EXPECT_EQ(ScaleRawValue(110, 2, 3, 10), 150);
}

TEST_F(ProjectEditingTest, VariableNames) {
  char err[80];
  EXPECT_EQ(CheckVariableName("Motor_1", 0, err), 1);
  EXPECT_EQ(CheckVariableName("motor", 0, err), 0);
  EXPECT_STREQ(err, "1st char not UPPER CASE");
  // The option 32 lifts the demand for a capital first letter.
  EXPECT_EQ(CheckVariableName("motor", 32, err), 1);
  EXPECT_EQ(CheckVariableName("Mo-tor", 0, err), 0);
  EXPECT_STREQ(err, "illegal char (-)");
  terminal_constants.max_var_name_length = 16;
  EXPECT_EQ(CheckVariableName("ABCDEFGHIJKLMNOPQ", 0, err), 0);
  EXPECT_STREQ(err, "too long: 17, max 16 chars");
}

TEST_F(ProjectEditingTest, SortBySdoAndDeleteByChannel) {
  TestAppl_DefineVariable("Late", 0);
  TestAppl_DefineVariable("Early", 1);
  TestAppl_DefineVariable("Pdo", 2);
  Def(0).SdoIndex = 0x3000, Def(0).SdoSubindex = 1, Def(0).CommChannel = 1;
  Def(1).SdoIndex = 0x2000, Def(1).SdoSubindex = 5, Def(1).CommChannel = 1;
  Def(2).CommChannel = 12;
  // Each run-time record gets its own number, which shows whether it moves together with its
  // definition.
  APPL_VarValues()[0].scaled_int = 30;
  APPL_VarValues()[1].scaled_int = 20;
  APPL_VarValues()[2].scaled_int = 12;
  SortVariables('S');
  EXPECT_STREQ(Def(0).Name, "Early");
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 20);
  // Removing the SDO client variables moves the PDO one up with its run-time record.
  DeleteVariablesByChannel(2);
  // The argument 2 picks a group of variables and is not compared with CommChannel: the two
  // removed ones have channel 1, the one that stays has 12.
  EXPECT_STREQ(Def(0).Name, "Pdo");
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 12);
  EXPECT_EQ(Def(1).Name[0], 0);
  EXPECT_EQ(FindVariableSlot("Pdo"), 0);
  // A null name asks for the first free slot, here the one behind "Pdo".
  EXPECT_EQ(FindVariableSlot(nullptr), 1);
}

TEST_F(ProjectEditingTest, PageLinesAndHeader) {
  TestAppl_DefinePage("P", 0, 0, 0);
  // The -1 stands for a command line among the display lines. Sorting exchanges display lines
  // only, so 50, command, 10, 30 becomes 10, command, 30, 50.
  int ys[4] = {50, -1, 10, 30};
  for (int i = 0; i < 4; ++i) {
    EEP_Command& c = eep_pages[0].cmd[i];
    c.kind = ys[i] < 0 ? CMD_COMMAND_LINE : CMD_DISPLAY_LINE;
    if (ys[i] >= 0) c.def.displ.yp = int16_t(ys[i]);
  }
  terminal_constants.max_commands_per_page = 100;
  SortPageLines(0, CMD_DISPLAY_LINE);
  EXPECT_EQ(eep_pages[0].cmd[0].def.displ.yp, 10);
  EXPECT_EQ(eep_pages[0].cmd[1].kind, CMD_COMMAND_LINE);
  EXPECT_EQ(eep_pages[0].cmd[2].def.displ.yp, 30);
  EXPECT_EQ(eep_pages[0].cmd[3].def.displ.yp, 50);

  Page_Header h{};
  // Text in the colour of its background could not be seen, so equal pairs are replaced: 0 on 7
  // for the normal colours and the reverse for the other pair.
  h.fc = h.bc = 3;
  h.fn = h.bn = 5;
  h.ut = 9000;
  NormalisePageHeader(&h);
  EXPECT_EQ(h.fc, 0u);
  EXPECT_EQ(h.bc, 7u);
  EXPECT_EQ(h.fn, 7u);
  EXPECT_EQ(h.bn, 0u);
  EXPECT_EQ(h.ut, 5000);
  EXPECT_STREQ(MediumName(2), "RS-232 / 3964R");
}

TEST_F(ProjectEditingTest, FileReferencesAreNotedOnce) {
  for (FileReference& r : file_ref_table) r = FileReference{};
  Intp->ErrPage = 3;
  Intp->ErrLine = 4;
  RegisterFileReference("Track.wav");
  RegisterFileReference("TRACK.WAV");  // same name, other case
  // The literal is split because "b", "a" and "d" are hex digits and would otherwise belong to the
  // \x escape. A name starting with a control character is not entered, nor is a null one.
  RegisterFileReference("\x01" "bad");
  RegisterFileReference(nullptr);
  EXPECT_STREQ(file_ref_table[0].name, "TRACK.WAV");
  EXPECT_EQ(file_ref_table[0].page, 3);
  EXPECT_EQ(file_ref_table[0].line, 4);
  EXPECT_EQ(file_ref_table[1].name[0], 0);
}

TEST_F(ProjectEditingTest, ViewBufferCopiesTheVisibleArea) {
  UseTestScreen();
  const int w = LCD_GetWidth(), h = LCD_GetHeight();
  ASSERT_GT(w, 0);
  uint8_t* px = LCD_GetPixelPtr(w - 1, h - 1);
  ASSERT_NE(px, nullptr);
  *px = 0x5A;
  SaveLcdFrameBufferForView();
  // The lower right pixel is the last of the visible area, so finding it at the same offset shows
  // that the copy reaches the end and keeps the layout.
  EXPECT_EQ(GetLcdViewBuffer()[px - LCD_GetPixelPtr(0, 0)], 0x5A);
  LCD_ResetModule();
}

TEST_F(ProjectEditingTest, IconMemoryEstimates) {
  ICON_ResetModule();
  ICON_ResetMemory();
  IconHeader h{};
  StrCopyBounded(h.name, "logo", sizeof h.name);
  h.type = 4;  // 16 bits per pixel
  h.width = 10;
  h.height = 3;
  ASSERT_EQ(AllocateIcon(&h), 1);
  terminal_constants.sizeof_eep_icon_header = 0;  // 28 then
  terminal_constants.sizeof_alloc_block = 4;      // 16 then
  // The pixels take 10 * 3 * 2 = 60 bytes, which makes 104 in all with the two substitute sizes.
  EXPECT_EQ(EstimateIconMemory(), 60 + 28 + 16);

  terminal_constants.icons_shared = 0;
  terminal_constants.max_icon_memory_size = 5000;
  terminal_constants.sizeof_alloc_block = 32;
  EXPECT_EQ(GetFreeIconMemory(0, 0, 0), 5000);
  // Besides the icon's 120 bytes another 64 are taken off, leaving 4816.
  EXPECT_EQ(GetFreeIconMemory(0, 0, 1), 5000 - 64 - (60 + 28 + 32));
  terminal_constants.icons_shared = 1;
  terminal_constants.max_display_pages_without_specials = 10;
  terminal_constants.sizeof_eep_page = 100;
  terminal_constants.sizeof_eep_text_line = 10;
  // With shared memory the icons get what pages and texts leave: 10 pages of 100 bytes less 4 used
  // are 600, less 20 text lines of 10 bytes are 400.
  EXPECT_EQ(GetFreeIconMemory(4, 20, 0), 600 - 200);
  terminal_constants.icons_shared = 2;
  EXPECT_EQ(GetFreeIconMemory(0, 0, 1), GetFreeIconMemory(0, 0, 0)) << "the subtract flag is ignored";
  ICON_ResetModule();
  ICON_ResetMemory();
}

TEST_F(ProjectEditingTest, NewLineTemplates) {
  EEP_Command line{};
  terminal_constants.display_width = 320;
  InitDisplayLineWithText(&line, "Hello");
  EXPECT_EQ(line.kind, CMD_DISPLAY_LINE);
  EXPECT_STREQ(line.def.displ.fs, "Hello");
  EXPECT_EQ(line.def.displ.fn, 5);
  terminal_constants.display_width = 128;
  InitDisplayLineWithText(&line, nullptr);
  // The font depends on the display width: 5 at 320 pixels, 0 at 128.
  EXPECT_EQ(line.def.displ.fn, 0);

  UseTestScreen();
  Script_ClearSymbols();
  // The table reaches from x = 20 to 16 pixels before the right edge, and its width of 284 is
  // returned. At x = 316 the same sum would be -12, so the minimum applies.
  EXPECT_EQ(InitNewTableLine(&line, 20, 200), 320 - 20 - 16);
  EXPECT_EQ(line.def.displ.hp, 24);
  EXPECT_EQ(line.def.displ.fl, 8);
  EXPECT_EQ(std::string(line.def.displ.fs).rfind("\\table(SelectMe,rc=7,cc=4,", 0), 0u) << line.def.displ.fs;
  EXPECT_EQ(InitNewTableLine(&line, 316, 236), 8) << "at least 8 pixels";
  InitNewMeterLine(&line, 5, 6, 70, 80);
  EXPECT_EQ(line.def.displ.wp, 70);
  EXPECT_STREQ(line.def.displ.fs,
               "\\meter(ATyp=thin_line,SAng=-135,EAng=135,OShape=rect,ScStart=0,ScEnd=100,LWidth=1,ScFrame=none,"
               "SmTicks=10,LgTicks=25,BStyle=none,Unit=\"%\")");
  LCD_ResetModule();
}

TEST_F(ProjectEditingTest, ProgramLinesAreCountedForTheTransfer) {
  const int32_t savedMedium = XutTransfer.medium;
  // An impossible count, so that an unchanged value proves that nothing was counted.
  XutTransfer.totalLines = -1;
  XutTransfer.medium = 2;
  GenerateProgramLines(0x7FFFDFFF);
  EXPECT_EQ(XutTransfer.totalLines, -1) << "only CAN and YMODEM count ahead";
  XutTransfer.medium = 1;
  GenerateProgramLines(0x7FFFDFFF);
  EXPECT_GT(XutTransfer.totalLines, 0);
  EXPECT_LE(XutTransfer.totalLines, 20000);
  XutTransfer.medium = savedMedium;
}

}  // namespace
