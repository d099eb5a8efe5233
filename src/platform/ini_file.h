// Our settings-file object: the whole file is read into memory, reads and writes
// work on that copy, and UpdateFile rewrites the whole file. Sections and keys keep
// their order; sections and lines this program does not know survive a save.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

class IniFile {
 public:
  IniFile() = default;
  // Reads the file; a missing or unreadable file gives an empty object (see LoadError).
  explicit IniFile(std::string path);

  const std::string& Path() const { return path_; }
  // Empty when the file was read or did not exist; otherwise why it could not be read.
  const std::string& LoadError() const { return loadError_; }

  // Replaces the content by the given text (the file's format).
  void Parse(const std::string& text);
  // The content in the file's format.
  std::string Text() const;

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  std::vector<std::string> Sections() const;
  std::vector<std::string> Keys(const std::string& section) const;

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Decimal, or hexadecimal after "0x", "0X" or "$"; anything else gives def.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
  }

  // A new key goes to the end of its section, a new section to the end of the file.
  // A value is cut at its first line break: one key is one line.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);

  // Writes the whole content to a temporary file beside the target and renames it
  // over the target, so the target is never half written. Returns false with a
  // reason in *error when that fails; the target is then unchanged.
  bool UpdateFile(std::string* error = nullptr) const;
  // Permission bits of a newly written file (default 0600).
  void SetFileMode(mode_t mode) { mode_ = mode; }

  // Parses an integer text as ReadInteger does; false when it is no whole number.
  static bool ParseInteger(const std::string& text, int32_t* value);

 private:
  struct Line {
    std::string key;    // empty for a line that is not key=value (comment, blank)
    std::string value;  // the raw text for such a line
    bool isPair = false;
  };
  struct Section {
    std::string name;
    std::vector<Line> lines;
  };
  Section* FindSection(const std::string& name);
  const Section* FindSection(const std::string& name) const;
  static const Line* FindLine(const Section& s, const std::string& key);

  std::string path_;
  std::string loadError_;
  std::vector<Section> sections_;  // sections_[0] may be the unnamed head of the file
  mode_t mode_ = 0600;
};
