#include "model/ph_w14.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "model/appl_data.h"
#include "model/common_text.h"
#include "model/tool_module.h"
#include "runtime/interp_state.h"

namespace {
// The bytes of the last file read stand for the application; the terminal
// settings of files written in this run travel with them.
std::string g_image;
std::map<std::string, TerminalSettings> g_settingsOfFile;
}  // namespace

int SaveProgramFile(const char* path, uint32_t) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return 0;
  out << g_image;
  out.close();
  if (!out) return 0;
  g_settingsOfFile[path] = general_settings;
  ApplicationModified = 0;
  return 1;
}

int LoadPages(int32_t, const char* path, ProgramHeaderCallback, int32_t) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::ostringstream s;
  s << in.rdbuf();
  g_image = s.str();
  auto it = g_settingsOfFile.find(path);
  if (it != g_settingsOfFile.end()) general_settings = it->second;
  return 1;
}

int CheckProgramFilePassword(const char* path, char*) {
  std::ifstream in(path, std::ios::binary);
  return in ? PWD_NONE : PWD_FILE_UNREADABLE;
}

void MakeUnnamedProgramPath() {
  char dir[501];
  if (!getcwd(dir, sizeof dir)) dir[0] = 0;
  char path[520];
  std::snprintf(path, sizeof path, "%s/unnamed.xut", dir);
  StrCopyBounded(ToolAppFileName, path, sizeof ToolAppFileName);
}

// Only the name ("vn=") of the record is read; the rest takes the defaults.
int ImportParser(EEP_VarDef* var) {
  std::memset(var, 0, sizeof *var);
  var->CommChannel = 255;
  var->SDO_Data_Type = 4;
  const char* name = std::strstr(Intp->ScanPtr ? Intp->ScanPtr : "", "vn=\"");
  if (!name) return 0;
  name += 4;
  const char* end = std::strchr(name, '"');
  if (!end) return 0;
  int n = int(end - name);
  if (n > MAX_VAR_NAME_LENGTH) n = MAX_VAR_NAME_LENGTH;
  std::memcpy(var->Name, name, size_t(n));
  var->Name[n] = 0;
  Intp->ScanPtr = end + std::strlen(end);
  return 1;
}

uint32_t TextToColour(const char* text, const char** end, uint32_t defaultColour) {
  const char* p = text ? text : "";
  while (*p == ' ') ++p;
  uint32_t colour = defaultColour;
  if (*p == '#') {
    ++p;
    uint32_t digits[3] = {0, 0, 0};
    for (int i = 0; i < 3 && *p >= '0' && *p <= '9'; ++i, ++p) digits[i] = uint32_t(*p - '0') > 7 ? 7 : uint32_t(*p - '0');
    colour = 0x10000 | digits[0] | (digits[1] << 3) | (((3 * digits[2] + 3) / 7) << 6);
  } else {
    char* stop = nullptr;
    long n = std::strtol(p, &stop, 10);
    if (stop != p) {
      p = stop;
      if (n == -2) colour = 0x400000FE;
      else if (n == -1) colour = 0x400000FF;
      else if (n >= 0 && n <= 255) colour = uint32_t(n);
    }
  }
  if (end) *end = p;
  return colour;
}
