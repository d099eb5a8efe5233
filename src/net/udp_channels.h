// The display interpreter's four UDP channels: a socket per channel, a transmit
// and a receive buffer with counters, and the interpreter's "udp" component.
// Everything runs on the graphical thread; the sockets are non-blocking and
// UDP_Poll hands what they received to UDP_OnReceive.
#pragma once
#include <cstdint>

constexpr int UDP_CHANNEL_COUNT = 4;
constexpr int UDP_MAX_PAYLOAD = 1472;  // largest UDP payload of a 1500-byte Ethernet frame

struct UdpChannel {
  int32_t connected;
  uint8_t localAddress[4];  // first byte first
  uint16_t localPort;
  uint8_t remoteAddress[4];  // default destination of send
  uint16_t remotePort;
  uint8_t txBuffer[UDP_MAX_PAYLOAD];
  int32_t txLength;
  int32_t txCount;  // tcnt
  uint8_t rxBuffer[UDP_MAX_PAYLOAD];
  int32_t rxLength;
  int32_t received;  // rcvd: a taken-over datagram not yet acknowledged
  int32_t rxCount;   // rcnt
};
extern UdpChannel UDP_Channels[UDP_CHANNEL_COUNT];

// ---- socket layer ----
// Byte index (0..3) of the own IPv4 address, or for a negative index all four
// bytes with the first in the lowest 8 bits; 0 when it cannot be had (the
// lookup's error becomes channel 0's last error).
int32_t NET_GetOwnIpAddress(int index);
int32_t UDP_GetOwnIpAddress(int index);
// (Re)opens the channel's socket bound to the local address (the own address
// when none or all zero) and port. 1/0.
int UDP_Connect(int channel, const uint8_t localAddress[4], uint16_t localPort);
void UDP_Close(int channel);
// One datagram to address:port. 1 when sendto did not fail.
int UDP_Send(int channel, const uint8_t* data, uint16_t port, const uint8_t address[4], int length);
// Windows Sockets code of the channel's last failed call; 0 for none or another channel.
int UDP_GetLastError(int channel);
// Port the channel's socket is bound to, 0 without a socket.
uint16_t UDP_BoundPort(int channel);

// ---- channels ----
// Clears the records (closing open sockets); local addresses preset with the own address.
void UDP_InitChannels();
// Hands every datagram waiting on a channel socket to UDP_OnReceive.
void UDP_Poll();
int UDP_ChannelConnect(int channel);
void UDP_ChannelClose(int channel);
// Sends the transmit buffer to address (the record's remote address when null) and port.
int UDP_ChannelSend(int channel, uint16_t port, const uint8_t* address);
void UDP_OnReceive(int channel, const uint8_t* data, int length);

// ---- the interpreter's "udp" component (cursor behind "udp") ----
// flags 0x20: read form, 0x40: assignment form. The value of the component.
int32_t UDP_InterpretCommand(uint8_t flags);
// Keeps code unless an error is set already, makes the result an error; 0.
int32_t UDP_CommandError(int code);
// Up to four byte expressions separated by "."; missing bytes become 0. 1/0.
int UDP_ParseIpArgument(uint8_t out[4], uint8_t flags);
int UDP_ParsePortArgument(uint16_t* out, uint8_t flags);
// "b", "w", "mw", "dw", "mdw" elements and "len" of a buffer of *length bytes.
int32_t UDP_BufferAccess(uint8_t flags, uint8_t* buffer, int32_t* length);

// Closes every socket and clears every record (tests).
void UDP_ResetModule();
