// Figures read from wrk's report (run with --latency).
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>

namespace wrk {

// The number after a label ("Requests/sec:"); 0 when the label is missing.
inline double Figure(const std::string& text, const char* label) {
  size_t at = text.find(label);
  return at == std::string::npos ? 0 : std::atof(text.c_str() + at + std::strlen(label));
}

// The 99th percentile in milliseconds ("99%  12.34ms", or us / s); -1 when missing.
inline double P99(const std::string& text) {
  size_t at = text.find("     99%");
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  double v = std::strtod(text.c_str() + at + 8, &end);
  if (std::strncmp(end, "us", 2) == 0) return v / 1000;
  if (std::strncmp(end, "ms", 2) == 0) return v;
  return v * 1000;
}

}  // namespace wrk
