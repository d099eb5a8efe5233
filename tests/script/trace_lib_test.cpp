// The script's trace library.
#include <string>
#include <vector>

#include "runtime/interp/interp_state.h"
#include "base/trace.h"
#include "script_fixture.h"

namespace {

struct LibraryCase {
  const char* what;
  const char* source;
  std::vector<std::pair<const char*, int32_t>> ints;
  std::vector<std::pair<const char*, const char*>> texts;  // texts after the time
};

class TraceScriptTest : public ScriptRunTest {
 protected:
  // The trace module is reset after the base set-up and again in TearDown, so entries and settings
  // such as stop_when_full don't reach the next test.
  void SetUp() override {
    ScriptRunTest::SetUp();
    Trace_ResetModule();
  }
  void TearDown() override { Trace_ResetModule(); }
};
class TraceLibraryTest : public TraceScriptTest, public ::testing::WithParamInterface<LibraryCase> {};

TEST_P(TraceLibraryTest, RunsItsCase) {
  const LibraryCase& c = GetParam();
  // The cases share this declaration block, so a case can use only these names in its source, ints
  // and texts.
  std::string src = std::string("var\nint i, n, h, o, m, s, a, b, d, bad;\nstring e, e1, e2;\nendvar\n") + c.source;
  ASSERT_EQ(Compile(src), 0) << ctx()->errorText;
  EXPECT_EQ(RunToEnd(), 0) << ctx()->errorText;
  for (const auto& [name, value] : c.ints) EXPECT_EQ(Int(name), value) << c.what << ": " << name;
  for (const auto& [name, value] : c.texts) {
    std::string t = Text(name);
    // Drops the eight-character time in front of an entry, which no table can predict. The heading
    // starts with ';' and is compared whole; an empty text is too short to cut.
    if (value[0] != ';' && t.size() >= 8) t = t.substr(8);
    EXPECT_EQ(t, value) << c.what << ": " << name;
  }
}

// In the first case 300 prints go into 256 slots: the head ends at 300 - 256 = 44 and the last
// line in slot 43. Only 236 entries are kept, so the oldest is 300 - 236 = 64. That is why stop
// when full still reads 0x7F after 235 prints and 0 after the 236th. In the blacklist, 0x800 is
// above the 11-bit maximum 0x7FF and reads back with 0x20000000 added.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceLibraryTest,
    ::testing::Values(
        LibraryCase{"300 entries",
                    "for i = 1 to 300\ntrace.print(\"line \", i)\nnext i\n"
                    "n = trace.num_entries\nh = trace.head_index\no = trace.oldest_index()\nm = trace.max_entries\n"
                    "e = trace.entry[43]\ne1 = trace.entry[-1]\ne2 = trace.entry[300]\n",
                    {{"n", 236}, {"h", 44}, {"o", 64}, {"m", 256}},
                    {{"e", " line 300"}, {"e1", "; Time Bus ID    Rx/Tx d Len  CAN data field (hex)"}, {"e2", ""}}},
        LibraryCase{"stop when full",
                    "trace.stop_when_full = 5\ns = trace.stop_when_full\ntrace.enable := 0x7F\n"
                    "for i = 1 to 235\ntrace.print\nnext i\na = trace.enable\ntrace.print(\"x\")\nb = trace.enable\n",
                    {{"s", 1}, {"a", 0x7F}, {"b", 0}},
                    {}},
        LibraryCase{"blacklist",
                    "trace.can_blacklist[3] = 0x123\ntrace.can_blacklist[4] = 0x800\ntrace.can_blacklist[12] = 5\n"
                    "a = trace.can_blacklist[3]\nb = trace.can_blacklist[4]\nd = trace.can_blacklist[12]\n",
                    {{"a", 0x123}, {"b", 0x20000800}, {"d", -1}},
                    {}},
        LibraryCase{"entry texts",
                    "trace.print(\"a=\", 5, \" s=\", \"text\", \" h=\", hex(255, 2))\ne = trace.entry[0]\n"
                    "trace.print()\ne1 = trace.entry[1]\n"
                    "trace.save_as_file\ntrace.file_index = 7\nd = trace.file_index\n"
                    "trace.clear()\nn = trace.num_entries\ne2 = trace.entry[0]\n",
                    {{"d", 0}, {"n", 0}},
                    {{"e", " a=5 s=text h=FF"}, {"e1", " "}, {"e2", ""}}}),
    [](const ::testing::TestParamInfo<LibraryCase>& info) {
      std::string name = info.param.what;
      // Googletest accepts only letters, digits and underscores here, so "300 entries" becomes
      // "300_entries".
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The missing parenthesis is found by the compiler, while the assignment to num_entries compiles
// and fails only when it runs.
TEST_F(TraceScriptTest, ErrorsOfTheLibrary) {
  EXPECT_EQ(Compile("trace.clear("), IE_MISSING_RPAREN);
  ASSERT_EQ(Compile("trace.num_entries = 5"), 0);
  EXPECT_EQ(RunToEnd(), IE_ILLEGAL_SUBTOKEN);
}

}  // namespace
