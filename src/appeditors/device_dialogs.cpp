// The memory distribution and device dialogs' rules.
#include "appeditors/device_dialogs.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/common_text.h"
#include "base/tool_state.h"
#include "devices/device_setup.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/appl_file.h"
#include "project/project_editing.h"
#include "project/tool_module.h"

int32_t LcdSimDialogDefaultsFlag = 0;

// *value is written only on the last step, so a caller can preload it with a fallback or pass the
// setting itself. " 12 " gives 12; "12x", an empty field and null return false and leave *value
// alone.
bool DeviceDlg_ReadInt(const char* text, int32_t* value) {
  if (!text) return false;
  while (*text == ' ') ++text;
  if (!*text) return false;
  char* end = nullptr;
  // strtol reports overflow through errno but never resets it, so an ERANGE left by an earlier
  // call would reject a good number.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  while (*end == ' ') ++end;
  if (*end) return false;
  *value = int32_t(v);
  return true;
}

// ---- memory distribution ----

const TranslationRow MemDist_InfoText = {
    {"You may sacrifice display pages and/or text lines\r\nif you need more memory for Icons .",
     "Reduzieren Sie die Anzahl Displayseiten oder Text-\r\nZeilen, wenn Sie mehr Icon-Speicher benötigen .", "", ""}};

namespace {
// The current settings go in first and a readable field then replaces its count. MemDist_Apply
// passes the settings themselves, which makes the preset a plain self-assignment.
void ReadCounts(const char* pages, const char* lines, int32_t* p, int32_t* l) {
  *p = general_settings.nr_display_pages;
  *l = general_settings.nr_text_lines;
  DeviceDlg_ReadInt(pages, p);
  DeviceDlg_ReadInt(lines, l);
}
}  // namespace

// Works on local counts, so a preview of half-typed fields changes no setting.
int32_t MemDist_IconMemory(const char* pages, const char* lines) {
  int32_t p, l;
  ReadCounts(pages, lines, &p, &l);
  return GetFreeIconMemory(p, l, 1);
}

int MemDist_Apply(const char* pages, const char* lines) {
  // STOR_CheckGeneralSettings takes no arguments, so both counts must be in general_settings
  // before it runs.
  ReadCounts(pages, lines, &general_settings.nr_display_pages, &general_settings.nr_text_lines);
  MarkApplicationModified();
  return STOR_CheckGeneralSettings();
}

// ---- device selection and LCD properties ----

const int32_t LcdDlg_DisplayTypes[4] = {1, 4, 8, 16};

// Tries the whole name first, then the prefix. With {"none", "ABC1", "ABC2"}, "abc2" gives 2 and
// "abc" gives 1. An empty or null profile has length 0, which matches the first name of a
// non-empty list.
int LcdDlg_PreselectIndex(const std::vector<std::string>& names, const char* profile) {
  if (!profile) profile = "";
  int selected = -1;
  for (size_t i = 0; i < names.size() && selected < 0; ++i)
    if (strcasecmp(names[i].c_str(), profile) == 0) selected = int(i);
  // Index 0 also enters the prefix search. An equal first entry matches itself there and still
  // returns 0.
  if (selected <= 0) {
    const size_t len = std::strlen(profile);
    for (size_t i = 0; i < names.size(); ++i)
      if (strncasecmp(names[i].c_str(), profile, len) == 0) return int(i);
  }
  return selected;
}

int LcdDlg_DisplayTypeItem(int32_t bitsPerPixel) {
  for (int i = 0; i < 4; ++i)
    if (LcdDlg_DisplayTypes[i] == bitsPerPixel) return i;
  return -1;
}

// Order matters: the device's profile first, then the typed fields over it, then the limits, and
// the simulated display last so that it sees the limited values.
int LcdDlg_Apply(const LcdDlgChoice& choice) {
  TerminalConstants& tc = terminal_constants;
  const DeviceType* row = choice.device.empty() ? nullptr : FindDeviceType(choice.device.c_str());
  if (choice.defaults && row) {
    // The call gets a copy and not a pointer into terminal_constants, so its argument stays intact
    // whatever it writes there.
    char software[sizeof tc.software_profile];
    StrCopyBounded(software, tc.software_profile, sizeof software);
    ApplyDeviceProfile(choice.device.c_str(), software);
    SetKeyboardType(int(row->keyboard_type));
  }
  DeviceDlg_ReadInt(choice.width.c_str(), &tc.display_width);
  DeviceDlg_ReadInt(choice.height.c_str(), &tc.display_height);
  if (choice.typeItem >= 0 && choice.typeItem < 4) tc.display_type = LcdDlg_DisplayTypes[choice.typeItem];
  // Runs with or without the defaults box. A device name that is not found leaves the stored
  // profile and feature bits as they were.
  if (row) {
    StrCopyBounded(tc.hardware_profile, choice.device.c_str(), 41);
    tc.graph_funcs_s = int32_t(row->graph_funcs);
    tc.fonts_s = int32_t(row->fonts);
  }
  const int unchanged = ClampTerminalLimits(1);
  ApplyTargetDisplayGeometry();
  return unchanged;
}

// ---- ARM7 firmware ----

bool Arm7AdaptationOffered() {
  const TerminalConstants& tc = terminal_constants;
  if (!IsArm7DeviceType(tc.hardware_profile)) return false;
  // One limit below its mark is enough: 255 pages, icons_shared 2 and 512 KByte with text lines of
  // 40 still gives true.
  return tc.max_display_pages_without_specials < 255 || tc.icons_shared != 2 || tc.max_free_mem_kbyte < 512 ||
         tc.sizeof_eep_text_line < 80;
}

std::string Arm7AdaptationQuestion(int32_t language) {
  static const char* const kGerman =
      "Für die Terminal-Hardware \"%s\" mit ARM-CPU existiert mittlerweile\r\n"
      "eine Firmware, die bis zu 255 Anzeigeseiten im FLASH speichern kann,\r\n"
      "und mehr Zeilen pro Seite unterstützt. Details siehe FEATURE MATRIX.\r\n"
      "Möchten Sie nun das Anzeigeprogramm an die neue Firmware anpassen ?";
  static const char* const kEnglish =
      "There is possibly a new firmware available for the ARM-hardware \"%s\",\r\n"
      "which supports up to 255 display pages in FLASH,\r\n"
      "more lines per display page, longer text lines, etc.\r\n"
      "For details, see the device-specific FEATURE MATRIX .\r\n"
      "Shall your display application be adapted to suit the new firmware ?";
  char text[600];
  std::snprintf(text, sizeof text, language == LANGUAGE_GERMAN ? kGerman : kEnglish, terminal_constants.hardware_profile);
  return text;
}
