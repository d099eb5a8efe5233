// The web server's remote control (touch, keys, display commands and
// expressions, the trace) and its script inspector (sections, marked source,
// debugger commands, the poll record read by Python's json.loads).
#include <gtest/gtest.h>

#include "appl_test_hooks.h"
#include "devices/vkbd.h"
#include "project/script_control.h"
#include "runtime/appl_reset.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_vm.h"
#include "terminal_fixture.h"
#include "web_fixture.h"

namespace {

class WebRemoteTest : public WebTest {
 protected:
  void SetUp() override {
    WebTest::SetUp();
    ResetScript();
  }
  void TearDown() override {
    ResetScript();
    WebTest::TearDown();
  }
  static void ResetScript() { TestScript_Reset(); }
  // A request as the pages' scripts send it.
  WebReply Act(const std::string& path) { return Web("GET", path, "X-Xut-Page: 1\r\n"); }
  // Compiles and runs the script to its end.
  static void RunScript(const std::string& source) {
    static std::string kept;
    kept = source;
    ASSERT_EQ(TestScript_Compile(kept), 0) << Script_HostContext()->errorText;
    ASSERT_EQ(TestScript_Run(100), 0);
  }
};

}  // namespace

// The Part's requests and the key map as a table, read off the message queue
// and the answers.
TEST_F(WebRemoteTest, RemoteControlAsATable) {
  TestAppl_DefineVariable("A", 0);
  APPL_SetRunMode(1);
  struct Case {
    const char* query;
    const char* posted;
    const char* answer;
  } cases[] = {
      {"mx=10&my=20&mb=1", "272:10,20", ""},
      {"mx=10&my=20&mb=1", "", ""},
      {"mx=11&my=20&mb=1", "304:11,20", ""},
      {"mb=0", "288:11,20", ""},
      {"mx=5&my=6", "", ""},
      {"mb=1", "272:5,6", ""},
      {"mb=0&mx=7", "288:5,6", ""},
      {"kd=65&ku=65", "261:97,0 262:97,0", ""},
      {"kd=8&kd=13&kd=27&kd=48", "261:8,0 261:13,0 261:27,0 261:48,0", ""},
      {"kd=33&kd=34&kd=35&kd=36", "261:24,0 261:25,0 261:23,0 261:22,0", ""},
      {"kd=37&kd=38&kd=39&kd=40", "261:75,0 261:72,0 261:77,0 261:80,0", ""},
      {"kd=45&kd=46&kd=91&kd=224", "261:20,0 261:21,0 261:73,0 261:73,0", ""},
      {"kd=97&kd=111&kd=112&kd=122&kd=123", "261:97,0 261:111,0 261:59,0 261:69,0 261:70,0", ""},
      {"kd=92", "", ""},
      {"kd=250&kd=0", "", ""},
      {"df=1%2B2,3.5,%22x%22", "", "df: 3, 3.5, \"x\""},
      {"df=1+2", "", "df: 1"},
      {"df=%22%3Cb%3E%22", "", "df: \"&lt;b&gt;\""},
      {"df=(1", "", "df:ERROR: "},
      {"dc=A%3D11", "", "dc: no error"},
      {"capture=Run&trace=Update", "", ""},
  };
  for (const Case& k : cases) {
    VKBD_PendingRequest = 0;
    WebReply r = Act(std::string("/_remctrl.htm?") + k.query);
    EXPECT_EQ(r.status, 200) << k.query;
    EXPECT_EQ(Posted(), k.posted) << k.query;
    if (k.answer[0]) EXPECT_EQ(r.body.substr(0, std::strlen(k.answer)), k.answer) << k.query;
    else EXPECT_EQ(r.body, "") << k.query;
  }
  VKBD_PendingRequest = 0;
  Act("/_remctrl.htm?kd=92");
  EXPECT_EQ(VKBD_PendingRequest, 518);  // the special-key request, not a key
  EXPECT_EQ(APPL_VarValues()[0].scaled_int, 11);
  Trace_AddText(TRACE_KIND_TEXT, "x");
  Web("POST", "/_remctrl.htm?trace=Clear", "Content-Type: text/plain\r\nX-Xut-Page: 1\r\n", "");
  EXPECT_EQ(Trace_GetCount(), 0);
}

