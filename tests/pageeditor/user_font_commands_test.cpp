// The font commands: edit in the companion editor, replace from a file, remove.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "page_fixture.h"
#include "temp_dir.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "devices/storage.h"
#include "pageeditor/user_font_commands.h"
#include "pageeditor/user_fonts.h"
#include "model/device_types.h"
#include "platform/process.h"
#include "platform/user_store.h"
#include "project/tool_module.h"
#include "toolbase/companion_link.h"
#include "shell/heartbeat.h"

namespace {
// Plays the user and the main window for the font commands. The tests set the results and choices
// beforehand; the port hands them out and keeps the texts it was given for the checks afterwards.
struct FakePort : UserFontCommandPort {
  int listResult = 1, listIndex = 0, fileResult = 1, checkResult = 1;
  std::string chosenFile;
  std::vector<bool> toCheck;
  std::string caption, prompt, fileProposed, fileTitle, boxText, boxCaption, status;
  std::vector<bool> enabledSeen;
  int helpTopic = 0, boxes = 0, directoriesShown = 0, rebuilds = 0;

  int SelectFromList(const std::string& c, const std::string& p, const std::vector<std::string>& items, int32_t help,
                     int32_t* index) override {
    caption = c, prompt = p, helpTopic = help;
    // One list entry for each font slot, used or not, so the index that comes back is the slot
    // number itself.
    EXPECT_EQ(items.size(), 6u);
    *index = listIndex;
    // The index is filled in even when the result means Cancel, so a command has to look at the
    // result before it uses the index.
    return listResult;
  }
  int ChooseFontFile(const std::string& title, const std::string&, const std::string& proposed,
                     std::string* chosen) override {
    fileTitle = title, fileProposed = proposed;
    *chosen = chosenFile;
    return fileResult;
  }
  int CheckItems(const std::string& c, const std::string&, const std::vector<std::string>&,
                 const std::vector<bool>& enabled, std::vector<bool>* checked) override {
    caption = c, enabledSeen = enabled;
    *checked = toCheck;
    return checkResult;
  }
  int MessageBox(const std::string& text, const char* c, uint32_t) override {
    ++boxes, boxText = text, boxCaption = c ? c : "";
    return 1;
  }
  void ShowStatusLine(const std::string& text) override { status = text; }
  void ShowDirectoriesTable() override { ++directoriesShown; }
  // Counts only rebuilds asked for with flags 119 (0x77); one with other flags would be missing
  // from the count and fail the check.
  void RebuildDisplayLinesGrid(int32_t flags) override { rebuilds += flags == 119; }
};

// A file that does not exist yet gives an empty string, which WaitForArguments() relies on while
// it polls.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class UserFontCommandsTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    STOR_FreeAllFontSlots();
    FontEditSlot = -1;
    FontEditPath[0] = 0;
    // Saved before the directories below are overwritten; TearDown() puts the whole structure
    // back, including a FontEditor path that a test sets later.
    saved_ = ToolDirs;
    StrCopyBounded(ToolDirs.Fonts, dir_.path().c_str(), sizeof ToolDirs.Fonts);
    StrCopyBounded(ToolDirs.OurWebSite, "https://example.org/fonts", sizeof ToolDirs.OurWebSite);
    // The user store lives in the temporary directory, so an editor installed on the machine that
    // runs the tests cannot be found through it.
    UserStore_SetPath(dir_ / "store.ini");
  }
  void TearDown() override {
    // The test for a positive number matters: kill() with 0 would signal the test's own process
    // group. The wait after it collects the killed child, so no zombie is left.
    if (FontEditPid > 0) {
      kill(FontEditPid, SIGKILL);
      Process_Wait(FontEditPid);
    }
    FontEditPid = 0;
    UserStore_SetPath("");
    IPC_CloseLink(&ToolCompanionLink);
    ToolDirs = saved_;
    FontEditSlot = -1;
    STOR_FreeAllFontSlots();
    PageEditorTest::TearDown();
  }
  // A stand-in font editor that writes its arguments, one a line, and exits.
  std::string WriteEditor() {
    const std::string script = dir_ / "fonteditor.py";
    // The stream is a temporary and is closed at the end of this statement, so the script is
    // complete on disk before it is made executable and started.
    std::ofstream(script) << "#!/usr/bin/env python3\nimport sys\n"
                          << "open(" << '"' << (dir_ / "argv.txt") << '"'
                          << ", 'w').write('\\n'.join(sys.argv[1:]) + '\\n')\n";
    chmod(script.c_str(), 0755);
    return script;
  }
  // The editor's record of its arguments, once it has written it.
  std::string WaitForArguments() {
    const std::string file = dir_ / "argv.txt";
    // 6000 tries of 10 ms give the editor up to a minute; after that the empty result fails the
    // caller's comparison.
    for (int i = 0; i < 6000; ++i) {
      std::string text = ReadFile(file);
      // The script ends its output with a line break, so a last character of '\n' tells a finished
      // file from one that is still empty or half written.
      if (!text.empty() && text.back() == '\n') return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
  }
  TempDir dir_;
  ToolDirectories saved_;
  FakePort port_;
};

