// The "CAN Interface Selection" dialog, answered through the modal hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "windows/can_intf_form1.h"
#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "platform/message_box.h"
#include "modal_answer.h"
#include "shell_env.h"

namespace {

// Opens the interface dialog on a settings struct held by the fixture and checks what its controls
// show and what OK or Cancel leaves in the struct. Run builds a fresh form for each call, and the
// modal answer installed before Execute edits the controls and presses OK in place of a user.
// Message boxes are answered at once and their texts collected in boxes_. The last test goes
// through CanIntf_SelectAndConfigure and the global settings instead, so it resets that global
// state itself, before and after.
class CanIntfFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = MakeQtApplication();
    CanIntf_DefaultSettings(&settings_);
    boxes_.clear();
    // The lambda captures nothing, so it converts to a plain function pointer; that is also why
    // boxes_ has to be static.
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
      // With ok false no button is pressed and the answer itself is mrCancel, so Execute ends as
      // if the user had cancelled after editing.
      if (ok) f->Btn_OkClick();
      return ok ? f->result() : int(mrCancel);
    });
    return form.Execute();
  }
  // The index is the radio button's id in the group, not the interface code: Pick(f, 3) ends up as
  // code 5.
  static void Pick(TCanIntfForm1* f, int index) {
    f->Rg_Buttons->button(index)->setChecked(true);
    // setChecked emits toggled but not clicked, so the click handler is called by hand.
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
  // Codes and radio positions run in different orders: code 5 sits at position 3 and code 4 at
  // position 5. Codes 3 and 99 have no item and fall back to position 0.
  const Case cases[] = {{0, 0, "Info"},       {1, 1, "CAN via UDP"}, {2, 2, "NTCAN"},  {5, 3, "PCAN Light"},
                        {6, 4, "PCAN USB"},   {4, 5, "PCAN API"},    {7, 6, "Kvaser"}, {8, 7, "Vector"},
                        {3, 0, "Info"},       {99, 0, "Info"}};
  for (const Case& c : cases) {
    settings_.interfaceType = c.code;
    // checkedId returns -1 when no button is checked, so this start value cannot pass for a real
    // position.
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
    // OK stores the code of the item shown, so an unknown code such as 99 does not survive it but
    // is replaced by the code of item 0.
    EXPECT_EQ(settings_.interfaceType, CanIntf_CodeOfRadioIndex(c.index));
  }
  ASSERT_EQ(Run([](TCanIntfForm1* f) { Pick(f, 3); }), mrOk);
  EXPECT_EQ(settings_.interfaceType, 5);
}

TEST_F(CanIntfFormTest, OkTakesTheControlsWithTheirFallbacks) {
  // 6 has bits 1 and 2 set; ticking the debug box adds bit 0 and must keep the others, giving 7.
  settings_.debugFlags = 6;
  QString io;
  ASSERT_EQ(Run([&](TCanIntfForm1* f) {
    io = f->Ed_CanLightIO->text();
    Pick(f, 1);
    EXPECT_EQ(f->PageControl1->currentWidget()->objectName(), "TS_CANvUDP");
    f->Chk_UseDebugging->setChecked(true);
    // Both hex prefixes are understood: 0x2F8 becomes 760, and $10 further down becomes 16.
    f->Ed_CanLightIO->setText("0x2F8");
    // Texts that are not accepted end in fallbacks: IRQ 16 becomes 7, "two" becomes net 1 and
    // "port" becomes 55557.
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
  // The I/O address holds 760 from the first OK, yet the refused "200" gives 888 ($0378): the
  // fallback is a fixed value, not the previous setting.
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
  // Comparing the whole struct also catches changes in fields that this test did not edit.
  EXPECT_EQ(std::memcmp(&before, &settings_, sizeof before), 0);
}

TEST_F(CanIntfFormTest, VectorToolNeedsTheLoadedLibrary) {
  ASSERT_EQ(Run([](TCanIntfForm1* f) { f->Btn_VectorOpenControlPanelClick(); }), mrOk);
  ASSERT_EQ(boxes_.size(), 1u);
  // rfind with start position 0 can match only at the beginning, so this is a prefix test and the
  // rest of the message may vary.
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
  // The new interface is already configured when the call returns, although the last box speaks of
  // a restart.
  EXPECT_EQ(UCAN_ConfiguredInterface(), 1);
  ASSERT_FALSE(boxes_.empty());
  EXPECT_NE(boxes_.back().find("Changes will be effective after restart !"), std::string::npos);
  UCAN_Exit();
  UCAN_ResetModule();
  CanIntf_DefaultSettings(&CanIntf_Settings);
}

}  // namespace
