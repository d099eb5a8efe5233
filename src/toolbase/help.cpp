/*
 * Turns a help topic into a URL and starts a browser with it. Help_SetDirectory puts folder, table
 * and language into g_help, and the two topic lookups search that table and hand the row to
 * Help_OpenInBrowser. That function fills in the language number, builds the URL and tries the
 * Browser setting before xdg-open. The command line tried last and any error text stay in g_help.
 * The lookups need a registered table, while Help_OpenInBrowser works without one.
 */
#include "toolbase/help.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "platform/process.h"
#include "platform/sys_error.h"
#include "platform/user_store.h"

namespace {
struct HelpState {
  // Room for 500 characters, the added "/" and the zero.
  char folder[502];
  int32_t language;
  // Only compared with null, never dereferenced.
  const void* owner;
  // The table is not copied, so it must stay valid while it is registered.
  const HelpTopicRecord* table;
  char note[256];
  char lastCommand[1024];
};
HelpState g_help = {"", 1, nullptr, nullptr, "not initialized", ""};
HelpProcessStarter g_starter = nullptr;

// Returns 0 when started, else an error number that FormatSystemErrorText can put into words.
int Start(const std::vector<std::string>& argv) {
  if (g_starter) return g_starter(argv);
  int pid = 0;
  return Process_Spawn(argv, &pid, true);
}

// The Browser setting in words: blanks separate, double quotes group.
std::vector<std::string> SplitWords(const char* text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '"') {
      quoted = !quoted;
      // A quote alone already begins a word, so "" gives an empty argument. For example, "/opt/my
      // app/b" -n with the quotes gives the two words /opt/my app/b and -n.
      inWord = true;
    } else if (!quoted && (*p == ' ' || *p == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += *p;
      inWord = true;
    }
  }
  // The last word has no blank behind it; an unclosed quote also ends here.
  if (inWord) words.push_back(word);
  return words;
}

// The joined line is only a record for Help_LastCommand; the process gets the separate words, so
// the quotes added here never reach it.
void Remember(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += ' ';
    bool quote = a.find_first_of(" \t") != std::string::npos;
    line += quote ? "\"" + a + "\"" : a;
  }
  StrCopyBounded(g_help.lastCommand, line.c_str(), sizeof g_help.lastCommand);
}

int OpenRow(const HelpTopicRecord& row) { return Help_OpenInBrowser(row.file_name, row.anchor); }
}  // namespace

int Help_SetDirectory(const void* owner, const char* folder, const HelpTopicRecord* table, int32_t language) {
  g_help.owner = owner;
  // The limit of 501 includes the zero, which leaves index 500 for the "/" and 501 for the new
  // zero.
  StrCopyBounded(g_help.folder, folder ? folder : "", 501);
  size_t n = std::strlen(g_help.folder);
  if (n > 0 && g_help.folder[n - 1] != '/') {
    g_help.folder[n] = '/';
    g_help.folder[n + 1] = '\0';
  }
  g_help.table = table;
  g_help.language = language;
  return table ? 1 : 0;
}

void Help_SetLanguage(int32_t language) { g_help.language = language; }

int Help_ShowTopic(int topic) {
  if (!g_help.table) return 0;
  // The search stops at the first row with a topic of 0 or below, so a table without such a row
  // would be read past its end.
  for (const HelpTopicRecord* r = g_help.table; r->topic_id > 0; ++r)
    if (r->topic_id == topic) return OpenRow(*r);
  return 0;
}

int32_t Help_ShowTopicByName(const char* name) {
  if (!g_help.table || !name) return 0;
  for (const HelpTopicRecord* r = g_help.table; r->topic_id > 0; ++r)
    if (strcasecmp(r->anchor, name) == 0) return OpenRow(*r);
  return 0;
}

int32_t Help_InsertLanguageNumber(const char* fileName, int32_t language, char* out) {
  StrCopyBounded(out, fileName ? fileName : "", 256);
  char* dot = std::strrchr(out, '.');
  // At least four characters must stand before the last dot, which also keeps dot[-2] inside the
  // buffer: "helpNN.htm" qualifies, "NN.htm" stays as it is.
  if (!dot || dot - out < 4 || dot[-2] != 'N' || dot[-1] != 'N') return 0;
  // Language 49 turns "helpNN.htm" into "help49.htm", and 107 gives "07".
  int number = language > 0 ? int(language % 100) : 1;
  dot[-2] = char('0' + number / 10);
  dot[-1] = char('0' + number % 10);
  return language > 0 ? 1 : 0;
}

