/*
 * Checks how display variables get and pass on their values: over SDO from a remote node, through
 * the own object dictionary, from ABK lists and by script assignment. DisplayVars resets the
 * modules and defines variable 0, "Temp", on channel 1 as object 0x6401.2. DisplayVarsOverSdo adds
 * a running CANopen node on a test bus. There a transfer takes three steps in fixed order: Pass
 * starts it, Finish answers the request as the server, and another Pass takes over the result.
 */
#include "runtime/display_vars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "can/ucan.h"
#include "canopen/cop_slave.h"
#include "cop_test_node.h"
#include "canopen/obd_kest.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "net/abk_client.h"
#include "platform/clock.h"
#include "runtime/appl_events.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"
#include "transfer/xut_prot.h"
#include "runtime/appl_clear.h"

namespace {

// A manufacturer part: a REAL32 entry 0x2100.1 and a REAL64 entry 0x2100.2, which
// the own dictionary gives no size.
float g_real = 0.0f;
double g_big = 0.0;
const float kRealDefault = 0.0f;
const double kBigDefault = 0.0;
ObdSubindexEntry g_sub2100[] = {{1, kObdTypReal32, kObdAccRW, &kRealDefault, &g_real},
                                {2, kObdTypReal64, kObdAccRW, &kBigDefault, &g_big}};
ObdEntry g_manufacturer[] = {{0x2100, g_sub2100, 2, nullptr}, {0xFFFF, nullptr, 0, nullptr}};

// Reading empties the queue, so a call also discards what came before; the tests that count lines
// rely on SetUp having done so.
std::vector<std::string> LogLines() {
  std::vector<std::string> out;
  int32_t source, level;
  char text[2100];
  while (MsgQueue_Get(&source, &level, text, sizeof text)) out.push_back(text);
  return out;
}

class DisplayVars : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetManual(true);
    // The manual clock may start below the count an earlier test left.
    TIM_ResetModule();
    SetDefaultTerminalConstants();
    APPL_Clear(1);
    UpdVar_ResetModule();
    XUT_Prot_SdoResetModule();
    Interp_Reset();
    Intp->ErrorCode = 0;
    APPL_RunMode = 1;
    LogLines();
    Define(0, "Temp", 1, 3, 1);
    APPL_VarDefs()[0].SdoIndex = 0x6401;
    APPL_VarDefs()[0].SdoSubindex = 2;
    // Overrides the 100 ms from Define; 0 makes a read due every 20 ms, the step of a default
    // Pass.
    APPL_VarDefs()[0].UpdateTime_ms = 0;
    APPL_RecountVariables();
    APPL_BuildVarNameIndex();
  }
  void TearDown() override {
    APPL_RunMode = 0;
    Clock_SetManual(false);
  }
  // Clearing the slot leaves its dictionary indexes at 0, so a test maps the variable by setting
  // CopIndex afterwards. DAQ_Channel needs -1, because 0 requests a channel.
  static void Define(int slot, const char* name, int channel, int type, int access) {
    EEP_VarDef& d = APPL_VarDefs()[slot];
    std::memset(&d, 0, sizeof d);
    StrCopyBounded(d.Name, name, sizeof d.Name);
    d.CommChannel = uint8_t(channel);
    d.SDO_Data_Type = uint8_t(type);
    d.AccessRights = uint8_t(access);
    d.UpdateTime_ms = 100;
    d.DAQ_Channel = -1;
  }
  static VarVals& V(int n) { return APPL_VarValues()[n]; }
  static void SetPending(int32_t value) {
    Intp->PendingInt = value;
    Intp->PendingDouble = EVAL_NO_VALUE;
    Intp->PendingText = nullptr;
    Intp->PendingType = VT_INT;
  }
  // One pass 20 ms after the previous one.
  static void Pass(uint32_t ms = 20) {
    Clock_AdvanceMs(ms);
    UpdVar();
  }
};

