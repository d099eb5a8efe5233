// A peer of ftu_peer.py run beside a test: it prints "ready" once its end of
// the pty is open and set up, and the test waits for that line before it sends
// anything (setting the end up would discard what came before).
#pragma once
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "node_script.h"
#include "python_lines.h"

class ScriptPeer {
 public:
  explicit ScriptPeer(const std::vector<std::string>& args) {
    std::vector<std::string> words = {PythonInterpreter(), XUT_SOURCE_DIR "/tests/transfer/ftu_peer.py"};
    words.insert(words.end(), args.begin(), args.end());
    std::string why;
    started_ = process_.StartProgram(words, &why);
  }
  // True once the peer printed its ready line, at most ms.
  bool Ready(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (started_ && std::find(lines_.begin(), lines_.end(), "ready") == lines_.end()) {
      const bool exited = process_.Exited();
      Collect();
      if (exited || std::chrono::steady_clock::now() > end) break;
      usleep(2000);
    }
    return started_ && std::find(lines_.begin(), lines_.end(), "ready") != lines_.end();
  }
  bool Running() {
    if (!started_ || process_.Exited()) return false;
    Collect();  // a full pipe would stall the peer
    return true;
  }
  // Waits for the peer to end, at most ms; its lines after "ready", none when
  // it failed or did not end.
  std::vector<std::string> Lines(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (started_ && !process_.Exited()) {
      Collect();  // a full pipe would stall the peer
      if (std::chrono::steady_clock::now() > end) return {};
      usleep(5000);
    }
    if (!started_ || process_.status() != 0) return {};
    Collect();
    std::vector<std::string> after = lines_;
    const auto ready = std::find(after.begin(), after.end(), "ready");
    if (ready != after.end()) after.erase(after.begin(), ready + 1);
    return after;
  }

 private:
  void Collect() {
    for (std::string& line : process_.Lines()) lines_.push_back(std::move(line));
  }
  PeerProcess process_;
  bool started_ = false;
  std::vector<std::string> lines_;
};
