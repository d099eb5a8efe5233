/*
 * Tests the reading and writing of project records, which are lines of name=value items. Readers
 * take their text from the interpreter's cursor Intp->ScanPtr, and writers append to the buffer
 * given to REC_SetOutput. Both are shared state, so each read and each write has to be preceded by
 * setting them, and the text must stay alive while it is read. One test sends every kind of record
 * through reader and writer and expects the same text, while the others look at defaults, limits,
 * cut output, number forms and the tokens for settings and file references.
 */
#include "project/record_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "appl_builder.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/interp/interp_state.h"

using namespace fixture;

namespace {

// Reads the items of a record line with reader, writes them again with writer.
template <typename Rec>
std::string ReadWrite(const std::string& items, const std::function<int(Rec*)>& reader,
                      const std::function<void(const Rec*)>& writer, Rec* rec) {
  Intp->ScanPtr = items.c_str();
  reader(rec);
  // The buffer can be shared by all calls because the return value is a std::string and so a copy.
  // Record writers close their line themselves, whereas single items need REC_EndRecord, as
  // further tests show.
  static char line[REC_MAX_LINE + 8];
  REC_SetOutput(line, sizeof line);
  writer(rec);
  return line;
}

class RecordCodec : public ::testing::Test {
 protected:
  // Some tests expect an exact number of log lines, so messages from clearing the application must
  // be gone before they start.
  void SetUp() override {
    ClearApplication();
    DrainLog();
  }
};

TEST_F(RecordCodec, EveryRecordKindReadsAndWritesTheSameItems) {
  struct Case {
    const char* kind;
    std::string items;
    std::function<std::string(const std::string&)> run;
  };
  auto displayLine = [](const std::string& s) {
    static EEP_Command c;
    // The record is static and survives from case to case. It is set to its defaults first, so
    // that an item missing in the text does not keep the value of the case before.
    REC_InitDisplayLine(&c);
    return ReadWrite<EEP_Command>(s, REC_ReadDisplayLine, REC_WriteDisplayLine, &c);
  };
  auto eventLine = [](const std::string& s) {
    static EEP_Command c;
    REC_InitEventDef(&c);
    return ReadWrite<EEP_Command>(s, REC_ReadEventDef, REC_WriteEventDef, &c);
  };
  auto commandLine = [](const std::string& s) {
    static EEP_Command c{};
    return ReadWrite<EEP_Command>(s, REC_ReadCommandLine, REC_WriteCommandLine, &c);
  };
  auto page = [](const std::string& s) {
    static Page_Header h;
    // The reader also wants a page number, which the common signature has no place for. Any number
    // within its range would do here.
    return ReadWrite<Page_Header>(s, [](Page_Header* p) { return REC_ReadPageHeader(p, 7); }, REC_WritePageHeader, &h);
  };
  auto var = [](const std::string& s) {
    static EEP_VarDef v;
    return ReadWrite<EEP_VarDef>(s, [](EEP_VarDef* r) { return ImportParser(r); }, WriteVariableDecl, &v);
  };
  auto sdo = [](const std::string& s) {
    static EEP_SdoChnl c;
    return ReadWrite<EEP_SdoChnl>(s, REC_ReadSdoChannel, REC_WriteSdoChannel, &c);
  };
  auto pdo = [](const std::string& s) {
    static EEP_PdoChnl c;
    return ReadWrite<EEP_PdoChnl>(s, REC_ReadPdoChannel, REC_WritePdoChannel, &c);
  };
  auto cop = [](const std::string& s) {
    static CanopenCfg c;
    return ReadWrite<CanopenCfg>(s, REC_ReadCanopenConfig, REC_WriteCanopenConfig, &c);
  };
  auto text = [](const std::string& s) {
    static TextLine t;
    return ReadWrite<TextLine>(s, REC_ReadMessageString, REC_WriteMessageString, &t);
  };
  auto icon = [](const std::string& s) {
    static IconHeader h;
    return ReadWrite<IconHeader>(s, REC_ReadIconHeader, REC_WriteIconHeader, &h);
  };
  // The texts are compared literally, so the items must stand in the order in which the writer
  // puts them out.
  const Case cases[] = {
      {"d plain", "zo=17,vn=\"x\",fs=\"\"", displayLine},
      {"d full",
       "na=\"n\",xp=65531,yp=3,wp=10,hp=11,fn=2,dm=1,bc=4,b2=5,fc=#707,zx=24,zy=16,ba=16,vn=\"a+1\",ar=1,fl=2,fs=\"%d\","
       "id=\"k\"",
       displayLine},
      {"d zoom", "zo=18,vn=\"\",fs=\"\"", displayLine},
      {"d rgb", "bc=rgb(1,2,3),zo=17,vn=\"\",fs=\"\"", displayLine},
      {"d escapes", "zo=17,vn=\"\",fs=\"q\\\" \\bt \\\\\\n\"", displayLine},
      {"e", "ev=\"kd(F1)\",re=\"g\\\"Main\\\"\"", eventLine},
      {"g", "cm=\"beep(1)\"", commandLine},
      {"p", "pn=\"Main\",gr=1,gs=2,fl=3,ut=100,dw=320,dh=240,fc=0,bc=7,fn=7,bn=-1,bf=\"cls\"", page},
      {"v sdo", "vn=\"T\",un=\"C\",ch=3,ut=5,dv=1.5,mi=-1,ma=9,sf=2,sd=3,so=-4,fl=1,dt=8,ar=3,in=8192,su=1", var},
      {"v ci", "vn=\"T\",un=\"\",ci=2000.03,ch=12,ut=2,ti=250,fl=0,dt=4,ar=1,dc=0", var},
      {"v cdb", "vn=\"S\",un=\"\",ch=30,dt=2,ar=1", var},
      {"c sdo", "sc=1409,cs=1537,sn=1", sdo},
      {"c pdo", "pr=385,fl=1,tt=254,cy=100,it=5,ma=64010110,2000001", pdo},
      {"o", "si=128,sf=1,st=500,nb=0,nf=3", cop},
      {"s", "ur=-1,ms=\"hello, world\"", text},
      {"i", "na=\"arrow\",ty=1,wi=5,he=2", icon},
  };
  for (const Case& c : cases) EXPECT_EQ(c.items, c.run(c.items)) << c.kind;
}

TEST_F(RecordCodec, FieldsAndDefaults) {
  EEP_Command c;
  REC_InitDisplayLine(&c);
  std::string items = "xp=-5,zo=0,co=$35,vn=Temp";
  Intp->ScanPtr = items.c_str();
  REC_ReadDisplayLine(&c);
  EXPECT_EQ(-5, c.def.displ.xp);
  EXPECT_EQ(16, c.def.displ.zx);
  EXPECT_EQ(16, c.def.displ.zy);
  // The one item co sets two colours: of $35 the low digit 5 is the foreground and the high digit
  // 3 the background, which b2 takes over.
  EXPECT_EQ(5u, c.def.displ.fc);
  EXPECT_EQ(3u, c.def.displ.bc);
  EXPECT_EQ(3u, c.def.displ.b2);
  EXPECT_STREQ("Temp", c.def.displ.vn);
  items = "zo=3";
  // The cursor is set again after each assignment, since the string may have moved its characters
  // and the last read has advanced the cursor.
  Intp->ScanPtr = items.c_str();
  REC_ReadDisplayLine(&c);
  // zo counts whole steps of 16 in zx: 3 gives 48, while the 0 above is taken as 1 and gives 16.
  EXPECT_EQ(48, c.def.displ.zx);
  EXPECT_EQ(16, c.def.displ.zy);

  EEP_VarDef v;
  items = "\"Name\",dv=1.5,dt=8,nb=3,bo=x,vt=\"long text\",zz=1";
  Intp->ScanPtr = items.c_str();
  ImportParser(&v);
  // A quoted text at the start is accepted as the name without "vn=".
  EXPECT_STREQ("Name", v.Name);
  EXPECT_FLOAT_EQ(1.5f, v.DefaultValue);
  EXPECT_EQ(8, v.SDO_Data_Type);
  EXPECT_EQ(255, v.CommChannel);
  EXPECT_EQ(-1, v.DAQ_Channel);
  // The record is still used when it has a problem: the fields above are filled and a single
  // message is logged.
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(1u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("ImportParser: Problem in var-def;"));

  EEP_SdoChnl s;
  items = "pr=1";
  Intp->ScanPtr = items.c_str();
  // An item that belongs to the PDO record does not make an SDO channel, so the reader returns 0.
  EXPECT_EQ(0, REC_ReadSdoChannel(&s));

  Page_Header h;
  items = "pn=\"X\"";
  Intp->ScanPtr = items.c_str();
  // 256 is refused as a page number. The next read, with number 3, succeeds and fills in width and
  // background, which the text does not give.
  EXPECT_EQ(0, REC_ReadPageHeader(&h, 256));
  Intp->ScanPtr = items.c_str();
  EXPECT_EQ(1, REC_ReadPageHeader(&h, 3));
  EXPECT_EQ(320, h.dw);
  EXPECT_EQ(7u, h.bc);
}

TEST_F(RecordCodec, IconHeaderNumbersOutsideTheirFieldsTakeTheLimit) {
  const std::string line = "i0 na=\"Ic\",ty=300,wi=70000,he=-40000";
  IconHeader icon{};
  REC_SetWarningLine(line.c_str());
  // The reader starts behind "i0 ", three characters on, while the warning quotes the whole line.
  Intp->ScanPtr = line.c_str() + 3;
  REC_ReadIconHeader(&icon);
  // The warning pointer refers to a local string and must not outlive it.
  REC_SetWarningLine(nullptr);
  EXPECT_STREQ("Ic", icon.name);
  EXPECT_EQ(255, icon.type);
  // Limiting differs from plain conversion: 70000 cut to 16 bits would turn into 4464, a
  // believable but wrong width.
  EXPECT_EQ(32767, icon.width);
  EXPECT_EQ(-32768, icon.height);
  EXPECT_EQ(std::vector<std::string>{"Warning: icon header out of range, limited to ty=255,wi=32767,he=-32768; \"" +
                                     line + "\""},
            LogLines());
}

TEST_F(RecordCodec, WritersKeepNumbersAndTextRules) {
  char line[64];
  REC_SetOutput(line, sizeof line);
  // The smallest number has no positive counterpart in 32 bits, so a writer that only turns the
  // sign would fail on it.
  REC_WriteInt("xx", INT32_MIN);
  REC_EndRecord();
  EXPECT_STREQ("xx=-2147483648", line);
  REC_SetOutput(line, sizeof line);
  // A record is one line, so the text has to end at the first line break. The last argument limits
  // the number of characters, as the next call with 3 shows.
  REC_WriteString("ms", "cut\nhere", 40);
  REC_EndRecord();
  EXPECT_STREQ("ms=\"cut\"", line);
  REC_SetOutput(line, sizeof line);
  REC_WriteString("ms", "abcdef", 3);
  REC_EndRecord();
  EXPECT_STREQ("ms=\"abc\"", line);
  // Escapes, and items cut where the line ends (room for size - 1 characters).
  struct Case {
    int size;
    const char* text;  // null: the number -12345
    const char* expected;
  } cases[] = {
      {64, "say \"hi\"", "ms=\"say \\\"hi\\\"\""},
      {64, "a\\b a\\1 x\\", "ms=\"a\\b a\\\\1 x\\\\\""},
      {12, "abcdefghij", "ms=\"abcdefg"},
      {8, nullptr, "ms=-123"},
      {4, nullptr, "ms="},
  };
  // With size 12 there is room for 11 characters: ms=" takes 4 and 7 letters follow, without a
  // closing quote. A backslash stays single before the letter b, but is doubled before a digit and
  // at the end of the text.
  for (const Case& c : cases) {
    REC_SetOutput(line, c.size);
    if (c.text) REC_WriteString("ms", c.text, 40);
    else REC_WriteInt("ms", -12345);
    REC_EndRecord();
    EXPECT_STREQ(c.expected, line) << c.size << " " << (c.text ? c.text : "-12345");
  }
  char hex[8];
  const uint8_t bytes[] = {0xAB, 0x01, 0xFF};
  // Only whole bytes are written: the dollar sign and two bytes fill 5 characters plus the
  // terminating zero, and a third byte would need 8 places in all.
  EXPECT_EQ(5, REC_BytesToHexLine(bytes, 3, hex, 6));
  EXPECT_STREQ("$AB01", hex);
  uint8_t back[4];
  std::string in = " $ab01fF";
  Intp->ScanPtr = in.c_str();
  // A leading blank and digits of either case are accepted. The result is the number of bytes
  // read, which may be less than the room offered.
  EXPECT_EQ(3, REC_ReadHexBytes(back, 4));
  EXPECT_EQ(0xFF, back[2]);
}

// Plain numbers are read directly, everything else by the evaluator: both give
// the item's value and leave the next item readable.
TEST_F(RecordCodec, NumberItemsOfEveryFormReadTheirValue) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"12", 12},           {"0", 0},      {"007", 7},        {"123456789", 123456789}, {"1234567890", 1234567890},
      {"1+2", 3},           {"0x1F", 31},  {"12 ", 12},       {"-5", -5},               {"2*(3+4)", 14},
      {"(1<<4)|1", 17},     {"10-1", 9},
  };
  for (const auto& c : cases) {
    // The number is tried before a comma and at the end of the text, where nothing follows it. The
    // second item cs proves that the reader stopped at the right place.
    for (bool last : {false, true}) {
      const std::string items = last ? std::string("cs=5,sc=") + c.text : std::string("sc=") + c.text + ",cs=5";
      EEP_SdoChnl channel{};
      Intp->ScanPtr = items.c_str();
      EXPECT_EQ(1, REC_ReadSdoChannel(&channel)) << items;
      EXPECT_EQ(c.value, channel.sc) << items;
      EXPECT_EQ(5, channel.cs) << items;
    }
  }
  // Colours: a plain number is the code itself, names and forms as before.
  Page_Header header{};
  std::string items = "pn=\"P\",fc=12,bc=red,fn=rgb(1,2,3),bn=#777";
  Intp->ScanPtr = items.c_str();
  ASSERT_EQ(1, REC_ReadPageHeader(&header, 0));
  EXPECT_EQ(12u, header.fc);
  EXPECT_EQ(4u, header.bc);
  // The parts of rgb(1,2,3) stand from the lowest byte upwards, with the top bit set, so the value
  // cannot be mistaken for a small colour code.
  EXPECT_EQ(0x80030201u, header.fn);
  EXPECT_EQ(0x100FFu, header.bn);
}

