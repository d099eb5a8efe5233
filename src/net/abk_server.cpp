/*
 * Translates numeric path codes into text and list types, and samples display variables into a
 * fixed pool of data lists. A list is taken from the pool, filled in by its creator and given a
 * session id above 0; from then on the cyclic sampling reads its variables, and the lookup hands
 * the stored values out again. Each list keeps its items in a union, so its type decides which
 * member may be read and how many items fit. Sampled texts live in the list's own text area and
 * are referred to by offset.
 */
#include "net/abk_server.h"

#include <cstring>

#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "net/abk_client.h"
#include "model/display_var_state.h"

AbkDaqList ABK_DaqLists[ABK_DAQ_LISTS];

namespace {

struct Segment {
  const char* text;
  uint8_t code;
};
// Searched in this order; turning a code back into text, the first row wins.
constexpr Segment kSegments[] = {
    {"/abk", 0x01},           {"/XUT", 0x02},           {"/system_information", 0x02},
    {"/variables", 0x03},     {"/events", 0x04},        {"/forms", 0x05},
    {"/client_config", 0x06}, {"/client_states", 0x07}, {"/files", 0x08},
    {"/server_info", 0x20},   {"/client_address", 0x21}, {"/client_event", 0x22},
    {"/current_time", 0x23},  {"/storage_info", 0x24},  {"/session_id", 0x25},
    {"/interface_statistic", 0x26}, {"/client_firmware", 0x27}, {"/var_list", 0x30},
    {"/mailbox_list", 0x31},  {"/var_meta", 0x32},      {"/mailbox_meta", 0x33},
    {"/var_value", 0x34},     {"/mailbox_value", 0x35}, {"/mam_values", 0x36},
    {"/daq_list", 0x37},      {"/mam_daq_list", 0x38},  {"/mailbox_daq_list", 0x39},
    {"/daq_trend", 0x3A},     {"/server_event", 0x40},  {"/client_event", 0x22},
    {"/info", 0x51},
};
static_assert(sizeof kSegments / sizeof kSegments[0] == 31, "31 segment rows");

constexpr int kDefaultCycleMs = 500;
constexpr int kMaxSampledText = 128;

// The item arrays share a union and differ in length, so itemCount has to be capped by type before
// it is used as an index limit.
int Capacity(const AbkDaqList& l) {
  switch (l.type) {
    case ABK_MAM_LIST: return ABK_MAM_ITEMS;
    case ABK_TREND_LIST: return 1;
    default: return ABK_DAQ_ITEMS;
  }
}

// One variable's value now, by its data type; texts go into the text area.
int32_t ReadVariable(AbkDaqList& l, int var, int* textFill, AbkSample* value) {
  // Clears the sample first, so that a variable without a usable value still leaves a defined 0.
  value->i = 0;
  if (var < 0 || var >= MAX_NR_OF_VARIABLES) return ABK_VALUE_NONE;
  const EEP_VarDef& d = APPL_VarDefs()[var];
  const VarVals& v = APPL_VarValues()[var];
  if (d.SDO_Data_Type >= 1 && d.SDO_Data_Type <= 7) {
    value->i = v.scaled_int;
    return ABK_VALUE_INT;
  }
  if (d.SDO_Data_Type == 8) {
    value->f = DoubleToFloatSaturated(v.scaled_double);
    return ABK_VALUE_FLOAT;
  }
  if (d.SDO_Data_Type != 9) return ABK_VALUE_NONE;
  // The text area's last byte is always a terminator, so a full area gives "".
  const int room = ABK_TEXT_AREA - 1 - *textFill;
  if (room <= 0) {
    l.textArea[ABK_TEXT_AREA - 1] = 0;
    value->textOffset = ABK_TEXT_AREA - 1;
    return ABK_VALUE_TEXT;
  }
  const char* text = APPL_GetVarText(var);
  int n = StrLenBounded(text, kMaxSampledText);
  if (n > room) n = room;
  std::memcpy(l.textArea + *textFill, text, size_t(n));
  l.textArea[*textFill + n] = 0;
  value->textOffset = *textFill;
  *textFill += n + 1;
  return ABK_VALUE_TEXT;
}

int32_t SaturatedSum(int32_t a, int32_t b) {
  // Adding in 64 bits keeps the sum itself from overflowing: 2147483647 plus 1 stays at 2147483647
  // instead of wrapping to a negative number.
  const int64_t s = int64_t(a) + b;
  return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : int32_t(s);
}

// Keeps the running sum and no average; the list's sampleCount holds the number of samples taken.
// The integer samples 5, 3 and 10 leave minimum 3, sum 18 and maximum 10.
void StoreMam(AbkMamItem& item, int32_t type, AbkSample value, bool first) {
  item.valueType = type;
  if (type == ABK_VALUE_NONE) {
    item.minimum.i = item.sum.i = item.maximum.i = 0;
  } else if (first || type == ABK_VALUE_TEXT) {
    item.minimum = item.sum = item.maximum = value;
  } else if (type == ABK_VALUE_FLOAT) {
    if (value.f < item.minimum.f) item.minimum.f = value.f;
    if (value.f > item.maximum.f) item.maximum.f = value.f;
    item.sum.f += value.f;
  } else {
    if (value.i < item.minimum.i) item.minimum.i = value.i;
    if (value.i > item.maximum.i) item.maximum.i = value.i;
    item.sum.i = SaturatedSum(item.sum.i, value.i);
  }
}

}  // namespace

