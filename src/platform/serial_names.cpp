/*
 * Maps device names to COM numbers and back with one table, kFamilies. SerialNames_List scans the
 * device folder and keeps the names that ComNumberOf accepts, while SerialNames_PathOf works by
 * arithmetic alone and never looks at the disk.
 */
#include "platform/serial_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {
std::string g_folder = "/dev";

struct Family {
  const char* prefix;
  int first;
};
// Each first number lies kPerFamily after the one before, so the ranges 1-64, 65-128 and 129-192
// do not overlap.
constexpr Family kFamilies[] = {{"ttyS", 1}, {"ttyUSB", 65}, {"ttyACM", 129}};
constexpr int kPerFamily = 64;

// The COM number of a device name, or 0.
int ComNumberOf(const char* name) {
  for (const Family& f : kFamilies) {
    size_t n = std::strlen(f.prefix);
    if (std::strncmp(name, f.prefix, n) != 0 || !name[n]) continue;
    int k = 0;
    for (const char* p = name + n; *p; ++p) {
      // Stopping once k reaches 64 also keeps a long row of digits from overflowing k.
      if (*p < '0' || *p > '9' || k >= kPerFamily) return 0;
      k = k * 10 + (*p - '0');
    }
    // Otherwise "ttyS01" would get the same number as "ttyS1".
    if (name[n] == '0' && name[n + 1]) return 0;  // no leading zeros
    return k < kPerFamily ? f.first + k : 0;
  }
  return 0;
}

// A built-in serial port without a UART behind it reads back type 0.
bool HasUart(const char* name) {
  // Other families and test folders are not checked. A type file that cannot be read counts as a
  // UART present.
  if (g_folder != "/dev" || std::strncmp(name, "ttyS", 4) != 0) return true;
  std::ifstream type(std::string("/sys/class/tty/") + name + "/type");
  int value = 0;
  return !(type >> value) || value != 0;
}
}  // namespace

std::vector<SerialPortName> SerialNames_List() {
  std::vector<SerialPortName> ports;
  DIR* dir = opendir(g_folder.c_str());
  if (!dir) return ports;
  while (dirent* e = readdir(dir)) {
    int com = ComNumberOf(e->d_name);
    if (!com) continue;
    std::string path = g_folder + "/" + e->d_name;
    struct stat st;
    // stat follows links, so a link to a character device counts.
    if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode) || !HasUart(e->d_name)) continue;
    ports.push_back({com, path});
  }
  closedir(dir);
  std::sort(ports.begin(), ports.end(), [](const SerialPortName& a, const SerialPortName& b) { return a.comNumber < b.comNumber; });
  return ports;
}

bool SerialNames_PathOf(int comNumber, std::string* path) {
  for (const Family& f : kFamilies) {
    if (comNumber < f.first || comNumber >= f.first + kPerFamily) continue;
    // COM 68 lies in the range from 65, so it gives ttyUSB3.
    if (path) *path = g_folder + "/" + f.prefix + std::to_string(comNumber - f.first);
    return true;
  }
  return false;
}

void SerialNames_SetDeviceFolder(const std::string& folder) { g_folder = folder.empty() ? "/dev" : folder; }
