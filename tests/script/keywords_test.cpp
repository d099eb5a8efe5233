/*
 * Checks the keyword tables and the functions that read them: lookup by name, dispatch by opcode,
 * operand lengths of instructions and the parsing of member references such as .dia.ch[2].min. The
 * parsing tests put their text into the host's source pointer and then read the host's error code.
 * Both outlive a call, so the tests call SetUp again between cases or clear the error by hand. The
 * dispatch table is built before rows are fetched by opcode.
 */
#include <cstring>
#include <set>

#include "script/cli_script_keywords.h"
#include "script/cli_script_tokens.h"
#include "script/cli_script_values.h"
#include "script_fixture.h"

namespace {
using KeywordsTest = ScriptTest;

const ScriptKeyword* Main(const char* name) { return Script_FindKeyword(name, kScriptKeywords, kScriptAliases); }

TEST_F(KeywordsTest, LookupIgnoresCaseAndUsesAliases) {
  const ScriptKeyword* e = Main("else");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->token, 0x86);
  // Comparing pointers shows that the very same row is found, not merely one with an equal token.
  EXPECT_EQ(Main("ELSE"), e);
  EXPECT_EQ(Main("Else"), e);
  EXPECT_EQ(Main("mod"), Main("%"));
  EXPECT_EQ(Main("end_while"), Main("endwhile"));
  EXPECT_EQ(Main("case")->token, 0x89);
  EXPECT_EQ(Main("HexString")->token, Main("hex")->token);
  // "mod" exists only as an alias, so without the alias table it is unknown.
  EXPECT_EQ(Script_FindKeyword("mod", kScriptKeywords, nullptr), nullptr);
  EXPECT_EQ(Main("nosuchword"), nullptr);
  EXPECT_EQ(Main(""), nullptr);
  // The exact lookup respects case, unlike the one behind Main.
  EXPECT_EQ(Script_FindKeywordExact("Addr", kScriptKeywords), nullptr);
  EXPECT_EQ(Script_FindKeywordExact("addr", kScriptKeywords)->token, 0x1C);
  EXPECT_EQ(Main("EXOR")->token, 0x33);
  EXPECT_EQ(Main("substr")->token, 0x9AD);
}

TEST_F(KeywordsTest, TablesHaveTheirDocumentedShape) {
  int rows = 0;
  // A null name ends a table. An empty name does not, because nameless rows are regular entries.
  for (const ScriptKeyword* r = kScriptKeywords; r->name; ++r) ++rows;
  EXPECT_EQ(rows, 193);
  EXPECT_EQ(kScriptConstantCount, 291);
  struct Ns {
    const char* name;
    int32_t token;
    int members;
  } spaces[] = {{"system", 0xD7, 36}, {"display", 0xD8, 25}, {"time", 0xDC, 3}, {"tscreen", 0xDD, 18},
                {"trace", 0xDE, 12},  {"CAN", 0xDF, 18},     {"Math", 0xE0, 14}, {"file", 0xE1, 12},
                {"directory", 0xE2, 4}, {"message", 0xE3, 6}, {"inet", 0xE4, 14}, {"cop", 0xE5, 11},
                {"daq", 0xE6, 1}};
  for (const Ns& n : spaces) {
    const ScriptKeyword* r = Main(n.name);
    ASSERT_NE(r, nullptr) << n.name;
    EXPECT_EQ(r->token, n.token) << n.name;
    // The operand byte after a namespace token selects the member.
    EXPECT_EQ(r->operandLength, 1) << n.name;
    int count = 0;
    for (const ScriptKeyword* m = r->members; m->name; ++m) ++count;
    EXPECT_EQ(count, n.members) << n.name;
  }
  // Every built-in function with one result yields a value, except addr and append.
  for (const ScriptKeyword* r = kScriptKeywords; r->name; ++r)
    if (r->name[0] && r->resultCount == 1 && r->token != 0x1C && r->token != 0xBE) {
      EXPECT_TRUE(r->flags & KWF_VALUE) << r->name;
    }
}

TEST_F(KeywordsTest, DispatchTableTakesTheFirstRowPerOpcode) {
  Script_BuildDispatchTable();
  EXPECT_EQ(Script_DispatchRow(0x03), &kScriptKeywords[0]);
  // Opcode 0x00 has the same row as 0x03, the one whose run function raises error 94 below.
  EXPECT_EQ(Script_DispatchRow(0x00), &kScriptKeywords[0]);
  EXPECT_STREQ(Script_DispatchRow(0x8C)->name, "");  // the nameless row comes before default
  EXPECT_STREQ(Script_DispatchRow(0xAD)->name, "atoi");
  EXPECT_STREQ(Script_DispatchRow(0xB1)->name, "hex");
  EXPECT_EQ(Script_DispatchRow(0x89)->token, 0x89);

  ctx()->running = 1;
  Script_DispatchRow(0x03)->run(ctx());
  EXPECT_EQ(host()->errorCode, 94);
  // Cleared so that the next check proves the second row raises the error by itself.
  host()->errorCode = 0;
  Script_DispatchRow(0x0A)->run(ctx());
  EXPECT_EQ(host()->errorCode, 94);
  ctx()->running = 0;
}

