// The way back from a message line of the interpreter's error report
// (ReportInterpreterError) to its location; the checks of a page's display
// definitions; small text tools of the editors and the conversion between the
// tool's Windows-1252 texts and the terminal's code page 850.
#pragma once
#include <cstdint>

struct EEP_PageDef;
struct EEP_Command;

int ParseErrorLocation(const char* line, int* event, int* page, int* scriptLine, int* displayLine);
const char* FindTextEnd(const char* text, const char* searched);

struct PageCheckStats {
  int32_t LinesInUse;
  int32_t MenuItems;
  int32_t BrokenMenuLinks;
  int32_t FirstBrokenLinkLine;
  int32_t EventDefinitions;
  int32_t Unused;
  int32_t VariableReferences;
  int32_t UnresolvedReferences;
  int32_t FirstUnresolvedLine;
  int32_t ObdExpressions;
  int32_t ExpressionErrors;
  int32_t FirstExpressionErrorLine;
  char FirstExpressionError[256];
};

int IsBrokenPageLink(const EEP_Command* line);
void CheckCommandLineSyntax(const char* text);
int CheckPageDefinitions(const EEP_PageDef* page, PageCheckStats* stats);

int AnsiToTerminalCharset(const char* text, char* output, int maximum);
int TerminalToAnsiCharset(const char* text, char* output, int maximum);

int SkipChar(const char** cursor, char c);
// Output holds maximum + 1 characters.
int ReadNameOrQuoted(const char** cursor, char* output, int maximum);
int FindNextVariableToken(const char** cursor);
int SkipParentheses(const char** cursor);
int FindSubstring(const char* text, const char* searched, int length);
int DeleteChars(char* buffer, int position, int count);
int InsertText(char* buffer, int bufferSize, const char* text, int position);
int ReplaceText(char* buffer, int bufferSize, const char* searched, const char* replacement);
// Output holds outputSize bytes; the quoted text is cut to fit.
void QuoteText(const char* text, char* output, int limit, int outputSize);
