// Runs tests/reference_codecs.py and returns its output lines, so tests
// compare against Python's own codecs and an independent hash implementation.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "python_lines.h"

inline std::vector<std::string> PythonReference(const char* mode) {
  return PythonScriptLines("tests/reference_codecs.py", mode);
}

inline std::vector<unsigned char> HexBytes(const std::string& hex) {
  std::vector<unsigned char> out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}
