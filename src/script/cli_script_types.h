// Script language: typed values, type codes, variable and descriptor records
// (they live in the terminal's address space: model/terminal_script_types.h).
#pragma once
#include "model/terminal_script_types.h"
