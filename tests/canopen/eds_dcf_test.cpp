// The EDS/DCF creator: the shipped template regenerated from the node's
// dictionary, and files of a fixture application read by Python's configparser
// with a CiA 306 rule script.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "python_lines.h"
#include "appl_test_hooks.h"
#include "canopen/eds_creator.h"
#include "canopen/eds_template.h"
#include "model/appl_data.h"
#include "base/common_text.h"

namespace {

std::string TemplateFolder() { return std::string(XUT_SOURCE_DIR) + "/data/eds"; }

std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<std::string>& Messages() {
  static std::vector<std::string> lines;
  return lines;
}

int g_hour, g_minute;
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
  // Mapped PDOs with a dummy and a length-0 entry, an SDO client with a zero
  // identifier, two connected variables.
  void FixtureApplication() {
    pdo_chnl[0] = EEP_PdoChnl{0x201, 0, 254, 0, 0, {0x40030110, 0, 0, 0, 0, 0, 0, 0}};
    pdo_chnl[3] = EEP_PdoChnl{0x181, 0, 255, 50, 100, {0x40040120, 0x00050008, 0x40050100, 0x40070220, 0, 0, 0, 0}};
    sdo_chnl[0] = EEP_SdoChnl{0x601, 0x581, 1};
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
  int Convert(const std::string& out, int node, const char* folder = nullptr, EdsConvertOutput* result = nullptr) {
    std::string f = folder ? folder : TemplateFolder();
    EdsConvertInput in{out.c_str(), node, f.c_str(), EdsDevCommissioning{}};
    in.devComm.write = true;
    in.devComm.baudrate = 250;
    StrCopyBounded(in.devComm.nodeName, "Panel", sizeof in.devComm.nodeName);
    EdsConvertOutput local;
    return EdsCreator_Convert(in, result ? result : &local);
  }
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
  EXPECT_TRUE(ReadAll(fresh) == shipped) << "the template differs from the node's dictionary: run make_eds_template";
  auto lines = Rules(TemplateFolder() + "/" + EDS_TEMPLATE_NAME, "eds",
                     {"1800sub1/DefaultValue", "1014/DefaultValue", "1018sub1/DefaultValue", "DeviceInfo/NrOfTXPDO"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "ok");
  EXPECT_EQ(lines[1], "$NODEID+0x180");
  EXPECT_EQ(lines[2], "$NODEID+0x80");
  EXPECT_EQ(lines[4], "3");
}

TEST_F(EdsCreatorTest, DcfOfTheFixtureCarriesTheApplicationsChannelsAndAliases) {
  FixtureApplication();
  const std::string out = dir_ / "node1.DCF";
  EdsConvertOutput result;
  ASSERT_EQ(Convert(out, 1, nullptr, &result), 1) << (Messages().empty() ? "" : Messages().back());
  EXPECT_EQ(result.errors, 0);
  EXPECT_EQ(result.mapped, 4);  // 0x4003.01; 0x4004.01, the dummy and 0x4007.02
  EXPECT_TRUE(Said("Finished with 0 error(s), 4 object(s) mapped into PDO ."));
  EXPECT_NE(result.aliases.find("4004.01  AppVarInt32_1"), std::string::npos);
  const std::string raw = ReadAll(out);
  EXPECT_EQ(raw.rfind("; CANopen DCF (device configuration file) created by QZ's DCF CREATOR.\r\n", 0), 0u);
  struct Q {
    const char* key;
    const char* value;
  } q[] = {
      {"1800sub1/ParameterValue", "0x181"},       {"1800sub1/DefaultValue", "$NODEID+0x180"},
      {"1800sub2/ParameterValue", "0xFF"},        {"1800sub3/ParameterValue", "0x0"},
      {"1800sub5/ParameterValue", "0x64"},        {"1014/ParameterValue", "0x81"},
      {"1A00sub0/ParameterValue", "3"},           {"1A00sub1/ParameterValue", "0x40040120"},
      {"1A00sub2/ParameterValue", "0x50008"},     {"1A00sub3/ParameterValue", "0x0"},
      {"1A00sub4/ParameterValue", "0x40070220"},  {"1600sub1/ParameterValue", "0x40030110"},
      {"1400sub1/ParameterValue", "0x201"},       {"1280sub1/ParameterValue", "0x601"},
      {"1280sub3/ParameterValue", "1"},           {"1281sub1/ParameterValue", "0x80000000"},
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
  EXPECT_NE(raw.find("\r\n[Comments]\r\nLines=2\r\nLine1=Template"), std::string::npos);
}

TEST_F(EdsCreatorTest, EdsRenamesConnectedObjectsAndABackupNameOfADcfGivesAnEds) {
  FixtureApplication();
  g_hour = 13, g_minute = 30;
  const std::string out = dir_ / "node5.dcf.bak";
  ASSERT_EQ(Convert(out, 5), 1);
  EXPECT_TRUE(Said("Renamed object \"AppVarInt32_1\" to \"EngineSpeed\" ."));
  auto lines = Rules(out, "eds", {"4004sub1/ParameterName", "FileInfo/ModificationTime", "1800sub1/DefaultValue",
                                  "1A00sub1/DefaultValue", "FileInfo/LastEDS"});
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "ok");
  EXPECT_EQ(lines[1], "EngineSpeed");
  EXPECT_EQ(lines[2], "01:30PM");
  EXPECT_EQ(lines[3], "$NODEID+0x180");
  EXPECT_EQ(lines[4], "0x0");
  EXPECT_EQ(lines[5], "<none>");  // LastEDS belongs to a DCF
  EXPECT_EQ(ReadAll(out).rfind("; CANopen EDS (electronic datasheet)", 0), 0u);
}

TEST_F(EdsCreatorTest, NamesEndingInDcfMakeADcfAndTheClockReadsTwelveHours) {
  struct Case {
    const char* name;
    bool dcf;
  } names[] = {{"a.dcf", true}, {"A.DCF", true}, {"x.eds", false}, {"a.dcf.bak", false}, {"dcf", false}};
  for (const Case& c : names) EXPECT_EQ(EdsIsDcfName(c.name), c.dcf) << c.name;
  struct Time {
    int h, m;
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
  EXPECT_EQ(Convert(TemplateFolder() + "/../eds/./" + EDS_TEMPLATE_NAME, 1, nullptr, &r), 0);
  EXPECT_TRUE(Said("Error: output would overwrite input file !"));
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(ReadAll(templ), before);

  Messages().clear();
  EXPECT_EQ(Convert(dir_ / "x.dcf", 1, dir_.path().c_str(), &r), 0);
  EXPECT_TRUE(Said(".. ERROR ! (couldn't load EDS template)"));

  Messages().clear();
  pdo_chnl[4].ma[0] = 0x40046308;  // 0x4004.63 is no object
  Var(2, "Ghost", 0x4004, 0x63);
  EXPECT_EQ(Convert(dir_ / "y.dcf", 1, nullptr, &r), 0);
  EXPECT_EQ(r.errors, 2);
  EXPECT_TRUE(Said("Mapped object 0x4004.63 not found in the OD !"));
  EXPECT_TRUE(Said("Variable 'Ghost' connected to non-existing object (0x4004.63) !"));
  EXPECT_TRUE(Said("Finished with 2 error(s), 0 object(s) mapped into PDO ."));
}

TEST_F(EdsCreatorTest, TemplateEntriesBeyondTheListAreErrors) {
  std::ofstream t(dir_ / EDS_TEMPLATE_NAME, std::ios::binary);
  t << "[FileInfo]\r\nFileName=big.eds\r\n[ManufacturerObjects]\r\n";
  for (int i = 0; i < EDS_MAX_ENTRIES + 3; ++i)
    t << "[" << std::hex << 0x2000 + i << "]\r\nParameterName=n\r\nDataType=0x0007\r\nAccessType=rw\r\nDefaultValue=0\r\n";
  t.close();
  EdsConvertOutput r;
  EXPECT_EQ(Convert(dir_ / "big.eds", 1, dir_.path().c_str(), &r), 0);
  EXPECT_TRUE(Said(".. ok, loaded 1024 OD-entries ."));
  EXPECT_EQ(r.errors, 3);
  EXPECT_TRUE(Said("Template entry 1025 dropped: more than 1024 OD-entries !"));
}
