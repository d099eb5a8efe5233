/*
 * Reads a CANopen EDS or DCF text file into an EdsDocument and writes such a document back as
 * text. The reader goes line by line: a header picks the section, and key lines fill the key
 * tables, the comments or one pending object, which joins the entry list once its section has
 * ended. Raw values pass through EdsParseValue on the way in and EdsFormatValue on the way out.
 * doc->dcf and doc->nodeId must be set before reading, because they decide whether ParameterValue
 * keys count and how node-relative values resolve. The writer builds the whole text in memory,
 * then replaces the target in one step.
 */
#include "canopen/eds_dcf.h"

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/string_format.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

// A row's position is also its slot in the matching EdsValue array and its place in the written
// section, so a table and its value array must stay in step. The type picks how a value is parsed
// and formatted; the size limits text only, for visible strings.
const EdsKeyDef EdsFileInfoKeys[EDS_FILEINFO_KEYS] = {
    {"FileName", EDS_VISIBLE_STRING, 256},    {"FileVersion", EDS_UNSIGNED8, 1},
    {"FileRevision", EDS_UNSIGNED8, 1},       {"EDSVersion", EDS_VISIBLE_STRING, 4},
    {"Description", EDS_VISIBLE_STRING, 256}, {"CreationTime", EDS_VISIBLE_STRING, 16},
    {"CreationDate", EDS_VISIBLE_STRING, 16}, {"CreatedBy", EDS_VISIBLE_STRING, 256},
    {"ModificationTime", EDS_VISIBLE_STRING, 16}, {"ModificationDate", EDS_VISIBLE_STRING, 16},
    {"ModifiedBy", EDS_VISIBLE_STRING, 256},  {"LastEDS", EDS_VISIBLE_STRING, 256},
};
// The BaudRate rows are booleans and so print as plain decimals, while the 32-bit vendor, product
// and revision numbers print as hexadecimal.
const EdsKeyDef EdsDeviceInfoKeys[EDS_DEVICEINFO_KEYS] = {
    {"VendorName", EDS_VISIBLE_STRING, 256}, {"VendorNumber", EDS_UNSIGNED32, 4},
    {"ProductName", EDS_VISIBLE_STRING, 256}, {"ProductNumber", EDS_UNSIGNED32, 4},
    {"RevisionNumber", EDS_UNSIGNED32, 4},   {"OrderCode", EDS_VISIBLE_STRING, 256},
    {"BaudRate_10", EDS_BOOLEAN, 4},         {"BaudRate_20", EDS_BOOLEAN, 4},
    {"BaudRate_50", EDS_BOOLEAN, 4},         {"BaudRate_125", EDS_BOOLEAN, 4},
    {"BaudRate_250", EDS_BOOLEAN, 4},        {"BaudRate_500", EDS_BOOLEAN, 4},
    {"BaudRate_800", EDS_BOOLEAN, 4},        {"BaudRate_1000", EDS_BOOLEAN, 4},
    {"SimpleBootUpMaster", EDS_BOOLEAN, 1},  {"SimpleBootUpSlave", EDS_BOOLEAN, 1},
    {"Granularity", EDS_UNSIGNED8, 1},       {"DynamicChannelsSupported", EDS_UNSIGNED8, 1},
    {"GroupMessaging", EDS_UNSIGNED8, 1},    {"NrOfRXPDO", EDS_UNSIGNED8, 1},
    {"NrOfTXPDO", EDS_UNSIGNED8, 1},         {"LSS_Supported", EDS_UNSIGNED8, 1},
};
const EdsKeyDef EdsDummyKeys[EDS_DUMMY_KEYS] = {
    {"Dummy0001", EDS_BOOLEAN, 1}, {"Dummy0002", EDS_BOOLEAN, 1}, {"Dummy0003", EDS_BOOLEAN, 1},
    {"Dummy0004", EDS_BOOLEAN, 1}, {"Dummy0005", EDS_BOOLEAN, 1}, {"Dummy0006", EDS_BOOLEAN, 1},
    {"Dummy0007", EDS_BOOLEAN, 1},
};

