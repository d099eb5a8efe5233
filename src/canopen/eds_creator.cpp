/*
 * Builds an EDS or DCF file from a template and the application's settings. EdsCreator_Convert
 * loads the template into one EdsDocument, which the update steps then change in place: PDO
 * channels first, then variable names, then SDO channels. The info and browser texts are made from
 * the finished document before it is written. Most problems are reported through EdsMessage and
 * counted in the output record without stopping the run, so a file can be written although the
 * conversion returns 0. The message sink is the only state kept between calls.
 */
#include "canopen/eds_creator.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/string_format.h"
#include "model/appl_data.h"
#include "base/common_text.h"

namespace {

EdsMessageSink g_sink = nullptr;

// Only ever lengthens: a text already past the column stays whole and pushes what follows to the
// right.
void Pad(std::string& s, size_t column) {
  if (s.size() < column) s.append(column - s.size(), ' ');
}

// The value takes the entry's own data type, so the template decides how it is shown. The default
// value stays as it is. The 32 bits are kept in a signed field, where 0x80000000 is negative.
void SetParameter(EdsObjectEntry* e, uint32_t value) {
  e->parameterValue = EdsValue{};
  e->parameterValue.dataType = e->dataType;
  e->parameterValue.integer = int32_t(value);
  e->hasParameter = true;
}

// The entry that carries the data of (index, subindex): the sub-entry, or for
// subindex 0 an object without sub-entries.
EdsObjectEntry* FindData(EdsDocument* doc, uint16_t index, uint8_t subindex) {
  // A subindex 0 request may fall back to the object itself, but only when it has no sub-entries;
  // otherwise the object row is just a heading without data.
  if (EdsObjectEntry* e = EdsFindEntry(doc, index, subindex)) return e;
  EdsObjectEntry* o = subindex == 0 ? EdsFindEntry(doc, index, -1) : nullptr;
  return o && o->subNumber == 0 ? o : nullptr;
}

// Accepts both kinds of separator: "a/b\c.eds" gives "c.eds". The result points into path, and is
// empty when path ends in a separator.
const char* BaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  return base;
}

