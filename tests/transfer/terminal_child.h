// A second instance's terminal in a child process made by fork: its modules
// start clean with the RAM disk ready, its main loop runs until a stop file
// appears, then the RAM disk's files go to a folder for the parent to compare.
#pragma once
#include <poll.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <string>

#include "appl_fixture.h"
#include "test_screen.h"
#include "devices/file_system.h"
#include "devices/flash_drive.h"
#include "runtime/appl_clear.h"

// The line a forked terminal writes once it serves, which the parent waits for
// in place of a guess at the child's start-up time.
class ChildReady {
 public:
  ChildReady() {
    if (pipe(fd_) != 0) fd_[0] = fd_[1] = -1;
  }
  ~ChildReady() {
    for (int fd : fd_)
      if (fd >= 0) close(fd);
  }
  // In the child.
  void Signal() {
    if (write(fd_[1], "ready\n", 6) != 6) _exit(4);
  }
  // In the parent: true once the child signalled; false when it ended first or
  // ms passed.
  bool Wait(int ms) {
    if (fd_[1] >= 0) close(fd_[1]);  // the child's end only: its exit ends the wait
    fd_[1] = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string got;
    while (got.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd_[0], POLLIN, 0};
      if (poll(&p, 1, int(left.count())) <= 0) continue;
      char buffer[16];
      const ssize_t n = read(fd_[0], buffer, sizeof buffer);
      if (n <= 0) return false;
      got.append(buffer, size_t(n));
    }
    return got == "ready\n";
  }

 private:
  int fd_[2];
};

inline void BootChildTerminal() {
  TestTerminal_Reset();
  // The child terminal runs on real time.
  Clock_SetManual(false);
  TIM_ResetModule();
  UseTestScreen();
  FLASH_ResetModule();
  FLASH_Init(1);
}

// With a pass (a terminal on a bus) the loop runs back to back, the pass before
// each main-loop step. A parent that ended without the stop file (it crashed)
// ends the loop too.
[[noreturn]] inline void RunChildTerminalLoop(const std::string& stopFile, const std::string& dumpDir,
                                              bool (*pass)() = nullptr) {
  APPL_RunMode = 1;
  const pid_t parent = getppid();
  while (!std::filesystem::exists(stopFile)) {
    if (getppid() != parent) _exit(5);
    if (pass) pass();
    APPL_MainLoop();
    if (!pass) usleep(500);
  }
  FileHandle list;
  FILE_InitHandle(&list);
  DirEntry entry{};
  if (FILE_FindFirst(&list, "ramdisk/*.*") == 0) {
    while (FILE_FindNext(&list, &entry) == 0) {
      FileHandle file;
      FILE_InitHandle(&file);
      if (FILE_Open(&file, (std::string("ramdisk/") + entry.name).c_str(), 0) != 0) continue;
      std::ofstream out(dumpDir + "/" + entry.name, std::ios::binary);
      char buffer[512];
      for (int32_t n; (n = FILE_Read(&file, buffer, sizeof buffer)) > 0;) out.write(buffer, n);
      FILE_Close(&file);
    }
  }
  _exit(0);
}
