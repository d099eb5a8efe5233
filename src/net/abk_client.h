// The openABK client: remote variable tables, data-list items and its window.
#pragma once
#include <cstdint>

void ABK_ClearRemoteVarTable();
void ABK_ClientReinit();
int ABK_ReadVariableListsFromServer(const uint8_t address[4], uint16_t port, char* errorText, int errorSize);
void ABKcli_Poll(int32_t client);
void ShowOpenAbkForm(int page);
void CloseOpenAbkForm();

// An item value of an openABK data list: type 1 integer, 2 float, 3 text, 10 double.
struct AbkItemValue {
  int32_t type;
  int32_t int_value;
  double double_value;  // float and double items
  char text[129];
};
int ABK_LookupDaqItem(int32_t itemId, int32_t unused, int32_t session, AbkItemValue* out);
// Items the stand-in lists hold (tests fill them); id -1 = unused.
struct AbkStubItem {
  int32_t id;
  AbkItemValue value;
};
extern AbkStubItem AbkStubItems[4];