// Whether two names reach the same file (links and ".." resolved); names of
// files not there yet are compared after making them absolute and normal.
bool SameFile(const char* a, const char* b) {
  std::error_code ec;
  // This comparison needs existing files; an output that is still to be created is decided by the
  // resolved paths below. If a path cannot be resolved, the names count as different.
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  auto ca = std::filesystem::weakly_canonical(a, ec);
  if (ec) return false;
  auto cb = std::filesystem::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

// A channel without an identifier is not valid (bit 31), as the tool's own
// download leaves it: a node refuses identifier 0.
uint32_t PdoCobIdOf(const EEP_PdoChnl& ch) { return ch.pr == 0 ? 0x80000000u : ch.pr; }

// Channels 0 to 2 are receive PDOs and the rest transmit PDOs: channel 1 uses 0x1401 and 0x1601,
// channel 4 uses 0x1801 and 0x1A01.
void UpdatePdoChannels(EdsDocument* doc, EdsConvertOutput* out) {
  EdsMessage("Updating PDO mapping and communication parameters...");
  for (int i = 0; i < MAX_PDO_CHANNELS; ++i) {
    const EEP_PdoChnl& ch = pdo_chnl[i];
    uint16_t comm = uint16_t(i < 3 ? 0x1400 + i : 0x1800 + i - 3);
    uint16_t map = uint16_t(i < 3 ? 0x1600 + i : 0x1A00 + i - 3);
    EdsObjectEntry* mapObj = EdsFindEntry(doc, map, -1);
    // A template without this mapping object does not offer the PDO, so the channel is passed over
    // without an error.
    if (!mapObj) continue;
    // subNumber includes subindex 0, so an object with 9 subindices has 8 places to map. The limit
    // matches the eight mapping entries a channel is read for.
    int n = mapObj->subNumber - 1;
    if (n > 8) n = 8;
    if (n <= 0) {
      EdsMessage("Bad number of mappable entries (%d) in object 0x%04lX !", n, (unsigned long)map);
      ++out->errors;
      continue;
    }
    int count = 0;
    for (int j = 1; j <= n; ++j) {
      EdsObjectEntry* sub = EdsFindEntry(doc, map, j);
      if (!sub) {
        EdsMessage("Missing sub-object in object 0x%04X.%02X !", map, j);
        ++out->errors;
        continue;
      }
      uint32_t m = ch.ma[j - 1];
      // A mapping value holds index, subindex and length in bits: 0x60000108 is 0x6000.01 with 8
      // bits. Length 0 marks an unused place.
      if ((m & 0xFF) == 0) continue;
      uint16_t idx = uint16_t(m >> 16);
      uint8_t si = uint8_t(m >> 8);
      // Indices 1 to 7 are data types used as fillers in a PDO. They have no entry to look up; the
      // template's dummyUsage says whether each is permitted.
      bool dummy = idx >= 0x0001 && idx <= 0x0007;
      const EdsObjectEntry* target = dummy ? nullptr : FindData(doc, idx, si);
      if (!dummy && !target) {
        EdsMessage("Mapped object 0x%04X.%02X not found in the OD !", idx, si);
        ++out->errors;
        continue;
      }
      // Written as the application has it, but a node refuses it.
      if (dummy ? doc->dummyUsage[idx - 1].integer == 0 : target->pdoMapping == 0) {
        EdsMessage("Mapped object 0x%04X.%02X is not PDO-mappable !", idx, si);
        ++out->errors;
      }
      SetParameter(sub, m);
      ++count;
      ++out->mapped;
    }
    if (EdsObjectEntry* sub0 = EdsFindEntry(doc, map, 0)) {
      // Subindex 0 tells the node how many entries are mapped, so it gets the number written
      // above, not the number of places.
      SetParameter(sub0, uint32_t(count));
    } else {
      EdsMessage("Missing subindex 0 in object 0x%04X !", map);
      ++out->errors;
    }
    EdsObjectEntry* commObj = EdsFindEntry(doc, comm, -1);
    if (!commObj) {
      EdsMessage("Missing 'PDO-Comm-Par', object 0x%04X !", comm);
      ++out->errors;
      continue;
    }
    int subs = commObj->subNumber;
    // An unusual count is reported as an error, but the subindices that exist are still filled in.
    if (subs < 4 || subs > 6) {
      EdsMessage("Suspicious: Object 0x%04X has %d subindices ?!", comm, subs);
      ++out->errors;
    }
    // A field is handled only if the object has more than minSubs subindices. The event timer sits
    // at subindex 5 but needs only five subindices, because subindex 4 may be absent: 0, 1, 2, 3
    // and 5 make five.
    struct {
      int minSubs, sub;
      uint32_t value;
      const char* missing;
    } fields[] = {{1, 1, PdoCobIdOf(ch), "Missing object 0x%04X.01 (PDO COB ID)!"},
                  {2, 2, ch.tt, "Missing object 0x%04X.02 (PDO transm.-type)!"},
                  {3, 3, 0, "Missing object 0x%04X.03 (PDO inhibit time) !"},
                  {4, 5, uint32_t(ch.cy & 0xFFFF), "Missing object 0x%04X.05 (PDO event timer) !"}};
    for (const auto& f : fields) {
      if (subs <= f.minSubs) continue;
      if (EdsObjectEntry* e = EdsFindEntry(doc, comm, f.sub)) {
        SetParameter(e, f.value);
      } else {
        EdsMessage(f.missing, comm);
        ++out->errors;
      }
    }
  }
}

void ApplyAliases(EdsDocument* doc, EdsConvertOutput* out) {
  out->aliases = "Object   Name in CANopen OD                    Alias Name (XUT Variable)\n";
  out->aliases += std::string(71, '-') + "\n";
  EdsMessage("Checking for user-defined variables connected to CANopen...");
  EEP_VarDef* vars = APPL_VarDefs();
  for (int v = 0; v < MAX_NR_OF_VARIABLES; ++v) {
    const EEP_VarDef& d = vars[v];
    // An unnamed variable, or one with index 0, is not connected to an object and is no error.
    if (!d.Name[0] || d.CopIndex == 0) continue;
    char name[MAX_VAR_NAME_LENGTH + 1];
    StrCopyBounded(name, d.Name, sizeof name);
    EdsObjectEntry* e = FindData(doc, d.CopIndex, d.CopSubindex);
    if (!e) {
      EdsMessage("Variable '%s' connected to non-existing object (0x%04X.%02X) !", name, d.CopIndex, d.CopSubindex);
      ++out->errors;
      continue;
    }
    std::string line = StrFormat("%04X.%02X", d.CopIndex, d.CopSubindex);
    Pad(line, 9);
    line += std::string(e->parameterName).substr(0, 40);
    Pad(line, 47);
    line += name;
    out->aliases += line + "\n";
    // A DCF has a separate field for the alias and keeps the object's name; an EDS has none, so
    // there the name itself is replaced. The alias line above is built first and still shows the
    // old name.
    if (doc->dcf) {
      EdsMessage("Created alias \"%s\" for object \"%s\" .", name, e->parameterName);
      StrCopyBounded(e->denotation, name, sizeof e->denotation);
    } else {
      EdsMessage("Renamed object \"%s\" to \"%s\" .", e->parameterName, name);
      StrCopyBounded(e->parameterName, name, sizeof e->parameterName);
    }
  }
}

// Missing objects are reported here but not counted, so they do not make the conversion fail.
void UpdateSdoChannels(EdsDocument* doc, int32_t nodeId) {
  for (int k = 0; k < MAX_SDO_CLIENT_CHNLS; ++k) {
    const EEP_SdoChnl& c = sdo_chnl[k];
    uint16_t index = uint16_t(0x1280 + k);
    // Without both identifiers the client is switched off by writing bit 31 into each of them.
    bool valid = c.cs != 0 && c.sc != 0;
    const uint32_t values[3] = {valid ? uint32_t(c.cs) : 0x80000000u, valid ? uint32_t(c.sc) : 0x80000000u, c.sn};
    for (int s = 1; s <= 3; ++s) {
      EdsObjectEntry* e = EdsFindEntry(doc, index, s);
      if (!e) EdsMessage("Tried to configure SDO-CLIENT but missing Object 0x%04X.%02d !", index, s);
      // A node takes server ids 1..127 only: without one the template's value stays.
      else if (s < 3 || (c.sn >= 1 && c.sn <= 127)) SetParameter(e, values[s - 1]);
    }
  }
  // The default server listens on 0x600 plus the node id and answers on 0x580 plus it: 0x605 and
  // 0x585 for node 5.
  const uint32_t server[2] = {0x600u + uint32_t(nodeId), 0x580u + uint32_t(nodeId)};
  for (int s = 1; s <= 2; ++s) {
    if (EdsObjectEntry* e = EdsFindEntry(doc, 0x1200, s)) SetParameter(e, server[s - 1]);
    else EdsMessage("Missing object 0x1200.%02d (default SDO server) !", s);
  }
}

std::string KeyLines(const EdsValue* values, const EdsKeyDef* keys, int count) {
  std::string s;
  for (int k = 0; k < count; ++k) {
    // Works on a copy, because the type is taken from the key table and the document's value
    // should not change.
    EdsValue v = values[k];
    v.dataType = keys[k].type;
    char text[300];
    EdsFormatValue(v, text, sizeof text);
    s += std::string(keys[k].name) + "=" + text + "\n";
  }
  return s;
}

void FillInfoMemos(EdsDocument* doc, EdsConvertOutput* out) {
  out->fileInfo = "File Info\n" + std::string(73, '-') + "\n" + KeyLines(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS);
  if (doc->commentLines > 0) {
    out->fileInfo += "\n" + StrFormat("Comments (%d lines)", doc->commentLines) + "\n" + std::string(73, '-') + "\n";
    for (int i = 0; i < doc->commentLines; ++i) out->fileInfo += std::string(doc->comments[i]) + "\n";
  }
  out->deviceInfo =
      "Device Info\n" + std::string(73, '-') + "\n" + KeyLines(doc->deviceInfo, EdsDeviceInfoKeys, EDS_DEVICEINFO_KEYS);
}

const char* TypeShortName(uint8_t type, char* buf, size_t size) {
  static const char* const kNames[16] = {"unk.",  "BOOL",  "INT8",  "INT16", "INT32", "UNS8",  "UNS16", "UNS32",
                                         "FLT32", "STRNG", "OCTET", "DATE",  "ToDAY", "TDIFF", "BITST", "DOM"};
  if (type < 16) return kNames[type];
  if (type == 32) return "PCOMM";
  if (type == 33) return "P_MAP";
  if (type == 34) return "S_PAR";
  std::snprintf(buf, size, "t%3d??", type);
  return buf;
}

std::string BrowserValue(const EdsValue& v, uint8_t type, uint8_t format, size_t room) {
  // The integer is cut to the width of its type before printing: the bits 0xFF of an INTEGER8 show
  // as -1, or as 0xFF in hex format.
  bool hex = format == 'h';
  uint32_t u = uint32_t(v.integer);
  switch (type) {
    case EDS_INTEGER8: return hex ? StrFormat("0x%02X", u & 0xFF) : StrFormat("%d", int(int8_t(u)));
    case EDS_INTEGER16: return hex ? StrFormat("0x%04X", u & 0xFFFF) : StrFormat("%+d", int(int16_t(u)));
    case EDS_INTEGER32: return hex ? StrFormat("0x%08lX", (unsigned long)u) : StrFormat("%+ld", long(v.integer));
    case EDS_UNSIGNED8: return hex ? StrFormat("0x%02X", u & 0xFF) : StrFormat("%u", u & 0xFF);
    case EDS_UNSIGNED16: return hex ? StrFormat("0x%04X", u & 0xFFFF) : StrFormat("%d", int(u & 0xFFFF));
    case EDS_UNSIGNED32:
      // A value relative to the node id is shown as an offset whatever the display format: 0x580
      // gives "N+00000580".
      if (v.flags & EDS_VALUE_RELATIVE) return StrFormat("N+%08lX", (unsigned long)u);
      return hex ? StrFormat("0x%08lX", (unsigned long)u) : StrFormat("%lu", (unsigned long)u);
    case EDS_REAL32: return StrFormat("%lf", v.real);
    case EDS_VISIBLE_STRING: {
      if (!v.text[0]) return "\"\"";
      std::string t = v.text;
      // The room includes both quotes, so a room of 10 leaves 8 characters. Only strings are
      // shortened.
      if (room > 2 && t.size() > room - 2) t.resize(room - 2);
      return "\"" + t + "\"";
    }
    default: return StrFormat("0x%08lX", (unsigned long)u);
  }
}

const char* ObjectCodeText(uint8_t code, char* buf, size_t size) {
  switch (code) {
    case 1: return "a 'description' object";
    case 2: return "a 'domain' object";
    case 3: return "an 'invocation' object";
    case 5: return "a 'DEFTYPE' object";
    case 6: return "a 'STRUCT' definition";
    case 7: return "a 'simple var'";
    case 8: return "an array";
    case 9: return "a RECORD";
    default:
      // The cases above leave 0, 4 and the codes from 10 on; all but 0 are shown by number.
      if (code == 4 || code >= 10) {
        std::snprintf(buf, size, " object code '%d'", code);
        return buf;
      }
      return "a NULL-object";
  }
}

const char* FormatName(uint8_t f, char* buf, size_t size) {
  switch (f) {
    case 'a': return "asc";
    case 'b': return "bin";
    case 'd': return "dec";
    case 'h': return "hex";
    case 'm': return "mix";
    case 's': return "chr";
    default: std::snprintf(buf, size, "%3d?", f); return buf;
  }
}

}  // namespace

