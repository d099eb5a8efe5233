/*
 * Drives the platform layer with real files and child processes, and the message box through an
 * installable answer function. File-based tests work in a TempDir of their own, which has to be
 * made known before the first call that uses it. The store path and the message box hook outlive
 * the call that sets them, so the tests put both back at the end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "platform/guards.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "platform/user_store.h"
#include "temp_dir.h"

TEST(NamedMutex, SecondHolderIsRefused) {
  TempDir dir;
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  EXPECT_EQ(NamedMutex_Acquire("TestMutexA"), 1);
  EXPECT_EQ(NamedMutex_Acquire("TestMutexA"), 0);  // a second open file is a second holder
  EXPECT_EQ(NamedMutex_Acquire("TestMutexB"), 1);
  EXPECT_TRUE(std::filesystem::exists(dir / "TestMutexA.lock"));
}

TEST(UserStore, ReadsBackAndRefusesOverlongValues) {
  TempDir dir;
  // The folder "sub" does not exist yet, so the first write has to create it along with the file.
  UserStore_SetPath(dir / "sub/store.ini");
  const char* key = "Software\\Korvo\\CANopen Panelwright 2\\ShowDisclaimer";
  char buf[64];
  EXPECT_EQ(UserStore_ReadText(key, "", buf, sizeof buf), 0);
  ASSERT_EQ(UserStore_WriteText(key, "", "Jan 22 2020"), 1);
  ASSERT_EQ(UserStore_ReadText(key, nullptr, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "Jan 22 2020");
  ASSERT_EQ(UserStore_WriteText(key, "", std::string(64, 'x').c_str()), 1);
  EXPECT_EQ(UserStore_ReadText(key, "", buf, sizeof buf), 0);  // 64 characters do not fit in 63
  struct stat st;
  ASSERT_EQ(stat((dir / "sub/store.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  UserStore_SetPath("");
}

TEST(Process, ArgumentsReachTheProgramUnchanged) {
  TempDir dir;
  // A shell would act on the semicolon, the blank and the $(x); a file of exactly this name shows
  // that the argument arrived in one piece.
  std::string odd = dir / "a;touch b $(x)";
  int pid = 0;
  ASSERT_EQ(Process_Spawn({"touch", odd}, &pid, false), 0);
  EXPECT_EQ(Process_Wait(pid), 0);
  EXPECT_TRUE(std::filesystem::exists(odd));
  EXPECT_FALSE(std::filesystem::exists(dir / "b"));
  EXPECT_NE(Process_Spawn({"/nonexistent/program"}, &pid, false), 0);
}

TEST(Guards, UndoOnEveryWayOut) {
  int32_t count = 0, flag = 0;
  {
    UiUpdateGuard g;
    EXPECT_TRUE(UiUpdating());
    ScopedCount<int32_t> c(count);
    ReentryGuard<int32_t> outer(flag);
    // Takes the same flag as outer, so it finds the flag set and is refused.
    ReentryGuard<int32_t> inner(flag);
    EXPECT_TRUE(outer.Entered());
    EXPECT_FALSE(inner.Entered());
    EXPECT_EQ(count, 1);
  }
  EXPECT_FALSE(UiUpdating());
  EXPECT_EQ(count, 0);
  EXPECT_EQ(flag, 0);
}

namespace {
int g_seenType = -1;
int Answer(const char*, const char*, uint32_t type, int32_t) {
  g_seenType = int(type);
  return mrNo;
}
}  // namespace

TEST(MessageBox, HookAnswersElseTheDefaultButton) {
  struct { uint32_t type; int def; int esc; } cases[] = {
      {MB_OK, mrOk, mrOk},
      {MB_YESNO, mrYes, mrNo},
      {MB_YESNO | MB_DEFBUTTON2, mrNo, mrNo},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, mrCancel, mrCancel},
      {MB_OKCANCEL | MB_ICONSTOP, mrOk, mrCancel},
  };
  // No hook is set yet, so the default button answers: MB_YESNO | MB_DEFBUTTON2 gives mrNo.
  for (auto& c : cases) {
    EXPECT_EQ(MsgBox_Show("t", "c", c.type), c.def) << c.type;
    EXPECT_EQ(MsgBox_EscapeResult(c.type), c.esc) << c.type;
  }
  MsgBox_SetHook(Answer);
  EXPECT_EQ(MsgBox_Show("t", nullptr, MB_YESNO | MB_ICONQUESTION), mrNo);
  EXPECT_EQ(g_seenType, int(MB_YESNO | MB_ICONQUESTION));
  MsgBox_SetHook(nullptr);
}
