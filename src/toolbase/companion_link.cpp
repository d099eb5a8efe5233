/*
 * Exchanges short texts with a partner program over datagram sockets, as requests and answers
 * matched by a sequence number. After IPC_InitLink has opened the socket, repeated IPC_Poll calls
 * drain arrivals without waiting and repeat our announcement until the partner answers 1. Arriving
 * messages go through Answer to IPC_ParseCopyData, which stores a plain text or one command in the
 * record, and its result goes back as the answer. IPC_Send takes the same path while it waits, so
 * the record can change during a send. IPC_Poll reads nothing while commandCode is set, so the
 * code that handles a command must put it back to 0.
 */
#include "toolbase/companion_link.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "can/ucan.h"
#include "platform/dgram_link.h"
#include "platform/process.h"

// The descriptor starts at -1 because IPC_InitLink first closes what the record holds, and 0 would
// count as an open socket.
CompanionLink ToolCompanionLink = {0, 0, 0, 0, "", 0, 0, "", -1, 0, 0};
int32_t FontEditPid = 0;

namespace {
// Datagram: type byte ('M' message, 'A' answer), three zero bytes, the
// sequence (uint32 LE), the block number or the answer (int32 LE), the text.
constexpr size_t kHeader = 12;
constexpr size_t kMaxDatagram = 65536;

// Writing byte by byte keeps the datagram little-endian on every host: 300 (0x12C) becomes 2C 01
// 00 00.
void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The source needs no terminator, since length alone decides; a negative length gives an empty
// text. The limit of 254 plus the zero fits the 256-byte fields of the record.
void CopyCut(char* dst, const char* src, long length) {
  if (length < 0) length = 0;
  if (length > 254) length = 254;
  std::memcpy(dst, src, size_t(length));
  dst[length] = '\0';
}

// A request that arrived: parsed and answered at once.
void Answer(CompanionLink* link, const unsigned char* d, long n, const DgramAddress& from) {
  // Reading at offset 8 relies on IsMessage having checked that all 12 header bytes are there.
  int32_t number = int32_t(GetU32(d + 8));
  int32_t result = IPC_ParseCopyData(link, from.pid, number, int32_t(n - long(kHeader)), reinterpret_cast<const char*>(d + kHeader));
  unsigned char reply[kHeader] = {'A', 0, 0, 0};
  // The sequence goes back byte for byte, since the sender's IPC_Send accepts an answer only with
  // the number it is waiting for.
  std::memcpy(reply + 4, d + 4, 4);
  PutU32(reply + 8, uint32_t(result));
  DgramLink_SendToAddress(link->fd, from, reply, sizeof reply);
}

bool IsMessage(const unsigned char* d, long n) { return n >= long(kHeader) && d[0] == 'M'; }
}  // namespace

int IPC_InitLink(CompanionLink* link, int64_t ownWindow, int64_t partnerWindow, int32_t kind) {
  if (!link) return 0;
  // This reads link->fd before the record is cleared, so even a new record must come in with fd at
  // -1.
  IPC_CloseLink(link);
  std::memset(link, 0, sizeof *link);
  // The memset left 0 here, which is a valid descriptor.
  link->fd = -1;
  link->ownWindow = ownWindow;
  link->partnerWindow = partnerWindow;
  link->kind = kind;
  link->announceState = 1;
  // The result is 1 even when the socket could not be opened; IPC_Send then returns 0 because of
  // the negative descriptor.
  if (ownWindow > 0) link->fd = DgramLink_Open(ownWindow);
  return 1;
}

void IPC_CloseLink(CompanionLink* link) {
  if (!link || link->fd < 0) return;
  DgramLink_Close(link->fd, link->ownWindow);
  link->fd = -1;
}

int32_t IPC_Send(CompanionLink* link, int32_t number, const char* text, int32_t length) {
  if (!link || link->fd < 0 || link->partnerWindow <= 0 || !text) return 0;
  if (length < 0) length = int32_t(std::strlen(text));
  // The longest text is 65536 - 12 = 65524 bytes; a longer one is refused, not cut.
  if (size_t(length) > kMaxDatagram - kHeader) return 0;
  static unsigned char out[kMaxDatagram];
  // A new number for each send means that a late answer to an earlier, timed-out send does not
  // match and is dropped.
  uint32_t seq = ++link->sequence;
  out[0] = 'M';
  out[1] = out[2] = out[3] = 0;
  PutU32(out + 4, seq);
  PutU32(out + 8, uint32_t(number));
  std::memcpy(out + kHeader, text, size_t(length));
  if (DgramLink_SendTo(link->fd, link->partnerWindow, out, kHeader + size_t(length)) != 0) return 0;
  static unsigned char in[kMaxDatagram];
  // The deadline is fixed before the loop, so crossing messages cannot prolong the wait.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(IPC_ANSWER_TIMEOUT_MS);
  // Messages that cross ours are answered while we wait, so two sides that
  // send at once do not wait for each other.
  for (;;) {
    // At 0 the loop still looks once without waiting; it stops only below 0.
    long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
    if (left < 0) break;
    DgramAddress from;
    long n = DgramLink_Receive(link->fd, in, sizeof in, int(left), &from);
    if (n < 0) break;
    if (IsMessage(in, n)) Answer(link, in, n, from);
    else if (n >= long(kHeader) && in[0] == 'A' && GetU32(in + 4) == seq) return int32_t(GetU32(in + 8));
  }
  return 0;
}

