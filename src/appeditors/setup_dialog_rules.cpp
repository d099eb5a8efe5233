/*
 * Converts stored CAN, backlight and profile values into list positions, and typed text back into
 * values in range, without touching a widget. The item texts double as data: lookups parse them or
 * use a rate table in the same order, so changing a text or its place changes what is stored. The
 * readers share one number parser and differ in what they do when no number is found. The FD rates
 * are handed out as references into user_settings, so assigning to them changes the application
 * directly.
 */
#include "appeditors/setup_dialog_rules.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "model/appl_data.h"
#include "model/device_types.h"

const char* const CanBitrateItems[11] = {"1000", "800", "666", "500", "250", "125", "100", "83", "50", "20", "10"};
const char* const CanSamplePointItems[6] = {"50", "60", "70", "80", "83", "90"};
const char* const CanSjwItems[4] = {"1", "2", "3", "4"};
const char* const CanFdItems[5] = {"disabled", "1 Mbit/sec", "2 Mbit/sec", "4 Mbit/sec", "8 Mbit/sec"};
const char* const CanAssignItems[3] = {"'CAN-via-UDP' (external gateway)", "LIN-bus, on port \"serial1\" (Lemo)",
                                       "LIN-bus, on port \"serial2\" (GPS)"};
const char* const SoftwareProfileNames[4] = {"QVRv1", "XUTv1", "XUTv2", "Brisa"};

namespace {
// Runs parallel to CanFdItems, with 0 for "disabled"; both must change together.
const int32_t kFdRates[5] = {0, 1000, 2000, 4000, 8000};
}

bool SetupDlg_ReadNumber(const char* text, int32_t* value) {
  if (!text) return false;
  char* end = nullptr;
  long long v = std::strtoll(text, &end, 10);
  if (end == text) return false;
  // Clamped before narrowing, so "4294967296" gives 2147483647 and does not wrap to 0.
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *value = int32_t(v);
  return true;
}

int CanDlg_BitrateItem(int32_t kbit) {
  for (int i = 0; i < 11; ++i)
    if (std::atoi(CanBitrateItems[i]) == kbit) return i;
  return -1;
}

int CanDlg_SjwItem(int32_t sjw) { return sjw >= 1 && sjw <= 4 ? sjw - 1 : 0; }

int CanDlg_SamplePointItem(int32_t sam) {
  for (int i = 1; i < 6; ++i)
    if (std::atoi(CanSamplePointItems[i]) == sam) return i;
  return -1;
}

int CanDlg_FdItem(int32_t kbit) {
  for (int i = 1; i < 5; ++i)
    if (kFdRates[i] == kbit) return i;
  // A rate outside the table, such as 3000, is shown as "disabled".
  return 0;
}

int32_t CanDlg_FdRate(int item) { return item >= 0 && item < 5 ? kFdRates[item] : 0; }

bool CanDlg_PortHasFd(const char* hardwareProfile, int port) {
  const DeviceType* row = FindDeviceType(hardwareProfile);
  // One bit per port: port 1 tests mask value 2.
  return row && (row->can_fd_ports & (1u << port));
}

int32_t CanDlg_PortFlags(bool activate, bool transmit, bool terminator) {
  return (activate ? 1 : 0) + (transmit ? 2 : 0) + (terminator ? 4 : 0);
}

int CanDlg_AssignItem(int32_t flags) { return (flags & 0x10) ? 1 : (flags & 0x20) ? 2 : 0; }

int32_t CanDlg_ApplyAssign(int32_t flags, int item) {
  // Both assignment bits are cleared first and the others kept: 0x13 with item 2 becomes 0x23,
  // with item 0 it becomes 0x03.
  flags &= ~0x30;
  if (item == 1) flags |= 0x10;
  else if (item == 2) flags |= 0x20;
  return flags;
}

int32_t& CanDlg_FdRateField(int port) { return port == 0 ? user_settings.can_word1 : user_settings.can_word2; }

uint8_t SetupDlg_ReadByte(const char* text, uint8_t stored) {
  int32_t v;
  if (!SetupDlg_ReadNumber(text, &v)) return stored;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

uint16_t SetupDlg_ReadOffTime(const char* text) {
  int32_t v;
  if (!SetupDlg_ReadNumber(text, &v)) return 0;
  return uint16_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

std::vector<std::string> TargetProfile_HardwareNames() {
  std::vector<std::string> names;
  for (int n = 0;; ++n) {
    const char* name = DeviceTypeNameOrNull(n);
    if (!name || !name[0]) break;
    names.push_back(name);
  }
  return names;
}

int TargetProfile_Find(const std::vector<std::string>& names, const char* name) {
  for (size_t i = 0; name && i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), name) == 0) return int(i);
  return -1;
}
