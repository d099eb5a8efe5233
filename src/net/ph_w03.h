// Placeholder: the network services of the simulated terminal that the runtime
// core uses, with the least behaviour until their own modules exist.
#pragma once
#include <cstdint>

struct HttpServer;

void ABK_ClearRemoteVarTable();
void ABK_ClientReinit();
int ABK_ReadVariableListsFromServer(const uint8_t address[4], uint16_t port, char* errorText, int errorSize);
void ABK_SampleDaqLists();
void ABK_ServerInit();
void ABKcli_Poll(int32_t client);
void CloseOpenAbkForm();
HttpServer* HttpSrv_ClearState();
int HttpSrv_Init(HttpServer* server, const uint8_t address[4], uint16_t port, uint32_t bufferSize);
void HttpSrv_Poll();
uint8_t NET_GetOwnIpAddress(int index);
bool NET_IsAddressSet(const uint8_t* bytes, int count);
void ShowOpenAbkForm(int page);
void UDP_InitChannels();
int32_t UDP_InterpretCommand(uint8_t flags);
void UDP_Poll();