// Remote control through curl: without Origin, Referer or the pages' header
// (an <img> with no referrer), from another site, and under a rebound host
// name it is refused with 403 and changes nothing; as the pages send it, it
// acts.
TEST_F(WebRemoteTest, RemoteControlGateThroughCurl) {
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  struct Case {
    std::vector<std::string> options;
    const char* status;
  } cases[] = {
      {{}, "403 Forbidden"},
      {{"-H", "Origin: http://evil.example"}, "403 Forbidden"},
      {{"-e", "http://evil.example/page.htm"}, "403 Forbidden"},
      {{"-H", "Origin: null"}, "403 Forbidden"},
      {{"-H", "Host: evil.example:" + std::to_string(port_), "-H", "Origin: http://evil.example:" + std::to_string(port_)},
       "403 Forbidden"},
      {{"-H", "Host: evil.example", "-H", "X-Xut-Page: 1"}, "403 Forbidden"},
      {{"-H", "X-Xut-Page: 1"}, "200 OK"},
      {{"-e", "http://" + own + "/remctrl.htm"}, "200 OK"},
      {{"-H", "Origin: http://" + own}, "200 OK"},
      {{"-H", "Host: localhost:" + std::to_string(port_), "-H", "Origin: http://localhost:" + std::to_string(port_)},
       "200 OK"},
  };
  for (const Case& k : cases) {
    std::string shown;
    for (const std::string& o : k.options) shown += o + " ";
    Trace_Clear();
    Trace_AddText(TRACE_KIND_TEXT, "entry");
    Posted();
    ToolResult r = Curl("/_remctrl.htm?kd=65&trace=Clear", k.options);
    const bool acts = std::string(k.status) == "200 OK";
    EXPECT_EQ(StatusLine(r).substr(9), k.status) << shown;
    EXPECT_EQ(Posted(), acts ? "261:97,0" : "") << shown;
    EXPECT_EQ(Trace_GetCount(), acts ? 0 : 1) << shown;
  }
}

// The inspector's sections and fragments, the source with its marks, and the
// debugger commands of a logged-in browser.
TEST_F(WebRemoteTest, InspectorSectionsMarksAndCommands) {
  RunScript("var\nint count;\nstring text;\nendvar\ncount = 7\ntext = \"<b>&\"\n");
  WebReply page = Get("/script");
  EXPECT_TRUE(page.Has("Global Script Variables (script/g)"));
  EXPECT_TRUE(page.Has("Global Script Resources (script/r)"));
  EXPECT_FALSE(page.Has("Script Stack (script/s)"));
  EXPECT_TRUE(page.Has("height:37%"));
  EXPECT_TRUE(page.Has("count                               7"));
  EXPECT_TRUE(page.Has("&lt;b&gt;&amp;"));
  EXPECT_TRUE(page.Has(" Symbol table: 2 of 1024 entries,"));
  EXPECT_FALSE(page.Has("Pause (F8)"));  // not logged in
  EXPECT_TRUE(Get("/script/a").Has("height:15%"));
  EXPECT_TRUE(Get("/script/s").Has("height:70%"));
  WebReply text = Get("/script/globals.txt");
  EXPECT_NE(text.headers.find("Content-Type: text/plain"), std::string::npos);
  EXPECT_NE(text.body.find("<b>&"), std::string::npos);
  EXPECT_TRUE(Get("/script/stack.htm").Has(" Stack : empty"));
  EXPECT_TRUE(Get("/script/resrc.htm").Has("<a href=\"../script/s\">Stack</a> space : 1 of 256 entries"));
  EXPECT_TRUE(Get("/script/source.htm").Has("Please log in with a password to load the sourcecode."));

  SetPassword("pw");
  ASSERT_TRUE(Login("pw").Has("(logged in)"));
  EXPECT_TRUE(Get("/script").Has("value=\"Pause (F8)\" onclick=\"SendCmdToDebugger('k',119);\""));
  ScriptLineInfo* lines = Script_LineTable();
  ScriptContext* ctx = Script_HostContext();
  lines[4].flags |= SL_BEEN_HERE;
  lines[2].errorCode = 30;
  WebReply toggled = Act("/script/c?b=5");
  EXPECT_TRUE(toggled.Has("<response>"));
  EXPECT_NE(lines[5].flags & SL_BREAKPOINT, 0u);
  EXPECT_EQ(HttpSrv_WebDebuggerAttached, 1);
  ctx->pc = ctx->codeStart + uint32_t(lines[5].codeStart);
  std::string source = Get("/script/source.htm").body;
  EXPECT_NE(source.find("<span style='background-color:#ff0'>  <a name=\"2\">   2</a>:</span> string text;"),
            std::string::npos) << source;
  EXPECT_NE(source.find("<span style='background-color:#cff'>+ <a name=\"4\">   4</a>:</span> count = 7"), std::string::npos);
  EXPECT_NE(source.find("<span style='background-color:#fcc'><b>&gt;</b> <a name=\"5\">   5</a>:</span> text = &quot;&lt;b&gt;&amp;&quot;"),
            std::string::npos) << source;
  Act("/script/c?b=4");
  ctx->pc = ctx->codeStart;
  source = Get("/script/source.htm").body;
  EXPECT_NE(source.find("<span style='background-color:#f00'>* <a name=\"4\">"), std::string::npos) << source;
  EXPECT_NE(source.find("<span style='background-color:#fcc'>x <a name=\"5\">"), std::string::npos);
  EXPECT_NE(Get("/script/source.txt?f=4&t=5").body.find("   4: count = 7\r\n   5: text = \"<b>&\"\r\n"),
            std::string::npos);
  Act("/script/c?b=4");
  EXPECT_EQ(lines[4].flags & SL_BREAKPOINT, 0u);
  Act("/script/c?b=10000");
  for (const auto& [key, command] : std::vector<std::pair<int, int>>{{119, 3}, {120, 2}, {121, 6}, {122, 4}}) {
    ctx->debugCommand = 0;
    EXPECT_TRUE(Act("/script/c?k=" + std::to_string(key)).Has("<?xml version=\"1.0\""));
    EXPECT_EQ(ctx->debugCommand, command) << key;
  }
  ctx->debugCommand = 0;
  Act("/script/c?k=118");
  EXPECT_EQ(ctx->debugCommand, 0);
}

