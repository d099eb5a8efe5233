// A Python peer script of tests/net run as a child process with a line-based
// conversation over its standard input and output.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

class PyProcess {
 public:
#ifdef NET_TEST_DIR
  // script: a file name in tests/net; the interpreter is python3 from PATH.
  // prefix: a command the interpreter runs under (for example ip netns exec).
  PyProcess(const std::string& script, const std::vector<std::string>& args,
            const std::string& interpreter = "python3", const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> words = prefix;
    words.insert(words.end(), {interpreter, "-u", std::string(NET_TEST_DIR) + "/" + script});
    words.insert(words.end(), args.begin(), args.end());
    Spawn(words);
  }
#endif
  // Any program, searched in PATH, with its arguments; withStderr: its error
  // output comes in as lines too.
  explicit PyProcess(const std::vector<std::string>& command, bool withStderr = false) { Spawn(command, withStderr); }
  ~PyProcess() {
    if (toChild_ >= 0) close(toChild_);
    if (fromChild_ >= 0) close(fromChild_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  int Pid() const { return pid_; }
  void WriteLine(const std::string& line) {
    std::string l = line + "\n";
    ssize_t n = write(toChild_, l.data(), l.size());
    (void)n;
  }
  // The next line, or "" after ms without one. Between polls work() runs, so
  // the side under test can be served while the peer talks.
  template <typename Work>
  std::string ReadLine(int ms, Work work) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      if (std::chrono::steady_clock::now() > end) return "";
      work();
      pollfd p{fromChild_, POLLIN, 0};
      if (poll(&p, 1, 1) > 0) {
        char chunk[4096];
        ssize_t n = read(fromChild_, chunk, sizeof chunk);
        if (n <= 0) return "";
        buffer_.append(chunk, size_t(n));
      }
    }
  }
  std::string ReadLine(int ms = 5000) {
    return ReadLine(ms, [] {});
  }
  // Waits for the child's exit code (-1 when it did not end within ms).
  int Wait(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = 0;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 255;
      }
      usleep(1000);
    }
    return -1;
  }

 private:
  void Spawn(std::vector<std::string> words, bool withStderr = false) {
    int in[2], out[2];
    if (words.empty() || pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (withStderr) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }

  pid_t pid_ = 0;
  int toChild_ = -1, fromChild_ = -1;
  std::string buffer_;
};
