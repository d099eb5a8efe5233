// Runs tests/model/reference_codecs.py and returns its output lines, so tests
// compare against Python's own codecs and an independent hash implementation.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> PythonReference(const char* mode) {
  std::string cmd = std::string("python3 '") + XUT_SOURCE_DIR + "/tests/model/reference_codecs.py' " + mode;
  std::vector<std::string> lines;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return lines;
  char buf[1024];
  while (std::fgets(buf, sizeof buf, pipe)) {
    std::string line(buf);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
  }
  if (pclose(pipe) != 0) lines.clear();
  return lines;
}

inline std::vector<unsigned char> HexBytes(const std::string& hex) {
  std::vector<unsigned char> out;
  if (hex == "-") return out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back((unsigned char)std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}
