// Stand-in for the DAQ sampler's channel search.
#pragma once

// The first of the 8 DAQ channels whose source is 0, -1 when all are taken.
int Daq_FindFreeChannel();
