// Stand-ins for the shell state and services that the simulated devices and the
// simulator window use: break request, yield hook, transfer flag, folders and
// settings-write condition, monitors, edited-object marker, translation, help,
// I/O ports and the memory-based settings file.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Set while the tool must interrupt the simulated terminal.
extern int32_t SIM_BreakRequest;

// Lets the main window process pending work once; non-zero when the tool shuts down.
int MainWindowYield();
// Installed by the tool; the stand-in calls it when set.
extern int (*MainWindowYieldHook)();
// Set while the main window is inside MainWindowYield.
extern int32_t MainWindowInYield;

// Set while the transfer thread runs.
extern int32_t TransferThreadRunning;

extern char BackgroundsFolder[512];
extern int32_t LanguageCode;
extern char SettingsFilePath[256];
extern int32_t HasAdminRights;
extern int32_t DontCareAboutAdminPrivileges;
extern int32_t SettingsWriteFailed;

struct MonitorsRectRec {
  int32_t left, right, top, bottom;  // right and bottom inclusive
};
extern MonitorsRectRec MonitorsRect;

// "Mark edited object" option and the edited element's marker in display pixels.
struct EditedObjectMarkerRec {
  int32_t option;
  int32_t shown;
  int32_t x1, y1, x2, y2;
};
extern EditedObjectMarkerRec EditedObjectMarker;

// Text in the selected language (the stand-in returns it unchanged).
const char* TranslateText(int flags, const char* english);
// Shows a help topic; non-zero when known.
int Help_ShowTopic(int topic);

// Processor I/O ports of the PC-speaker beeper: no effect on the PC.
void WritePortByte(uint16_t port, uint8_t value);
uint8_t ReadPortByte(uint16_t port);

// Memory-based settings file: opening reads the whole file, reads and writes work
// on the copy, UpdateFile rewrites the whole file. Untouched keys survive.
class TMemIniFile {
 public:
  explicit TMemIniFile(const std::string& path);
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  bool UpdateFile() const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  const std::string* Find(const std::string& section, const std::string& key) const;
  std::string path_;
  std::vector<Section> sections_;
};
