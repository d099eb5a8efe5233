/*
 * Finds a device of one maker on the local network and, if no DHCP server gives it an address,
 * offers it one from this PC. OkClick opens the sockets and TimerStep then does the work in small
 * steps: it broadcasts one search datagram, reads replies to it, and watches both DHCP ports for
 * the device's request and for another server's answer. A request starts a one-second countdown; a
 * server's reply cancels it, otherwise AnswerDevice sends the offer. PollSocket leaves each
 * datagram in shared receive fields, so its handler has to run before the next poll. DHCP_Device
 * carries the result from request to offer and outlives a single search.
 */
#include "net/dhcp_server.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/string_format.h"
#include "can/cvudp.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "base/json.h"
#include "net/XUT_HttpSrv_text.h"
#include "net/abk_client.h"
#include "platform/sys_error.h"
#include "platform/wsock.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "transfer/transfer_media.h"

// Only the upper half of the last byte is compared, so its lower half has to stay 0 or
// DHCP_IsMakerAddress would match nothing.
const uint8_t DHCP_MakerBlock[5] = {0x02, 0x4B, 0x56, 0x4F, 0x50};
// TakeRequest fills in the MAC, transaction id, interface and own address that SendOffer uses
// later. An address of all zeros means that no device is known.
DhcpDevice DHCP_Device;

namespace {

constexpr uint8_t kAnyAddress[4] = {0, 0, 0, 0};
constexpr uint8_t kBroadcast[4] = {255, 255, 255, 255};
constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
constexpr int kMemoLimit = 65536;
// Tested before each piece is added, so a dump can end a few characters longer. A non-DHCP dump
// shows at most 80 bytes: 11 characters of prefix + 80 * 3 = 251.
constexpr int kDumpLimit = 250;
constexpr int kShownDatagrams = 9;
// Used by OkClick for a list entry that carries no port of its own.
constexpr uint16_t kTransferPort = 55556;

std::string Dotted(const uint8_t a[4]) { return StrFormat("%d.%d.%d.%d", a[0], a[1], a[2], a[3]); }

bool IsZero(const uint8_t* bytes, int n) {
  for (int i = 0; i < n; ++i)
    if (bytes[i]) return false;
  return true;
}

// Reads the last socket error, so it has to be called before any further socket call, closing
// included, can replace that error.
const char* ErrorText() { return FormatSystemErrorText(WSock_GetLastError()); }

constexpr char kBroadcastLines[] =
    "Looks like Windows doesn't allow us to send BROADCASTS,\r\n"
    "which we need to implement a simple DHCP *server* here.\r\n";

constexpr char kConnectHint[] =
    "Click 'Connect' to establish a connection to that device via web browser,\r\n"
    "   or 'OK' to select this device as the current target system,\r\n"
    "   or 'CANCEL', if you want to abort the connection set-up.\r\n";
constexpr char kConnectHintDe[] =
    "Klicken Sie auf 'Connect', um das Gerät im Web-Browser zu öffnen,\r\n"
    "   auf 'OK', um dieses Gerät als aktuelles Zielsystem zu wählen,\r\n"
    "   oder auf 'CANCEL', um den Verbindungsaufbau abzubrechen.\r\n";

}  // namespace

// ---- datagrams ----

int DHCP_IsMakerAddress(const uint8_t mac[6]) {
  // The lower four bits of the fifth byte and the whole sixth byte are free, which leaves 4096
  // addresses that match.
  return std::memcmp(mac, DHCP_MakerBlock, 4) == 0 && (mac[4] & 0xF0) == DHCP_MakerBlock[4];
}

// The buffer must hold at least 250 bytes, as the options start at 236 and take 14. Fields not set
// here stay 0 from the memset, which also ends the server name at offset 44.
void DHCP_BuildOffer(uint8_t out[DHCP_OFFER_SIZE], uint32_t xid, const uint8_t offered[4], const uint8_t own[4],
                     const uint8_t mac[6]) {
  std::memset(out, 0, DHCP_OFFER_SIZE);
  out[0] = 2;  // reply
  out[1] = 1;  // Ethernet
  out[2] = 6;
  // The transaction id goes out in network byte order and must be the one from the request, or the
  // client will not take the offer as its answer.
  out[4] = uint8_t(xid >> 24);
  out[5] = uint8_t(xid >> 16);
  out[6] = uint8_t(xid >> 8);
  out[7] = uint8_t(xid);
  std::memcpy(out + 16, offered, 4);
  std::memcpy(out + 20, own, 4);
  std::memcpy(out + 28, mac, 6);
  std::memcpy(out + 44, "Panelwright", 11);
  static constexpr uint8_t kOptions[] = {0x63, 0x82, 0x53, 0x63, 53, 1, 2, 1, 4, 0xFF, 0xFF, 0xFF, 0x00, 0xFF};
  std::memcpy(out + 236, kOptions, sizeof kOptions);
}

