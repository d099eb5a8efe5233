// The display interpreter's UDP channels and the own address.
#pragma once
#include <cstdint>

void UDP_InitChannels();
void UDP_Poll();
int32_t UDP_InterpretCommand(uint8_t flags);
// Byte index (0..3) of the own IPv4 address.
uint8_t NET_GetOwnIpAddress(int index);
