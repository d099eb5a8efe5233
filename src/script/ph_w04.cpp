/*
 * Finds the lowest free channel without reserving it, so repeated calls return the same index
 * until its source is set.
 */
#include "script/ph_w04.h"

#include "runtime/display_vars.h"

int Daq_FindFreeChannel() {
  for (int i = 0; i < DAQ_CHANNELS; i++)
    if (DaqChannelSource[i] == 0) return i;
  return -1;
}
