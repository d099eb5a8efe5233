/*
 * Reports heap block usage from the script memory's own counters; the two close calls do nothing.
 */
#include "script/ph_w02b.h"

#include <cstring>

#include "model/common_text.h"

int32_t Script_DisplayPaused = 0;

void Script_CountHeapBlocks(int* used, int* total, int* peak) {
  // Each output pointer may be null when the caller doesn't need that figure.
  if (used) *used = Script_UsedBlocks();
  if (total) *total = SCRIPT_HEAP_BLOCKS;
  if (peak) *peak = Script_PeakBlocks();
}

void ScriptFile_CloseAll() {}

void Inet_CloseAllSockets() {}
