// The simulated terminal's web server.
#pragma once
#include <cstdint>

struct HttpServer;

HttpServer* HttpSrv_ClearState();
int HttpSrv_Init(HttpServer* server, const uint8_t address[4], uint16_t port, uint32_t bufferSize);
void HttpSrv_Poll();
