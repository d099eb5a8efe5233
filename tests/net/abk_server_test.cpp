// The openABK server's tables: path codes, data lists and their sampling, the
// lookup of the variable cycle, and the module's two small helpers.
#include "net/abk_server.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "net/XUT_HttpSrv_text.h"
#include "platform/clock.h"
#include "platform/sys_error.h"
#include "platform/wsock.h"
#include "runtime/display_vars.h"
#include "runtime/appl_clear.h"

namespace {

// Samples lists by hand on a manual clock. ABK_ServerInit runs before and after a test, so no list
// taken in one is still in use in the next.
class AbkDaqLists : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetManual(true);
    TIM_ResetModule();
    APPL_Clear(1);
    ABK_ServerInit();
  }
  void TearDown() override {
    ABK_ServerInit();
    Clock_SetManual(false);
  }
  // Clears the whole definition before filling it, so a slot can be defined again with another
  // type. In these tests type 4 samples as an integer, 8 as a float, 9 as text and 15 as nothing.
  static void Define(int slot, const char* name, int type) {
    EEP_VarDef& d = APPL_VarDefs()[slot];
    std::memset(&d, 0, sizeof d);
    StrCopyBounded(d.Name, name, sizeof d.Name);
    d.SDO_Data_Type = uint8_t(type);
  }
  // Sets both forms of the value, since the variable's type decides which one a sample takes: the
  // integer for type 4, the double for type 8.
  static void SetValue(int slot, int32_t i, double d) {
    APPL_VarValues()[slot].scaled_int = i;
    APPL_VarValues()[slot].scaled_double = d;
  }
  // Takes a list for owner kind 0, the kind the lookups below pass as their last argument, and
  // gives it a session id so that it counts as taken.
  static AbkDaqList* ServerList(int32_t type, int items) {
    AbkDaqList* l = ABK_NewDaqList(0);
    l->sessionId = 1;
    l->type = type;
    l->itemCount = items;
    return l;
  }
};

}  // namespace

TEST(AbkPaths, CodesBecomeSegmentTexts) {
  struct Case {
    uint32_t code;
    const char* path;
  } cases[] = {
      {ABK_PATH_VAR_LIST, "/abk/variables/var_list"},
      {ABK_PATH_MAILBOX_META, "/abk/variables/mailbox_meta"},
      {0x200201, "/abk/XUT/server_info"},  // the first text of code 2
      {0x2201, "/abk/client_event"},
      {0x5100FF01, "/abk/info"},          // a byte without a segment adds nothing
      {0, ""},
  };
  // The code is read from its low byte up: 0x2201 gives abk for 01, then client_event for 22. In
  // 0x5100FF01 neither FF nor the zero byte ends the path, so 51 still adds info.
  for (const Case& c : cases) {
    char out[128];
    ABK_PathFromCode(c.code, out, sizeof out);
    EXPECT_STREQ(out, c.path) << std::hex << c.code;
  }
  char small[10];
  ABK_PathFromCode(ABK_PATH_VAR_LIST, small, sizeof small);
  // Nine characters and the terminator fill the ten bytes. The path is cut inside a segment, not
  // at a slash.
  EXPECT_STREQ(small, "/abk/vari");
  EXPECT_EQ(ABK_DaqListTypeOfPath(0x3A0301), ABK_TREND_LIST);
  EXPECT_EQ(ABK_DaqListTypeOfPath(0x380301), ABK_MAM_LIST);
  EXPECT_EQ(ABK_DaqListTypeOfPath(ABK_PATH_VAR_LIST), -1);
}

TEST_F(AbkDaqLists, CycleZeroSamplesEvery500ms) {
  Define(0, "A", 4);
  AbkDaqList* l = ServerList(ABK_DAQ_LIST, 1);
  l->daq[0].var = 0;
  TIM_StopwatchStart(&l->stopwatch);
  SetValue(0, 7, 7.0);
  // One millisecond short of the 500 that a cycle of zero stands for; the next step reaches the
  // limit exactly, and that is enough.
  Clock_AdvanceMs(499);
  ABK_SampleDaqLists();
  EXPECT_EQ(l->sampled, 0);
  Clock_AdvanceMs(1);
  ABK_SampleDaqLists();
  EXPECT_EQ(l->sampled, 1);
  EXPECT_EQ(l->newSample, 1);
  EXPECT_EQ(l->daq[0].value.i, 7);
  SetValue(0, 8, 8.0);
  // The period starts again with the sample, so after 300 ms the new value 8 is not picked up yet.
  Clock_AdvanceMs(300);
  ABK_SampleDaqLists();
  EXPECT_EQ(l->daq[0].value.i, 7);
  // Held lists and released lists are left alone.
  Clock_AdvanceMs(300);
  // 600 ms have now passed since the sample. The list is due, and hold alone keeps the old value.
  l->hold = 1;
  ABK_SampleDaqLists();
  EXPECT_EQ(l->daq[0].value.i, 7);
  // Hold is taken off before the release, so that the last check depends on the release and
  // nothing else.
  l->hold = 0;
  ABK_FreeDaqList(l);
  Clock_AdvanceMs(600);
  ABK_SampleDaqLists();
  EXPECT_EQ(l->daq[0].value.i, 7);
}