TEST_F(UserFontCommandsTest, EditStartsTheEditorWithTheSlotsFile) {
  ASSERT_EQ(STOR_AllocFontSlot(2, 64, "BIGFONT1"), 1);
  StrCopyBounded(ToolDirs.FontEditor, WriteEditor().c_str(), sizeof ToolDirs.FontEditor);
  port_.listIndex = 2;
  ASSERT_EQ(UserFontCmd_Edit(port_, 4242), 1);
  EXPECT_EQ(FontEditSlot, 2);
  EXPECT_EQ(std::string(FontEditPath), dir_ / "BIGFONT1.fnt");
  EXPECT_EQ(port_.caption, "Select user font for editing");
  EXPECT_EQ(port_.helpTopic, 355);
  // rfind() with position 0 is a test for the beginning of the text. The 64 is the size of the one
  // slot allocated above; the total after it is left open.
  EXPECT_EQ(port_.prompt.rfind(" Font Memory: 64 of ", 0), 0u);
  EXPECT_EQ(port_.status, "Waiting for FONT EDITOR");
  EXPECT_EQ(port_.boxes, 0);
  // The window number is passed in two spellings, followed by the font file, whose name is the
  // slot's name with ".fnt" in the Fonts directory.
  EXPECT_EQ(WaitForArguments(), "cw=4242\n/cw4242\n" + (dir_ / "BIGFONT1.fnt") + "\n");
  EXPECT_EQ(ToolCompanionLink.ownWindow, 4242);
  // the font items are off while the editor works on a slot
  const int32_t funcs = terminal_constants.graph_funcs_s;
  terminal_constants.graph_funcs_s = funcs | 0x100;
  // Two conditions must hold: bit 0x100 of the function flags and no slot being edited. Here the
  // bit is set but slot 2 is still taken; below, the slot is free but the bit is missing.
  EXPECT_FALSE(UserFontCommandsEnabled());
  FontEditSlot = -1;
  EXPECT_TRUE(UserFontCommandsEnabled());
  terminal_constants.graph_funcs_s = funcs & ~0x100;
  EXPECT_FALSE(UserFontCommandsEnabled());
  terminal_constants.graph_funcs_s = funcs;
}

TEST_F(UserFontCommandsTest, EditUsesTheInstalledEditorWhenTheSettingIsMissing) {
  StrCopyBounded(ToolDirs.FontEditor, (dir_ / "nowhere").c_str(), sizeof ToolDirs.FontEditor);
  // The configured path names no file, so the command falls back to the path stored under the
  // install key.
  ASSERT_EQ(UserStore_WriteText(FontEditorInstallKey, "@", WriteEditor().c_str()), 1);
  port_.listIndex = 0;  // unused: the editor gets unnamed.fnt
  ASSERT_EQ(UserFontCmd_Edit(port_, 7), 1);
  EXPECT_EQ(FontEditSlot, 0);
  EXPECT_EQ(WaitForArguments(), "cw=7\n/cw7\n" + (dir_ / "unnamed.fnt") + "\n");
}

