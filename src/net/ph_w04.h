// Stand-ins for the openABK client that the variable update cycle polls.
#pragma once
#include <cstdint>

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
