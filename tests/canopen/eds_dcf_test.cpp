// The EDS/DCF creator: the shipped template regenerated from the node's
// dictionary, and files of a fixture application read by Python's configparser
// with a CiA 306 rule script.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "disk_full.h"
#include "temp_dir.h"
#include "python_lines.h"
#include "appl_test_hooks.h"
#include "canopen/eds_creator.h"
#include "canopen/eds_template.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "base/string_format.h"

namespace {

// Checks the creator that turns an EDS template and the application's PDO, SDO and variable tables
// into an EDS or DCF file. A test fills the global tables, converts into a temporary folder, then
// compares the return value, the error and mapping counts, the collected messages and the written
// file. File contents are checked twice over: raw bytes for line ends and headers, and a Python
// rule script for validity and single values. Tables, message sink and clock are process-wide, so
// the fixture sets them before each test and clears them afterwards.
std::string TemplateFolder() { return std::string(XUT_SOURCE_DIR) + "/data/eds"; }

// Binary mode keeps CR LF pairs visible to the comparisons. A file that can't be opened gives an
// empty string, so a caller that needs the file must check for that.
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// The sink is a lambda without captures and can't reach fixture members, so the lines live in a
// static that outlasts each test and has to be cleared.
std::vector<std::string>& Messages() {
  static std::vector<std::string> lines;
  return lines;
}

int g_hour, g_minute;
// Months count from 0 and years from 1900, so 6 and 126 give the date 07-04-2026 expected in the
// files.
void DrivenClock(struct tm* utc) {
  *utc = tm{};
  utc->tm_year = 2026 - 1900;
  utc->tm_mon = 6;
  utc->tm_mday = 4;
  utc->tm_hour = g_hour;
  utc->tm_min = g_minute;
}

// The rule script's verdict and the values asked.
std::vector<std::string> Rules(const std::string& file, const char* kind, const std::vector<std::string>& queries) {
  // Every argument is wrapped in single quotes, so neither the path nor a query may contain one.
  // The answer starts with the verdict, followed by one line per query in the order asked.
  std::string args = "'" + file + "' " + kind;
  for (const std::string& q : queries) args += " '" + q + "'";
  return PythonScriptLines("tests/canopen/eds_rules.py", args.c_str());
}

class EdsCreatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAppl_Clear();
    for (EEP_PdoChnl& p : pdo_chnl) p = EEP_PdoChnl{};
    for (EEP_SdoChnl& c : sdo_chnl) c = EEP_SdoChnl{};
    Messages().clear();
    EdsCreator_SetMessageSink([](const char* line) { Messages().push_back(line); });
    EdsSetClock(DrivenClock);
    g_hour = 0, g_minute = 5;
  }
  void TearDown() override {
    EdsCreator_SetMessageSink(nullptr);
    EdsSetClock(nullptr);
    TestAppl_Clear();
  }
  // Mapped PDOs with a length-0 entry, an unused PDO, an SDO client with a
  // zero identifier, two connected variables.
  void FixtureApplication() {
    pdo_chnl[0] = EEP_PdoChnl{0x201, 0, 254, 0, 0, {0x40030110, 0, 0, 0, 0, 0, 0, 0}};
    // An entry packs index, subindex and bit length: 0x40040120 is object 0x4004, subindex 01, 32
    // bits. Channel 0 comes out as the first receive PDO (1400, 1600) and channel 3 as the first
    // transmit PDO (1800, 1A00).
    pdo_chnl[3] = EEP_PdoChnl{0x181, 0, 255, 50, 100, {0x40040120, 0x40050108, 0x40050100, 0x40060110, 0, 0, 0, 0}};
    sdo_chnl[0] = EEP_SdoChnl{0x601, 0x581, 1};
    // The zero in one identifier disables the whole client: both 1281sub1 and 1281sub2 are
    // expected as 0x80000000, and 0x582 is not written.
    sdo_chnl[1] = EEP_SdoChnl{0, 0x582, 2};
    Var(0, "EngineSpeed", 0x4004, 1);
    Var(1, "OilTemp", 0x4003, 2);
  }
  void Var(int n, const char* name, uint16_t index, uint8_t sub) {
    EEP_VarDef& d = APPL_VarDefs()[n];
    StrCopyBounded(d.Name, name, sizeof d.Name);
    d.CopIndex = index;
    d.CopSubindex = sub;
  }
  // The input holds bare pointers into out and f, so both strings must live until the conversion
  // returns. A null folder selects the shipped template, and a null result sends the counts to a
  // local that is dropped.
  int Convert(const std::string& out, int node, const char* folder = nullptr, EdsConvertOutput* result = nullptr) {
    std::string f = folder ? folder : TemplateFolder();
    EdsConvertInput in{out.c_str(), node, f.c_str(), EdsDevCommissioning{}};
    in.devComm.write = true;
    in.devComm.baudrate = 250;
    StrCopyBounded(in.devComm.nodeName, "Panel", sizeof in.devComm.nodeName);
    EdsConvertOutput local;
    return EdsCreator_Convert(in, result ? result : &local);
  }
  // Compares whole lines, so the expected text must include the final punctuation.
  bool Said(const std::string& text) {
    for (const std::string& m : Messages())
      if (m == text) return true;
    return false;
  }
  TempDir dir_;
};

}  // namespace

