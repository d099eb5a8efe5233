// Type definitions, constants and variable declarations as the compiler lays
// them out in the code area.
#include <cstring>

#include "script/cli_script_memory.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script_fixture.h"

namespace {
// Checks lookups, value copies and a context restart against data that each test builds by hand.
// Where a test needs compiled records, it writes them at fixed offsets in the code area, raises
// codeLength past them and then calls the script functions on them. Records refer to each other
// and to their names by arena address, while the context's block list holds code offsets. Heap use
// is checked through Script_UsedBlocks, so strings and structures must be released before a test
// ends its count.
class CodeBlocksTest : public ScriptTest {
 protected:
  // Copies the text with its terminator and returns its arena address, the form the name fields of
  // the records hold. Offsets must leave room: "Point" at 400 fills 400 to 405.
  TAddr Text(int32_t offset, const char* text) {
    std::strcpy(reinterpret_cast<char*>(Script_CodeArea() + offset), text);
    return Script_CodeAddr() + TAddr(offset);
  }
  template <typename T>
  T* At(int32_t offset) {
    return reinterpret_cast<T*>(Script_CodeArea() + offset);
  }
};

TEST_F(CodeBlocksTest, UserTypesWithStringsCopyAndReleaseTheirTexts) {
  // typedef block at 8: opcode, 16-bit length, spare byte, descriptor, two rows, end row.
  Script_CodeArea()[8] = 202;
  ScriptTypeDesc* d = At<ScriptTypeDesc>(12);
  *d = {64 | ST_HAS_STRINGS, 8, 2, Text(400, "Point"), 0};
  ScriptTypeComponent* rows = Script_DescComponents(d);
  rows[0] = {STC_INT, 0, {0, 0, 0}, Text(410, "a"), 0};
  // The string lies at byte 4 of the 8-byte structure, after the int, so the test reaches it later
  // as value + 4.
  rows[1] = {STC_STRING, 4, {0, 0, 0}, Text(412, "s"), 0};
  ctx()->codeLength = 500;
  // Without this slot the type number 64 would not lead to the descriptor.
  Script_TypeTable()[64] = TA_FromPtr(d);

  EXPECT_EQ(Script_FindTypeByName(ctx(), "Point"), d);
  EXPECT_EQ(Script_FindTypeByName(ctx(), "point"), nullptr);  // user types by exact name
  EXPECT_EQ(Script_GetTypeDescriptor(64), d);
  int index = -1;
  EXPECT_EQ(Script_FindComponent(d, "s", &index), &rows[1]);
  EXPECT_EQ(index, 1);

  ScriptValue v{0, 0}, w{0, 0};
  ASSERT_EQ(Script_ChangeValueType(&v, 64 | ST_HAS_STRINGS, 1), 1);
  ASSERT_TRUE(Script_IsHeapAddress(v.value));
  ScriptValue text{0, 0};
  Script_SetString(&text, "inside", 0, SOWN_NONE);
  // Stores only the text's address, so the structure now holds the block and the test must not
  // free text itself.
  std::memcpy(TA_ToPtr(v.value + 4, 4), &text.value, 4);
  ASSERT_EQ(Script_CopyValue(&v, &w, 2), 1);
  uint32_t copied;
  std::memcpy(&copied, TA_ToPtr(w.value + 4, 4), 4);
  // A different address shows the copy has its own text, which is why it survives the release of v
  // below.
  EXPECT_NE(copied, text.value);
  EXPECT_STREQ(static_cast<const char*>(TA_ToPtr(copied)), "inside");
  Script_FreeValue(&v);  // releases "inside" with the structure
  EXPECT_EQ(Script_HeapSizeAt(text.value), 0);
  EXPECT_STREQ(static_cast<const char*>(TA_ToPtr(copied)), "inside");
  Script_FreeValue(&w);
  EXPECT_EQ(Script_UsedBlocks(), 0);
}

TEST_F(CodeBlocksTest, UserConstantsAreFoundInTheCodePass) {
  ScriptConstRecord* five = At<ScriptConstRecord>(100);
  ScriptConstRecord* txt = At<ScriptConstRecord>(132);
  *five = {{STC_INT, 5}, Text(120, "FIVE"), Script_CodeAddr() + 132};
  *txt = {{STC_STRING | 0x200000, Text(150, "constant text")}, Text(170, "TXT"), 0};
  // Only the first record is listed, by offset; TXT is reached through the next address in FIVE.
  ctx()->constBlocks[0] = 100;
  ctx()->constBlockCount = 1;
  ctx()->codeLength = 200;
  ScriptValue v{0, 0};
  TAddr record = 0;
  EXPECT_EQ(Script_LookupConstant(ctx(), "FIVE", &v, &record), 0);  // declarations pass
  ctx()->compilePass = 1;
  ASSERT_EQ(Script_LookupConstant(ctx(), "FIVE", &v, &record), 1);
  EXPECT_EQ(v.value, 5u);
  EXPECT_EQ(record, Script_CodeAddr() + 100);
  ASSERT_EQ(Script_LookupConstant(ctx(), "TXT", &v, nullptr), 1);
  EXPECT_TRUE(Script_IsHeapAddress(v.value));
  EXPECT_STREQ(Script_TextOf(&v), "constant text");
  int32_t owner = 0;
  Script_HeapFindAllocation(v.value, nullptr, nullptr, &owner);
  EXPECT_EQ(owner, SOWN_CONST);
  Script_FreeValue(&v);

  host()->source = "FIVE * 3 + 1";
  EXPECT_EQ(Script_ConstIntExpression(host()), 16);
}

TEST_F(CodeBlocksTest, DeclaredVariablesInVarBlocks) {
  Script_CodeArea()[300] = 204;
  // Counted from the byte after the opcode: 301 + 75 = 376, the end of the third 24-byte entry
  // that starts at 352.
  const uint16_t length = 3 + 3 * 24;
  std::memcpy(Script_CodeArea() + 301, &length, 2);
  ScriptDeclaration* e = At<ScriptDeclaration>(304);
  e[0] = {STC_INT, 0, {0, 0, 0}, Text(450, "alpha")};
  e[1] = {STC_FLOAT, SVA_NOINIT, {4, 0, 0}, Text(460, "beta")};
  e[2] = {uint32_t(-1), 0, {0, 0, 0}, 0};
  ctx()->codeLength = 500;
  EXPECT_EQ(Script_FindDeclaredVariable(ctx(), 0, "beta"), &e[1]);
  EXPECT_EQ(Script_FindDeclaredVariable(ctx(), 304, "beta"), nullptr);  // the block starts before
  EXPECT_EQ(Script_FindDeclaredVariable(ctx(), 0, "gamma"), nullptr);
  EXPECT_EQ(host()->errorCode, 0);
  // A name address outside the code area stops the search with an error, even though the entry for
  // beta is intact.
  e[0].name = Script_HeapAddr();
  EXPECT_EQ(Script_FindDeclaredVariable(ctx(), 0, "beta"), nullptr);
  EXPECT_EQ(host()->errorCode, 129);

  host()->errorCode = 0;
  ASSERT_EQ(Script_DeclareGlobal(ctx(), &e[1]), 0);
  ScriptVariable* beta = Script_FindVariable(ctx(), 0, "beta");
  ASSERT_NE(beta, nullptr);
  // The single dimension 4 in the declaration turns the float into a one-dimensional array.
  EXPECT_EQ(beta->value.type, STC_FLOAT | ST_ARRAY1);
  EXPECT_EQ(beta->attributes, SVA_NOINIT);
}

TEST_F(CodeBlocksTest, ArraysInTheCodeArea) {
  ScriptValue a{0, 0};
  const int32_t dims[3] = {3, 0, 0};
  ctx()->codeLength = 16;
  ASSERT_EQ(Script_CreateArray(ctx(), &a, STC_INT, SOWN_CONST, 1, dims), 0);
  EXPECT_EQ(a.value, Script_CodeAddr() + 16);
  // The array is appended at the old end of the code: three 4-byte ints plus 64 further bytes, so
  // 16 grows to 92.
  EXPECT_EQ(ctx()->codeLength, 16 + 64 + 12);
  EXPECT_EQ(Script_CreateArray(nullptr, &a, STC_INT, SOWN_CONST, 1, dims), 41);
  EXPECT_EQ(a.type, 0u);
}

TEST_F(CodeBlocksTest, RestartContextClearsRunStateAndStack) {
  ScriptContext* c = ctx();
  // Static, because a lambda without captures is needed for the plain function pointer and it
  // could not use locals. They keep their values between runs, hence the reset below.
  static int calls, lastResult;
  calls = 0;
  lastResult = -1;
  c->running = 1;
  c->run.handlingEvent = 5;
  c->run.completion = [](ScriptContext*, int, int result) {
    ++calls;
    lastResult = result;
  };
  c->pc = c->codeStart + 40;
  c->run.waitFlag = 1;
  host()->errorCode = 12;
  c->errorText[0] = 'x';
  // Gives the stack entry a heap block, so the final block count proves that the restart releases
  // entries and does not merely zero depth.
  Script_SetString(&c->stack[0].v, "on stack", 0, SOWN_STACK);
  c->depth = 1;
  Script_RestartContext(c);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastResult, 0);
  EXPECT_EQ(c->run.completion, nullptr);
  EXPECT_EQ(c->pc, c->codeStart);
  EXPECT_EQ(c->run.waitFlag, 0);
  EXPECT_EQ(host()->errorCode, 0);
  EXPECT_EQ(c->errorText[0], 0);
  EXPECT_EQ(c->depth, 0u);
  EXPECT_EQ(Script_UsedBlocks(), 0);
  c->running = 0;
}
}  // namespace
