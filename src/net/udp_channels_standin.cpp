/*
 * Does no networking: the udp component yields 0, the own address reads 127.0.0.1.
 */
#include "net/udp_channels.h"

#include "runtime/interp_state.h"

void UDP_InitChannels() {}
void UDP_Poll() {}
int32_t UDP_InterpretCommand(uint8_t) { return Interp_IntResult(0); }
uint8_t NET_GetOwnIpAddress(int index) { return index == 0 ? 127 : index == 3 ? 1 : 0; }