TEST_F(EdsCreatorTest, ShippedTemplateIsWhatTheGeneratorWritesAndKeepsTheRules) {
  const std::string fresh = dir_ / EDS_TEMPLATE_NAME;
  ASSERT_EQ(EdsTemplate_Write(fresh.c_str()), 1);
  const std::string shipped = ReadAll(TemplateFolder() + "/" + EDS_TEMPLATE_NAME);
  ASSERT_FALSE(shipped.empty()) << "data/eds lacks the template: run make_eds_template";
  // Comparing inside EXPECT_TRUE makes a mismatch print the hint instead of both complete files.
  EXPECT_TRUE(ReadAll(fresh) == shipped) << "the template differs from the node's dictionary: run make_eds_template";
  // The node's PDOs start not valid, it sets its emergency identifier from its
  // id and maps no dummy entries.
  auto lines = Rules(TemplateFolder() + "/" + EDS_TEMPLATE_NAME, "eds",
                     {"1800sub1/DefaultValue", "1014/DefaultValue", "1018sub1/DefaultValue", "DeviceInfo/NrOfTXPDO",
                      "1400sub1/DefaultValue", "DummyUsage/Dummy0005", "DummyUsage/Dummy0002"});
  // Seven values plus the verdict. The one for 1018sub1, lines[3], is not compared.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "ok");
  EXPECT_EQ(lines[1], "0x80000000");
  EXPECT_EQ(lines[2], "$NODEID+0x80");
  EXPECT_EQ(lines[4], "3");
  EXPECT_EQ(lines[5], "0x80000000");
  EXPECT_EQ(lines[6], "0");
  EXPECT_EQ(lines[7], "0");
}