TEST_F(KeywordsTest, InstructionLengths) {
  // The operand length leaves out the opcode byte. For 0x01 the 5 covers the length byte and four
  // characters; for 0xCC the low byte comes first, so 0x20 0x01 is 0x120. After 0x17 a following
  // '!' adds one byte to the six, while 0x79 does not.
  struct Row {
    std::initializer_list<uint8_t> code;
    int32_t operand;
  } rows[] = {
      {{0x04, 1, 2, 3}, 3},
      {{0x01, 5, 'a', 'b', 'c', 'd'}, 5},
      {{0xCC, 0x20, 0x01}, 0x120},
      {{0x17, 6, 0, 0, 0, 1, 2, '!'}, 7},  // a read with the increment marker
      {{0x17, 6, 0, 0, 0, 1, 2, 0x79}, 6},
      {{0xD8, 0x14, 0, 0}, 2},  // display.dia: its own two operand bytes
      {{0xD7, 0x80 | 14}, 1},
      {{0xC4, 1, 2, 3, 4}, 4},
      {{0xAD, 9}, 1},
  };
  for (const Row& r : rows) {
    // Zeroed so that a look at the byte after a short instruction finds 0. The 0x120 operand bytes
    // of the 0xCC row are not there, so its length must come from the instruction's first bytes
    // alone.
    uint8_t buf[16] = {};
    std::copy(r.code.begin(), r.code.end(), buf);
    EXPECT_EQ(Script_InstructionOperandLength(buf), r.operand) << int(buf[0]);
  }
}

// A reference and the path expected from it. deepest is the name of the row returned, empty for a
// nameless row, and null skips that check. level selects the path level to inspect, component is
// -1 when none was found, and freeName holds a name that no table row matched.
struct PathCase {
  const char* text;
  const char* deepest;
  int level;
  int indices;
  int component;
  const char* freeName;
  int error;
};

TEST_F(KeywordsTest, MemberPaths) {
  const PathCase cases[] = {
      {".Pause = 1", "pause", 1, 0, -1, "", 0},
      {".MyVariable", "", 1, 0, -1, "MyVariable", 0},
      {".dia.ch[2].min", "min", 3, 0, -1, "", 0},
      {".elem[2].caption", "elem", 1, 1, -1, "caption", 0},
      {".nosuchmember", "", 1, 0, -1, "nosuchmember", 0},
      {". ", nullptr, 1, 0, -1, "", 18},
  };
  for (const PathCase& c : cases) {
    SetUp();
    ScriptHost* h = host();
    h->source = c.text;
    ScriptMemberPath path;
    const ScriptKeyword* ns = Main("display");
    const ScriptKeyword* r = Script_ParseMemberReference(h, ns, &path);
    EXPECT_EQ(h->errorCode, c.error) << c.text;
    if (c.deepest) {
      EXPECT_STREQ(r->name, c.deepest) << c.text;
    }
    const ScriptMemberPathLevel& l = path.level[c.level];
    EXPECT_EQ(l.indexCount, c.indices) << c.text;
    EXPECT_EQ(l.component, c.component) << c.text;
    EXPECT_STREQ(l.freeName, c.freeName) << c.text;
  }
  host()->errorCode = 0;
  host()->source = ".nosuchmember";
  ScriptMemberPath path;
  Script_ParseMemberReference(host(), Main("system"), &path);
  // Under display the same name was accepted as a free name; system has no place for one, so it is
  // an error that quotes the name.
  EXPECT_EQ(host()->errorCode, 19);
  EXPECT_STREQ(ctx()->errorText, "nosuchmember");
}

TEST_F(KeywordsTest, TwoIndexFormsGiveTheSamePath) {
  for (const char* text : {".cell[3,4].fg_color", ".cell[3][4].fg_color"}) {
    SetUp();
    host()->source = text;
    ScriptMemberPath path;
    const ScriptKeyword* r = Script_ParseMemberReference(host(), Main("tscreen"), &path);
    EXPECT_EQ(host()->errorCode, 0) << text;
    EXPECT_STREQ(r->name, "cell");
    EXPECT_EQ(path.level[1].indexCount, 2) << text;
    EXPECT_EQ(path.level[1].component, 4) << text;
    // The path keeps the text of each index, and here its first character is compared.
    EXPECT_EQ(path.level[1].indexSource[0][0], '3');
    EXPECT_EQ(path.level[1].indexSource[1][0], '4');
  }
  host()->source = ".cell[3,4";
  ScriptMemberPath path;
  Script_ParseMemberReference(host(), Main("tscreen"), &path);
  // The bracket is never closed.
  EXPECT_EQ(host()->errorCode, 21);
}

TEST_F(KeywordsTest, MatchWord) {
  host()->source = "  ENDVAR x";
  // Leading blanks are skipped and case is ignored. A match moves the source behind the word, and
  // a failure leaves it where it was.
  EXPECT_EQ(Script_MatchWord(host(), kScriptVarBlockWords), 1);
  EXPECT_STREQ(host()->source, " x");
  host()->source = "endvarx";
  // A word that merely begins with a table word does not match.
  EXPECT_EQ(Script_MatchWord(host(), kScriptVarBlockWords), -32);
  EXPECT_STREQ(host()->source, "endvarx");
  host()->source = "noinit: a";
  EXPECT_EQ(Script_MatchWord(host(), kScriptVarBlockWords), 5);
}
}  // namespace
