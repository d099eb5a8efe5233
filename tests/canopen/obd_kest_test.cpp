/*
 * Exercises an object dictionary through its own calls: lookup, read, write, SDO access checks,
 * variable linking, the store and load walk, and byte-order copies. The fixture joins the
 * terminal's generic part with a small hand-made manufacturer part and an empty third part, then
 * runs the initialisation walk, which puts the defaults into the current values. The tables and
 * the event list are shared by the tests, which rely on that walk for a known start. Failures are
 * checked by return code and, where two causes share a code, by the logged text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canopen/obd_kest.h"
#include "base/msg_log.h"

namespace {

// Reading empties the queue, so a second call returns just what was logged since the first; the
// fixture also calls it merely to discard messages.
std::string DrainLog() {
  std::string all;
  char text[300];
  int32_t source, level;
  while (MsgQueue_Get(&source, &level, text, sizeof text)) all += std::string(text) + "\n";
  return all;
}

// A small manufacturer part: a linkable INTEGER16, a text with a RAM buffer, a
// write-only and a BOOLEAN object, and one object whose callback checks writes.
const int16_t kVarDefault = 0;
VarEntry g_var16{};
VarEntry g_varText{};
char g_textBuffer[16];
char g_varTextBuffer[8];
// The 16 counts the terminator and must match g_textBuffer: 15 characters fit, 16 are refused.
const ObdStringDefault kTextDefault = {16, "hello", g_textBuffer};
// There is no buffer here because the text lives where g_varText points; the 8 matches
// g_varTextBuffer.
const ObdStringDefault kVarTextDefault = {8, "abc", nullptr};
ObdStringCurrent g_textCurrent{};
uint32_t g_writeOnly = 0, g_limited = 7;
const uint32_t kZero = 0, kSeven = 7;
uint8_t g_bool = 0;

std::vector<int> g_events;
// Records the event first, so a refused write still shows up in g_events. The limit is inclusive:
// 100 passes, 101 is refused. The data is read as a full uint32_t, which needs the pre-write event
// to carry the complete value even when the caller wrote fewer bytes.
tCopKernel LimitCallback(ObdCbParam* p) {
  g_events.push_back(p->event);
  if (p->event == kObdEvPreWrite && *static_cast<const uint32_t*>(p->data) > 100) {
    p->abortCode = 0x06090031;
    return kCopObdValueToHigh;
  }
  return kCopSuccessful;
}

// For entries with kObdAccVar the last column points at a VarEntry, which in turn points at the
// data; in the other rows it leads to the value or text state itself.
ObdSubindexEntry g_sub2000[] = {
    {1, kObdTypInt16, kObdAccRW | kObdAccVar | kObdAccPdo, &kVarDefault, &g_var16},
    {2, kObdTypVString, kObdAccRW | kObdAccVar, &kVarTextDefault, &g_varText},
};
// This object and 0x2004 carry the store flag. The part walk test relies on 0x2002 lacking it,
// since a second four-byte value would spoil its list of stored values.
ObdSubindexEntry g_sub2001[] = {{0, kObdTypVString, kObdAccRW | kObdAccStore, &kTextDefault, &g_textCurrent}};
ObdSubindexEntry g_sub2002[] = {{0, kObdTypUInt32, kObdAccWrite, &kZero, &g_writeOnly}};
ObdSubindexEntry g_sub2003[] = {{0, kObdTypBool, kObdAccRW, &kZero, &g_bool}};
ObdSubindexEntry g_sub2004[] = {{0, kObdTypUInt32, kObdAccRW | kObdAccStore, &kSeven, &g_limited}};
// The 0xFFFF row ends the table, as no length is handed over with it. The third column must equal
// the number of rows in the subindex array beside it.
ObdEntry g_manufacturer[] = {
    {0x2000, g_sub2000, 2, nullptr},   {0x2001, g_sub2001, 1, nullptr},       {0x2002, g_sub2002, 1, nullptr},
    {0x2003, g_sub2003, 1, nullptr},   {0x2004, g_sub2004, 1, LimitCallback}, {0xFFFF, nullptr, 0, nullptr},
};

class ObdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ObdResetModule();
    // The text buffer has to be attached before the initialisation walk below, because that walk
    // writes the default "abc" into it.
    g_varText = VarEntry{g_varTextBuffer, sizeof g_varTextBuffer, nullptr, 0};
    ObdSetPartTables(ObdKest_TerminalGenericPart(), g_manufacturer, ObdKest_EmptyPart());
    ASSERT_EQ(ObdAccessOdPart(kObdPartGen | kObdPartMan | kObdPartDev | kObdPartUsr, kObdDirInit), 0);
    // Drops events and messages left by the initialisation, so that a test sees just its own.
    g_events.clear();
    DrainLog();
  }
  void TearDown() override { ObdResetModule(); }
  // The marker value keeps a failed read from passing as a plausible zero.
  static uint32_t ReadU32(uint16_t index, uint8_t sub) {
    uint32_t v = 0xDEADBEEF;
    uint16_t size = 4;
    EXPECT_EQ(ObdReadEntry(index, sub, &v, &size), 0);
    return v;
  }
};

}  // namespace

// The cases separate three kinds of miss: an index outside the known parts, an index absent from a
// known part (0x6000 falls in the empty one), and a missing subindex. Subindexes may have gaps:
// 0x1402 has a 5 but no 4.
TEST_F(ObdTest, LookupCodesByPartIndexAndSubindex) {
  struct Case {
    uint16_t index;
    uint8_t sub;
    tCopKernel code;
  } cases[] = {
      {0x0FFF, 0, kCopObdIllegalPart},     {0xA000, 0, kCopObdIllegalPart},      {0x9FFF, 0, kCopObdIllegalPart},
      {0x1002, 0, kCopObdIndexNotExist},   {0x1018, 5, kCopObdSubindexNotExist}, {0x1018, 4, kCopSuccessful},
      {0x1402, 4, kCopObdSubindexNotExist}, {0x1402, 5, kCopSuccessful},          {0x128F, 3, kCopSuccessful},
      {0x6000, 0, kCopObdIndexNotExist},   {0x2004, 0, kCopSuccessful},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << "." << int(c.sub));
    ObdSubindexEntry* s = nullptr;
    EXPECT_EQ(ObdGetEntry(c.index, c.sub, nullptr, &s), c.code);
  }
  EXPECT_NE(DrainLog().find("ObdGetEntry(): Found index but not subindex for: 0x1018.05"), std::string::npos);
  // Without a manufacturer table the lookup returns the same code as for an unknown index, so the
  // log line is what tells the two apart.
  ObdSetPartTables(ObdKest_TerminalGenericPart(), nullptr, nullptr);
  ObdSubindexEntry* s = nullptr;
  EXPECT_EQ(ObdGetEntry(0x2000, 1, nullptr, &s), kCopObdIndexNotExist);
  EXPECT_NE(DrainLog().find("ObdGetIndexIntern: missing MANUFACTURER part in OD !"), std::string::npos);
}

// The size argument works both ways: it holds the buffer's capacity on entry and the object's size
// afterwards. The device name has 21 characters, so with its terminator it needs 22 bytes and 11
// are too few.
TEST_F(ObdTest, ReadsCheckTheCallersBufferSize) {
  char text[32];
  uint16_t size = 11;
  EXPECT_EQ(ObdReadEntry(0x1008, 0, text, &size), kCopObdValueLengthError);
  size = 22;
  ASSERT_EQ(ObdReadEntry(0x1008, 0, text, &size), 0);
  EXPECT_EQ(size, 22);
  EXPECT_STREQ(text, "Terminal with CANopen");
  EXPECT_EQ(ReadU32(0x1000, 0), 0x000F0191u);
  EXPECT_EQ(ReadU32(0x1018, 4), 1u);
  // A text's current size is its length with terminator.
  size = sizeof text;
  ASSERT_EQ(ObdReadEntry(0x2001, 0, text, &size), 0);
  EXPECT_EQ(size, 6);
  EXPECT_STREQ(text, "hello");
}

TEST_F(ObdTest, WritesCheckConstantsAndSizes) {
  const uint8_t two[2] = {0x34, 0x12};
  ASSERT_EQ(ObdWriteEntry(0x1012, 0, two, 2), 0);
  EXPECT_EQ(ReadU32(0x1012, 0), 0x80001234u);  // the two low-order bytes of 0x80000000
  const uint8_t five[5] = {};
  EXPECT_EQ(ObdWriteEntry(0x1012, 0, five, 5), kCopObdValueLengthError);
  uint32_t v = 42;
  EXPECT_EQ(ObdWriteEntry(0x1000, 0, &v, 4), 0);  // read-only binds SDO access only
  uint8_t three = 3;
  // Constant objects refuse even an internal write, unlike the read-only 0x1000 above.
  EXPECT_EQ(ObdWriteEntry(0x1010, 0, &three, 1), kCopObdAccessViolation);
  EXPECT_EQ(ObdWriteEntry(0x1008, 0, "x", 1), kCopObdAccessViolation);
  // Texts keep room for their terminator.
  EXPECT_EQ(ObdWriteEntry(0x2001, 0, "0123456789abcdef", 16), kCopObdValueLengthError);
  // Fifteen characters and the terminator fill the 16-byte buffer exactly.
  ASSERT_EQ(ObdWriteEntry(0x2001, 0, "0123456789abcde", 15), 0);
  EXPECT_STREQ(g_textBuffer, "0123456789abcde");
  // Types without size refuse every byte.
  uint8_t one = 1;
  EXPECT_EQ(ObdWriteEntry(0x2003, 0, &one, 1), kCopObdValueLengthError);
  uint16_t size = 4;
  // Reading a type without size is no error here; it succeeds and reports 0 bytes.
  EXPECT_EQ(ObdReadEntry(0x2003, 0, &v, &size), 0);
  EXPECT_EQ(size, 0);
}

TEST_F(ObdTest, ShorterWriteChangesOnlyLeadingBytes) {
  uint32_t v = 0xAABBCCDD;
  ASSERT_EQ(ObdWriteEntry(0x1012, 0, &v, 4), 0);
  const uint8_t two[2] = {0x11, 0x22};
  ASSERT_EQ(ObdWriteEntry(0x1012, 0, two, 2), 0);
  // In memory the old value is DD CC BB AA; the write replaces DD CC with 11 22 and leaves BB AA,
  // which reads back as 0xAABB2211.
  EXPECT_EQ(ReadU32(0x1012, 0), 0xAABB2211u);
  // The write callback sees the whole new value, not the caller's short buffer.
  const uint8_t fifty = 50, twoHundred = 200;
  EXPECT_EQ(ObdWriteEntry(0x2004, 0, &fifty, 1), 0);
  EXPECT_EQ(g_limited, 50u);
  // The byte is merged with the stored upper bytes, which are zero, so the callback compares 200
  // with its limit of 100 and the old 50 stays.
  EXPECT_EQ(ObdWriteEntry(0x2004, 0, &twoHundred, 1), kCopObdValueToHigh);
  EXPECT_EQ(g_limited, 50u);
}

// Write-only also binds internal reads, whereas read-only leaves internal writes open.
TEST_F(ObdTest, WriteOnlyObjectRefusesReads) {
  uint32_t v = 0;
  uint16_t size = 4;
  EXPECT_EQ(ObdReadEntry(0x2002, 0, &v, &size), kCopObdReadViolation);
}

TEST_F(ObdTest, VariableEntriesPointAtTrashUntilLinked) {
  int16_t value = 0;
  uint16_t size = 2;
  // An unlinked entry is served from the trash object, so the byte planted here comes back as the
  // low byte of the value.
  abObdTrashObject_g[0] = 0x5A;
  ASSERT_EQ(ObdReadEntry(0x2000, 1, &value, &size), 0);
  EXPECT_EQ(value, 0x5A);
  EXPECT_NE(DrainLog().find("ObdGetObjectCurrentPtr(): TRASHED data pointer in object 2000.01"), std::string::npos);

  int16_t appVar = -5;
  // The table is worked through in order and ends at the first failure. Row two names 0x2001.00,
  // which lacks kObdAccVar, so row one stays linked and row three is not applied.
  ObdVarParam links[] = {
      {0x000F, 0x2000, 1, 2, &appVar, nullptr, 77},
      {0x000F, 0x2001, 0, 2, &appVar, nullptr, 0},  // not a variable entry
      {0x000F, 0x2000, 2, 2, &appVar, nullptr, 0},
  };
  EXPECT_EQ(CcmDefineVarTab(links, 3), kCopObdVarEntryNotExist);
  std::string log = DrainLog();
  EXPECT_NE(log.find("ObdDefineVar(): Couldn't find VarEntry for: 0x2001.00"), std::string::npos);
  EXPECT_NE(log.find("CcmDefineVarTab(): Something screwed up in ObdDefineVar AGAIN (ODBuilder bug?), Obj=0x2001.00 Ret=55"),
            std::string::npos);
  EXPECT_EQ(g_varText.data, g_varTextBuffer);  // the table stopped before the third row
  ASSERT_EQ(ObdReadEntry(0x2000, 1, &value, &size), 0);
  EXPECT_EQ(value, -5);
  int16_t nv = 1234;
  // The linked entry refers to appVar itself, so a dictionary write changes the application's
  // variable directly.
  ASSERT_EQ(ObdWriteEntry(0x2000, 1, &nv, 2), 0);
  EXPECT_EQ(appVar, 1234);
  VarEntry* ve = nullptr;
  ASSERT_EQ(ObdSearchVarEntry(0x2000, 1, &ve), 0);
  EXPECT_EQ(ve->argument, 77u);
  // A variable text got its default at initialisation.
  EXPECT_STREQ(g_varTextBuffer, "abc");
}

TEST_F(ObdTest, CallbacksSeeEveryAccessAndMayRejectWrites) {
  EXPECT_EQ(ReadU32(0x2004, 0), 7u);
  EXPECT_EQ(g_events, (std::vector<int>{kObdEvPreRead, kObdEvPostRead}));
  g_events.clear();
  uint32_t v = 50;
  ASSERT_EQ(ObdWriteEntry(0x2004, 0, &v, 4), 0);
  EXPECT_EQ(g_events, (std::vector<int>{kObdEvCheckSize, kObdEvPreWrite, kObdEvPostWrite}));
  g_events.clear();
  v = 101;
  EXPECT_EQ(ObdWriteEntry(0x2004, 0, &v, 4), kCopObdValueToHigh);
  // A refused write ends after the pre-write event; no post-write event follows and the value
  // stays at 50.
  EXPECT_EQ(g_events, (std::vector<int>{kObdEvCheckSize, kObdEvPreWrite}));
  EXPECT_EQ(g_limited, 50u);
}

// The SDO check is stricter than ObdWriteEntry: 3 bytes into an UNSIGNED32 are refused here, while
// an internal write may be shorter than the object.
TEST_F(ObdTest, SdoAccessChecksGiveAbortCodes) {
  struct Case {
    const char* what;
    uint16_t index;
    uint8_t sub;
    bool download;
    uint32_t size;
    tCopKernel code;
    uint32_t abort;
  } cases[] = {
      {"write read-only", 0x1018, 1, true, 4, kCopObdWriteViolation, 0x06010002},
      {"read write-only", 0x2002, 0, false, 0, kCopObdReadViolation, 0x06010001},
      {"3 bytes into UNSIGNED32", 0x1005, 0, true, 3, kCopObdValueLengthError, 0x06070013},
      {"5 bytes into UNSIGNED32", 0x1005, 0, true, 5, kCopObdValueLengthError, 0x06070012},
      {"16 characters into a 16-byte text", 0x2001, 0, true, 16, kCopObdValueLengthError, 0x06070012},
      {"missing subindex", 0x1018, 9, false, 0, kCopObdSubindexNotExist, 0x06090011},
      {"missing index", 0x1002, 0, false, 0, kCopObdIndexNotExist, 0x06020000},
      {"type without size", 0x2003, 0, false, 0, kCopObdAccessViolation, 0x06090011},
      {"fitting write", 0x1017, 0, true, 2, kCopSuccessful, 0},
      {"read of a constant", 0x1008, 0, false, 0, kCopSuccessful, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Preset to a non-zero value, so the successful cases prove that the abort code is set to 0.
    uint32_t abort = 0xFFFFFFFF;
    EXPECT_EQ(ObdCheckSdoAccess(c.index, c.sub, c.download, c.size, &abort), c.code);
    EXPECT_EQ(abort, c.abort);
  }
}

TEST_F(ObdTest, PartWalkStoresLoadsAndRestores) {
  // Asked for alone the user part is refused, although the fixture may include it in a mask with
  // other parts.
  EXPECT_EQ(ObdAccessOdPart(kObdPartUsr, kObdDirInit), kCopObdIllegalPart);

  // The lambda below captures nothing, so it can reach these lists just because they are static;
  // they outlive the test body and are therefore cleared first.
  static std::vector<std::pair<int, uint32_t>> events;
  static std::vector<uint32_t> stored;
  events.clear();
  stored.clear();
  // As the checks below show, a store runs from event 1 to 3 with 2 for the objects, a load from 4
  // to 6 with 5 for the objects, and a restore ends with 7. The size test singles out the
  // four-byte value from the text.
  ObdRegisterStoreCallback([](ObdCbStoreParam* p) -> tCopKernel {
    events.push_back({p->event, p->size});
    if (p->event == 2 && p->size == 4) stored.push_back(*static_cast<uint32_t*>(p->data));
    if (p->event == 5 && p->size == 4) *static_cast<uint32_t*>(p->data) = 99;  // stored value comes back
    return kCopSuccessful;
  });
  uint32_t v = 60;
  ASSERT_EQ(ObdWriteEntry(0x2004, 0, &v, 4), 0);
  ASSERT_EQ(ObdAccessOdPart(kObdPartMan, kObdDirStore), 0);
  // At least a start, two stored objects and an end.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events.front().first, 1);
  EXPECT_EQ(events.back().first, 3);
  EXPECT_EQ(stored, (std::vector<uint32_t>{60}));

  ASSERT_EQ(ObdAccessOdPart(kObdPartMan, kObdDirRestore), 0);
  // Restore takes the value from the table's default, not from what was stored: 60 goes back to 7.
  EXPECT_EQ(g_limited, 7u);
  EXPECT_STREQ(g_textBuffer, "hello");
  EXPECT_EQ(events.back().first, 7);

  events.clear();
  ASSERT_EQ(ObdAccessOdPart(kObdPartMan, kObdDirLoad), 0);
  EXPECT_EQ(g_limited, 99u);
  EXPECT_EQ(events.front().first, 4);
  EXPECT_EQ(events.back().first, 6);
  // The text was offered with its length plus one.
  bool textLoaded = false;
  for (auto& e : events) textLoaded |= (e.first == 5 && e.second == 6);
  EXPECT_TRUE(textLoaded);
}

TEST_F(ObdTest, ModuleTablesGetTheirCommunicationIndexes) {
  // The padding makes a slot larger than its index, so the fill has to step by the entry size
  // passed in.
  struct Slot {
    uint16_t index;
    uint8_t pad[6];
  } entries[20] = {};
  ObdModuleTabParam p{0x1280, 0x12FF,
                      [](void* entry, uint16_t index) -> tCopKernel {
                        static_cast<Slot*>(entry)->index = index;
                        return kCopSuccessful;
                      },
                      entries, sizeof(Slot), 20};
  ASSERT_EQ(ObdInitModuleTab(&p), 0);
  EXPECT_EQ(entries[0].index, 0x1280);
  EXPECT_EQ(entries[15].index, 0x128F);
  // The dictionary's indexes in the range end at 0x128F, which is slot 15 (0x128F - 0x1280), so
  // slot 16 stays untouched although the array has room for 20.
  EXPECT_EQ(entries[16].index, 0);
}

TEST_F(ObdTest, NodeIdAndNmtState) {
  // Valid node ids run from 1 to 0x7F; the loop takes values on both sides of that range.
  for (uint8_t bad : {uint8_t(0), uint8_t(0x80), uint8_t(0xFE)}) EXPECT_EQ(ObdSetNodeId(bad), kCopInvalidNodeId);
  EXPECT_EQ(ObdSetNodeId(0x7F), 0);
  EXPECT_EQ(ObdGetNodeId(), 0x7F);
  ObdSetNmtState(0x7F);
  EXPECT_EQ(ObdGetNmtState(), 0x7F);
}

TEST_F(ObdTest, LittleEndianCopiesByType) {
  uint32_t value = 0x11223344;
  uint8_t bytes[4];
  ASSERT_EQ(ObdCopyToLe(bytes, &value, 4, kObdTypUInt32), 0);
  EXPECT_EQ(bytes[0], 0x44);
  EXPECT_EQ(bytes[3], 0x11);
  EXPECT_EQ(ObdCopyToLe(bytes, &value, 8, kObdTypReal64), kCopObdUnknownObjectType);
}
