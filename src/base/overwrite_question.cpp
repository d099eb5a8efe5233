/*
 * Asks the user before an existing path is written over, and lets the caller go on unasked when
 * path is null or access fails.
 */
#include "base/overwrite_question.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/tool_link.h"
#include "base/translation.h"
#include "platform/message_box.h"

bool MayWriteOver(const char* path, const char* caption, uint32_t iconFlags) {
  if (!path || access(path, F_OK) != 0) return true;
  const char* format = TranslateText(0, "File exists:\r\n\n   \"%s\"\r\n\nDo you want to overwrite it ?");
  // The "%s" in the format gives two spare bytes; snprintf still bounds the result by the buffer's
  // size.
  std::vector<char> text(std::strlen(format) + std::strlen(path) + 1);
  std::snprintf(text.data(), text.size(), format, path);
  // No and Cancel both give false.
  return ShowMessageBox(text.data(), caption, MB_YESNOCANCEL | iconFlags, 0) == mrYes;
}
