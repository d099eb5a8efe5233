/*
 * Moves the CAN interface settings between four places: the settings file, the record
 * CanIntf_Settings, the selection dialog's control values and the CAN layer's own copy,
 * UCAN_Settings. Loading and taking over the controls change only the record; the CAN layer's copy
 * follows when CanIntf_ApplySettings is called, and the file when CanIntf_SaveSettings is. One
 * table ties radio positions, interface codes and page captions together. The last functions list
 * the PC's addresses and ask the user to choose an interface when none is usable.
 */
#include "can/can_intf_settings.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "can/ucan.h"
#include "base/common_text.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "base/dialog_values.h"

// These values hold until the first CanIntf_ApplySettings. The channel name is empty here, while
// the default record carries "Virtual Channel 1".
UcanSettingsCopy UCAN_Settings = {0, 0, 888, 0, 0, 0, 888, 7, 6, "KorvoNet", 1, ""};
int (*CanIntf_SelectHook)() = nullptr;

namespace {

const char* const kSection = "CanInterface";
constexpr int kLongText = 254;  // characters kept of the net names and the channel name
constexpr int kAddress = 39;    // characters kept of an address

struct RadioItem {
  const char* text;
  int32_t code;
  const char* page;
};
// The position in this table is the radio index. "none" must stay first, because an unknown code
// falls back to index 0.
constexpr RadioItem kRadio[CANINTF_RADIO_ITEMS] = {
    {"none", UCAN_INTF_NONE, "Info"},
    {"Korvo CAN-via-UDP", UCAN_INTF_CVUDP, "CAN via UDP"},
    {"ESD NTCAN-driver", UCAN_INTF_NTCAN, "NTCAN"},
    {"PCAN-Dongle LIGHT", UCAN_INTF_PCAN_DONGLE, "PCAN Light"},
    {"PCAN-USB LIGHT", UCAN_INTF_PCAN_USB, "PCAN USB"},
    {"PEAK CanApi2 driver", UCAN_INTF_PCAN_API2, "PCAN API"},
    {"KVASER CANLIB", UCAN_INTF_KVASER, "Kvaser"},
    {"VECTOR XL Driver", UCAN_INTF_VECTOR, "Vector"},
};

// Copies at most keep characters of text into a field.
template <size_t N>
void Keep(char (&field)[N], const std::string& text, int keep) {
  size_t n = text.size() < size_t(keep) ? text.size() : size_t(keep);
  // The size passed counts the closing zero: a 300-character net name with keep 254 is copied with
  // size 255. The cap at N protects fields shorter than keep.
  StrCopyBounded(field, text.c_str(), int(n + 1 < N ? n + 1 : N));
}

template <size_t N>
void Put(char (&field)[N], const char* text) {
  StrCopyBounded(field, text ? text : "", int(N));
}

int32_t Port(const char* text, int32_t fallback) {
  // -1 lies outside the port range, so input that yields it ends at the fallback, as 70000 does;
  // port 0 is accepted.
  int32_t v = ParseNumberInput(text, -1);
  return v >= 0 && v <= 65535 ? v : fallback;
}

}  // namespace

// This list and the captions below name each table row by hand, so a new radio item needs an entry
// in both; a forgotten one would be a null pointer.
const char* const CanIntf_RadioItems[CANINTF_RADIO_ITEMS] = {kRadio[0].text, kRadio[1].text, kRadio[2].text,
                                                             kRadio[3].text, kRadio[4].text, kRadio[5].text,
                                                             kRadio[6].text, kRadio[7].text};
const char* const CanIntf_PageCaptions[CANINTF_RADIO_ITEMS] = {kRadio[0].page, kRadio[1].page, kRadio[2].page,
                                                               kRadio[3].page, kRadio[4].page, kRadio[5].page,
                                                               kRadio[6].page, kRadio[7].page};

