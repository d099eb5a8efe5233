#include "transfer/remote_control.h"

#include <cstdio>
#include <cstring>

#include "devices/key_matrix.h"
#include "can/can_timebase.h"
#include "base/common_text.h"
#include "platform/clock.h"
#include "base/msg_log.h"
#include "transfer/ftu_client.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer.h"
#include "transfer/xut_prot.h"

RemoteRxLineBuffers RemoteRxLines;
RemoteControl RemoteCtl;

namespace {

struct InitialKinds {
  InitialKinds() {
    RemoteCtl.emulation = 1;
    RemoteCtl.keyboard = 5;
  }
} g_initialKinds;

constexpr int32_t kRemoteKind = 16;
constexpr uint16_t kRingMask = REMOTE_RING_SIZE - 1;
constexpr uint32_t kPollMs = 200;
constexpr uint32_t kRequestMs = 3000;
constexpr uint32_t kAnswerMs = 5000;
// A terminal that answers no request of the set-up for this long is given up.
constexpr uint32_t kGiveUpMs = 30000;
constexpr int kSerialBytesPerCall = 101;
constexpr int kKeysPerCanLine = 255;

// The remote-control transfer's fields.
std::atomic<int32_t>& State() { return XutTransfer.state; }
int32_t Medium() { return XutTransfer.medium; }
bool RemoteTransfer() { return XutTransfer.kind == kRemoteKind; }

void RingPut(uint8_t byte) {
  const uint16_t w = RemoteCtl.ringWrite.load();
  const uint16_t next = uint16_t((w + 1) & kRingMask);
  if (next == RemoteCtl.ringRead.load()) return;  // full: the byte is dropped
  RemoteCtl.ring[w] = byte;
  RemoteCtl.ringWrite.store(next);
}

// Takes a received line out of buffer A (or B) into the assembly buffer.
bool TakeLine() {
  RemoteRxLineBuffers& b = RemoteRxLines;
  if (b.flags & 1) {
    StrCopyBounded(RemoteCtl.line, b.a, sizeof RemoteCtl.line);
    b.a[0] = 0;
    b.flags &= uint8_t(~1);
    return true;
  }
  if (b.flags & 2) {
    StrCopyBounded(RemoteCtl.line, b.b, sizeof RemoteCtl.line);
    b.b[0] = 0;
    b.flags &= uint8_t(~2);
    return true;
  }
  return false;
}

struct SetupWord {
  const char* text;
  int32_t emulation;
  int32_t keyboard;
};
constexpr SetupWord kSetupWords[] = {{"VT52", 1, 0},    {"VT100", 2, 0},   {"ASCII", 3, 0},   {"ANSI", 4, 0},
                                     {",Korvo", 0, 5}, {",VT52", 0, 1}, {",VT100", 0, 2}};

void SendKeys() {
  char c;
  if (Medium() == 1 || Medium() == 7) {
    if (Medium() == 1 && XUT_Prot_IsSdoBusy(0)) return;
    uint8_t keys[kKeysPerCanLine];
    int n = 0;
    while (n < kKeysPerCanLine && CharFifo_Get(&c)) keys[n++] = uint8_t(c);
    if (n > 0) Transfer_SendRaw(Medium(), keys, n);
  } else if (Medium() == 3) {
    while (SER_GetTxFree(1) > 0 && CharFifo_Get(&c)) {
      const uint8_t byte = uint8_t(c);
      SER_Transmit(1, &byte, 1);
    }
  }
}

}  // namespace

int parse_remote_keyboard_setup(const char* text, char* reply, int32_t replySize) {
  if (reply && replySize > 0) reply[0] = 0;
  if (!text) return 0;
  if (State() < 6) LogPrintf(MSG_LEVEL_INFO, "Remote Control Setup: rcvd \"%s\" . ", text);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (std::strncmp(p, "!remote_keyboard!:", 18) != 0) return 0;
  p += 18;
  for (const SetupWord& w : kSetupWords) {
    if (!MatchKeyword(&p, w.text)) continue;
    if (w.emulation) RemoteCtl.emulation = w.emulation;
    if (w.keyboard) RemoteCtl.keyboard = w.keyboard;
  }
  if (RemoteTransfer() && State() >= 1 && State() <= 3) State() = 4;
  return 1;
}