// ---- path codes ----

void ABK_PathFromCode(uint32_t code, char* output, int size) {
  if (!output || size <= 0) return;
  output[0] = 0;
  // The lowest byte is the first segment: 0x300301 gives "/abk", then "/variables", then
  // "/var_list".
  for (; code != 0; code >>= 8) {
    for (const Segment& s : kSegments)
      if (s.code == (code & 0xFF)) {
        const int used = StrLenBounded(output, size);
        // The limit of 81 is 80 characters plus the terminator, or less when the rest of the
        // output is smaller.
        StrCopyBounded(output + used, s.text, (size - used < 81) ? size - used : 81);
        break;
      }
  }
}

int ABK_DaqListTypeOfPath(uint32_t code) {
  switch (code) {
    case 0x370301: return ABK_DAQ_LIST;
    case 0x380301: return ABK_MAM_LIST;
    case 0x390301: return ABK_MAILBOX_DAQ_LIST;
    case 0x3A0301: return ABK_TREND_LIST;
    default: return -1;
  }
}

// ---- data lists ----

void ABK_ServerInit() {
  std::memset(ABK_DaqLists, 0, sizeof ABK_DaqLists);
  std::memset(ABK_ClientVars, 0, sizeof ABK_ClientVars);
  ABK_ClearClient();
}

AbkDaqList* ABK_NewDaqList(uint32_t ownerKind) {
  for (AbkDaqList& l : ABK_DaqLists)
    if (l.sessionId <= 0) {
      // Clearing leaves the session id at 0, so the list is not reserved yet: until the caller
      // sets an id above 0, another call returns the same list.
      std::memset(&l, 0, sizeof l);
      l.ownerKind = ownerKind;
      return &l;
    }
  return nullptr;
}

void ABK_FreeDaqList(AbkDaqList* list) {
  // Comparing addresses means a foreign or null pointer is never written through.
  for (AbkDaqList& l : ABK_DaqLists)
    if (&l == list) l.sessionId = -1;
}

AbkDaqList* ABK_FindDaqList(int32_t sessionId, const char* name) {
  for (AbkDaqList& l : ABK_DaqLists)
    if (l.sessionId == sessionId && (!name || std::strncmp(l.name, name, sizeof l.name) == 0)) return &l;
  return nullptr;
}