namespace {

// Process-wide replacement for the system clock; while it is null, EdsNowUtc asks the system.
EdsUtcClock g_clock = nullptr;

// Compares byte by byte without regard to case; the uint8_t casts keep bytes above 0x7F from
// reaching tolower as negative numbers.
bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
  // At least one string has ended here, so they are equal only if both have: "Line" does not match
  // "Lines".
  return *a == *b;
}

// "key = value": the key's name and the value text; false without "=".
bool SplitKey(const char* line, std::string* key, std::string* value) {
  // The first "=" splits the line, so further ones stay in the value.
  const char* eq = std::strchr(line, '=');
  if (!eq) return false;
  const char* s = SkipBlanks(line);
  // Blanks before the "=" are trimmed off the key, while trailing blanks of the value are kept. A
  // line such as "=5" leaves an empty key and is refused.
  const char* e = eq;
  while (e > s && (e[-1] == ' ' || e[-1] == '\t')) --e;
  key->assign(s, e);
  value->assign(SkipBlanks(eq + 1));
  return !key->empty();
}

bool IsIdentChar(char c) { return std::isalnum(uint8_t(c)) || c == '_'; }

// Integer as decimal or, after 0x, hexadecimal (unsigned).
bool ParseInteger(const char* s, int32_t* out) {
  s = SkipBlanks(s);
  if (!*s) return false;
  char* end = nullptr;
  // Parsed in 64 bits and then cut to the low 32, so the full unsigned range fits the signed
  // field: 0xFFFFFFFF is stored as -1 and comes back unchanged through a uint32_t cast.
  long long v;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    v = (long long)std::strtoull(s + 2, &end, 16);
  else
    v = std::strtoll(s, &end, 10);
  if (end == s) return false;
  *out = int32_t(uint32_t(uint64_t(v)));
  return true;
}

// Whatever is not a real or a string counts as an integer, including type codes this code does not
// know.
bool IsIntegerType(uint8_t type) {
  return type != EDS_REAL32 && type != EDS_VISIBLE_STRING && type != EDS_OCTET_STRING;
}

// What the reader keeps of an object section until the next one starts.
struct Pending {
  bool open = false;
  EdsObjectEntry entry;
  // Values wait as raw text because DataType may follow DefaultValue or ParameterValue within the
  // section, and the type decides how they are parsed.
  std::string defaultText, parameterText;
  bool hasDefaultText = false, hasParameterText = false;
};

// Turns the pending texts into typed values and puts the entry into the document. Clearing open
// first makes a second call harmless, so the reader can call this at each possible end of an
// object.
void StorePending(Pending& p, EdsDocument* doc) {
  if (!p.open) return;
  p.open = false;
  EdsObjectEntry& e = p.entry;
  e.defaultValue = EdsValue{};
  e.parameterValue = EdsValue{};
  e.hasDefault = p.hasDefaultText && EdsParseValue(p.defaultText.c_str(), e.dataType, &e.defaultValue);
  e.hasParameter = p.hasParameterText && EdsParseValue(p.parameterText.c_str(), e.dataType, &e.parameterValue);
  // Without a usable parameter value the default stands in. This copy comes before the node id is
  // added, so a relative default is resolved in the copy while defaultValue itself stays relative.
  if (!e.hasParameter && e.hasDefault) {
    e.parameterValue = e.defaultValue;
    e.hasParameter = true;
  }
  // The parameter value is absolute: a value relative to the node gets the
  // node id of the run added.
  if (e.parameterValue.flags & EDS_VALUE_RELATIVE) {
    // With node id 5, "$NODEID+0x180" becomes 0x185. The flag is cleared so the writer does not
    // put $NODEID in front of the sum, and the unsigned addition wraps instead of overflowing.
    e.parameterValue.flags &= ~EDS_VALUE_RELATIVE;
    e.parameterValue.integer = int32_t(uint32_t(e.parameterValue.integer) + uint32_t(doc->nodeId));
  }
  // A repeated index and subindex overwrites the earlier entry in its old position, so the list
  // holds no duplicates from reading and its order stays that of first appearance.
  if (EdsObjectEntry* same = EdsFindEntry(doc, e.index, e.subindex)) {
    *same = e;
  } else if (doc->count < EDS_MAX_ENTRIES) {
    doc->entries[doc->count++] = e;
  } else {
    // A full list does not stop the reading; further new entries are only counted, while repeats
    // of stored ones still replace them.
    ++doc->dropped;
  }
}

