// A large generated script compiles to the same bytes, line table and symbols
// as the compiler produced before its lookups were made independent of the
// script's size: checksums taken from that compiler.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "compile_fixture.h"
#include "script/cli_script_memory.h"

namespace {
std::string N(const char* prefix, int k) { return prefix + std::to_string(k); }

// Units of about 90 lines: globals of several types, a constant block every
// third unit, a function with parameters and locals, a procedure, and main-flow
// lines with assignments, calls, function addresses, constants, array,
// structure and string access, loops, a select, labels, goto and gosub.
std::string LargeScript(int units) {
  std::string s = "typedef\ntPt = struct\nint x;\nint y;\nendstruct;\nendtypedef\nvar\ntPt pt;\ntTimer tm;\n";
  for (int u = 0; u < units; ++u) {
    s += "int " + N("g", u) + ";\n";
    switch (u % 3) {
      case 0: s += "string " + N("s", u) + ";\n"; break;
      case 1: s += "double " + N("d", u) + ";\n"; break;
      default: s += "int " + N("a", u) + "[8];\n"; break;
    }
  }
  s += "endvar\n";
  for (int u = 0; u < units; ++u) {
    const std::string g = N("g", u), k = std::to_string(u);
    // every block also redefines Kdup: the first block's value is the one looked up
    if (u % 3 == 0)
      s += "const\nint " + N("C", u) + " = " + std::to_string(u * 3) + ";\n" + N("T", u) + "[] = (1, 2, " + k +
           ");\nint Kdup = " + k + ";\nendconst\n";
    s += "func " + N("f", u) + "(int a, int b)\nvar\nint t;\nint w;\nendvar\nt = a * 2 + b\nw = t % 7\n"
         "if w > 3 then\nt = t - w\nendif\nreturn t + " + g + "\nendfunc\n";
    s += "proc " + N("p", u) + "(int v)\nvar\nint i;\ntPt q;\nendvar\nq.x = v\nfor i = 0 to v\n" + g + " = " + g +
         " + i + q.x\nnext i\n"
         "select v % 3\ncase 0\n" + g + " = 1\ncase 1\n" + g + " = 2\ndefault\n" + g + " = 3\nendselect\n"
         "while " + g + " > 100\n" + g + " = " + g + " / 2\nendwhile\nendproc\n";
    s += N("L", u) + ":\n";
    for (int j = 0; j < 48; ++j) {
      const int v = (u * 7 + j) % units, w = (u * 13 + j) % units;
      const std::string gv = N("g", v);
      switch (j % 12) {
        case 0: s += gv + " = " + gv + " + " + std::to_string(j) + "\n"; break;
        case 1: s += gv + " = " + N("f", w) + "(" + gv + ", " + std::to_string(j) + ")\n"; break;
        case 2: s += N("p", w) + "(" + gv + ")\n"; break;
        case 3: s += "if " + gv + " > 1000 then\n" + gv + " = " + gv + " - 1000\nendif\n"; break;
        case 4: {
          const int c = (w % (u + 1)) / 3 * 3;  // a block before or of this unit
          s += gv + " = " + gv + " + " + N("C", c) + " + " + N("T", c) + "[1] + Kdup\n";
          break;
        }
        case 5:
          if (v % 3 == 0) s += N("s", v) + " = \"ab\" + " + N("s", v) + "\n";
          else if (v % 3 == 1) s += N("d", v) + " = " + N("d", v) + " * 0.5 + 1.25\n";
          else s += N("a", v) + "[" + gv + " % 8] = " + gv + "\n";
          break;
        case 6: s += "pt.x = " + gv + "\npt.y = pt.x - " + gv + "\n"; break;
        case 7: s += "if " + gv + " == 7 then\ngoto " + N("L", w) + "\nendif\n"; break;
        case 8: s += "setTimer(tm, 100, addr(" + N("f", w) + "))\n"; break;
        case 9: s += "x = (x + " + gv + ") * 2 + (" + gv + ") // count\n"; break;
        case 10: s += "gosub " + N("S", u) + "\n"; break;
        default: s += "rem " + gv + "\n"; break;
      }
    }
    s += "goto " + N("E", u) + "\n" + N("S", u) + ":\n" + g + " = " + g + " + 1\nreturn\n" + N("E", u) + ":\n";
  }
  return s + "end_script\n";
}

uint64_t Fnv(uint64_t h, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}
constexpr uint64_t kFnvStart = 14695981039346656037ull;

class LargeCompile : public ScriptTest {
 protected:
  // The code with the arena addresses in its constant records (record, data
  // and name) turned into code offsets: where the code area lies in the arena
  // depends on the order in which the process reserved its regions.
  std::vector<uint8_t> RelocatedCode() {
    const uint8_t* area = Script_CodeArea();
    const int32_t length = ctx()->codeLength;
    std::vector<uint8_t> code(area, area + length);
    const TAddr base = Script_CodeAddr();
    auto relocate = [&](int32_t at) {
      uint32_t word = 0;
      std::memcpy(&word, &code[size_t(at)], 4);
      if (word >= base && word <= base + TAddr(length)) word -= base;
      std::memcpy(&code[size_t(at)], &word, 4);
    };
    for (int b = 0; b < ctx()->constBlockCount && b < SCRIPT_MAX_CONST_BLOCKS; ++b) {
      for (int32_t at = ctx()->constBlocks[b]; at > 0 && at + 16 <= length;) {
        ScriptConstRecord r;
        std::memcpy(&r, area + at, sizeof r);
        const int32_t name = int32_t(r.name - base);
        for (int32_t w = at; w + 4 <= name && w + 4 <= length; w += 4) relocate(w);  // record and data
        at = r.next ? int32_t(r.next - base) : 0;
      }
    }
    return code;
  }
};

TEST_F(LargeCompile, CompilesToTheSameCodeLineTableAndSymbolsAsBefore) {
  const std::string src = LargeScript(84);
  ASSERT_EQ(Script_Compile(host(), ctx(), src.c_str(), nullptr, 2, int(src.size())), 0)
      << ctx()->errorText << " at line " << host()->errorLine;

  const uint64_t code = Fnv(kFnvStart, RelocatedCode().data(), size_t(ctx()->codeLength));
  uint64_t lines = kFnvStart;
  for (int i = 0; i < SCRIPT_MAX_LINES; ++i) {
    const ScriptLineInfo& l = Script_LineTable()[i];
    lines = Fnv(lines, &l.codeMarks, sizeof l.codeMarks);
    lines = Fnv(lines, &l.errorCode, sizeof l.errorCode);
    lines = Fnv(lines, &l.codeStart, sizeof l.codeStart);
  }
  // symbols in definition order, each found again through the sorted index
  uint64_t symbols = kFnvStart;
  int at = 0;
  while (const ScriptSymbol* s = Script_NextSymbol(&at)) {
    symbols = Fnv(symbols, s, sizeof *s);
    const ScriptSymbol* found = Script_FindSymbol(ctx(), s->scope, s->name);
    EXPECT_EQ(found, s) << s->name;
  }
  uint64_t globals = kFnvStart;
  for (int i = 0; i < SCRIPT_MAX_GLOBALS; ++i) {
    const ScriptVariable& g = Script_Globals()[i];
    globals = Fnv(globals, g.name, sizeof g.name);
    globals = Fnv(globals, &g.declaredType, sizeof g.declaredType);
    globals = Fnv(globals, &g.value.type, sizeof g.value.type);
  }

  EXPECT_EQ(ctx()->nSourceLines, 9307);
  EXPECT_EQ(ctx()->codeLength, 84262);
  EXPECT_EQ(Script_SymbolCount(), 984);
  EXPECT_EQ(code, 495146083118290440u);
  EXPECT_EQ(lines, 4234744085818787424u);
  EXPECT_EQ(symbols, 11824346433499252464u);
  EXPECT_EQ(globals, 12145838248248987071u);
}
}  // namespace

