// The help launcher: a table of numbered topics (a help file with "NN" for the
// language number, and an anchor), turned into "file://" URLs and opened in the
// user's browser (the Browser setting) or the desktop's (xdg-open).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HelpTopicRecord {
  int32_t topic_id;  // 0 or less ends the table
  char file_name[81];
  char anchor[83];  // without "#"; empty for the top of the page
};
constexpr int HELP_TOPIC_ROWS = 251;
// The tool's topics, ended by a row with topic 0. Where a number or an anchor
// stands twice the earlier row wins.
extern const HelpTopicRecord HelpTopicTable[HELP_TOPIC_ROWS + 1];

// Registers the owner (non-null: the desktop may open what the browser could
// not), the help folder (at most 500 characters, a "/" appended), the table and
// the language. 1 when a table was given.
int Help_SetDirectory(const void* owner, const char* folder, const HelpTopicRecord* table, int32_t language);
// A change of the tool's language.
void Help_SetLanguage(int32_t language);
// Opens the first row with the number; the result of Help_OpenInBrowser, or 0
// when no table is registered or no row has it.
int Help_ShowTopic(int topic);
// The same for the first row whose anchor equals the name (ignoring case).
int32_t Help_ShowTopicByName(const char* name);
// Opens a help file (relative to the help folder, with "NN") or an address
// beginning with "http://", with "#" and the anchor when it starts above a
// blank (may be null). 1 when a browser or the desktop accepted it.
int Help_OpenInBrowser(const char* fileOrAddress, const char* anchor);
// Writes the file name (at most 255 characters) to out (256 bytes) with the
// language's last two digits in place of "NN" right before the last "." ("01"
// for a language of 0 or below); 1 when a positive language was put in.
int32_t Help_InsertLanguageNumber(const char* fileName, int32_t language, char* out);
// A path with "\" as separator as a "file://" URL: "\" becomes "/", blank and
// !#$%&'()*+,/;=?@[] become %XX. A path shorter than four characters is copied
// unchanged (result 0); else 1.
int32_t Help_MakeFileUrl(const char* path, char* out, int limit);
// Reads the default value of a key of the per-user store; true when it was
// read and fit. The root is not used (one store).
bool Help_ReadRegistryString(const char* root, const char* subKey, char* buffer, int size);

// The note of the last attempt and the last command line started or tried.
const char* Help_StatusNote();
const char* Help_LastCommand();

// How processes start (tests record them): 0 when started, else an errno value.
using HelpProcessStarter = int (*)(const std::vector<std::string>& argv);
void Help_SetProcessStarter(HelpProcessStarter starter);  // null: Process_Spawn

// The word that the command help (F2) looks up in the text at the position
// ("bslash_" and the word behind a backslash).
void Help_KeywordAt(const char* text, int position, char* out, int size);

// Back to program start: no table, no owner, note "not initialized" (tests).
void Help_ResetModule();