TEST_F(UserFontCommandsTest, EditFailureShowsTheBoxAndKeepsTheSlot) {
  const std::string missing = dir_ / "no-editor";
  StrCopyBounded(ToolDirs.FontEditor, missing.c_str(), sizeof ToolDirs.FontEditor);
  port_.listIndex = 1;
  // Neither the setting nor the user store offers an editor, so the launch fails; the slot number
  // must then stay -1, or the font commands would remain disabled.
  EXPECT_EQ(UserFontCmd_Edit(port_, 7), 0);
  EXPECT_EQ(FontEditSlot, -1);
  EXPECT_EQ(port_.directoriesShown, 1);
  EXPECT_EQ(port_.boxes, 1);
  EXPECT_EQ(port_.boxCaption, "Panelwright Error");
  EXPECT_EQ(port_.boxText, "Could not launch the Font Editor / Converter utility :\r\n \"" + missing +
                               "\"\r\nCheck path and name of the executable file in the \"Directories\" group .\r\n"
                               "A suitable font converter is available at\r\n    https://example.org/fonts .");
  // Cancel, or an index outside the slots, starts nothing
  for (auto [result, index] : {std::pair{2, 1}, std::pair{1, 6}, std::pair{1, -1}}) {
    port_.listResult = result, port_.listIndex = index;
    EXPECT_EQ(UserFontCmd_Edit(port_, 7), 0);
  }
  EXPECT_EQ(port_.boxes, 1);
}

TEST_F(UserFontCommandsTest, ReplaceRefusesABadShortNameAndLoadsAGoodOne) {
  ASSERT_EQ(STOR_AllocFontSlot(0, 64, "KEEP"), 1);
  port_.listIndex = 1;  // unused slot: proposes unnamed.fnt
  // "my-font" has seven characters and would fit the 8.3 length, so it is the hyphen that is
  // refused.
  port_.chosenFile = dir_ / "my-font.fnt";
  ApplicationModified = 0;
  EXPECT_EQ(UserFontCmd_Replace(port_), 0);
  EXPECT_EQ(port_.fileProposed, dir_ / "unnamed.fnt");
  EXPECT_EQ(port_.fileTitle, "Import user defined FONT from binary file");
  EXPECT_EQ(port_.caption, "Select user font to be replaced");
  EXPECT_EQ(port_.boxes, 1);
  EXPECT_EQ(port_.boxText.rfind("This is not a valid DOS FILE NAME (8.3 characters):\r\n\r\n  my-font.fnt\r\n\r\nError:  ", 0),
            0u)
      << port_.boxText;
  EXPECT_EQ(port_.rebuilds, 0);
  EXPECT_STREQ(STOR_GetFontSlot(0)->name, "KEEP");
  EXPECT_EQ(ApplicationModified, 0);
  // a valid name whose file is no font: refused with why, the slot unchanged
  port_.chosenFile = dir_ / "newname.fnt";
  // The first byte is 'n' and not 0, which is the reason the message box gives. Slot index 1 is
  // shown to the user as #2.
  std::ofstream(port_.chosenFile) << "not a font\n";
  EXPECT_EQ(UserFontCmd_Replace(port_), 0);
  EXPECT_EQ(port_.boxes, 2);
  EXPECT_EQ(port_.boxText, "Could not import the user font from\r\n  " + port_.chosenFile +
                               "\r\n\r\nReason:  not a bitmap font (its type byte is not 0).\r\n\r\n"
                               "User Font #2 stays as it was.");
  EXPECT_EQ(UserFontSlotText(1), "User Font #2 (unused)");
  EXPECT_EQ(ApplicationModified, 0);
  EXPECT_EQ(port_.rebuilds, 0);
  // a font file: the slot takes it and its name
  const char font[8 + 2 * 12] = {0, 1, 6, 2, 'A', 'A', 16, 12};
  // Replaces the text file with a font of one character, 'A' to 'A', 16 pixels wide and 12 high:
  // an 8-byte header, then 2 bytes for each of 12 rows, 32 bytes together. The slot takes its name
  // from the file's.
  std::ofstream(port_.chosenFile, std::ios::binary).write(font, sizeof font);
  // Cleared first, so that the check below proves the import itself asked the simulator to show
  // the current page again.
  PendingSimulatorPage = -1;
  EXPECT_EQ(UserFontCmd_Replace(port_), 1);
  EXPECT_EQ(UserFontSlotText(1), "User Font #2 : \"newname\" , 16 * 12 pixel");
  EXPECT_EQ(port_.rebuilds, 1);
  EXPECT_EQ(PendingSimulatorPage, CurrentPageNr);
  EXPECT_EQ(ApplicationModified, 1);
  // Cancel in the file dialog changes nothing
  port_.fileResult = 0;
  EXPECT_EQ(UserFontCmd_Replace(port_), 0);
  EXPECT_EQ(port_.rebuilds, 1);
}

