// Stand-ins for the display interpreter's error texts and the scanner helpers
// that the script language shares with it.
#pragma once
#include <cstdint>

// Fixed English text of an interpreter error code; "unknown error code (%d)" otherwise.
const char* Interp_ErrorText(uint8_t code);

bool Scan_IsLetter(int c);
bool Scan_IsNameStart(int c);
// Unsigned decimal digits at the cursor (32-bit, wraps), cursor moved past them.
uint32_t Scan_PtrParseDecimal(const char** cursor);
// Optional sign then digits; the cursor moves only when a digit was read.
int32_t Scan_PtrParseSignedDecimal(const char** cursor);
// Skips spaces (not tabs or line ends) and accepts c; the cursor stays when c is absent.
int Scan_PtrAcceptCharAlias(const char** cursor, char c);