TEST_F(AbkDaqLists, MamListKeepsMinimumSumMaximum) {
  Define(3, "I", 4);
  Define(4, "F", 8);
  AbkDaqList* l = ServerList(ABK_MAM_LIST, 2);
  l->mam.items[0].var = 3;
  l->mam.items[1].var = 4;
  // Integers 5, 1, 9 give minimum 1, maximum 9 and sum 15; the floats are half of them, with sum
  // 7.5. A minimum that started from 0 instead of the first sample could not end at 1.
  for (int v : {5, 1, 9}) {
    SetValue(3, v, v);
    SetValue(4, 0, v / 2.0);
    ABK_SampleDaqList(l);
  }
  EXPECT_EQ(l->mam.sampleCount, 3);
  EXPECT_EQ(l->mam.items[0].minimum.i, 1);
  EXPECT_EQ(l->mam.items[0].maximum.i, 9);
  EXPECT_EQ(l->mam.items[0].sum.i, 15);
  EXPECT_FLOAT_EQ(l->mam.items[1].minimum.f, 0.5f);
  EXPECT_FLOAT_EQ(l->mam.items[1].sum.f, 7.5f);
  AbkItemValue out;
  ASSERT_EQ(ABK_LookupDaqItem(3, 3, 0, &out), 1);
  EXPECT_EQ(out.type, ABK_VALUE_INT);
  EXPECT_EQ(out.int_value, 1);  // the minimum, not the average
  EXPECT_EQ(ABK_LookupDaqItem(3, 3, 1, &out), 0);  // another owner kind
  // A sum that would overflow stays at the limit.
  SetValue(3, INT32_MAX, 0);
  // The sum is 15 by now, so adding INT32_MAX would already wrap to a negative number. The second
  // sample checks that it also stays at the limit.
  ABK_SampleDaqList(l);
  ABK_SampleDaqList(l);
  EXPECT_EQ(l->mam.items[0].sum.i, INT32_MAX);
}

TEST_F(AbkDaqLists, TrendRingHoldsTheLast96) {
  Define(1, "T", 4);
  AbkDaqList* l = ServerList(ABK_TREND_LIST, 5);
  l->trend.var = 1;
  l->trend.valueType = ABK_VALUE_INT;
  // Sample i goes to slot (i - 1) modulo 96. Samples 97 to 100 land in slots 0 to 3, and slot 4
  // still holds sample 5, the oldest.
  for (int i = 1; i <= 100; ++i) {
    SetValue(1, i, i);
    ABK_SampleDaqList(l);
  }
  EXPECT_EQ(l->trend.ring[0].i, 97);  // sample 97 overwrote slot 0
  EXPECT_EQ(l->trend.ring[3].i, 100);
  EXPECT_EQ(l->trend.ring[4].i, 5);
  EXPECT_EQ(l->trend.ring[95].i, 96);
  AbkItemValue out;
  EXPECT_EQ(ABK_LookupDaqItem(1, 3, 0, &out), 0);  // trend lists never match
  // A value of another type is not stored.
  Define(1, "T", 8);
  ABK_SampleDaqList(l);
  // The index is still 100 modulo 96 = 4: a float sample does not fit this integer list and leaves
  // no gap in the ring.
  EXPECT_EQ(l->trend.ringIndex, 4);
}

TEST_F(AbkDaqLists, DaqListSamplesAtMost32ItemsAndTexts) {
  for (int i = 0; i < 40; ++i) {
    Define(i, "V", 4);
    SetValue(i, 100 + i, 0);
  }
  Define(39, "S", 9);
  APPL_SetVarTextSlot(39, "hello");
  // The list claims 40 items, but its array is used up to 32. Sampling must stop there and not
  // trust the count.
  AbkDaqList* l = ServerList(ABK_DAQ_LIST, 40);
  for (int i = 0; i < 32; ++i) l->daq[i].var = i;
  // The last usable item points to the text variable, so finding "hello" proves that item 31 was
  // sampled.
  l->daq[31].var = 39;
  ABK_SampleDaqList(l);
  AbkItemValue out;
  ASSERT_EQ(ABK_LookupDaqItem(30, 0, 0, &out), 1);
  EXPECT_EQ(out.int_value, 130);
  ASSERT_EQ(ABK_LookupDaqItem(39, 0, 0, &out), 1);
  EXPECT_EQ(out.type, ABK_VALUE_TEXT);
  EXPECT_STREQ(out.text, "hello");
  EXPECT_EQ(ABK_LookupDaqItem(35, 0, 0, &out), 0);
  // Unknown variables and types sample as nothing.
  l->daq[0].var = 400;
  Define(1, "X", 15);
  ABK_SampleDaqList(l);
  // Both items held integers from the first sampling. The type has to be reset, or a lookup would
  // go on returning the old value.
  EXPECT_EQ(l->daq[0].valueType, ABK_VALUE_NONE);
  EXPECT_EQ(l->daq[1].valueType, ABK_VALUE_NONE);
}