int32_t Help_MakeFileUrl(const char* path, char* out, int limit) {
  if (!out || limit <= 0) return 0;
  if (!path) path = "";
  if (std::strlen(path) < 4) {
    StrCopyBounded(out, path, limit);
    return 0;
  }
  std::string url = "file://";
  const char* p = path;
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    url += '/';
    url.append(p, 2);
    p += 2;
  }
  // "%" is in the list, so a path that already holds escapes is encoded again: "%20" becomes
  // "%2520".
  static const char kEncoded[] = " !#$%&'()*+,/;=?@[]";
  // This bound only ends the work early; an escape adds three characters and can pass it, so
  // StrCopyBounded makes the final cut.
  for (; *p && int(url.size()) < limit - 1; ++p) {
    if (*p == '\\') {
      url += '/';
    } else if (std::strchr(kEncoded, *p)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", unsigned(static_cast<unsigned char>(*p)));
      url += hex;
    } else {
      url += *p;
    }
  }
  StrCopyBounded(out, url.c_str(), limit);
  return 1;
}

bool Help_ReadRegistryString(const char*, const char* subKey, char* buffer, int size) {
  if (!subKey || !buffer || size <= 0) return false;
  return UserStore_ReadText(subKey, "@", buffer, size) == 1;
}

int Help_OpenInBrowser(const char* fileOrAddress, const char* anchor) {
  g_help.note[0] = '\0';
  if (!fileOrAddress) return 0;
  char url[1024];
  if (std::strncmp(fileOrAddress, "http://", 7) == 0) {
    StrCopyBounded(url, fileOrAddress, sizeof url);
  } else {
    char name[256];
    Help_InsertLanguageNumber(fileOrAddress, g_help.language, name);
    // The URL maker takes "\" as the separator and encodes "/".
    std::string path = std::string(g_help.folder) + name;
    for (char& c : path)
      if (c == '/') c = '\\';
    // The limit of 800 leaves at least 224 of the 1023 characters for "#" and the anchor.
    Help_MakeFileUrl(path.c_str(), url, 800);
  }
  std::string target = url;
  if (anchor && static_cast<unsigned char>(anchor[0]) > ' ') target += std::string("#") + anchor;
  if (target.size() > 1023) target.resize(1023);
  // The Browser setting first, in words, the URL one more argument.
  std::vector<std::string> argv = SplitWords(ToolDirs.Browser);
  if (!argv.empty()) {
    argv.push_back(target);
    Remember(argv);
    int rc = Start(argv);
    if (rc == 0) return 1;
    std::snprintf(g_help.note, sizeof g_help.note, "CreateProcess:%.240s", FormatSystemErrorText(rc));
    if (!g_help.owner) return 0;
  }
  // Without a browser of its own the desktop's handler opens it.
  std::vector<std::string> desktop{"xdg-open", target};
  Remember(desktop);
  int rc = Start(desktop);
  if (rc == 0) return 1;
  // A note from the failed browser is kept, so the first error is the one reported. It also stays
  // when the desktop then succeeds.
  if (!g_help.note[0]) std::snprintf(g_help.note, sizeof g_help.note, "CreateProcess:%.240s", FormatSystemErrorText(rc));
  return 0;
}

const char* Help_StatusNote() { return g_help.note; }
const char* Help_LastCommand() { return g_help.lastCommand; }
void Help_SetProcessStarter(HelpProcessStarter starter) { g_starter = starter; }

void Help_KeywordAt(const char* text, int position, char* out, int size) {
  char t[256];
  StrCopyBounded(t, text ? text : "", sizeof t);
  int len = int(std::strlen(t));
  // A position outside the text counts as the start.
  int i = position >= 0 && position < len ? position : 0;
  auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  // Walks back to the start of the name, across dots and from a closing parenthesis or blank.
  // Position 5 in "foo.bar" leads to 0, and the word collected below is "foo", since it ends at
  // the dot.
  if (len > 0 && (letter(t[i]) || t[i] == ')' || t[i] == '_' || t[i] == ' ')) {
    while (i > 0 && (letter(t[i - 1]) || t[i - 1] == '_' || t[i - 1] == '.' || t[i] == ')' || t[i] == ' ')) --i;
  }
  // This has to be tested before the next loop moves i off the start of the name. In "\foo" the
  // walk ends at 1, behind the backslash, which gives "bslash_foo".
  bool backslash = i > 0 && t[i - 1] == '\\';
  while (i < len && (std::isdigit(static_cast<unsigned char>(t[i])) || std::strchr("() &|=,.:!", t[i]))) ++i;
  std::string word;
  if (i < len && (letter(t[i]) || t[i] == '_')) {
    while (i < len && (letter(t[i]) || t[i] == '_')) word += t[i++];
  } else {
    // Where no name starts, the whole rest of the text is taken; at the end of the text that is an
    // empty word.
    word = t + i;
  }
  if (backslash) std::snprintf(out, size_t(size), "bslash_%s", word.c_str());
  else StrCopyBounded(out, word.c_str(), size);
}

void Help_ResetModule() {
  g_help.folder[0] = '\0';
  g_help.language = LANGUAGE_ENGLISH;
  g_help.owner = nullptr;
  g_help.table = nullptr;
  StrCopyBounded(g_help.note, "not initialized", sizeof g_help.note);
  g_help.lastCommand[0] = '\0';
  g_starter = nullptr;
}
