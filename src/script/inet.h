// The script's socket library.
#pragma once

void Inet_Init();
void Inet_CloseAllSockets();
