/*
 * Ties the rows of a directories table to text buffers in ToolDirs and translates between control
 * texts and setting values. One constant table gives the label and buffer of each row, and the row
 * functions for titles, applying and refusal texts go through it by row number. Cells are taken
 * back in a single pass that collects the refused rows; their settings stay unchanged, so the
 * refusal text can still quote them. The text readers signal unusable input through their result,
 * which lets a caller keep the current setting.
 */
#include "appeditors/tool_settings_panel.h"

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

namespace {
// Taking the array by reference lets the compiler deduce N, so the slot's size follows the field's
// declaration. A char pointer parameter would lose it.
template <int N>
DirectorySlot Slot(char (&field)[N]) {
  return {field, N};
}

struct DirectoryRowDef {
  const char* label;
  const char* labelDe;  // null: the English one
  DirectorySlot (*slot)();
};
// The order is part of the contract: rows 1, 2, 7 and 9 are addressed by number further down (help
// folder change, own picker title, programs). Moving an entry means changing those numbers too.
const DirectoryRowDef kDirectoryRows[DIRECTORY_ROWS] = {
    {"Programs", nullptr, [] { return Slot(ToolDirs.Programs); }},
    {"Help Files", "Hilfesystem", [] { return Slot(ToolDirs.HelpFile); }},
    {"Backgrounds", "Hintergründe", [] { return Slot(ToolDirs.SimulatorBackgrounds); }},
    {"Icons", nullptr, [] { return Slot(ToolDirs.Icons); }},
    {"Script Includes", nullptr, [] { return Slot(ToolDirs.ScriptIncludes); }},
    {"Gallery", nullptr, [] { return Slot(ToolDirs.Gallery); }},
    {"Fonts", nullptr, [] { return Slot(ToolDirs.Fonts); }},
    {"FontEditor", nullptr, [] { return Slot(ToolDirs.FontEditor); }},
    {"EDS Files", nullptr, [] { return Slot(ToolDirs.CANopenEDS); }},
    {"LoggerUtility", nullptr, [] { return Slot(ToolDirs.LoggerUtil); }},
    {"Audio Files", nullptr, [] { return Slot(ToolDirs.AudioFiles); }},
    {"Simulated MC", nullptr, [] { return Slot(ToolDirs.SimulatedMC); }},
};

bool ValidRow(int32_t row) { return row >= 0 && row < DIRECTORY_ROWS; }
}  // namespace

// A row outside the table gives a slot with null text and size 0, so check the row before writing
// through the result.
DirectorySlot DirTable_Slot(int32_t row) { return ValidRow(row) ? kDirectoryRows[row].slot() : DirectorySlot{}; }

const char* DirTable_Label(int32_t row, int32_t language) {
  if (!ValidRow(row)) return "";
  const DirectoryRowDef& r = kDirectoryRows[row];
  return language == LANGUAGE_GERMAN && r.labelDe ? r.labelDe : r.label;
}

bool DirTable_PicksProgram(int32_t row) { return row == 7 || row == 9; }

std::string DirTable_PickerTitle(int32_t row, int32_t language) {
  if (row == 2)
    return language == LANGUAGE_GERMAN ? "Wähle Ordner mit LCD-Simulator-Hintergrundbildern"
                          : "Select Path for LCD Simulator Backgrounds";
  return std::string(language == LANGUAGE_GERMAN ? "Wähle Datei/Pfad für " : "Select File/Path for ") +
         DirTable_Label(row, language);
}

void DirTable_PickerStart(const char* cell, std::string* folder, std::string* fileName) {
  const std::string text = cell ? cell : "";
  const size_t slash = text.rfind('/');
  // Without a slash the whole cell is the file name. "/a/b" splits into "/a" and "b"; for "/b" the
  // slash at position 0 is kept, since an empty folder would no longer mean the root.
  if (slash == std::string::npos) {
    *folder = "";
    *fileName = text;
  } else {
    *folder = text.substr(0, slash == 0 ? 1 : slash);
    *fileName = text.substr(slash + 1);
  }
}

