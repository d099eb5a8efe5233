// The remote definition tables and their JSON lists and meta data.
#include <cmath>
#include <cstring>

#include "base/code_pages.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "base/json.h"
#include "net/abk_client.h"

// Holds the two fixed tables of remote definitions and converts between them and the JSON bodies
// of an openABK server. ABKcli_ParseVarList puts names into a table, ABKcli_BuildVarListBody turns
// the names of one kind into a request body, and ABKcli_ParseMetaData adds units, ranges and texts
// to records that a name list created before. A record with an empty name is free, and a search
// stops at the first free one, so a table must be filled without gaps.
AbkVarMeta ABK_SessionVars[ABK_SESSION_VARS];
AbkVarMeta ABK_ClientVars[ABK_CLIENT_VARS];

namespace {

// Compares up to 40 characters, terminator included, so a longer name does not match a record that
// holds only its first 39. The parsers cut names through ReadCutString before they search.
AbkVarMeta* FindByName(AbkVarMeta* table, int count, const char* name, uint32_t kind, bool anyKind) {
  if (!name || !name[0]) return nullptr;
  for (int i = 0; i < count && table[i].Name[0]; ++i)
    if ((anyKind || table[i].Kind == kind) && std::strncmp(table[i].Name, name, ABK_NAME_SIZE) == 0)
      return &table[i];
  return nullptr;
}

void ClearRecord(AbkVarMeta& r) { std::memset(&r, 0, sizeof r); }

// A string value cut to size (the cursor moves behind the whole string).
void ReadCutString(const char** cursor, char* out, int size) {
  const char* p = *cursor;
  JSON_ReadString(&p, out, size, ENC_CP1252);
  // The read may stop at the cut, so the real cursor skips the string on its own; only when that
  // fails does it take the position the read reached.
  if (!JSON_SkipString(cursor)) *cursor = p;
}

// A missing key leaves out as it was, so a meta data object without "Unit" keeps the unit already
// stored; ReadMemberFloat instead falls back to its default.
void ReadMemberString(const char* object, const char* key, char* out, int size) {
  const char* v = JSON_FindKey(object, key);
  if (v) ReadCutString(&v, out, size);
}

// A number of the server as a float: a missing, non-finite or out-of-range one
// takes the default.
float ReadMemberFloat(const char* object, const char* key, float defaultValue) {
  const char* v = JSON_FindKey(object, key);
  if (!v) return defaultValue;
  const double d = JSON_ReadFloatOrBool(v, defaultValue);
  return std::isfinite(d) && DoubleFitsFloat(d) ? float(d) : defaultValue;
}

void ReadThresholds(const char* object, float thresholds[5]) {
  const char* p = JSON_FindKey(object, "Thresholds");
  if (!p || !JSON_ExpectChar(&p, '[')) return;
  // Collected aside so that all five values change together: [1,2] gives 1,2,0,0,0, and [1,"x",3]
  // stops at the text and gives 1,0,0,0,0. Without an array the old thresholds stay.
  float read[5] = {0, 0, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    JSON_SkipSpaces(&p);
    const char* value = p;
    int type = 0;
    if (!JSON_SkipValue(&p, 0, &type) || type != JSON_NUMBER) break;
    const double d = JSON_ReadFloatOrBool(value, 0.0);
    read[i] = std::isfinite(d) && DoubleFitsFloat(d) ? float(d) : 0.0f;
    if (!JSON_ExpectChar(&p, ',')) break;
  }
  std::memcpy(thresholds, read, sizeof read);
}

}  // namespace

AbkVarMeta* ABK_FindRemoteVariable(const char* name, int) {
  return FindByName(ABK_SessionVars, ABK_SESSION_VARS, name, 0, true);
}

AbkVarMeta* ABK_FindRemoteMailbox(const char* name) {
  return FindByName(ABK_ClientVars, ABK_CLIENT_VARS, name, 0, true);
}

void ABK_ClearRemoteVarTable() { std::memset(ABK_SessionVars, 0, sizeof ABK_SessionVars); }

