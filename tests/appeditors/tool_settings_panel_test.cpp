// The rules of the "Settings" tab's tool group without widgets: the rows of the
// directories table and their settings, taking cells back (an overlong cell
// refused), the pickers' start, and the texts the group's controls read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "appeditors/tool_settings_panel.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "terminal_fixture.h"

namespace {
// Checks the functions behind the directories table and the other controls, with plain strings in
// place of widgets. The table's rows are views onto the character arrays in ToolDirs:
// DirTable_Slot gives a row's array and size, and DirTable_Apply writes a list of cell texts back
// into them. Since these are globals, the settings are reset both before and after a test.
class ToolSettingsPanelTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    ToolSettings_Reset();
  }
  void TearDown() override {
    ToolSettings_Reset();
    TerminalTest::TearDown();
  }
  // Copies the present settings in row order. Applied unchanged they alter nothing, so a test
  // needs to touch only the rows it is about.
  static std::vector<std::string> CurrentCells() {
    std::vector<std::string> cells;
    for (int32_t r = 0; r < DIRECTORY_ROWS; ++r) cells.push_back(DirTable_Slot(r).text);
    return cells;
  }
};

TEST_F(ToolSettingsPanelTest, EachRowShowsItsOwnSettingAndLabel) {
  struct Case {
    int32_t row;
    char* setting;
    int size;
    const char *en, *de;
  } cases[] = {
      {0, ToolDirs.Programs, 512, "Programs", "Programs"},
      {1, ToolDirs.HelpFile, 256, "Help Files", "Hilfesystem"},
      {2, ToolDirs.SimulatorBackgrounds, 512, "Backgrounds", "Hintergründe"},
      {3, ToolDirs.Icons, 512, "Icons", "Icons"},
      {4, ToolDirs.ScriptIncludes, 512, "Script Includes", "Script Includes"},
      {5, ToolDirs.Gallery, 256, "Gallery", "Gallery"},
      {6, ToolDirs.Fonts, 256, "Fonts", "Fonts"},
      {7, ToolDirs.FontEditor, 256, "FontEditor", "FontEditor"},
      {8, ToolDirs.CANopenEDS, 256, "EDS Files", "EDS Files"},
      {9, ToolDirs.LoggerUtil, 256, "LoggerUtility", "LoggerUtility"},
      {10, ToolDirs.AudioFiles, 256, "Audio Files", "Audio Files"},
      {11, ToolDirs.SimulatedMC, 256, "Simulated MC", "Simulated MC"},
  };
  for (const Case& c : cases) {
    // Both sides are char pointers, so this compares addresses: the row must refer to that very
    // array, not merely hold equal text.
    EXPECT_EQ(DirTable_Slot(c.row).text, c.setting) << c.row;
    // The size counts the terminating zero, so a row of 256 holds 255 characters.
    EXPECT_EQ(DirTable_Slot(c.row).size, c.size) << c.row;
    EXPECT_STREQ(DirTable_Label(c.row, 1), c.en);
    EXPECT_STREQ(DirTable_Label(c.row, 49), c.de);
    EXPECT_EQ(DirTable_PicksProgram(c.row), c.row == 7 || c.row == 9) << c.row;
  }
  // Rows outside 0 to 11 give a null slot and an empty label instead of reading past the table.
  EXPECT_EQ(DirTable_Slot(12).text, nullptr);
  EXPECT_STREQ(DirTable_Label(-1, 1), "");
  EXPECT_EQ(DirTable_PickerTitle(4, 1), "Select File/Path for Script Includes");
  EXPECT_EQ(DirTable_PickerTitle(1, 49), "Wähle Datei/Pfad für Hilfesystem");
  // Row 2 has a title of its own in both languages; the other titles tested are built from the
  // row's label.
  EXPECT_EQ(DirTable_PickerTitle(2, 1), "Select Path for LCD Simulator Backgrounds");
  EXPECT_EQ(DirTable_PickerTitle(2, 49), "Wähle Ordner mit LCD-Simulator-Hintergrundbildern");
}

TEST_F(ToolSettingsPanelTest, CellsAreTakenBackAndAnOverlongOneIsRefused) {
  std::vector<std::string> cells = CurrentCells();
  const std::string oldGallery = ToolDirs.Gallery;
  cells[4] = "/work/includes";
  cells[5] = "/g/" + std::string(253, 'x');  // 256 characters: one more than the setting holds
  cells[3] = "/i/" + std::string(508, 'y');  // 511 fit into Icons
  DirTableApplied applied = DirTable_Apply(cells);
  // Three cells differ, but row 1, the help folder, is not among them.
  EXPECT_FALSE(applied.helpFolderChanged);
  EXPECT_EQ(applied.refused, std::vector<int32_t>{5});
  EXPECT_STREQ(ToolDirs.ScriptIncludes, "/work/includes");
  EXPECT_EQ(ToolDirs.Gallery, oldGallery);
  EXPECT_EQ(std::string(ToolDirs.Icons), cells[3]);
  EXPECT_NE(DirTable_RefusedText(5, 1).find("\"Gallery\" is longer than 255 characters"), std::string::npos);
  // The message also names the path that stays in effect.
  EXPECT_NE(DirTable_RefusedText(5, 1).find(oldGallery), std::string::npos);

  // Read afresh, because the old list still holds the overlong gallery path and would be refused
  // again.
  cells = CurrentCells();
  cells[1] = "/other/help";
  applied = DirTable_Apply(cells);
  EXPECT_TRUE(applied.helpFolderChanged);
  EXPECT_TRUE(applied.refused.empty());
  EXPECT_STREQ(ToolDirs.HelpFile, "/other/help");
  // The flag comes from comparing with the setting, so handing in the same help folder again is no
  // change.
  EXPECT_FALSE(DirTable_Apply(CurrentCells()).helpFolderChanged);
}