// Names of globals are found where the records are, after the runtime reset
// moved the kept (noinit) records to the front and cleared the others.
TEST_F(LargeCompile, GlobalsAreFoundAfterTheResetMovedThem) {
  const std::string src = "var\nint a, b;\nnoinit:\nint kept;\nendvar\nkept = 5\n";
  ASSERT_EQ(Script_Compile(host(), ctx(), src.c_str(), nullptr, 2, int(src.size())), 0) << ctx()->errorText;
  int32_t index = -1;
  ASSERT_NE(Script_FindVariable(ctx(), 0, "kept", &index), nullptr);
  EXPECT_EQ(index, 2);
  ASSERT_NE(Script_FindVariable(ctx(), 0, "a", &index), nullptr);
  EXPECT_EQ(index, 0);

  Script_ResetRuntime();  // the persistence marker is valid: "kept" moves to record 0
  EXPECT_EQ(Script_FindVariable(ctx(), 0, "a"), nullptr);
  EXPECT_EQ(Script_FindVariable(ctx(), 0, "b"), nullptr);
  const ScriptVariable* v = Script_FindVariable(ctx(), 0, "kept", &index);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(v->name, "kept");

  // a new global takes the first free record, and the names of both are found
  ASSERT_NE(Script_DefineGlobal(ctx(), 0, "fresh", &index), nullptr);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(Script_FindVariable(ctx(), 0, "fresh"), &Script_Globals()[1]);
  EXPECT_EQ(Script_FindVariable(ctx(), 0, "kept"), &Script_Globals()[0]);
}
