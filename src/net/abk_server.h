// The openABK server's tables in the simulated terminal: the path codes of the
// segment table, four data lists that sample display variables at a fixed
// cycle, and the lookup through which the variable update cycle reads sampled
// values. Serving openABK requests is not built: no list owned by a server is
// ever created, so the sampling finds nothing unless a test creates one.
#pragma once
#include <cstdint>

// ---- path codes ----
// A path of up to four segments, one byte per segment, the first in the lowest byte.
enum : uint32_t {
  ABK_PATH_VAR_LIST = 0x300301,      // /abk/variables/var_list
  ABK_PATH_MAILBOX_LIST = 0x310301,  // /abk/variables/mailbox_list
  ABK_PATH_VAR_META = 0x320301,      // /abk/variables/var_meta
  ABK_PATH_MAILBOX_META = 0x330301,  // /abk/variables/mailbox_meta
};
// The segment texts of the code's bytes from the lowest up, until the rest of
// the code is 0, each at most 80 characters; a byte without a segment adds
// nothing. output (size bytes) always ends with a terminator.
void ABK_PathFromCode(uint32_t code, char* output, int size);
// The data-list type of a path code (0..3), -1 for any other code.
int ABK_DaqListTypeOfPath(uint32_t code);

// ---- data lists ----
constexpr int ABK_DAQ_LISTS = 4;
constexpr int ABK_DAQ_ITEMS = 32;     // DAQ and mailbox DAQ lists
constexpr int ABK_MAM_ITEMS = 19;     // minimum, average, maximum lists
constexpr int ABK_TREND_SAMPLES = 96;
constexpr int ABK_TEXT_AREA = 4094;

enum : int32_t { ABK_DAQ_LIST = 0, ABK_MAM_LIST = 1, ABK_MAILBOX_DAQ_LIST = 2, ABK_TREND_LIST = 3 };
// Value types of sampled items: none, int32, float32, text (an offset into the
// list's text area).
enum : int32_t { ABK_VALUE_NONE = 0, ABK_VALUE_INT = 1, ABK_VALUE_FLOAT = 2, ABK_VALUE_TEXT = 3 };

union AbkSample {
  int32_t i;
  float f;
  int32_t textOffset;
};

struct AbkDaqItem {
  int32_t var;
  int32_t valueType;
  AbkSample value;
};
struct AbkMamItem {
  int32_t var;
  int32_t valueType;
  AbkSample minimum, sum, maximum;
};

struct AbkDaqList {
  int32_t sessionId;   // 0 free, -1 released, 1..4 the owning session
  char name[44];       // 40 characters at most
  int32_t type;        // ABK_DAQ_LIST ...
  int32_t cycle;       // milliseconds; 500 when 0 or less
  int32_t stopwatch;
  int32_t newSample;   // a cycle elapsed since the last reader cleared it
  int32_t itemCount;
  int32_t sampled;     // 1 after the first complete sample
  uint32_t ownerKind;  // 0 a list of the server, 1 the client's own list
  int32_t hold;        // a reader copies the list: sampling and lookup leave it alone
  union {
    AbkDaqItem daq[ABK_DAQ_ITEMS];
    struct {
      int32_t sampleCount;
      AbkMamItem items[ABK_MAM_ITEMS];
    } mam;
    struct {
      int32_t var;
      int32_t valueType;
      int32_t ringIndex;
      AbkSample ring[ABK_TREND_SAMPLES];
    } trend;
  };
  char textArea[ABK_TEXT_AREA];
};

extern AbkDaqList ABK_DaqLists[ABK_DAQ_LISTS];

// An item value handed to the variable update cycle: type 1 integer, 2 float,
// 3 text (copied), 10 double.
struct AbkItemValue {
  int32_t type;
  int32_t int_value;
  double double_value;
  char text[129];
};

// Terminal start: clears the data lists, the client's remote table and the client.
void ABK_ServerInit();
// The first list whose session id is 0 or less, cleared, with the owner kind; null when none.
AbkDaqList* ABK_NewDaqList(uint32_t ownerKind);
// Releases one of the four lists (session id -1); other pointers are ignored.
void ABK_FreeDaqList(AbkDaqList* list);
// The first list of the session with that exact name (null: any name).
AbkDaqList* ABK_FindDaqList(int32_t sessionId, const char* name);
// Once per main-loop pass: samples every list of the server whose cycle elapsed.
void ABK_SampleDaqLists();
// Takes one sample of the list now.
void ABK_SampleDaqList(AbkDaqList* list);
// 1 and out filled when a sampled list of that owner kind holds an item of the
// variable (a MAM list gives its minimum); trend lists never match.
int ABK_LookupDaqItem(int32_t var, int32_t unused, int32_t ownerKind, AbkItemValue* out);