TEST_F(ToolSettingsPanelTest, PickerStartAndHelpLanguagePath) {
  struct Case {
    const char *cell, *folder, *name;
  } cases[] = {{"/opt/tools/fonted", "/opt/tools", "fonted"},
               {"/opt/tools/", "/opt/tools", ""},
               {"/fonted", "/", "fonted"},
               {"fonted", "", "fonted"},
               {"", "", ""}};
  for (const Case& c : cases) {
    std::string folder, name;
    // The cell is split at its last slash. "/fonted" keeps "/" as its folder, while "fonted"
    // without a slash gives an empty one.
    DirTable_PickerStart(c.cell, &folder, &name);
    EXPECT_EQ(folder, c.folder) << c.cell;
    EXPECT_EQ(name, c.name) << c.cell;
  }
  // NN stays in the result as a placeholder. A slash is added only where the folder lacks one, and
  // none for an empty folder, which would otherwise turn into the root.
  EXPECT_EQ(HelpLanguageFilePath("/usr/share/help"), "/usr/share/help/Panelwright_NN.htm");
  EXPECT_EQ(HelpLanguageFilePath("/usr/share/help/"), "/usr/share/help/Panelwright_NN.htm");
  EXPECT_EQ(HelpLanguageFilePath(""), "Panelwright_NN.htm");
}

TEST_F(ToolSettingsPanelTest, ControlTextsAndLimits) {
  EXPECT_EQ(SerialRateOfItem("230400 Bit/sec (?)"), 230400);
  EXPECT_EQ(SerialBaudrateItemIndex(9600), 0);
  EXPECT_EQ(SerialBaudrateItemIndex(460800), 5);
  EXPECT_EQ(SerialBaudrateItemIndex(57600), -1);
  struct RateCase {
    int32_t rate, current;
    bool accepted;
  } rates[] = {{230400, 9600, true}, {9600, 9600, false}, {1200, 9600, true},
               {1199, 9600, false},  {460800, 0, true},   {460801, 0, false}};
  // A rate must lie between 1200 and 460800, both included, and differ from the current one: 9600
  // over 9600 is turned down.
  for (const RateCase& c : rates) EXPECT_EQ(SerialRateAccepted(c.rate, c.current), c.accepted) << c.rate;

  // Values without an item of their own fall back to item 0.
  for (int32_t s : {-1, 0, 3, 99}) EXPECT_EQ(AudioOutputItemIndex(s), 0) << s;
  EXPECT_EQ(AudioOutputItemIndex(1), 1);
  EXPECT_EQ(AudioOutputItemIndex(2), 2);

  struct PortCase {
    const char* text;
    bool read;
    int32_t number;
  } ports[] = {{"none / don't occupy", true, 0}, {"COM12  /dev/ttyS11", true, 12}, {"COM0", true, 0},
               {"COM3 *INVALID*", true, 3},       {"COMx", false, -1},            {"ttyS0", false, -1}};
  for (const PortCase& c : ports) {
    // Starting at -1 shows that a text which cannot be read leaves the number untouched.
    int32_t n = -1;
    EXPECT_EQ(ComPortNumberOfItem(c.text, &n), c.read) << c.text;
    EXPECT_EQ(n, c.number) << c.text;
  }

  struct HttpCase {
    const char* text;
    bool read;
    uint16_t port;
  } https[] = {{"8080", true, 8080}, {"65535", true, 65535}, {"65536", false, 1}, {"", false, 1}, {"x80", false, 1}};
  for (const HttpCase& c : https) {
    // 65536 would wrap to 0 in 16 bits; it has to be refused, with the port still at 1.
    uint16_t port = 1;
    EXPECT_EQ(HttpPortOfText(c.text, &port), c.read) << c.text;
    EXPECT_EQ(port, c.port) << c.text;
  }
  EXPECT_EQ(WebServerTestAddress(8080), "http://127.0.0.1:8080");

  EXPECT_EQ(LanguageOfItem("49 Deutsch", LANGUAGE_ENGLISH), LANGUAGE_GERMAN);
  EXPECT_EQ(LanguageOfItem("34 Español", LANGUAGE_ENGLISH), LANGUAGE_SPANISH);
  // Without a leading number the second argument, the present language, is returned.
  EXPECT_EQ(LanguageOfItem("English", LANGUAGE_GERMAN), LANGUAGE_GERMAN);
  EXPECT_EQ(LanguageOfItem("", LANGUAGE_FRENCH), LANGUAGE_FRENCH);
}
}  // namespace
