// Stand-in PEAK libraries: the dongle and USB Light forms and CANAPI2, chosen
// by PEAK_DONGLE, PEAK_USB or PEAK_API2.
#include "can/ucan_vendor_abi.h"
#include "standin_common.h"

using namespace standin;

namespace {
// Acts as one of three PEAK libraries, picked by a build macro: the dongle and USB forms work
// without handles, while the CANAPI2 form takes client, net and hardware numbers. The CAN_Read of
// each form goes through ReadFrame, so they follow the same queue rules. g_btr carries the value
// last given to CAN_SetHwParam back to CAN_GetHwParam, whatever hardware or parameter number is
// named. Standin_Reset does not clear it, so it outlasts a reset of the log and values.
uint32_t g_btr = 0;

uint32_t ReadFrame(PeakMsg* msg, PeakTime* time) {
  // 0x20 is PEAK's status for an empty receive queue; msg and time are left untouched.
  if (Queue().empty()) return 0x20;
  StandinFrame f = Queue().front();
  Queue().pop_front();
  msg->id = f.id;
  msg->msgType = uint8_t(f.flags);
  msg->length = uint8_t(f.length);
  std::memcpy(msg->data, f.data, 8);
  // time is null when the dongle or USB CAN_Read calls, as those forms pass no time record.
  if (time) time->millis = uint32_t(f.time);
  // Returned after msg is filled, so a frame can arrive together with an error status. The entry
  // is used up either way.
  return f.answer;
}
}  // namespace

STANDIN_EXPORT uint32_t CAN_VersionInfo(char* text) {
  // The size of the buffer is not known here: the text needs 18 bytes with its terminator. It is
  // written even when versionAnswer reports a failure.
  std::strcpy(text, "stand-in PEAK 1.0");
  return uint32_t(Val("versionAnswer", 0));
}

#if defined(PEAK_DONGLE) || defined(PEAK_USB)
#ifdef PEAK_DONGLE
STANDIN_EXPORT uint32_t CAN_InitPnP() { Rec("CAN_InitPnP()"); return 0; }
STANDIN_EXPORT uint32_t CAN_Init(uint16_t btr, int msgType, int hwType, uint32_t ioPort, uint16_t irq) {
  Rec("CAN_Init(0x%04X,%d,%d,%u,%u)", btr, msgType, hwType, ioPort, irq);
  return uint32_t(Val("initAnswer", 0));
}
#else
STANDIN_EXPORT uint32_t CAN_Init(uint16_t btr, int msgType) {
  Rec("CAN_Init(0x%04X,%d)", btr, msgType);
  // Comes ahead of initAnswer, so this timing is refused whatever the test has preset, though the
  // call is already in the log.
  if (btr == 0x8000) return 0x8000;  // no such bit timing
  return uint32_t(Val("initAnswer", 0));
}
#endif
#ifndef LACK_ENTRY
STANDIN_EXPORT uint32_t CAN_Close() { Rec("CAN_Close()"); return 0; }
#endif
STANDIN_EXPORT uint32_t CAN_Status() { Rec("CAN_Status()"); return uint32_t(Val("status", 0)); }
STANDIN_EXPORT uint32_t CAN_Write(PeakMsg* m) {
  Rec("CAN_Write(0x%X,%d,%d,%02X)", m->id, m->msgType, m->length, m->data[0]);
  return uint32_t(Val("writeAnswer", 0));
}
STANDIN_EXPORT uint32_t CAN_Read(PeakMsg* m) { return ReadFrame(m, nullptr); }
#endif

