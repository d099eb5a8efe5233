/*
 * Turns an entered password into the AccessLevel of the run by comparing it with the hashes of a
 * text file. AskForAccessPassword fetches the text through the installed hook, passes it to
 * CheckAccessPassword and wipes its buffer. The file is read again for each check and count, so an
 * edited file takes effect without a restart. With no usable entry, whatever is entered ends at
 * level 0.
 */
#include "shell/access_levels.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/tool_link.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "base/web_passwords.h"
#include "platform/message_box.h"
#include "platform/regular_file.h"

int32_t AccessLevel = 0;

namespace {

std::string g_path;
AccessPromptHook g_prompt = nullptr;

struct AccessEntry {
  int32_t level;
  char hash[WEB_PWD_HASH_SIZE];
};

// The file's entries in order; at most ACCESS_MAX_ENTRIES.
int ReadEntries(AccessEntry* entries) {
  std::string bytes;
  ReadRegularFile((g_path.empty() ? AccessPasswords_DefaultPath() : g_path).c_str(), &bytes, size_t(1) << 20, nullptr);
  std::istringstream in(bytes);
  int n = 0;
  for (std::string line; n < ACCESS_MAX_ENTRIES && std::getline(in, line);) {
    // Files with Windows line ends leave a carriage return here, which would otherwise become part
    // of the hash text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    char* after = nullptr;
    const long level = std::strtol(line.c_str(), &after, 10);
    // The number must be followed by a blank or tab: "3 " and a hash passes, while "12 ..." is out
    // of range and "3x" has no separator. Such lines are skipped without using up an entry.
    if (after == line.c_str() || level < 1 || level > 9 || (*after != ' ' && *after != '\t')) continue;
    while (*after == ' ' || *after == '\t') ++after;
    // The length is tested first so that the copy below cannot cut a hash.
    if (!WebPwd_IsHash(after) || std::strlen(after) >= WEB_PWD_HASH_SIZE) continue;
    entries[n].level = int32_t(level);
    std::snprintf(entries[n].hash, sizeof entries[n].hash, "%s", after);
    ++n;
  }
  return n;
}

}  // namespace

std::string AccessPasswords_DefaultPath() {
  return std::string(ExecutableFolder()) + "/Korvo_CANopenTerminalPanelwright.access";
}

void AccessPasswords_SetPath(const std::string& path) { g_path = path; }

int AccessPasswords_Count() {
  AccessEntry entries[ACCESS_MAX_ENTRIES];
  return ReadEntries(entries);
}

int CheckAccessPassword(const char* text) {
  AccessEntry entries[ACCESS_MAX_ENTRIES];
  const int n = ReadEntries(entries);
  const char* caption = TranslateText(0, "Panelwright");
  // Null or empty text skips the loop and counts as a wrong password. The first match in file
  // order decides if several lines hold the same password.
  for (int i = 0; text && text[0] && i < n; ++i) {
    if (!WebPwd_Matches(entries[i].hash, text)) continue;
    AccessLevel = entries[i].level;
    char message[200];
    std::snprintf(message, sizeof message, TranslateText(0, "Welcome to Access Authorisation Level %d !"),
                  int(AccessLevel));
    return ShowMessageBox(message, caption, MB_OK | MB_ICONINFORMATION, 0);
  }
  // A failed attempt also takes away a level gained earlier: after level 5, one wrong entry leaves
  // 0.
  AccessLevel = 0;
  return ShowMessageBox(TranslateText(0, "Wrong password.\r\n You have access authorisation level 0 now."), caption,
                        MB_OK | MB_ICONQUESTION, 0);
}

// The previous hook is returned so that a caller can put it back later.
AccessPromptHook AccessLevels_SetPromptHook(AccessPromptHook hook) {
  AccessPromptHook old = g_prompt;
  g_prompt = hook;
  return old;
}

int32_t AskForAccessPassword(const char* caption) {
  const bool german = Language == LANGUAGE_GERMAN;
  char entered[81] = "";
  const int result = g_prompt ? g_prompt(caption, german ? "Höhere Berechtigungsstufe erforderlich."
                                                         : "Higher authorisation level required.",
                                         german ? " Bitte geben Sie ein Passwort ein !" : " Please enter a password !",
                                         entered, sizeof entered)
                              : mrCancel;
  if (result != mrOk) {
    // A plain memset on a buffer that is not read again may be dropped by the compiler;
    // OPENSSL_cleanse is not. Both ways out wipe the password.
    OPENSSL_cleanse(entered, sizeof entered);
    return -1;
  }
  CheckAccessPassword(entered);
  OPENSSL_cleanse(entered, sizeof entered);
  // 0 is the answer to a wrong password, so callers can tell it from the -1 of a cancelled prompt.
  return AccessLevel;
}

// The prompt hook stays installed; only level and path go back.
void AccessLevels_Reset() {
  AccessLevel = 0;
  g_path.clear();
}