// Walks the options as code, length, value. With 53 1 1 255 from offset 240 the type becomes 1 and
// the end mark returns 1; with 53 1 3 255 the type is 3, a request for an address, and the result
// is 0.
int DHCP_IsDiscover(const uint8_t* d, int length) {
  constexpr int kFixed = 236, kOptions = 240;
  if (!d || length < kFixed) return 0;
  static constexpr uint8_t kCookie[4] = {0x63, 0x82, 0x53, 0x63};
  if (length < kOptions || std::memcmp(d + kFixed, kCookie, 4) != 0) return 1;  // BOOTP, no options
  int type = -1;
  for (int i = kOptions; i < length;) {
    const uint8_t code = d[i];
    // Pad bytes have no length byte, so they are stepped over singly.
    if (code == 0) {
      ++i;
      continue;
    }
    // Without a type option the datagram counts as plain BOOTP and is accepted too.
    if (code == 255) return type == -1 || type == 1;
    // The order matters: the length byte is read only once it is known to lie inside the datagram.
    // This also covers the read of the type value below.
    if (i + 1 >= length || i + 2 + d[i + 1] > length) return 0;  // an option runs past the datagram
    if (code == 53) {
      if (d[i + 1] != 1) return 0;
      type = d[i + 2];
    }
    i += 2 + d[i + 1];
  }
  return 0;  // no end option: cut short
}

std::string DHCP_DumpPacket(const uint8_t* d, int length) {
  std::string out;
  // 44 bytes cover all the header fields read below, the last of them at offset 33. The length is
  // tested first, so a shorter datagram never reaches d[0] here.
  if (length < 44 || (d[0] != 1 && d[0] != 2)) {
    out = " Non-DHCP: ";
    for (int i = 0; i < length && int(out.size()) < kDumpLimit; ++i) out += StrFormat("%02X ", d[i]);
    return out;
  }
  out = d[0] == 1 ? "DHCP-Request: " : "DHCP-Reply: ";
  // Fields with their usual value are left out to keep the line short: a hardware address length
  // of 6, and zero hops, seconds, flags or addresses.
  if (d[2] != 6) out += StrFormat("hlen=%d ", d[2]);
  if (d[3]) out += StrFormat("hops=%d ", d[3]);
  if (const int secs = d[8] << 8 | d[9]) out += StrFormat("secs=%d ", secs);
  if (const int flags = d[10] << 8 | d[11]) out += StrFormat("flags=%d ", flags);
  static constexpr struct {
    int offset;
    const char* name;
  } kAddresses[] = {{12, "cip"}, {16, "yip"}, {20, "srv"}, {24, "gw"}};
  for (const auto& a : kAddresses)
    if (!IsZero(d + a.offset, 4)) out += StrFormat("%s=%s ", a.name, Dotted(d + a.offset).c_str());
  if (!IsZero(d + 28, 6))
    out += StrFormat("mac=%02X:%02X:%02X:%02X:%02X:%02X ", d[28], d[29], d[30], d[31], d[32], d[33]);
  return out;
}

std::string DHCP_DumpText(const uint8_t* d, int length, const uint8_t from[4], uint16_t port) {
  std::string out = StrFormat("from %s:%d : ", Dotted(from).c_str(), int(port));
  bool inRun = false;
  for (int i = 0; i < length && int(out.size()) < kDumpLimit; ++i) {
    // Bytes from 32 up are shown as quoted text, the others in hex: A B 0D C gives "AB" 0D "C".
    // Bytes above 127 pass unchanged.
    if (d[i] >= 32) {
      if (!inRun) out += i > 0 ? " \"" : "\"";
      inRun = true;
      out += char(d[i]);
    } else {
      if (inRun) out += '"';
      inRun = false;
      out += StrFormat(" %02X", d[i]);
    }
  }
  if (inRun) out += '"';
  return out;
}

// ---- the window's logic ----

