/*
 * Provides the two transfer state words, both zero at start.
 */
#include "transfer/ph_w02b.h"

int32_t TransferStateWords[2] = {0, 0};
