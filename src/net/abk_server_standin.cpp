/*
 * Gives the server's start-up and sampling calls empty bodies.
 */
#include "net/abk_server.h"

void ABK_ServerInit() {}
void ABK_SampleDaqLists() {}
