// Texts of the script's strings: double-quoted with escapes, read back, and
// copied from one code page into another. No state.
#pragma once

// Double-quoted text with \n, \r, \" and \\ escapes; bytes written.
int Script_QuoteString(const char* text, char* buffer, int size);
// The text of a double-quoted string (leading blanks skipped; \n and \r become
// line ends, other backslash pairs stay as written); the source characters
// consumed. An unquoted text gives an empty buffer and the offset of its start.
int Script_UnquoteString(const char* text, char* buffer, int size);
// Copies text, transcoding when both code pages (-1 none) are given and differ.
int Script_CopyStringEncoded(const char* text, int sourceEncoding, char* buffer, int size, int targetEncoding);
