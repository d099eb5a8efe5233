// The logic of the DHCP server and device discovery window: the openABK
// search and its replies, listening for DHCP requests of the maker's devices
// and for other DHCP servers' replies, one offer when no other server answers,
// the dumps of received datagrams and the window's texts. The window
// (TDHCP_Server) shows this state and forwards its buttons and timer.
//
// Offers are made only on the interface a request came in on (never loopback),
// only inside that interface's subnet, and only to a DHCPDISCOVER (or a plain
// BOOTP request) of a hardware address in the maker's block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The maker's hardware-address block: the first four bytes and the upper four
// bits of the fifth (a locally administered block, so no vendor's device is answered).
extern const uint8_t DHCP_MakerBlock[5];
int DHCP_IsMakerAddress(const uint8_t mac[6]);

constexpr int DHCP_OFFER_SIZE = 250;
constexpr int DHCP_TIMER_MS = 100;
constexpr uint16_t DHCP_SERVER_PORT = 67;
constexpr uint16_t DHCP_CLIENT_PORT = 68;

// Window states.
enum : int32_t {
  DHCP_ST_FINISHED = 0,
  DHCP_ST_INTRO = 1,
  DHCP_ST_RUNNING = 2,
  DHCP_ST_TIME_OVER = 3,
  DHCP_ST_OTHER_SERVER = 5,
  DHCP_ST_OFFERED = 6,
};

// What survives closing the window.
struct DhcpDevice {
  uint8_t address[4];  // assigned to the last found device or offered; 0 none
  uint8_t mac[6];
  uint32_t xid;
  uint8_t ownAddress[4];
  int32_t ifIndex;  // interface the device's request came in on
};
extern DhcpDevice DHCP_Device;

struct DhcpListEntry {
  uint8_t address[4];
  int32_t port;  // 0 none
  std::string line;
};

// The 250-byte DHCP offer of the offered address to the device.
void DHCP_BuildOffer(uint8_t out[DHCP_OFFER_SIZE], uint32_t xid, const uint8_t offered[4], const uint8_t own[4],
                     const uint8_t mac[6]);
// What a request of a device asks for: 1 a DHCPDISCOVER (or a BOOTP request
// without options), 0 anything else or a malformed datagram.
int DHCP_IsDiscover(const uint8_t* datagram, int length);
// The dump line of a datagram on a DHCP port, and of a text datagram.
std::string DHCP_DumpPacket(const uint8_t* datagram, int length);
std::string DHCP_DumpText(const uint8_t* datagram, int length, const uint8_t from[4], uint16_t port);

class DhcpDiscovery {
 public:
  DhcpDiscovery();
  ~DhcpDiscovery();

  void FormShow();
  void FormClose();
  // OK: 1 when the window is to close.
  int OkClick();
  // Connect: the address to open in the browser ("" nothing); the window then closes.
  std::string ConnectAddress() const;
  void TimerStep();

  int32_t state = DHCP_ST_INTRO;
  std::string caption, labInfo, memo;
  std::vector<DhcpListEntry> devices;
  int selected = -1;
  bool devicesVisible = false;

  int32_t discoveryCountdown = 0, searchDelay = 0, searchSent = 0, offerCountdown = 0;
  int32_t packetCounter = 0, showErrors = 1, offersSent = 0;
  int openAbkSocket = -1, clientToServerSocket = -1, serverToClientSocket = -1, serverSocket = -1;

 private:
  void AddMemo(const std::string& text);
  void AddDevice(const uint8_t address[4], int32_t port, const char* name);
  bool OpenSockets();
  void CloseSocket(int* sock);
  // A UDP socket that may broadcast; failures are reported in the memo.
  bool OpenBroadcastSocket(int* sock, const char* createError);
  int PollSocket(int sock, bool dhcp);
  void ReadDiscoveryReply();
  void TakeRequest();
  void TakeOtherServersReply();
  void AnswerDevice();
  bool SendOffer();
  const char* Text(const char* english, const char* german) const;

  uint8_t rx_[8192 + 1];
  int rxLength_ = 0;
  uint8_t from_[4] = {0, 0, 0, 0};
  uint16_t fromPort_ = 0;
  int rxInterface_ = 0;
  int localInterface_ = 0;  // interface of the configured own address, 0 none
  uint8_t rxLocal_[4] = {0, 0, 0, 0};
};
