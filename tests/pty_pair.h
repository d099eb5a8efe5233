// A pair of linked pseudo-terminals made by socat, an engine served on one of
// them in a thread, and child programs (lrzsz, Python peers) on the other.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transfer/ftu.h"

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// n bytes of a fixed pseudo-random sequence.
inline std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

// A fresh folder under the temp folder, removed at the end.
struct TempFolder {
  std::filesystem::path path;
  TempFolder() {
    char pattern[] = "/tmp/xut_ftu_XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline pid_t SpawnChild(const std::vector<std::string>& argv, const std::string& ttyPath, const std::string& cwd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
  if (!ttyPath.empty()) {
    const int fd = open(ttyPath.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) _exit(126);
    dup2(fd, 0);
    dup2(fd, 1);
    if (fd > 1) close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Exit code of the child, -1 when it had to be stopped after timeoutMs.
inline int WaitChild(pid_t pid, int timeoutMs) {
  for (int waited = 0;; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (waited >= timeoutMs) {
      kill(pid, SIGTERM);
      waitpid(pid, &status, 0);
      return -1;
    }
    usleep(10000);
  }
}

// Stops a forked child still running when a test ends early (a failed
// ASSERT); clear pid once the child has been waited for.
struct ChildGuard {
  pid_t pid;
  ~ChildGuard() {
    if (pid > 0) WaitChild(pid, 0);
  }
};

struct PtyPair {
  TempFolder dir;
  pid_t socat = -1;
  std::string a, b;  // our end, the peer's end
  PtyPair() {
    a = dir / "a";
    b = dir / "b";
    socat = SpawnChild({"socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b}, "", "");
    // socat makes both links within milliseconds; a loaded machine may take seconds.
    for (int i = 0; i < 6000 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i) usleep(10000);
  }
  ~PtyPair() {
    if (socat > 0) {
      kill(socat, SIGTERM);
      int status;
      waitpid(socat, &status, 0);
    }
  }
  bool Ready() const { return std::filesystem::exists(a) && std::filesystem::exists(b); }
};

inline int OpenRaw(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return fd;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

// An engine on a pty in its own thread; everything it does goes through Run().
class EngineOnPty {
 public:
  EngineOnPty(const std::string& path, FtuFileFn files, void* userData) {
    fd_ = OpenRaw(path);
    FTU_Init(&ctx_, FTU_CHANNEL_SERIAL, files, &Transmit, userData);
    self_ = this;
    thread_ = std::thread([this] { Loop(); });
  }
  ~EngineOnPty() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Open() const { return fd_ >= 0; }
  // Runs f on the engine's thread, between two of its steps.
  void Run(const std::function<void(FtuContext*)>& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    f(&ctx_);
  }
  // Bytes the engine received, in order.
  std::string Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  static inline EngineOnPty* self_ = nullptr;
  static int32_t Transmit(FtuContext*, const uint8_t* bytes, int32_t length) {
    if (!bytes) return 2048;
    for (int32_t done = 0; done < length;) {
      const ssize_t n = write(self_->fd_, bytes + done, size_t(length - done));
      if (n > 0) done += int32_t(n);
      else if (n < 0 && errno != EAGAIN) return -1;
      else usleep(1000);
    }
    return 0;
  }
  void Loop() {
    self_ = this;
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      poll(&p, 1, 5);
      uint8_t buffer[4096];
      const ssize_t n = fd_ >= 0 ? read(fd_, buffer, sizeof buffer) : -1;
      std::lock_guard<std::mutex> lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) {
        received_ += char(buffer[i]);
        FTU_HandleChar(&ctx_, buffer[i]);
      }
      FTU_HandleChar(&ctx_, -1);
    }
  }
  int fd_ = -1;
  FtuContext ctx_{};
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::string received_;
  std::thread thread_;
};