// Channel 1 reaches server node 9 on a stand-in CAN adapter whose frames the
// test answers as that server.
class DisplayVarsOverSdo : public DisplayVars {
 protected:
  static constexpr uint8_t kNode = 5;
  static constexpr uint8_t kServer = 9;
  void SetUp() override {
    DisplayVars::SetUp();
    CopTest_ResetNode(kNode);
    coptest::g_bus = coptest::Bus{};
    UCAN_RegisterDriver(UCAN_INTF_KVASER, &coptest::kBusDriver);
    CanIntf_DefaultSettings(&CanIntf_Settings);
    CanIntf_Settings.interfaceType = UCAN_INTF_KVASER;
    sdo_chnl[1] = EEP_SdoChnl{0x600 + kServer, 0x580 + kServer, kServer};
    COP_Start();
    Cycle();
    coptest::g_bus.fromNode.clear();
    LogLines();
  }
  void TearDown() override {
    UCAN_Exit();
    UCAN_ResetModule();
    COP_ResetModule();
    sdo_chnl[1] = EEP_SdoChnl{};
    DisplayVars::TearDown();
  }
  static void Cycle() {
    CdrvPollReceive();
    COP_Process();
  }
  // The server answers the node's pending request: state 4 done (an upload
  // with these bytes), 5 an abort.
  static void Finish(uint8_t state, std::initializer_list<uint8_t> bytes = {}) {
    Cycle();
    const CanMessage* request = nullptr;
    for (const CanMessage& m : coptest::g_bus.fromNode)
      if (m.id == 0x600u + kServer) request = &m;
    ASSERT_NE(request, nullptr) << "no SDO request on the bus";
    CanMessage answer{};
    answer.id = 0x580u + kServer;
    answer.flags = CAN_FLAG_FRAME;
    answer.length = 8;
    // An SDO answer names the object in bytes 1 to 3 just as the request did: index low byte
    // first, then subindex.
    std::memcpy(answer.data + 1, request->data + 1, 3);
    const bool upload = (request->data[0] & 0xE0) == 0x40;
    if (state == 5) {
      answer.data[0] = 0x80;
      PutLE32(answer.data + 4, 0x06020000);
    } else if (upload) {
      // Bits 2 and 3 give the number of unused data bytes: 2 bytes make 0x43 | (2 << 2) = 0x4B, 4
      // bytes make 0x43. Only 1 to 4 bytes fit this form.
      answer.data[0] = uint8_t(0x43 | ((4 - bytes.size()) << 2));
      int i = 4;
      for (uint8_t b : bytes) answer.data[i++] = b;
    } else {
      answer.data[0] = 0x60;
    }
    // Without this the next Finish could answer the same request again.
    coptest::g_bus.fromNode.clear();
    coptest::g_bus.toNode.push_back(answer);
    Cycle();
  }
};

TEST_F(DisplayVarsOverSdo, ReferencedVariableIsPolledOverSdoAndScaled) {
  APPL_VarDefs()[0].ScaleDivisor = 10;
  V(0).flags |= VV_REFERENCED;
  Pass();
  EXPECT_EQ('v', SdoSlots[1].requester);
  EXPECT_EQ(0x6401, SdoSlots[1].request.objIndex);
  EXPECT_EQ(2, SdoSlots[1].request.objSubindex);
  EXPECT_EQ(0, SdoSlots[1].download);
  EXPECT_TRUE(V(0).flags & VV_READING);
  // The low byte comes first: 0x2C, 0x01 is 0x012C = 300, and the divisor 10 makes it 30.
  Finish(4, {0x2C, 0x01});  // 300
  Pass();
  EXPECT_EQ(300, V(0).raw_input);
  EXPECT_EQ(30, V(0).scaled_int);
  EXPECT_EQ(1, V(0).valid);
  EXPECT_EQ(1, V(0).read_counter);
  // Interval 0 means 20 ms: the next read starts in the same pass.
  EXPECT_TRUE(V(0).flags & VV_READING);
  // A failed upload clears only the transfer bit and keeps the value.
  Finish(5);
  // Only 1 ms, so that the next read is not yet due and the cleared bit can be seen.
  Pass(1);
  EXPECT_FALSE(V(0).flags & VV_READING);
  EXPECT_EQ(30, V(0).scaled_int);
}

TEST_F(DisplayVarsOverSdo, UnreferencedAndWriteOnlyVariablesAreNotPolled) {
  Pass();
  EXPECT_EQ(0, SdoSlots[1].requester);
  APPL_VarDefs()[0].AccessRights = 2;
  V(0).flags |= VV_REFERENCED;
  Pass();
  Pass();
  EXPECT_EQ(0, SdoSlots[1].requester);
}