TEST_F(EdsCreatorTest, DcfOfTheFixtureCarriesTheApplicationsChannelsAndAliases) {
  FixtureApplication();
  const std::string out = dir_ / "node1.DCF";
  EdsConvertOutput result;
  ASSERT_EQ(Convert(out, 1, nullptr, &result), 1) << (Messages().empty() ? "" : Messages().back());
  EXPECT_EQ(result.errors, 0);
  EXPECT_EQ(result.mapped, 4);  // 0x4003.01; 0x4004.01, 0x4005.01 and 0x4006.01
  EXPECT_TRUE(Said("Finished with 0 error(s), 4 object(s) mapped into PDO ."));
  EXPECT_NE(result.aliases.find("4004.01  AppVarInt32_1"), std::string::npos);
  const std::string raw = ReadAll(out);
  // rfind with position 0 is a starts-with test, so nothing may precede the header line.
  EXPECT_EQ(raw.rfind("; CANopen DCF (device configuration file) created by QZ's DCF CREATOR.\r\n", 0), 0u);
  // A DCF keeps the template's DefaultValue and puts the application's setting beside it as
  // ParameterValue: 1800sub1 has 0x80000000 and 0x181. The emergency identifier is worked out for
  // the node, 0x80 + 1 = 0x81. The zero-length entry 0x40050100 becomes 0x0 but keeps its slot, so
  // 0x40060110 stays in 1A00sub4. Variable names go to Denotation and leave ParameterName alone.
  struct Q {
    const char* key;
    const char* value;
  } q[] = {
      {"1800sub1/ParameterValue", "0x181"},       {"1800sub1/DefaultValue", "0x80000000"},
      {"1800sub2/ParameterValue", "0xFF"},        {"1800sub3/ParameterValue", "0x0"},
      {"1800sub5/ParameterValue", "0x64"},        {"1014/ParameterValue", "0x81"},
      {"1A00sub0/ParameterValue", "3"},           {"1A00sub1/ParameterValue", "0x40040120"},
      {"1A00sub2/ParameterValue", "0x40050108"},  {"1A00sub3/ParameterValue", "0x0"},
      {"1A00sub4/ParameterValue", "0x40060110"},  {"1600sub1/ParameterValue", "0x40030110"},
      {"1401sub1/ParameterValue", "0x80000000"},  {"1802sub1/ParameterValue", "0x80000000"},
      {"1400sub1/ParameterValue", "0x201"},       {"1280sub1/ParameterValue", "0x601"},
      {"1280sub3/ParameterValue", "1"},           {"1281sub1/ParameterValue", "0x80000000"},
      {"1014/DefaultValue", "$NODEID+0x80"},      {"1282sub3/ParameterValue", "2"},  // no server id: the template's
      {"1281sub2/ParameterValue", "0x80000000"},  {"4004sub1/Denotation", "EngineSpeed"},
      {"4004sub1/ParameterName", "AppVarInt32_1"}, {"4003sub2/Denotation", "OilTemp"},
      {"FileInfo/CreationTime", "12:05AM"},       {"FileInfo/CreationDate", "07-04-2026"},
      {"FileInfo/FileName", "node1.DCF"},         {"FileInfo/LastEDS", EDS_TEMPLATE_NAME},
      {"Comments/Lines", "2"},                    {"Comments/Line2", "generated from the simulated node by make_eds_template."},
      {"DeviceComissioning/NodeID", "1"},         {"DeviceComissioning/Baudrate", "250"},
      {"DeviceComissioning/NodeName", "Panel"},   {"DeviceInfo/CompactPDO", "0"},
  };
  std::vector<std::string> keys;
  for (const Q& x : q) keys.push_back(x.key);
  auto lines = Rules(out, "dcf", keys);
  ASSERT_EQ(lines.size(), keys.size() + 1);
  EXPECT_EQ(lines[0], "ok");
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(lines[i + 1], q[i].value) << q[i].key;
  // Looks at the raw text because a lookup by key shows neither the line ends nor the order of the
  // lines.
  EXPECT_NE(raw.find("\r\n[Comments]\r\nLines=2\r\nLine1=Template"), std::string::npos);
}

TEST_F(EdsCreatorTest, EdsRenamesConnectedObjectsAndABackupNameOfADcfGivesAnEds) {
  FixtureApplication();
  g_hour = 13, g_minute = 30;
  const std::string out = dir_ / "node5.dcf.bak";
  ASSERT_EQ(Convert(out, 5), 1);
  // An EDS gets the variable's name as the ParameterName itself, where a DCF would use Denotation.
  EXPECT_TRUE(Said("Renamed object \"AppVarInt32_1\" to \"EngineSpeed\" ."));
  auto lines = Rules(out, "eds", {"4004sub1/ParameterName", "FileInfo/ModificationTime", "1800sub1/DefaultValue",
                                  "1A00sub1/DefaultValue", "FileInfo/LastEDS"});
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "ok");
  EXPECT_EQ(lines[1], "EngineSpeed");
  EXPECT_EQ(lines[2], "01:30PM");
  // The fixture's 0x181 and its mapping do not reach an EDS, which keeps the template's defaults.
  EXPECT_EQ(lines[3], "0x80000000");
  EXPECT_EQ(lines[4], "0x0");
  EXPECT_EQ(lines[5], "<none>");  // LastEDS belongs to a DCF
  EXPECT_EQ(ReadAll(out).rfind("; CANopen EDS (electronic datasheet)", 0), 0u);
}

TEST_F(EdsCreatorTest, NamesEndingInDcfMakeADcfAndTheClockReadsTwelveHours) {
  struct Case {
    const char* name;
    // Only the end of the name counts, in either case, and the dot is needed: plain "dcf" is no
    // DCF.
    bool dcf;
  } names[] = {{"a.dcf", true}, {"A.DCF", true}, {"x.eds", false}, {"a.dcf.bak", false}, {"dcf", false}};
  for (const Case& c : names) EXPECT_EQ(EdsIsDcfName(c.name), c.dcf) << c.name;
  struct Time {
    int h, m;
    // Hours 0 and 12 are the edge cases: both print as 12, told apart by AM and PM.
    const char* text;
  } times[] = {{0, 5, "12:05AM"}, {11, 59, "11:59AM"}, {12, 0, "12:00PM"}, {13, 30, "01:30PM"}};
  for (const Time& t : times) {
    struct tm utc{};
    utc.tm_hour = t.h, utc.tm_min = t.m;
    char text[16];
    EdsFormatTime(utc, text, sizeof text);
    EXPECT_STREQ(text, t.text);
  }
}