// Starts from a fresh Pending so that no text or flag of the previous object leaks into this one.
// VAR and 'h' hold unless ObjectType or DataType says otherwise.
void StartEntry(Pending& p, uint16_t index, int32_t subindex) {
  p = Pending{};
  p.open = true;
  p.entry.index = index;
  p.entry.subindex = subindex;
  p.entry.objectType = EDS_OBJ_VAR;
  p.entry.displayFormat = 'h';
}

// "[index]" or "[indexsubsub]" (hexadecimal).
bool ParseObjectHeader(const char* line, uint16_t* index, int32_t* subindex) {
  // "[1018]" gives index 0x1018 and subindex -1, meaning the object itself; "[1018sub1]" gives
  // subindex 1. The number ends at the "s", which is no hexadecimal digit.
  const char* s = SkipBlanks(line);
  if (*s != '[') return false;
  char* end = nullptr;
  unsigned long idx = std::strtoul(s + 1, &end, 16);
  if (end == s + 1 || idx > 0xFFFF) return false;
  int32_t sub = -1;
  if ((end[0] == 's' || end[0] == 'S') && (end[1] == 'u' || end[1] == 'U') && (end[2] == 'b' || end[2] == 'B')) {
    const char* t = end + 3;
    unsigned long sv = std::strtoul(t, &end, 16);
    if (end == t || sv > 0xFF) return false;
    sub = int32_t(sv);
  }
  // The bracket must follow the number directly. This rejects names that merely begin with
  // hexadecimal digits, such as "[DeviceInfo]", where parsing stops after "De". The outputs are
  // written only on success.
  if (*end != ']') return false;
  *index = uint16_t(idx);
  *subindex = sub;
  return true;
}

// Finds the slot by key name and fills it according to the table's type. Unknown keys are ignored,
// and a known slot is reset first so nothing of an older value remains.
void StoreKeyValue(EdsValue* values, const EdsKeyDef* keys, int count, const std::string& key, const std::string& v) {
  int k = EdsKeyIndex(keys, count, key.c_str());
  if (k < 0) return;
  EdsValue& out = values[k];
  out = EdsValue{};
  out.dataType = keys[k].type;
  if (keys[k].type == EDS_VISIBLE_STRING) {
    // The copy limit is the smaller of the key's own size and the text buffer, with 1 as the
    // least, so a zero size in a table cannot yield a zero limit.
    size_t room = keys[k].size > 0 ? keys[k].size : 1;
    StrCopyBounded(out.text, v.c_str(), room < sizeof out.text ? room : sizeof out.text);
    out.textLength = int32_t(std::strlen(out.text));
  } else if (keys[k].type == EDS_REAL32) {
    out.real = std::strtod(v.c_str(), nullptr);
  } else {
    ParseInteger(v.c_str(), &out.integer);
  }
}

// Handles one key line of the open object. Text keys are matched first; the remaining keys are
// numeric, and one whose value does not parse leaves the field as it was.
void ObjectKey(Pending& p, const std::string& key, const std::string& v, bool dcf) {
  EdsObjectEntry& e = p.entry;
  int32_t n = 0;
  const char* k = key.c_str();
  if (EqualNoCase(k, "ParameterName")) StrCopyBounded(e.parameterName, v.c_str(), sizeof e.parameterName);
  else if (EqualNoCase(k, "Denotation")) StrCopyBounded(e.denotation, v.c_str(), sizeof e.denotation);
  else if (EqualNoCase(k, "AccessType")) e.access = EdsAccessCode(v.c_str());
  else if (EqualNoCase(k, "DefaultValue")) p.defaultText = v, p.hasDefaultText = true;
  else if (EqualNoCase(k, "ParameterValue")) {
    // For an EDS the key is recognised but dropped, so the parameter value then comes from the
    // default in StorePending.
    if (dcf) p.parameterText = v, p.hasParameterText = true;
  } else if (ParseInteger(v.c_str(), &n)) {
    if (EqualNoCase(k, "ObjectType")) e.objectType = uint8_t(n);
    else if (EqualNoCase(k, "SubNumber")) e.subNumber = uint8_t(n);
    else if (EqualNoCase(k, "DataType")) {
      e.dataType = uint8_t(n);
      // The display format follows the data type: 'd' for reals, 'a' for strings, 'h' for the
      // rest.
      e.displayFormat = n == EDS_REAL32 ? 'd' : n == EDS_VISIBLE_STRING ? 'a' : 'h';
    } else if (EqualNoCase(k, "LowLimit")) e.lowLimit = n;
    else if (EqualNoCase(k, "HighLimit")) e.highLimit = n;
    else if (EqualNoCase(k, "PDOMapping")) e.pdoMapping = n;
    else if (EqualNoCase(k, "ObjFlags")) e.objFlags = uint32_t(n);
  }
}

