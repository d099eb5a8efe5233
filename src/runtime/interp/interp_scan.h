// The display interpreter's text scanner: small functions that read blanks,
// names, numbers with their prefixes ("$" or "0x" hexadecimal, "#" decimal,
// "%" binary), strings, data-byte lists and dates, plus the text functions that
// go with them. Functions without Ptr or Cursor in their names work on the
// interpreter's scan cursor; Ptr variants move a char pointer passed by address;
// Cursor variants move the text position of an EvalCursor.
#pragma once
#include <cstdint>

#include "runtime/interp/interp_state.h"

// ---- character tests and small text functions ----
int Scan_IsLetter(int c);
int Scan_IsNameStart(int c);
int Scan_IsDigit(int c);
int Scan_IsAlnum(int c);
int Scan_IsOperatorChar(const char* p);
int Scan_HexDigitValue(int c, int* value);
int Scan_ByteSum(const void* data, int n);
uint16_t Scan_TextLength(const char* text, int maximum);
int Scan_LineLength(const char* text, int maximum);
void Scan_TrimTrailingBlanks(char* text);
void Scan_DeleteFirstChar(char* text);

// ---- blanks and acceptance ----
// Skips blanks (space and 160); each 160 is reported once per text.
int Scan_SkipBlanks();
int Scan_CursorSkipBlanks(EvalCursor* cursor);
int Scan_PtrSkipBlanks(const char** p);
int Scan_AcceptChar(char c);
int Scan_PtrAcceptChar(const char** p, char c);
// The same function under the second name the script compiler calls it by.
int Scan_PtrAcceptCharAlias(const char** p, char c);
int Scan_AcceptComma();
int Scan_AcceptOpenParen();
int Scan_AcceptCloseParen();
int Scan_AcceptAssign();
int Scan_CursorAcceptAssign(EvalCursor* cursor);
int Scan_AcceptText(const char* text);
int Scan_PtrAcceptText(const char** p, const char* text);
// A command word: the required letters at the scan cursor, then the optional
// ones taken one by one while they match; false (cursor unchanged) without the
// required ones.
bool Interp_AcceptWord(const char* required, const char* optional = "");
int Scan_PtrAcceptKeyword(const char** p, const char* word);
int Scan_CursorAcceptKeywordNoCase(EvalCursor* cursor, const char* word);
int Scan_SkipToCloseParen(EvalCursor* cursor);
int Scan_CopyArgumentText(char* buffer, int capacity);
// Forgets which texts with non-breaking spaces were reported.
void Scan_ResetBlankReports();

// ---- numbers ----
int Scan_TakeHexDigit();
int Scan_PtrTakeHexDigit(const char** p);
int Scan_TakeDecimalDigit();
uint32_t Scan_PtrParseDecimal(const char** p);
int32_t Scan_PtrParseSignedDecimal(const char** p);
int32_t Scan_ParseSignedDecimalCount(int* count);
int Scan_PtrParseHexByte(const char** p, uint8_t* out);
uint32_t Scan_CursorParseHexDigits(EvalCursor* cursor);
uint32_t Scan_PtrParseHexNumber(const char** p);
uint32_t Scan_ParseHexCount(int* count);
int32_t Scan_ParseInteger(uint8_t flags);
uint32_t Scan_ParseUnsigned(int radix);
double Scan_ParseFloat();
int32_t Scan_ParseBracketIndex();
int Scan_HexTextToBytes(const char* text, uint8_t* destination, int n, const char** end);
int Scan_ParseDataBytes(uint8_t* destination, int capacity);

struct ScanDate {
  int32_t Year;
  uint8_t Month, Day;
};
struct ScanTime {
  uint8_t Hour, Minute, Second;
};
int Scan_ParseDateTime(ScanDate* date, ScanTime* time);

// ---- names and strings ----
int Scan_CursorReadName(EvalCursor* cursor, char* buffer, int capacity);
int Scan_ParseStringOrName(char* buffer, int capacity);
int Scan_ParseStringExpr(char* buffer, int capacity, int flags);
void Scan_EscapeText(const char* source, char* destination, int capacity);
void Scan_UnescapeText(char* text);
int Scan_FindText(const char* text, const char* sought, int n, int flags);
int Scan_WildcardCompare(const char* subject, const char* pattern, int flags);
uint8_t Scan_AnsiToTerminalChar(uint8_t c);
int Scan_AnsiTextToTerminal(const char* source, char* destination, int maximum);