TEST_F(EdsCreatorTest, FaultsAreCountedAndNamed) {
  // The template's own file under another name: nothing is written over it.
  const std::string templ = TemplateFolder() + "/" + EDS_TEMPLATE_NAME;
  const std::string before = ReadAll(templ);
  EdsConvertOutput r;
  // The detour through ../eds/./ spells the template's path differently, so a plain comparison of
  // the two strings would miss that it is the same file.
  EXPECT_EQ(Convert(TemplateFolder() + "/../eds/./" + EDS_TEMPLATE_NAME, 1, nullptr, &r), 0);
  EXPECT_TRUE(Said("Error: output would overwrite input file !"));
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(ReadAll(templ), before);

  Messages().clear();
  // The temporary folder holds no template at this point, so loading fails.
  EXPECT_EQ(Convert(dir_ / "x.dcf", 1, dir_.path().c_str(), &r), 0);
  EXPECT_TRUE(Said(".. ERROR ! (couldn't load EDS template)"));

  Messages().clear();
  pdo_chnl[4].ma[0] = 0x40046308;  // 0x4004.63 is no object
  Var(2, "Ghost", 0x4004, 0x63);
  EXPECT_EQ(Convert(dir_ / "y.dcf", 1, nullptr, &r), 0);
  // One error comes from the PDO entry and one from the variable. An object that isn't found is
  // not counted as mapped, unlike one that is found but not mappable.
  EXPECT_EQ(r.errors, 2);
  EXPECT_TRUE(Said("Mapped object 0x4004.63 not found in the OD !"));
  EXPECT_TRUE(Said("Variable 'Ghost' connected to non-existing object (0x4004.63) !"));
  EXPECT_TRUE(Said("Finished with 2 error(s), 0 object(s) mapped into PDO ."));
}

TEST_F(EdsCreatorTest, TemplateEntriesBeyondTheListAreErrors) {
  std::ofstream t(dir_ / EDS_TEMPLATE_NAME, std::ios::binary);
  t << "[FileInfo]\r\nFileName=big.eds\r\n[ManufacturerObjects]\r\n";
  // Writes 1027 sections, 0x2000 to 0x2402. The first 1024 are loaded and each of the other three
  // counts as one error.
  for (int i = 0; i < EDS_MAX_ENTRIES + 3; ++i)
    t << "[" << std::hex << 0x2000 + i << "]\r\nParameterName=n\r\nDataType=0x0007\r\nAccessType=rw\r\nDefaultValue=0\r\n";
  // Closing flushes the stream; the conversion must find the complete template.
  t.close();
  EdsConvertOutput r;
  EXPECT_EQ(Convert(dir_ / "big.eds", 1, dir_.path().c_str(), &r), 0);
  EXPECT_TRUE(Said(".. ok, loaded 1024 OD-entries ."));
  EXPECT_EQ(r.errors, 3);
  EXPECT_TRUE(Said("Template entry 1025 dropped: more than 1024 OD-entries !"));
}

