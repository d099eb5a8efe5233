// A master script of this folder (peer_common.js) that drives the terminal:
// it tells the port of its bus, asks for the terminal's services by "REQ <n>
// <words>", takes "ACK <n> <answer>" back and ends with its verdict.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "can_test_util.h"
#include "node_script.h"

class MasterPeer {
 public:
  // The terminal's answer to a request's words ("REQ", the number, what it
  // asks); none when the answer comes later, by Answer.
  using Serve = std::function<std::optional<std::string>(const std::vector<std::string>& words)>;

  // Starts the script and waits up to 20 s for its bus's port; 0 and why when
  // there is none.
  int Start(const std::string& script, std::string* why) {
    struct stat st{};
    if (stat(CANOPEN_TEST_DIR "/node_modules/canopen/package.json", &st) != 0)
      return *why = "the npm package canopen is missing: run scripts/setup.sh", 0;
    if (!script_.Start(std::string(CANOPEN_TEST_DIR "/") + script, {}, why)) return 0;
    int port = 0;
    const auto start = std::chrono::steady_clock::now();
    while (port == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20) && !script_.Exited()) {
      for (const std::string& line : Take())
        if (line.rfind("PORT ", 0) == 0) port = std::stoi(line.substr(5));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (port == 0) *why = "the master did not start its bus\n" + Transcript();
    return port;
  }

  // Until the script ends, at most 120 s: a pass of the terminal, then the
  // requests that came.
  void Run(const std::function<void()>& pass, const Serve& serve) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline && !script_.Exited()) {
      pass();
      for (const std::string& line : Take()) {
        if (line.rfind("REQ ", 0) != 0) continue;
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(w);
        if (words.size() < 3) continue;
        if (const std::optional<std::string> answer = serve(words)) Answer(words[1], *answer);
      }
      cantest::DrainLog();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  void Answer(const std::string& request, const std::string& answer) {
    script_.Answer("ACK " + request + " " + answer);
  }

  // The script ended with its verdict PASS; its lines printed.
  void ExpectPassed() {
    Take();
    const std::string all = Transcript();
    EXPECT_TRUE(script_.Exited()) << "the master did not finish\n" << all;
    EXPECT_EQ(script_.status(), 0) << all;
    EXPECT_TRUE(verdict_) << all;
    std::printf("%s", all.c_str());
  }

 private:
  std::string Transcript() const {
    std::string all;
    for (const std::string& line : transcript_) all += line + "\n";
    return all;
  }
  // The new lines of the script, kept for the transcript.
  std::vector<std::string> Take() {
    std::vector<std::string> lines = script_.Lines();
    for (const std::string& line : lines) {
      transcript_.push_back(line);
      if (line.rfind("VERDICT PASS", 0) == 0) verdict_ = true;
    }
    return lines;
  }

  NodeScript script_;
  std::vector<std::string> transcript_;
  bool verdict_ = false;
};