void check_transfer_ack(int32_t index, uint8_t byte, uint8_t* ackOut) {
  RemoteControl& r = RemoteCtl;
  RemoteRxLineBuffers& b = RemoteRxLines;
  if (byte >= 0x10 && byte <= 0x1F && index == 0) {
    if (Medium() != 7 && byte != 0x10) {
      ++r.transferErrors;
      LogPrintf(MSG_LEVEL_TRACE, "Transfer Error: wrong ack, rcvd=%02X, expct=%02X.", unsigned(byte), 0x10u);
    }
  } else if (byte == '\r' || byte == '\n') {
    if (r.lineLength > 0 && r.lineLength < REMOTE_LINE_SIZE - 1) {
      r.line[r.lineLength++] = char(byte);
      if (ackOut) *ackOut = uint8_t(0x10 | (((r.lineLength + 7) / 8) & 0x0F));
    }
    if (r.lastRx == '\r' && byte == '\n') {
      r.line[r.lineLength < REMOTE_LINE_SIZE ? r.lineLength : REMOTE_LINE_SIZE - 1] = 0;
      char* target = !(b.flags & 1) ? b.a : !(b.flags & 2) ? b.b : nullptr;
      if (target) {
        StrCopyBounded(target, r.line, REMOTE_LINE_SIZE);
        b.flags |= target == b.a ? 1 : 2;
      }
      r.lineLength = 0;
    }
  } else if (byte >= 0x20 && (b.flags & 3) != 3) {
    if (r.lineLength < REMOTE_LINE_SIZE - 1) {
      r.line[r.lineLength++] = char(byte);
      if (ackOut) *ackOut = uint8_t(0x10 | (((r.lineLength + 7) / 8) & 0x0F));
    }
  }
  r.lastRx = byte;
}

void RemoteKbd_RxChar(int32_t index, uint8_t byte, uint8_t* ackOut) {
  if (!RemoteTransfer()) return;
  RemoteCtl.lastRxMs = Clock_Millis();
  if (State() < 5) {
    check_transfer_ack(index, byte, ackOut);
    if (TakeLine()) {
      char line[REMOTE_LINE_SIZE];
      StrCopyBounded(line, RemoteCtl.line, sizeof line);
      RemoteCtl.lineLength = 0;
      parse_remote_keyboard_setup(line, nullptr, 0);
    }
    return;
  }
  RingPut(byte);
}

int Transfer_SendFramedCommand(int32_t medium, const char* text) {
  char buffer[512];
  int length;
  if (medium == 1) {
    length = std::snprintf(buffer, sizeof buffer, "%s\r\n", text ? text : "");
    if (length < 0 || length >= int(sizeof buffer)) return 0;
    if (MsgLogSwitch.protocolFrames) LogPrintf(MSG_LEVEL_TX_FRAME, "%s", text ? text : "");
  } else {
    length = FTU_BuildFramedCommand(TIM_GetTickCount(), text, buffer, sizeof buffer);
    if (length <= 0) return 0;
    if (MsgLogSwitch.protocolFrames) LogPrintf(MSG_LEVEL_TX_FRAME, "<PRN-sequence> %s", text ? text : "");
  }
  return Transfer_SendRaw(medium, reinterpret_cast<const uint8_t*>(buffer), length);
}

namespace {

// The set-up went unanswered: the transfer ends, and the main window says
// what to check (the error of an ended transfer, state 14).
void GiveUp(int32_t medium) {
  char text[sizeof XutTransfer.errorText];
  Transfer_NoAnswerText(medium, int(kGiveUpMs / 1000), text, sizeof text);
  LogPrintf(MSG_LEVEL_WARNING, "Remote Control: %s", text);
  StrCopyBounded(XutTransfer.errorText, text, sizeof XutTransfer.errorText);
  State() = 14;
  Transfer_RequestStop();
}

}  // namespace

