// The CAN interface settings (section CanInterface) and the "CAN Interface
// Selection" dialog, answered through the modal hook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "windows/can_intf_form1.h"
#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "base/common_text.h"
#include "platform/ini_file.h"
#include "platform/message_box.h"
#include "base/tool_settings.h"
#include "modal_answer.h"
#include "shell_env.h"

namespace {

class CanIntfSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/canintf_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/settings.ini";
    CanIntf_DefaultSettings(&CanIntf_Settings);
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
    CanIntf_DefaultSettings(&CanIntf_Settings);
  }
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
  EXPECT_EQ(std::string(CanIntf_Settings.pcanNetName), std::string(254, 'n'));
  EXPECT_EQ(std::string(CanIntf_Settings.vectorChannelName), std::string(254, 'v'));
  EXPECT_EQ(std::string(CanIntf_Settings.cvudpRemoteIP), std::string(39, '1'));
  EXPECT_EQ(CanIntf_Settings.interfaceType, 1);
  EXPECT_EQ(CanIntf_Settings.cvudpRemotePort, 40000);
  ASSERT_EQ(CanIntf_SaveSettings(path_.c_str()), 1);
  IniFile ini(path_);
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
  EXPECT_EQ(written.size(), keys.size());
  EXPECT_EQ(ini.ReadString("CanInterface", "PCAN_IOaddress", ""), "888");
  EXPECT_EQ(ini.ReadString("CanInterface", "CvUDP_LocalIP", ""), "127.0.0.1");
  CanInterfaceSettings saved = CanIntf_Settings;
  CanIntf_DefaultSettings(&CanIntf_Settings);
  CanIntf_LoadSettings(path_.c_str());
  EXPECT_EQ(std::memcmp(&saved, &CanIntf_Settings, sizeof saved), 0);
  EXPECT_EQ(CanIntf_SaveSettings((dir_ + "/no/such/dir/x.ini").c_str()), 0);
}

TEST(CanIntfNumbers, ParseAndFormat) {
  struct Case {
    const char* text;
    int value;
  };
  const Case cases[] = {{"$1A", 26},  {"0x2F8", 760}, {"888", 888}, {"12ab", 12}, {"abc", 0},
                        {"$", 0},     {"0x 12", 0},   {"$ff ", 255}, {"", 0},     {"$0378", 888}};
  for (const Case& c : cases) EXPECT_EQ(CanIntf_ParseNumber(c.text), c.value) << c.text;
  char text[16];
  CanIntf_FormatHex(888, 4, text, sizeof text);
  EXPECT_STREQ(text, "$0378");
  CanIntf_FormatHex(0xABCDE, 2, text, sizeof text);
  EXPECT_STREQ(text, "$DE");
}

class CanIntfFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeQtApplication();
    CanIntf_DefaultSettings(&settings_);
    boxes_.clear();
    oldBox_ = MsgBox_SetHook([](const char* text, const char* caption, uint32_t, int32_t) {
      boxes_.push_back(std::string(caption) + ": " + text);
      return int(mrOk);
    });
  }
  void TearDown() override { MsgBox_SetHook(oldBox_); }
  // Shows the dialog; the answer edits its controls and presses a button.
  int Run(const std::function<void(TCanIntfForm1*)>& edit, bool ok = true) {
    TCanIntfForm1 form(&settings_);
    ScopedModalAnswer answer([&](QDialog* d) {
      auto* f = static_cast<TCanIntfForm1*>(d);
      edit(f);
      if (ok) f->Btn_OkClick();
      return ok ? f->result() : int(mrCancel);
    });
    return form.Execute();
  }
  static void Pick(TCanIntfForm1* f, int index) {
    f->Rg_Buttons->button(index)->setChecked(true);
    f->Rg_InterfaceTypeClick(index);
  }
  CanInterfaceSettings settings_;
  std::unique_ptr<QApplication> app_;
  static inline std::vector<std::string> boxes_;
  MessageBoxHook oldBox_ = nullptr;
};

TEST_F(CanIntfFormTest, RadioItemsPagesAndInterfaceCodes) {
  struct Case {
    int32_t code;
    int index;
    const char* page;
  };
  const Case cases[] = {{0, 0, "Info"},       {1, 1, "CAN via UDP"}, {2, 2, "NTCAN"},  {5, 3, "PCAN Light"},
                        {6, 4, "PCAN USB"},   {4, 5, "PCAN API"},    {7, 6, "Kvaser"}, {8, 7, "Vector"},
                        {3, 0, "Info"},       {99, 0, "Info"}};
  for (const Case& c : cases) {
    settings_.interfaceType = c.code;
    int shown = -1;
    QString page, item;
    ASSERT_EQ(Run([&](TCanIntfForm1* f) {
      shown = f->Rg_Buttons->checkedId();
      page = f->PageControl1->tabText(f->PageControl1->currentIndex());
      item = f->Rg_Buttons->checkedButton()->text();
    }),
              mrOk);
    EXPECT_EQ(shown, c.index) << c.code;
    EXPECT_EQ(page, c.page) << c.code;
    EXPECT_EQ(item, CanIntf_RadioItems[c.index]);
    EXPECT_EQ(settings_.interfaceType, CanIntf_CodeOfRadioIndex(c.index));
  }
  ASSERT_EQ(Run([](TCanIntfForm1* f) { Pick(f, 3); }), mrOk);
  EXPECT_EQ(settings_.interfaceType, 5);
}

