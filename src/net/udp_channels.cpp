/*
 * Gives display scripts UDP through four channel records, each paired with a socket handle kept in
 * a separate table. A command enters at UDP_InterpretCommand, which picks the channel and
 * component; conn fills the record and opens the socket, td. elements or a data list fill the
 * transmit buffer, and send passes it to the socket layer. In the other direction UDP_Poll drains
 * the sockets into UDP_OnReceive, which holds one datagram per channel until the script clears
 * rcvd. Commands change a record only outside a syntax-only run, and errors go to the
 * interpreter's state.
 */
#include "net/udp_channels.h"

#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "platform/wsock.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"

UdpChannel UDP_Channels[UDP_CHANNEL_COUNT];

namespace {

// One initializer per channel is needed: a left-out entry would be 0, which the >= 0 tests take
// for an open socket.
int g_sockets[UDP_CHANNEL_COUNT] = {-1, -1, -1, -1};
int g_lastError[UDP_CHANNEL_COUNT];
char g_errorText[84];

const uint8_t kBroadcast[4] = {255, 255, 255, 255};

bool ValidChannel(int channel) { return channel >= 0 && channel < UDP_CHANNEL_COUNT; }

bool IsZero(const uint8_t a[4]) { return !a[0] && !a[1] && !a[2] && !a[3]; }

// The packed address holds its first byte in the lowest 8 bits: 0x0500A8C0 unpacks to 192, 168, 0,
// 5.
void OwnAddress(uint8_t out[4]) {
  uint32_t packed = uint32_t(UDP_GetOwnIpAddress(-1));
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(packed >> (8 * i));
}

void StoreError(int channel) { g_lastError[channel] = WSock_GetLastError(); }

// A reference to the interpreter's own cursor, so moving it here consumes the text for the other
// scan functions too.
const char*& Cur() { return Intp->ScanPtr; }

// Consumes text when the cursor starts with it.
bool Prefix(const char* text) {
  size_t n = std::strlen(text);
  if (std::strncmp(Cur(), text, n) != 0) return false;
  Cur() += n;
  return true;
}

bool IsInteger() {
  int32_t code = VT_Code(Intp->SumRes.Type);
  return code == VT_INT || code == VT_INTVAR;
}

// Of the caller's flags only the syntax-only bit reaches a nested expression; EF_ASSIGN must not,
// since the expression is read, not assigned to.
uint8_t NestedFlags(uint8_t flags, uint8_t extra) { return uint8_t((flags & EF_SYNTAX_ONLY) | extra); }
bool CheckOnly(uint8_t flags) { return (flags & EF_SYNTAX_ONLY) != 0; }

// The value an assignment form gives: "= v", ":= v", else the pending edited value.
int32_t AssignedValue(uint8_t flags) {
  if (Scan_AcceptAssign()) return CalcSum(NestedFlags(flags, EF_INT_ONLY));
  return Intp->PendingInt;
}

// "[" index "]" (0 without brackets); false with error 7 when "]" is missing.
bool OptionalIndex(uint8_t flags, int32_t* index) {
  *index = 0;
  if (!Scan_AcceptChar('[')) return true;
  *index = CalcSum(NestedFlags(flags, 0));
  if (Scan_AcceptChar(']')) return true;
  UDP_CommandError(IE_MISSING_RBRACKET);
  return false;
}

// The rest of the line, for the unknown-token report.
void RestOfLine(char* out, int size) {
  int n = 0;
  for (const char* p = Cur(); *p && *p != '\r' && *p != '\n' && n < size - 1; ++p) out[n++] = *p;
  out[n] = 0;
}

// Parses into a copy of the record, so a syntax error or a syntax-only run leaves the channel as
// it was. Arguments may come in any order and left-out ones get defaults: own address, local port
// 4096 + channel (4098 for channel 2), broadcast as destination and remote port 0.
int32_t Connect(int channel, uint8_t flags) {
  if (!Scan_AcceptOpenParen()) return UDP_CommandError(IE_MISSING_LPAREN);
  UdpChannel rec = UDP_Channels[channel];
  rec.remotePort = 0;
  rec.localPort = uint16_t(4096 + channel);
  OwnAddress(rec.localAddress);
  std::memcpy(rec.remoteAddress, kBroadcast, 4);
  Scan_SkipBlanks();
  while (*Cur() != ')') {
    bool ok;
    if (Scan_AcceptText("ma="))
      ok = UDP_ParseIpArgument(rec.localAddress, flags);
    else if (Scan_AcceptText("mp="))
      ok = UDP_ParsePortArgument(&rec.localPort, flags);
    else if (Scan_AcceptText("ra="))
      ok = UDP_ParseIpArgument(rec.remoteAddress, flags);
    else if (Scan_AcceptText("rp="))
      ok = UDP_ParsePortArgument(&rec.remotePort, flags);
    else {
      if (!*Cur()) break;
      char rest[80];
      RestOfLine(rest, sizeof rest);
      Interp_Report("Unknown token in udp.conn command, near %s.", rest);
      return UDP_CommandError(IE_SYNTAX);
    }
    if (!ok) return UDP_CommandError(IE_SYNTAX);
    if (!Scan_AcceptComma()) break;
    Scan_SkipBlanks();
  }
  if (!Scan_AcceptCloseParen()) {
    Interp_Report("Missing right parenthesis in udp.conn command.");
    return UDP_CommandError(IE_MISSING_RPAREN);
  }
  if (CheckOnly(flags)) return Interp_IntResult(0);
  UdpChannel& c = UDP_Channels[channel];
  c.remotePort = rec.remotePort;
  c.localPort = rec.localPort;
  std::memcpy(c.localAddress, rec.localAddress, 4);
  std::memcpy(c.remoteAddress, rec.remoteAddress, 4);
  int result = UDP_ChannelConnect(channel);
  if (result != 1) Interp_Report("UDP_Connect failed (%s) .", g_errorText);
  return Interp_IntResult(result);
}

// Address and port given here apply to this datagram only; the record keeps its defaults. mp= is
// parsed but has no effect on the send.
int32_t Send(int channel, uint8_t flags) {
  if (!Scan_AcceptOpenParen()) return UDP_CommandError(IE_SYNTAX);
  UdpChannel& c = UDP_Channels[channel];
  uint8_t address[4];
  std::memcpy(address, c.remoteAddress, 4);
  uint16_t port = c.remotePort, ignored = 0;
  bool data = true;
  for (;;) {
    bool ok;
    if (Scan_AcceptText("mp="))
      ok = UDP_ParsePortArgument(&ignored, flags);
    else if (Scan_AcceptText("ra="))
      ok = UDP_ParseIpArgument(address, flags);
    else if (Scan_AcceptText("rp="))
      ok = UDP_ParsePortArgument(&port, flags);
    else
      break;
    if (!ok) return UDP_CommandError(IE_SYNTAX);
    // Without a comma after an option no data list can follow: (rp=5000) sends the buffer as it
    // stands.
    if (!Scan_AcceptComma()) {
      data = false;
      break;
    }
  }
  // Without a data list the buffer goes out as the elements built it.
  if (data && Scan_SkipBlanks() != ')') {
    // Collected locally first, so a syntax-only run checks the list without changing the buffer.
    uint8_t bytes[UDP_MAX_PAYLOAD];
    int n = Scan_ParseDataBytes(bytes, UDP_MAX_PAYLOAD);
    if (!CheckOnly(flags)) {
      std::memcpy(c.txBuffer, bytes, size_t(n));
      c.txLength = n;
    }
  }
  if (!Scan_AcceptCloseParen()) return UDP_CommandError(IE_MISSING_RPAREN);
  if (CheckOnly(flags)) return Interp_IntResult(0);
  return Interp_IntResult(UDP_ChannelSend(channel, port, address));
}

// rcvd, rcnt and tcnt: the assignment form writes first; the value is the counter.
int32_t Counter(int32_t* counter, uint8_t flags) {
  // Writing 0 to rcvd this way lets UDP_OnReceive store the next datagram.
  if (flags & EF_ASSIGN) {
    int32_t v = AssignedValue(flags);
    if (!CheckOnly(flags)) *counter = v;
  }
  return Interp_IntResult(*counter);
}

struct ElementType {
  const char* word;
  int size;
  bool msbFirst;
};
constexpr ElementType kElements[] = {
    {"b", 1, false}, {"w", 2, false}, {"mw", 2, true}, {"dw", 4, false}, {"mdw", 4, true},
};

}  // namespace

