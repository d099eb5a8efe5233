// The help launcher: topics by number or name, language-numbered help files.
#pragma once
#include <cstdint>

// Shows a help topic; non-zero when known.
int Help_ShowTopic(int topic);
// Opens the help page whose anchor equals the name; 0 when unknown.
int32_t Help_ShowTopicByName(const char* name);
// Opens a help file (relative to the help folder) or an address beginning with
// "http://" in the browser, with "#" and the anchor when one is given (may be
// null). 1 when the browser or the desktop accepted it.
int Help_OpenInBrowser(const char* fileOrAddress, const char* anchor);
// Tests: receives every address instead of the browser (null: the browser again).
void Help_SetBrowserHook(int (*hook)(const char* url));
// Writes the file name (at most 255 characters) with the two-digit language
// number in place of "NN" into out (256 bytes); 1 when a number was put in.
int32_t Help_InsertLanguageNumber(const char* fileName, int32_t language, char* out);
