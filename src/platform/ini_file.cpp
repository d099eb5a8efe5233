/*
 * Turns settings text into an ordered list of sections, each an ordered list of lines, and back
 * again. The constructor loads the text and hands it to Parse; lookups and edits then go through
 * FindSection and compare names without regard to case. Edits stay in memory until UpdateFile
 * passes the result of Text to AtomicFile_Replace. The pointers that FindSection and FindLine
 * return point into the vectors, so adding or erasing an entry there can make them invalid.
 */
#include "platform/ini_file.h"

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <sys/stat.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return s.substr(b, e - b);
}
// The sizes are compared first because strcasecmp stops at a NUL byte and would ignore what
// follows it.
bool SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}
// Without the cut, a value such as "x\ny=1" would come back as a second key y at the next load.
std::string OneLine(const std::string& s) {
  size_t cut = s.find_first_of("\r\n");
  return cut == std::string::npos ? s : s.substr(0, cut);
}
}  // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {
  // Only a regular file, and the open never waits on a FIFO.
  std::string all;
  int error = 0;
  // The limit is 64 MiB; a longer file gives EFBIG and leaves the object empty with a load error.
  if (!ReadRegularFile(path_.c_str(), &all, size_t(64) << 20, &error)) {
    // A missing file is a normal start with no settings, so ENOENT sets no error. An empty path
    // ends here too, as OpenRegularFile reports it as ENOENT.
    if (error != ENOENT) loadError_ = OpenErrorText(error);
    return;
  }
  Parse(all);
}

void IniFile::Parse(const std::string& text) {
  sections_.clear();
  // a byte-order mark that an editor put in front is not part of the first line
  std::istringstream in(text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text);
  std::string raw;
  Section* cur = nullptr;
  while (std::getline(in, raw)) {
    std::string line = Trim(raw);
    // The size check keeps a lone "[" from counting as both brackets.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string name = Trim(line.substr(1, line.size() - 2));
      // A header that repeats an earlier name continues that section, so a later save writes the
      // two as one.
      cur = FindSection(name);
      if (!cur) {
        sections_.push_back(Section{name, {}});
        // Taken after push_back, which may move the sections to new memory.
        cur = &sections_.back();
      }
      continue;
    }
    // Lines before the first header go to an unnamed section at the front, which Text writes
    // without a header. Leading blank lines do not create it.
    if (!cur) {
      if (line.empty()) continue;
      sections_.insert(sections_.begin(), Section{"", {}});
      cur = &sections_.front();
    }
    size_t eq = line.find('=');
    // Comments, lines without "=" and lines that start with "=" are kept as trimmed text. Blank
    // lines are dropped, since Text writes its own after each section.
    if (line.empty() || line[0] == ';' || line[0] == '#' || eq == std::string::npos || eq == 0) {
      if (!line.empty()) cur->lines.push_back(Line{"", line, false});
      continue;
    }
    std::string key = Trim(line.substr(0, eq));
    // The value comes from raw, not from the trimmed line: "Name = x " gives the key "Name" and
    // the value " x ". Trim removes no "=", so both searches find the same one.
    std::string value = raw.substr(raw.find('=') + 1);  // a value is kept exactly
    if (!value.empty() && value.back() == '\r') value.pop_back();
    bool replaced = false;
    // A repeated key keeps the place and spelling of its first line and takes only the new value.
    for (Line& l : cur->lines)
      if (l.isPair && SameName(l.key, key)) {
        l.value = value;  // a repeated key: the last one counts
        replaced = true;
      }
    if (!replaced) cur->lines.push_back(Line{key, value, true});
  }
}

// Parse skips the blank line added after each section, so repeated loads and saves do not pile up
// blank lines.
std::string IniFile::Text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (!s.name.empty()) out += "[" + s.name + "]\n";
    for (const Line& l : s.lines) out += l.isPair ? l.key + "=" + l.value + "\n" : l.value + "\n";
    out += "\n";
  }
  return out;
}

// Returns the first match or null. An empty name finds the unnamed head, if there is one.
IniFile::Section* IniFile::FindSection(const std::string& name) {
  for (Section& s : sections_)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}
const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  for (const Section& s : sections_)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}
// The isPair check matters for an empty key, which would otherwise match a comment line.
const IniFile::Line* IniFile::FindLine(const Section& s, const std::string& key) {
  for (const Line& l : s.lines)
    if (l.isPair && SameName(l.key, key)) return &l;
  return nullptr;
}

