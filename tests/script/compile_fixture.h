// Compiles snippets the way the compile driver does (a declaration pass for
// procedure and function headers, then a code pass line by line), links calls
// and jumps, and runs code with a bare instruction loop.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "script/cli_script_compiler.h"
#include "script/cli_script_emit.h"
#include "script/cli_script_keywords.h"
#include "script/cli_script_scan.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_vm.h"
#include "script_fixture.h"

using Bytes = std::vector<uint8_t>;

class CompileTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    host()->defaultEncoding = 0;
    for (const char* n : {"a", "b", "c", "d", "x", "i"}) Global(n, STC_INT);
    Global("s", STC_STRING);
  }

  int32_t Global(const char* name, uint32_t type) {
    int32_t index = -1;
    ScriptVariable* v = Script_DefineGlobal(ctx(), 0, name, &index);
    Script_SetVariableType(ctx(), v, type, index);
    v->declaredType = type;
    return index;
  }

  void Begin(const char* source) {
    source_ = source;
    ScriptContext* c = ctx();
    c->sourceText = source_.c_str();
    c->sourceLength = int32_t(source_.size());
    c->host = host();
    host()->context = c;
    host()->errorCode = 0;
    c->codeLength = 0;
    c->depth = 0;
    c->functionCount = c->inFunction = c->functionScope = 0;
    c->lastOpcode = 0;
    c->constBlockCount = 0;
    c->exprMode = 0;
    c->skipFlags = 0;
    Script_ResetLabelIndex();
    Script_BuildDispatchTable();
    std::memset(Script_CodeArea(), 0, 4096);
    for (int i = 0; i < SCRIPT_MAX_LINES; ++i) Script_LineTable()[i] = {0, 0, 0, -1};
  }

  // Bytes of one expression.
  Bytes Expr(const char* text) {
    Begin(text);
    ctx()->compilePass = 1;
    ctx()->currentLine = 0;
    host()->source = source_.c_str();
    Script_CompileExpression(host(), ctx());
    return Code();
  }

  // Bytes of a library reference compiled with the common member protocol in the mode.
  Bytes Library(const char* text, int mode) {
    Begin(text);
    ctx()->compilePass = 1;
    ctx()->currentLine = 0;
    host()->source = source_.c_str();
    char name[44];
    Script_ReadIdentifier(host(), name, nullptr);
    ScriptMemberPath path;
    Script_ParseMemberReference(host(), Script_FindKeyword(name, kScriptKeywords, kScriptAliases), &path);
    *Script_CompilerMemberPath() = path;
    ctx()->exprMode = uint8_t(mode);
    Script_CompileLibraryCall(host());
    return Code();
  }

  // Compiles the lines; the error code (0 when none).
  int Compile(const char* text) {
    Begin(text);
    std::vector<const char*> lines;
    for (const char* p = source_.c_str(); *p;) {
      lines.push_back(p);
      const char* nl = std::strchr(p, '\n');
      if (!nl) break;
      p = nl + 1;
    }
    ScriptContext* c = ctx();
    c->compilePass = 0;
    for (size_t l = 0; l < lines.size() && !host()->errorCode; ++l) {
      c->currentLine = int32_t(l);
      host()->source = lines[l];
      switch (Script_MatchWord(host(), kScriptPass1Words)) {
        case 1: Script_CompileProc(host()); break;
        case 2: Script_CompileFunc(host()); break;
        case 0x71: Script_CompileEndproc(host()); break;
        case 0x75: Script_CompileEndfunc(host()); break;
        case 3: Script_CompileConstBlock(host()); break;
        case 4: Script_CompileTypedefBlock(host()); break;
        default: break;
      }
    }
    c->compilePass = 1;
    c->functionCount = c->inFunction = c->functionScope = 0;
    c->constBlockCount = 0;
    c->codeLength = 0;
    for (int i = 0; i < SCRIPT_MAX_LINES; ++i) Script_LineTable()[i] = {0, 0, 0, -1};
    // A statement may end on a later line (an expression read across line ends).
    const char* p = source_.c_str();
    for (int32_t line = 0; *p && !host()->errorCode;) {
      c->currentLine = line;
      c->lineFirstKeyword = 0;
      host()->source = p;
      Script_CompileStatement(host());
      if (c->currentLine != line) {
        p = host()->source;
        line = c->currentLine;
        continue;
      }
      const char* nl = std::strchr(host()->source, '\n');
      if (!nl) break;
      p = nl + 1;
      ++line;
    }
    if (!host()->errorCode && c->depth > 0) Script_ReportOpenBlock(c, int32_t(c->stack[c->depth - 1].v.type));
    return host()->errorCode;
  }

  Bytes Code() { return Bytes(Script_CodeArea(), Script_CodeArea() + ctx()->codeLength); }

  // Replaces call and jump operands (lines) by code offsets.
  void Link() {
    uint8_t* code = Script_CodeArea();
    for (int32_t p = 0; p < ctx()->codeLength;) {
      uint8_t op = code[p];
      int32_t n = Script_InstructionOperandLength(code + p);
      int32_t target = -1;
      if (op == 0x73 || op == 0x77 || op == 0x7A) {
        ScriptSymbol* s = Script_FindSymbolByLine(int32_t(Script_ReadU24(code + p + 1)));
        target = s ? s->value : -1;
      } else if (op == 0x80 || op == 0x81) {
        target = Script_LineTable()[Script_ReadU24(code + p + 1)].codeStart;
      }
      if (target >= 0) Script_Patch24(ctx(), p + 1, uint32_t(target));
      p += 1 + n;
    }
  }

  // Runs from offset 0 until a stop, the end of the main flow, an error or the budget.
  int Run(int budget = 2000) {
    ScriptContext* c = ctx();
    c->running = 1;
    c->pc = c->codeStart;
    c->run.runFlag = 1;
    c->stopRequested = 0;
    while (budget-- > 0 && c->run.runFlag && !c->stopRequested && !host()->errorCode) {
      uint8_t op = *Script_PcPtr(c);
      c->pc += 1;
      Script_DispatchRow(op)->run(c);
    }
    return host()->errorCode;
  }

  // Offsets of the n-th (from 0) occurrence of an opcode, walking instructions.
  int32_t OffsetOf(uint8_t opcode, int nth = 0) {
    const uint8_t* code = Script_CodeArea();
    for (int32_t p = 0; p < ctx()->codeLength; p += 1 + Script_InstructionOperandLength(code + p))
      if (code[p] == opcode && nth-- == 0) return p;
    return -1;
  }

  std::string source_;
};