TEST_F(UserFontCommandsTest, RemoveFreesTheCheckedUsedSlots) {
  ASSERT_EQ(STOR_AllocFontSlot(0, 64, "ONE"), 1);
  ASSERT_EQ(STOR_AllocFontSlot(3, 64, "FOUR"), 1);
  ApplicationModified = 0;
  port_.toCheck = {false, false, false, false, false, false};
  EXPECT_EQ(UserFontCmd_Remove(port_), 0);  // nothing checked still refreshes
  EXPECT_EQ(port_.rebuilds, 1);
  // Only the slots in use, 0 and 3, can be marked in the list.
  EXPECT_EQ(port_.enabledSeen, (std::vector<bool>{true, false, false, true, false, false}));
  EXPECT_EQ(port_.caption, "Mark the fonts to be REMOVED:");
  EXPECT_EQ(ApplicationModified, 0);
  port_.toCheck = {false, true, false, true, false, false};  // slot 1 is unused
  // Two boxes are checked but the result is 1: the unused slot 1 is passed over and slot 3 alone
  // is freed.
  EXPECT_EQ(UserFontCmd_Remove(port_), 1);
  EXPECT_STREQ(STOR_GetFontSlot(0)->name, "ONE");
  EXPECT_EQ(UserFontSlotText(3), "User Font #4 (unused)");
  EXPECT_EQ(ApplicationModified, 1);
  port_.checkResult = 2;
  // Cancel gives -1, apart from the 0 for nothing removed, and causes no further rebuild.
  EXPECT_EQ(UserFontCmd_Remove(port_), -1);
  EXPECT_EQ(port_.rebuilds, 2);
}
}  // namespace