TEST_F(AbkDaqLists, ListsAreTakenFoundAndReleased) {
  AbkDaqList* lists[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(lists[i] = ABK_NewDaqList(1), nullptr);
    lists[i]->sessionId = i + 1;  // taken by a session (a new list's id stays 0)
  }
  // Four lists are the whole supply; a fifth request gets null.
  EXPECT_EQ(ABK_NewDaqList(0), nullptr);
  StrCopyBounded(lists[2]->name, "trend", sizeof lists[2]->name);
  EXPECT_EQ(ABK_FindDaqList(3, "trend"), lists[2]);
  EXPECT_EQ(ABK_FindDaqList(3, "other"), nullptr);
  // A null name matches on the session id alone, while a given name must match as well.
  EXPECT_EQ(ABK_FindDaqList(4, nullptr), lists[3]);
  int outside = 0;
  // A pointer that is not one of the lists must be ignored, not written through.
  ABK_FreeDaqList(reinterpret_cast<AbkDaqList*>(&outside));
  ABK_FreeDaqList(lists[1]);
  // Release marks the list with -1 instead of 0, and the next request gets the same list again.
  EXPECT_EQ(lists[1]->sessionId, -1);
  EXPECT_EQ(ABK_NewDaqList(0), lists[1]);
}

TEST(AbkHelpers, SystemErrorTexts) {
  EXPECT_STREQ(FormatSystemErrorText(99999), "Strange error code (99999)");
  EXPECT_STREQ(FormatSystemErrorText(-3), "Strange error code (-3)");
  // Socket error codes take the socket layer's text, so both functions give the same wording.
  EXPECT_STREQ(FormatSystemErrorText(WSAECONNREFUSED), WSock_ErrorText(WSAECONNREFUSED));
  const std::string text = FormatSystemErrorText(ENOENT);
  EXPECT_EQ(text, "No such file or directory");
}

TEST(AbkHelpers, ParseIPv4Address) {
  struct Case {
    const char* text;
    int count;
    const char* rest;
    uint8_t bytes[4];
  } cases[] = {
      {"192.168.0.242:8080", 4, ":8080", {192, 168, 0, 242}},
      {"10.0.1", 3, "", {10, 0, 1, 9}},
      {"10.0.0.5.", 4, ".", {10, 0, 0, 5}},
      {"1.2.x", 2, ".x", {1, 2, 9, 9}},
      {" 1.2.3.4", 0, " 1.2.3.4", {9, 9, 9, 9}},
      {"-1.2.3.4", 0, "-1.2.3.4", {9, 9, 9, 9}},
      {"256.1.2.3", 4, "", {0, 1, 2, 3}},
      // Twenty digits: the low byte (10^20 - 1 is 255 modulo 256), without overflow.
      {"99999999999999999999.1.2.3\"", 4, "\"", {255, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    // The nines show which bytes were written: "1.2.x" stores two and leaves the others. A number
    // above 255 keeps its low byte, so 256 gives 0.
    uint8_t a[4] = {9, 9, 9, 9};
    const char* p = c.text;
    EXPECT_EQ(ParseIPv4Address(&p, a), c.count) << c.text;
    // The pointer stops at the first character that is not part of the address. A dot without a
    // digit behind it is left unread, as in "1.2.x", where ".x" remains.
    EXPECT_STREQ(p, c.rest) << c.text;
    EXPECT_EQ(std::memcmp(a, c.bytes, 4), 0) << c.text;
  }
  // The web server's loose form is unchanged: blanks, signs, a "." behind the fourth.
  uint8_t a[4] = {9, 9, 9, 9};
  const char* p = " 10. -1.2.3.x";
  EXPECT_EQ(NET_ParseIpAddressAt(&p, a), 4);
  EXPECT_STREQ(p, "x");
  // The sign is accepted here, and -1 is stored as its low byte, 255.
  EXPECT_EQ(a[1], 255);
}
