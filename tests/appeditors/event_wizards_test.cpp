// The wizards' composition rules and the global event catalog without windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appeditors/event_wizards.h"
#include "base/common_text.h"
#include "log_lines.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "terminal_fixture.h"

namespace {
// Checks how the wizards compose event, reaction and script texts, and how a built-in catalog
// fills the global table GlbEvts. All state is global: the setup clears that table after the base
// fixture has run, sets room for 10 events and texts of 128 characters, and empties the log so
// that later log checks see lines of the test itself. The catalog cases put entries into the
// table, apply the catalog and compare the whole table as one string.
class EventWizardsTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    std::memset(GlbEvts, 0, sizeof GlbEvts);
    terminal_constants.max_global_events = 10;
    terminal_constants.max_event_string_length = 128;
    terminal_constants.max_reaction_string_length = 128;
    DrainLog();
  }
  // The slot is used as an index without a check, so it must lie inside GlbEvts. The kind is set
  // along with the two texts, because a cleared slot has kind 0.
  static void Global(int slot, const char* ev, const char* re) {
    GlbEvts[slot].kind = CMD_EVENT_DEF;
    StrCopyBounded(GlbEvts[slot].def.event.ev, ev, sizeof GlbEvts[slot].def.event.ev);
    StrCopyBounded(GlbEvts[slot].def.event.re, re, sizeof GlbEvts[slot].def.event.re);
  }
  // Lists the slots from 0 upwards as "condition=reaction;", so a comparison covers position as
  // well as content. A cleared slot appears as "=;".
  static std::string Slots(int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
      out += std::string(GlbEvts[i].def.event.ev) + "=" + GlbEvts[i].def.event.re + ";";
    return out;
  }
};

TEST_F(EventWizardsTest, ItemCodesAndPreselectionFromAnEventText) {
  char code[16];
  EXPECT_TRUE(ListItemCode("Key down           kd", code, sizeof code));
  EXPECT_STREQ(code, "kd");
  EXPECT_FALSE(ListItemCode(" ", code, sizeof code));
  EXPECT_FALSE(ListItemCode("== (equal)x", code, 1));  // no room for the code
  EXPECT_FALSE(ListItemCode(std::string(80, 'a').c_str(), code, sizeof code));

  // A field of -1 means that nothing matched. The key counts from 0: "kb0" gives 0, and "kd15"
  // gives 1 from its first digit.
  struct Case {
    const char* text;
    int list, item, key;
  } cases[] = {
      {"kb0 && t1", 0, 0, 0},  // the key list matches first, F1
      {"kd15", 0, 1, 1},       // only one digit is looked at
      {"ku", 0, 2, -1},
      {"t2", 1, 2, -1},
      {"cb || ce", 2, 2, -1},
      {"pq", 3, 1, -1},
      {"(speed>1)", -1, -1, -1},
  };
  for (const Case& c : cases) {
    const EventPreselection p = EventWizard_Preselect(c.text, 16);
    EXPECT_EQ(p.list, c.list) << c.text;
    EXPECT_EQ(p.item, c.item) << c.text;
    EXPECT_EQ(p.key, c.key) << c.text;
  }
}

TEST_F(EventWizardsTest, EventsAreJoinedWithOrWithinTheLimit) {
  // " || t2" is 6 characters long: 125 + 6 = 131 is refused, 122 + 6 = 128 is accepted. The lone
  // "k" is continued to "kt2" without an OR between them. A result of "+" stands for the field
  // followed by " || t2", which spares writing out the long text.
  struct Case {
    std::string field;
    const char* result;  // nullptr: refused, field kept
  } cases[] = {
      {"", "t2"},
      {"k", "kt2"},
      {"kb0", "kb0 || t2"},
      {std::string(128 - 3, 'x'), nullptr},  // needs 6 more with " || "
      {std::string(128 - 6, 'x'), "+"},      // exactly at the limit
  };
  for (Case& c : cases) {
    // Works on a copy, so that c.field is still there to prove that a refusal leaves the field
    // unchanged.
    std::string field = c.field, guidance;
    const int added = EventWizard_AddPending(field, "t2", 128, &guidance);
    if (!c.result) {
      EXPECT_EQ(added, 0);
      EXPECT_EQ(field, c.field);
      EXPECT_EQ(guidance, "The resulting event definition is too long, the new event has not been appended.");
    } else {
      EXPECT_EQ(added, 1);
      EXPECT_EQ(field, std::string(c.result) == "+" ? c.field + " || t2" : c.result);
      EXPECT_EQ(guidance, "A new event has been appended.");
    }
  }
}

