// Shared part of the stand-in adapter libraries the CAN tests build: a call
// record, named values the test sets, and a queue of frames or events to hand
// out. The test reaches these through the Standin_* exports of the library.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "standin_frame.h"

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace standin {
inline std::string& Log() { static std::string s; return s; }
inline std::map<std::string, long long>& Values() { static std::map<std::string, long long> m; return m; }
inline std::map<std::string, std::string>& Texts() { static std::map<std::string, std::string> m; return m; }
inline std::deque<StandinFrame>& Queue() { static std::deque<StandinFrame> q; return q; }

inline long long Val(const char* key, long long def) {
  auto it = Values().find(key);
  return it == Values().end() ? def : it->second;
}
inline void SetVal(const char* key, long long v) { Values()[key] = v; }
inline std::string Text(const char* key, const char* def) {
  auto it = Texts().find(key);
  return it == Texts().end() ? def : it->second;
}
inline void Rec(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Rec(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  Log() += buf;
  Log() += "\n";
}
}  // namespace standin

STANDIN_EXPORT const char* Standin_Log() { return standin::Log().c_str(); }
STANDIN_EXPORT void Standin_ClearLog() { standin::Log().clear(); }
STANDIN_EXPORT void Standin_Reset() {
  standin::Log().clear();
  standin::Values().clear();
  standin::Texts().clear();
  standin::Queue().clear();
}
STANDIN_EXPORT void Standin_Set(const char* key, long long value) { standin::SetVal(key, value); }
STANDIN_EXPORT long long Standin_Get(const char* key) { return standin::Val(key, 0); }
STANDIN_EXPORT void Standin_SetText(const char* key, const char* text) { standin::Texts()[key] = text; }
STANDIN_EXPORT void Standin_Push(const StandinFrame* frame) { standin::Queue().push_back(*frame); }