TEST_F(RecordCodec, IconPixelRowsWithAndWithoutSeparators) {
  IconHeader icon{};
  StrCopyBounded(icon.name, "ic", sizeof icon.name);
  icon.type = 2;
  icon.width = 20;
  icon.height = 1;
  ASSERT_EQ(1, AllocateIcon(&icon));
  // AllocateIcon leaves the new icon as the current one, and the pointer is kept for the calls
  // below.
  IconHeader* cur = CurrentIconPtr;
  uint8_t* pixels = ICON_Pixels(cur);
  for (int i = 0; i < 20; i++) pixels[i] = uint8_t(i);
  char line[32];
  REC_SetOutput(line, sizeof line);
  // The dollar sign, 20 digits and the terminating zero take 22 places. An eleventh byte would
  // need 24, one more than allowed.
  REC_WriteIconPixelLine(cur, 0, 23);  // room for 10 bytes only
  EXPECT_STREQ("$00010203040506070809", line);
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(1u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("truncated from 20 to 10 bytes"));
  REC_SetOutput(line, sizeof line);
  REC_WriteIconPixelLine(cur, 1, 23);
  // The icon has a single row, so row 1 yields no pixels, and reading into it is refused at the
  // end of the test.
  EXPECT_STREQ("$", line);
  std::string row = "$ff,Ee";
  Intp->ScanPtr = row.c_str();
  EXPECT_EQ(1, REC_ReadIconPixelLine(cur, 0));
  EXPECT_EQ(0xFF, pixels[0]);
  EXPECT_EQ(0xEE, pixels[1]);
  // The text has only two pixels, and those behind them keep their former values.
  EXPECT_EQ(2, pixels[2]);
  Intp->ScanPtr = row.c_str();
  EXPECT_EQ(0, REC_ReadIconPixelLine(cur, 1));
}

