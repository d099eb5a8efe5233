// Every message queued in the central log since the last call, oldest first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/msg_log.h"

inline std::vector<std::string> DrainLog() {
  std::vector<std::string> lines;
  int32_t source, level;
  char text[300];
  while (MsgQueue_Get(&source, &level, text, sizeof text)) lines.push_back(text);
  return lines;
}
