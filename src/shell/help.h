// The help launcher: topics by number or name, language-numbered help files.
#pragma once
#include <cstdint>

// Shows a help topic; non-zero when known.
int Help_ShowTopic(int topic);
// Opens the help page whose anchor equals the name; 0 when unknown.
int32_t Help_ShowTopicByName(const char* name);
// Writes the file name (at most 255 characters) with the two-digit language
// number in place of "NN" into out (256 bytes); 1 when a number was put in.
int32_t Help_InsertLanguageNumber(const char* fileName, int32_t language, char* out);
