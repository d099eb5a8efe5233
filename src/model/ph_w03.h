// Placeholder: what the display interpreter needs of the application model and
// the interpreter error report until their own modules exist.
#pragma once
#include <cstdint>

#include "model/appl_data.h"

#include "model/interp_error_report.h"

// Test hooks: define variables and pages in the application tables.
void ModelPh_Clear();
void ModelPh_DefineVariable(const char* name, int number);
void ModelPh_DefinePage(const char* name, int slot, int group, int subGroup);
