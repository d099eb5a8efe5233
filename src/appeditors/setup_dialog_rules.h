// Rules of the small settings dialogs without their widgets: the CAN bus
// parameters, the optional setup (backlight and power saving), the target
// profile lists and the new-icon limits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// CAN window lists.
extern const char* const CanBitrateItems[11];
extern const char* const CanSamplePointItems[6];
extern const char* const CanSjwItems[4];
extern const char* const CanFdItems[5];
extern const char* const CanAssignItems[3];

// A decimal number at the start of text (blanks and a sign allowed); false
// when there is none.
bool SetupDlg_ReadNumber(const char* text, int32_t* value);

// The bit-rate item whose number equals kbit, -1 for none.
int CanDlg_BitrateItem(int32_t kbit);
// The jump-width item equal to sjw, else 0 ("1").
int CanDlg_SjwItem(int32_t sjw);
// The sample-point item equal to sam when it is not the first, else -1 (the
// number is shown as text).
int CanDlg_SamplePointItem(int32_t sam);
// FD data rate (kbit/s) to its item and back.
int CanDlg_FdItem(int32_t kbit);
int32_t CanDlg_FdRate(int item);
// Whether the hardware profile's row has CAN FD on port 0 (CAN 1) or 1 (CAN 2);
// false for a profile that names no row.
bool CanDlg_PortHasFd(const char* hardwareProfile, int port);
// 1 activate + 2 transmit + 4 terminator.
int32_t CanDlg_PortFlags(bool activate, bool transmit, bool terminator);
// Use of CAN 3 and CAN 4: item 1 for bit 4, 2 for bit 5, else 0; and back.
int CanDlg_AssignItem(int32_t flags);
int32_t CanDlg_ApplyAssign(int32_t flags, int item);
// The FD data rates of CAN 1 and CAN 2 in the application's user settings.
int32_t& CanDlg_FdRateField(int port);

// Optional setup: a brightness or sensor value (no number: the stored value),
// clamped to 0..255; the off time (no number: 0) clamped to 0..65535.
uint8_t SetupDlg_ReadByte(const char* text, uint8_t stored);
uint16_t SetupDlg_ReadOffTime(const char* text);

// Target profiles.
extern const char* const SoftwareProfileNames[4];
// Every device type of the table up to the first empty name.
std::vector<std::string> TargetProfile_HardwareNames();
// The index of name in names ignoring case, -1 for none.
int TargetProfile_Find(const std::vector<std::string>& names, const char* name);