// The length is ignored, so text must end with a zero, which ParseResponse writes behind the
// content.
int ABKcli_ParseVarList(const char* text, int, uint32_t kind, int recordCount, AbkVarMeta* table, int flags) {
  if (!table || recordCount <= 0) return 0;
  if (flags & ABK_LIST_CLEAR) std::memset(table, 0, sizeof(AbkVarMeta) * size_t(recordCount));
  const char* p = JSON_FindKey(text, "VarList");
  if (!p || !JSON_ExpectChar(&p, '[')) return 0;
  int stored = 0;
  while (JSON_SkipSpaces(&p) == '"') {
    char name[ABK_NAME_SIZE];
    ReadCutString(&p, name, sizeof name);
    if (name[0]) {
      // The kind is part of the match: a variable and a mailbox may share a name and keep separate
      // records. A reused record counts as stored too.
      AbkVarMeta* record = (flags & ABK_LIST_REUSE) ? FindByName(table, recordCount, name, kind, false) : nullptr;
      if (!record) {
        for (int i = 0; i < recordCount && !record; ++i)
          if (!table[i].Name[0]) record = &table[i];
        if (record) ClearRecord(*record);
      }
      if (record) {
        StrCopyBounded(record->Name, name, ABK_NAME_SIZE);
        record->Kind = kind;
        if (flags & ABK_LIST_CLEAR) record->ValueType = 0;
        ++stored;
      }
    }
    if (!JSON_ExpectChar(&p, ',')) break;
  }
  return stored;
}

int ABKcli_BuildVarListBody(char* buffer, int size, uint32_t kind, int recordCount, const AbkVarMeta* table) {
  static constexpr char kHead[] = "{\"VarList\":[";
  static constexpr char kTail[] = "]}";
  constexpr int head = int(sizeof kHead) - 1, tail = int(sizeof kTail) - 1;
  if (!buffer || size <= head + tail) {
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, kHead, size_t(head));
  int used = head;
  bool complete = true, first = true;
  for (int i = 0; table && i < recordCount && table[i].Name[0]; ++i) {
    if (table[i].Kind != kind) continue;
    // A whole name or none: the escaped name is written aside first.
    char escaped[ABK_NAME_SIZE * 6 + 4];
    char* e = escaped;
    JSON_WriteString(&e, escaped + sizeof escaped, table[i].Name);
    const int length = int(e - escaped) + (first ? 0 : 1);
    // Counts the tail and the terminator too. With size 20, "ab" fits (12 + 4 + 2 = 18), but a
    // following "cd" needs 16 + 5 + 2 = 23, so the list closes after "ab" and the result is 0.
    if (used + length + tail >= size) {
      complete = false;
      break;
    }
    if (!first) buffer[used++] = ',';
    std::memcpy(buffer + used, escaped, size_t(e - escaped));
    used += int(e - escaped);
    first = false;
  }
  std::memcpy(buffer + used, kTail, size_t(tail));
  buffer[used + tail] = 0;
  return complete ? 1 : 0;
}

int ABKcli_ParseMetaData(const char* text, int, uint32_t kind, int recordCount, AbkVarMeta* table) {
  if (!table) return 0;
  const char* p = JSON_FindKey(text, "MetaData");
  if (!p || !JSON_ExpectChar(&p, '[')) return 0;
  int updated = 0;
  while (JSON_SkipSpaces(&p) == '{') {
    const char* object = p;
    // The cursor passes the whole object before its members are read, so an unknown name does not
    // stop the walk through the array.
    if (!JSON_SkipObject(&p, 0)) break;
    char name[ABK_NAME_SIZE] = "";
    ReadMemberString(object, "Name", name, sizeof name);
    if (AbkVarMeta* r = FindByName(table, recordCount, name, kind, false)) {
      ReadMemberString(object, "Unit", r->Unit, sizeof r->Unit);
      ReadMemberString(object, "Comment", r->Comment, sizeof r->Comment);
      ReadMemberString(object, "Symbol", r->Symbol, sizeof r->Symbol);
      ReadMemberString(object, "Tags", r->Tags, sizeof r->Tags);
      r->RangeMin = ReadMemberFloat(object, "RangeMin", 0.0f);
      r->RangeMax = ReadMemberFloat(object, "RangeMax", 0.0f);
      r->Offset = ReadMemberFloat(object, "Offset", 0.0f);
      r->Factor = ReadMemberFloat(object, "Factor", 1.0f);
      ReadThresholds(object, r->Thresholds);
      ++updated;
    }
    if (!JSON_ExpectChar(&p, ',')) break;
  }
  return updated;
}