void CanIntf_DefaultSettings(CanInterfaceSettings* s) {
  // Fields not set below stay 0: the interface type, the flags, the NTCAN net number and its two
  // PCC settings.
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

// Filled during static initialization, so the record holds usable defaults even if no settings
// file is ever loaded.
CanInterfaceSettings CanIntf_Settings = [] {
  CanInterfaceSettings s;
  CanIntf_DefaultSettings(&s);
  return s;
}();

void CanIntf_ApplySettings() { CanIntf_ApplySettings(&CanIntf_Settings); }

void CanIntf_ApplySettings(const CanInterfaceSettings* s) {
  // A null record leaves the CAN layer's copy as it was.
  if (!s) return;
  UCAN_Settings.debugFlags = s->debugFlags;
  UCAN_Settings.interfaceType = s->interfaceType;
  UCAN_Settings.dongleBaseAddr = s->dongleBaseAddr;
  UCAN_Settings.ntcanNetNumber = s->ntcanNetNumber;
  UCAN_Settings.ntcanStartPcc = s->ntcanStartPcc;
  UCAN_Settings.ntcanStopPcc = s->ntcanStopPcc;
  UCAN_Settings.pcanIoAddress = s->pcanIoAddress;
  UCAN_Settings.pcanInterrupt = s->pcanInterrupt;
  // The settings record has no field for the hardware type, so it is fixed here to the same 6 as
  // the start value.
  UCAN_Settings.pcanHardwareType = 6;
  StrCopyBounded(UCAN_Settings.pcanNetNames, s->pcanNetName, sizeof UCAN_Settings.pcanNetNames);
  UCAN_Settings.vectorAccessMask = s->vectorAccessMask;
  StrCopyBounded(UCAN_Settings.vectorChannelName, s->vectorChannelName, sizeof UCAN_Settings.vectorChannelName);
}

void CanIntf_LoadSettings(const char* settingsPath) {
  IniFile ini(settingsPath ? settingsPath : "");
  CanInterfaceSettings& s = CanIntf_Settings;
  s.debugFlags = ini.ReadInteger(kSection, "DebugFlags", 0);
  s.interfaceType = ini.ReadInteger(kSection, "CanInterfaceType", 0);
  s.dongleBaseAddr = ini.ReadInteger(kSection, "CanDongleBaseAddr", 888);
  s.ntcanNetNumber = ini.ReadInteger(kSection, "NTCanNetNumber", 0);
  s.ntcanStartPcc = ini.ReadInteger(kSection, "NTCanStartPCC", 0);
  s.ntcanStopPcc = ini.ReadInteger(kSection, "NTCanStopPCC", 0);
  s.pcanIoAddress = ini.ReadInteger(kSection, "PCAN_IOaddress", 888);
  s.pcanInterrupt = uint16_t(ini.ReadInteger(kSection, "PCAN_Interrupt", 7));
  Keep(s.pcanNetName, ini.ReadString(kSection, "PCAN_NetName", "KorvoNet"), kLongText);
  s.vectorAccessMask = ini.ReadInteger(kSection, "VectorAccessMask", 1);
  Keep(s.vectorChannelName, ini.ReadString(kSection, "VectorChannelName", "Virtual Channel 1"), kLongText);
  // The flags and the two addresses fall back on the value in memory, so loading a file without
  // these keys keeps them; the ports below fall back on 55556.
  s.cvudpFlags = ini.ReadInteger(kSection, "CvUDP_flags", s.cvudpFlags);
  // The fallback is the very field being overwritten. Keep works from a std::string, so source and
  // target do not overlap.
  Keep(s.cvudpRemoteIP, ini.ReadString(kSection, "CvUDP_RemoteIP", s.cvudpRemoteIP), kAddress);
  Keep(s.cvudpLocalIP, ini.ReadString(kSection, "CvUDP_LocalIP", s.cvudpLocalIP), kAddress);
  s.cvudpRemotePort = uint16_t(ini.ReadInteger(kSection, "CvUDP_remote_server_port", 55556));
  s.cvudpLocalPort = uint16_t(ini.ReadInteger(kSection, "CvUDP_local_server_port", 55556));
}

int CanIntf_SaveSettings(const char* settingsPath) {
  if (!settingsPath || !settingsPath[0]) return 0;
  IniFile ini(settingsPath);
  // The record is what gets saved, whether or not it has been applied to the CAN layer.
  const CanInterfaceSettings& s = CanIntf_Settings;
  ini.WriteInteger(kSection, "DebugFlags", s.debugFlags);
  ini.WriteInteger(kSection, "CanInterfaceType", s.interfaceType);
  ini.WriteInteger(kSection, "CanDongleBaseAddr", s.dongleBaseAddr);
  ini.WriteInteger(kSection, "NTCanNetNumber", s.ntcanNetNumber);
  ini.WriteInteger(kSection, "NTCanStartPCC", s.ntcanStartPcc);
  ini.WriteInteger(kSection, "NTCanStopPCC", s.ntcanStopPcc);
  ini.WriteInteger(kSection, "PCAN_IOaddress", s.pcanIoAddress);
  ini.WriteInteger(kSection, "PCAN_Interrupt", s.pcanInterrupt);
  ini.WriteString(kSection, "PCAN_NetName", s.pcanNetName);
  ini.WriteInteger(kSection, "VectorAccessMask", s.vectorAccessMask);
  ini.WriteString(kSection, "VectorChannelName", s.vectorChannelName);
  ini.WriteInteger(kSection, "CvUDP_flags", s.cvudpFlags);
  ini.WriteString(kSection, "CvUDP_RemoteIP", s.cvudpRemoteIP);
  ini.WriteString(kSection, "CvUDP_LocalIP", s.cvudpLocalIP);
  ini.WriteInteger(kSection, "CvUDP_remote_server_port", s.cvudpRemotePort);
  ini.WriteInteger(kSection, "CvUDP_local_server_port", s.cvudpLocalPort);
  // The result rests on this call alone; the single writes above are not checked.
  return ini.UpdateFile(nullptr) ? 1 : 0;
}

int CanIntf_ParseNumber(const char* text) {
  if (!text) return 0;
  // Only a lower-case "x" marks hexadecimal; the prefix is left in place for UCAN_ParseHexToken.
  if (text[0] == '$' || (text[0] == '0' && text[1] == 'x')) {
    uint32_t value = 0;
    const char* p = text;
    UCAN_ParseHexToken(&p, &value);
    return int(value);
  }
  int value = 0;
  // Stopping at 100000000 limits the number to nine significant digits, at most 999999999, so int
  // cannot overflow: "12345678901" gives 123456789.
  for (const char* p = text; *p >= '0' && *p <= '9' && value < 100000000; ++p) value = value * 10 + (*p - '0');
  return value;
}

void CanIntf_FormatHex(int32_t value, int digits, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  if (digits < 1) digits = 1;
  if (digits > 8) digits = 8;
  // Eight digits need their own case because shifting a 32-bit value by 32 is undefined. Four
  // digits give the mask 0xFFFF, so 888 becomes "$0378".
  const uint32_t mask = digits == 8 ? 0xFFFFFFFFu : (1u << (4 * digits)) - 1;
  std::snprintf(buffer, size_t(size), "$%0*X", digits, unsigned(uint32_t(value) & mask));
}

int CanIntf_RadioIndexOfCode(int32_t code) {
  for (int i = 0; i < CANINTF_RADIO_ITEMS; ++i)
    if (kRadio[i].code == code) return i;
  // An unknown code shows as "none"; if the controls are then taken over, the record's interface
  // type becomes UCAN_INTF_NONE.
  return 0;
}

int32_t CanIntf_CodeOfRadioIndex(int index) {
  return index >= 0 && index < CANINTF_RADIO_ITEMS ? kRadio[index].code : UCAN_INTF_NONE;
}

void CanIntf_ControlsFromSettings(const CanInterfaceSettings* s, CanIntfControls* c) {
  *c = CanIntfControls{};
  c->radioIndex = CanIntf_RadioIndexOfCode(s->interfaceType);
  c->useDebugging = s->debugFlags & 1;
  std::snprintf(c->ntcanNetNo, sizeof c->ntcanNetNo, "%d", int(s->ntcanNetNumber));
  c->startPcc = s->ntcanStartPcc != 0;
  c->stopPcc = s->ntcanStopPcc != 0;
  // The address is shown in hexadecimal with its "$", which CanIntf_ParseNumber needs to read it
  // back as the same number.
  CanIntf_FormatHex(s->pcanIoAddress, 4, c->canLightIo, sizeof c->canLightIo);
  std::snprintf(c->canLightIrq, sizeof c->canLightIrq, "%d", int(s->pcanInterrupt));
  Put(c->pcanNetNames, s->pcanNetName);
  Put(c->vectorChannelName, s->vectorChannelName);
  std::snprintf(c->vectorAccessMask, sizeof c->vectorAccessMask, "%d", int(s->vectorAccessMask));
  c->cvudpClient = s->cvudpFlags & 1;
  // The conversion to bool turns the masked value 2 into true.
  c->cvudpServer = s->cvudpFlags & 2;
  Put(c->remoteIp, s->cvudpRemoteIP);
  std::snprintf(c->remotePort, sizeof c->remotePort, "%d", int(s->cvudpRemotePort));
  std::snprintf(c->localPort, sizeof c->localPort, "%d", int(s->cvudpLocalPort));
  Put(c->localIp, s->cvudpLocalIP);
}

// s must already hold a valid record: dongleBaseAddr has no control and keeps its value, as do the
// debug bits above bit 0.
void CanIntf_SettingsFromControls(const CanIntfControls* c, CanInterfaceSettings* s) {
  s->interfaceType = CanIntf_CodeOfRadioIndex(c->radioIndex);
  // Only bit 0 belongs to the check box: flags 5 with the box cleared become 4.
  s->debugFlags = (s->debugFlags & ~1) | (c->useDebugging ? 1 : 0);
  s->ntcanNetNumber = ParseNumberInput(c->ntcanNetNo, 1);
  s->ntcanStartPcc = c->startPcc ? 1 : 0;
  s->ntcanStopPcc = c->stopPcc ? 1 : 0;
  int io = CanIntf_ParseNumber(c->canLightIo);
  // Addresses from 512 to 4095 are accepted: "$0378" stays 888, while "$0100", 256, is replaced by
  // 888. Text without digits reads as 0 and is replaced as well.
  s->pcanIoAddress = io < 512 || io > 4095 ? 888 : io;
  int irq = CanIntf_ParseNumber(c->canLightIrq);
  // Interrupts 3 to 15 are accepted; others become 7.
  s->pcanInterrupt = uint16_t(irq < 3 || irq > 15 ? 7 : irq);
  Keep(s->pcanNetName, c->pcanNetNames, kLongText);
  s->vectorAccessMask = ParseNumberInput(c->vectorAccessMask, 1);
  Keep(s->vectorChannelName, c->vectorChannelName, kLongText);
  // Unlike the debug flags, this word is rebuilt whole, so bits other than client and server are
  // dropped; both ticked gives 3.
  s->cvudpFlags = (c->cvudpClient ? 1 : 0) | (c->cvudpServer ? 2 : 0);
  Keep(s->cvudpRemoteIP, c->remoteIp, kAddress);
  s->cvudpRemotePort = uint16_t(Port(c->remotePort, 55556));
  s->cvudpLocalPort = uint16_t(Port(c->localPort, 55557));
  Keep(s->cvudpLocalIP, c->localIp, kAddress);
}

int CanIntf_LocalAddresses(char addresses[][16], int max) {
  char host[256] = "";
  // The last byte is kept out of the call, so the zeroed buffer stays terminated even if the name
  // is cut.
  if (gethostname(host, sizeof host - 1) != 0) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from returning each address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &list) != 0 || !list) return 0;
  int n = 0;
  for (addrinfo* a = list; a && n < max; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = "";
    // The cast holds because the hints admit only AF_INET results.
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr, text, sizeof text);
    bool seen = false;
    // The resolver may still give an address twice, so each one is compared with those already
    // written and duplicates take no place.
    for (int i = 0; i < n && !seen; ++i) seen = std::strcmp(addresses[i], text) == 0;
    if (!seen) StrCopyBounded(addresses[n++], text, 16);
  }
  freeaddrinfo(list);
  return n;
}

int CanIntf_RequireUsable(const char* caption) {
  char why[512];
  if (UCAN_Usable(why, sizeof why)) return 1;
  std::string text = std::string(why) + "\n\nSelect a CAN interface now ?";
  // The box comes before the hook test, so the user learns the reason even when no selection is
  // installed; the result is then 0.
  if (MsgBox_Show(text.c_str(), caption, MB_YESNO | MB_ICONQUESTION) != mrYes || !CanIntf_SelectHook) return 0;
  CanIntf_SelectHook();
  // The hook's own result is ignored. Usability is asked again, so a cancelled dialog, or a choice
  // that does not work, gives 0.
  return UCAN_Usable(nullptr, 0);
}