#ifdef PEAK_API2
STANDIN_EXPORT uint32_t CAN_RegisterHardware() { Rec("CAN_RegisterHardware"); return 0; }
STANDIN_EXPORT uint32_t CAN_RegisterHardwarePCI() { Rec("CAN_RegisterHardwarePCI"); return 0; }
STANDIN_EXPORT uint32_t CAN_RegisterNet() { Rec("CAN_RegisterNet"); return 0; }
STANDIN_EXPORT uint32_t CAN_RemoveNet() { Rec("CAN_RemoveNet"); return 0; }
STANDIN_EXPORT uint32_t CAN_RemoveHardware() { Rec("CAN_RemoveHardware"); return 0; }
STANDIN_EXPORT uint32_t CAN_CloseAll() { Rec("CAN_CloseAll"); return 0; }
STANDIN_EXPORT uint32_t CAN_Status(uint8_t hw) { Rec("CAN_Status(%d)", hw); return uint32_t(Val("status", 0)); }
STANDIN_EXPORT uint32_t CAN_ResetHardware(uint8_t hw) { Rec("CAN_ResetHardware(%d)", hw); return 0; }
STANDIN_EXPORT uint32_t CAN_ResetClient() { Rec("CAN_ResetClient"); return 0; }
STANDIN_EXPORT uint32_t CAN_Write(uint8_t client, uint8_t net, const PeakMsg* m, const PeakTime* t) {
  Rec("CAN_Write(%d,%d,0x%X,%d,%d,%02X,%u)", client, net, m->id, m->msgType, m->length, m->data[0], t->millis);
  return uint32_t(Val("writeAnswer", 0));
}
// net is set to 1 before the queue is looked at, so it is written even when there is no frame.
STANDIN_EXPORT uint32_t CAN_Read(uint8_t, PeakMsg* m, uint8_t* net, PeakTime* t) {
  *net = 1;
  return ReadFrame(m, t);
}
STANDIN_EXPORT uint32_t CAN_RegisterClient(const char* name, uintptr_t window, uint8_t* client) {
  Rec("CAN_RegisterClient(%s,%lu)", name, static_cast<unsigned long>(window));
  *client = 7;
  // Client 7 has been handed out by now, so a caller must go by the status and not by the client
  // number.
  return uint32_t(Val("registerAnswer", 0));
}
STANDIN_EXPORT uint32_t CAN_ConnectToNet(uint8_t client, const char* net, uint8_t* handle) {
  Rec("CAN_ConnectToNet(%d,%s)", client, net);
  // The name must match exactly, case included. A mismatch leaves handle unwritten.
  if (Text("net", "KorvoNet") != net) return 0x1800;
  *handle = 2;
  return 0;
}
STANDIN_EXPORT uint32_t CAN_RegisterMsg(uint8_t client, uint8_t net, const PeakMsg* from, const PeakMsg* to) {
  Rec("CAN_RegisterMsg(%d,%d,0x%X,%d,0x%X,%d)", client, net, from->id, from->msgType, to->id, to->msgType);
  return 0;
}
STANDIN_EXPORT uint32_t CAN_DisconnectFromNet(uint8_t client, uint8_t net) {
  Rec("CAN_DisconnectFromNet(%d,%d)", client, net);
  return 0;
}
STANDIN_EXPORT uint32_t CAN_RemoveClient(uint8_t client) { Rec("CAN_RemoveClient(%d)", client); return 0; }
STANDIN_EXPORT uint32_t CAN_GetDriverName() { Rec("CAN_GetDriverName"); return 0; }
STANDIN_EXPORT uint32_t CAN_Msg2Text() { Rec("CAN_Msg2Text"); return 0; }
STANDIN_EXPORT uint32_t CAN_GetDiagnostic() { Rec("CAN_GetDiagnostic"); return 0; }
STANDIN_EXPORT uint32_t CAN_GetSystemTime(PeakTime* t) {
  // Not logged, so reading the clock adds no lines to the record a test compares. The time stays
  // put until the test changes it.
  t->millis = uint32_t(Val("time", 1234));
  return 0;
}
STANDIN_EXPORT uint32_t CAN_GetErrText() { Rec("CAN_GetErrText"); return 0; }
STANDIN_EXPORT uint32_t CAN_SetHwParam(uint8_t hw, uint16_t param, uint32_t value) {
  Rec("CAN_SetHwParam(%d,%d,0x%04X)", hw, param, value);
  g_btr = value;
  return 0;
}
STANDIN_EXPORT uint32_t CAN_GetHwParam(uint8_t hw, uint16_t param, void* buf, uint16_t len) {
  Rec("CAN_GetHwParam(%d,%d,%d)", hw, param, len);
  // Four bytes are copied whatever len says, so buf must hold a full 32-bit value. Before the
  // first CAN_SetHwParam they are 0.
  std::memcpy(buf, &g_btr, 4);
  return 0;
}
STANDIN_EXPORT uint32_t CAN_SetNetParam() { Rec("CAN_SetNetParam"); return 0; }
// Answers 3 for whichever net and parameter is asked, and writes a single byte. A caller reading
// into a wider variable must clear it first, or its other bytes keep their old contents.
STANDIN_EXPORT uint32_t CAN_GetNetParam(uint8_t net, uint16_t param, void* buf, uint16_t len) {
  Rec("CAN_GetNetParam(%d,%d,%d)", net, param, len);
  *static_cast<uint8_t*>(buf) = 3;
  return 0;
}
STANDIN_EXPORT uint32_t CAN_SetClientParam() { Rec("CAN_SetClientParam"); return 0; }
STANDIN_EXPORT uint32_t CAN_GetClientParam() { Rec("CAN_GetClientParam"); return 0; }
#endif