DhcpDiscovery::DhcpDiscovery() { rx_[0] = 0; }
DhcpDiscovery::~DhcpDiscovery() { FormClose(); }

const char* DhcpDiscovery::Text(const char* english, const char* german) const {
  return Language == LANGUAGE_GERMAN ? german : english;
}

void DhcpDiscovery::AddMemo(const std::string& text) {
  memo += text;
  // Drops the oldest text first. The cut counts bytes, not lines, so the first line left may be
  // incomplete.
  if (int(memo.size()) > kMemoLimit) memo.erase(0, memo.size() - size_t(kMemoLimit));
}

// The new entry becomes the selected one. Entries are not compared with earlier ones, so a device
// reported twice is listed twice. A port of 0 or below is stored as 0, which stands for no port
// given.
void DhcpDiscovery::AddDevice(const uint8_t address[4], int32_t port, const char* name) {
  DhcpListEntry e;
  std::memcpy(e.address, address, 4);
  e.port = port > 0 ? port : 0;
  e.line = Dotted(address);
  if (e.port) e.line += StrFormat(":%d", int(e.port));
  if (name && name[0]) {
    if (e.line.size() < 21) e.line.resize(21, ' ');
    e.line += ' ';
    // The name comes from the network; control characters become spaces so that an entry stays on
    // one line.
    for (const char* p = name; *p; ++p) e.line += static_cast<unsigned char>(*p) < 32 ? ' ' : *p;
  }
  devices.push_back(e);
  selected = int(devices.size()) - 1;
  devicesVisible = true;
}

void DhcpDiscovery::CloseSocket(int* sock) {
  // A closed socket is marked with -1, so closing it again does nothing. FormClose depends on
  // this, as it runs from the destructor and before each start.
  if (*sock >= 0) WSock_Close(*sock);
  *sock = -1;
}

// createError is a format string with exactly one %s, for the system's error text. After a failure
// the socket is -1, and the reason is already in the memo.
bool DhcpDiscovery::OpenBroadcastSocket(int* sock, const char* createError) {
  *sock = WSock_Socket(WSOCK_UDP);
  if (*sock < 0) {
    AddMemo(StrFormat(createError, ErrorText()));
    return false;
  }
  if (WSock_SetBroadcast(*sock, 1) != 0) {
    // The error text is fetched before CloseSocket, which makes a socket call of its own.
    AddMemo(StrFormat("ERROR: setsockopt failed (\"%s\") !\r\n", ErrorText()) + kBroadcastLines);
    CloseSocket(sock);
    return false;
  }
  return true;
}

void DhcpDiscovery::FormShow() {
  state = DHCP_ST_INTRO;
  discoveryCountdown = searchDelay = searchSent = offerCountdown = 0;
  devices.clear();
  selected = -1;
  devicesVisible = false;
  // A device found in an earlier search is offered again, since DHCP_Device keeps its address.
  if (!IsZero(DHCP_Device.address, 4)) AddDevice(DHCP_Device.address, 0, nullptr);
  caption = Text("OpenABK 'Discovery'", "OpenABK-'Discovery'");
  labInfo = Text("Waiting for your 'OK' to start...", "Warte auf Ihr 'OK' um zu starten...");
  memo = Text(
      "This function may be used to 'discover' an Korvo-Device in the local network,\r\n"
      " without knowing the IP address of the remote device.\r\n\r\n"
      "In the next step, this program will try to find an Korvo-Device, using the\r\n"
      " OpenABK-'Discovery'- and DHCP protocol.\r\n"
      " Depending on the windows version, you may have to allow this in the firewall.\r\n\r\n"
      "Click 'OK' to allow this program to act as a DHCP-SERVER temporarily.\r\n",
      "Mit dieser Funktion kann ein Korvo-Gerät im lokalen Netzwerk 'entdeckt' werden,\r\n"
      " ohne dass seine IP-Adresse bekannt sein muss.\r\n\r\n"
      "Im nächsten Schritt versucht dieses Programm, ein Korvo-Gerät über das\r\n"
      " OpenABK-'Discovery'- und das DHCP-Protokoll zu finden.\r\n"
      " Je nach Betriebssystem muss dies eventuell in der Firewall erlaubt werden.\r\n\r\n"
      "Klicken Sie auf 'OK', damit dieses Programm vorübergehend als DHCP-SERVER arbeiten darf.\r\n");
}

void DhcpDiscovery::FormClose() {
  CloseSocket(&openAbkSocket);
  CloseSocket(&clientToServerSocket);
  CloseSocket(&serverToClientSocket);
  CloseSocket(&serverSocket);
}

