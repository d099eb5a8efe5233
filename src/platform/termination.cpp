/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes in a non-blocking pipe, whose read end
 * Termination_Install hands out and Termination_Take drains; a negative first descriptor means not
 * installed.
 */
#include "platform/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {
int g_pipe[2] = {-1, -1};

void OnSignal(int) {
  // write may change errno under the interrupted code, so the old value is put back.
  const int saved = errno;
  const char byte = 1;
  // Async-signal-safe; a full pipe already holds a request.
  [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}
}  // namespace

int Termination_Install() {
  if (g_pipe[0] >= 0) return g_pipe[0];
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return -1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
  return g_pipe[0];
}

bool Termination_Take() {
  if (g_pipe[0] < 0) return false;
  char bytes[64];
  bool any = false;
  ssize_t n;
  while ((n = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) any = true;
  return any;
}

void Termination_Remove() {
  if (g_pipe[0] < 0) return;
  // The handler goes before the pipe does, so a later signal finds no closed descriptor.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}
