/*
 * Turns the node's object dictionary into an EDS document and writes that out as the template.
 * AddPart walks the generic part and then the manufacturer part; AddData gives a sub-index its
 * name, access and default, drawing on LookupName and DefaultOf. EdsTemplate_Build then fills the
 * file and device tables, reading identity numbers and product name back from the entries, so the
 * entries have to exist first. EdsTemplate_Write wraps the build and holds the clock at a fixed
 * time while the file is written, which keeps the stamps equal from run to run.
 */
#include "canopen/eds_template.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "canopen/cop_slave.h"
#include "canopen/obd_kest.h"
#include "base/common_text.h"

namespace {

// A key pair and its text. The sub-index is a signed 16-bit value so that -1, the object itself,
// can stand beside 0 to 255.
struct Name {
  uint16_t index;
  int16_t subindex;  // -1 the object
  const char* text;
};
// CiA 301 names of the communication objects and the names of the objects
// whose sub-entries the variable table does not name.
const Name kNames[] = {
    {0x1000, -1, "Device Type"},
    {0x1001, -1, "Error Register"},
    {0x1003, -1, "Pre-defined Error Field"},
    {0x1003, 0, "Number of Errors"},
    {0x1005, -1, "COB-ID SYNC"},
    {0x1006, -1, "Communication Cycle Period"},
    {0x1007, -1, "Synchronous Window Length"},
    {0x1008, -1, "Manufacturer Device Name"},
    {0x1009, -1, "Manufacturer Hardware Version"},
    {0x100A, -1, "Manufacturer Software Version"},
    {0x100C, -1, "Guard Time"},
    {0x100D, -1, "Life Time Factor"},
    {0x1010, -1, "Store Parameters"},
    {0x1010, 1, "Save all Parameters"},
    {0x1010, 2, "Save Communication Parameters"},
    {0x1010, 3, "Save Application Parameters"},
    {0x1011, -1, "Restore Default Parameters"},
    {0x1011, 1, "Restore all Default Parameters"},
    {0x1011, 2, "Restore Communication Default Parameters"},
    {0x1011, 3, "Restore Application Default Parameters"},
    {0x1012, -1, "COB-ID Time Stamp"},
    {0x1014, -1, "COB-ID EMCY"},
    {0x1015, -1, "Inhibit Time EMCY"},
    {0x1017, -1, "Producer Heartbeat Time"},
    {0x1018, -1, "Identity Object"},
    {0x1018, 1, "Vendor ID"},
    {0x1018, 2, "Product Code"},
    {0x1018, 3, "Revision Number"},
    {0x1018, 4, "Serial Number"},
    {0x4001, -1, "AppVarBool"},
    {0x4002, -1, "AppVarInt8"},
    {0x4003, -1, "AppVarInt16"},
    {0x4004, -1, "AppVarInt32"},
    {0x4005, -1, "AppVarUns8"},
    {0x4006, -1, "AppVarUns16"},
    {0x4007, -1, "AppVarUns32"},
    {0x4008, -1, "AppVarFlt32"},
    {0x4009, -1, "AppVarString"},
    {0x4011, -1, "AppVarFlt64"},
    {0x5000, -1, "Digital Inputs"},
    {0x5001, -1, "Key Matrix"},
    {0x5105, -1, "Display Page"},
    {0x5105, 0, "Number of Entries"},
    {0x5111, -1, "XUT_program"},
    {0x5112, -1, "Program Domain"},
    {0x5200, -1, "Digital Outputs"},
    {0x5200, 0, "Number of Output Groups"},
    {0x5201, -1, "Front Panel Lamps"},
    {0x5201, 0, "Number of Entries"},
    {0x5202, -1, "Backlight"},
    {0x5202, 0, "Number of Entries"},
    {0x5210, -1, "Printer"},
    {0x5210, 0, "Number of Entries"},
    {0x5210, 2, "Printing Text"},
};

// Tries the sources from specific to general: kNames, the node's variable table, then names built
// from the index. The result may be static text or buf itself, so the caller must take it over
// before buf goes out of scope.
const char* LookupName(uint16_t index, int subindex, char* buf, size_t size) {
  for (const Name& n : kNames)
    if (n.index == index && n.subindex == subindex) return n.text;
  const ObdVarParam* table = nullptr;
  uint16_t count = 0;
  // The table is searched for real sub-indexes alone; with subindex -1 the loop ends at once and
  // an object name has to come from kNames or the patterns below.
  COP_GetVarTable(&table, &count);
  for (uint16_t i = 0; subindex >= 0 && i < count; ++i)
    if (table[i].index == index && table[i].subindex == subindex && table[i].argument)
      return reinterpret_cast<const char*>(table[i].argument);
  // Sub-index 3 becomes "AppVarString_3"; the object itself was already named by kNames.
  if (index >= 0x4009 && index <= 0x4009 && subindex > 0) {
    std::snprintf(buf, size, "AppVarString_%d", subindex);
    return buf;
  }
  // Stands after both tables so that a special count name wins: 0x1003.0 stays "Number of Errors".
  // From here on subindex is either -1 or at least 1.
  if (subindex == 0) return "Highest sub-index supported";
  // The number counts from 1, so index 0x1281 is "SDO Client Parameter 2".
  if (index >= 0x1280 && index <= 0x128F) {
    if (subindex < 0) std::snprintf(buf, size, "SDO Client Parameter %d", index - 0x1280 + 1);
    else return subindex == 1 ? "COB-ID Client->Server (tx)" : subindex == 2 ? "COB-ID Server->Client (rx)" : "Node-ID of the SDO Server";
    return buf;
  }
  // Clearing the low two bits folds four neighbouring indexes onto one base. 0x1A02 gives base
  // 0x1A00, tx true and n = 3; bit 0x0200 tells mapping from communication, so the object is named
  // "Transmit PDO Mapping Parameter 3".
  const uint16_t pdoBase = index & 0xFFFC;
  if (pdoBase == 0x1400 || pdoBase == 0x1600 || pdoBase == 0x1800 || pdoBase == 0x1A00) {
    bool tx = index >= 0x1800;
    int n = (index & 3) + 1;
    if (subindex < 0) {
      std::snprintf(buf, size, "%s PDO %s Parameter", tx ? "Transmit" : "Receive",
                    (index & 0x0200) ? "Mapping" : "Communication");
      (void)n;
      // Appends behind the text already in buf; the longest result, "Transmit PDO Communication
      // Parameter 4", fits the 64 bytes the callers pass.
      std::snprintf(buf + std::strlen(buf), size - std::strlen(buf), " %d", n);
      return buf;
    }
    if (index & 0x0200) {
      std::snprintf(buf, size, "PDO Mapping Entry %d", subindex);
      return buf;
    }
    // Slot 0 just keeps the sub-indexes aligned, since sub-index 0 has returned above. Sub-indexes
    // from 6 up share the "Reserved" text of slot 4.
    static const char* const kComm[6] = {"", "COB-ID", "Transmission Type", "Inhibit Time", "Reserved", "Event Timer"};
    return kComm[subindex < 6 ? subindex : 4];
  }
  // Last resort for an unnamed object; -1 is printed as 00, so index 0x2000 itself reads "Object
  // 2000.00".
  std::snprintf(buf, size, "Object %04X.%02X", index, subindex < 0 ? 0 : subindex);
  return buf;
}

// Produces the codes EdsAccessText understands. The const bit is tested first because it outranks
// the read and write bits; read and write together give 3, read alone 1, and what remains 2.
uint8_t AccessOf(uint8_t acc) {
  if (acc & kObdAccConst) return 5;
  if ((acc & kObdAccRW) == kObdAccRW) return 3;
  return (acc & kObdAccRead) ? 1 : 2;
}

// The defaults the node sets from its id at start: the emergency identifier of
// the predefined connection set. (Its PDOs start not valid, 0x80000000.)
bool RelativeDefault(uint16_t index, int subindex, uint32_t* base) {
  // Accepts -1 as well as 0, because AddPart files an object that has just sub-index 0 under -1.
  // The base is the part without the node id: node 5 ends up with 0x85.
  if (index == 0x1014 && subindex <= 0) return *base = 0x80, true;
  return false;
}

// The value a read-only object shows from the node's own state (the identity,
// the counts of the terminal objects) rather than its descriptor's default.
bool StateValue(const ObdSubindexEntry& s, uint16_t index, int subindex, int32_t* out) {
  // Product code and revision come from the node's identity; the vendor id and serial number go on
  // to the checks below.
  if (index == 0x1018 && (subindex == 2 || subindex == 3)) {
    *out = int32_t(COP_IdentityValue(uint8_t(subindex)));
    return true;
  }
  // A writable variable is left out, since its present content is working data and no default.
  // Objects filed under -1 are left out too and keep their descriptor's default.
  if (!(s.access & kObdAccVar) || (s.access & kObdAccWrite) || subindex < 0) return false;
  const ObdVarParam* table = nullptr;
  uint16_t count = 0;
  COP_GetVarTable(&table, &count);
  for (uint16_t i = 0; i < count; ++i) {
    const ObdVarParam& row = table[i];
    // The size limit keeps the copy below within the four bytes of value.
    if (row.index != index || row.subindex != subindex || !row.data || row.size < 1 || row.size > 4) continue;
    // Starting from zero leaves the bytes that a 1- or 2-byte variable does not fill clear.
    uint32_t value = 0;
    std::memcpy(&value, row.data, row.size);  // the node's own byte order
    *out = int32_t(value);
    return true;
  }
  return false;
}

// Picks the default in a fixed order: node-id relative, then the node's own state, then the
// descriptor's default. A descriptor without a default yields 0 or an empty text and still counts
// as having one, except for a domain.
void DefaultOf(const ObdSubindexEntry& s, uint16_t index, int subindex, EdsObjectEntry* e) {
  EdsValue& v = e->defaultValue;
  v = EdsValue{};
  v.dataType = s.type;
  e->hasDefault = true;
  uint32_t base = 0;
  // Just the offset is stored; the flag makes the value "$NODEID+" in the file, so the node id
  // must not be added here.
  if (RelativeDefault(index, subindex, &base)) {
    v.flags = EDS_VALUE_RELATIVE;
    v.integer = int32_t(base);
    return;
  }
  // Strings and domains are kept out because StateValue delivers an integer.
  if (s.type != kObdTypVString && s.type != kObdTypDomain && StateValue(s, index, subindex, &v.integer)) return;
  const void* d = s.defaultValue;
  switch (s.type) {
    case kObdTypBool:
    case kObdTypInt8: v.integer = d ? *static_cast<const int8_t*>(d) : 0; break;
    case kObdTypUInt8: v.integer = d ? *static_cast<const uint8_t*>(d) : 0; break;
    case kObdTypInt16: v.integer = d ? *static_cast<const int16_t*>(d) : 0; break;
    case kObdTypUInt16: v.integer = d ? *static_cast<const uint16_t*>(d) : 0; break;
    case kObdTypInt32:
    // Unsigned 32-bit defaults pass through the signed field with their bits unchanged, so
    // 0x80000000 is held as a negative number.
    case kObdTypUInt32: v.integer = d ? *static_cast<const int32_t*>(d) : 0; break;
    case kObdTypReal32: v.real = d ? *static_cast<const float*>(d) : 0.0; break;
    case kObdTypVString: {
      // A string's default points to a descriptor that holds the text pointer, not to the
      // characters, so both levels are checked for null.
      const auto* text = static_cast<const ObdStringDefault*>(d);
      StrCopyBounded(v.text, text && text->text ? text->text : "", sizeof v.text);
      // Measured after the bounded copy, so the length fits the text as stored even when it was
      // cut.
      v.textLength = int32_t(std::strlen(v.text));
      break;
    }
    // A domain has no value that could be written as text.
    case kObdTypDomain: e->hasDefault = false; break;
    default: v.integer = 0; break;
  }
}

// Appends one VAR entry. subindex is what the file shall show, which is -1 for an object made of
// sub-index 0 alone, whatever s.subindex says.
void AddData(EdsDocument* doc, const ObdSubindexEntry& s, uint16_t index, int subindex) {
  EdsObjectEntry& e = doc->entries[doc->count++];
  // Clears the slot first, so fields not set below, such as the limits and the parameter value,
  // are zero even when doc is filled again.
  e = EdsObjectEntry{};
  e.index = index;
  e.subindex = subindex;
  e.objectType = EDS_OBJ_VAR;
  e.dataType = s.type;
  e.access = AccessOf(s.access);
  e.pdoMapping = (s.access & kObdAccPdo) ? 1 : 0;
  e.displayFormat = s.type == kObdTypReal32 ? 'd' : s.type == kObdTypVString ? 'a' : 'h';
  char buf[64];
  StrCopyBounded(e.parameterName, LookupName(index, subindex, buf, sizeof buf), sizeof e.parameterName);
  DefaultOf(s, index, subindex, &e);
}

// Walks a table that ends with index 0xFFFF; a null part adds nothing. Objects with several
// sub-indexes get a head entry followed by one entry per sub-index.
void AddPart(EdsDocument* doc, const ObdEntry* part) {
  for (const ObdEntry* o = part; o && o->index != 0xFFFF; ++o) {
    // An object with nothing but sub-index 0 is a plain variable: its data goes onto the object
    // entry and no sub-entries follow.
    if (o->count == 1 && o->subindexTable[0].subindex == 0) {
      AddData(doc, o->subindexTable[0], o->index, -1);
      continue;
    }
    bool sameType = true;
    // Row 0 is the count and has its own type, so the comparison starts with row 2 against row 1.
    // Types U8, U32, U32 make an array; U8, U32, U16 make a record.
    for (int i = 2; i < o->count; ++i) sameType = sameType && o->subindexTable[i].type == o->subindexTable[1].type;
    EdsObjectEntry& e = doc->entries[doc->count++];
    e = EdsObjectEntry{};
    e.index = o->index;
    e.subindex = -1;
    // The identity object is a record in CiA 301 even though its fields share one type, hence the
    // exception.
    e.objectType = sameType && o->index != 0x1018 ? EDS_OBJ_ARRAY : EDS_OBJ_RECORD;
    // Counts the rows present, sub-index 0 included, not the highest sub-index.
    e.subNumber = o->count;
    e.displayFormat = 'h';
    char buf[64];
    StrCopyBounded(e.parameterName, LookupName(o->index, -1, buf, sizeof buf), sizeof e.parameterName);
    // Uses the row's own sub-index instead of i, so a table with gaps keeps its numbering.
    for (int i = 0; i < o->count; ++i) AddData(doc, o->subindexTable[i], o->index, o->subindexTable[i].subindex);
  }
}

// Reads a default back from the entries already added; 0 when the object is not there.
int32_t DefaultInt(EdsDocument* doc, uint16_t index, int subindex) {
  EdsObjectEntry* e = EdsFindEntry(doc, index, subindex);
  return e ? e->defaultValue.integer : 0;
}

// Serves both the FileInfo texts and the writer's clock. tm_mon counts from 0 and tm_year from
// 1900; the time of day stays at midnight.
void FixedClock(struct tm* utc) {
  *utc = tm{};
  utc->tm_year = 2026 - 1900;
  utc->tm_mon = 11;
  utc->tm_mday = 1;
}

}  // namespace

