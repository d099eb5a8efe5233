// Placeholder: what the display interpreter needs of the script language's
// data-acquisition functions until they exist.
#pragma once
#include <cstdint>

int32_t Daq_ParseChannelArg(uint8_t flags);