enum Section { kNone, kFileInfo, kDeviceInfo, kDummyUsage, kComments, kObjects };

// The named section a line selects, or -1.
int NamedSection(const char* line) {
  static const struct {
    const char* name;
    Section section;
  } kNames[] = {{"[FileInfo]", kFileInfo},          {"[DeviceInfo]", kDeviceInfo},
                {"[DummyUsage]", kDummyUsage},      {"[Comments]", kComments},
                {"[MandatoryObjects]", kObjects},   {"[OptionalObjects]", kObjects},
                {"[ManufacturerObjects]", kObjects}};
  // The names include both brackets, so a longer section name that starts the same way does not
  // match. All three object lists share one section, since an entry's category is worked out again
  // from its index when writing.
  const char* s = SkipBlanks(line);
  for (const auto& n : kNames) {
    size_t len = std::strlen(n.name);
    if (strncasecmp(s, n.name, len) == 0 && !IsIdentChar(s[len])) return n.section;
  }
  return -1;
}

// File writer helpers: section headers and key lines with CR LF, gathered in
// memory. A value keeps no control character: a CR or LF inside it would
// start a line of its own for a reader.
struct Out {
  std::string text;
  void Section(const char* name) { text += StrFormat("\r\n[%s]\r\n", name); }
  void Text(const char* key, const char* v) {
    text += key;
    text += '=';
    // The unsigned cast keeps bytes from 0x80 up, which would compare as negative where char is
    // signed.
    for (const char* p = v; *p; ++p)
      if (uint8_t(*p) >= 0x20 && *p != 0x7F) text += *p;
    text += "\r\n";
  }
  void Dec(const char* key, long v) { text += StrFormat("%s=%ld\r\n", key, v); }
  void Hex(const char* key, unsigned long v) { text += StrFormat("%s=0x%lX\r\n", key, v); }
  void Hex4(const char* key, unsigned long v) { text += StrFormat("%s=0x%04lX\r\n", key, v); }
};

// Writes the rows in table order; skip names one key to leave out, or is null.
void WriteKeyTable(Out& o, const EdsValue* values, const EdsKeyDef* keys, int count, const char* skip) {
  for (int k = 0; k < count; ++k) {
    if (skip && std::strcmp(keys[k].name, skip) == 0) continue;
    EdsValue v = values[k];
    // The table's type is set on a copy, so formatting does not depend on the slot having been
    // filled before.
    v.dataType = keys[k].type;
    char text[300];
    EdsFormatValue(v, text, sizeof text);
    o.Text(keys[k].name, text);
  }
}

const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return base;
}

// Picks the object list by index: 0x1018 is mandatory (0), 0x1005 and 0x6000 are optional (1),
// 0x2000 is manufacturer specific (2). An index below 0x1000 gives -1 and lands in no list.
int Category(uint16_t index) {
  if (index == 0x1000 || index == 0x1001 || index == 0x1018) return 0;
  if ((index >= 0x1000 && index <= 0x1FFF) || index >= 0x6000) return 1;
  if (index >= 0x2000 && index <= 0x5FFF) return 2;
  return -1;
}

