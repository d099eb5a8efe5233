// The terminal's windows in the simulator window (offscreen): mouse clicks on
// the display picture reach the on-screen keyboard and the soft keys as pen
// taps. Leaves a picture of every keyboard layout in the build folder for a
// person to look at.
#include <QApplication>
#include <QMouseEvent>

#include <string>

#include "devices/gui_edit.h"
#include "windows/lcd_emu_form.h"
#include "qt_app.h"
#include "devices/lcd_sim_hotspots.h"
#include "gui_fixture.h"
#include "project/project_editing.h"
#include "runtime/appl_startup.h"
#include "base/tool_state.h"

namespace {

void SendMouse(QWidget* target, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

}  // namespace

class SimWindowGuiTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    EnsureQtApplication();
    LcdSim_ClearHotspots();
    APPL_PagesLoaded = 1;
    SettingsFilePath[0] = 0;
    DoNotSaveConfiguration = 1;
    OpenForm();
  }
  void TearDown() override {
    delete form;
    APPL_PagesLoaded = 0;
    GuiTest::TearDown();
  }
  void OpenForm() {
    delete form;
    form = new TLcdEmuForm;
    form->show();
    Show();
  }
  // One display update shown in the window.
  void Show() {
    LCD_Update();
    LCD_Screen.simDisplayChanged = 1;
    form->Timer1Timer();
  }
  // A mouse click on a display pixel, turned into pen events as the main window's poll does.
  void Click(int x, int y) {
    const QPoint at((x * form->ScaleX() + 15) / 16, (y * form->ScaleY() + 15) / 16);
    SendMouse(form->Image1, QEvent::MouseButtonPress, at);
    TOUCH_PenEvent(LcdMouseState.button_held, LcdMouseState.x, LcdMouseState.y);
    SendMouse(form->Image1, QEvent::MouseButtonRelease, at);
    TOUCH_PenEvent(LcdMouseState.button_held, LcdMouseState.x, LcdMouseState.y);
    TIM_UptimeTicks = TIM_UptimeTicks + 100;
    Pump();
    Show();
  }
  void ClickKey(int row, int column) {
    int x = 0, y = 0;
    KeyCentre(row, column, &x, &y);
    Click(x, y);
  }
  void SavePicture(const std::string& name) {
    LCD_ClearScreen();
    Show();
    const std::string path = std::string(XUT_TEST_OUTPUT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(form->DisplayImage().save(QString::fromStdString(path))) << path;
  }
  TLcdEmuForm* form = nullptr;
};

TEST_F(SimWindowGuiTest, ClicksOnKeysTypeIntoAFieldAndSoftKeysPutTheirCode) {
  ASSERT_EQ(form->DisplayImage().size(), QSize(800, 480));
  GuiWindow panel{};
  Probe(&panel, 20, 20, 400, 60);
  GuiEdit field{};
  Edit_Create(&field, "", 51, GUI_WS_VISIBLE | GUI_WS_CHILD | GUI_ES_KEYBOARD, &panel, 10, 10, 300, 28);
  GUI_SetFocus(&field.window);
  Click(20 + 10 + 300 - 10, 20 + 10 + 14);  // the field's keyboard icon
  ASSERT_EQ(VKBD_Keyboard.attachedEdit, &field.window);
  VKBD_SetLayoutMode(&VKBD_Keyboard, VKBD_MODE_LETTERS);
  ClickKey(1, 10);  // P
  ClickKey(1, 2);   // W
  ClickKey(0, 3);   // 3
  EXPECT_STREQ(field.text, "PW3");
  // the field's new text is on the screen picture: its area differs from an empty field's
  const QImage withText = form->DisplayImage().copy(30, 30, 120, 28);
  field.text[0] = 0;
  Show();
  EXPECT_NE(withText, form->DisplayImage().copy(30, 30, 120, 28));
  // a soft key puts its code into the key buffer
  APPL_CreateMainWindow();
  APPL_ShowSoftkeyButton(1, -2, -1, "Enter", 13, 0, -1);
  Show();
  TakeKeys();
  const GuiWindow& key = APPL_Softkeys[1].button.window;
  Click(key.x + key.width / 2, key.y + key.height / 2);
  EXPECT_EQ(TakeKeys(), (std::vector<int>{13}));
}

TEST_F(SimWindowGuiTest, PictureOfEveryLayout) {
  char buffer[16] = "Layout";
  for (int mode = 0; mode <= VKBD_MODE_SYMBOLS; ++mode) {
    VKBD_EditText(&VKBD_Keyboard, "Landscape", buffer, sizeof buffer, nullptr);
    VKBD_Show(&VKBD_Keyboard, mode);
    SavePicture("vkbd_landscape_mode" + std::to_string(mode));
  }
  VKBD_Keyboard.capitals = 0;
  SavePicture("vkbd_landscape_mode4_small");
  UseScreen(272, 480);
  GUI_Init();
  OpenForm();
  ASSERT_EQ(form->DisplayImage().size(), QSize(272, 480));
  for (int mode : {VKBD_MODE_LETTERS, VKBD_MODE_SYMBOLS}) {
    VKBD_EditText(&VKBD_Keyboard, "Portrait", buffer, sizeof buffer, nullptr);
    VKBD_Show(&VKBD_Keyboard, mode);
    SavePicture("vkbd_portrait_mode" + std::to_string(mode));
  }
  // the soft keys of a confirmation
  APPL_CreateMainWindow();
  const char* labels[3] = {"YES", "No", "Cancel"};
  for (int i = 0; i < 3; ++i) APPL_ShowSoftkeyButton(i, -3, -1, labels[i], 13, 0, -1);
  SavePicture("soft_keys_portrait");
}