// The empty name is refused here because FindSection would accept it for the unnamed head.
bool IniFile::SectionExists(const std::string& section) const {
  return !section.empty() && FindSection(section) != nullptr;
}
bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  return s && FindLine(*s, key);
}
std::vector<std::string> IniFile::Sections() const {
  std::vector<std::string> names;
  for (const Section& s : sections_)
    if (!s.name.empty()) names.push_back(s.name);
  return names;
}
std::vector<std::string> IniFile::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  if (const Section* s = FindSection(section))
    for (const Line& l : s->lines)
      if (l.isPair) keys.push_back(l.key);
  return keys;
}

// The default stands in only for a missing key; a key with nothing after "=" returns an empty
// string.
std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  const Section* s = FindSection(section);
  const Line* l = s ? FindLine(*s, key) : nullptr;
  return l ? l->value : def;
}

// Reads an optional sign, an optional hexadecimal prefix and then digits up to the end, so "-0x10"
// gives -16 and "12a" fails. On failure *value is left as it was.
bool IniFile::ParseInteger(const std::string& text, int32_t* value) {
  std::string t = Trim(text);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  int base = 10;
  if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  } else if (i < t.size() && t[i] == '$') {
    base = 16;
    i += 1;
  }
  // A text that is empty or holds only a sign or prefix has no digits and is no number.
  if (i >= t.size()) return false;
  uint64_t v = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    int d = (c >= '0' && c <= '9') ? c - '0'
          : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10
          : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * uint64_t(base) + uint64_t(d);
    // Checking after each digit keeps v within 32 bits, so the next multiplication cannot overflow
    // the 64-bit type.
    if (v > 0xFFFFFFFFull) return false;
  }
  if (base == 10) {
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (neg ? v > uint64_t(INT32_MAX) + 1 : v > uint64_t(INT32_MAX)) return false;
    *value = neg ? int32_t(-int64_t(v)) : int32_t(v);
  } else {
    // hexadecimal texts give the 32-bit pattern ($FFFFFFFF is -1)
    uint32_t u = uint32_t(v);
    *value = int32_t(neg ? 0u - u : u);
  }
  return true;
}

int32_t IniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) const {
  const Section* s = FindSection(section);
  const Line* l = s ? FindLine(*s, key) : nullptr;
  int32_t v;
  // v is set only when ParseInteger succeeds, and it is read only then.
  return (l && ParseInteger(l->value, &v)) ? v : def;
}

// An existing key keeps its place and spelling. The change reaches the disk only with UpdateFile.
void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section* s = FindSection(section);
  if (!s) {
    sections_.push_back(Section{section, {}});
    s = &sections_.back();
  }
  for (Line& l : s->lines)
    if (l.isPair && SameName(l.key, key)) {
      l.value = OneLine(value);
      return;
    }
  s->lines.push_back(Line{key, OneLine(value), true});
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  // ParseInteger reads this decimal text back over the whole int32_t range.
  WriteString(section, key, std::to_string(value));
}

// One removal is enough, because Parse and WriteString keep a key unique within its section. The
// section stays, even when it has no lines left.
void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  if (Section* s = FindSection(section))
    for (size_t i = 0; i < s->lines.size(); ++i)
      if (s->lines[i].isPair && SameName(s->lines[i].key, key)) {
        s->lines.erase(s->lines.begin() + long(i));
        return;
      }
}

// The section's comments go with it. The unnamed head is skipped, so an empty name erases nothing.
void IniFile::EraseSection(const std::string& section) {
  for (size_t i = 0; i < sections_.size(); ++i)
    if (!sections_[i].name.empty() && SameName(sections_[i].name, section)) {
      sections_.erase(sections_.begin() + long(i));
      return;
    }
}

bool IniFile::UpdateFile(std::string* error) const {
  // A default-constructed object has no path and can be read and edited, but not saved.
  if (path_.empty()) {
    if (error) *error = std::string("no file name: ") + std::strerror(EINVAL);
    return false;
  }
  const std::string text = Text();
  int err = 0;
  if (AtomicFile_Replace(path_.c_str(), text.data(), text.size(), unsigned(mode_), &err)) return true;
  if (error) *error = "cannot write " + path_ + ": " + std::strerror(err);
  return false;
}