// Mappings the node refuses are written as the application has them, each named
// and counted: an object the template marks not mappable, and a dummy entry the
// template's DummyUsage does not offer (the shipped template offers none).
TEST_F(EdsCreatorTest, MappingsTheNodeRefusesAreNamed) {
  // A template that offers the dummy 0x0005.
  std::string offering = ReadAll(TemplateFolder() + "/" + EDS_TEMPLATE_NAME);
  const size_t at = offering.find("Dummy0005=0");
  ASSERT_NE(at, std::string::npos);
  // 11 is the length of the text found, so just that one switch changes.
  offering.replace(at, 11, "Dummy0005=1");
  // The unnamed stream is closed at the end of the statement, so the file is complete before the
  // first conversion reads it.
  std::ofstream(dir_ / EDS_TEMPLATE_NAME, std::ios::binary) << offering;
  struct Case {
    uint32_t entry;
    bool offered;
    const char* warning;  // null: accepted
  } cases[] = {
      {0x10170010, false, "Mapped object 0x1017.00 is not PDO-mappable !"},
      {0x40040920, false, "Mapped object 0x4004.09 is not PDO-mappable !"},
      {0x00050008, false, "Mapped object 0x0005.00 is not PDO-mappable !"},
      {0x00050008, true, nullptr},
      {0x40040120, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Messages().clear();
    pdo_chnl[3] = EEP_PdoChnl{0x181, 0, 255, 0, 0, {c.entry, 0, 0, 0, 0, 0, 0, 0}};
    const std::string out = dir_ / "map.dcf";
    EdsConvertOutput r;
    // A refused mapping makes the call return 0, yet the file is still written and the entry still
    // counts as mapped, as the checks below show.
    EXPECT_EQ(Convert(out, 1, c.offered ? dir_.path().c_str() : nullptr, &r), c.warning ? 0 : 1);
    EXPECT_EQ(r.errors, c.warning ? 1 : 0);
    EXPECT_EQ(r.mapped, 1);
    if (c.warning) EXPECT_TRUE(Said(c.warning));
    auto lines = Rules(out, "dcf", {"1A00sub1/ParameterValue"});
    ASSERT_EQ(lines.size(), 2u);
    // The number has no leading zeros: 0x00050008 is expected as 0x50008.
    EXPECT_EQ(lines[1], StrFormat("0x%X", c.entry));
  }
}

// A control character inside a template value is not copied: a CR would end
// the line for a reader that ends lines at CR, and its rest would be a key.
TEST_F(EdsCreatorTest, TemplateValuesWithControlCharactersStayOneLine) {
  std::string templ = ReadAll(TemplateFolder() + "/" + EDS_TEMPLATE_NAME);
  const std::string name = "ParameterName=Producer Heartbeat Time";
  const size_t at = templ.find(name);
  ASSERT_NE(at, std::string::npos);
  // The CR, the 0x01 and the tab must vanish and the rest close up, giving "ab=1c". The tab also
  // ends the hex escape; a c directly after \x01 would be read as another hex digit.
  templ.replace(at, name.size(), "ParameterName=a\rb=1\x01\tc");
  const size_t line = templ.find("Line1=");
  ASSERT_NE(line, std::string::npos);
  // 6 is the length of "Line1=", so the text lands at the start of the value and should come out
  // as "xy=" before the old comment.
  templ.insert(line + 6, "x\ry=");
  std::ofstream(dir_ / EDS_TEMPLATE_NAME, std::ios::binary) << templ;
  const std::string out = dir_ / "cr.dcf";
  ASSERT_EQ(Convert(out, 1, dir_.path().c_str()), 1);
  const std::string raw = ReadAll(out);
  for (size_t i = 0; i < raw.size(); ++i) {
    // Without the cast, bytes from 0x80 up could be negative and fail the check against 0x20.
    const uint8_t ch = uint8_t(raw[i]);
    // Reading one past a final CR is defined for std::string: it gives the terminating zero, which
    // fails the comparison.
    if (ch == '\r') ASSERT_EQ(raw[i + 1], '\n') << "a CR alone at " << i;
    else if (ch != '\n') ASSERT_GE(ch, 0x20) << "control character at " << i;
  }
  auto lines = Rules(out, "dcf", {"1017/ParameterName", "Comments/Line1"});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "ok");
  EXPECT_EQ(lines[1], "ab=1c");
  EXPECT_EQ(lines[2].rfind("xy=Template", 0), 0u) << lines[2];
}

// Writing over a DCF on a disk that fills up fails and leaves the old file.
TEST_F(EdsCreatorTest, DcfOnAFullDiskKeepsTheOldFile) {
  FixtureApplication();
  const std::string out = dir_ / "node1.dcf";
  std::ofstream(out, std::ios::binary) << "old DCF";
  EdsConvertOutput r;
  {
    // The limit of 4096 bytes is below the more than 10000 a finished file needs, so the write
    // breaks off partway. The inner block ends the limit before the files are examined.
    DiskFullAt full(4096);
    EXPECT_EQ(Convert(out, 1, nullptr, &r), 0);
  }
  EXPECT_TRUE(Said("Error: couldn't write output file !"));
  EXPECT_EQ(ReadAll(out), "old DCF");
  // The old file must also be the only one, so no partly written file may be left beside it.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path()))
    EXPECT_EQ(entry.path().filename(), "node1.dcf");
  // With room again, the same call replaces the old file.
  EXPECT_EQ(Convert(out, 1, nullptr, &r), 1);
  EXPECT_GT(ReadAll(out).size(), 10000u);
}
