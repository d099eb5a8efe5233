/*
 * Answers the openABK client's calls without a network: polling, the form and the table clearing
 * do nothing, reading lists reports failure, and item lookups are served from a four-entry table
 * in memory.
 */
#include "net/abk_client.h"

#include "model/common_text.h"

AbkStubItem AbkStubItems[4] = {{-1, {}}, {-1, {}}, {-1, {}}, {-1, {}}};

void ABK_ClearRemoteVarTable() {}
void ABK_ClientReinit() {}

int ABK_ReadVariableListsFromServer(const uint8_t*, uint16_t, char* errorText, int errorSize) {
  StrCopyBounded(errorText, "openABK client not available", errorSize);
  return 0;
}

void ABKcli_Poll(int32_t) {}
void ShowOpenAbkForm(int) {}
void CloseOpenAbkForm() {}

int ABK_LookupDaqItem(int32_t itemId, int32_t, int32_t, AbkItemValue* out) {
  for (const AbkStubItem& i : AbkStubItems)
    if (i.id == itemId) {
      *out = i.value;
      return 1;
    }
  return 0;
}
