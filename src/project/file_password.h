// File password of an application: the password check before a load, and the
// salted hash of the password remembered on this PC. The scramble key and the
// line scrambler are model/file_scramble.h's, the unnamed program's path
// model/appl_file_state.h's.
#pragma once
#include <cstdint>

#include "base/tool_settings.h"
#include "model/appl_file_state.h"  // MakeUnnamedProgramPath
#include "model/file_scramble.h"  // PasswordToKey, ScrambleText, DescrambleText

// The remembered password is kept as "s1$" salt "$" digest (hex, SHA-256 over salt and
// password, iterated); it never holds the password or its scrambled form.
// Makes the remembered form of password into out (REMEMBERED_PWD_SIZE bytes); an
// empty password gives an empty text.
void MakeRememberedPassword(const char* password, char* out);
// 1 when remembered was made from password.
int RememberedPasswordMatches(const char* remembered, const char* password);

// Results of CheckProgramFilePassword.
enum : int {
  PWD_FILE_UNREADABLE = 0,
  PWD_NONE = 1,
  PWD_REMEMBERED = 2,
  PWD_ENTERED = 3,
  PWD_CANCELLED = -1,
  PWD_WRONG = -2,
};
// The window that asks for the password of a file (caption, remember switch or
// null, password buffer of 41 bytes in/out, hint of 41 bytes in/out); 1 on OK.
// The tool's password window installs itself; without one the query counts as
// cancelled.
using PasswordQueryHook = int (*)(const char* caption, int32_t* rememberSwitch, char* password, char* hint);
void SetPasswordQueryHook(PasswordQueryHook hook);
PasswordQueryHook GetPasswordQueryHook();

// remembered holds REMEMBERED_PWD_SIZE bytes (in/out). A file that cannot be
// opened, a binary file and one without an application record give
// PWD_FILE_UNREADABLE with the cause in ProgramFileError (appl_file.h).
int CheckProgramFilePassword(const char* path, char* remembered);

// SHA-256 of length bytes into digest (32 bytes).
void Sha256(const void* data, int length, uint8_t digest[32]);