DirTableApplied DirTable_Apply(const std::vector<std::string>& cells) {
  DirTableApplied result;
  // With fewer cells than rows the remaining settings stay as they are; surplus cells are ignored.
  for (int32_t row = 0; row < DIRECTORY_ROWS && row < int32_t(cells.size()); ++row) {
    const DirectorySlot slot = DirTable_Slot(row);
    const std::string& cell = cells[size_t(row)];
    // The size counts the terminator, so a field of 256 takes at most 255 characters. A refused
    // row does not stop the rows after it.
    if (int(cell.size()) >= slot.size) {
      result.refused.push_back(row);
      continue;
    }
    // Has to be compared before the copy below, which overwrites the old folder.
    if (row == 1 && cell != slot.text) result.helpFolderChanged = true;
    StrCopyBounded(slot.text, cell.c_str(), slot.size);
  }
  return result;
}

std::string DirTable_RefusedText(int32_t row, int32_t language) {
  const DirectorySlot slot = DirTable_Slot(row);
  char text[1200];
  if (language == LANGUAGE_GERMAN)
    std::snprintf(text, sizeof text,
                  "Der Pfad für \"%s\" ist länger als %d Zeichen.\r\nEs bleibt bei \"%s\".",
                  DirTable_Label(row, language), slot.size - 1, slot.text ? slot.text : "");
  else
    std::snprintf(text, sizeof text, "The path for \"%s\" is longer than %d characters.\r\nIt stays \"%s\".",
                  DirTable_Label(row, language), slot.size - 1, slot.text ? slot.text : "");
  return text;
}

std::string HelpLanguageFilePath(const char* folder) {
  std::string path = folder ? folder : "";
  // "help" and "help/" both lead to "help/Panelwright_NN.htm".
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "Panelwright_NN.htm";
}

const char* const SerialBaudrateItems[6] = {"9600 Bit/sec",        "19200 Bit/sec",       "38400 Bit/sec",
                                            "115200 Bit/sec",      "230400 Bit/sec (?)", "460800 Bit/sec (?)"};
const char* const AudioOutputItems[3] = {"off (no sound)", "on, using PC speaker", "on, using soundcard / MIDI"};

int32_t SerialRateOfItem(const char* text) {
  if (!text) return 0;
  ScanCursorGuard cursor;
  Intp->ScanPtr = text;
  return Scan_ParseInteger(0);
}

int32_t SerialBaudrateItemIndex(int32_t rate) {
  // Numbers are compared, not texts, so the words after a rate do not matter: 230400 finds item 4.
  for (int32_t i = 0; i < 6; ++i)
    if (SerialRateOfItem(SerialBaudrateItems[i]) == rate) return i;
  return -1;
}

// An unchanged rate gives false as well, so false does not by itself mean a rate out of range.
bool SerialRateAccepted(int32_t rate, int32_t current) { return rate >= 1200 && rate <= 460800 && rate != current; }

int32_t AudioOutputItemIndex(int32_t enableSpeaker) {
  return enableSpeaker == 1 || enableSpeaker == 2 ? enableSpeaker : 0;
}

bool ComPortNumberOfItem(const char* text, int32_t* number) {
  if (!text) return false;
  char t[81];
  StrCopyBounded(t, text, sizeof t);
  if (std::strncmp(t, "none", 4) == 0) {
    *number = 0;
    return true;
  }
  if (std::strncmp(t, "COM", 3) != 0 || t[3] < '0' || t[3] > '9') return false;
  int32_t n = 0;
  // The bound on n is tested before each multiplication, so n ends at 999999 at most and cannot
  // overflow. Reading stops at the first other character: "COM12 x" gives 12.
  for (const char* p = t + 3; *p >= '0' && *p <= '9' && n < 100000; ++p) n = n * 10 + (*p - '0');
  *number = n;
  return true;
}

bool HttpPortOfText(const char* text, uint16_t* port) {
  if (!text) return false;
  while (*text == ' ') ++text;
  if (*text < '0' || *text > '9') return false;
  int32_t n = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    n = n * 10 + (*text - '0');
    // Tested after every digit, so n never grows far enough to overflow; "65536" fails at its last
    // digit. Text after the digits is ignored, and *port is written only on success.
    if (n > 65535) return false;
  }
  *port = uint16_t(n);
  return true;
}

std::string WebServerTestAddress(uint16_t port) { return "http://127.0.0.1:" + std::to_string(port); }

int32_t LanguageOfItem(const char* text, int32_t current) {
  // The tests run from left to right, so text[1] is not read when the text is empty. "49 x" gives
  // 49, while "7" keeps the current language.
  if (!text || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return current;
  return (text[0] - '0') * 10 + (text[1] - '0');
}
