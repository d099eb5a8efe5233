// The CAN interface settings (section CanInterface): loading, saving and the
// numbers of their texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "can/can_intf_settings.h"
#include "base/common_text.h"
#include "platform/ini_file.h"
#include "base/tool_settings.h"

namespace {

class CanIntfSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a literal.
    char dir[] = "/tmp/canintf_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/settings.ini";
    // The settings are global, so values from one test would otherwise reach the next.
    CanIntf_DefaultSettings(&CanIntf_Settings);
  }
  void TearDown() override {
    // rmdir removes empty directories only, so the file has to go first.
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
    CanIntf_DefaultSettings(&CanIntf_Settings);
  }
  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // load reads it.
  void WriteFile(const std::string& text) { std::ofstream(path_) << text; }
  std::string ReadFile() {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_, path_;
};

TEST_F(CanIntfSettingsTest, MissingKeysTakeTheirDefaultsAndTheLinkKeysTheValuesInMemory) {
  // These values differ from the defaults, which shows where a missing key gets its value: the
  // CvUDP ones survive the load, while interfaceType 7 falls back to 0.
  CanIntf_Settings.cvudpFlags = 1;
  StrCopyBounded(CanIntf_Settings.cvudpRemoteIP, "10.1.2.3", 44);
  CanIntf_Settings.interfaceType = 7;
  WriteFile("[CanInterface]\nNTCanNetNumber=3\nPCAN_Interrupt=$A\n");
  CanIntf_LoadSettings(path_.c_str());
  const CanInterfaceSettings& s = CanIntf_Settings;
  EXPECT_EQ(s.interfaceType, 0);
  EXPECT_EQ(s.dongleBaseAddr, 888);
  EXPECT_EQ(s.ntcanNetNumber, 3);
  EXPECT_EQ(s.pcanIoAddress, 888);
  // A '$' marks a hexadecimal number in the file, so $A is read as 10.
  EXPECT_EQ(s.pcanInterrupt, 10);
  EXPECT_STREQ(s.pcanNetName, "KorvoNet");
  EXPECT_EQ(s.vectorAccessMask, 1);
  EXPECT_STREQ(s.vectorChannelName, "Virtual Channel 1");
  EXPECT_EQ(s.cvudpFlags, 1);
  EXPECT_STREQ(s.cvudpRemoteIP, "10.1.2.3");
  EXPECT_STREQ(s.cvudpLocalIP, "0.0.0.0");
  EXPECT_EQ(s.cvudpRemotePort, 55556);
  EXPECT_EQ(s.cvudpLocalPort, 55556);
}

TEST_F(CanIntfSettingsTest, LongTextsAreCutAndEveryKeyIsWritten) {
  WriteFile("[Foreign]\nKeep=me\n[CanInterface]\nPCAN_NetName=" + std::string(300, 'n') +
            "\nVectorChannelName=" + std::string(300, 'v') + "\nCvUDP_RemoteIP=" + std::string(60, '1') +
            "\nCvUDP_LocalIP=127.0.0.1\nCanInterfaceType=1\nCvUDP_flags=1\nCvUDP_remote_server_port=40000\n");
  CanIntf_LoadSettings(path_.c_str());
  // Longer texts are cut without an error: names to 254 characters, the IP address to 39.
  EXPECT_EQ(std::string(CanIntf_Settings.pcanNetName), std::string(254, 'n'));
  EXPECT_EQ(std::string(CanIntf_Settings.vectorChannelName), std::string(254, 'v'));
  EXPECT_EQ(std::string(CanIntf_Settings.cvudpRemoteIP), std::string(39, '1'));
  EXPECT_EQ(CanIntf_Settings.interfaceType, 1);
  EXPECT_EQ(CanIntf_Settings.cvudpRemotePort, 40000);
  ASSERT_EQ(CanIntf_SaveSettings(path_.c_str()), 1);
  // Opened after the save, so it reads what was written to disk.
  IniFile ini(path_);
  // Saving keeps sections that belong to others.
  EXPECT_EQ(ini.ReadString("Foreign", "Keep", ""), "me");
  const std::vector<std::string> keys = {"DebugFlags",      "CanInterfaceType", "CanDongleBaseAddr",
                                         "NTCanNetNumber",  "NTCanStartPCC",    "NTCanStopPCC",
                                         "PCAN_IOaddress",  "PCAN_Interrupt",   "PCAN_NetName",
                                         "VectorAccessMask", "VectorChannelName", "CvUDP_flags",
                                         "CvUDP_RemoteIP",  "CvUDP_LocalIP",    "CvUDP_remote_server_port",
                                         "CvUDP_local_server_port"};
  std::vector<std::string> written = ini.Keys("CanInterface");
  // Keys already in the file keep their place; every field is there.
  for (const std::string& k : keys) EXPECT_TRUE(ini.ValueExists("CanInterface", k)) << k;
  // All 16 keys were found above, so an equal count proves that no further key was written.
  EXPECT_EQ(written.size(), keys.size());
  // Numbers are saved in decimal, although the loader also takes hexadecimal.
  EXPECT_EQ(ini.ReadString("CanInterface", "PCAN_IOaddress", ""), "888");
  EXPECT_EQ(ini.ReadString("CanInterface", "CvUDP_LocalIP", ""), "127.0.0.1");
  CanInterfaceSettings saved = CanIntf_Settings;
  // Going back to the defaults first means that the values compared below must come from the file.
  CanIntf_DefaultSettings(&CanIntf_Settings);
  CanIntf_LoadSettings(path_.c_str());
  // memcmp also compares the bytes behind each string's end and any padding, so both loads must
  // start from the same defaults.
  EXPECT_EQ(std::memcmp(&saved, &CanIntf_Settings, sizeof saved), 0);
  // The save does not create missing directories; it reports failure.
  EXPECT_EQ(CanIntf_SaveSettings((dir_ + "/no/such/dir/x.ini").c_str()), 0);
}

// A leading '$' or 0x selects hexadecimal, otherwise the text is decimal. Parsing stops at the
// first character that is no digit, so "12ab" gives 12, and with no digit at all the result is 0.
// A blank right after the prefix ends it too: "0x 12" gives 0.
TEST(CanIntfNumbers, ParseAndFormat) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"$1A", 26},  {"0x2F8", 760}, {"888", 888}, {"12ab", 12}, {"abc", 0},
                        {"$", 0},     {"0x 12", 0},   {"$ff ", 255}, {"", 0},     {"$0378", 888}};
  for (const Case& c : cases) EXPECT_EQ(CanIntf_ParseNumber(c.text), c.value) << c.text;
  char text[16];
  // 888 is 0x378, filled up with a zero to the four digits asked for.
  CanIntf_FormatHex(888, 4, text, sizeof text);
  EXPECT_STREQ(text, "$0378");
  // A value too wide for the digits keeps its low ones: 0xABCDE in two digits is DE.
  CanIntf_FormatHex(0xABCDE, 2, text, sizeof text);
  EXPECT_STREQ(text, "$DE");
}

}  // namespace
