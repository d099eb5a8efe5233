// Stand-in XL library with the 51 named functions (no xlMost ones); LACK_ENTRY
// leaves out xlCanTransmit.
#include "can/ucan_vendor_abi.h"
#include "standin_common.h"

using namespace standin;

// Plays the XL driver on scripted state: xlGetDriverConfig lists the channels the test names,
// xlOpenPort gives port 5, and xlReceive hands out queued events one per call. Driver time is the
// value syncTimeNs, moved by the test or by xlActivateChannel. Queue and values are shared by the
// whole library, so neither port number nor channel mask keeps anything apart. Entries made by
// NOOP ignore their arguments, log the bare name and return 0.
#define NOOP(name) STANDIN_EXPORT uint16_t name() { Rec(#name); return 0; }

STANDIN_EXPORT uint16_t xlOpenDriver() { Rec("xlOpenDriver()"); return uint16_t(Val("openDriverAnswer", 0)); }
STANDIN_EXPORT uint16_t xlCloseDriver() { Rec("xlCloseDriver()"); return 0; }
NOOP(xlGetApplConfig)
NOOP(xlSetApplConfig)
// Channels from the text "channels" (names separated by commas), masks 1, 2, 4, ...
STANDIN_EXPORT uint16_t xlGetDriverConfig(XlDriverConfig* c) {
  // Also sets channelCount to 0, from which the loop below counts and indexes.
  std::memset(c, 0, sizeof *c);
  c->dllVersion = 0x0A010203;
  std::string list = Text("channels", "Virtual Channel 1,Virtual Channel 2");
  size_t pos = 0;
  // pos may equal the size, so a trailing comma adds a channel without a name: "A," gives two
  // channels. An empty list gives none, and names past the 64th are dropped.
  while (!list.empty() && pos <= list.size() && c->channelCount < 64) {
    size_t end = list.find(',', pos);
    std::string name = list.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    XlChannelConfig& ch = c->channel[c->channelCount];
    std::snprintf(ch.name, sizeof ch.name, "%s", name.c_str());
    // The constant must be 64 bits wide, as the last of 64 channels shifts it by 63.
    ch.channelMask = 1ull << c->channelCount;
    ch.bitrate = uint32_t(Val("configBitrate", 250000));
    ++c->channelCount;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return 0;
}
NOOP(xlGetChannelIndex)
NOOP(xlGetChannelMask)
STANDIN_EXPORT uint16_t xlOpenPort(int32_t* port, const char* app, uint64_t access, uint64_t* permission,
                                   uint32_t rxq, uint32_t version, uint32_t bus) {
  // The requested permission mask is logged and left as it is, so the caller finds all the
  // channels it asked for granted.
  Rec("xlOpenPort(%s,0x%llX,0x%llX,%u,%u,%u)", app, static_cast<unsigned long long>(access),
      static_cast<unsigned long long>(*permission), rxq, version, bus);
  *port = 5;
  return uint16_t(Val("openPortAnswer", 0));
}
NOOP(xlSetTimerRate)
NOOP(xlResetClock)
NOOP(xlSetNotification)
STANDIN_EXPORT uint16_t xlFlushReceiveQueue(int32_t port) { Rec("xlFlushReceiveQueue(%d)", port); return 0; }
NOOP(xlGetReceiveQueueLevel)
STANDIN_EXPORT uint16_t xlActivateChannel(int32_t port, uint64_t mask, uint32_t bus, uint32_t flags) {
  Rec("xlActivateChannel(%d,0x%llX,%u,%u)", port, static_cast<unsigned long long>(mask), bus, flags);
  // A scripted restart of the driver time, as a reset of the channel may bring.
  if (Val("restartNs", -1) >= 0) {
    SetVal("syncTimeNs", Val("restartNs", 0));
    SetVal("restartNs", -1);
  }
  return uint16_t(Val("activateAnswer", 0));
}
// Hands out the queued events; an entry's answer is the status of its read,
// which leaves the event record as the caller gave it.
STANDIN_EXPORT uint16_t xlReceive(int32_t, uint32_t* count, XlEvent* ev) {
  // Counts each call, including those that find the queue empty, so a test can see how often the
  // port was polled.
  SetVal("receives", Val("receives", 0) + 1);
  // 10 is the XL status for an empty queue, the normal end of a read loop.
  if (Queue().empty()) return 10;
  StandinFrame f = Queue().front();
  Queue().pop_front();
  // The entry is already off the queue, so a failed read is not repeated: the next call goes on
  // with the entry after it. count is left unchanged too.
  if (f.answer) return uint16_t(f.answer);
  ev->tag = uint8_t(f.tag);
  ev->chanIndex = uint8_t(f.chan);
  ev->timeStamp = f.time;
  // Tag 4 is a chip-state event, which carries a bus status and no frame.
  if (f.tag == 4) {
    ev->tagData.chipState.busStatus = uint8_t(f.busStatus);
  } else {
    ev->tagData.msg.id = f.id;
    ev->tagData.msg.flags = uint16_t(f.flags);
    ev->tagData.msg.dlc = uint16_t(f.length);
    // Eight bytes are copied whatever the length; a queued length above 8 shows in dlc but brings
    // no more data.
    std::memcpy(ev->tagData.msg.data, f.data, 8);
  }
  *count = 1;
  return 0;
}
NOOP(xlGetEventString)
STANDIN_EXPORT const char* xlGetErrorString(uint16_t) { return nullptr; }
NOOP(xlGenerateSyncPulse)
STANDIN_EXPORT uint16_t xlGetSyncTime(int32_t, uint64_t* t) {
  *t = uint64_t(Val("syncTimeNs", 0));
  return 0;
}
STANDIN_EXPORT uint16_t xlPopupHwConfig(const char* sign, uint32_t timeout) {
  Rec("xlPopupHwConfig(\"%s\",%u)", sign, timeout);
  return 0;
}
STANDIN_EXPORT uint16_t xlDeactivateChannel(int32_t port, uint64_t mask) {
  Rec("xlDeactivateChannel(%d,0x%llX)", port, static_cast<unsigned long long>(mask));
  return 0;
}
STANDIN_EXPORT uint16_t xlClosePort(int32_t port) { Rec("xlClosePort(%d)", port); return 0; }
NOOP(xlCanSetChannelOutput)
NOOP(xlCanSetChannelMode)
NOOP(xlCanSetReceiveMode)
NOOP(xlCanSetChannelTransceiver)
NOOP(xlCanSetChannelParams)
NOOP(xlCanSetChannelParamsC200)
STANDIN_EXPORT uint16_t xlCanSetChannelBitrate(int32_t port, uint64_t mask, uint32_t bitrate) {
  Rec("xlCanSetChannelBitrate(%d,0x%llX,%u)", port, static_cast<unsigned long long>(mask), bitrate);
  return 0;
}
STANDIN_EXPORT uint16_t xlCanSetChannelAcceptance(int32_t port, uint64_t mask, uint32_t code, uint32_t idMask,
                                                  uint32_t range) {
  Rec("xlCanSetChannelAcceptance(%d,0x%llX,0x%X,0x%X,%u)", port, static_cast<unsigned long long>(mask), code, idMask,
      range);
  return 0;
}
NOOP(xlCanAddAcceptanceRange)
NOOP(xlCanRemoveAcceptanceRange)
NOOP(xlCanResetAcceptance)
NOOP(xlCanRequestChipState)
STANDIN_EXPORT uint16_t xlCanFlushTransmitQueue(int32_t port, uint64_t mask) {
  Rec("xlCanFlushTransmitQueue(%d,0x%llX)", port, static_cast<unsigned long long>(mask));
  return 0;
}
#ifndef LACK_ENTRY
STANDIN_EXPORT uint16_t xlCanTransmit(int32_t port, uint64_t mask, uint32_t* count, XlEvent* ev) {
  // Just the first event is logged, next to the count offered. count is not changed, so on a
  // failing transmitAnswer it still shows the full number.
  Rec("xlCanTransmit(%d,0x%llX,%u,tag=%d,0x%X,0x%X,%d,%02X)", port, static_cast<unsigned long long>(mask), *count,
      ev->tag, ev->tagData.msg.id, ev->tagData.msg.flags, ev->tagData.msg.dlc, ev->tagData.msg.data[0]);
  return uint16_t(Val("transmitAnswer", 0));
}
#endif
// The LIN and DAIO names are exported so that looking them up succeeds; a call to one shows as its
// bare name in the log.
NOOP(xlLinSetChannelParams)
NOOP(xlLinSetDLC)
NOOP(xlLinSetSlave)
NOOP(xlLinSendRequest)
NOOP(xlLinWakeUp)
NOOP(xlLinSetChecksum)
NOOP(xlLinSwitchSlave)
NOOP(xlDAIOSetPWMOutput)
NOOP(xlDAIOSetDigitalOutput)
NOOP(xlDAIOSetAnalogOutput)
NOOP(xlDAIORequestMeasurement)
NOOP(xlDAIOSetDigitalParameters)
NOOP(xlDAIOSetAnalogParameters)
NOOP(xlDAIOSetAnalogTrigger)
NOOP(xlDAIOSetMeasurementFrequency)