// ---- socket layer ----

int32_t UDP_GetOwnIpAddress(int index) {
  int32_t value = WSock_GetOwnIpAddress(index);
  if (WSock_LookupError()) g_lastError[0] = WSock_LookupError();
  return value;
}

int32_t NET_GetOwnIpAddress(int index) { return UDP_GetOwnIpAddress(index); }

// Closes the channel's old socket first, so that the same local port can be bound again; on
// failure the channel is left without a socket.
int UDP_Connect(int channel, const uint8_t localAddress[4], uint16_t localPort) {
  if (!ValidChannel(channel)) return 0;
  UDP_Close(channel);
  uint8_t address[4] = {0, 0, 0, 0};
  if (localAddress) std::memcpy(address, localAddress, 4);
  if (IsZero(address)) OwnAddress(address);
  int s = WSock_Socket(WSOCK_UDP);
  if (s < 0) {
    StoreError(channel);
    LogPrintf(MSG_LEVEL_WARNING, "UDP_Connect: socket() failed !");
    return 0;
  }
  if (WSock_Bind(s, address, localPort) != 0) {
    StoreError(channel);
    LogPrintf(MSG_LEVEL_WARNING, "UDP_Connect: bind() failed !");
    WSock_Close(s);
    return 0;
  }
  // The default destination is the broadcast address; reception is polled.
  WSock_SetBroadcast(s, 1);
  // Without this, UDP_Poll would block in its receive call as soon as nothing is waiting.
  WSock_SetNonBlocking(s, 1);
  g_sockets[channel] = s;
  return 1;
}