TEST_F(EventWizardsTest, ComparisonPiecesAndTheirRefusals) {
  const std::string longOperand(80, 'v');
  // The operator is the part of the list text before the first blank, so "<  (lower)" gives "<". A
  // pending text of nullptr marks a refusal, and the guidance then tells a missing operand from
  // one that is too long.
  struct Case {
    const char* op;
    std::string left, right;
    const char* pending;
    const char* guidance;
  } cases[] = {
      {">= (higher or equal)", "speed", "100", "(speed>=100)", ""},
      {"<  (lower)", "a", "1", "(a<1)", ""},
      {"", "a", "1", nullptr, "You must select an operator from the list."},
      {"== (equal)", "", "1", nullptr,
       "The left operand is missing. Select a variable or type a number into the edit field."},
      {"== (equal)", "a", "", nullptr, "The right operand is missing. Type a number into the edit field."},
      {"== (equal)", longOperand, "1", nullptr, "The left operand is missing or invalid."},
      {"== (equal)", "a", longOperand, nullptr, "The right operand is missing or invalid."},
  };
  for (const Case& c : cases) {
    std::string pending, guidance;
    const int ok = EventWizard_Compare(pending, c.op, c.left.c_str(), c.right.c_str(), &guidance);
    EXPECT_EQ(ok, c.pending ? 1 : 0) << c.op;
    // The composed piece is compared on success alone; what the string holds after a refusal is
    // left open here.
    if (c.pending) { EXPECT_EQ(pending, c.pending); }
    EXPECT_EQ(guidance, c.guidance);
  }
}

TEST_F(EventWizardsTest, ReactionsAreJoinedWithColonsWithoutDuplicates) {
  std::string field = "g\"Menu1\":r", guidance;
  // A reaction that is already one of the colon-separated parts is refused, and the field stays as
  // it was.
  EXPECT_EQ(ReactionWizard_AddPending(field, "r", 128, false, &guidance), 0);
  EXPECT_EQ(guidance, "Could not append r ,  it is already in the reaction definition.");
  EXPECT_EQ(field, "g\"Menu1\":r");
  field = "beep(1)";
  EXPECT_EQ(ReactionWizard_AddPending(field, "c\"Start\"", 128, false, &guidance), 1);
  EXPECT_EQ(field, "beep(1):c\"Start\"");
  EXPECT_EQ(guidance, "A new reaction method has been appended.");
  field.clear();
  // The fourth argument asks for replacement instead of appending. The guidance speaks of a
  // replaced method even though the field was empty before.
  EXPECT_EQ(ReactionWizard_AddPending(field, "c\"Start\"", 128, true, &guidance), 1);
  EXPECT_EQ(field, "c\"Start\"");
  EXPECT_EQ(guidance, "The old reaction method has been replaced.");
  field = std::string(126, 'x');  // ":r" fits exactly
  EXPECT_EQ(ReactionWizard_AddPending(field, "r", 128, false, &guidance), 1);
  // One character more than above: 127 + 2 for ":r" makes 129, which is over the limit of 128.
  field = std::string(127, 'x');
  EXPECT_EQ(ReactionWizard_AddPending(field, "r", 128, false, &guidance), 0);
  EXPECT_EQ(guidance, "The resulting definition is too long, the new command has not been appended.");
  // the limit the dialog uses: outside 80..128 it becomes 128
  terminal_constants.max_reaction_string_length = 60;
  EXPECT_EQ(ReactionWizard_FixLimit(), 128);
  terminal_constants.max_reaction_string_length = 90;
  EXPECT_EQ(ReactionWizard_FixLimit(), 90);
}

