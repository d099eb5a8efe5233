// The script's CAN library: its code, status words, placeholders, receive
// filters and the receive path with handlers, and the text form of tCANmsg
// values, whose Vector ASC lines python-can's ASCReader reads back.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "python_lines.h"
#include "display/disp_text_panel.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_symbols.h"
#include "script/script_can.h"
#include "script_lib_fixture.h"

namespace {

// Filters and queued frames are kept outside the test object, so they are cleared before and after
// each test.
class ScriptCanTest : public ScriptLibrariesTest {
 protected:
  void SetUp() override {
    ScriptLibrariesTest::SetUp();
    ScriptCan_ResetReceive();
  }
  // Undoes the set-up in reverse order: the receive state, whose filters point to handler symbols
  // of the script, goes before the script fixture does.
  void TearDown() override {
    ScriptCan_ResetReceive();
    ScriptLibrariesTest::TearDown();
  }
  // Copies at most eight bytes and leaves the others 0. The length word is independent of the data
  // given, since it may also carry flags.
  static ScriptCanMessage Message(uint32_t id, uint32_t tim, uint32_t len, std::vector<uint8_t> data) {
    ScriptCanMessage m{id, tim, len, {}};
    for (size_t i = 0; i < data.size() && i < 8; ++i) m.data[i] = data[i];
    return m;
  }
  static std::string Text(const ScriptCanMessage& m, int32_t format, int room = 100, int mode = 0,
                          ScriptContext* ctx = nullptr) {
    // Filled with a letter rather than zeros, so the text ends only where the formatter itself
    // wrote a terminator.
    std::vector<char> buffer(size_t(room), 'Z');
    ScriptCan_FormatMessage(ctx, &m, mode, room, buffer.data(), format);
    return buffer.data();
  }
};

// Pins the exact code bytes of the members, so a change in their encoding shows up here, and then
// the error for each way of writing a call wrongly.
TEST_F(ScriptCanTest, MembersCompileToTheirForms) {
  EXPECT_EQ(Code("a = CAN.status(1)"), (Bytes{0xC1, 0xDF, 0x04, 0x16, 0x00}));
  EXPECT_EQ(Code("CAN.string_format := 256"), (Bytes{0xC3, 0x00, 0x01, 0xDF, 0x8D}));
  EXPECT_EQ(Code("CAN.PulseOut(1, 2)"), (Bytes{0xC2, 0x02, 0xC1, 0xDF, 0x08}));
  EXPECT_EQ(Code("CAN.add_filter(0x100, 0x700)"), (Bytes{0xC3, 0x00, 0x01, 0xC3, 0x00, 0x07, 0xC0, 0xDF, 0x00, 0x79}));
  struct {
    const char* source;
    int error;
  } errors[] = {
      {"var\nint a;\nendvar\na = CAN.status()\n", IE_MISSING_ARG},
      {"var\nint a;\nendvar\na = CAN.status\n", IE_MISSING_ARG},
      {"var\nint a;\nendvar\na = CAN.status(1, 2)\n", IE_TOO_MANY_ARGS},
      {"CAN.add_filter(1)\n", IE_MISSING_ARG},
      {"CAN.add_filter(1, 2\n", IE_MISSING_RPAREN},
      {"CAN.add_filter = 1\n", IE_NOT_LVALUE},
      {"var\ntCANmsg m;\nendvar\nCAN.DecodeMessage m\n", IE_MISSING_LPAREN},
      {"var\ntCANmsg m;\nendvar\nCAN.DecodeMessage(&m\n", IE_MISSING_RPAREN},
      {"var\ntCANmsg m;\nendvar\nCAN.EncodeMessage(1)\n", IE_MISSING_ARG},
      {"CAN\n", IE_MISSING_COMPONENT},
      {"CAN.nosuchmember\n", IE_UNKNOWN_COMPONENT},
  };
  for (const auto& e : errors) EXPECT_EQ(CompileError(e.source), e.error) << e.source;
}

TEST_F(ScriptCanTest, StatusWordsBecomeScriptStatusBits) {
  struct {
    uint32_t word;
    int32_t bits;
  } cases[] = {
      {0x0000, 0x00}, {0x0010, 0x80}, {0x0021, 0x42}, {0x0001, 0x40}, {0x0004, 0x20},
      {0x0400, 0x02}, {0x1000, 0x02}, {0x0040, 0x40}, {0x0200, 0x40}, {0x1010, 0x82},
  };
  // Bits translate independently and add up: 0x0010 gives 0x80 and 0x1000 gives 0x02, so 0x1010
  // gives 0x82. Several word bits can share one result, as 0x0001, 0x0040 and 0x0200 all give
  // 0x40.
  for (const auto& c : cases) EXPECT_EQ(ScriptCan_StatusBits(c.word), c.bits) << std::hex << c.word;
  // Without a running CANopen node no port has a status word; only port 1 could have one.
  ASSERT_EQ(Run("var\nint s1, s2, s5;\nendvar\ns1 = CAN.status(1)\ns2 = CAN.status(2)\ns5 = CAN.status(5)\n"
                "end_script\n"),
            0);
  EXPECT_EQ(Global("s1"), 0);
  EXPECT_EQ(Global("s2"), 0);
  EXPECT_EQ(Global("s5"), 0);
}

TEST_F(ScriptCanTest, PlaceholdersSettingsAndMessageArguments) {
  ASSERT_EQ(Run("var\nint rx, tx, en, fmt, off, dec, enc, resp, none, id;\nstring name;\ntCANmsg m;\ntCANmsg e;\n"
                "endvar\nm.id = 0x123\nm.len = 2\nrx = CAN.rx_counter(1)\ntx = CAN.tx_counter(2)\n"
                "CAN.tx_enable := 1\nen = CAN.tx_enable\nCAN.string_format := 0x100\nfmt = CAN.string_format\n"
                "CAN.timestamp_offset := 4000\noff = CAN.timestamp_offset\ndec = CAN.DecodeMessage(&m)\n"
                "enc = CAN.EncodeMessage(0x7FF, m)\nresp = CAN.SetResponse(m)\nnone = CAN.SetResponse(&e)\n"
                "name = CAN.MessageIDToVarName(0x123, 1)\nid = CAN.VarNameToMessageID(\"Speed\")\n"
                "CAN.PulseOut(1, 5)\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  // These read 0 whatever was done before; even tx_enable does so after being set to 1. The format
  // and the time-stamp offset, in contrast, give back what was stored.
  for (const char* zero : {"rx", "tx", "en", "dec", "enc", "none", "id"}) EXPECT_EQ(Global(zero), 0) << zero;
  EXPECT_EQ(Global("fmt"), 0x100);
  EXPECT_EQ(Global("off"), 4000);
  // SetResponse takes the message itself or its address. It answers 1 for the message with an
  // identifier and 0 for e, whose fields were never set.
  EXPECT_EQ(Global("resp"), 1);
  ScriptVariable* m = Script_FindVariable(Script_HostContext(), 0, "m");
  ASSERT_NE(m, nullptr);
  // The variable's value holds the address of the 20-byte message, not the message. Decoding was
  // given that address and must have left the identifier alone.
  EXPECT_EQ(static_cast<const ScriptCanMessage*>(TA_ToPtr(m->value.value, 20))->id, 0x123u) << "not changed";
  // Each call has to remove its arguments, even where it does nothing else with them.
  EXPECT_EQ(Script_HostContext()->depth, 0u);

  struct {
    const char* source;
    int error;
  } errors[] = {
      {"var\nint a;\nendvar\na = CAN.DecodeMessage(a)\nend_script\n", IE_ILLEGAL_POINTER},
      {"var\nint a;\nendvar\na = CAN.SetResponse(&a)\nend_script\n", IE_ILLEGAL_POINTER},
      {"var\nint a;\nendvar\na = CAN.VarNameToMessageID(5)\nend_script\n", IE_MISSING_ARG},
  };
  for (const auto& e : errors) EXPECT_EQ(Run(e.source), e.error) << e.source;
}

// Handlers for the tests below. OnFrame leaves its traces in got and lastId, TwoArgs has one
// parameter too many, and Endless never returns. Faulty divides by i, which fails only while i is
// 0; Endless counts i up, so the two must not share one run.
constexpr const char* kHandlers =
    "var\nint got, lastId, i;\nendvar\n"
    "func OnFrame(tCANmsg *msg)\ngot = got + 1\nlastId = msg.id\nreturn 1\nendfunc\n"
    "func Ignore(tCANmsg *msg)\nreturn 0\nendfunc\n"
    "func TwoArgs(tCANmsg *msg, int n)\nreturn 0\nendfunc\n"
    "func Endless(tCANmsg *msg)\nwhile 1\ni = i + 1\nendwhile\nreturn 0\nendfunc\n"
    "func Faulty(tCANmsg *msg)\nreturn 1 / i\nendfunc\n";

TEST_F(ScriptCanTest, RangeFiltersKeepThreeAndReplaceTheFourth) {
  // Covers the ways to name a handler: the bare function name, a string with the name, its
  // address, or none at all. There are five filters for four places.
  std::string source = std::string(kHandlers) +
                       "CAN.add_filter(0x100, 0x700, OnFrame)\nCAN.add_filter(0x200, 0x7F0, \"Ignore\")\n"
                       "CAN.add_filter(0x300, 0x7FF)\nCAN.add_filter(0x400, 0x7FF, &OnFrame)\n"
                       "CAN.add_filter(0x123, 0x0F0)\nend_script\n";
  ASSERT_EQ(Run(source.c_str()), 0) << Script_HostContext()->errorText;
  int32_t mask = 0, value = 0;
  const ScriptSymbol* handler = nullptr;
  // The script passes value and then mask, whereas this query hands back the mask first.
  ScriptCan_RangeFilter(0, &mask, &value, &handler);
  EXPECT_EQ(mask, 0x700);
  EXPECT_EQ(value, 0x100);
  ASSERT_NE(handler, nullptr);
  EXPECT_STREQ(handler->name, "OnFrame");
  ScriptCan_RangeFilter(1, &mask, &value, &handler);
  // The fallback to an empty text turns a missing handler into a failed comparison instead of a
  // null access.
  EXPECT_STREQ(handler ? handler->name : "", "Ignore");
  ScriptCan_RangeFilter(2, &mask, &value, &handler);
  EXPECT_EQ(value, 0x300);
  EXPECT_EQ(handler, nullptr);
  ScriptCan_RangeFilter(3, &mask, &value, &handler);
  // The value is stored already masked: 0x123 & 0x0F0 is 0x020. The old handler of the place is
  // dropped along with it.
  EXPECT_EQ(value, 0x123 & 0x0F0) << "the fifth filter replaced the fourth";
  EXPECT_EQ(handler, nullptr);

  // None of these can serve as a handler: a function with two parameters, a name that does not
  // exist, and a number.
  for (const char* call : {"CAN.add_filter(1, 2, TwoArgs)", "CAN.add_filter(1, 2, \"NoSuchFunction\")",
                           "CAN.add_filter(1, 2, 1.5)"}) {
    source = std::string(kHandlers) + call + "\nend_script\n";
    EXPECT_EQ(Run(source.c_str()), IE_INCOMPATIBLE_ARG) << call;
  }
}

TEST_F(ScriptCanTest, ReceivePathCallsHandlersAndQueuesTheRest) {
  std::string source = std::string(kHandlers) + "CAN.add_filter(0x100, 0x700, OnFrame)\nend_script\n";
  ASSERT_EQ(Run(source.c_str()), 0) << Script_HostContext()->errorText;
  Script_HostContext()->run.mainEnded = 1;
  const ScriptCanMessage inRange = Message(0x1AB, 40000, 1, {7});
  // 0x1AB & 0x700 is 0x100, so the filter matches, and the 1 returned by OnFrame is passed on as
  // the result.
  EXPECT_EQ(ScriptCan_OnReceive(&inRange), 1);
  EXPECT_EQ(Global("got"), 1);
  EXPECT_EQ(Global("lastId"), 0x1AB);
  const ScriptCanMessage outside = Message(0x2AB, 0, 0, {});
  // 0x2AB & 0x700 is 0x200, so no handler runs and the counter stays at 1.
  EXPECT_EQ(ScriptCan_OnReceive(&outside), 0);
  EXPECT_EQ(Global("got"), 1);

  // An identifier filter without handler queues its frames.
  ASSERT_EQ(ScriptCan_AddIdFilter(0x2AB, nullptr), 1);
  // The result is 0 for a queued frame too; only the queue count tells it from a frame that no
  // filter wanted.
  EXPECT_EQ(ScriptCan_OnReceive(&outside), 0);
  EXPECT_EQ(ScriptCan_QueuedFrames(), 1);
  ScriptCanMessage taken{};
  EXPECT_EQ(ScriptCan_TakeQueuedFrame(&taken), 1);
  EXPECT_EQ(taken.id, 0x2ABu);
  // Taking a frame removes it, so the second attempt finds the queue empty.
  EXPECT_EQ(ScriptCan_TakeQueuedFrame(&taken), 0);

  // A handler that never returns is given up after 500 ms; one that fails is logged.
  LogLines();
  Clock_SetManualStep(5000);
  const ScriptSymbol* endless = Script_FindSymbol(Script_HostContext(), 0, "Endless");
  ASSERT_NE(endless, nullptr);
  // A handler that is given up counts as not having handled the frame.
  EXPECT_EQ(ScriptCan_CallHandler(endless, &inRange), 0);
  Clock_SetManualStep(0);
  bool timedOut = false;
  for (const std::string& line : LogLines()) timedOut |= line.find("CAN-Handler timed out : Endless") != std::string::npos;
  EXPECT_TRUE(timedOut);
}

TEST_F(ScriptCanTest, FaultyHandlerIsReported) {
  std::string source = std::string(kHandlers) + "end_script\n";
  ASSERT_EQ(Run(source.c_str()), 0);
  // Reads the log only to empty it, so the search below sees nothing but the lines of this call.
  LogLines();
  const ScriptSymbol* faulty = Script_FindSymbol(Script_HostContext(), 0, "Faulty");
  ASSERT_NE(faulty, nullptr);
  const ScriptCanMessage m = Message(0x100, 0, 0, {});
  // The global i is still 0 in this run, so the division inside the handler fails; the caller sees
  // a plain 0 and the cause goes to the log.
  EXPECT_EQ(ScriptCan_CallHandler(faulty, &m), 0);
  bool reported = false;
  // Searching backwards from position 0 can match only there, so this tests how the line begins.
  for (const std::string& line : LogLines()) reported |= line.rfind("Error in Faulty : ", 0) == 0;
  EXPECT_TRUE(reported);
}

TEST_F(ScriptCanTest, MessageTextsInTheirRoom) {
  const ScriptCanMessage m = Message(0x123, 40000, 2, {0x11, 0x22});
  EXPECT_EQ(Text(m, 0), "{ 00000123 2 11 22}");
  // Mode 2 puts a backslash before each brace and changes nothing else.
  EXPECT_EQ(Text(m, 0, 100, 2), "\\{ 00000123 2 11 22\\}");
  // A second has 40000 ticks, so 40000 prints as 1.0000. The top two bits of the identifier are 0
  // here and print as channel 1.
  EXPECT_EQ(Text(m, 0x100), "   1.0000 1 123        Rx   d 2 11 22");
  EXPECT_EQ(Text(m, 0x100, 60), "{ 00000123 2 11 22}") << "an ASC line needs room for 80";
  // One byte short of the 40 that the brace form asks for, so the text stays empty instead of
  // being cut.
  EXPECT_EQ(Text(m, 0, 39), "");
  // The top bits 10 are bus 2 and print as channel 3. The time is 123456789 / 4 = 30864197 tenths
  // of a millisecond, or 3086.4197 s. A remote frame has no data, so each of its three bytes
  // prints as xx.
  const ScriptCanMessage extended = Message(0x80000000u | SCRIPT_CAN_ID_EXTENDED | 0x1ABCDEF, 123456789,
                                            SCRIPT_CAN_RTR | 3, {});
  EXPECT_EQ(Text(extended, 0x100), "3086.4197 3 01ABCDEFx  Rx   r 3 xx xx xx");
  // The widest brace text (a long length word and eight bytes) stays inside 40 bytes.
  const ScriptCanMessage wide = Message(0xFFFFFFFF, 0, 0x80000008u, {1, 2, 3, 4, 5, 6, 7, 8});
  // The length word is printed as a signed number, which makes it this long. The text is cut at 39
  // characters to leave room for the terminator.
  const std::string cut = Text(wide, 0, 40);
  EXPECT_EQ(cut.size(), 39u);
  EXPECT_EQ(cut.rfind("{ FFFFFFFF -2147483640 01 02", 0), 0u);
  // The time-stamp offset of the context, and a negative time.
  ScriptContext* ctx = Script_HostContext();
  // The offset is subtracted before printing: 40000 - 80000 is -40000 ticks, one second before
  // zero.
  ctx->canTimestampOffset = 80000;
  EXPECT_EQ(Text(m, 0x100, 100, 0, ctx).substr(0, 9), "  -1.0000");
  ctx->canTimestampOffset = 0;

  // print and the debugger's value text follow CAN.string_format.
  DISP_ResetTextPanels();
  ASSERT_EQ(Run("var\ntCANmsg m;\nendvar\nm.id = 0x123\nm.len = 2\nm.b[0] = 0x11\nm.b[1] = 0x22\n"
                "print(m)\nCAN.string_format := 0x100\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  std::string printed;
  // The expected text has 19 characters, so just that many cells are read. It is in brace form
  // because print ran before the script changed the format.
  for (int i = 0; i < 19; ++i) printed += char(DISP_TextScreenCells[i].ch);
  EXPECT_EQ(printed, "{ 00000123 2 11 22}");
  ScriptVariable* var = Script_FindVariable(Script_HostContext(), 0, "m");
  ASSERT_NE(var, nullptr);
  char text[120];
  uint32_t encoding = 0;
  // No context is passed, yet the text follows the format the script has set. The time is 0
  // because the script never filled that field.
  ASSERT_EQ(Script_FormatValue(nullptr, &var->value, text, &encoding, 0, int(sizeof text)), 1);
  EXPECT_STREQ(text, "   0.0000 1 123        Rx   d 2 11 22");
  // A reference to the handler's message buffer of the pointable area.
  const TAddr buffer = Script_PointableAddr() + TAddr(SCRIPT_EVENT_ARG_SLOTS * sizeof(ScriptValueSlot));
  *Script_Ptr<ScriptCanMessage>(buffer) = m;
  // A reference holds only the address of the message. Its text is the same brace form with "CAN:"
  // in front, once the format is back at 0.
  const ScriptValue reference{ST_REF | STC_CANMSG, buffer};
  Script_HostContext()->canStringFormat = 0;
  ASSERT_EQ(Script_FormatPointer(nullptr, &reference, int(sizeof text), text), 1);
  EXPECT_STREQ(text, "CAN:{ 00000123 2 11 22}");
}

TEST_F(ScriptCanTest, AscLinesReadBackByPythonCan) {
  std::vector<ScriptCanMessage> messages;
  uint32_t tim = 0;
  // Type, bus, remote flag and length repeat with periods 2, 4 and 9, so together every 36
  // messages; 72 go through all their combinations twice.
  for (int i = 0; i < 72; ++i) {
    const bool extended = i % 2 == 1, remote = i % 9 == 8;
    // The bus number sits in the top two bits of the identifier word, above the extended flag and
    // the identifier.
    const uint32_t bus = uint32_t(i % 4) << 30;
    // The products grow past the width of an identifier, so each is masked to the range of its
    // type.
    const uint32_t id = extended ? (0x1234567u * uint32_t(i + 1)) & SCRIPT_CAN_ID_MASK : (0x51u * uint32_t(i)) & 0x7FF;
    const uint32_t length = uint32_t(i % 9);
    std::vector<uint8_t> data;
    for (uint32_t b = 0; b < length; ++b) data.push_back(uint8_t(i * 31 + b * 7));
    // The added 40 ticks are one millisecond, so the time still rises when i % 5 is 0.
    tim += 1234567u * uint32_t(i % 5) + 40u;
    // A remote frame keeps its length but gets no data bytes.
    messages.push_back(Message(bus | (extended ? SCRIPT_CAN_ID_EXTENDED : 0) | id, tim,
                               (remote ? SCRIPT_CAN_RTR : 0) | length, remote ? std::vector<uint8_t>{} : data));
  }
  char path[] = "/tmp/xut_asc_XXXXXX";
  // Replaces the X's in path with a unique ending and creates the file; the stream below opens it
  // again by that name.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    // The inner block ends the stream's life, so everything is written out before Python opens the
    // file.
    std::ofstream out(path);
    // The header tells the reader how to take the lines: hexadecimal numbers and absolute times.
    out << "date Mon Jan 1 00:00:00 2024\nbase hex  timestamps absolute\nno internal events logged\n";
    for (const ScriptCanMessage& m : messages) out << Text(m, SCRIPT_CAN_SF_VECTOR_ASC) << "\n";
  }
  const std::vector<std::string> lines = PythonScriptLines("tests/read_asc.py", path);
  close(fd);
  std::remove(path);
  // Stops the test on a mismatch, since the loop below uses the same index for both lists.
  ASSERT_EQ(lines.size(), messages.size()) << "python-can (python3-can) must read every line";
  for (size_t i = 0; i < messages.size(); ++i) {
    const ScriptCanMessage& m = messages[i];
    std::istringstream in(lines[i]);
    std::string idHex, dataHex;
    int extended = 0, remote = 0, dlc = 0, channel = 0;
    double time = 0;
    in >> idHex >> extended >> remote >> dlc >> dataHex >> channel >> time;
    const bool isExtended = (m.id & SCRIPT_CAN_ID_EXTENDED) != 0;
    // Removes the bus bits and the flag, which the reader reports in fields of their own.
    EXPECT_EQ(std::stoul(idHex, nullptr, 16), m.id & (isExtended ? SCRIPT_CAN_ID_MASK : 0x7FFu)) << lines[i];
    EXPECT_EQ(extended, isExtended ? 1 : 0) << lines[i];
    EXPECT_EQ(remote, (m.len & SCRIPT_CAN_RTR) ? 1 : 0) << lines[i];
    EXPECT_EQ(dlc, int(m.len & 0x0F)) << lines[i];
    // The lines number channels from 1, and the reader counts from 0 again, so the bus bits
    // compare directly.
    EXPECT_EQ(channel, int(m.id >> 30)) << lines[i];
    // The whole-number division drops the same fraction as the printed text, which has only four
    // decimals: 7 ticks become 1, or 0.0001 s.
    EXPECT_NEAR(time, double(m.tim / 4) / 10000.0, 1e-6) << lines[i];
    std::string expected;
    char hex[3];
    // The loop is skipped for remote frames, whose expected data is therefore empty.
    for (uint32_t b = 0; !(m.len & SCRIPT_CAN_RTR) && b < (m.len & 0x0F); ++b) {
      std::snprintf(hex, sizeof hex, "%02x", m.data[b]);
      expected += hex;
    }
    // A dash stands for no data, because an empty field would shift the values read after it.
    EXPECT_EQ(dataHex, expected.empty() ? "-" : expected) << lines[i];
  }
}

}  // namespace