void EdsTemplate_Build(EdsDocument* doc) {
  doc->dcf = false;
  // AddData appends at count, so it must be zero before the first part goes in.
  doc->count = 0;
  AddPart(doc, ObdKest_TerminalGenericPart());
  AddPart(doc, COP_ManufacturerPart());
  EdsValue* fi = doc->fileInfo;
  const EdsKeyDef* fk = EdsFileInfoKeys;
  const int fn = EDS_FILEINFO_KEYS;
  EdsSetKeyText(fi, fk, fn, "FileName", EDS_TEMPLATE_NAME);
  EdsSetKeyInt(fi, fk, fn, "FileVersion", 1);
  EdsSetKeyInt(fi, fk, fn, "FileRevision", 0);
  EdsSetKeyText(fi, fk, fn, "EDSVersion", "4.0");
  EdsSetKeyText(fi, fk, fn, "Description", "Object dictionary of the terminals' CANopen node");
  // Takes FixedClock directly instead of EdsNowUtc, so the stamps do not depend on the clock
  // installed at the moment.
  struct tm t;
  FixedClock(&t);
  char text[32];
  EdsFormatTime(t, text, sizeof text);
  EdsSetKeyText(fi, fk, fn, "CreationTime", text);
  EdsSetKeyText(fi, fk, fn, "ModificationTime", text);
  EdsFormatDate(t, text, sizeof text);
  EdsSetKeyText(fi, fk, fn, "CreationDate", text);
  EdsSetKeyText(fi, fk, fn, "ModificationDate", text);
  EdsSetKeyText(fi, fk, fn, "CreatedBy", "Korvo Terminals");
  EdsSetKeyText(fi, fk, fn, "ModifiedBy", "Korvo Terminals");

  EdsValue* di = doc->deviceInfo;
  const EdsKeyDef* dk = EdsDeviceInfoKeys;
  const int dn = EDS_DEVICEINFO_KEYS;
  EdsSetKeyText(di, dk, dn, "VendorName", "Korvo Terminals");
  EdsSetKeyInt(di, dk, dn, "VendorNumber", DefaultInt(doc, 0x1018, 1));
  // Found under -1 because 0x1008 is filed as a plain variable; without it the product name is
  // empty.
  EdsObjectEntry* name = EdsFindEntry(doc, 0x1008, -1);
  EdsSetKeyText(di, dk, dn, "ProductName", name ? name->defaultValue.text : "");
  EdsSetKeyInt(di, dk, dn, "ProductNumber", DefaultInt(doc, 0x1018, 2));
  EdsSetKeyInt(di, dk, dn, "RevisionNumber", DefaultInt(doc, 0x1018, 3));
  EdsSetKeyText(di, dk, dn, "OrderCode", "");
  for (const char* rate : {"BaudRate_10", "BaudRate_20", "BaudRate_50", "BaudRate_125", "BaudRate_250", "BaudRate_500",
                           "BaudRate_800", "BaudRate_1000"})
    EdsSetKeyInt(di, dk, dn, rate, 1);
  EdsSetKeyInt(di, dk, dn, "SimpleBootUpMaster", 0);
  EdsSetKeyInt(di, dk, dn, "SimpleBootUpSlave", 1);
  EdsSetKeyInt(di, dk, dn, "Granularity", 8);
  EdsSetKeyInt(di, dk, dn, "DynamicChannelsSupported", 0);
  EdsSetKeyInt(di, dk, dn, "GroupMessaging", 0);
  // These PDO counts are constants and are not taken from the entries above, so a change to the
  // node's PDOs must be repeated here.
  EdsSetKeyInt(di, dk, dn, "NrOfRXPDO", 3);
  EdsSetKeyInt(di, dk, dn, "NrOfTXPDO", 3);
  EdsSetKeyInt(di, dk, dn, "LSS_Supported", 0);
  // The node maps no dummy entries.
  for (int i = 0; i < EDS_DUMMY_KEYS; ++i)
    EdsSetKeyInt(doc->dummyUsage, EdsDummyKeys, EDS_DUMMY_KEYS, EdsDummyKeys[i].name, 0);
  // Has to match the number of comment slots filled below.
  doc->commentLines = 2;
  StrCopyBounded(doc->comments[0], "Template of the terminal family's object dictionary,", sizeof doc->comments[0]);
  StrCopyBounded(doc->comments[1], "generated from the simulated node by make_eds_template.", sizeof doc->comments[1]);
}

int EdsTemplate_Write(const char* path) {
  // The document is too large for the stack. make_unique also zeroes it, so fields the build does
  // not set, nodeId among them, start at 0.
  auto doc = std::make_unique<EdsDocument>();
  EdsTemplate_Build(doc.get());
  EdsUtcClock old = EdsSetClock(FixedClock);
  // The result is kept until the former clock is back, so a failed write restores it too.
  int ok = EdsWriteFile(path, doc.get());
  EdsSetClock(old);
  return ok;
}
