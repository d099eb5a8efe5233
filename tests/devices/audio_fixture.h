// Clean sound-card rings and threads, a manual clock and a folder for files.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "devices/audio.h"
#include "platform/clock.h"

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AUDIO_ResetModule();
    Clock_SetManual(true);
    char pattern[] = "/tmp/xut-audio-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    AUDIO_ResetModule();
    Clock_SetManual(false);
    std::string cmd = "rm -rf '" + folder_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  std::string TempPath(const char* name) const { return name[0] ? folder_ + "/" + name : folder_; }

  // Waits (real time, at most 5 s) until a sound thread has done its part.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 5000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // 16-bit samples in a WAV file that the back-end still writes.
  static long PlayedSamples(const std::string& path) {
    struct stat st{};
    if (stat(path.c_str(), &st) != 0 || st.st_size < 44) return 0;
    return long((st.st_size - 44) / 2);
  }

  std::string folder_;
};