TEST_F(CanIntfFormTest, OkTakesTheControlsWithTheirFallbacks) {
  settings_.debugFlags = 6;
  QString io;
  ASSERT_EQ(Run([&](TCanIntfForm1* f) {
    io = f->Ed_CanLightIO->text();
    Pick(f, 1);
    EXPECT_EQ(f->PageControl1->currentWidget()->objectName(), "TS_CANvUDP");
    f->Chk_UseDebugging->setChecked(true);
    f->Ed_CanLightIO->setText("0x2F8");
    f->Ed_CanLightIRQ->setText("16");
    f->Ed_NTCAN_net_no->setText("two");
    f->Ed_VectorAccessMask->setText("$10");
    f->Chk_CvUDP_Client->setChecked(true);
    f->Ed_VCAN_RemoteIP->setText("127.0.0.1");
    f->Ed_CvUDP_RemoteServerPort->setText("40001");
    f->Ed_CvUDP_LocalServerPort->setText("port");
    EXPECT_EQ(f->CB_LocalIPs->currentIndex(), -1);  // "0.0.0.0" is none of the PC's addresses
  }),
            mrOk);
  EXPECT_EQ(io, "$0378");
  const CanInterfaceSettings& s = settings_;
  EXPECT_EQ(s.interfaceType, 1);
  EXPECT_EQ(s.debugFlags, 7);
  EXPECT_EQ(s.pcanIoAddress, 760);
  EXPECT_EQ(s.pcanInterrupt, 7);
  EXPECT_EQ(s.ntcanNetNumber, 1);
  EXPECT_EQ(s.vectorAccessMask, 16);
  EXPECT_EQ(s.cvudpFlags, 1);
  EXPECT_STREQ(s.cvudpRemoteIP, "127.0.0.1");
  EXPECT_EQ(s.cvudpRemotePort, 40001);
  EXPECT_EQ(s.cvudpLocalPort, 55557);
  EXPECT_STREQ(s.cvudpLocalIP, "");
  ASSERT_EQ(Run([](TCanIntfForm1* f) { f->Ed_CanLightIO->setText("200"); }), mrOk);
  EXPECT_EQ(settings_.pcanIoAddress, 888);
}

TEST_F(CanIntfFormTest, CancelLeavesEveryFieldAsItWas) {
  settings_.interfaceType = 7;
  const CanInterfaceSettings before = settings_;
  ASSERT_EQ(Run(
                [](TCanIntfForm1* f) {
                  Pick(f, 1);
                  f->Ed_CanLightIO->setText("0x2F8");
                  f->Ed_PcanApiNetName->setText("Other");
                },
                false),
            mrCancel);
  EXPECT_EQ(std::memcmp(&before, &settings_, sizeof before), 0);
}

TEST_F(CanIntfFormTest, VectorToolNeedsTheLoadedLibrary) {
  ASSERT_EQ(Run([](TCanIntfForm1* f) { f->Btn_VectorOpenControlPanelClick(); }), mrOk);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].rfind("CAN Interface Selection: Sorry, the VECTOR XL DRIVER LIBRARY must be loaded", 0), 0u);
}

TEST_F(CanIntfFormTest, SelectAndConfigureOpensTheNewInterface) {
  UCAN_ResetModule();
  CanIntf_DefaultSettings(&CanIntf_Settings);
  ScopedModalAnswer answer([](QDialog* d) {
    auto* f = static_cast<TCanIntfForm1*>(d);
    Pick(f, 1);
    f->Chk_CvUDP_Client->setChecked(true);
    f->Ed_VCAN_RemoteIP->setText("127.0.0.1");
    f->Ed_CvUDP_LocalServerPort->setText("0");
    f->CB_LocalIPs->setCurrentIndex(-1);
    f->Btn_OkClick();
    return f->result();
  });
  EXPECT_EQ(CanIntf_SelectAndConfigure(nullptr), mrOk);
  EXPECT_EQ(CanIntf_Settings.interfaceType, 1);
  EXPECT_EQ(UCAN_ConfiguredInterface(), 1);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_NE(boxes_.back().find("Changes will be effective after restart !"), std::string::npos);
  UCAN_Exit();
  UCAN_ResetModule();
  CanIntf_DefaultSettings(&CanIntf_Settings);
}

}  // namespace