void ABK_SampleDaqList(AbkDaqList* list) {
  if (!list) return;
  AbkDaqList& l = *list;
  // Stays 0 until all values are stored, so that the lookup passes over a list that is only partly
  // renewed.
  l.sampled = 0;
  if (l.type == ABK_MAM_LIST && l.mam.sampleCount < 1) l.mam.sampleCount = 0;
  int count = l.type == ABK_TREND_LIST ? 1 : (l.itemCount < Capacity(l) ? l.itemCount : Capacity(l));
  int textFill = 0;
  for (int i = 0; i < count; ++i) {
    AbkSample value;
    switch (l.type) {
      case ABK_MAM_LIST: {
        AbkMamItem& item = l.mam.items[i];
        const int32_t type = ReadVariable(l, item.var, &textFill, &value);
        StoreMam(item, type, value, l.mam.sampleCount == 0);
        break;
      }
      case ABK_TREND_LIST: {
        const int32_t type = ReadVariable(l, l.trend.var, &textFill, &value);
        // The index is wrapped before writing and not after, so it can rest at 96 between samples;
        // the next one then goes to entry 0.
        if (l.trend.ringIndex < 0 || l.trend.ringIndex >= ABK_TREND_SAMPLES) l.trend.ringIndex = 0;
        // A sample whose type differs from the trend's own is dropped without advancing the ring,
        // because the ring stores no type per entry.
        if (type != ABK_VALUE_NONE && type == l.trend.valueType) l.trend.ring[l.trend.ringIndex++] = value;
        break;
      }
      default: {
        AbkDaqItem& item = l.daq[i];
        item.valueType = ReadVariable(l, item.var, &textFill, &value);
        item.value = value;
        break;
      }
    }
  }
  // Counted after the loop, so that every item of the first pass sees 0 and starts its extremes
  // from its own value.
  if (l.type == ABK_MAM_LIST) ++l.mam.sampleCount;
  l.sampled = 1;
}

void ABK_SampleDaqLists() {
  for (AbkDaqList& l : ABK_DaqLists) {
    // Lists of a session of the server only; released ones are not sampled.
    if (l.sessionId <= 0 || l.ownerKind != 0) continue;
    const int cycle = l.cycle > 0 ? l.cycle : kDefaultCycleMs;
    if (TIM_StopwatchElapsed(&l.stopwatch) < cycle) continue;
    l.newSample = 1;
    // Restarted before hold is looked at, so a held list skips this sample and has to wait for
    // another cycle.
    TIM_StopwatchStart(&l.stopwatch);
    if (!l.hold) ABK_SampleDaqList(&l);
  }
}

// The first matching item in list order wins, even one of type ABK_VALUE_NONE, so callers must
// look at the type as well as the return value.
int ABK_LookupDaqItem(int32_t var, int32_t, int32_t ownerKind, AbkItemValue* out) {
  if (!out) return 0;
  for (AbkDaqList& l : ABK_DaqLists) {
    if (l.sampled != 1 || l.hold || l.ownerKind != uint32_t(ownerKind)) continue;
    if (l.type == ABK_TREND_LIST) continue;
    const bool mam = l.type == ABK_MAM_LIST;
    const int count = l.itemCount < Capacity(l) ? l.itemCount : Capacity(l);
    for (int i = 0; i < count; ++i) {
      const int32_t itemVar = mam ? l.mam.items[i].var : l.daq[i].var;
      if (itemVar != var) continue;
      const int32_t type = mam ? l.mam.items[i].valueType : l.daq[i].valueType;
      const AbkSample value = mam ? l.mam.items[i].minimum : l.daq[i].value;
      *out = AbkItemValue{};
      out->type = type;
      // An integer fills both number fields, so 7 also reads as 7.0; a float fills only
      // double_value and leaves int_value at 0.
      if (type == ABK_VALUE_INT) {
        out->int_value = value.i;
        out->double_value = value.i;
      } else if (type == ABK_VALUE_FLOAT) {
        out->double_value = value.f;
      } else if (type == ABK_VALUE_TEXT && value.textOffset >= 0 && value.textOffset < ABK_TEXT_AREA) {
        const char* text = l.textArea + value.textOffset;
        int n = StrLenBounded(text, ABK_TEXT_AREA - value.textOffset);
        if (n > int(sizeof out->text) - 1) n = int(sizeof out->text) - 1;
        std::memcpy(out->text, text, size_t(n));
        out->text[n] = 0;
      }
      return 1;
    }
  }
  return 0;
}
