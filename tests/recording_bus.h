// An adapter back-end that records the frames sent on the bus, selected as the
// CAN interface in place of a vendor library.
#pragma once
#include <vector>

#include "base/common_text.h"
#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "can/ucan_driver.h"

namespace cantest {

inline std::vector<CanMessage> g_onBus;

inline const UcanDriver kRecordingBus = {
    "RecordingBus",
    [](char* text, int n) { StrCopyBounded(text, "RecordingBus", n); return 1; },
    [] {},
    [](int, int, char*, int) { return 1; },
    [](int, int, char*, int) { return 1; },
    [](int* kbit, int* fd, char*, int) { *kbit = 500; *fd = 0; return 1; },
    [] { return 1; },
    [] { return 0; },
    [] { return 1; },
    [](int, int, char*, int) { return 1; },
    [](CanMessage*, char*, int) { return 0; },
    [] { return 0; },
    [](CanMessage* m, char*, int, uint16_t*) { g_onBus.push_back(*m); return 1; },
    nullptr,
};

// Registers it for the Kvaser code and selects that interface; UCAN_Init's result.
inline int SelectRecordingBus() {
  g_onBus.clear();
  UCAN_RegisterDriver(UCAN_INTF_KVASER, &kRecordingBus);
  CanInterfaceSettings s;
  CanIntf_DefaultSettings(&s);
  s.interfaceType = UCAN_INTF_KVASER;
  CanIntf_ApplySettings(&s);
  return UCAN_Init(&s);
}

}  // namespace cantest
