// The web server under test: started on a free port of 127.0.0.1 with a 3 MB
// response area, polled while curl, Python clients or a browser talk to it.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "net/XUT_HttpSrv.h"
#include "net_fixture.h"
#include "platform/clock.h"
#include "platform/wsock.h"
#include "py_process.h"


inline constexpr uint32_t kArea = 0x300000;
// 127.0.0.1 as the server keeps addresses, first byte lowest.
inline constexpr uint32_t kLoopback = 0x0100007F;

inline std::string Hex(const std::string& text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) out += digits[c >> 4], out += digits[c & 15];
  return out;
}

inline std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The words of a line, split at single blanks.
inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t start = 0, pos;
  while ((pos = line.find(' ', start)) != std::string::npos) {
    words.push_back(line.substr(start, pos - start));
    start = pos + 1;
  }
  words.push_back(line.substr(start));
  return words;
}

struct ToolResult {
  int exit = -1;
  std::string out, err;
};

// Runs a program while the server is polled, as the terminal's main loop does.
inline ToolResult RunWhilePolling(std::vector<std::string> words) {
  ToolResult r;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) return r;
  bool outOpen = true, errOpen = true;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((outOpen || errOpen) && std::chrono::steady_clock::now() < end) {
    HttpSrv_Poll();
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    if (poll(p, 2, 1) <= 0) continue;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n <= 0) (i ? errOpen : outOpen) = false;
      else (i ? r.err : r.out).append(buf, size_t(n));
    }
  }
  close(out[0]);
  close(err[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.exit = WIFEXITED(st) ? WEXITSTATUS(st) : 255;
  return r;
}

// The status line curl reports ("HTTP/1.1 404 Not Found").
inline std::string StatusLine(const ToolResult& r) {
  size_t at = r.err.find("< HTTP/");
  if (at == std::string::npos) return "";
  size_t end = r.err.find_first_of("\r\n", at);
  return r.err.substr(at + 2, end - at - 2);
}

class HttpServerTest : public NetInterpTest {
 protected:
  void SetUp() override {
    NetInterpTest::SetUp();
    area_.assign(kArea, 0);
    ToolSet.EmulateHttpServer = 1;
    HttpSrv_ResetModule();
    HttpSrv_Port = 0;  // a free port
    HttpServer* server = HttpSrv_ClearState();
    ASSERT_NE(server, nullptr);
    ASSERT_EQ(HttpSrv_Init(server, area_.data(), kArea), 1);
    port_ = HttpSrv_ListeningPort();
    ASSERT_NE(port_, 0);
    DrainLog();
  }
  void TearDown() override {
    HttpSrv_ResetModule();
    ToolSet.EmulateHttpServer = 0;
    Clock_SetManual(false);
  }

  ToolResult Curl(const std::string& path, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> words = {"curl", "-sv", "--path-as-is", "--max-time", "10"};
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back("http://127.0.0.1:" + std::to_string(port_) + path);
    return RunWhilePolling(words);
  }

  // One command to the raw-client peer and its answer, the server polled meanwhile.
  static std::string Ask(PyProcess& peer, const std::string& command) {
    peer.WriteLine(command);
    return peer.ReadLine(10000, [] { HttpSrv_Poll(); });
  }
  // What a raw client got: "STATE" and the bytes.
  static std::pair<std::string, std::string> Read(PyProcess& peer, const std::string& id, int ms = 3000) {
    std::string line = Ask(peer, "read " + id + " " + std::to_string(ms));
    const std::vector<std::string> w = Words(line);
    if (w.size() < 3) return {"(" + line + ")", ""};
    return {w[2], w.size() > 3 ? FromHex(w[3]) : ""};
  }
  // Connections the server holds: in the slots and in the head pool.
  static int OpenConnections() { return SlotsInUse() + HttpSrv_PendingHeads(0); }
  static int SlotsInUse() {
    int n = 0;
    for (const HttpConnection& c : HttpSrv_Server()->connections) n += c.sock >= 0;
    return n;
  }
  // The head of an upload whose content does not come yet: it holds a slot.
  static std::string StalledUploadHead() {
    return "POST /filetrn.htm HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Xut-Page: 1\r\n"
           "Content-Type: multipart/form-data; boundary=xutStall\r\nContent-Length: 500\r\n\r\n";
  }
  static void PollFor(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      HttpSrv_Poll();
      usleep(500);
    }
  }

  std::vector<uint8_t> area_;
  uint16_t port_ = 0;
};

