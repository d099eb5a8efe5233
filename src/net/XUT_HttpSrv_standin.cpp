/*
 * Clearing yields a null server, initialisation returns 0, and polling does nothing.
 */
#include "net/XUT_HttpSrv.h"

HttpServer* HttpSrv_ClearState() { return nullptr; }
int HttpSrv_Init(HttpServer*, const uint8_t*, uint16_t, uint32_t) { return 0; }
void HttpSrv_Poll() {}
