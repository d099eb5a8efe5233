/*
 * Joins a root and a relative name into one path with '/' separators, after checking the name part
 * by part. The check works on the text alone and does not look at the file system.
 */
#include "model/common_path.h"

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
}  // namespace

int IsConfinedName(const char* name) {
  if (!name || !name[0] || IsSeparator(name[0])) return 0;
  const char* part = name;
  for (const char* p = name;; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // The terminator counts as a separator, so the last part is checked as well.
    if (c == 0 || IsSeparator(char(c))) {
      // Only a part that is exactly ".." is refused; "a..b" passes.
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
  // AppendPath has already turned a closing '\' into '/', so one test suffices; an empty root adds
  // no separator and the path stays relative.
  if (fits && length > 0 && output[length - 1] != '/') fits = AppendPath(output, size, &length, "/");
  if (fits) fits = AppendPath(output, size, &length, name);
  // A path that does not fit becomes empty, never cut.
  output[fits ? length : 0] = 0;
  return fits ? length : 0;
}
