// Test helpers for the LCD: frame buffers with guard bytes, pixel reading by the
// documented addressing rules, and a PNG of the shown buffer for a person to look at.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct GuardedFrames {
  static constexpr size_t kGuard = 4096;
  static constexpr uint8_t kGuardByte = 0xA5;
  std::vector<uint8_t> memory;
  uint8_t* a = nullptr;
  uint8_t* b = nullptr;
  bool golden = true;   // compare the last frame with golden/display_tests.txt
  GuardedFrames();
  // Checks the frame left in these buffers against its golden entry (named after
  // the test, numbered per test) and detaches the driver from them.
  ~GuardedFrames();
  GuardedFrames(const GuardedFrames&) = delete;
  GuardedFrames& operator=(const GuardedFrames&) = delete;
  bool Intact() const;
};

// Resets the driver, sets the geometry (second buffer below 8 bits per pixel),
// installs the guarded buffers and runs LCD_Init.
void InitLcd(GuardedFrames& frames, int width, int height, int depth);

// Pixel value at (x, y) of a buffer by the pixel-format table (independent of the driver).
uint32_t ReadPixel(const uint8_t* buffer, int width, int depth, int x, int y);
uint32_t ShownPixel(int x, int y);

// Writes the shown buffer as <name>.png into the folder "png" under the working directory.
void SaveFramePng(const char* name);
