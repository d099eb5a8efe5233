#include "can/can_intf_settings.h"

#include <cstring>

#include "model/common_text.h"

UcanSettingsCopy UCAN_Settings = {0, 0, 888, 0, 0, 0, 888, 7, 6, "KorvoNet", 1, ""};

void CanIntf_DefaultSettings(CanInterfaceSettings* s) {
  std::memset(s, 0, sizeof *s);
  s->dongleBaseAddr = 888;
  s->pcanIoAddress = 888;
  s->pcanInterrupt = 7;
  StrCopyBounded(s->pcanNetName, "KorvoNet", sizeof s->pcanNetName);
  s->vectorAccessMask = 1;
  StrCopyBounded(s->vectorChannelName, "Virtual Channel 1", sizeof s->vectorChannelName);
  StrCopyBounded(s->cvudpRemoteIP, "192.168.0.100", sizeof s->cvudpRemoteIP);
  StrCopyBounded(s->cvudpLocalIP, "0.0.0.0", sizeof s->cvudpLocalIP);
  s->cvudpRemotePort = 55556;
  s->cvudpLocalPort = 55556;
}

CanInterfaceSettings CanIntf_Settings = [] {
  CanInterfaceSettings s;
  CanIntf_DefaultSettings(&s);
  return s;
}();

void CanIntf_ApplySettings() { CanIntf_ApplySettings(&CanIntf_Settings); }

void CanIntf_ApplySettings(const CanInterfaceSettings* s) {
  if (!s) return;
  UCAN_Settings.debugFlags = s->debugFlags;
  UCAN_Settings.interfaceType = s->interfaceType;
  UCAN_Settings.dongleBaseAddr = s->dongleBaseAddr;
  UCAN_Settings.ntcanNetNumber = s->ntcanNetNumber;
  UCAN_Settings.ntcanStartPcc = s->ntcanStartPcc;
  UCAN_Settings.ntcanStopPcc = s->ntcanStopPcc;
  UCAN_Settings.pcanIoAddress = s->pcanIoAddress;
  UCAN_Settings.pcanInterrupt = s->pcanInterrupt;
  UCAN_Settings.pcanHardwareType = 6;
  StrCopyBounded(UCAN_Settings.pcanNetNames, s->pcanNetName, sizeof UCAN_Settings.pcanNetNames);
  UCAN_Settings.vectorAccessMask = s->vectorAccessMask;
  StrCopyBounded(UCAN_Settings.vectorChannelName, s->vectorChannelName, sizeof UCAN_Settings.vectorChannelName);
}