// Succeeds when at least one of the two DHCP receivers is bound; the search socket alone is not
// enough. A failure of one socket is noted in the memo and the others are still tried.
bool DhcpDiscovery::OpenSockets() {
  FormClose();  // sockets of an earlier start
  discoveryCountdown = 10000;
  offerCountdown = 0;
  // Loopback stands in until the PC's own address is known, and stays if the lookup fails.
  // TakeRequest later replaces it with the address of the receiving interface.
  std::memcpy(DHCP_Device.ownAddress, kLoopback, 4);
  uint8_t own[4];
  if (WSock_GetOwnAddress(own)) {
    std::memcpy(DHCP_Device.ownAddress, own, 4);
  } else {
    const char* text = FormatSystemErrorText(WSock_LookupError());
    AddMemo(WSock_GetHostName()[0] ? StrFormat("ERROR: gethostbyname failed (\"%s\") !\r\n", text)
                                   : StrFormat("ERROR: gethostname failed (\"%s\") !\r\n", text));
  }

  if (OpenBroadcastSocket(&openAbkSocket, "ERROR: Creation of OpenABK-UDP-socket failed (\"%s\") !\r\n")) {
    WSock_SetNonBlocking(openAbkSocket, 1);
    searchSent = 0;
    // TimerStep counts this down before it sends the search.
    searchDelay = 500;
  }

  struct {
    int* sock;
    uint16_t port;
    const char* name;
  } receivers[] = {{&clientToServerSocket, DHCP_SERVER_PORT, "C2S"}, {&serverToClientSocket, DHCP_CLIENT_PORT, "S2C"}};
  for (auto& r : receivers) {
    *r.sock = WSock_Socket(WSOCK_UDP);
    if (*r.sock < 0) {
      AddMemo(StrFormat("ERROR: socket(%s) failed (\"%s\") !\r\n", r.name, ErrorText()));
      continue;
    }
    WSock_SetNonBlocking(*r.sock, 1);
    // Both receivers are bound to every interface, so the packet info is needed to learn which one
    // a datagram came in on. TakeRequest ignores a request without it.
    WSock_SetPacketInfo(*r.sock, 1);
    if (WSock_Bind(*r.sock, kAnyAddress, r.port) != 0) {
      AddMemo(StrFormat("ERROR: bind failed (\"%s\") !\r\n", ErrorText()));
      CloseSocket(r.sock);
    }
  }
  return clientToServerSocket >= 0 || serverToClientSocket >= 0;
}

