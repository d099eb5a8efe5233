// Placeholder: what the display interpreter needs of the application model and
// the interpreter error report until their own modules exist.
#pragma once
#include <cstdint>

// Variable number of a display-variable name, 0x7FFF for "-", -1 when not found.
int APPL_FindVariable(const char* name);
// Page slot of a page name; 255 when not found.
int APPL_FindPageByName(const char* name);
int APPL_GetPageGroup(int slot);
int APPL_GetPageSubGroup(int slot);

// "INTP: " with the error location, then the message, into the message log;
// the first text also becomes the interpreter's last error text.
void ReportInterpreterError(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Test hooks of the placeholder.
void ModelPh_Clear();
void ModelPh_DefineVariable(const char* name, int number);
void ModelPh_DefinePage(const char* name, int slot, int group, int subGroup);