TEST_F(DisplayVarsOverSdo, ReadCounterWrapsTo0x7F00) {
  V(0).flags |= VV_REFERENCED;
  // From 0x7FFE the count goes to 0x7FFF and then back to 0x7F00, rather than to 0 or a negative
  // number.
  V(0).read_counter = 0x7FFE;
  std::vector<int> seen;
  for (int i = 0; i < 3; i++) {
    Pass();
    Finish(4, {1, 0});
    Pass(1);
    seen.push_back(V(0).read_counter);
  }
  EXPECT_EQ((std::vector<int>{0x7FFF, 0x7F00, 0x7F01}), seen);
}

TEST_F(DisplayVarsOverSdo, AssignmentIsWrittenAndDoneIsReportedOnce) {
  APPL_VarDefs()[0].UpdateTime_ms = 1000;
  // Keeps the cyclic read a second away, so the transfer of the next pass can only be the write.
  V(0).countdown = 1000;
  SetPending(0x1234);
  ASSERT_EQ(1, Interp_AssignPendingToVar(0, 0));
  EXPECT_EQ(1, V(0).write_pending);
  Pass();
  EXPECT_EQ(1, SdoSlots[1].download);
  EXPECT_EQ(0x34, SdoSlots[1].data[0]);
  EXPECT_EQ(0x12, SdoSlots[1].data[1]);
  EXPECT_TRUE(V(0).flags & VV_WRITING);
  Finish(4);
  Pass();
  EXPECT_FALSE(V(0).flags & (VV_WRITING | VV_WRITE_REQUEST));
  // Reading "od" clears it, so the first read gives 1 and the second 0.
  EXPECT_EQ(1, Interp_ReadVarComponent(0, VarComponent("od"), "Temp"));
  EXPECT_EQ(0, Interp_ReadVarComponent(0, VarComponent("od"), "Temp"));
}

TEST_F(DisplayVarsOverSdo, ReadOnlyVariableKeepsBeingPolledAfterAnAssignment) {
  APPL_VarDefs()[0].AccessRights = 0;
  SetPending(5);
  Interp_AssignPendingToVar(0, 0);
  EXPECT_EQ(0, V(0).write_pending);
  Pass();
  EXPECT_EQ(0, SdoSlots[1].download);
  // The test does not set VV_REFERENCED itself; the refused assignment is enough to get the
  // variable polled.
  EXPECT_TRUE(V(0).flags & VV_READING);
}

TEST_F(DisplayVars, ComponentsReadAndAssign) {
  APPL_AssignVarComponent(0, VarComponent("cy"), 1, nullptr, 0.0, 500);
  EXPECT_EQ(50000, Interp_ReadVarComponent(0, VarComponent("cy"), "Temp"));
  // "ma" lands in the value, not in the limit: component 0 reads 7 and MaxValue stays 0.
  APPL_AssignVarComponent(0, VarComponent("ma"), 1, nullptr, 0.0, 7);
  EXPECT_EQ(7, Interp_ReadVarComponent(0, 0, "Temp"));
  EXPECT_FLOAT_EQ(0.0f, APPL_VarDefs()[0].MaxValue);
  APPL_AssignVarComponent(0, VarComponent("iu"), 1, nullptr, 0.0, 1);
  EXPECT_EQ(1, Interp_ReadVarComponent(0, VarComponent("iu"), "Temp"));
  EXPECT_EQ(1, Interp_ReadVarComponent(0, VarComponent("iu"), "Temp"));
  EXPECT_EQ(0, Interp_ReadVarComponent(300, 0, "Nope"));
  EXPECT_EQ(7, Interp_ReadVarComponent(0, VarComponent("zz"), "Temp"));  // the value, with a report
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(2u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("Invalid var-reference (Nope)."));
  EXPECT_NE(std::string::npos, log[1].find("Invalud var-component ."));
  // A component name must match as a whole: the ")" ends it after "va", while the x in ".vax"
  // makes it unknown and gives 0.
  const char* c = ".va)";
  EXPECT_EQ(VarComponent("va"), Interp_ParseVarComponent(&c));
  c = ".iw";
  EXPECT_EQ(0, Interp_ParseVarComponent(&c));
  c = ".vax";
  EXPECT_EQ(0, Interp_ParseVarComponent(&c));
}