// Returns 0 only for the step that starts the search, and 1 in every other state. Any state
// besides intro and finished takes over the selected device, even while the search is still
// running.
int DhcpDiscovery::OkClick() {
  switch (state) {
    case DHCP_ST_FINISHED: return 1;
    case DHCP_ST_INTRO: {
      packetCounter = 0;
      devices.clear();
      selected = -1;
      devicesVisible = false;
      uint8_t pc[4];
      // 0 means that requests from any interface except loopback are answered.
      localInterface_ = 0;
      // This address is shown in the memo and may limit the interface. The offer itself uses
      // DHCP_Device.ownAddress.
      if (!CvUDP_ParseAddress(ToolSet.LocalIP, pc, nullptr)) {
        std::memcpy(pc, kLoopback, 4);
      } else {
        // A configured address of a local interface (not loopback) keeps offers to that interface.
        uint8_t address[4];
        int loopback = 0;
        const int index = WSock_InterfaceOfAddress(pc);
        if (index > 0 && WSock_InterfaceAddress(index, address, &loopback) && !loopback) localInterface_ = index;
      }
      labInfo = Text("Step 2: Waiting for reception ...", "Schritt 2: Warte auf Empfang ...");
      memo = StrFormat(Text("Waiting for reception of OpenABK-'Discovery'... My IP = %d.%d.%d.%d . \r\n\r\n",
                         "Warte auf Empfang von OpenABK-'Discovery'... Meine IP = %d.%d.%d.%d . \r\n\r\n"),
                    pc[0], pc[1], pc[2], pc[3]);
      if (OpenSockets()) {
        state = DHCP_ST_RUNNING;
        AddMemo(Text(
            "The built-in OpenABK Client has been started, and is now waiting for reception of a 'Discovery' "
            "datagram from a device made by Korvo .\r\n\r\n"
            "Click on 'CANCEL', if you want to skip this step and try something else.\r\n\r\n",
            "Der eingebaute OpenABK-Client wurde gestartet und wartet nun auf ein 'Discovery'-Datagramm "
            "von einem Gerät von Korvo .\r\n\r\n"
            "Klicken Sie auf 'CANCEL', um diesen Schritt zu überspringen und etwas anderes zu versuchen.\r\n\r\n"));
      } else {
        state = DHCP_ST_FINISHED;
        labInfo = Text("DHCP-Server could not be started !", "'Discovery' konnte nicht getartet werden !");
        AddMemo(Text(
            "The 'Discovery' protocols could not be started.\r\n"
            "Most likely Windows will block the necessary system calls, or there is a problem with the network "
            "configuration of this PC.\r\n\r\n"
            "We're afully sorry, but it was worth trying !\r\n"
            "Notes on connecting to the device through its built-in HTTP server are in the help (button 'Help').\r\n"
            "Click on 'OK' or 'CANCEL' to close this panel, and return to the Panelwright.\r\n",
            "Die 'Discovery'-Protokolle konnten nicht gestartet werden.\r\n"
            "Wahrscheinlich blockiert das Betriebssystem die nötigen Aufrufe, oder die Netzwerk-Konfiguration "
            "dieses PCs hat ein Problem.\r\n\r\n"
            "Das tut uns leid, aber der Versuch hat sich gelohnt !\r\n"
            "Hinweise zur Verbindung mit dem Gerät über seinen eingebauten HTTP-Server stehen in der Hilfe "
            "(Schaltfläche 'Help').\r\n"
            "Klicken Sie auf 'OK' oder 'CANCEL', um dieses Fenster zu schließen und zum Panelwright zurückzukehren.\r\n"));
      }
      return 0;
    }
    default:
      if (selected >= 0 && selected < int(devices.size())) {
        // Built from the parsed address and port, never from a received text.
        const DhcpListEntry& e = devices[size_t(selected)];
        const std::string remote = Dotted(e.address) + StrFormat(":%d", int(e.port ? e.port : kTransferPort));
        StrCopyBounded(ToolSet.RemoteIP, remote.c_str(), int(sizeof ToolSet.RemoteIP));
        ToolSet.TransferMedium = TRANSFER_MEDIUM_UDP;
      }
      return 1;
  }
}

// Prefers the selected entry, then the last known device, and returns an empty string when there
// is neither.
std::string DhcpDiscovery::ConnectAddress() const {
  if (selected >= 0 && selected < int(devices.size())) {
    const DhcpListEntry& e = devices[size_t(selected)];
    return "http://" + Dotted(e.address) + (e.port ? StrFormat(":%d", int(e.port)) : std::string()) + "/";
  }
  if (!IsZero(DHCP_Device.address, 4)) return "http://" + Dotted(DHCP_Device.address) + "/index.htm";
  return "";
}

// Returns the datagram's length, or 0 when nothing was received, an error occurred or the datagram
// was empty. On success rx_, from_ and rxInterface_ describe this datagram until the next call
// overwrites them.
int DhcpDiscovery::PollSocket(int sock, bool dhcp) {
  const int ready = WSock_Poll(sock, WSOCK_READABLE, 10);
  if (ready < 0) {
    if (showErrors) AddMemo(StrFormat("ERROR: select failed (\"%s\") !\r\n", ErrorText()));
    // Cleared after the first message, so an error that comes back with each timer step does not
    // fill the memo.
    showErrors = 0;
    return 0;
  }
  if (!(ready & WSOCK_READABLE)) return 0;
  // One byte is kept back for the terminating 0 set below, because ReadDiscoveryReply reads the
  // buffer as a C string.
  const int n = WSock_RecvFromInterface(sock, rx_, int(sizeof rx_) - 1, from_, &fromPort_, &rxInterface_, rxLocal_);
  if (n < 0) {
    if (WSock_GetLastError() != WSAEWOULDBLOCK && showErrors) {
      AddMemo(StrFormat("ERROR: recvfrom failed (\"%s\") !\r\n", ErrorText()));
      showErrors = 0;
    }
    return 0;
  }
  rxLength_ = n;
  rx_[n] = 0;
  // The counter covers all sockets together and starts again with each search. Later datagrams are
  // still handled, just no longer shown.
  if (++packetCounter <= kShownDatagrams)
    AddMemo("Rx " + (dhcp ? DHCP_DumpPacket(rx_, n) : DHCP_DumpText(rx_, n, from_, fromPort_)) + "\r\n");
  return n > 0 ? n : 0;
}