// Returns the previous sink so that a caller can put it back afterwards. A null sink turns
// messages off.
EdsMessageSink EdsCreator_SetMessageSink(EdsMessageSink sink) {
  EdsMessageSink old = g_sink;
  g_sink = sink;
  return old;
}

void EdsMessage(const char* format, ...) {
  if (!g_sink) return;
  char buf[600];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 599 characters, so the sink always gets a terminated text. The sink
  // must copy it if it keeps it, since buf ends with this call.
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  g_sink(buf);
}

std::string EdsCreator_BrowserText(EdsDocument* doc) {
  std::string s = doc->dcf ? "Object   Name                            DType Access Disp Def.Value  Curr.Value\n"
                           : "Object   Name                            DType Access Disp Default Value\n";
  s += std::string(80, '-') + "\n";
  for (int i = 0; i < doc->count; ++i) {
    const EdsObjectEntry& e = doc->entries[i];
    // Relies on entries of one object standing next to each other; a new index starts a new block
    // after an empty line.
    bool newIndex = i == 0 || doc->entries[i - 1].index != e.index;
    if (newIndex) s += "\n";
    std::string line;
    // A negative subindex marks the row of the object itself, which shows the index alone.
    if (e.subindex < 0) line = StrFormat("%04X", e.index);
    else if (newIndex) line = StrFormat("%04X.%02X", e.index, e.subindex);
    else line = StrFormat("  |_.%02X ", e.subindex);
    Pad(line, 8);
    // The cast keeps names that start with a character above 0x7F; as a signed char it would be
    // negative and the name would be left out.
    if (uint8_t(e.parameterName[0]) >= ' ') line += e.parameterName;
    Pad(line, 40);
    char buf[32];
    // An object row with a data type holds a value of its own and is shown like a sub-entry.
    // Without one it is a heading, and gets the number of subindices and the kind of object.
    if (e.subindex >= 0 || e.dataType != 0) {
      line += TypeShortName(e.dataType, buf, sizeof buf);
      Pad(line, 46);
      const char* access = EdsAccessText(e.access);
      line += access[0] ? access : "---";
      Pad(line, 53);
      line += FormatName(e.displayFormat, buf, sizeof buf);
      Pad(line, 58);
      // A DCF line has to fit two values, so strings in the default column get 10 characters there
      // instead of 21.
      if (e.hasDefault) line += BrowserValue(e.defaultValue, e.dataType, e.displayFormat, doc->dcf ? 10 : 21);
      if (doc->dcf) {
        Pad(line, 69);
        if (e.hasParameter) line += BrowserValue(e.parameterValue, e.dataType, e.displayFormat, 11);
      }
    } else {
      line += StrFormat("( %d subindices in ", e.subNumber);
      line += ObjectCodeText(e.objectType, buf, sizeof buf);
      line += " )";
    }
    s += line + "\n";
  }
  return s;
}