// Writes one object section. Its name mirrors what ParseObjectHeader accepts, for example "1018"
// for the object and "1018sub1" for a subindex.
void WriteEntry(Out& o, EdsDocument* doc, const EdsObjectEntry& e) {
  char name[32];
  if (e.subindex < 0) std::snprintf(name, sizeof name, "%lX", (unsigned long)e.index);
  else std::snprintf(name, sizeof name, "%lXsub%lX", (unsigned long)e.index, (unsigned long)e.subindex);
  o.Section(name);
  o.Text("ParameterName", e.parameterName);
  // ObjectType is left out only for a plain VAR subindex whose parent is absent or is neither an
  // array nor a record.
  const EdsObjectEntry* parent = e.subindex >= 0 ? EdsFindEntry(doc, e.index, -1) : nullptr;
  bool parentComposite = parent && (parent->objectType == EDS_OBJ_ARRAY || parent->objectType == EDS_OBJ_RECORD);
  if (e.subindex < 0 || e.objectType != EDS_OBJ_VAR || parentComposite) o.Hex("ObjectType", e.objectType);
  if (e.subindex < 0 && e.subNumber != 0) o.Dec("SubNumber", e.subNumber);
  // An object with subindexes is only a container: its data type, access and values are in the
  // subindex sections, so they are skipped here.
  bool carriesData = e.subindex >= 0 || e.subNumber == 0;
  if (carriesData) {
    o.Hex4("DataType", e.dataType);
    o.Text("AccessType", EdsAccessText(e.access));
    char text[300];
    if (e.hasDefault) {
      EdsValue v = e.defaultValue;
      v.dataType = e.dataType;
      EdsFormatValue(v, text, sizeof text);
      if (text[0]) o.Text("DefaultValue", text);
    }
    o.Dec("PDOMapping", e.pdoMapping);
    // Unsigned limits are printed as hexadecimal through uint32_t, so a stored -1 appears as
    // 0xFFFFFFFF. A limit of 0 counts as not set and is not written.
    bool unsignedType = e.dataType == EDS_UNSIGNED8 || e.dataType == EDS_UNSIGNED16 || e.dataType == EDS_UNSIGNED32;
    if (e.lowLimit != 0) unsignedType ? o.Hex("LowLimit", uint32_t(e.lowLimit)) : o.Dec("LowLimit", e.lowLimit);
    if (e.highLimit != 0) unsignedType ? o.Hex("HighLimit", uint32_t(e.highLimit)) : o.Dec("HighLimit", e.highLimit);
    // The configured value and the denotation belong to a DCF only; an EDS stops at the defaults
    // and limits.
    if (doc->dcf) {
      if (e.hasParameter) {
        EdsValue v = e.parameterValue;
        v.dataType = e.dataType;
        EdsFormatValue(v, text, sizeof text);
        if (text[0]) o.Text("ParameterValue", text);
      }
      if (e.denotation[0]) o.Text("Denotation", e.denotation);
    }
  }
  if (e.objFlags != 0) o.Hex("ObjFlags", e.objFlags);
}

}  // namespace

int EdsKeyIndex(const EdsKeyDef* keys, int count, const char* name) {
  for (int k = 0; k < count; ++k)
    if (EqualNoCase(keys[k].name, name)) return k;
  return -1;
}

// Goes through the same path as a key read from a file, so the text is parsed by the key's type
// and an unknown name does nothing.
void EdsSetKeyText(EdsValue* values, const EdsKeyDef* keys, int count, const char* name, const char* text) {
  StoreKeyValue(values, keys, count, name, text);
}

void EdsSetKeyInt(EdsValue* values, const EdsKeyDef* keys, int count, const char* name, int32_t value) {
  int k = EdsKeyIndex(keys, count, name);
  if (k < 0) return;
  values[k] = EdsValue{};
  values[k].dataType = keys[k].type;
  values[k].integer = value;
}

// Blanks around the text are ignored, and an unknown or empty text counts as "rw" (3).
uint8_t EdsAccessCode(const char* text) {
  static const struct {
    const char* text;
    uint8_t code;
  } kCodes[] = {{"ro", 1}, {"wo", 2}, {"rw", 3}, {"rwr", 65}, {"rww", 66}, {"const", 5}};
  std::string t = SkipBlanks(text);
  while (!t.empty() && std::isspace(uint8_t(t.back()))) t.pop_back();
  for (const auto& c : kCodes)
    if (EqualNoCase(t.c_str(), c.text)) return c.code;
  return 3;
}

