// The terminal's PC-folder volumes (fonts, audio, memory card) in folders of a
// fresh temporary folder, the memory card inserted and the RAM disk formatted;
// the tool's folders and the flash drives go back to their start at the end.
#pragma once
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "devices/file_system.h"
#include "devices/flash_drive.h"
#include "base/common_text.h"
#include "base/tool_settings.h"
#include "temp_dir.h"

// All bytes of a PC file (empty when it cannot be read).
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TestVolumes {
 public:
  TestVolumes() : saved_(ToolDirs) {
    for (const char* d : {"fonts", "audio", "card"}) ::mkdir((dir_ / d).c_str(), 0755);
    Apply();
    APPL_CardState = 1;
    FLASH_ResetModule();
    FLASH_Init(1);
  }
  // Points the tool's folders at the volumes again (after a reset of the tool settings).
  void Apply() const {
    StrCopyBounded(ToolDirs.Fonts, (dir_ / "fonts").c_str(), sizeof ToolDirs.Fonts);
    StrCopyBounded(ToolDirs.AudioFiles, (dir_ / "audio").c_str(), sizeof ToolDirs.AudioFiles);
    StrCopyBounded(ToolDirs.SimulatedMC, (dir_ / "card").c_str(), sizeof ToolDirs.SimulatedMC);
  }
  ~TestVolumes() {
    ToolDirs = saved_;
    APPL_CardState = 1;
    FLASH_ResetModule();
  }
  TestVolumes(const TestVolumes&) = delete;
  TestVolumes& operator=(const TestVolumes&) = delete;
  // A path below the temporary folder ("card/x.txt" is x.txt on the memory card).
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
  ToolDirectories saved_;
};
