// Runs a Python reference script of the source tree with one argument and returns
// its output lines (empty when the script failed), so that tests compare against
// an independent implementation.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

// The system's Python, which the Debian packages of the package list (python3-pil)
// extend; a python3 earlier on the PATH may lack them.
inline const char* PythonInterpreter() {
  return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// script: path below the source folder, e.g. "tests/reference_codecs.py".
inline std::vector<std::string> PythonScriptLines(const char* script, const char* mode,
                                                  const char* interpreter = PythonInterpreter()) {
  std::string cmd = std::string(interpreter) + " '" + XUT_SOURCE_DIR + "/" + script + "' " + mode;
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
