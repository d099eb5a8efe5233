#include "shell/help.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/process.h"

namespace {
int (*g_browserHook)(const char*) = nullptr;
}

int Help_ShowTopic(int) { return 0; }
int32_t Help_ShowTopicByName(const char*) { return 0; }

// Without the help table only web addresses open, through the desktop.
int Help_OpenInBrowser(const char* fileOrAddress, const char* anchor) {
  if (!fileOrAddress || std::strncmp(fileOrAddress, "http://", 7) != 0) return 0;
  std::string url(fileOrAddress, strnlen(fileOrAddress, 1023));
  // An empty anchor, or one starting with a blank or control character, adds no "#".
  if (anchor && static_cast<unsigned char>(anchor[0]) > ' ') url += std::string("#") + anchor;
  if (g_browserHook) return g_browserHook(url.c_str());
  return Process_OpenWithDesktop(url) == 0 ? 1 : 0;
}

void Help_SetBrowserHook(int (*hook)(const char* url)) { g_browserHook = hook; }

int32_t Help_InsertLanguageNumber(const char* fileName, int32_t language, char* out) {
  std::snprintf(out, 256, "%s", fileName ? fileName : "");
  char* nn = std::strstr(out, "NN");
  if (!nn || language <= 0) return 0;
  char digits[12];
  // Language 7 turns "helpNN.htm" into "help07.htm"; the remainder keeps it at two digits.
  std::snprintf(digits, sizeof digits, "%02d", int(language % 100));
  nn[0] = digits[0];
  nn[1] = digits[1];
  return 1;
}
