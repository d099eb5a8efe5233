// The general options dialog on real widgets (offscreen), answered through the modal hook.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "appeditors/general_options_form.h"
#include "modal_answer.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "project/tool_module.h"
#include "shell_env.h"
#include "terminal_fixture.h"

namespace {
// Runs the general options dialog once with prepared global settings and checks what OK writes
// back. The modal hook receives the dialog in place of a user, checks the widgets, changes them
// and clicks OK.
class GeneralOptionsFormTest : public TerminalTest {
 protected:
  void SetUp() override {
    TerminalTest::SetUp();
    app_ = MakeQtApplication();
  }
  void TearDown() override {
    // The form must go before app_, which lives until the fixture is destroyed, because widgets
    // may not outlive their QApplication.
    DestroyOpt1Form();
    TerminalTest::TearDown();
  }
  std::unique_ptr<QApplication> app_;
};

TEST_F(GeneralOptionsFormTest, OnlyTheTwoOptionBitsChangeAndAnUnreadableKeyCodeStoresSix) {
  // The word goes from 0x4A to 0x49: the cleared debugging box removes 0x2, the ticked system menu
  // box adds 0x1, and 0x8 and 0x40 pass through.
  general_settings.options1 = 0x8 | 0x2 | 0x40;
  general_settings.sk_code = 3;
  terminal_constants.bootup_display = 0;
  ApplicationModified = 0;
  ScopedModalAnswer answer([](QDialog* d) {
    auto* f = static_cast<TOpt1Form*>(d);
    EXPECT_TRUE(f->Chk_EnableDebugging->isChecked());
    EXPECT_FALSE(f->Chk_EnableSystemMenu->isChecked());
    EXPECT_TRUE(f->Chk_Reserved->isChecked());
    EXPECT_EQ(f->Ed_SysMenuKeyCode->text(), "3");
    f->Chk_EnableDebugging->setChecked(false);
    f->Chk_EnableSystemMenu->setChecked(true);
    f->Chk_BootupDisplay->setChecked(true);
    f->Ed_SysMenuKeyCode->setText("abc");
    QTest::mouseClick(f->Btn_OK, Qt::LeftButton);
    // Passes on the result that the click on OK has set, instead of a fixed answer.
    return f->result();
  });
  EXPECT_EQ(EditGeneralOptionsDialog(), 1);
  EXPECT_EQ(general_settings.options1, 0x8 | 0x1 | 0x40);
  EXPECT_EQ(general_settings.sk_code, 6);
  EXPECT_EQ(terminal_constants.bootup_display, 1);
  EXPECT_NE(ApplicationModified, 0);
}
}  // namespace