int EdsCreator_Convert(const EdsConvertInput& in, EdsConvertOutput* out) {
  *out = EdsConvertOutput{};
  auto doc = std::make_unique<EdsDocument>();
  // The output name alone decides between EDS and DCF. It is set early because the alias step and
  // the browser text depend on it.
  doc->dcf = EdsIsDcfName(in.outputPath);
  doc->nodeId = in.nodeId;
  std::string folder(in.templateFolder ? in.templateFolder : "");
  if (folder.size() > 400) folder.resize(400);
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  std::string templatePath = folder + EDS_TEMPLATE_NAME;
  EdsMessage("Loading template \"%s\"..", templatePath.c_str());
  if (EdsReadTemplate(templatePath.c_str(), doc.get()) == 0) {
    EdsMessage(".. ERROR ! (couldn't load EDS template)");
    // The only early end: without a template there is nothing to convert, and no output file is
    // touched.
    out->errors = 1;
    return 0;
  }
  EdsMessage(".. ok, loaded %d OD-entries .", doc->count);
  // Entries the list has no room for are lost: each is an error.
  for (int i = 0; i < doc->dropped; ++i)
    EdsMessage("Template entry %d dropped: more than %d OD-entries !", EDS_MAX_ENTRIES + i + 1, EDS_MAX_ENTRIES);
  // One dropped entry is enough to make the result 0, even if the rest goes through.
  out->errors += doc->dropped;
  EdsSetKeyText(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, "EDSVersion", "4.0");
  StrCopyBounded(doc->templateName, BaseName(templatePath.c_str()), sizeof doc->templateName);
  EdsSetKeyText(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, "LastEDS", doc->templateName);

  UpdatePdoChannels(doc.get(), out);
  ApplyAliases(doc.get(), out);
  UpdateSdoChannels(doc.get(), in.nodeId);
  if (doc->dcf) {
    struct tm now;
    EdsNowUtc(&now);
    char text[32];
    EdsFormatDate(now, text, sizeof text);
    EdsSetKeyText(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, "CreationDate", text);
    EdsFormatTime(now, text, sizeof text);
    EdsSetKeyText(doc->fileInfo, EdsFileInfoKeys, EDS_FILEINFO_KEYS, "CreationTime", text);
  }
  // The caller's settings are taken over as a block, then the node id is set again so that it
  // agrees with the one used for the SDO identifiers.
  doc->devComm = in.devComm;
  doc->devComm.nodeId = in.nodeId;
  doc->devComm.canopenManager = 0;
  // Must follow the key texts and updates above, or the memos would show the template's old values
  // and names.
  FillInfoMemos(doc.get(), out);
  out->browser = EdsCreator_BrowserText(doc.get());

  EdsMessage("Writing output file :  %s", in.outputPath);
  // Checked before writing, since opening the output would otherwise destroy the template for
  // later runs.
  if (SameFile(in.outputPath, templatePath.c_str())) {
    EdsMessage("Error: output would overwrite input file !");
    ++out->errors;
  } else if (!EdsWriteFile(in.outputPath, doc.get())) {
    EdsMessage("Error: couldn't write output file !");
    ++out->errors;
  }
  EdsMessage("Finished with %d error(s), %d object(s) mapped into PDO .", out->errors, out->mapped);
  // A 0 does not mean that no file exists: mapping errors are counted, yet the file is still
  // written.
  return out->errors == 0 ? 1 : 0;
}
