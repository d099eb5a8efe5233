// printf into a std::string of the length the text needs.
#pragma once
#include <string>

std::string StrFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