void UDP_Close(int channel) {
  if (!ValidChannel(channel) || g_sockets[channel] < 0) return;
  WSock_Close(g_sockets[channel]);
  g_sockets[channel] = -1;
}

// A partly sent datagram is only logged and still counts as success; 0 means an illegal channel,
// no socket or a failed sendto.
int UDP_Send(int channel, const uint8_t* data, uint16_t port, const uint8_t address[4], int length) {
  if (!ValidChannel(channel)) {
    LogPrintf(MSG_LEVEL_WARNING, "UDP_Send: illegal channel number (%d) !", channel);
    return 0;
  }
  if (g_sockets[channel] < 0) {
    LogPrintf(MSG_LEVEL_WARNING, "UDP_Send: socket #%d not 'connected' !", channel);
    return 0;
  }
  int sent = WSock_SendTo(g_sockets[channel], data, length, address, port);
  if (sent < 0) {
    StoreError(channel);
    LogPrintf(MSG_LEVEL_WARNING, "UDP_Send: sendto failed, error code %d !", g_lastError[channel]);
    return 0;
  }
  if (sent < length) LogPrintf(MSG_LEVEL_WARNING, "UDP_Send: sendto only sent %d instead of %d bytes !", sent, length);
  return 1;
}

int UDP_GetLastError(int channel) { return ValidChannel(channel) ? g_lastError[channel] : 0; }

uint16_t UDP_BoundPort(int channel) {
  return ValidChannel(channel) && g_sockets[channel] >= 0 ? WSock_LocalPort(g_sockets[channel]) : 0;
}

// ---- channels ----

void UDP_InitChannels() {
  g_errorText[0] = 0;
  for (int i = 0; i < UDP_CHANNEL_COUNT; ++i) {
    // Handles live outside the records, so clearing a record alone would leave its socket open.
    UDP_Close(i);
    UDP_Channels[i] = UdpChannel{};
    OwnAddress(UDP_Channels[i].localAddress);
  }
}

