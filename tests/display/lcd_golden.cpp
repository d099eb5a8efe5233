/*
 * Reduces the two frame buffers of LCD_Screen to one 32-bit hash and checks such values against a
 * text file of recorded ones. Each line of that file holds a key and a hexadecimal hash;
 * CheckGolden writes this form and Entries parses it back. The environment is read on each
 * CheckGolden call, and when recording it appends its line and returns before any entries are
 * loaded.
 */
#include "lcd_golden.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "display/lcd/lcd_driver.h"
#include "base/common_hash.h"

uint32_t HashMore(const void* data, size_t n, uint32_t h) { return MurmurHash2(data, int(n), h); }

uint32_t HashFrames(size_t slack, uint32_t seed) {
  const LcdScreen& s = LCD_Screen;
  size_t n = size_t(s.frameSize) + slack;
  // The cap lets a caller pass LCD_FRAME_BYTES as slack to hash the buffers whole.
  if (n > LCD_FRAME_BYTES) n = LCD_FRAME_BYTES;
  uint32_t h = seed;
  if (s.bufferA) h = HashMore(s.bufferA, n, h);
  if (s.bufferB) h = HashMore(s.bufferB, n, h);
  return h;
}

bool GoldenRecording() {
  const char* v = std::getenv("XUT_GOLDEN_RECORD");
  // Unset, empty or starting with 0 all mean compare.
  return v && *v && *v != '0';
}

namespace {

std::string GoldenPath(const char* file) {
  return std::string(XUT_SOURCE_DIR "/tests/display/golden/") + file + ".txt";
}

const std::map<std::string, uint32_t>& Entries(const char* file) {
  static std::map<std::string, std::map<std::string, uint32_t>> loaded;
  auto it = loaded.find(file);
  if (it != loaded.end()) return it->second;
  // The slot is made before the file is opened, so a file that cannot be read leaves an empty map,
  // kept for the rest of the process. References into a std::map stay valid when more files are
  // added.
  std::map<std::string, uint32_t>& m = loaded[file];
  std::ifstream in(GoldenPath(file));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, hex;
    if (words >> key >> hex) m[key] = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
  }
  return m;
}

}  // namespace

void AppendToFile(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size())) ADD_FAILURE() << "cannot write " << path;
  if (fd >= 0) ::close(fd);
}

void CheckGolden(const char* file, const std::string& key, uint32_t value, bool required) {
  if (GoldenRecording()) {
    char line[512];
    std::snprintf(line, sizeof line, "%s %08" PRIx32 "\n", key.c_str(), value);
    AppendToFile(GoldenPath(file).c_str(), line);
    return;
  }
  const auto& m = Entries(file);
  const auto it = m.find(key);
  if (it == m.end()) {
    if (required) ADD_FAILURE() << "no golden entry " << key << " in " << GoldenPath(file);
    return;
  }
  EXPECT_EQ(it->second, value) << "frame differs from golden entry " << key << " in " << GoldenPath(file)
                               << " (re-record with XUT_GOLDEN_RECORD=1 only if the change is intended)";
}
