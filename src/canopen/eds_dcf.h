// Electronic datasheets (EDS) and device configuration files (DCF) of the
// terminal, in the INI-like text of CiA 306: the object list read from a
// template, and the writer of either kind.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

constexpr int EDS_MAX_ENTRIES = 1024;
constexpr int EDS_MAX_COMMENT_LINES = 100;
// The template of the terminal family in the tool's EDS folder.
constexpr const char* EDS_TEMPLATE_NAME = "Korvo_Terminals_DS301V4_MonsterOD.eds";
constexpr uint32_t EDS_VALUE_RELATIVE = 0x80000000u;  // written "$NODEID+"

// CiA 301 data type codes the files use.
enum : uint8_t {
  EDS_BOOLEAN = 1,
  EDS_INTEGER8 = 2,
  EDS_INTEGER16 = 3,
  EDS_INTEGER32 = 4,
  EDS_UNSIGNED8 = 5,
  EDS_UNSIGNED16 = 6,
  EDS_UNSIGNED32 = 7,
  EDS_REAL32 = 8,
  EDS_VISIBLE_STRING = 9,
  EDS_OCTET_STRING = 10,
};
enum : uint8_t { EDS_OBJ_VAR = 7, EDS_OBJ_ARRAY = 8, EDS_OBJ_RECORD = 9 };

struct EdsValue {
  uint32_t dataType;
  double real;
  int32_t integer;
  char text[256];
  int32_t textLength;
  uint32_t flags;
};

struct EdsObjectEntry {
  uint16_t index;
  int32_t subindex;  // -1: the object itself
  uint8_t objectType;
  uint8_t dataType;
  uint8_t access;
  uint8_t subNumber;
  int32_t lowLimit, highLimit;
  int32_t pdoMapping;
  uint32_t objFlags;
  char parameterName[256];
  char denotation[256];
  EdsValue defaultValue, parameterValue;
  uint8_t displayFormat;  // 'h', 'd' (REAL32), 'a' (VISIBLE_STRING)
  bool hasDefault, hasParameter;
};

// A key of the FileInfo, DeviceInfo or DummyUsage tables.
struct EdsKeyDef {
  const char* name;
  uint8_t type;
  uint16_t size;  // text field size
};
constexpr int EDS_FILEINFO_KEYS = 12;
constexpr int EDS_DEVICEINFO_KEYS = 22;
constexpr int EDS_DUMMY_KEYS = 7;
extern const EdsKeyDef EdsFileInfoKeys[EDS_FILEINFO_KEYS];
extern const EdsKeyDef EdsDeviceInfoKeys[EDS_DEVICEINFO_KEYS];
extern const EdsKeyDef EdsDummyKeys[EDS_DUMMY_KEYS];

struct EdsDevCommissioning {
  bool write;
  int32_t nodeId;
  char nodeName[256];
  int32_t baudrate;  // kbit/s
  int32_t netNumber;
  char networkName[256];
  int32_t canopenManager;
  uint32_t lssSerialNumber;
};

// Everything a file holds. Large: allocate it on the heap.
struct EdsDocument {
  bool dcf;             // the reader takes ParameterValue, the writer writes the DCF parts
  int32_t nodeId;       // a DCF's relative template values get it added
  EdsValue fileInfo[EDS_FILEINFO_KEYS];
  EdsValue deviceInfo[EDS_DEVICEINFO_KEYS];
  EdsValue dummyUsage[EDS_DUMMY_KEYS];
  int32_t commentLines;
  char comments[EDS_MAX_COMMENT_LINES][256];
  EdsDevCommissioning devComm;
  char templateName[256];  // LastEDS of a DCF
  int32_t count;
  int32_t dropped;  // template entries beyond EDS_MAX_ENTRIES
  EdsObjectEntry entries[EDS_MAX_ENTRIES];
};

// Index of a key in one of the tables, -1 when not there.
int EdsKeyIndex(const EdsKeyDef* keys, int count, const char* name);
void EdsSetKeyText(EdsValue* values, const EdsKeyDef* keys, int count, const char* name, const char* text);
void EdsSetKeyInt(EdsValue* values, const EdsKeyDef* keys, int count, const char* name, int32_t value);

// Access codes: "ro" 1, "wo" 2, "rw" 3, "rwr" 65, "rww" 66, "const" 5, other 3.
uint8_t EdsAccessCode(const char* text);
// The access text of a code ("" when none).
const char* EdsAccessText(uint8_t code);
// The value as the file writes it ("" for a value not given).
void EdsFormatValue(const EdsValue& value, char* out, size_t size);
// Reads a value text of a data type into value (integers decimal or 0x hex,
// "$NODEID" with an optional "+" marks it relative). false: nothing given.
bool EdsParseValue(const char* text, uint8_t dataType, EdsValue* value);

// The entry (index, subindex; -1 the object), null when not in the list.
EdsObjectEntry* EdsFindEntry(EdsDocument* doc, uint16_t index, int32_t subindex);

// Reads a template into doc (its dcf and nodeId set by the caller); returns
// the number of entries, 0 when the file cannot be opened.
int EdsReadTemplate(const char* path, EdsDocument* doc);
// Writes doc to path; 1 on success, 0 when the file cannot be created.
int EdsWriteFile(const char* path, EdsDocument* doc);

// The UTC time the files are stamped with (tests and the template generator
// drive it; null: the system clock).
using EdsUtcClock = void (*)(struct tm* utc);
EdsUtcClock EdsSetClock(EdsUtcClock clock);
void EdsNowUtc(struct tm* utc);
// "%02d-%02d-%04d" (month, day, year) and "%02d:%02d%s" (12-hour, AM/PM).
void EdsFormatDate(const struct tm& utc, char* out, size_t size);
void EdsFormatTime(const struct tm& utc, char* out, size_t size);

// A DCF when the name's last "." starts ".dcf" (without case).
bool EdsIsDcfName(const char* path);
