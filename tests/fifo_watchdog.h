// A deadline around code that must never wait on a FIFO: when the code has not
// returned in time, the watchdog opens the FIFO for writing once, which lets a
// reader stuck in open() go on (it then reads the end of the file), and the
// call reports the hang, so that a regression fails instead of hanging.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

inline bool ReturnsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& body,
                                    std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false, released = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (cv.wait_for(lock, deadline, [&] { return done; })) return;
    // The reader's open is pending: a writer's open completes both.
    while (!done) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        released = true;
        break;
      }
      cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; });
    }
  });
  body();
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  return !released;
}
