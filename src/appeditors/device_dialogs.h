// Rules of the memory distribution and the device and LCD dialogs without
// their widgets: the icon memory a page and text-line count leaves, the device
// list's preselection, the display-type items, what OK stores, and the offer
// to adapt an application to the newer ARM7 firmware.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/translation.h"

// Bit 0 is the initial state of the device dialog's defaults box; set by
// TMainForm::EditLcdSettings before the dialog is shown.
extern int32_t LcdSimDialogDefaultsFlag;

// A whole decimal number, blanks around it allowed; false for anything else
// (the field then keeps its setting).
bool DeviceDlg_ReadInt(const char* text, int32_t* value);

// ---- memory distribution ----

// The information text of the memory distribution dialog (PickLanguageText).
extern const TranslationRow MemDist_InfoText;
// The icon memory left (bytes) with the counts as typed; an unreadable count
// is the current setting. Negative when they do not fit.
int32_t MemDist_IconMemory(const char* pages, const char* lines);
// After OK: the counts from the fields (unreadable: unchanged), the
// application marked modified, the storage limits and rebuilds its directory.
// The storage check's result.
int MemDist_Apply(const char* pages, const char* lines);

// ---- device selection and LCD properties ----

// The list entry to select for a hardware profile: the equal name (case
// ignored), else (none, or the first entry) the first name that begins with
// the profile; -1 for none.
int LcdDlg_PreselectIndex(const std::vector<std::string>& names, const char* profile);
// The "Display type:" items (bits per pixel) and the item of a depth, -1 none.
extern const int32_t LcdDlg_DisplayTypes[4];
int LcdDlg_DisplayTypeItem(int32_t bitsPerPixel);

struct LcdDlgChoice {
  std::string device;  // the selected entry, empty for none
  bool defaults = false;
  std::string width, height;
  int typeItem = -1;  // -1 none
};
// What OK stores: the device's constants when the defaults box is ticked, the
// geometry from the fields, the device's name and feature bits, then the
// simulator's limits (reported) and the simulated LCD's geometry. The clamp's
// result: 1 when nothing had to be limited.
int LcdDlg_Apply(const LcdDlgChoice& choice);

// ---- ARM7 firmware ----

// The current device is an ARM7 type whose limits are still the older
// firmware's.
bool Arm7AdaptationOffered();
// The question with the device's name (German for 49).
std::string Arm7AdaptationQuestion(int32_t language);
