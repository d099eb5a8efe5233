#include "base/common_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/common_text.h"
#include "base/msg_log.h"

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Appends text with '\' as '/'; false when it does not fit with the terminator.
bool AppendPath(char* output, int size, int* length, const char* text) {
  for (; *text; ++text) {
    if (*length >= size - 1) return false;
    output[(*length)++] = *text == '\\' ? '/' : *text;
  }
  return true;
}

bool IsDriveLetter(const char* name) {
  const char c = name[0];
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name[1] == ':';
}

// The real path of the longest existing head of path (its folders resolved);
// false when not even the first folder exists.
bool RealHead(const char* path, char* real) {
  char head[PATH_MAX];
  if (std::strlen(path) >= sizeof head) return false;
  std::strcpy(head, path);
  for (;;) {
    if (::realpath(head, real)) return true;
    char* slash = std::strrchr(head, '/');
    if (!slash) return ::realpath(".", real) != nullptr;
    if (slash == head) return ::realpath("/", real) != nullptr;
    *slash = 0;
  }
}

// True when path, with its links followed, stays below root. A link that
// leads nowhere is refused: creating through it would write where it points.
bool StaysBelowRoot(const char* root, const char* path) {
  char realRoot[PATH_MAX], realPath[PATH_MAX];
  if (!::realpath(root && root[0] ? root : ".", realRoot)) return true;  // nothing exists to escape into
  struct stat st;
  if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && !::realpath(path, realPath)) return false;
  if (!RealHead(path, realPath)) return false;
  const size_t n = std::strlen(realRoot);
  if (std::strncmp(realPath, realRoot, n) != 0) return false;
  return realPath[n] == 0 || realPath[n] == '/' || (n == 1 && realRoot[0] == '/');
}
}  // namespace

int IsConfinedName(const char* name) {
  if (!name || !name[0] || IsSeparator(name[0]) || IsDriveLetter(name)) return 0;
  const char* part = name;
  for (const char* p = name;; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == 0 || IsSeparator(char(c))) {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return 0;
      if (c == 0) return 1;
      part = p + 1;
    } else if (c < 0x20 || c == 0x7F || c == ':') {
      return 0;
    }
  }
}

int JoinConfinedPath(char* output, int size, const char* root, const char* name) {
  if (!output || size <= 0) return 0;
  output[0] = 0;
  if (!IsConfinedName(name)) return 0;
  int length = 0;
  bool fits = AppendPath(output, size, &length, root ? root : "");
  if (fits && length > 0 && output[length - 1] != '/') fits = AppendPath(output, size, &length, "/");
  if (fits) fits = AppendPath(output, size, &length, name);
  output[fits ? length : 0] = 0;
  if (fits && !StaysBelowRoot(root, output)) fits = false;
  if (!fits) output[0] = 0;
  return fits ? length : 0;
}

const char* AppendPathComponent(const char* folder, const char* name, int32_t cut) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char result[4096];
  char joined[4096];
  folder = folder ? folder : "";
  name = name ? name : "";
  size_t fl = std::strlen(folder), nl = std::strlen(name);
  bool sep = fl > 0 && name[0] != '/' && name[0] != '\\' && folder[fl - 1] != '/' && folder[fl - 1] != '\\';
  if (fl + (sep ? 1 : 0) + nl >= sizeof joined) {
    LogPrintf(MSG_LEVEL_WARNING, "Warning: path too long: %.200s/%.200s", folder, name);
    result[0] = '\0';
    return result;
  }
  std::memcpy(joined, folder, fl);
  size_t n = fl;
  if (sep) joined[n++] = '/';
  std::memcpy(joined + n, name, nl + 1);
  if (cut >= 0 && cut <= 511 && size_t(cut) < std::strlen(joined)) joined[cut] = '\0';
  StrCopyBounded(result, joined, sizeof result);
  return result;
}

long FileNameLimitExceeded(const char* folder, const char* name) {
  if (!name) return 0;
  long limit = ::pathconf(folder && folder[0] ? folder : ".", _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;  // a folder that does not exist yet: the usual limit
  return std::strlen(name) > size_t(limit) ? limit : 0;
}
