// Stand-in for the transfer state that the tool module resets before the
// transfer code exists.
#pragma once
#include <cstdint>

// Two transfer state words.
extern int32_t TransferStateWords[2];