void UDP_Poll() {
  uint8_t buffer[UDP_MAX_PAYLOAD];
  for (int i = 0; i < UDP_CHANNEL_COUNT; ++i) {
    // A bounded number per pass, so a flood cannot hold the main loop.
    for (int k = 0; k < 64 && g_sockets[i] >= 0; ++k) {
      int n = WSock_RecvFrom(g_sockets[i], buffer, sizeof buffer, nullptr, nullptr);
      // A negative result ends this channel's turn; an empty datagram (0) goes on to UDP_OnReceive
      // and is counted there.
      if (n < 0) break;
      UDP_OnReceive(i, buffer, n);
    }
  }
}

int UDP_ChannelConnect(int channel) {
  if (!ValidChannel(channel)) return 0;
  UdpChannel& c = UDP_Channels[channel];
  // Closing clears connected as well, so a failed reconnect leaves the channel marked as closed.
  if (c.connected) UDP_ChannelClose(channel);
  if (IsZero(c.localAddress)) OwnAddress(c.localAddress);
  if (UDP_Connect(channel, c.localAddress, c.localPort)) {
    c.connected = 1;
    return 1;
  }
  std::snprintf(g_errorText, sizeof g_errorText, "UDP_Connect: error #%d", UDP_GetLastError(channel));
  return 0;
}

void UDP_ChannelClose(int channel) {
  if (!ValidChannel(channel)) return;
  UDP_Close(channel);
  UDP_Channels[channel].connected = 0;
}

int UDP_ChannelSend(int channel, uint16_t port, const uint8_t* address) {
  if (!ValidChannel(channel)) return 0;
  UdpChannel& c = UDP_Channels[channel];
  // txLength is a plain record field, so it is brought into 0..1472 before it is used as a size.
  int length = c.txLength < 0 ? 0 : c.txLength > UDP_MAX_PAYLOAD ? UDP_MAX_PAYLOAD : c.txLength;
  if (!UDP_Send(channel, c.txBuffer, port, address ? address : c.remoteAddress, length)) return 0;
  ++c.txCount;
  return 1;
}

// Counts each datagram of a connected channel but stores it only while received is 0: of three
// non-empty ones arriving before the script clears rcvd, rcnt rises by 3 and the buffer keeps the
// first.
void UDP_OnReceive(int channel, const uint8_t* data, int length) {
  if (!ValidChannel(channel) || !UDP_Channels[channel].connected) return;
  UdpChannel& c = UDP_Channels[channel];
  ++c.rxCount;
  if (c.received || length <= 0 || !data) return;
  if (length > UDP_MAX_PAYLOAD) length = UDP_MAX_PAYLOAD;
  std::memcpy(c.rxBuffer, data, size_t(length));
  c.rxLength = length;
  c.received = 1;
}

// ---- the interpreter's component ----

int32_t UDP_CommandError(int code) {
  Interp_SetError(uint8_t(code));
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}

// out is written only when the expression gives an integer; its low 16 bits are kept, so 65537
// becomes 1.
int UDP_ParsePortArgument(uint16_t* out, uint8_t flags) {
  int32_t v = CalcSum(NestedFlags(flags, EF_INT_ONLY));
  if (!IsInteger()) return 0;
  *out = uint16_t(v);
  return 1;
}

// The address is built aside and copied at the end, so a bad byte expression leaves out unchanged.
// 10.1 gives 10.1.0.0.
int UDP_ParseIpArgument(uint8_t out[4], uint8_t flags) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    int32_t v = CalcSum(NestedFlags(flags, EF_INT_ONLY));
    if (!IsInteger()) return 0;
    bytes[i] = uint8_t(v);
    if (i == 3 || *Cur() != '.') break;
    ++Cur();
  }
  std::memcpy(out, bytes, 4);
  return 1;
}