void remote_control_loop() {
  const uint32_t now = Clock_Millis();
  bool busy = false;
  const int32_t medium = Medium();
  if (medium == 1) {
    busy = XUT_Prot_IsSdoBusy(0) != 0;
    if (!busy && now - RemoteCtl.pollMs >= kPollMs) {
      RemoteCtl.pollMs = now;
      Transfer_SdoReadLine();
      busy = true;
    }
  } else if (medium == 3) {
    uint8_t byte;
    for (int i = 0; i < kSerialBytesPerCall && SER_ReceiveByte(&byte); ++i) {
      ++RemoteCtl.rxCount;
      uint8_t ack = 0;
      RemoteKbd_RxChar(0, byte, &ack);
      if (ack) {
        SER_Transmit(1, &ack, 1);
        break;
      }
    }
  } else if (medium == 7) {
    // Lines the UDP packet handler stored take the CAN path.
    char line[REMOTE_LINE_SIZE];
    while (TakeLine()) {
      StrCopyBounded(line, RemoteCtl.line, sizeof line);
      if (State() < 5) {
        parse_remote_keyboard_setup(line, nullptr, 0);
      } else {
        for (const char* c = line; *c; ++c) RingPut(uint8_t(*c));
      }
    }
  }
  switch (State()) {
    case 0:
      RemoteCtl.requestMs = now - kRequestMs;  // the first request goes out at once
      RemoteCtl.askingSinceMs = now;
      State() = 1;
      break;
    case 1:
      if (!busy && now - RemoteCtl.requestMs >= kRequestMs) {
        RemoteCtl.requestMs = now;
        if (Transfer_SendFramedCommand(medium, "!remote_keyboard!")) State() = 2;
      }
      break;
    case 2:
    case 3:
      if (now - RemoteCtl.requestMs > kAnswerMs) State() = 1;
      break;
    default:
      break;
  }
  if (State() >= 1 && State() <= 3 && now - RemoteCtl.askingSinceMs > kGiveUpMs) GiveUp(medium);
  if (State() >= 5) SendKeys();
}

int RemoteOutput_Get(uint8_t* byte) {
  const uint16_t r = RemoteCtl.ringRead.load();
  if (r == RemoteCtl.ringWrite.load()) return 0;
  if (byte) *byte = RemoteCtl.ring[r];
  RemoteCtl.ringRead.store(uint16_t((r + 1) & kRingMask));
  return 1;
}

int RemoteOutput_Count() { return (RemoteCtl.ringWrite.load() - RemoteCtl.ringRead.load()) & kRingMask; }

uint8_t RemoteOutput_Peek(int n) {
  if (n < 0 || n >= RemoteOutput_Count()) return 0;
  return RemoteCtl.ring[(RemoteCtl.ringRead.load() + n) & kRingMask];
}

void RemoteOutput_PutBack() { RemoteCtl.ringRead.store(uint16_t((RemoteCtl.ringRead.load() - 1) & kRingMask)); }

void RemoteControl_ResetModule() {
  RemoteRxLines.flags = 0;
  RemoteRxLines.a[0] = RemoteRxLines.b[0] = 0;
  RemoteCtl.emulation = 1;  // VT52 and the terminal's own key codes until the device names others
  RemoteCtl.keyboard = 5;
  RemoteCtl.lineLength = 0;
  RemoteCtl.lastRx = 0;
  RemoteCtl.transferErrors = 0;
  RemoteCtl.ringWrite = RemoteCtl.ringRead = 0;
  RemoteCtl.lastRxMs = RemoteCtl.pollMs = RemoteCtl.requestMs = RemoteCtl.askingSinceMs = 0;
  RemoteCtl.rxCount = 0;
  RemoteCtl.lastKeyByte = 0;
  RemoteCtl.lastKeyTick = 0;
}

void XUT_Prot_Vt100ToKey(uint8_t byte) {
  int key = byte;
  if (RemoteCtl.lastKeyByte == 27) {
    static const struct {
      uint8_t byte, key;
    } kAfterEscape[] = {{29, 27}, {'A', 72}, {'B', 80}, {'C', 77}, {'D', 75},
                        {'P', 59}, {'Q', 60}, {'R', 61}, {'S', 62}};
    for (const auto& k : kAfterEscape)
      if (k.byte == byte) key = k.key;
    if (byte == 254) RemoteControlState.active = 0;  // and the byte is passed on
  } else {
    switch (byte) {
      case 1: key = 59; break;
      case 2: key = 60; break;
      case 3: key = 61; break;
      case 19: key = 73; break;
      case 27: key = 0; break;  // wait for the next byte
      default: break;
    }
  }
  // After ESC ESC (the ESC key) the next byte starts afresh.
  RemoteCtl.lastKeyByte = RemoteCtl.lastKeyByte == 27 && byte == 27 ? 0 : byte;
  RemoteCtl.lastKeyTick = TIM_GetTickCount();
  if (key) KEY_PutKey(uint8_t(key));
}
