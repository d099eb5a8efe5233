// libFuzzer target for the application-file reader: the input is a program file
// as the tool opens one (the header and password check first, then the reader),
// and what was read is written back. Built with clang and XUT_FUZZ it is a
// libFuzzer program; otherwise fuzz_replay.cpp runs it over given files.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "model/appl_data.h"
#include "runtime/appl_hooks.h"
#include "runtime/appl_load.h"
#include "project/appl_file.h"
#include "model/device_types.h"
#include "project/file_password.h"
#include "base/msg_log.h"
#include "runtime/appl_clear.h"

namespace {
void DrainLog() {
  int32_t source, level;
  char text[600];
  while (MsgQueue_Get(&source, &level, text, sizeof text)) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    APPL_InstallHooks();
    MsgQueue_Enable(true);
    return true;
  }();
  (void)ready;
  int fd = memfd_create("xut-fuzz.xut", MFD_CLOEXEC);
  if (fd < 0) return 0;
  size_t written = 0;
  while (written < size) {
    ssize_t n = write(fd, data + written, size - written);
    if (n <= 0) break;
    written += size_t(n);
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  SetDefaultTerminalConstants();
  APPL_Clear(1);
  char remembered[REMEMBERED_PWD_SIZE] = "";
  CheckProgramFilePassword(path, remembered);  // no password window: a protected file counts as cancelled
  APPL_LoadPages(LOAD_SRC_PC_FILE, path, nullptr, LOAD_PASSWORD_CHECKED);
  SaveProgramFile("/dev/null", SAVE_MASK_ALL);
  DrainLog();
  close(fd);
  return 0;
}
