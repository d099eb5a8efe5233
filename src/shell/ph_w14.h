// Stand-ins for the help launcher as far as the tool's dialogs and fillers need it.
#pragma once
#include <cstdint>

#include "shell/ph_w12.h"
// Opens the help page whose anchor equals the name; 0 (no help table yet).
int32_t Help_ShowTopicByName(const char* name);
// Writes the file name (at most 255 characters) with the two-digit language
// number in place of "NN" into out (256 bytes); 1 when a number was put in.
int32_t Help_InsertLanguageNumber(const char* fileName, int32_t language, char* out);
