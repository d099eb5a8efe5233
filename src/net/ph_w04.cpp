/*
 * Looks openABK items up by id in a four-entry table; a miss leaves out untouched.
 */
#include "net/ph_w04.h"

AbkStubItem AbkStubItems[4] = {{-1, {}}, {-1, {}}, {-1, {}}, {-1, {}}};

int ABK_LookupDaqItem(int32_t itemId, int32_t, int32_t, AbkItemValue* out) {
  for (const AbkStubItem& i : AbkStubItems)
    if (i.id == itemId) {
      *out = i.value;
      return 1;
    }
  return 0;
}
