// The bytecode walker and disassembler against a golden listing written from
// the instruction table, and the texts of values, pointers and return addresses.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/interp/interp_state.h"
#include "script/cli_script_disasm.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script_fixture.h"

namespace {

// Every group of compiled instructions: declarations, functions with locals,
// calls, component paths, constants, operators, jumps, loops, selections,
// labels, text functions, conversions and the libraries.
const char* const kScript = R"(typedef
 tOne = struct
  int v;
 endstruct;
endtypedef
var
int a;
int b[4];
float f;
double d;
string s;
int n;
endvar
var
tOne one;
endvar
const
cK = 3;
endconst
const
cTab[] = {5, 6};
endconst
func Add(int x, int y)
local int z;
z = x + y
return z
endfunc
proc Show(string what)
endproc
a = Add(1, 2)
Show(d"hi")
b[2] = a * 3 - 1
n = b[2] + cTab[1]
f = 1.5
d = 2.5
s = "x\"y"
one.v = 7
a++
a--
n = addr(a)
n = addr(Add)
a = a / 2 % 3 + (a >= 1) + (a <= 1) + (a == 1) + (a <> 1) + (a < 1)
a = (a && 1) || (a & 3) | (a EXOR 1) | (a << 2) | (a >> 1) | !a
a = ~a
if a > 3 then
 a = -a
else
 a = 0
endif
while a < 3
 a = a + 1
endwhile
for a = 0 to 5
next
select s
case "x"
 a = 1
endselect
select a
case 1
 a = 2
case 3 to 5
 a = 6
default
 a = 0
endselect
label1:
a = substr("12", 0, 1)
f = Math.sqrt(f)
a = getkey()
n = time.date_to_mjd(2000, 1, 1)
a = int(f)
f = float(a)
s = string(a)
n = byte(a)
n = word(a)
n = dword(a)
system.beep(1000)
system.nv[3] = a
display.elem[3].fc := a
a = display.dia.ch[2].max
display.speed = a
gosub label1
goto label1
end_script
)";

// The mnemonic column of each instruction of kScript, in order. Declaration
// blocks whose byte dump fills the line show no mnemonic.
const char* const kGolden = R"(typedef("tOne")

var(one)
const(cK)