int32_t IPC_Poll(CompanionLink* link) {
  if (!link) return 0;
  static unsigned char in[kMaxDatagram];
  // At most 32 per tick, and none once a command waits for the main timer.
  for (int i = 0; i < 32 && link->commandCode == 0; ++i) {
    DgramAddress from;
    long n = DgramLink_Receive(link->fd, in, sizeof in, 0, &from);
    if (n < 0) break;
    if (IsMessage(in, n)) Answer(link, in, n, from);  // stray answers are dropped
  }
  if (link->ownWindow && link->announceState == 1) {
    char text[40];
    std::snprintf(text, sizeof text, "/mywnd=%lld", static_cast<long long>(link->ownWindow));
    // Any answer but 1 leaves the state at 1, so the next poll tries again. With no partner
    // IPC_Send returns at once; with a silent one each try can take the full timeout.
    if (IPC_Send(link, 0, text, -1) == 1) link->announceState = 2;
  }
  return link->commandCode != 0 ? 1 : 0;
}

int32_t IPC_ParseCopyData(CompanionLink* link, int64_t sender, int32_t number, int32_t length, const char* data) {
  if (!link) return 0;
  if (!data || length < 0) length = 0;
  // The length is tested before data[0] is read. A block number other than 0 makes even a text
  // with a slash plain text.
  if (number != 0 || length < 1 || data[0] != '/') {
    CopyCut(link->text, data ? data : "", length);
    link->textFlag = 1;
    return 1;
  }
  struct Keyword {
    const char* word;
    int32_t code;
  };
  // Keywords are compared as prefixes in this order, so "loaded" has to stand before "load";
  // otherwise "/loaded" would give code 10 instead of 11. The same holds for "saved" and "closed".
  static const Keyword kWords[] = {{"mywnd=", 0},   {"loaded", 11}, {"load", 10}, {"saved", 13},
                                   {"save", 12},    {"closed", 9},  {"close", 1}, {"can_msg ", 20}};
  const char* rest = data + 1;
  long restLength = length - 1;
  for (const Keyword& k : kWords) {
    long wl = long(std::strlen(k.word));
    if (restLength < wl || std::memcmp(rest, k.word, size_t(wl)) != 0) continue;
    // For "/load a.bin" (11 bytes) this is 1 + 4 = 5, the blank; the parameter is then the 11 - 5
    // - 1 = 5 bytes from position 6.
    long after = 1 + wl;  // position behind the keyword
    if (k.code == 0) {
      // Decimal digits within the block only.
      long long value = 0;
      // The bound is tested before each step, so value stays below 10 * 2^40 + 10 and cannot
      // overflow.
      for (long i = after; i < length && data[i] >= '0' && data[i] <= '9' && value < (1LL << 40); ++i)
        value = value * 10 + (data[i] - '0');
      // A number of 0 or no digits keeps the partner already known.
      if (value != 0) link->partnerWindow = value;
      return 1;
    }
    link->commandCode = k.code;
    link->commandSender = sender;
    if (k.code == 20) {
      // "can_msg " ends with its blank: the whole rest is the frame.
      CopyCut(link->parameter, data + after, length - after);
      link->textFlag = 0;
      // The frame is passed on at once from the cut copy, yet commandCode stays 20 for the main
      // timer.
      UCAN_InjectTextFrame(link->parameter);
    } else if (after < length && data[after] == ' ') {
      CopyCut(link->parameter, data + after + 1, length - after - 1);
    } else {
      link->parameter[0] = '\0';
    }
    return 1;
  }
  return 1;  // a slash without a known keyword changes nothing
}

int StartProcess(const char* executable, const std::vector<std::string>& arguments, int32_t) {
  if (!executable || !executable[0]) return 0;
  std::vector<std::string> argv{executable};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int pid = 0;
  return Process_Spawn(argv, &pid, true) == 0 ? 1 : 0;
}

int LaunchCompanionTool(const char* executable, const std::vector<std::string>& arguments, int64_t ownWindow,
                        int* pid) {
  // The own number comes first, ahead of the caller's arguments.
  std::vector<std::string> args{"cw=" + std::to_string(static_cast<long long>(ownWindow))};
  args.insert(args.end(), arguments.begin(), arguments.end());
  if (!pid) return StartProcess(executable, args, 1);
  if (!executable || !executable[0]) return 0;
  // Process_Spawn expects the program as the first element. StartProcess adds it by itself, so it
  // is inserted only on this path.
  args.insert(args.begin(), executable);
  return Process_Spawn(args, pid, false) == 0 ? 1 : 0;
}
