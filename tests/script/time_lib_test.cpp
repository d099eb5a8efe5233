// The "time" library and getkey, compiled and run; dates checked against
// Python's datetime.
#include <cstdio>
#include <cstring>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

#include "python_lines.h"
#include "runtime/appl_mainloop.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_emit.h"
#include "script_fixture.h"

namespace {

// Lets a test compile a script once and run it many times with new inputs, by writing script
// variables from outside between the runs.
class TimeLibTest : public ScriptRunTest {
 protected:
  // Runs the compiled main flow again from its start.
  int Rerun() {
    // Position, stack, end mark and error are reset, but the variables are not: this is how values
    // set with SetInt and SetText reach the next run.
    ctx()->pc = ctx()->codeStart;
    ctx()->depth = 0;
    ctx()->run.mainEnded = 0;
    host()->errorCode = 0;
    return RunToEnd();
  }
  void SetInt(const char* name, int32_t value) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    // A failed ASSERT leaves this helper only; the calling test goes on with the old value.
    ASSERT_NE(v, nullptr) << name;
    Script_SetInt(&v->value, value);
  }
  void SetText(const char* name, const char* text) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    ASSERT_NE(v, nullptr) << name;
    Script_SetString(&v->value, text, 0, 0);
  }
};

// The script converts each date to a day number and back, so both directions are checked in one
// run against the reference lines.
TEST_F(TimeLibTest, DatesAgreeWithPythonDatetime) {
  const std::vector<std::string> lines = PythonScriptLines("tests/devices/reference_calendar.py", "dates");
  // Without this guard a failed reference script would give no lines, and the loop would pass
  // without testing anything.
  ASSERT_GT(lines.size(), 2000u) << "python3 reference failed";
  ASSERT_EQ(Compile("var\nint y;\nint m;\nint d;\nint mjd;\nint yy;\nint mm;\nint dd;\nendvar\n"
                    "mjd = time.date_to_mjd(y, m, d)\n"
                    "time.mjd_to_date(mjd, yy, mm, dd)\n"
                    "end_script\n"),
            0)
      << ctx()->errorText;
  for (const std::string& line : lines) {
    int y, m, d, mjd, weekday;
    // The weekday is read because it is part of the line; it is not compared.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %d", &y, &m, &d, &mjd, &weekday), 5);
    SetInt("y", y);
    SetInt("m", m);
    SetInt("d", d);
    ASSERT_EQ(Rerun(), 0);
    ASSERT_EQ(Int("mjd"), mjd) << line;
    // The three parts are packed into one number, for example 18581117 for 17 November 1858, so a
    // single comparison covers the date.
    ASSERT_EQ(Int("yy") * 10000 + Int("mm") * 100 + Int("dd"), y * 10000 + m * 100 + d) << line;
    ASSERT_EQ(ctx()->depth, 0u) << "nothing left on the stack";
  }
  // The day before the calendar reform counts in the Julian calendar.
  SetInt("y", 1582);
  SetInt("m", 10);
  SetInt("d", 4);
  ASSERT_EQ(Rerun(), 0);
  // 4 October 1582 was followed directly by 15 October, which is day -100840, so the last Julian
  // day must be -100841.
  EXPECT_EQ(Int("mjd"), -100841);
  // Day 0 of the count, and the first day of Unix time.
  for (auto [y, m, d, expected] : {std::tuple{1858, 11, 17, 0}, std::tuple{1970, 1, 1, 40587}}) {
    SetInt("y", y);
    SetInt("m", m);
    SetInt("d", d);
    ASSERT_EQ(Rerun(), 0);
    EXPECT_EQ(Int("mjd"), expected);
  }
}

// An empty picture gives the default form in plain, and the picture set below gives shaped; both
// come from the same second count.
TEST_F(TimeLibTest, UnixTimeTextsAgreeWithPython) {
  const std::vector<std::string> lines = PythonScriptLines("tests/devices/reference_calendar.py", "pictures");
  ASSERT_GT(lines.size(), 500u) << "python3 reference failed";
  ASSERT_EQ(Compile("var\nint secs;\nstring pic;\nstring plain;\nstring shaped;\nendvar\n"
                    "plain = time.unix_to_str(\"\", secs)\n"
                    "shaped = time.unix_to_str(pic, secs)\n"
                    "end_script\n"),
            0)
      << ctx()->errorText;
  SetText("pic", "DD-MMM-YY h:mm");
  for (const std::string& line : lines) {
    std::vector<std::string> f;
    std::stringstream in(line);
    // Field 0 holds the seconds, field 1 the default text and field 2 the shaped one.
    for (std::string part; std::getline(in, part, '|');) f.push_back(part);
    ASSERT_EQ(f.size(), 5u);
    // Seconds beyond the signed range keep their 32 bits and reach the script as a negative
    // number: 4294967295 would be passed as -1.
    SetInt("secs", int32_t(uint32_t(std::stoul(f[0]))));
    ASSERT_EQ(Rerun(), 0);
    EXPECT_EQ(Text("plain"), f[1]);
    EXPECT_EQ(Text("shaped"), f[2]);
  }
  SetText("pic", "DD.MM.YYYY");
  SetInt("secs", 0);
  ASSERT_EQ(Rerun(), 0);
  EXPECT_EQ(Text("shaped"), "01.01.1970");
  // A picture that would give more than 43 characters is cut there.
  SetText("pic", "YYYY-MM-DD hh:mm:ss YYYY-MM-DD hh:mm:ss YYYY-MM-DD");
  ASSERT_EQ(Rerun(), 0);
  // One date with time and a blank takes 20 characters, two take 40, which leaves room for three
  // of the last date.
  EXPECT_EQ(Text("shaped"), "1970-01-01 00:00:00 1970-01-01 00:00:00 197");
}