FUNC(Add,#1,end=0x01B8)
NOP
local(int)
PUSH BP[-4] ; x
PUSH BP[-5] ; y
ADD
POP  BP[0]  ; z
PUSH BP[0]  ; z
RETFUNC
ENDFUNC
PROC(Show,#2,end=0x01BC)
ENDPROC
PUSH ZERO
PUSH 2
PUSH ONE
PUSH 2
CALL FUNC Add
POP (3)
ASSIGN a
PUSH ZERO
PUSH d"hi"
PUSH ONE
CALL PROC Show
POP (3)
PUSH a
PUSH 3
MULTIPLY
PUSH ONE
SUBTRACT
PUSH 2
WRITE b []
PUSH 2
READ b []
PUSH ONE
RCONST cTab []
ADD
ASSIGN n
PUSH 1.500000
ASSIGN f
PUSH 2.500000
ASSIGN d
PUSH a"x\"y"
ASSIGN s
PUSH 7
WRITE one.v
INC  a
DEC  a
PUSH &a
ASSIGN n
PUSH ADDR 0x00018C
ASSIGN n
PUSH a
PUSH 2
DIVIDE
PUSH 3
DIV_MODULO
PUSH a
PUSH ONE
COMP >=
ADD
PUSH a
PUSH ONE
COMP <=
ADD
PUSH a
PUSH ONE
COMP ==
ADD
PUSH a
PUSH ONE
COMP <>
ADD
PUSH a
PUSH ONE
COMP <
ADD
ASSIGN a
PUSH a
PUSH ONE
BOOL_AND
PUSH a
PUSH 3
BIT_AND
BOOL_OR
PUSH a
PUSH ONE
EXOR
BIT_OR
PUSH a
PUSH 2
SHL
BIT_OR
PUSH a
PUSH ONE
SHR
BIT_OR
PUSH a
NOT
BIT_OR
ASSIGN a
PUSH a
~
ASSIGN a
PUSH a
PUSH 3
COMP >
POPJZ 0x000286
PUSH a
U_MINUS
ASSIGN a
JUMP 0x0289
PUSH ZERO
ASSIGN a
endif
PUSH a
PUSH 3
COMP <
POPJZ 0x00029D
PUSH a
PUSH ONE
ADD
ASSIGN a
JUMP 0x028A
PUSH ZERO
ASSIGN a
JUMP 0x02AA
PUSH ONE
PUSH a
ADD
ASSIGN a
PUSH 5
PUSH ONE
FOR_TO a,0x0002B7
JUMP 0x02A4
PUSH s
select
case "x",0x02C3
PUSH ONE
ASSIGN a
endselect
PUSH a
select
case #1,0x02D2
PUSH 2
ASSIGN a
case #3 to #5,0x02E1
PUSH 6
ASSIGN a
case_else 0x02E7
PUSH ZERO
ASSIGN a
endselect
LABEL "label1"
PUSH a"12"
PUSH ZERO
PUSH ONE
substr
ASSIGN a
PUSH f
Math.sqrt (rd)
ASSIGN f
getkey
ASSIGN a
PUSH ONE
PUSH ONE
PUSH 2000
time.date_to_mjd (rd)
ASSIGN n
PUSH f
CONV INT
ASSIGN a
PUSH a
CONV FLOAT
ASSIGN f
PUSH a
CONV STRING
ASSIGN s
PUSH a
CONV BYTE
ASSIGN n
PUSH a
CONV WORD
ASSIGN n
PUSH a
CONV DWORD
ASSIGN n
PUSH ZERO
PUSH ZERO
PUSH 100
PUSH ZERO
PUSH 1000
system.beep
PUSH a
PUSH 3
system.nv (WR)
PUSH a
PUSH 3
WR display.elem.fc
PUSH 2
display.dia.ch.max
ASSIGN a
PUSH a
display.speed
gosub 0x0002E8
goto 0x0002E8
end_script
)";

// An empty line is kept as an empty string. The golden listing needs that, because a blank line
// there stands for an instruction that shows no mnemonic.
std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text after the offset and the byte dump.
std::string MnemonicOf(const char* line) {
  const char* p = std::strchr(line, ':');
  if (!p) return "";
  // Steps over the colon and the blank behind it, then over groups of two hex digits and a blank.
  // A mnemonic such as ADD or DEC is not mistaken for a dumped byte, because its third character
  // is no blank.
  p += 2;
  while (p[0] && p[1] && p[2] == ' ' && std::isxdigit(uint8_t(p[0])) && std::isxdigit(uint8_t(p[1]))) p += 3;
  while (*p == ' ') ++p;
  return p;
}

// Compares lines of the disassembler with texts written by hand, for compiled code as well as for
// single instructions given as bytes.
class DisasmTest : public ScriptRunTest {
 protected:
  // One hand-assembled instruction and the line it must give at width 40 (text column 21).
  struct Hand {
    std::vector<uint8_t> bytes;
    const char* mnemonic;
  };
  // The offset takes 8 columns and each byte 3, so up to four bytes end before column 21 and are
  // padded. A longer dump pushes the mnemonic to the right, without padding.
  static std::string ExpectedLine(int32_t offset, const std::vector<uint8_t>& bytes, const char* mnemonic) {
    char line[300];
    int n = std::snprintf(line, sizeof line, "0x%04X: ", unsigned(offset));
    for (uint8_t b : bytes) n += std::snprintf(line + n, sizeof line - size_t(n), "%02X ", b);
    while (n < 21) line[n++] = ' ';
    std::snprintf(line + n, sizeof line - size_t(n), "%s", mnemonic);
    return line;
  }
};

TEST_F(DisasmTest, GoldenListingWalkedInstructionByInstruction) {
  ASSERT_EQ(Compile(kScript), 0) << ctx()->errorText << " line " << host()->errorLine;
  const std::vector<std::string> golden = Lines(kGolden);
  uint8_t* area = Script_CodeArea();
  const uint8_t* p = area;
  const uint8_t* end = area + ctx()->codeLength;
  char line[256];
  size_t i = 0;
  for (; p && p < end; ++i) {
    // The length reported by the disassembler and the step of Script_NextInstruction are compared
    // below for each instruction. Both must agree, or a listing and a walk over the same code
    // would drift apart.
    const int length = Script_DisassembleInstruction(ctx(), p, 80, int(sizeof line), line);
    ASSERT_GT(length, 0);
    ASSERT_LT(i, golden.size()) << line;
    EXPECT_EQ(MnemonicOf(line), golden[i]) << line;
    EXPECT_EQ(Script_NextInstruction(p), p + length);
    p = Script_NextInstruction(p);
  }
  // One wrong length would let the walk jump past the end or read operands as opcodes, so it has
  // to land exactly on the code length.
  EXPECT_EQ(p, end) << "the walk ends with the code";
  EXPECT_EQ(i, golden.size());

  // Instructions the compiler does not write here, assembled by hand behind the code.
  std::vector<uint8_t> label = {0x01, 0x0D};
  for (char c : std::string("abcdefghijkl")) label.push_back(uint8_t(c));
  // Here the length is 46: the length byte, 44 letters and the terminator. The listing cuts the
  // text after 40 characters and marks the cut with two dots.
  std::vector<uint8_t> longText = {0x60, 46};
  for (int k = 0; k < 44; ++k) longText.push_back(uint8_t('a' + k % 26));
  longText.push_back(0);
  const std::vector<Hand> hand = {
      {{0x02}, "NOP"},
      {{0x13, 0x05, 0x00}, "PUSH n"},
      {{0x15, 0x00, 0x02}, "ASSIGN VAR#512??"},
      {{0x14, 0xFF}, "PUSH VAR#-1??"},
      {{0x1D, 0xFC, 0x7F}, "PUSH &BP[-4]"},
      {{0x41}, "PUSH BP[1]"},
      {{0x46}, "POP  BP[2]"},
      {{0x4D, 0x03}, "POP  BP[-3]"},
      {{0x4A, 0x07}, "PUSH BP[7]"},
      {{0x50, 0x0A, 0x00, 0x00, 0x00}, "TYPECAST <double>"},
      {{0x57, 0x03, 0x00, 0x00, 0x00, 0x02}, "CONV string,2"},
      {{0x7B, 0x2A, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00}, "PUSH flt 0x0000002A"},
      {{0x64, 0x00, 0xF8, 0x00, 0x00}, "PUSH clRed"},
      {{0x65, 0x01, 0x00, 0x00, 0x00}, "PUSH TRUE"},
      {{0x66, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "PUSH NULL"},
      {{0x79}, "POP (1)"},
      {{0x17, 0x05, 0x01, 0x00, 0x00, 0xF2, 0x21}, "READ b.len : INC"},
      {{0x17, 0x05, 0x01, 0x00, 0x00, 0xE1, 0x22}, "READ b.size : DEC"},
      {{0x19, 0x05, 0x06, 0x00, 0x00, 0x00}, "GET_ADDR one.v"},
      {{0x1A, 0x05, 0x06, 0x00, 0x00, 0xF5}, "CALL one.PMF[5]"},
      {{0x17, 0x04, 0x03, 0x80, 0x00}, "READ BP[3]??"},
      {{0x1B, 0x04, 0xFF, 0xFF, 0x0F}, "RCONST <illegal>"},
      {{0x1B, 0x04, 0x00, 0x00, 0x00}, "RCONST <noname>"},
      {{0x70, 0x02, 0x00}, "PROC(anonymous)"},
      {{0x72}, "RETPROC"},
      {{0x71}, "ENDPROC"},
      {{0x74, 0x02, 0x00}, "FUNC(anonymous)"},
      {{0x76}, "RETFUNC"},
      {{0x75}, "ENDFUNC"},
      {{0x73, 0x10, 0x00, 0x00}, "CALL PROC 0x000010"},
      {{0x77, 0x11, 0x00, 0x00}, "CALL FUNC 0x000011"},
      {{0x78, 0x04}, "POP (4)"},
      {{0xAD, 0x0D}, "ParseBinaryString"},
      {{0xAD, 0x0E}, "str3_0x0E"},
      {{0xC2, 0xFF}, "PUSH -1"},
      {{0xC3, 0x00, 0x80}, "PUSH -32768"},
      {{0xC4, 0x00, 0x00, 0x00, 0x80}, "PUSH -2147483648"},
      {{0x03}, "NoNameToken03"},
      {{0xE0, 0x88}, "Math.sqrt (WR)"},
      {{0xE0, 0x09}, "Math.cfft"},
      {{0xDC, 0x05}, "time.#5"},
      {{0xDD, 0x81, 0x04}, "tscreen.cell.fg_color (WR)"},
      {{0xC7, 0x04, 0x00, 0x00, 0x00}, "misaligned!"},
      {label, "LABEL \"abcdefghij\""},
      {longText, "PUSH \"abcdefghijklmnopqrstuvwxyzabcdefghijklmn\".."},
  };
  int32_t at = ctx()->codeLength;
  if (!(at & 3)) area[at++] = 0x02;  // keeps the declaration block below off the 4-byte grid
  const int32_t handStart = at;
  // The instructions are laid back to back behind the compiled code and the code length is not
  // raised, so the walk below also shows that the disassembler works beyond that length.
  for (const Hand& h : hand) {
    std::memcpy(area + at, h.bytes.data(), h.bytes.size());
    at += int32_t(h.bytes.size());
  }
  p = area + handStart;
  for (const Hand& h : hand) {
    const int32_t offset = int32_t(p - area);
    ASSERT_EQ(Script_DisassembleInstruction(ctx(), p, 40, int(sizeof line), line), int(h.bytes.size())) << h.mnemonic;
    EXPECT_EQ(std::string(line), ExpectedLine(offset, h.bytes, h.mnemonic));
    // Walks on with the function under test, so that a wrong step makes the following rows fail
    // too and the end is missed.
    p = Script_NextInstruction(p);
  }
  EXPECT_EQ(p, area + at);
}

TEST_F(DisasmTest, ReadsStayInsideTheCodeArea) {
  uint8_t* area = Script_CodeArea();
  // The last three bytes of the area. The offset printed for them, 0x1FFFD, puts the end of the
  // area at 0x20000.
  uint8_t* last = area + SCRIPT_CODE_SIZE - 3;
  last[0] = 0xC4;  // four operand bytes wanted, two left
  last[1] = 0x11;
  last[2] = 0x22;
  char line[256];
  EXPECT_EQ(Script_DisassembleInstruction(ctx(), last, 40, int(sizeof line), line), 3);
  // The missing operand bytes count as zero: 0x11 and 0x22 give 0x2211, which is 8721. The
  // instruction is reported with the 3 bytes that exist.
  EXPECT_EQ(std::string(line), "0x1FFFD: C4 11 22    PUSH 8721");
  EXPECT_EQ(Script_NextInstruction(last), area + SCRIPT_CODE_SIZE);
  // The end of the area has no successor, and neither has a null pointer. Loops over the code rely
  // on this null to stop.
  EXPECT_EQ(Script_NextInstruction(area + SCRIPT_CODE_SIZE), nullptr);
  EXPECT_EQ(Script_NextInstruction(nullptr), nullptr);
  EXPECT_EQ(Script_DisassembleInstruction(ctx(), area - 1, 40, int(sizeof line), line), 0);
  EXPECT_EQ(Script_DisassembleInstruction(ctx(), area, 40, 39, line), 0) << "buffer below 40";
  // A declaration block of length 0 ends the code.
  area[0] = 0xCC;
  area[1] = area[2] = 0;
  EXPECT_EQ(Script_NextInstruction(area), area + SCRIPT_CODE_SIZE);
  last[0] = last[1] = last[2] = 0;
}

TEST_F(DisasmTest, ValueTextCases) {
  // The first error of a run stays.
  ctx()->running = 1;
  ctx()->pc = ctx()->codeStart + 1;
  Script_Error(ctx(), IE_DIV_ZERO);
  const int line = host()->errorLine;
  ctx()->pc = ctx()->codeStart + 100;
  Script_ErrorWithText(ctx(), IE_TYPE_CONFLICT, "second");
  EXPECT_EQ(host()->errorCode, IE_DIV_ZERO);
  EXPECT_EQ(host()->errorLine, line);
  EXPECT_STREQ(ctx()->errorText, "");
  // Takes back the state set by hand, so that the compilation below starts without an error and
  // outside a run.
  host()->errorCode = 0;
  ctx()->running = 0;

  ASSERT_EQ(Compile("var\nint x;\nint arr[5];\nint pad;\nendvar\n"
                    "func Twice(int v)\nreturn v * 2\nendfunc\n"
                    "x = 1\nx = 2\nx = 3\nx = 4\n"
                    "x = Twice(3)\n"  // line 12
                    "end_script\n"),
            0)
      << ctx()->errorText;
  char text[128];
  int32_t index = -1;
  Script_FindVariable(ctx(), 0, "x", &index);
  // Points 8 bytes into the variable x, so the text gives the name and the distance from the
  // variable's start.
  const ScriptValue intoX{ST_PTR, Script_GlobalsAddr() + TAddr(index) * TAddr(sizeof(ScriptVariable)) + 8};
  EXPECT_EQ(Script_FormatPointer(ctx(), &intoX, int(sizeof text), text), 1);
  EXPECT_STREQ(text, "&x,offs=+8");
  const ScriptVariable* arr = Script_FindVariable(ctx(), 0, "arr");
  // The elements begin 64 bytes behind the array's address and an int takes 4, so 64 + 8 is the
  // third element, index 2.
  const ScriptValue third{ST_REF | STC_INT, arr->value.value + 64 + 2 * 4};
  EXPECT_EQ(Script_FormatPointer(ctx(), &third, int(sizeof text), text), 1);
  EXPECT_STREQ(text, "&arr[2]");
  const ScriptValue plain{STC_INT, 5};
  // Returns 0 for a value that is no pointer, but still fills the buffer with a text that can be
  // shown.
  EXPECT_EQ(Script_FormatPointer(ctx(), &plain, int(sizeof text), text), 0);
  EXPECT_STREQ(text, "<not a pointer>");
  const ScriptValue none{ST_PTR, 0};
  Script_FormatPointer(ctx(), &none, int(sizeof text), text);
  EXPECT_STREQ(text, "NULL");

  // Return addresses: the call of Twice on line 12.
  const uint8_t* code = Script_CodeArea();
  int32_t call = -1;
  // Steps by instruction because an operand byte may also be 0x77, the opcode of a function call.
  // The source has a single call, so the last hit is the right one.
  for (const uint8_t* p = code; p && p < code + ctx()->codeLength; p = Script_NextInstruction(p))
    if (*p == 0x77) call = int32_t(p - code);
  ASSERT_GE(call, 0);
  // A call takes 4 bytes, the opcode and a three-byte address, so the return address is call + 4
  // and the formatter finds the call by looking 4 bytes back. The mode picks plain text (1), a
  // form without blanks (0) or rich text with color and underline (2).
  EXPECT_EQ(Script_FormatReturnAddress(ctx(), call + 4, 1, int(sizeof text), text), 1);
  EXPECT_STREQ(text, "return to line 12");
  Script_FormatReturnAddress(ctx(), call + 4, 0, int(sizeof text), text);
  EXPECT_STREQ(text, "return_to_12");
  Script_FormatReturnAddress(ctx(), call + 4, 2, int(sizeof text), text);
  EXPECT_STREQ(text, "return to line \\cf9\\ul 12\\cf0\\ul0 ");
  const ScriptSymbol* twice = Script_FindSymbol(ctx(), 0, "Twice");
  // The entry address of a function is shown with the function's name rather than as a return.
  Script_FormatReturnAddress(ctx(), twice->value, 1, int(sizeof text), text);
  EXPECT_STREQ(text, "&Twice");
  for (int32_t offset : {0, 1, 2, 3}) {  // nothing 4 bytes before them
    EXPECT_EQ(Script_FormatReturnAddress(ctx(), offset, 1, int(sizeof text), text), 1);
    EXPECT_EQ(std::string(text).rfind("c:0000", 0), 0u) << text;
  }
  // The value -1 stands for a call that came from no code position but from the event handling.
  Script_FormatReturnAddress(ctx(), -1, 1, int(sizeof text), text);
  EXPECT_STREQ(text, "c:EVENT_HANDLER");
  // An offset beyond the code area is refused, and so is a buffer of 39 bytes in the next call.
  EXPECT_EQ(Script_FormatReturnAddress(ctx(), 0x20001, 1, int(sizeof text), text), 0);
  EXPECT_EQ(Script_FormatReturnAddress(ctx(), 5, 1, 39, text), 0);

  // Pointers to variables by name (flags bit 5).
  const ScriptValue toX{ST_PTR, Script_GlobalsAddr() + TAddr(index) * TAddr(sizeof(ScriptVariable))};
  char big[64];
  // The script was compiled but never run, so x gets its value by hand. With flag 0x20 the pointer
  // is written as a name, without it as the value it leads to.
  Script_SetInt(&Script_Globals()[index].value, 5);
  EXPECT_EQ(Script_FormatValue(ctx(), &toX, big, nullptr, 0x20, int(sizeof big)), 1);
  EXPECT_STREQ(big, "&x");
  Script_FormatValue(ctx(), &toX, big, nullptr, 0, int(sizeof big));
  EXPECT_STREQ(big, "5") << "the value pointed to";

  // A saved context on the stack.
  ctx()->running = 1;
  ctx()->depth = 0;
  ctx()->pc = ctx()->codeStart + TAddr(call);
  ctx()->run.handlingEvent = 7;
  ASSERT_EQ(Script_PushContext(ctx()), 1);
  char saved[80];
  std::snprintf(saved, sizeof saved, "{ pc=c:%05X, line=12, handlingEvent=7 }", unsigned(call));
  EXPECT_EQ(Script_FormatValue(ctx(), &Script_StackTop(ctx(), 0)->v, big, nullptr, 0, int(sizeof big)), 1);
  EXPECT_STREQ(big, saved);
  // A context entry normally holds an address in script memory. This one does not, and the
  // formatter must answer with a text instead of following it.
  const ScriptValue lost{STC_EXCONTEXT, 0x1234};
  Script_FormatValue(ctx(), &lost, big, nullptr, 0, int(sizeof big));
  EXPECT_STREQ(big, "<invalid address>");
  // Takes the saved context from the stack again before the run flag is cleared.
  Script_RestoreContext(ctx());
  ctx()->running = 0;
}

// The result counts the characters consumed, with leading blanks and both quotes: two blanks and
// six characters make 8 in the first row. The escape for a line feed is converted, while an
// escaped quote or backslash keeps its backslash. Text without an opening quote gives an empty
// string and just the blanks.
TEST(ValueTexts, UnquotedStrings) {
  struct {
    const char* text;
    const char* value;
    int consumed;
  } cases[] = {
      {"  \"a\\nb\" rest", "a\nb", 8},
      {"\"q\\\"x\"", "q\\\"x", 6},
      {"\"back\\\\slash\"", "back\\\\slash", 13},
      {"\"open", "open", 5},
      {"  plain", "", 2},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    // Starts with some text in the buffer, so that the rows with an empty result prove that it is
    // cleared.
    char out[32] = "x";
    EXPECT_EQ(Script_UnquoteString(c.text, out, int(sizeof out)), c.consumed) << c.text;
    EXPECT_STREQ(out, c.value) << c.text;
  }
  // Room for three characters and the terminator. Reading stops when that is full, so the opening
  // quote and three letters are consumed, 4 in all, and the rest stays unread.
  char small[4];
  EXPECT_EQ(Script_UnquoteString("\"abcdef\"", small, int(sizeof small)), 4);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(Script_UnquoteString("\"a\"", small, 1), 0);
}

}  // namespace
