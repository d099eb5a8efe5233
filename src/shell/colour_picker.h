// The modal picker of the 256 8-bit colour codes (BBGGGRRR).
#pragma once
#include <cstdint>

// Shows the picker with the title (null: "Select a colour (8 bit)") and index
// preselected; on OK writes the chosen index back and returns 1, else 0.
int ColourPickerSelect(const char* title, int32_t* index);

// What the picker was last asked and how it answers while no picker exists.
struct ColourPickerCalls {
  int32_t count;
  char title[96];
  int32_t index;
  int32_t answer;        // returned
  int32_t answerIndex;   // written back when answer is 1
};
extern ColourPickerCalls ColourPickerPh;
