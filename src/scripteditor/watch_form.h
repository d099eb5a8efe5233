// The watch window: expressions whose values it shows while the terminal runs.
#pragma once
#include <cstdint>

constexpr int32_t WATCH_LIST_SIZE = 32;
// Adds a watch; 0 when the list is full.
int WatchForm_AddWatch(const char* expression, const char* format);
// Shows the window and refreshes its values (flags 1: all).
void WatchForm_ShowAndUpdate(int32_t flags);

// The list the stand-in keeps.
struct WatchFormState {
  char expressions[WATCH_LIST_SIZE][81];
  int32_t count;
  int32_t shown;
};
extern WatchFormState WatchFormPh;
void WatchForm_ResetStandIn();
