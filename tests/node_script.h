// A peer process (a Node.js or Python script): its stdout read line by line
// without blocking, lines written to its stdin.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Runs a helper program as a child process and talks to it in lines over two pipes. StartProgram
// connects them to the child's stdin and stdout; Answer then writes to one, and Lines drains the
// other without waiting, holding back an unfinished line in pending_. Exited polls for the end and
// stores the exit code in status_, which WaitExit and the destructor build on.
extern char** environ;

class PeerProcess {
 public:
  // argv[0] is searched in PATH when it has no slash.
  bool StartProgram(std::vector<std::string> words, std::string* why) {
    int in[2], out[2];
    if (pipe(in) != 0) return *why = "no pipes", false;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return *why = "no pipes", false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child drops its copies of the parent's ends. If it kept the write end of its own stdin,
    // it would not see end of file there after the parent closes toScript_.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The pointers lead into words, a by-value parameter that outlives the spawn call; the null
    // pointer ends the list.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int r = posix_spawnp(&pid_, words[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toScript_ = in[1];
    fromScript_ = out[0];
    // Without O_NONBLOCK the read loop in Lines would hang as soon as the pipe is empty.
    fcntl(fromScript_, F_SETFL, fcntl(fromScript_, F_GETFL) | O_NONBLOCK);
    if (r != 0) {
      // With pid_ at 0, Exited reports true and the destructor sends no signal.
      pid_ = 0;
      return *why = "cannot start " + words[0], false;
    }
    return true;
  }
  ~PeerProcess() {
    if (pid_ > 0 && !Exited()) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (toScript_ >= 0) close(toScript_);
    if (fromScript_ >= 0) close(fromScript_);
  }
  // The complete lines the script wrote since the last call.
  std::vector<std::string> Lines() {
    char buf[4096];
    ssize_t n;
    while ((n = read(fromScript_, buf, sizeof buf)) > 0) pending_.append(buf, size_t(n));
    std::vector<std::string> lines;
    // Text after the last newline stays for the next call: "a\nb" gives "a" now and keeps "b".
    for (size_t eol; (eol = pending_.find('\n')) != std::string::npos;) {
      lines.push_back(pending_.substr(0, eol));
      pending_.erase(0, eol + 1);
    }
    return lines;
  }
  void Answer(const std::string& line) {
    std::string text = line + "\n";
    if (write(toScript_, text.data(), text.size()) < 0) return;
  }
  bool Exited() {
    if (status_ >= 0) return true;
    if (pid_ <= 0) return true;
    int st = 0;
    // WNOHANG returns at once while the child runs. Death by a signal is stored as 255, so status_
    // stays negative only until the child is reaped.
    if (waitpid(pid_, &st, WNOHANG) == pid_) status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 255;
    return status_ >= 0;
  }
  int status() const { return status_; }
  // Waits up to ms for the process to end.
  bool WaitExit(int ms) {
    for (int waited = 0; waited < ms && !Exited(); waited += 5) usleep(5000);
    return Exited();
  }

 private:
  pid_t pid_ = 0;
  int status_ = -1;
  int toScript_ = -1, fromScript_ = -1;
  std::string pending_;
};

// A Node.js script as a peer.
class NodeScript : public PeerProcess {
 public:
  bool Start(const std::string& script, const std::vector<std::string>& args, std::string* why) {
    std::vector<std::string> words = {"node", script};
    words.insert(words.end(), args.begin(), args.end());
    return StartProgram(words, why) || (*why = "cannot start node (Node.js)", false);
  }
};
