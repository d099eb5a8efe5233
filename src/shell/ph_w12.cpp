#include "shell/ph_w12.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int32_t SIM_BreakRequest = 0;
int (*MainWindowYieldHook)() = nullptr;
int32_t MainWindowInYield = 0;
int32_t TransferThreadRunning = 0;
char BackgroundsFolder[512] = "";
int32_t LanguageCode = 44;
char SettingsFilePath[256] = "";
int32_t HasAdminRights = 0;
int32_t DontCareAboutAdminPrivileges = 1;
int32_t SettingsWriteFailed = 0;
MonitorsRectRec MonitorsRect = {0, 1919, 0, 1079};
EditedObjectMarkerRec EditedObjectMarker = {1, 0, 0, 0, 0, 0};

int MainWindowYield() {
  if (!MainWindowYieldHook || MainWindowInYield) return 0;
  MainWindowInYield = 1;
  int r = MainWindowYieldHook();
  MainWindowInYield = 0;
  return r;
}

const char* TranslateText(int, const char* english) { return english; }
int Help_ShowTopic(int) { return 0; }
void WritePortByte(uint16_t, uint8_t) {}
uint8_t ReadPortByte(uint16_t) { return 0; }

TMemIniFile::TMemIniFile(const std::string& path) : path_(path) {
  std::ifstream in(path);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections_.push_back({line.substr(1, line.size() - 2), {}});
      current = &sections_.back();
      continue;
    }
    size_t eq = line.find('=');
    if (current && eq != std::string::npos) current->keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
}

const std::string* TMemIniFile::Find(const std::string& section, const std::string& key) const {
  for (const Section& s : sections_)
    if (s.name == section)
      for (const auto& kv : s.keys)
        if (kv.first == key) return &kv.second;
  return nullptr;
}

int32_t TMemIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
  const std::string* v = Find(section, key);
  if (!v || v->empty()) return defaultValue;
  const char* s = v->c_str();
  int base = 10;
  if (s[0] == '$') { ++s; base = 16; }
  else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) { s += 2; base = 16; }
  char* end = nullptr;
  long long n = std::strtoll(s, &end, base);
  if (end == s || *end != 0) return defaultValue;
  return int32_t(n);
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const {
  const std::string* v = Find(section, key);
  return v ? *v : defaultValue;
}

void TMemIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  for (Section& s : sections_) {
    if (s.name != section) continue;
    for (auto& kv : s.keys)
      if (kv.first == key) { kv.second = value; return; }
    s.keys.emplace_back(key, value);
    return;
  }
  sections_.push_back({section, {{key, value}}});
}

bool TMemIniFile::UpdateFile() const {
  std::ofstream out(path_, std::ios::trunc);
  if (!out) return false;
  for (const Section& s : sections_) {
    out << '[' << s.name << "]\r\n";
    for (const auto& kv : s.keys) out << kv.first << '=' << kv.second << "\r\n";
    out << "\r\n";
  }
  return bool(out);
}