namespace {
// The main timer's step for the link (font part).
struct TimerPort : MainWindowPort {
  // Keeps every message, so comparing with a list of one also proves that the end of waiting was
  // reported only once.
  std::vector<std::string> status;
  int rebuilds = 0;
  void RebuildDisplayLinesGrid(int32_t) override { ++rebuilds; }
  void ShowStatusLine(const char* text) override { status.push_back(text); }
};

const std::string kStandin = XUT_SOURCE_DIR "/tests/pageeditor/font_editor_standin.py";

// The font edit command with the Python stand-in editor of the link layout.
class FontEditorLinkTest : public UserFontCommandsTest {
 protected:
  void SetUp() override {
    UserFontCommandsTest::SetUp();
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because the pointer from getenv() may no longer be valid after the setenv()
    // below.
    oldRuntime_ = old ? old : "";
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    StrCopyBounded(ToolDirs.FontEditor, kStandin.c_str(), sizeof ToolDirs.FontEditor);
  }
  void TearDown() override {
    // The base class goes first: it ends the editor and closes the link while XDG_RUNTIME_DIR
    // still names the directory they were started with.
    UserFontCommandsTest::TearDown();
    unsetenv("FONT_STANDIN_MODE");
    if (oldRuntime_.empty()) unsetenv("XDG_RUNTIME_DIR");
    else setenv("XDG_RUNTIME_DIR", oldRuntime_.c_str(), 1);
  }
  // Main-timer steps every 2 ms until done() holds (at most 60 s).
  bool Serve(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      // A waiting command is handled before the editor is checked for having ended, so reports
      // sent just before its exit still count. done() is asked after the step, so at least one
      // step runs.
      if (IPC_Poll(&ToolCompanionLink)) HandleCompanionCommand(timer_);
      else CheckFontEditorEnded(timer_);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  std::string oldRuntime_;
  TimerPort timer_;
};

TEST_F(FontEditorLinkTest, SavedUnderAnotherNameAndClosedReloadsTheSlotRenamed) {
  // Set before the launch, since the editor process inherits its environment at that moment.
  setenv("FONT_STANDIN_MODE", "rename", 1);
  ASSERT_EQ(STOR_AllocFontSlot(2, 64, "BIGFONT1"), 1);
  port_.listIndex = 2;
  ApplicationModified = 0;
  ASSERT_EQ(UserFontCmd_Edit(port_, getpid()), 1);
  EXPECT_GT(FontEditPid, 0);
  ASSERT_TRUE(Serve([] { return FontEditSlot < 0; })) << "the editor's reports did not come";
  EXPECT_EQ(std::string(FontEditPath), dir_ / "newname.fnt");
  EXPECT_EQ(UserFontSlotText(2), "User Font #3 : \"newname\" , 16 * 24 pixel");
  // An 8-byte header and 2 characters of 24 rows with 2 bytes each: 8 + 96 = 104 bytes, in place
  // of the 64 allocated above.
  EXPECT_EQ(STOR_GetFontSlot(2)->size, 8 + 2 * 2 * 24);
  EXPECT_EQ(ApplicationModified, 1);
  EXPECT_EQ(timer_.rebuilds, 1);
  EXPECT_EQ(timer_.status, std::vector<std::string>{"Finished waiting for the FONT EDITOR"});
  // the ended editor is reaped at a later step
  ASSERT_TRUE(Serve([] { return FontEditPid == 0; }));
}

TEST_F(FontEditorLinkTest, AnotherProcessIsIgnoredAndAKilledEditorFreesTheSlot) {
  setenv("FONT_STANDIN_MODE", "wait", 1);
  ASSERT_EQ(STOR_AllocFontSlot(1, 64, "KEEP"), 1);
  port_.listIndex = 1;
  ASSERT_EQ(UserFontCmd_Edit(port_, getpid()), 1);
  // Waits until the editor has announced itself under its process number, so the link has its
  // partner before the other process speaks.
  ASSERT_TRUE(Serve([] { return ToolCompanionLink.partnerWindow == FontEditPid; })) << "no announcement";
  // a process the command did not start reports a file of its own
  const std::string other = dir_ / "OTHER.fnt";
  // The length 9 is given because the data begins with zero bytes, at which a plain C string would
  // end. It has the layout of a small font, 8 pixels wide and 1 high, with type byte 0.
  std::ofstream(other, std::ios::binary) << std::string("\x00\x00\x00\x00\x41\x41\x08\x01\x5A", 9);
  int intruder = 0;
  ASSERT_EQ(Process_Spawn({kStandin, "--send", std::to_string(getpid()), "/saved \"" + other + "\"", "/closed"},
                          &intruder, false),
            0);
  int ended = 0;
  // Serve() keeps the timer steps running while the other process works, so its "/saved" and
  // "/closed" have their chance to be handled before the checks.
  ASSERT_TRUE(Serve([&] { return (ended = Process_Poll(intruder)) != 0; }));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(std::string(FontEditPath), dir_ / "KEEP.fnt");
  EXPECT_EQ(FontEditSlot, 1);
  EXPECT_STREQ(STOR_GetFontSlot(1)->name, "KEEP");
  EXPECT_TRUE(timer_.status.empty());
  // the editor dies without "closed": the slot is free again, its font kept
  ASSERT_EQ(kill(FontEditPid, SIGKILL), 0);
  ASSERT_TRUE(Serve([] { return FontEditSlot < 0; }));
  EXPECT_EQ(FontEditPid, 0);
  EXPECT_STREQ(STOR_GetFontSlot(1)->name, "KEEP");
  EXPECT_EQ(timer_.status, std::vector<std::string>{"Finished waiting for the FONT EDITOR"});
}
}  // namespace