TEST_F(EventWizardsTest, ScriptCallsAndAssignmentsFromTheCompiledScript) {
  // Composing a script reaction looks names up in the compiled script, so the script must be
  // compiled before the first call below.
  TestScript_Reset();
  ASSERT_EQ(TestScript_Compile("var\n  float level;\n  string title;\n  int count;\nendvar\n"
                               "proc Show(string s, int n)\nendproc\n"
                               "proc Beep(int a, float b)\nendproc\n"
                               "proc Quiet()\nendproc\n"),
            0)
      << TestScript_CompileError();
  // Parameters get a neutral value of their type: "" for a string, 0 for an int, 0.0 for a float.
  // A procedure without parameters gets no parentheses, and a variable becomes an assignment. An
  // unknown name is still returned with the "script." prefix.
  const struct {
    const char* name;
    const char* reaction;
  } cases[] = {
      {"Show", "script.Show( \"\", 0 )"}, {"Beep", "script.Beep( 0, 0.0 )"},  {"Quiet", "script.Quiet"},
      {"level", "script.level := 1.0"},   {"title", "script.title := \"\""}, {"count", "script.count := 1"},
      {"Missing", "script.Missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(ComposeScriptReactionText(c.name), c.reaction) << c.name;
  EXPECT_EQ(ScriptProcedureInfo("Missing"),
            "No info available about procedure\r\n  'Missing'\r\nin the script compiler's symbol table.");
  EXPECT_NE(ScriptProcedureInfo("Show").find("Show( "), std::string::npos);
}

TEST_F(EventWizardsTest, CatalogFillsFreeSlotsOnceInTableOrder) {
  // Five catalog entries make seven events, because an entry can hold more than one pair: the
  // first one brings both rot.l and rot.r.
  const bool all[kCatalogEntries] = {true, true, true, true, true};
  EXPECT_EQ(GlobalEventCatalog_Apply(all), 7);
  // Reads one slot more than was written; the closing "=;" shows that slot 7 is still empty.
  EXPECT_EQ(Slots(8),
            "rot.l && (pn>0)=g(pn-1);rot.r && (pn<(pcnt-1))=g(pn+1);kb0=g(1);kb1 && (pn>1)=g(pn-1);"
            "kb2 && (pn<(pcnt-1))=g(pn+1);cb=g\"CanError\";pe && (pn>0)=@nv[0]=pn : nvs;=;");
  for (int i = 0; i < 7; ++i) EXPECT_EQ(GlbEvts[i].kind, CMD_EVENT_DEF);
  // again: everything present, nothing written
  EXPECT_EQ(GlobalEventCatalog_Apply(all), 0);
  EXPECT_EQ(GlbEvts[7].kind, 0);
}

TEST_F(EventWizardsTest, CatalogSkipsUsedSlotsReusesHalfEmptyOnesAndLogsWhatFindsNoRoom) {
  Global(0, "kb0", "g(5)");  // the catalog's condition with another reaction: in use, stays
  Global(1, "pe", "");       // an empty reaction counts as free
  const bool f1[kCatalogEntries] = {false, true, false, false, false};
  // An entry counts as present when condition and reaction both match, so "kb0" with g(5) does not
  // stop "kb0" with g(1). The new pair goes to slot 1 and overwrites the "pe" there.
  EXPECT_EQ(GlobalEventCatalog_Apply(f1), 1);
  EXPECT_EQ(Slots(2), "kb0=g(5);kb0=g(1);");

  // every slot in use: nothing written, each pair left out is logged
  terminal_constants.max_global_events = 3;
  // Fills the last of the three slots, so the catalog finds no free one from here on.
  Global(2, "ku1", "r");
  DrainLog();
  const bool knob[kCatalogEntries] = {true, false, false, false, false};
  // Starts at 1 so that the 0 expected below proves that the call sets it.
  int written = 1;
  EXPECT_EQ(GlobalEvents_AddIfMissing("kb0", "g(1)", &written), 1);  // present
  EXPECT_EQ(written, 0);
  EXPECT_EQ(GlobalEventCatalog_Apply(knob), 0);
  EXPECT_EQ(Slots(3), "kb0=g(5);kb0=g(1);ku1=r;");
  const auto log = DrainLog();
  // The knob entry consists of two pairs, and each one that found no slot has its own log line, in
  // catalog order.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find("rot.l && (pn>0)"), std::string::npos);
  EXPECT_NE(log[1].find("rot.r && (pn<(pcnt-1))"), std::string::npos);
}
}  // namespace
