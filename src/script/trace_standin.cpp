/*
 * Records the last text and the number of entries added instead of keeping a ring, so the index
 * functions report an empty history.
 */
#include "script/trace.h"

#include <atomic>
#include <mutex>

#include "model/common_text.h"

uint32_t Trace_EnableMask = 67;

namespace {
std::mutex g_lock;
char g_last[64];
std::atomic<int> g_count{0};
}  // namespace

void Trace_AddText(uint16_t, const char* text) {
  std::lock_guard<std::mutex> guard(g_lock);
  StrCopyBounded(g_last, text ? text : "", sizeof g_last);
  ++g_count;
}

// Needs no lock, as g_count is atomic and g_last is untouched.
void Trace_AddCvUdp(uint16_t, const uint8_t*, int) { ++g_count; }

const char* Trace_PhLastText() { return g_last; }
int Trace_PhCount() { return g_count; }

void Trace_Init() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_last[0] = 0;
  g_count = 0;
}
int Trace_OldestIndex() { return -1; }
int Trace_NewestIndex() { return -1; }
const char* Trace_EntryText(int) { return ""; }