const char* EdsAccessText(uint8_t code) {
  // The mask keeps the bits 0x01, 0x02, 0x04 and 0x40 and ignores others. Code 5 matches no case
  // and reaches the default, where bit 0x04 makes it "const"; both 66 and 67 read as "rww".
  switch (code & 0x47) {
    case 1: return "ro";
    case 2: return "wo";
    case 3: return "rw";
    case 65: return "rwr";
    case 66:
    case 67: return "rww";
    default: return (code & 0x04) ? "const" : "";
  }
}

// Formats by v.dataType, so callers set that field first. For a size above 0 the result is
// terminated, and it starts empty.
void EdsFormatValue(const EdsValue& v, char* out, size_t size) {
  if (size == 0) return;
  out[0] = 0;
  const char* rel = (v.flags & EDS_VALUE_RELATIVE) ? "$NODEID+" : "";
  switch (v.dataType) {
    case EDS_UNSIGNED8:
      // Small values stay decimal: 9 prints as "9" and 10 as "0xA". A negative value prints as its
      // 32-bit pattern.
      if (v.integer >= 0 && v.integer <= 9) std::snprintf(out, size, "%s%ld", rel, long(v.integer));
      else std::snprintf(out, size, "%s0x%lX", rel, (unsigned long)uint32_t(v.integer));
      break;
    case EDS_UNSIGNED16:
    case EDS_UNSIGNED32: std::snprintf(out, size, "%s0x%lX", rel, (unsigned long)uint32_t(v.integer)); break;
    case EDS_REAL32: std::snprintf(out, size, "%lf", v.real); break;
    case EDS_VISIBLE_STRING: StrCopyBounded(out, v.text, size < 256 ? size : 256); break;
    case EDS_OCTET_STRING: {
      // Copied by length rather than as a C string, with at most 239 bytes and one byte of the
      // buffer kept for the terminator.
      int n = v.textLength < 1 ? 0 : v.textLength > 239 ? 239 : v.textLength;
      size_t m = size_t(n) < size - 1 ? size_t(n) : size - 1;
      std::memcpy(out, v.text, m);
      out[m] = 0;
      break;
    }
    default: std::snprintf(out, size, "%ld", long(v.integer)); break;
  }
}

// Returns false when an integer or real has no text or an integer has no digits. An empty string
// value is valid; WriteEntry later omits it because its formatted text is empty.
bool EdsParseValue(const char* text, uint8_t dataType, EdsValue* value) {
  *value = EdsValue{};
  value->dataType = dataType;
  const char* s = SkipBlanks(text);
  // For integer types "$NODEID+0x180" gives the relative flag and the offset 0x180, and "$NODEID"
  // alone the offset 0. String types keep the same characters as literal text.
  if (IsIntegerType(dataType) && strncasecmp(s, "$NODEID", 7) == 0) {
    value->flags |= EDS_VALUE_RELATIVE;
    s = SkipBlanks(s + 7);
    if (*s == '+') s = SkipBlanks(s + 1);
    if (!*s) return true;  // the node id alone
  }
  if (dataType == EDS_REAL32) {
    if (!*s) return false;
    value->real = std::strtod(s, nullptr);
    return true;
  }
  if (dataType == EDS_VISIBLE_STRING || dataType == EDS_OCTET_STRING) {
    StrCopyBounded(value->text, s, sizeof value->text);
    value->textLength = int32_t(std::strlen(value->text));
    return true;
  }
  return ParseInteger(s, &value->integer);
}

// A linear search for the exact pair, where subindex -1 means the object itself. The result points
// into the document, so writing through it changes the entry.
EdsObjectEntry* EdsFindEntry(EdsDocument* doc, uint16_t index, int32_t subindex) {
  for (int i = 0; i < doc->count; ++i)
    if (doc->entries[i].index == index && doc->entries[i].subindex == subindex) return &doc->entries[i];
  return nullptr;
}

