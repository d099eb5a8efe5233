/*
 * Both calls do nothing, so no socket is opened or closed.
 */
#include "script/inet.h"

void Inet_Init() {}
void Inet_CloseAllSockets() {}
