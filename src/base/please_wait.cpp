/*
 * Holds one shared request block through which code on any thread asks for a wait window, changes
 * its texts and learns of a stop request. Callers write the block through the functions here, and
 * the window side reads it as a copy from PleaseWait_Snapshot. g_lock guards every access to the
 * block; it is not recursive, so no function here may call another one that takes it.
 */
#include "base/please_wait.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "base/common_text.h"

namespace {
std::mutex g_lock;  // writers on other threads and the window never see half a text
PleaseWaitRequest g_req = {};
std::atomic<void (*)()> g_pump{nullptr};

void SetLine(char* line, const char* format, va_list ap) {
  char buf[PLEASE_WAIT_TEXT];
  // Formatting is done before the lock is taken, so other threads wait only for the copy.
  std::vsnprintf(buf, sizeof buf, format, ap);
  std::lock_guard<std::mutex> guard(g_lock);
  StrCopyBounded(line, buf, PLEASE_WAIT_TEXT);
  g_req.textsChanged = 1;
}
}  // namespace

void PleaseWait_Begin(int32_t flags, const char* caption, const char* line1, const char* line2, const char*) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_req.visible = 1;
  g_req.flags = flags;
  if (caption) StrCopyBounded(g_req.caption, caption, PLEASE_WAIT_TEXT);
  if (line1) StrCopyBounded(g_req.line1, line1, PLEASE_WAIT_TEXT);
  if (line2) StrCopyBounded(g_req.line2, line2, PLEASE_WAIT_TEXT);
  g_req.textsChanged = 1;
  // A stop request left from an earlier operation must not end the new one.
  g_req.stopRequest = 0;
}

// A macro, because each setter has to open its own variable argument list. It passes only the
// address of the field; the text is written under the lock in SetLine.
#define PLEASE_WAIT_SETTER(name, field) \
  void name(const char* format, ...) {  \
    va_list ap;                         \
    va_start(ap, format);               \
    SetLine(g_req.field, format, ap);   \
    va_end(ap);                         \
  }
PLEASE_WAIT_SETTER(PleaseWait_SetLine1, line1)
PLEASE_WAIT_SETTER(PleaseWait_SetLine2, line2)
PLEASE_WAIT_SETTER(PleaseWait_SetLine3, line3)
#undef PLEASE_WAIT_SETTER

void PleaseWait_End() {
  std::lock_guard<std::mutex> guard(g_lock);
  // Only the wish for the window is withdrawn. Texts and stopRequest stay, so a stop can still be
  // queried afterwards.
  g_req.visible = 0;
}

void PleaseWait_SetPumpHook(void (*pump)()) { g_pump = pump; }
void PleaseWait_Pump() {
  // The hook is loaded once, so clearing it between test and call does no harm. It runs without
  // g_lock, which lets it call PleaseWait_Snapshot.
  if (auto pump = g_pump.load()) pump();
}

void PleaseWait_RequestStop() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_req.stopRequest = 1;
}
void PleaseWait_FormClosed() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_req.visible = 0;
}
void PleaseWait_SetFormExists(bool exists) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_req.formExists = exists ? 1 : 0;
}
bool PleaseWait_StopRequested() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_req.stopRequest != 0;
}
void PleaseWait_ClearStop() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_req.stopRequest = 0;
}
bool PleaseWait_Visible() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_req.visible != 0;
}

PleaseWaitRequest PleaseWait_Snapshot(bool take) {
  std::lock_guard<std::mutex> guard(g_lock);
  PleaseWaitRequest copy = g_req;
  // Cleared under the same lock as the copy, so a text set later raises the flag again and is not
  // missed.
  if (take) g_req.textsChanged = 0;
  return copy;
}

void PleaseWait_Reset() {
  std::lock_guard<std::mutex> guard(g_lock);
  // Clears formExists too, but leaves the pump hook installed.
  g_req = PleaseWaitRequest{};
}
