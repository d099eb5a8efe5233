// Golden frame buffers: hashes of what the drawing code produced when the golden
// files were recorded, kept under tests/display/golden/. Run with
// XUT_GOLDEN_RECORD=1 to append fresh entries instead of comparing; the last line
// of a key wins, so re-running one test that way re-records just its entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kHashSeed = 0;
// The hash of n bytes, continuing from h.
uint32_t HashMore(const void* data, size_t n, uint32_t h);
// Both frame buffers up to the frame size plus the given slack, continuing from seed.
uint32_t HashFrames(size_t slack = 0, uint32_t seed = kHashSeed);

bool GoldenRecording();
// Appends text to a file in one write (parallel test processes may append at once).
void AppendToFile(const char* path, const std::string& text);
// Compares value with the entry `key` of golden/<file>.txt (records it when recording).
// A missing entry fails when required, else passes.
void CheckGolden(const char* file, const std::string& key, uint32_t value, bool required);
