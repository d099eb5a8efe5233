// Names of parameterised cases that read as the case: its number and its text
// in letters, digits and underscores ("3_a_minus_b_times_c"), so that test
// lists and failures name the case rather than its bytes.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>

inline std::string CaseName(size_t index, const std::string& text) {
  static const struct {
    char c;
    const char* word;
  } kWords[] = {{'+', "plus"}, {'-', "minus"}, {'*', "times"}, {'/', "div"}, {'%', "mod"},  {'=', "eq"},
                {'<', "lt"},   {'>', "gt"},    {'!', "not"},   {'&', "and"}, {'|', "or"},   {'^', "xor"},
                {'~', "inv"},  {'.', "dot"},   {',', "comma"}, {'(', "of"},  {'[', "at"},  {'#', "hash"}};
  std::string name = std::to_string(index), token;
  auto flush = [&] {
    if (!token.empty() && name.size() < 60) name += "_" + token;
    token.clear();
  };
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      token += char(c);
      continue;
    }
    flush();
    for (const auto& k : kWords)
      if (k.c == char(c)) token = k.word;
    flush();
  }
  flush();
  return name;
}

// A name generator for INSTANTIATE_TEST_SUITE_P: each case named by its number
// and the text that text(param) gives.
template <class TextOf>
auto NamedBy(TextOf text) {
  return [text](const auto& info) { return CaseName(info.index, std::string(text(info.param))); };
}
