// Stand-in for the interpreter error report that the display variables use.
#pragma once
#include <cstdint>

// "INTP: " and the message into the log at level.
void ReportInterpreterError(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));