TEST_F(RecordCodec, TerminalTokens) {
  struct {
    const char* line;
    int result;
  } cases[] = {{" can_bd0=666", 1}, {" nv_value5=", 1}, {" NR_DISPLAY_PAGES=3", 0}, {" Max_Global_Events=50", 1},
               {" display_width=0", 1}, {" filename=\"x.xut\"", 1}, {" bogus=1", 0}, {" options1", 0}};
  APPL_PendingErrorText[0] = 0;
  for (const auto& c : cases) {
    // Each text begins with the blank that follows the record letter.
    Intp->ScanPtr = c.line;
    EXPECT_EQ(c.result, ParseTerminalToken()) << c.line;
  }
  EXPECT_EQ(667, user_settings.can_bd0);
  // A name with nothing behind the equals sign stores the marker for "no value" and still counts
  // as understood.
  EXPECT_EQ(NO_VALUE_MARKER, user_settings.nv_value[5]);
  EXPECT_EQ(50, terminal_constants.max_global_events);
  // A width of 0 is accepted as a token but does not replace the present width.
  EXPECT_EQ(320, terminal_constants.display_width);
  EXPECT_NE(nullptr, std::strstr(general_settings.filename, "/x.xut"));
  // The first unknown name stays in the pending text: "bogus" came later and did not overwrite it.
  EXPECT_STREQ("Warning: unknown 't'-token: NR_DISPLAY_PAGES", APPL_PendingErrorText);
  APPL_PendingErrorText[0] = 0;
}

TEST_F(RecordCodec, FileReferences) {
  // The number after "file" is the index in the table, and items are separated by blanks here
  // instead of commas.
  std::string line = " file3=\"beep.wav\" pn=2 li=-1 da=20200122";
  Intp->ScanPtr = line.c_str();
  EXPECT_EQ(1, ReadFileReference());
  EXPECT_STREQ("beep.wav", file_ref_table[3].name);
  EXPECT_EQ(2, file_ref_table[3].page);
  line = " file4=\"x\" da=19991231";
  Intp->ScanPtr = line.c_str();
  EXPECT_EQ(0, ReadFileReference());
  // A refused line must leave its table entry empty.
  EXPECT_EQ(0, file_ref_table[4].name[0]);
}

}  // namespace