// The poll record as json.loads reads it: no script, a running one, and one
// that waits for a name with quotes and backslashes.
TEST_F(WebRemoteTest, PollRecordReadByPython) {
  auto poll = Json("/script/poll.json");
  EXPECT_EQ(poll["status"], "200");
  EXPECT_EQ(poll["hash4lines"], "0");
  EXPECT_EQ(poll["di"].rfind("Script not compiled, stopped in line <a href=\"#", 0), 0u) << poll["di"];
  for (const char* key : {"line", "pc", "sp", "bp", "pn", "hash4gvars", "hash4resrc", "hash4stack"})
    EXPECT_EQ(poll.count(key), 1u) << key;

  RunScript("var\nint count;\nendvar\ncount = 7\n");
  ScriptContext* ctx = Script_HostContext();
  auto ran = Json("/script/poll.json");
  EXPECT_NE(ran["hash4lines"], "0");
  EXPECT_NE(ran["hash4resrc"], poll["hash4resrc"]);
  Script_Globals()[0].value.value = 8;
  auto changed = Json("/script/poll.json");
  EXPECT_NE(changed["hash4gvars"], ran["hash4gvars"]);
  Script_LineTable()[3].flags ^= SL_BREAKPOINT;
  EXPECT_NE(Json("/script/poll.json")["hash4lines"], changed["hash4lines"]);

  ctx->goFlag = 1;
  ctx->haltedFlag = 0;
  ctx->run.mainEnded = 0;
  ctx->run.waitFlag = 1;
  StrCopyBounded(ctx->run.waitLabel, "a\"b\\c<i>", sizeof ctx->run.waitLabel);
  auto waiting = Json("/script/poll.json");
  EXPECT_EQ(waiting["di"].rfind("Waiting for a&quot;b\\c&lt;i&gt;, will continue in line <a href=\"#", 0), 0u)
      << waiting["di"];
  ctx->run.waitLabel[0] = 0;
  EXPECT_EQ(Json("/script/poll.json")["di"].rfind("Waiting, will continue in line", 0), 0u);
  ctx->run.waitFlag = 0;
  EXPECT_EQ(Json("/script/poll.json")["di"].rfind("Running, line <a", 0), 0u);
  ctx->goFlag = 0;
  EXPECT_EQ(Json("/script/poll.json")["di"].rfind("Stopped by debugger near line", 0), 0u);
  ctx->stopRequested = 1;
  EXPECT_EQ(Json("/script/poll.json")["di"].rfind("Stopped near line", 0), 0u);
}

// A breakpoint a client toggles between two slices of the debugger path stops the
// script on a loop body the slices before passed quietly, and clearing it lets the
// loop run on; the pages and the poll record read the lines without counting a change.
TEST_F(WebRemoteTest, BreakpointFromAClientStopsTheDebuggerBetweenSlices) {
  SetPassword("pw");
  ASSERT_TRUE(Login("pw").Has("(logged in)"));
  ASSERT_NO_FATAL_FAILURE(TestScript_RunLoopQuietly());
  ScriptContext* ctx = Script_HostContext();
  ASSERT_FALSE(ctx->haltedFlag);
  const uint32_t stamp = g_scriptLineStamp;
  EXPECT_TRUE(Get("/script/poll.json").Has("\"hash4lines\":"));
  EXPECT_TRUE(Get("/script/source.htm").Has("s = s + i % 7"));
  EXPECT_EQ(g_scriptLineStamp, stamp);
  Act("/script/c?b=2");
  ASSERT_EQ(Script_RunSlice(Script_Host(), 40, 1), 0);
  ASSERT_TRUE(ctx->haltedFlag);
  EXPECT_EQ(ctx->currentLine, 2);
  Act("/script/c?b=2");
  Act("/script/c?k=120");  // go on
  for (int slice = 0; slice < 100 && !ctx->run.mainEnded; ++slice) {
    ASSERT_EQ(Script_RunSlice(Script_Host(), 40, 1), 0);
    ASSERT_FALSE(ctx->haltedFlag) << slice;
  }
  EXPECT_TRUE(ctx->run.mainEnded);
}
