// The rules behind the "Settings" tab's tool group and its directories table:
// which setting each row of the table shows, the pickers' titles and starting
// points, taking the cells back, and the items of the group's combo boxes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int DIRECTORY_ROWS = 12;

// A setting behind a row: its text field and the field's size (terminator included).
struct DirectorySlot {
  char* text;
  int size;
};
DirectorySlot DirTable_Slot(int32_t row);
// The row's label (German where it has one, for language 49); "" outside 0..11.
const char* DirTable_Label(int32_t row, int32_t language);
// Rows 7 and 9 name programs; the others folders.
bool DirTable_PicksProgram(int32_t row);
// "Select File/Path for <label>"; row 2 has its own title.
std::string DirTable_PickerTitle(int32_t row, int32_t language);
// Where a picker starts from a cell: the folder and the file name in it. A
// cell that ends with "/" is a folder with no name chosen.
void DirTable_PickerStart(const char* cell, std::string* folder, std::string* fileName);

// The cells taken back into the settings. A cell longer than its setting would
// be cut to another path: it is refused and the setting kept.
struct DirTableApplied {
  bool helpFolderChanged = false;
  std::vector<int32_t> refused;  // rows, ascending
};
DirTableApplied DirTable_Apply(const std::vector<std::string>& cells);
// The box that names a refused row.
std::string DirTable_RefusedText(int32_t row, int32_t language);

// The help language file of a help folder: "<folder>/Panelwright_NN.htm", or
// the bare name for an empty folder.
std::string HelpLanguageFilePath(const char* folder);

// ---- the group's other controls ----
extern const char* const SerialBaudrateItems[6];
extern const char* const AudioOutputItems[3];
// The number an item's text starts with, read at the shared scan cursor
// (restored afterwards); 0 when it starts with none.
int32_t SerialRateOfItem(const char* text);
// The first item whose number is the rate, -1 when none is.
int32_t SerialBaudrateItemIndex(int32_t rate);
// A rate from 1200 to 460800 that differs from the current one.
bool SerialRateAccepted(int32_t rate, int32_t current);
// Audio-output item of EnableSpeaker: 1 and 2 as they are, else 0.
int32_t AudioOutputItemIndex(int32_t enableSpeaker);
// A serial-port item: "none..." gives 0, "COM<n>..." gives n; false for any
// other text (the setting is then kept).
bool ComPortNumberOfItem(const char* text, int32_t* number);
// The web server port as typed: a decimal number up to 65535, else false (kept).
bool HttpPortOfText(const char* text, uint16_t* port);
// "http://127.0.0.1:<port>", the address the TEST button opens.
std::string WebServerTestAddress(uint16_t port);
// The language of a language item: its first two characters as a number, the
// current language when they are not one.
int32_t LanguageOfItem(const char* text, int32_t current);