// Takes only a reply with one of the two known keys and a complete address. The name is optional,
// and a port outside 1 to 65535 counts as not given.
void DhcpDiscovery::ReadDiscoveryReply() {
  const char* json = reinterpret_cast<const char*>(rx_);
  char key[80] = "", name[80] = "";
  const char* v = JSON_FindKey(json, "Key");
  if (!v || *v != '"') return;
  JSON_ReadString(&v, key, sizeof key, ENC_CP1252);
  if (std::strcmp(key, "AbkServer") != 0 && std::strcmp(key, "XUT") != 0) return;
  v = JSON_FindKey(json, "Address");
  uint8_t reported[4];
  if (!v || !JSON_ExpectChar(&v, '"') || ParseIPv4Address(&v, reported) < 4) return;
  int32_t port = JSON_ReadIntOrBool(JSON_FindKey(json, "Port"), -1);
  if (port < 1 || port > 65535) port = -1;
  v = JSON_FindKey(json, "Name");
  if (v && *v == '"') JSON_ReadString(&v, name, sizeof name, ENC_UTF8);  // the window's texts are UTF-8
  if (std::memcmp(reported, from_, 4) != 0) {
    AddMemo("Warning: An OpenABK-Server reported a wrong address.\r\n");
    AddMemo(StrFormat("       Guess %s is wrong, and %s is correct.\r\n", Dotted(reported).c_str(), Dotted(from_).c_str()));
    AddDevice(from_, port, name);
  }
  AddDevice(reported, port, name);
}

void DhcpDiscovery::TakeRequest() {
  const uint8_t* d = rx_;
  // The length test has to come first, as the hardware address is read up to offset 33.
  if (rxLength_ <= 44 || d[0] != 1 || d[1] != 1 || d[2] != 6 || !DHCP_IsMakerAddress(d + 28)) return;
  if (!DHCP_IsDiscover(d, rxLength_)) return;
  // Answered only on the interface it came in on, never on loopback, and only
  // on the interface of the configured own address when that is a local one.
  uint8_t interfaceAddress[4];
  int loopback = 0;
  if (rxInterface_ <= 0 || !WSock_InterfaceAddress(rxInterface_, interfaceAddress, &loopback) || loopback) return;
  if (localInterface_ > 0 && rxInterface_ != localInterface_) return;
  std::memcpy(DHCP_Device.mac, d + 28, 6);
  // Read in network byte order, matching the way DHCP_BuildOffer writes it back.
  DHCP_Device.xid = uint32_t(d[4]) << 24 | uint32_t(d[5]) << 16 | uint32_t(d[6]) << 8 | d[7];
  DHCP_Device.ifIndex = rxInterface_;
  std::memcpy(DHCP_Device.ownAddress, interfaceAddress, 4);
  // Gives a real DHCP server one second to answer first. A repeated request starts the second
  // again.
  offerCountdown = 1000;
}

void DhcpDiscovery::TakeOtherServersReply() {
  const uint8_t* d = rx_;
  if (rxLength_ <= 44 || d[0] != 2 || d[1] != 1 || d[2] != 6 || !DHCP_IsMakerAddress(d + 28)) return;
  std::memcpy(DHCP_Device.mac, d + 28, 6);
  std::memcpy(DHCP_Device.address, d + 16, 4);
  if (!IsZero(DHCP_Device.address, 4)) AddDevice(DHCP_Device.address, 0, nullptr);
  // Another server has answered, so the pending offer is dropped; the new state also keeps
  // TimerStep from doing anything more.
  offerCountdown = 0;
  state = DHCP_ST_OTHER_SERVER;
  labInfo = Text("Korvo device detected - connect it via browser ?", "Korvo-Gerät wurde erkannt - Verbindung aufbauen ?");
  const std::string address = Dotted(DHCP_Device.address);
  memo = Language == LANGUAGE_GERMAN
             ? StrFormat("Ein DHCP-Server hat ein 'DHCP-Discover'-Paket von einem Korvo-Gerät empfangen\r\n"
                      "und dem Gerät die IP-Adresse\r\n\r\n     %s\r\n\r\n zugewiesen.\r\n\r\n",
                      address.c_str()) +
                   kConnectHintDe
             : StrFormat("A DHCP server has received a 'DHCP-Discover'-Paket from an Korvo device,\r\n"
                      "and assigned IP-address\r\n\r\n     %s\r\n\r\n to that device.\r\n\r\n",
                      address.c_str()) +
                   kConnectHint;
}

