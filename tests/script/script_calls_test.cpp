// Calls into the script from outside on the driven clock: a key reaches its
// handler, a handler that waits finishes in the main flow's slices and only
// then its completion runs, a second event waits its turn in the queue.
#include <string>
#include <vector>

#include "appl_fixture.h"
#include "script/cli_script_calls.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_vm.h"

namespace {

constexpr const char* kScript =
    "var\nint down;\nint done;\nint controls;\nint seenDone;\nint ticks;\nendvar\n"
    "func OnKeyDown(int key)\ndown = key\nwait_ms(50)\ndone = done + 1\nreturn 1\nendfunc\n"
    "func OnControlEvent(int msg, int id, int p1, int p2)\ncontrols = controls + 1\nseenDone = done\n"
    "return 0\nendfunc\n"
    "func Twice(int n)\nwait_ms(30)\nreturn n * 2\nendfunc\n"
    "while 1\nticks = ticks + 1\nwait_ms(10)\nendwhile\n";

class ScriptCallsTest : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    MakePage(0, "Start");
    EnterPage(0);
    CompileScript(kScript);
    APPL_SetRunMode(1);
    APPL_MainLoop();  // the main flow reaches its first wait
  }
  static void Passes(int n) {
    for (int i = 0; i < n; ++i) {
      Ticks(1);
      APPL_MainLoop();
    }
  }
};

struct Completion {
  int calls = 0;
  int event = 0;
  int result = 0;
};
Completion g_completion;
void RecordCompletion(ScriptContext* ctx, int event, int result) {
  ++g_completion.calls;
  g_completion.event = event;
  g_completion.result = result;
  ctx->run.handlingEvent = 0;
}

TEST_F(ScriptCallsTest, KeyHandlerThatWaitsFinishesLaterAndASecondEventRunsAfterIt) {
  ScriptContext* ctx = Script_HostContext();
  const uint32_t depth = ctx->depth;
  MSG_Post(1, 261, 'K', 0);
  Passes(1);
  EXPECT_EQ(ScriptInt("down"), 'K');
  EXPECT_EQ(ScriptInt("done"), 0) << "suspended in its wait";
  EXPECT_EQ(ctx->run.handlingEvent, EVK_KEY_DOWN);

  APPL_HandleEventMessage(528, 7, 1, 2);  // a control event while the key handler waits
  Passes(1);
  EXPECT_EQ(ScriptInt("controls"), 0) << "queued, not run";
  Passes(8);
  EXPECT_EQ(ScriptInt("done"), 1);
  EXPECT_EQ(ScriptInt("controls"), 1);
  EXPECT_EQ(ScriptInt("seenDone"), 1) << "the queued event ran after the first handler returned";
  EXPECT_EQ(ctx->run.handlingEvent, 0);
  EXPECT_EQ(ctx->run.completion, nullptr);
  EXPECT_EQ(ctx->depth, depth) << "the main flow's frame is back as it was";
  const int ticks = ScriptInt("ticks");
  Passes(3);
  EXPECT_GT(ScriptInt("ticks"), ticks) << "the main flow runs on";
  EXPECT_EQ(Script_Host()->errorCode, 0);
  Passes(100);  // one second of passes, one slice each (the main flow waits 10 ms)
  EXPECT_GE(Script_SlicesPerSecond(), 95);
  EXPECT_LE(Script_SlicesPerSecond(), 105);
}

TEST_F(ScriptCallsTest, CompletionRunsOnceWhenTheCalledFunctionReturns) {
  ScriptContext* ctx = Script_HostContext();
  g_completion = Completion{};
  const ScriptSymbol* twice = Script_FindSymbol(ctx, 0, "Twice");
  ASSERT_NE(twice, nullptr);
  Script_CompleteExternalCall(ctx);
  ASSERT_EQ(Script_BeginOutsideCall(ctx, twice), 0);
  Script_PushInt(ctx, 21);
  Script_FinishOutsideCall(ctx, 1, EVK_OTHER, RecordCompletion);
  EXPECT_EQ(Script_RunSlice(Script_Host(), 500, 1), 0);
  EXPECT_TRUE(ctx->run.waitFlag) << "waits inside the call";
  EXPECT_EQ(g_completion.calls, 0);
  Passes(2);  // 20 ms: still waiting
  EXPECT_EQ(g_completion.calls, 0);
  Passes(2);
  EXPECT_EQ(g_completion.calls, 1);
  EXPECT_EQ(g_completion.event, EVK_OTHER);
  EXPECT_EQ(g_completion.result, 42);
  EXPECT_EQ(Script_OutsideCallResult(), 42);
  Passes(5);
  EXPECT_EQ(g_completion.calls, 1) << "exactly once";
  EXPECT_EQ(Script_Host()->errorCode, 0);
}

}  // namespace