// Adds to whatever the document already holds and returns its total entry count, or 0 when the
// file cannot be opened.
int EdsReadTemplate(const char* path, EdsDocument* doc) {
  FILE* f = OpenRegularFileStream(path);
  if (!f) {
    LogOpenError(path, errno);
    return 0;
  }
  Pending p;
  Section section = kNone;
  // Much larger than the 255 characters kept, so the tail of an overlong line is consumed along
  // with it and not taken for a line of its own.
  char buf[4096];
  std::string key, value;
  while (std::fgets(buf, sizeof buf, f)) {
    buf[255] = 0;  // lines of at most 255 characters
    size_t n = std::strlen(buf);
    while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\r')) buf[--n] = 0;
    int named = NamedSection(buf);
    if (named >= 0) {
      section = Section(named);
      // A new object list ends the object before it. Any other section leaves the object pending,
      // and the next object header or the end of the file stores it.
      if (section == kObjects) StorePending(p, doc);
      continue;
    }
    uint16_t index;
    int32_t sub;
    if (section == kObjects && ParseObjectHeader(buf, &index, &sub)) {
      // The previous object must be stored first, because StartEntry wipes the pending state.
      StorePending(p, doc);
      StartEntry(p, index, sub);
      continue;
    }
    if (!SplitKey(buf, &key, &value)) continue;
    switch (section) {
      case kFileInfo: StoreKeyValue(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, key, value); break;
      case kDeviceInfo: StoreKeyValue(doc->deviceInfo, EdsDeviceInfoKeys, EDS_DEVICEINFO_KEYS, key, value); break;
      case kDummyUsage: StoreKeyValue(doc->dummyUsage, EdsDummyKeys, EDS_DUMMY_KEYS, key, value); break;
      case kComments: {
        int32_t v = 0;
        if (EqualNoCase(key.c_str(), "Lines")) {
          // The count is limited to 0 to 100. Comment texts numbered above the count known so far
          // are skipped, so "Lines" has to come before them.
          if (ParseInteger(value.c_str(), &v)) doc->commentLines = v < 0 ? 0 : v > 100 ? 100 : v;
        } else if (strncasecmp(key.c_str(), "Line", 4) == 0 && std::isdigit(uint8_t(key[4]))) {
          int32_t line = std::atoi(key.c_str() + 4);
          if (line >= 1 && line <= doc->commentLines && line <= EDS_MAX_COMMENT_LINES)
            StrCopyBounded(doc->comments[line - 1], value.c_str(), sizeof doc->comments[0]);
        }
        break;
      }
      case kObjects:
        if (p.open) ObjectKey(p, key, value, doc->dcf);
        break;
      default: break;
    }
  }
  std::fclose(f);
  // No header follows the last object, so it is stored here.
  StorePending(p, doc);
  return doc->count;
}