// Runs once per search: the state set first ends the work of TimerStep, even if the offer then
// fails. Each failure clears DHCP_Device.address, so that no address is kept which the device
// never got.
void DhcpDiscovery::AnswerDevice() {
  state = DHCP_ST_OFFERED;
  const uint8_t* own = DHCP_Device.ownAddress;
  const uint8_t* mac = DHCP_Device.mac;
  uint8_t offered[4] = {own[0], own[1], own[2], uint8_t(own[3] ^ 0xAA)};
  std::memcpy(DHCP_Device.address, offered, 4);
  labInfo = Text("Korvo device got no IP address from a DHCP-server", "Korvo-Gerät erhielt keine IP-Adresse vom DHCP-Server");
  memo = StrFormat(Text("This program has received a 'DHCP-Discover'-Paket from an Korvo device,\r\n"
                     "but there was obviously no answer (response) from a remote DHCP server\r\n"
                     "to assign an IP address to the Korvo-device.\r\n"
                     "This program now tries to send a DHCP-'offer' in response (as an EXCEPTION), and try\r\n"
                     "to assign IP address\r\n\r\n     %d.%d.%d.%d\r\n\r\n to the Korvo-device with MAC-address\r\n\r\n"
                     "    %02X:%02X:%02X:%02X:%02X:%02X  .\r\n\r\n",
                     "Dieses Programm hat ein 'DHCP-Discover'-Paket von einem Korvo-Gerät empfangen,\r\n"
                     "aber offenbar hat kein DHCP-Server im Netz geantwortet\r\n"
                     "und dem Korvo-Gerät eine IP-Adresse zugewiesen.\r\n"
                     "Dieses Programm versucht nun (als AUSNAHME), mit einem DHCP-'Offer' zu antworten\r\n"
                     "und die IP-Adresse\r\n\r\n     %d.%d.%d.%d\r\n\r\n dem Korvo-Gerät mit der MAC-Adresse\r\n\r\n"
                     "    %02X:%02X:%02X:%02X:%02X:%02X  zuzuweisen.\r\n\r\n"),
                offered[0], offered[1], offered[2], offered[3], mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  if (memo.size() > 1023) memo.resize(1023);

  CloseSocket(&openAbkSocket);
  // This socket holds the DHCP server port, which serverSocket binds below, so it has to be closed
  // first.
  CloseSocket(&clientToServerSocket);
  CloseSocket(&serverToClientSocket);

  // The network and the broadcast address of the subnet are never offered.
  if (offered[3] == 0 || offered[3] == 255) {
    AddMemo(StrFormat(Text("No address can be offered: %s would be the %s address of this subnet.\r\n",
                        "Es kann keine Adresse angeboten werden: %s wäre die %s-Adresse dieses Subnetzes.\r\n"),
                   Dotted(offered).c_str(), offered[3] == 0 ? Text("network", "Netz") : Text("broadcast", "Broadcast")));
    std::memset(DHCP_Device.address, 0, 4);
    return;
  }

  // A failed bind closes the socket again, so the test for a negative socket below covers both
  // kinds of failure.
  if (OpenBroadcastSocket(&serverSocket, "ERROR: socket(C2S) failed (\"%s\") !\r\n") &&
      WSock_Bind(serverSocket, kAnyAddress, DHCP_SERVER_PORT) != 0) {
    AddMemo(StrFormat("ERROR: bind failed (port %d, \"%s\") !\r\n", int(DHCP_SERVER_PORT), ErrorText()));
    CloseSocket(&serverSocket);
  }
  if (serverSocket < 0) {
    std::memset(DHCP_Device.address, 0, 4);
    AddMemo(Text("\r\nThe attempt to act as a temporary DHCP-server (on this PC) has failed.\r\n"
                 "Thus it's IMPOSSIBLE to establish a TCP/IP connection with the device.",
                 "\r\nDer Versuch, vorübergehend als DHCP-Server (auf diesem PC) zu arbeiten, ist gescheitert.\r\n"
                 "Daher kann KEINE TCP/IP-Verbindung mit dem Gerät aufgebaut werden."));
    return;
  }
  if (SendOffer()) {
    AddDevice(offered, 0, nullptr);
    AddMemo(Text("The 'DHCP-Offer'-packet has successfully(?) been sent.\r\n\r\n",
                 "Das 'DHCP-Offer'-Paket wurde (hoffentlich) erfolgreich gesendet.\r\n\r\n"));
    AddMemo(Text(kConnectHint, kConnectHintDe));
  } else {
    AddMemo(StrFormat("ERROR: sendto failed (\"%s\") !\r\n", ErrorText()));
    std::memset(DHCP_Device.address, 0, 4);
    AddMemo(Text("\r\nThe attempt to send a DHCP-'offer'-packet from this end has failed.\r\n"
                 "Thus it's IMPOSSIBLE to establish a TCP/IP connection with the device.",
                 "\r\nDer Versuch, von hier ein DHCP-'Offer'-Paket zu senden, ist gescheitert.\r\n"
                 "Daher kann KEINE TCP/IP-Verbindung mit dem Gerät aufgebaut werden."));
  }
}

// Sent as a broadcast because the device has no address yet. The counter goes up even when sending
// fails, and only a datagram sent in full counts as success.
bool DhcpDiscovery::SendOffer() {
  uint8_t offer[DHCP_OFFER_SIZE];
  DHCP_BuildOffer(offer, DHCP_Device.xid, DHCP_Device.address, DHCP_Device.ownAddress, DHCP_Device.mac);
  ++offersSent;
  // Out of the interface the request came in on only, from its address.
  return WSock_SendToInterface(serverSocket, offer, DHCP_OFFER_SIZE, kBroadcast, DHCP_CLIENT_PORT,
                               DHCP_Device.ifIndex, DHCP_Device.ownAddress) == DHCP_OFFER_SIZE;
}

void DhcpDiscovery::TimerStep() {
  if (state != DHCP_ST_RUNNING) return;
  // The time limit is tested before anything else, so when it runs out a pending offer countdown
  // ends with it.
  if (discoveryCountdown <= 0) {
    state = DHCP_ST_TIME_OVER;
    labInfo = devices.empty()
                  ? Text("'Discovery' finished, but no device was found.", "'Discovery' beendet, aber kein Gerät gefunden.")
                  : Text("'Discovery' finished - please select an address",
                         "'Discovery' beendet - bitte eine Adresse auswählen");
    return;
  }
  // Rounded to the nearest second: 10000 ms shows 10, 1400 ms shows 1.
  const int seconds = (discoveryCountdown + 500) / 1000;
  labInfo = Language == LANGUAGE_GERMAN ? StrFormat("Schritt 2: Warte auf Empfang ... noch %d Sekunde%s", seconds, seconds == 1 ? "" : "n")
                           : StrFormat("Step 2: Waiting for reception ... %d second%s left", seconds, seconds == 1 ? "" : "s");
  discoveryCountdown -= DHCP_TIMER_MS;

  // The socket is read even before the search has gone out, but such datagrams are only shown in
  // the memo and not taken as replies.
  if (openAbkSocket >= 0 && PollSocket(openAbkSocket, false) > 0 && searchSent) ReadDiscoveryReply();

  if (openAbkSocket >= 0) {
    searchDelay -= DHCP_TIMER_MS;
    if (searchDelay <= 0 && !searchSent) {
      const char* search = ABK_SearchDatagram();
      if (WSock_SendTo(openAbkSocket, search, int(std::strlen(search)), kBroadcast, ABK_DISCOVERY_PORT) >= 0) {
        searchSent = 1;
        searchDelay = 1000;
      } else {
        AddMemo(StrFormat("ERROR: sendto failed (\"%s\") !\r\n", ErrorText()));
        // With the socket closed the search is not tried again; the two DHCP receivers carry on
        // without it.
        CloseSocket(&openAbkSocket);
      }
    }
  }

  if (clientToServerSocket >= 0 && PollSocket(clientToServerSocket, true) > 0) TakeRequest();
  // Read after the request and before the countdown, so a server's answer that arrives in the same
  // step still prevents the offer.
  if (serverToClientSocket >= 0 && PollSocket(serverToClientSocket, true) > 0) TakeOtherServersReply();
  // The state is tested again because TakeOtherServersReply may have changed it just above.
  if (state == DHCP_ST_RUNNING && offerCountdown > 0) {
    offerCountdown -= DHCP_TIMER_MS;
    if (offerCountdown <= 0 && DHCP_IsMakerAddress(DHCP_Device.mac)) AnswerDevice();
  }
}
