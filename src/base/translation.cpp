/*
 * Looks texts up by their wording in the source-language column of the table and returns the same
 * row's text in the target column. SelectLanguage sets the target column, while the source column
 * moves only when a sweep begins, so a sweep can translate from the language the windows still
 * show. Both columns start at English, and lookups pass texts through until they differ.
 */
#include "base/translation.h"

#include <cstring>

#include "base/common_text.h"
#include "base/tool_state.h"

int32_t TranslationFound = 1;
char LastUntranslatedText[256] = "";
int32_t LanguageTestMode = 0;

namespace {
int g_sourceColumn = 0;
int g_targetColumn = 0;
int32_t g_windowsLanguage = LANGUAGE_ENGLISH;
}  // namespace

int LanguageColumn(int32_t language) { return language == LANGUAGE_GERMAN ? 1 : language == LANGUAGE_FRENCH ? 2 : 0; }

const char* TranslateText(int32_t, const char* text) {
  if (!text) return "";
  TranslationFound = 1;
  if (LanguageTestMode) LastUntranslatedText[0] = '\0';
  if (g_targetColumn == g_sourceColumn) return text;
  if (text[0] == '_') ++text;
  // Texts of at most two characters skip the table and still count as found.
  if (StrLenBounded(text, 3) <= 2) return text;
  for (const TranslationRow* row = TranslationTable; row->text[g_sourceColumn] && row->text[g_targetColumn]; ++row) {
    // An empty translation is no match, so the search goes on and may end as not found.
    if (row->text[g_targetColumn][0] && std::strcmp(row->text[g_sourceColumn], text) == 0)
      return row->text[g_targetColumn];
  }
  TranslationFound = 0;
  StrCopyBounded(LastUntranslatedText, text, sizeof LastUntranslatedText);
  return text;
}

const char* PickLanguageText(const TranslationRow* row) {
  if (!row) return "n/a";
  const char* t = row->text[g_targetColumn];
  if (t && t[0]) return t;
  if (row->text[0] && row->text[0][0]) return row->text[0];
  return "n/a";
}

int32_t SelectLanguage(int32_t language) {
  if (language != LANGUAGE_ENGLISH && language != LANGUAGE_GERMAN && language != LANGUAGE_FRENCH) return 0;
  Language = language;
  g_targetColumn = LanguageColumn(language);
  return 1;
}

int32_t Translation_BeginSweep() {
  int32_t old = g_windowsLanguage;
  // The source column must be taken before the windows' language is overwritten: going from 1 to
  // 49 gives source column 0, then windows' language 49, and returns 1.
  g_sourceColumn = LanguageColumn(g_windowsLanguage);
  g_windowsLanguage = Language;
  return old;
}

int Translation_SourceColumn() { return g_sourceColumn; }
int Translation_TargetColumn() { return g_targetColumn; }
int32_t Translation_WindowsLanguage() { return g_windowsLanguage; }

void Translation_Reset() {
  g_sourceColumn = g_targetColumn = 0;
  g_windowsLanguage = LANGUAGE_ENGLISH;
  TranslationFound = 1;
  LastUntranslatedText[0] = '\0';
  LanguageTestMode = 0;
}
