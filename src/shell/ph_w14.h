// Stand-in for the help launcher as far as the tool's dialogs need it.
#pragma once
#include <cstdint>

// Opens the help topic with that number; returns 0 (no help table yet).
int32_t Help_ShowTopic(int32_t topic);
// The last topic asked for (tests read it).
extern int32_t Help_LastTopic;
// Opens the help page whose anchor equals the name; 0 (no help table yet).
int32_t Help_ShowTopicByName(const char* name);
// Writes the file name (at most 255 characters) with the two-digit language
// number in place of "NN" into out (256 bytes); 1 when a number was put in.
int32_t Help_InsertLanguageNumber(const char* fileName, int32_t language, char* out);