// The table holds errors found while compiling. The results of mjd_to_date are written back, so
// those arguments have to be plain variables: a literal or an indexed name is refused.
TEST_F(TimeLibTest, CompileAndRunErrors) {
  struct Case {
    const char* source;
    int error;
  } cases[] = {
      {"var\nint x;\nendvar\nx = time.date_to_mjd(2000, 1)\n", IE_MISSING_ARG},
      {"var\nint x;\nendvar\nx = time.date_to_mjd(2000, 1, 2, 3)\n", IE_TOO_MANY_ARGS},
      {"var\nstring s;\nendvar\ns = time.unix_to_str(\"YYYY\")\n", IE_MISSING_ARG},
      {"var\nint y;\nint m;\nendvar\ntime.mjd_to_date(5)\n", IE_COMMA_EXPECTED},
      {"var\nint y;\nint m;\nendvar\ntime.mjd_to_date(0, y, m, 5)\n", IE_CANNOT_WRITE_BACK},
      {"var\nint y;\nint m;\nendvar\ntime.mjd_to_date(0, y, m[1], y)\n", IE_CANNOT_WRITE_BACK},
      {"var\nint y;\nendvar\ntime.mjd_to_date(0, y, y, y, y)\n", IE_MISSING_RPAREN},
      {"time\n", IE_MISSING_COMPONENT},
  };
  for (const Case& c : cases) {
    // Each source starts from a fresh state, so that neither variables nor errors carry over from
    // the one before.
    SetUp();
    EXPECT_EQ(Compile(c.source), c.error) << c.source;
  }
  SetUp();
  // The compiler accepts a number as the picture; its type is found out only in the run.
  ASSERT_EQ(Compile("var\nint secs;\nstring s;\nendvar\ns = time.unix_to_str(5, secs)\n"), 0);
  EXPECT_EQ(RunToEnd(), IE_STRING_EXPECTED);
  // A result in statement position does not stay on the stack.
  SetUp();
  // Were the unused result to stay on the stack, 300 passes would pile up 300 entries.
  ASSERT_EQ(Compile("var\nint i;\nendvar\nfor i = 1 to 300\ntime.date_to_mjd(2000, 1, i)\nnext\nend_script\n"), 0);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(ctx()->depth, 0u);
  // A member byte with the write bit is refused at run time.
  SetUp();
  ASSERT_EQ(Compile("var\nint x;\nendvar\nx = 1\nend_script\n"), 0);
  ctx()->goFlag = 1;
  ctx()->running = 1;
  ctx()->depth = 0;
  for (int v : {1, 2, 3}) Script_PushInt(ctx(), v);
  const uint8_t write[2] = {0x80, 0};
  // The member bytes are put behind the compiled program, leaving it intact, and the handler is
  // started on them directly with its three arguments already pushed.
  std::memcpy(Script_CodeArea() + ctx()->codeLength + 1, write, 2);
  ctx()->pc = ctx()->codeStart + TAddr(ctx()->codeLength + 1);
  Script_RunTime(ctx());
  EXPECT_EQ(host()->errorCode, IE_READ_ONLY);
}

// getkey is accepted with and without parentheses. The first call takes the key and clears it, so
// the second one gets 0.
TEST_F(TimeLibTest, GetkeyReadsTheLastKeyOnce) {
  ASSERT_EQ(Compile("var\nint a;\nint b;\nendvar\na = getkey()\nb = getkey\nend_script\n"), 0) << ctx()->errorText;
  ApplLoop.last_key = 'Q';
  ASSERT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Int("a"), 'Q');
  EXPECT_EQ(Int("b"), 0);
  EXPECT_EQ(ApplLoop.last_key, 0);
}

}  // namespace
