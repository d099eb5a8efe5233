// Translation of user-interface texts through one table of English, German and
// French texts.
#pragma once
#include <cstdint>

// One row: English, German, French, spare. A missing translation is "".
struct TranslationRow {
  const char* text[4];
};

// The table, ended by a row of null pointers.
extern const TranslationRow TranslationTable[];

// Found flag of the last TranslateText and the last text it did not find.
extern int32_t TranslationFound;
extern char LastUntranslatedText[256];
extern int32_t LanguageTestMode;

// The text in the selected language, or the text itself (without one leading "_").
const char* TranslateText(int32_t sourceLanguage, const char* text);
// TranslateText of a text in the tool's own language.
inline const char* Tr(const char* text) { return TranslateText(0, text); }
// A row's text in the selected language, else its English text, else "n/a".
const char* PickLanguageText(const TranslationRow* row);
// 1, 49 and 33 select the language and return 1; other codes change nothing.
int32_t SelectLanguage(int32_t language);

// Column of a language code: 1 -> 0, 49 -> 1, 33 -> 2, others 0.
int LanguageColumn(int32_t language);
// The sweep over all windows starts: the source column becomes the windows'
// language and the windows' language becomes Language. Returns the old one.
int32_t Translation_BeginSweep();
int Translation_SourceColumn();
int Translation_TargetColumn();
int32_t Translation_WindowsLanguage();
void Translation_Reset();
