// The PC's serial ports as "COM" numbers, one rule for every caller:
// /dev/ttyS<k> is COM k+1, /dev/ttyUSB<k> COM 65+k, /dev/ttyACM<k> COM 129+k
// (k below 64), so a number keeps naming the same device across runs.
#pragma once
#include <string>
#include <vector>

struct SerialPortName {
  int comNumber;
  std::string path;
};

// The devices present, by COM number. A ttyS device counts only when the
// kernel knows a UART behind it.
std::vector<SerialPortName> SerialNames_List();
// The device path of a COM number (present or not); false for a number the
// rule does not give.
bool SerialNames_PathOf(int comNumber, std::string* path);
// Tests: the folder searched instead of /dev (empty: /dev again).
void SerialNames_SetDeviceFolder(const std::string& folder);