TEST_F(DisplayVars, MappedVariablesUseTheApplicationBlockAndKeepDoubles) {
  APPL_VarDefs()[0].CopIndex = 0x4004;
  APPL_VarDefs()[0].CopSubindex = 3;
  // Subindexes count from 1 and the array from 0, so subindex 3 is element 2.
  COP_AppVars.AppVarInt32[2] = -77;
  EXPECT_EQ(-77, Interp_ReadVarComponent(0, 0, "Temp"));
  APPL_AssignVarComponent(0, 0, 1, nullptr, 0.0, 99);
  EXPECT_EQ(99, COP_AppVars.AppVarInt32[2]);

  Define(1, "Real", 255, 8, 1);
  APPL_VarDefs()[1].CopIndex = 0x2100;
  APPL_VarDefs()[1].CopSubindex = 1;
  ObdResetModule();
  ObdSetPartTables(ObdKest_EmptyPart(), g_manufacturer, ObdKest_EmptyPart());
  ASSERT_EQ(0, ObdAccessOdPart(kObdPartMan, kObdDirInit));
  g_real = -12.5f;
  EXPECT_EQ(0, APPL_ReadMappedVar(1));  // the stack does not run
  COP_NodeRunning = 1;
  ASSERT_EQ(1, APPL_ReadMappedVar(1));
  EXPECT_DOUBLE_EQ(-12.5, V(1).scaled_double);
  // The integer copy cuts the fraction toward zero: -12.5 gives -12.
  EXPECT_EQ(-12, V(1).scaled_int);
  EXPECT_EQ(8, V(1).value_type);
  V(1).scaled_double = 3.75;
  ASSERT_EQ(1, APPL_WriteMappedVar(1));
  EXPECT_FLOAT_EQ(3.75f, g_real);

  // A REAL64 entry has no size in the own dictionary: it is neither read nor written.
  Define(2, "Big", 255, 17, 1);
  APPL_VarDefs()[2].CopIndex = 0x2100;
  APPL_VarDefs()[2].CopSubindex = 2;
  // This number needs more digits than a float holds and differs from the 5.0 below, so a read, a
  // write or a detour through float would show.
  g_big = 1234567890123.25;
  V(2).scaled_double = 5.0;
  EXPECT_EQ(0, APPL_ReadMappedVar(2));
  EXPECT_DOUBLE_EQ(5.0, V(2).scaled_double);
  EXPECT_EQ(0, APPL_WriteMappedVar(2));
  EXPECT_DOUBLE_EQ(1234567890123.25, g_big);
  COP_NodeRunning = 0;
  ObdResetModule();
}

TEST_F(DisplayVars, OpenAbkItemsOfTheClientsListArrive) {
  Define(2, "Remote", 32, 8, 0);
  Define(3, "Count", 32, 4, 0);
  Define(4, "Label", 32, 9, 0);
  APPL_RecountVariables();
  for (int v : {2, 3, 4}) V(v).flags |= VV_REFERENCED;
  ABK_ServerInit();
  AbkDaqList* list = ABK_NewDaqList(1);
  ASSERT_NE(list, nullptr);
  list->itemCount = 3;
  list->daq[0] = {2, ABK_VALUE_FLOAT, {}};
  list->daq[0].value.f = 1234.5f;
  list->daq[1] = {3, ABK_VALUE_INT, {}};
  list->daq[1].value.i = -77;
  list->daq[2] = {4, ABK_VALUE_TEXT, {}};
  // A text item carries only an offset into the list's textArea, so the text is placed at 10 and
  // the item's value says 10.
  StrCopyBounded(list->textArea + 10, "remote text", 20);
  list->daq[2].value.textOffset = 10;
  // Set after the items are filled, since it marks the list as holding a sample for the next pass.
  list->sampled = 1;
  Pass();
  EXPECT_DOUBLE_EQ(1234.5, V(2).scaled_double);
  EXPECT_EQ(8, V(2).value_type);
  EXPECT_EQ(-77, V(3).scaled_int);
  EXPECT_STREQ("remote text", APPL_GetVarText(4));
  ABK_ServerInit();
}

