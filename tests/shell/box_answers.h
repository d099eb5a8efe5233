// Answers message boxes in tests from a queue; records their texts.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/message_box.h"

inline std::deque<int> g_answers;
inline std::vector<std::string> g_boxes;
inline std::vector<uint32_t> g_boxTypes;

inline int AnswerBox(const char* text, const char*, uint32_t type, int32_t) {
  g_boxes.push_back(text);
  g_boxTypes.push_back(type);
  if (g_answers.empty()) return MsgBox_DefaultResult(type);
  int r = g_answers.front();
  g_answers.pop_front();
  return r;
}
