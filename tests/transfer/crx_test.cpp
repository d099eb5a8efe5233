// The interpreter's "crx": buffers assigned on first use, components read and
// assigned, frames the terminal receives.
#include <gtest/gtest.h>

#include "can/ucan.h"
#include "test_screen.h"
#include "interp_fixture.h"
#include "runtime/interp_command.h"
#include "transfer/crx.h"

namespace {

// Buffers stay assigned to their identifiers until they are cleared. Clearing them before each
// test lets the first new identifier land in slot 0.
class CrxTest : public InterpTest {
 protected:
  void SetUp() override {
    UseTestScreen();
    InterpTest::SetUp();
    Crx_ClearBuffers();
    Interp_SetContext(IC_SILENT);
  }
  void TearDown() override { Interp_SetContext(IC_IDLE); }
  // Reading also assigns a buffer to a new identifier, which is why some calls ignore the value.
  static int32_t Read(const char* text) { return Eval(text, EF_COMPONENT_READ).value; }
  static void Assign(const char* text) {
    Intp->ScanPtr = text;
    Interp_ExecCommandLine(0);
  }
};

TEST_F(CrxTest, BuffersComponentsAndAssignments) {
  EXPECT_EQ(Read("crx(123).cnt"), 0);
  // Identifiers are read as hexadecimal without a prefix.
  EXPECT_EQ(CrxBuffers[0].identifier, 0x123);
  EXPECT_EQ(Read("crx2(100)"), 0);
  EXPECT_EQ(CrxBuffers[1].identifier, 0x40000100);
  Read("crx3(7.x)");
  // The top two bits hold the number after "crx" minus 1, and bit 29 marks ".x": 2 << 30 plus 1 <<
  // 29 plus 7 gives 0xA0000007.
  EXPECT_EQ(uint32_t(CrxBuffers[2].identifier), 0xA0000007u);
  Read("crx4(8.s)");
  EXPECT_EQ(uint32_t(CrxBuffers[3].identifier), 0xC0000008u);

  // The components share the same 8 bytes, low byte first. dw[1] = -2 fills bytes 4 to 7, then
  // w[2] overwrites bytes 4 and 5, so dw[1] reads 0xFFFFBEEF. Values are cut to their field:
  // 0x1234 becomes 0x34 and a length of 300 becomes 44.
  Assign("crx(123).b[1]=0x1234:crx(123).dw[1]=-2:crx(123).w[2]=0xBEEF:crx(123).len=300:crx(123)=5");
  EXPECT_EQ(Read("crx(123).b[1]"), 0x34);
  EXPECT_EQ(Read("crx(123).w[2]"), 0xBEEF);
  EXPECT_EQ(Read("crx(123).b[4]"), 0xEF);
  EXPECT_EQ(uint32_t(Read("crx(123).dw[1]")), 0xFFFFBEEFu);
  EXPECT_EQ(Read("crx(123).len"), 44);
  EXPECT_EQ(Read("crx(123)"), 1);
  Assign("crx(123).cnt=70000:crx(123).tim=9:crx(123)=0");
  EXPECT_EQ(Read("crx(123).cnt"), 70000);
  EXPECT_EQ(Read("crx(123).tim"), 9);
  EXPECT_EQ(Read("crx(123)"), 0);

  // Indexes beyond a component read 0 and store nothing; negative ones count as 0.
  EXPECT_EQ(Read("crx(1).b[8]"), 0);
  EXPECT_EQ(Read("crx(1).w[4]"), 0);
  EXPECT_EQ(Read("crx(1).dw[2]"), 0);
  Assign("crx(1).b[8]=9:crx(1).b[-3]=7");
  EXPECT_EQ(Read("crx(1).b[0]"), 7);
  // Identifier 1 was the fifth to be used, so it has slot 4.
  for (int b = 1; b < 8; ++b) EXPECT_EQ(CrxBuffers[4].data[b], 0) << b;

  // Eight buffers: a ninth identifier reads 0 and stores nothing.
  Read("crx(2)");
  Read("crx(3)");
  Read("crx(4)");
  // The four identifiers at the top and 1 to 4 occupy all eight slots.
  EXPECT_EQ(Crx_FindOrAllocSlot(99), -1);
  Assign("crx(99).cnt=5");
  EXPECT_EQ(Read("crx(99).cnt"), 0);
  EXPECT_EQ(Crx_FindOrAllocSlot(-1), -1);
  Crx_ClearBuffers();
  // -1 marks a free slot.
  EXPECT_EQ(CrxBuffers[0].identifier, -1);
}

TEST_F(CrxTest, MissingParenthesisAndIdentifierAreReported) {
  DrainLog();
  EvalOutcome o = Eval("crx 5", EF_COMPONENT_READ);
  EXPECT_EQ(o.value, 0);
  o = Eval("crx(\"a\")", EF_COMPONENT_READ);
  EXPECT_EQ(VT_Code(Intp->ArgRes.Type), VT_ERROR);
  EXPECT_EQ(o.error, IE_SYNTAX);
}

TEST_F(CrxTest, AReceivedFrameFillsItsBuffer) {
  // This read must come first, because a frame is stored only when its identifier already has a
  // buffer.
  EXPECT_EQ(Read("crx(123)"), 0);
  CanMessage frame{};
  frame.id = 0x123 | (1u << 29);  // a 29-bit 0x123 is another identifier
  frame.length = 2;
  frame.data[0] = 0xAA;
  Crx_StoreFrame(&frame);
  EXPECT_EQ(Read("crx(123).cnt"), 0);
  EXPECT_EQ(Read("crx(123.x).cnt"), 0);
  frame.id = 0x123;
  frame.length = 3;
  frame.timestamp = 777;
  frame.data[1] = 0x55;
  Crx_StoreFrame(&frame);
  EXPECT_EQ(Read("crx(123)"), 1);
  EXPECT_EQ(Read("crx(123).cnt"), 1);
  EXPECT_EQ(Read("crx(123).len"), 3);
  EXPECT_EQ(Read("crx(123).tim"), 777);
  // Byte 0 is the low one: 0xAA and 0x55 read as 0x55AA.
  EXPECT_EQ(Read("crx(123).w[0]"), 0x55AA);
}

}  // namespace
