// Shared set-up of the transfer tests and the firmware update command's: the
// running terminal's modules back to their start on the test clock, the
// transfer modules reset, temporary folders, a pseudo-terminal pair from socat
// with our COM port on one end, and the Python peers of tests/transfer.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "python_lines.h"
#include "project/appl_file.h"
#include "project/tool_module.h"
#include "node_script.h"
#include "appl_fixture.h"
#include "shell/heartbeat.h"
#include "transfer/firmware.h"
#include "transfer/serial_driver.h"
#include "transfer/t3964r.h"
#include "transfer/transfer.h"

namespace xfer {

inline std::string MakeTempDir() {
  char pattern[] = "/tmp/xut-transfer-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "";
}

inline void RemoveTree(const std::string& dir) {
  if (dir.rfind("/tmp/xut-transfer-", 0) != 0) return;
  PeerProcess rm;
  std::string why;
  if (rm.StartProgram({"rm", "-rf", dir}, &why)) rm.WaitExit(10000);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// An application file without the lines that differ between two saves or two
// transfers of the same application: the times, and with names the file name.
inline std::string WithoutSaveStamps(const std::string& text, bool names = true) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("; Saved:", 0) != 0 && line.rfind("DateTime=", 0) != 0 && (!names || line.rfind("; File:", 0) != 0))
      out += line + "\n";
  return out;
}

// The lines a transfer sends of the loaded application, as a file with CR LF.
// Over CAN empty lines outside the script's source are left out.
inline std::string TransferLines(bool can) {
  SetProgramExportIsFileSave(0);
  BeginProgramExport(SAVE_MASK_ALL);
  std::string out;
  while (NextProgramLine(2)) {
    if (can && !ProgramLine[0] && !ProgramExportInScript()) continue;
    out += std::string(ProgramLine) + "\r\n";
  }
  return out;
}

// The result of a Python peer: its exit code and every line it printed.
struct PeerResult {
  int status = -1;
  std::vector<std::string> lines;
  std::string Text() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }
};

// Runs a program to its end; its exit code (-1 when it did not start or end)
// and what it printed.
inline int RunTool(std::vector<std::string> argv, std::vector<std::string>* out = nullptr, int ms = 60000) {
  PeerProcess p;
  std::string why;
  if (!p.StartProgram(std::move(argv), &why)) return -1;
  std::vector<std::string> lines;
  for (int waited = 0; waited < ms && !p.Exited(); waited += 2) {
    for (const std::string& l : p.Lines()) lines.push_back(l);
    usleep(2000);
  }
  for (const std::string& l : p.Lines()) lines.push_back(l);
  if (out) *out = lines;
  return p.Exited() ? p.status() : -1;
}

inline bool StartPython(PeerProcess& peer, const std::string& script, std::vector<std::string> args,
                        std::string* why) {
  std::vector<std::string> words = {PythonInterpreter(), std::string(XUT_SOURCE_DIR) + "/tests/transfer/" + script};
  words.insert(words.end(), args.begin(), args.end());
  return peer.StartProgram(words, why);
}

// Waits for the first line of a peer ("READY"), so that it has its device open.
inline bool AwaitReady(PeerProcess& peer, std::vector<std::string>& lines, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 2) {
    for (const std::string& l : peer.Lines()) {
      lines.push_back(l);
      if (l == "READY") return true;
    }
    if (peer.Exited()) return false;
    usleep(2000);
  }
  return false;
}

class TransferTest : public ApplTest {
 protected:
  void SetUp() override {
    ApplTest::SetUp();
    ToolModule_Init();
    SimCalls_Reset();
    PollCommunication_Reset();
    Transfer_ResetModule();
    SerWin_ResetModule();
    T3964R_Init(0);
    Firmware_ResetModule();
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (TransferThreadActive()) LaunchMainThread(0);
    SerWin_ResetModule();
    Transfer_ResetModule();
    Firmware_ResetModule();
    SerialDeviceName[0] = 0;
    RemoveTree(dir_);
    ApplTest::TearDown();
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// Two linked pseudo-terminals made by socat: ours at a, the peer's at b.
class PtyTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    std::string why;
    ASSERT_TRUE(socat_.StartProgram({"socat", "pty,raw,echo=0,link=" + Path("a"), "pty,raw,echo=0,link=" + Path("b")},
                                    &why))
        << why << " (install socat)";
    struct stat st{};
    for (int waited = 0; waited < 10000; waited += 5) {
      if (stat(Path("a").c_str(), &st) == 0 && stat(Path("b").c_str(), &st) == 0) break;
      usleep(5000);
    }
    ASSERT_EQ(stat(Path("b").c_str(), &st), 0) << "socat made no pseudo-terminals";
    StrCopyBounded(SerialDeviceName, Path("a").c_str(), sizeof SerialDeviceName);
    ASSERT_EQ(SER_Open(1, 115200, 32), 1) << SerialLastError;
  }

  // Real time for the peer while nothing it sent waits in the receive ring.
  static void AwaitInput(int ms) {
    for (int waited = 0; waited < ms * 10 && SER_RxWaiting() == 0; ++waited)
      usleep(100);
  }
  // One 10 ms step of the test clock. While the link waits for its partner, or
  // the tool for an answer line, the partner first gets real time.
  static void Step(int linkWaitMs, int answerWaitMs) {
    const int32_t link = T3964R.state;
    const int32_t state = XutTransfer.state;
    if (link == 2 || link >= 7) AwaitInput(linkWaitMs);
    else if (XutTransfer.active && (state == 1 || state == 3 || state == 10)) AwaitInput(answerWaitMs);
    Clock_AdvanceMs(10);
  }

  PeerProcess socat_;
};

}  // namespace xfer