// Stamps the file name, EDS version and modification time into doc before writing, so the caller's
// document changes too. The creation date and time are left as they are. The result is that of the
// final file replacement.
int EdsWriteFile(const char* path, EdsDocument* doc) {
  Out o;
  o.text = doc->dcf ? "; CANopen DCF (device configuration file) created by QZ's DCF CREATOR.\r\n"
                    : "; CANopen EDS (electronic datasheet) created by QZ's DCF CREATOR.\r\n";
  struct tm now;
  EdsNowUtc(&now);
  char date[32], time[32];
  EdsFormatDate(now, date, sizeof date);
  EdsFormatTime(now, time, sizeof time);
  EdsSetKeyText(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, "FileName", BaseName(path));
  EdsSetKeyText(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, "EDSVersion", "4.0");
  EdsSetKeyText(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, "ModificationTime", time);
  EdsSetKeyText(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, "ModificationDate", date);
  o.Section("FileInfo");
  // LastEDS is left out of the table and, in a DCF, written once from the template name instead.
  WriteKeyTable(o, doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, "LastEDS");
  if (doc->dcf) o.Text("LastEDS", doc->templateName);
  o.Section("DeviceInfo");
  WriteKeyTable(o, doc->deviceInfo, EdsDeviceInfoKeys, EDS_DEVICEINFO_KEYS, nullptr);
  if (doc->dcf) o.Dec("CompactPDO", 0);
  const EdsDevCommissioning& dc = doc->devComm;
  // Needs both a DCF and the write flag. Empty names and numbers that are not positive are
  // omitted, but NetNumber and LSS_SerialNumber are written even when 0.
  if (doc->dcf && dc.write) {
    o.Section("DeviceComissioning");
    if (dc.nodeId > 0) o.Dec("NodeID", dc.nodeId);
    if (dc.nodeName[0]) o.Text("NodeName", dc.nodeName);
    if (dc.baudrate > 0) o.Dec("Baudrate", dc.baudrate);
    o.Dec("NetNumber", dc.netNumber);
    if (dc.networkName[0]) o.Text("NetworkName", dc.networkName);
    if (dc.canopenManager > 0) o.Dec("CANopenManager", dc.canopenManager);
    o.Dec("LSS_SerialNumber", long(dc.lssSerialNumber));
  }
  o.Section("DummyUsage");
  WriteKeyTable(o, doc->dummyUsage, EdsDummyKeys, EDS_DUMMY_KEYS, nullptr);
  o.Section("Comments");
  o.Dec("Lines", doc->commentLines);
  for (int i = 0; i < doc->commentLines && i < EDS_MAX_COMMENT_LINES; ++i)
    o.Text(StrFormat("Line%d", i + 1).c_str(), doc->comments[i]);
  static const char* const kCategories[3] = {"MandatoryObjects", "OptionalObjects", "ManufacturerObjects"};
  for (int c = 0; c < 3; ++c) {
    o.Section(kCategories[c]);
    // Distinct indexes of the category, in list order.
    int distinct = 0;
    // An index counts at its first appearance only, so 1018, 1018sub1 and 1018sub2 together count
    // as one object. The total precedes the list in the file, hence a separate pass before the one
    // that prints.
    for (int i = 0; i < doc->count; ++i) {
      const EdsObjectEntry& e = doc->entries[i];
      if (Category(e.index) != c) continue;
      bool seen = false;
      for (int j = 0; j < i && !seen; ++j) seen = doc->entries[j].index == e.index;
      if (!seen) ++distinct;
    }
    o.Dec("SupportedObjects", distinct);
    int number = 0;
    for (int i = 0; i < doc->count; ++i) {
      const EdsObjectEntry& e = doc->entries[i];
      if (Category(e.index) != c) continue;
      bool seen = false;
      for (int j = 0; j < i && !seen; ++j) seen = doc->entries[j].index == e.index;
      if (seen) continue;
      char key[16], v[16];
      // Keys number the indexes from 1 within each category, giving lines such as "1=0x1000".
      std::snprintf(key, sizeof key, "%d", ++number);
      std::snprintf(v, sizeof v, "0x%04lX", (unsigned long)e.index);
      o.Text(key, v);
    }
    // The sections of the category's objects and subindexes follow its index list, in document
    // order.
    for (int i = 0; i < doc->count; ++i)
      if (Category(doc->entries[i].index) == c) WriteEntry(o, doc, doc->entries[i]);
  }
  return AtomicFile_Replace(path, o.text.data(), o.text.size(), 0644, nullptr);
}

// Returns the previous clock so a caller can restore it; passing null goes back to the system
// time.
EdsUtcClock EdsSetClock(EdsUtcClock clock) {
  EdsUtcClock old = g_clock;
  g_clock = clock;
  return old;
}

void EdsNowUtc(struct tm* utc) {
  if (g_clock) {
    g_clock(utc);
    return;
  }
  time_t t = std::time(nullptr);
  gmtime_r(&t, utc);
}

void EdsFormatDate(const struct tm& utc, char* out, size_t size) {
  // tm_mon counts from 0 and tm_year from 1900, so month 0, day 5, year 124 prints as
  // "01-05-2024".
  std::snprintf(out, size, "%02d-%02d-%04d", utc.tm_mon + 1, utc.tm_mday, utc.tm_year + 1900);
}

void EdsFormatTime(const struct tm& utc, char* out, size_t size) {
  // Twelve-hour clock, where hour 0 of either half shows as 12: 00:30 gives "12:30AM", 12:30 gives
  // "12:30PM" and 13:05 gives "01:05PM".
  int h = utc.tm_hour % 12;
  std::snprintf(out, size, "%02d:%02d%s", h == 0 ? 12 : h, utc.tm_min, utc.tm_hour < 12 ? "AM" : "PM");
}

bool EdsIsDcfName(const char* path) {
  // The last dot counts, so "unit.v2.DCF" is a DCF name; a path without a dot is not.
  const char* dot = std::strrchr(path, '.');
  return dot && strncasecmp(dot, ".dcf", 4) == 0;
}
