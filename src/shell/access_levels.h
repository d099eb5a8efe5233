// Access authorisation levels: a password raises the tool's level for the run.
// No password is built in: the installation may put a file beside the
// executable (AccessPasswords_DefaultPath) with one "<level> <hash>" per line,
// the hash made by WebPwd_MakeHash (scripts/access_password.py writes it);
// "#" starts a comment line. At most nine entries are used, levels 1 to 9.
// Entered passwords are compared with WebPwd_Matches and never logged or kept.
#pragma once
#include <cstdint>
#include <string>

constexpr int ACCESS_MAX_ENTRIES = 9;

// The level of this run, 0..9; 0 at start, never stored.
extern int32_t AccessLevel;

// The password file beside the executable.
std::string AccessPasswords_DefaultPath();
// The file read by CheckAccessPassword (tests point it elsewhere; "" the default).
void AccessPasswords_SetPath(const std::string& path);
// Entries read from the file now (malformed lines and levels outside 1..9 skipped).
int AccessPasswords_Count();

// Sets AccessLevel from the first entry whose hash matches text, or 0, and shows
// the welcome or the "Wrong password" box; returns the box's result.
int CheckAccessPassword(const char* text);

// The prompt: the caption, the two labels, the entry (at most size - 1
// characters) into out; returns the modal result (1 OK). The tool installs its
// input window; without one the prompt is cancelled.
using AccessPromptHook = int (*)(const char* caption, const char* label1, const char* label2, char* out, int size);
AccessPromptHook AccessLevels_SetPromptHook(AccessPromptHook hook);

// Asks for a password and checks it: the level afterwards, or -1 when the
// prompt was cancelled (the level stays).
int32_t AskForAccessPassword(const char* caption);

// Level 0, default path (tests).
void AccessLevels_Reset();
