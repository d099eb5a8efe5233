/*
 * Provides the protocol restart as an empty call.
 */
#include "runtime/ph_w14.h"

void APPL_RestartProtocols(int32_t) {}
