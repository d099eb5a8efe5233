/*
 * Starts child programs with posix_spawnp and collects their end with waitpid. A child is reaped
 * once, either by the thread that detach starts or by one of the wait, poll and reap functions;
 * after that its process id must not be used again, as the system may give it to another process.
 */
#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

int Process_Spawn(const std::vector<std::string>& argv, int* pid, bool detach) {
  if (argv.empty() || argv[0].empty()) return EINVAL;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument vector must end with a null pointer.
  args.push_back(nullptr);
  // The child gets only standard input, output and error: descriptors without
  // close-on-exec (sockets, pipes, the serial port) stay with the tool.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = 0;
  // The error comes back as the return value, not through errno.
  int rc = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return rc;
  if (pid) *pid = int(child);
  if (detach) std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return 0;
}

int Process_Wait(int pid) {
  int status = 0;
  while (waitpid(pid_t(pid), &status, 0) < 0)
    if (errno != EINTR) return -1;
  // A child ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Process_Poll(int pid) {
  // For waitpid, 0 and negative numbers mean groups of children or any child.
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do r = waitpid(pid_t(pid), &status, WNOHANG);
  while (r < 0 && errno == EINTR);
  if (r == 0) return 0;
  return r == pid_t(pid) ? 1 : -1;
}

void Process_ReapInBackground(int pid) {
  if (pid <= 0) return;
  std::thread([pid] { waitpid(pid_t(pid), nullptr, 0); }).detach();
}

int Process_OpenWithDesktop(const std::string& target) {
  int pid = 0;
  return Process_Spawn({"xdg-open", target}, &pid, true);
}