TEST_F(DisplayVars, IndirectVarReadsComponentsAndAssignsOnlyVariables) {
  V(0).valid = 1;
  std::string a = "(\"Temp\").va";
  Intp->ScanPtr = a.c_str();
  int32_t outside = Interp_IndirectVar(0);
  std::string b = "(\"Temp.va\")";
  Intp->ScanPtr = b.c_str();
  EXPECT_EQ(outside, Interp_IndirectVar(0));
  EXPECT_EQ(1, outside);
  std::string c = "(\"Temp\")=42";
  Intp->ScanPtr = c.c_str();
  // 0x40 asks for an assignment; the reads above pass 0.
  Interp_IndirectVar(0x40);
  EXPECT_EQ(42, V(0).scaled_int);
  std::string d = "(\"beep(1)\")=1";
  Intp->ScanPtr = d.c_str();
  EXPECT_EQ(0, Interp_IndirectVar(0x40));
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(1u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("Cannot assign a value to variable !"));
  std::string e = "\"x\"";
  Intp->ScanPtr = e.c_str();
  EXPECT_EQ(0, Interp_IndirectVar(0));
  EXPECT_EQ(IE_MISSING_LPAREN, Intp->ErrorCode);
}

TEST_F(DisplayVars, ReferenceTextsToNumbers) {
  // Slot numbers and special results share one int: 0 is the slot of Temp, not a failure. -1 means
  // an unknown name, 0x7FFD an expression or a component, 0x7FFE a quoted text and 0x7FFF no
  // usable reference.
  struct {
    const char* text;
    int expected;
  } cases[] = {{"", 0x7FFF}, {"-", 0x7FFF}, {"Temp abc", 0x7FFF}, {"Temp+1", 0x7FFD},
               {"Temp.va", 0x7FFD}, {"Temp", 0}, {"Unknown", -1}, {"\"text\"", 0x7FFE}};
  for (const auto& c : cases) EXPECT_EQ(c.expected, APPL_VarIndexOfReference(c.text)) << c.text;
}

TEST_F(DisplayVars, TextSlotsDaqChannelsAndConversions) {
  // There are 20 slots: t20 is dropped, and t19 must survive it.
  for (int i = 0; i < 21; i++) APPL_SetVarTextSlot(i, ("t" + std::to_string(i)).c_str());
  EXPECT_STREQ("t19", APPL_GetVarText(19));
  EXPECT_STREQ("", APPL_GetVarText(20));

  for (int i = 0; i < 9; i++) {
    Define(10 + i, ("D" + std::to_string(i)).c_str(), 255, 4, 1);
    APPL_VarDefs()[10 + i].DAQ_Channel = 0;
  }
  APPL_AssignVarChannels();
  // All nine variables ask for channel 0 and are spread over 0 to 7 in slot order. An entry is the
  // slot number plus 1: slot 10 on channel 0 gives 11, slot 17 on channel 7 gives 18, and slot 18
  // gets none of these.
  for (int ch = 0; ch < 8; ch++) EXPECT_EQ(11 + ch, DaqChannelSource[ch]) << ch;

  CanMessage m{};
  std::string t = "123.x 01,02";
  Intp->ScanPtr = t.c_str();
  EXPECT_EQ(1, StringToCan(&m));
  // "123" is read as hex and ".x" adds the 0x20000000 bit; the two listed bytes give length 2.
  EXPECT_EQ(0x20000123u, m.id);
  EXPECT_EQ(2, m.length);
  t = "\"id\"";
  Intp->ScanPtr = t.c_str();
  EXPECT_EQ(0, StringToCan(&m));

  // Types 2 and 3 are signed with 8 and 16 bits, so the top bit is extended; type 5 is unsigned,
  // so the same 0x80 stays 128.
  EXPECT_EQ(-128, Interp_ConvertRawValue(2, 0x80));
  EXPECT_EQ(-32768, Interp_ConvertRawValue(3, 0x8000));
  EXPECT_EQ(128, Interp_ConvertRawValue(5, 0x80));
  EXPECT_EQ(17, APPL_VarTypeToCanopenType(10));
  EXPECT_EQ(4, APPL_VarTypeToCanopenType(15));
}

}  // namespace