// Elements are addressed by index times size, so mw[3] covers bytes 6 and 7. Those not wholly
// inside the current length read as 0 and ignore writes, so a script must set len before it fills
// elements.
int32_t UDP_BufferAccess(uint8_t flags, uint8_t* buffer, int32_t* length) {
  int32_t effective = *length < 0 ? 0 : *length > UDP_MAX_PAYLOAD ? UDP_MAX_PAYLOAD : *length;
  if (Scan_PtrAcceptKeyword(&Cur(), "len")) {
    if (!(flags & EF_ASSIGN)) return Interp_IntResult(effective);
    int32_t v = AssignedValue(flags);
    if (v < 0 || v > UDP_MAX_PAYLOAD) return UDP_CommandError(IE_ILLEGAL_VALUE);
    if (!CheckOnly(flags)) *length = v;
    return Interp_IntResult(0);
  }
  const ElementType* type = nullptr;
  for (const ElementType& e : kElements)
    if (Scan_PtrAcceptKeyword(&Cur(), e.word)) {
      type = &e;
      break;
    }
  if (!type) return UDP_CommandError(IE_UNKNOWN_COMPONENT);
  int32_t index = 0;
  if (!OptionalIndex(flags, &index)) return 0;
  // Evaluated before the range check, so the cursor moves past the value even when the element
  // lies outside.
  int32_t value = (flags & EF_ASSIGN) ? AssignedValue(flags) : 0;
  // Offsets in 64 bits: a huge index lies outside instead of wrapping onto the buffer.
  int64_t offset = int64_t(index) * type->size;
  if (offset < 0 || offset + type->size > effective) return Interp_IntResult(0);
  uint8_t* p = buffer + offset;
  if (flags & EF_ASSIGN) {
    // Step i handles bits 8*i and up; msbFirst mirrors the byte's place. 0x1234 is stored as 34 12
    // by w and as 12 34 by mw.
    if (!CheckOnly(flags))
      for (int i = 0; i < type->size; ++i)
        p[type->msbFirst ? type->size - 1 - i : i] = uint8_t(uint32_t(value) >> (8 * i));
    return Interp_IntResult(0);
  }
  uint32_t v = 0;
  for (int i = 0; i < type->size; ++i) v |= uint32_t(p[type->msbFirst ? type->size - 1 - i : i]) << (8 * i);
  return Interp_IntResult(int32_t(v));
}

// conn and send exist only in the assignment form, the other components also in the read form. The
// names are tried in turn and the first match consumes its text, so a component handler starts
// behind its name.
int32_t UDP_InterpretCommand(uint8_t flags) {
  int32_t channel = 0;
  if (!OptionalIndex(flags, &channel)) return 0;
  if (channel < 0 || channel >= UDP_CHANNEL_COUNT) return UDP_CommandError(IE_ILLEGAL_INDEX);
  Interp_IntResult(0);
  const bool assign = (flags & EF_ASSIGN) != 0;
  UdpChannel& c = UDP_Channels[channel];
  if (!Prefix(".")) return UDP_CommandError(IE_SYNTAX);
  if (Prefix("conn")) return assign ? Connect(channel, flags) : UDP_CommandError(IE_SYNTAX);
  if (Prefix("send")) return assign ? Send(channel, flags) : UDP_CommandError(IE_SYNTAX);
  if (Prefix("rcvd")) return Counter(&c.received, flags);
  if (Prefix("rd.")) return UDP_BufferAccess(flags, c.rxBuffer, &c.rxLength);
  if (Prefix("rcnt")) return Counter(&c.rxCount, flags);
  if (Prefix("tcnt")) return Counter(&c.txCount, flags);
  if (Prefix("td.")) return UDP_BufferAccess(flags, c.txBuffer, &c.txLength);
  return UDP_CommandError(IE_SYNTAX);
}

// Unlike UDP_InitChannels it also clears the error codes and leaves the local addresses zero, so
// it needs no address lookup.
void UDP_ResetModule() {
  for (int i = 0; i < UDP_CHANNEL_COUNT; ++i) {
    UDP_Close(i);
    UDP_Channels[i] = UdpChannel{};
    g_lastError[i] = 0;
  }
  g_errorText[0] = 0;
}
