// Placeholder: what the display interpreter needs of the application model and
// the interpreter error report until their own modules exist.
#pragma once
#include <cstdint>

#include "model/appl_data.h"

// "INTP: " with the error location, then the message, into the message log;
// the first text also becomes the interpreter's last error text.
void ReportInterpreterError(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Test hooks: define variables and pages in the application tables.
void ModelPh_Clear();
void ModelPh_DefineVariable(const char* name, int number);
void ModelPh_DefinePage(const char* name, int slot, int group, int subGroup);
