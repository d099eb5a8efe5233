/*
 * Checks how a text is translated for the selected language and what comes back when there is no
 * translation. The language, the found flag, the last missing text and the sweep's language are
 * global, so the fixture resets them around each test. SelectLanguage must come before
 * Translation_BeginSweep, which fixes the language the window texts are looked up in.
 */
#include "base/translation.h"

#include <gtest/gtest.h>

#include <string>

#include "base/tool_state.h"

namespace {
class TranslationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Translation_Reset();
    ToolState_Reset();
  }
  void TearDown() override { SetUp(); }
};
}  // namespace

TEST_F(TranslationTest, EnglishStaysEnglish) {
  EXPECT_STREQ(TranslateText(0, "Delete"), "Delete");
  EXPECT_EQ(TranslationFound, 1);
}

TEST_F(TranslationTest, GermanAndFrenchLookups) {
  ASSERT_EQ(SelectLanguage(LANGUAGE_GERMAN), 1);
  EXPECT_EQ(Language, LANGUAGE_GERMAN);
  struct { const char* in; const char* de; } cases[] = {
      {"Delete", "Löschen"},
      {"_Variables", "Variablen"},         // the marker of an earlier sweep is skipped
      {"OK", "OK"},                        // two characters are never looked up
      {"__Delete", "_Delete"},             // only one marker is skipped, and that text is unknown
      {"No such text anywhere", "No such text anywhere"},
  };
  for (auto& c : cases) EXPECT_STREQ(TranslateText(0, c.in), c.de) << c.in;
  // The flag tells about the latest lookup alone, here the unknown text at the end of the table.
  EXPECT_EQ(TranslationFound, 0);
  EXPECT_STREQ(LastUntranslatedText, "No such text anywhere");
  SelectLanguage(LANGUAGE_FRENCH);
  EXPECT_STREQ(TranslateText(0, "Delete"), "Effacer");
  EXPECT_STREQ(TranslateText(0, "Updating CAN settings ..."), "Updating CAN settings ...");  // no French text
  EXPECT_EQ(TranslationFound, 0);
  // An unknown language number is refused and the current language stays.
  EXPECT_EQ(SelectLanguage(44), 0);
  EXPECT_EQ(Language, LANGUAGE_FRENCH);
}

TEST_F(TranslationTest, SweepLooksUpInTheWindowsLanguage) {
  SelectLanguage(LANGUAGE_GERMAN);
  Translation_BeginSweep();  // windows were English
  EXPECT_STREQ(TranslateText(0, "Stopped"), "Gestoppt");
  SelectLanguage(LANGUAGE_ENGLISH);
  // The previous sweep left German texts in the windows, so this one searches the German column
  // and returns the English one.
  Translation_BeginSweep();  // windows are German now: back to English
  EXPECT_STREQ(TranslateText(0, "Gestoppt"), "Stopped");
}

TEST_F(TranslationTest, PickLanguageTextFallsBack) {
  TranslationRow row{{"English only", "", "", ""}};
  SelectLanguage(LANGUAGE_GERMAN);
  EXPECT_STREQ(PickLanguageText(&row), "English only");
  TranslationRow both{{"Warning", "Warnung", "", ""}};
  EXPECT_STREQ(PickLanguageText(&both), "Warnung");
  // Even a null row gives a text that can be shown.
  EXPECT_STREQ(PickLanguageText(nullptr), "n/a");
}
