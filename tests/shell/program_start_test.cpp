// The built program started offscreen with an application file on its command
// line: the file becomes the current one, as the settings file it writes when
// it is asked to end (SIGTERM) names it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/tool_state.h"
#include "platform/ini_file.h"
#include "platform/user_store.h"
#include "shell/tool_settings_file.h"
#include "temp_dir.h"

namespace {

// Waits for the child to end; its exit status, or -1 when the deadline passed.
int WaitForExit(pid_t pid, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    // Beside the built program (the same file system), so that a hard link of
    // it keeps its settings file in this folder.
    const std::filesystem::path exe = XUT_PANELWRIGHT_EXE;
    std::string pattern = (exe.parent_path() / "start-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    program_ = folder_ + "/panelwright";
    ASSERT_EQ(link(exe.c_str(), program_.c_str()), 0) << exe;
    ASSERT_EQ(mkdir((folder_ + "/run").c_str(), 0700), 0);
    // This user has switched the disclaimer off and has seen the first-run notice.
    UserStore_SetPath(folder_ + "/config/Korvo/user-store.ini");
    ASSERT_EQ(StoreDisclaimerValue(BuildDateText), 1);
    UserStore_SetPath("");
    HasAdminRights = 1;
    ToolSettings_CheckFirstRunOfVersion(Settings().c_str());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string Settings() const { return folder_ + "/Korvo_CANopenTerminalPanelwright.ini"; }

  // Starts the program in the folder with the arguments; its process id.
  pid_t Start(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder_.c_str()) != 0) _exit(126);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("XDG_RUNTIME_DIR", (folder_ + "/run").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(program_.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program_.c_str(), argv.data());
      _exit(127);
    }
    return pid;
  }

  std::string folder_, program_;
};

TEST_F(ProgramStart, TheFileOnTheCommandLineBecomesCurrent) {
  const std::string file = folder_ + "/my demo.xut";
  std::filesystem::copy_file(XUT_SOURCE_DIR "/data/programs/default.xut", file);
  const pid_t pid = Start({"/firstrun", "my demo.xut"});
  ASSERT_GT(pid, 0);
  // The main window's link socket tells that the window exists and a request
  // to end is taken (it is carried out once the start-up steps are done).
  const std::string ready = folder_ + "/run/panelwright-link-" + std::to_string(pid);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < end &&
         waitpid(pid, &status, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(ready)) << "the program did not come up";
  kill(pid, SIGTERM);
  const int code = WaitForExit(pid, std::chrono::seconds(120));
  if (code < 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
  EXPECT_EQ(code, 0);
  IniFile settings(Settings());
  EXPECT_EQ(settings.ReadString("LastSession", "CurrFile", ""), file);
}

// run.sh changes to the checkout's folder before it starts the program: an
// application named relative to the caller's folder is passed as the same file.
TEST(RunScript, PassesTheFileNamedInTheCallersFolder) {
  TempDir root;
  namespace fs = std::filesystem;
  auto script = [&](const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << text;
    fs::permissions(path, fs::perms::owner_all);
  };
  fs::copy_file(XUT_SOURCE_DIR "/run.sh", root / "run.sh");
  // The set-up, the build and the program stand in: the program writes its arguments.
  script(root / "scripts/setup.sh", "exit 0\n");
  script(root / "bin/cmake", "exit 0\n");
  script(root / "build-release/panelwright", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/../args.txt\"\n");
  fs::create_directory(root / "caller");
  const std::string cmd = "cd '" + (root / "caller") + "' && PATH='" + (root / "bin") + "':\"$PATH\" ../run.sh demo.xut -x /abs/b.XUT";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(root / "args.txt");
  std::stringstream args;
  args << in.rdbuf();
  EXPECT_EQ(args.str(), "/firstrun\n" + (root / "caller/demo.xut") + "\n-x\n/abs/b.XUT\n");
}

}  // namespace
