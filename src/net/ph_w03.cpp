/*
 * Answers the runtime core's network calls without opening a socket: the polls and init calls do
 * nothing, list reads fail with a text, and the own address reads as 127.0.0.1.
 */
#include "net/ph_w03.h"

#include "model/common_text.h"
#include "runtime/interp_state.h"

void ABK_ClearRemoteVarTable() {}
void ABK_ClientReinit() {}

int ABK_ReadVariableListsFromServer(const uint8_t*, uint16_t, char* errorText, int errorSize) {
  StrCopyBounded(errorText, "openABK client not available", errorSize);
  return 0;
}

void ABK_SampleDaqLists() {}
void ABK_ServerInit() {}
void ABKcli_Poll(int32_t) {}
void CloseOpenAbkForm() {}
HttpServer* HttpSrv_ClearState() { return nullptr; }
int HttpSrv_Init(HttpServer*, const uint8_t*, uint16_t, uint32_t) { return 0; }
void HttpSrv_Poll() {}
uint8_t NET_GetOwnIpAddress(int index) { return index == 0 ? 127 : index == 3 ? 1 : 0; }

bool NET_IsAddressSet(const uint8_t* bytes, int count) {
  if (!bytes || count <= 0) return false;
  bool allFF = true, allZero = true;
  for (int i = 0; i < count; ++i) {
    allFF = allFF && bytes[i] == 0xFF;
    allZero = allZero && bytes[i] == 0;
  }
  return !allFF && !allZero;
}

void ShowOpenAbkForm(int) {}
void UDP_InitChannels() {}

int32_t UDP_InterpretCommand(uint8_t) {
  return Interp_IntResult(0);
}

void UDP_Poll() {}
