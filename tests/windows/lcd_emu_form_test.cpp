/*
 * Drives the LCD simulator window offscreen through its timer, mouse, key, wheel and menu handlers
 * and checks what reaches the display image, the terminal's globals and the settings file.
 * Pictures go into the driver's 16-bit view buffer, a changed flag is raised, and a call of
 * Timer1Timer converts the buffer and refreshes the layout. Input runs the other way, from window
 * events into the key matrix, joystick, encoder messages and digital inputs. Much of this state is
 * global, so the fixture sets up display and settings before it builds the form, and tests restore
 * what they alter. A few plain tests cover window placement and key code mapping without a form.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QAction>
#include <QContextMenuEvent>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>

#include <chrono>
#include <functional>
#include <cstring>
#include <fstream>
#include <sstream>

#include "windows/lcd_emu_form.h"
#include "qt_app.h"
#include "devices/lcd_sim_hotspots.h"
#include "devices/sys_menu.h"
#include "devices/tim_timebase.h"
#include "windows/web_password_dlg.h"
#include "devices_fixture.h"
#include "toolbase/lcd_bitmap_qt.h"
#include "display/lcd/lcd_driver.h"
#include "model/device_types.h"
#include "project/project_editing.h"
#include "base/web_passwords.h"
#include "toolbase/qt_dialogs.h"
#include "windows/vkey_map.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "script/script_sys.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"

namespace {
const std::string kBackground = std::string(XUT_SOURCE_DIR) + "/data/backgrounds/lcdsim_320_240.bmp";

// RGB565 to 0xFFRRGGBB, written out here rather than taken from the conversion.
uint32_t Rgb565(uint16_t w) {
  // The fields are 5, 6 and 5 bits wide. Shifting them up leaves the low bits zero instead of
  // repeating the high ones, so the brightest value stays below 0xFF.
  uint32_t r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
  return 0xFF000000u | (r << 3) << 16 | (g << 2) << 8 | (b << 3);
}

// A display picture for a person to look at, drawn into the 16-bit view buffer.
void DrawSampleDisplay(int w, int h) {
  // This format has the same 16-bit pixel layout as the view buffer, so finished rows can be
  // copied without conversion.
  QImage img(w, h, QImage::Format_RGB16);
  img.fill(QColor(16, 32, 64));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(0, 0, w, 28, QColor(0, 96, 160));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPixelSize(16);
  p.setFont(f);
  p.drawText(QRect(0, 0, w, 28), Qt::AlignCenter, "Page 0: Overview");
  const QColor bars[] = {QColor(0, 200, 0), QColor(230, 200, 0), QColor(220, 40, 40)};
  for (int i = 0; i < 3; ++i) {
    p.fillRect(20 + i * 100, 60, 60, 120, QColor(40, 48, 64));
    // The bars stand on y = 180 with heights of 40, 75 and 110, so the top edge is computed back
    // from the foot: the third starts at 180 - 110 = 70.
    p.fillRect(20 + i * 100, 180 - (40 + i * 35), 60, 40 + i * 35, bars[i]);
    p.drawText(QRect(20 + i * 100, 186, 60, 20), Qt::AlignCenter, QString("%1 %").arg(30 + i * 30));
  }
  p.fillRect(0, h - 24, w, 24, QColor(60, 60, 60));
  p.drawText(QRect(0, h - 24, w, 24), Qt::AlignCenter, "F1 Menu   F2 Trend   F3 Setup");
  // Painting has to be finished before the pixels are read below.
  p.end();
  uint8_t* buf = GetLcdViewBuffer();
  // Copied row by row because QImage aligns its scan lines to 4 bytes, while the buffer's rows
  // follow each other without a gap at w * 2 bytes.
  for (int y = 0; y < h; ++y) std::memcpy(buf + size_t(y) * w * 2, img.constScanLine(y), size_t(w) * 2);
}

// The LCD driver initialised for a display of that geometry (it takes the view size at once).
void InitDisplay(int w, int h, int bitsPerPixel) {
  // The reset comes first, since the geometry is then filled in for LCD_Init to work from;
  // resetting later would act on the fields just set.
  LCD_ResetModule();
  LCD_Screen.width = uint16_t(w);
  LCD_Screen.height = uint16_t(h);
  LCD_Screen.bitsPerPixel = uint16_t(bitsPerPixel);
  // Displays below 8 bits per pixel get the second buffer: 1 for the 1-bit display used further
  // down, 0 for the 16-bit ones.
  LCD_Screen.secondBuffer = bitsPerPixel < 8 ? 1 : 0;
  LCD_Init();
}

QImage ExpectedImage(int w, int h) {
  QImage e(w, h, QImage::Format_RGB32);
  const uint8_t* buf = GetLcdViewBuffer();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t o = (size_t(y) * w + x) * 2;
      // The low byte of each pixel comes first in the buffer, so bytes 0x34 0x12 make 0x1234.
      e.setPixel(x, y, Rgb565(uint16_t(buf[o] | buf[o + 1] << 8)));
    }
  return e;
}
}  // namespace

// Gives each test a shown form on a 320 x 240 display with 16 bits per pixel and the bundled
// picture behind it. Tests may delete the form and build another in its place, as long as the
// pointer is left valid for TearDown.
class LcdEmuFormTest : public DevicesTest {
 protected:
  void SetUp() override {
    DevicesTest::SetUp();
    EnsureQtApplication();
    LcdSim_ClearHotspots();
    InitDisplay(320, 240, 16);
    APPL_PagesLoaded = 1;
    SettingsFilePath[0] = 0;
    HasAdminRights = 1;
    DoNotSaveConfiguration = 0;
    DigitalInputs = 0;
    terminal_constants.n_digital_in = 8;
    terminal_constants.n_digital_out = 4;
    // Built after the display and the settings path are in place, because the constructor already
    // takes its settings from the file.
    form = new TLcdEmuForm;
    form->SetBackgroundFile(kBackground.c_str());
    form->show();
  }
  void TearDown() override {
    // The form goes first, as it works on the display and device state that the next two calls
    // reset.
    delete form;
    LCD_ResetModule();
    DevicesTest::TearDown();
  }
  // Window coordinates on the background of a picture point.
  QPoint OnBackground(int px, int py) const {
    // Scales are in sixteenths, 16 meaning 1:1, and the + 15 rounds up. At scale 16 the point 100
    // stays 100; at scale 9 it becomes (900 + 15) / 16 = 57.
    return QPoint((px * form->ScaleX() + 15) / 16, (py * form->ScaleY() + 15) / 16);
  }
  TLcdEmuForm* form = nullptr;
};

TEST_F(LcdEmuFormTest, TimerConvertsTheFrameBufferAndWritesAScreenshot) {
  DrawSampleDisplay(320, 240);
  // The picture was written past the driver, so the flag that the driver would raise is set by
  // hand.
  LCD_Screen.simDisplayChanged = 1;
  form->Timer1Timer();  // the first tick lays out and converts
  EXPECT_EQ(LCD_Screen.simDisplayChanged, 0);
  ASSERT_EQ(form->DisplayImage().size(), QSize(320, 240));
  EXPECT_EQ(form->DisplayImage().convertToFormat(QImage::Format_RGB32), ExpectedImage(320, 240));
  EXPECT_EQ(form->ScaleX(), 16);
  EXPECT_EQ(form->ScaleY(), 16);
  EXPECT_EQ(form->Image1->geometry(), QRect(80, 40, 320, 240));  // the "lcd_area" of the picture
  EXPECT_TRUE(form->windowTitle().endsWith(" [x:100 %, y:100 %]"));

  // The picture on screen is the converted image, pixel for pixel at 1:1.
  QImage shown = form->Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, ExpectedImage(320, 240));

  // A change of the buffer shows only after the driver flags it.
  GetLcdViewBuffer()[0] = 0xFF;
  GetLcdViewBuffer()[1] = 0xFF;
  form->Timer1Timer();
  // The buffer already holds a white pixel, but without the flag the tick must keep the old image.
  EXPECT_NE(form->DisplayImage().pixel(0, 0), 0xFFFFFFFFu);
  LCD_Screen.simDisplayChanged = 1;
  form->Timer1Timer();
  // A pixel of 0xFFFF turns into 31 << 3 = 0xF8 for red and blue and 63 << 2 = 0xFC for green.
  EXPECT_EQ(form->DisplayImage().pixel(0, 0), 0xFFF8FCF8u);

  DrawSampleDisplay(320, 240);
  LCD_Screen.simDisplayChanged = 1;
  SIM_LedTable[0][0] = 0xFF;  // LED 1 on
  form->UpdateCaption("Sim: \"Overview\"");
  form->Timer1Timer();
  QString path = QString(XUT_TEST_OUTPUT_DIR) + "/lcd_simulator_window.png";
  EXPECT_TRUE(form->grab().save(path));
  // The LED table is global, so the LED is switched off again.
  SIM_LedTable[0][0] = 0;
}

TEST_F(LcdEmuFormTest, ClickOnAKeyAreaPressesItsMatrixBit) {
  form->Timer1Timer();
  QPoint f1 = OnBackground(100, 320);  // the "F1" key area
  // The handler takes coordinates of the scaled background, hence the conversion from picture
  // points.
  form->Img_BackgroundMouseDown(Qt::LeftButton, f1.x(), f1.y());
  EXPECT_EQ(form->HeldHotspotKey(), 59);
  EXPECT_EQ(KEY_Matrix[0].load(), 0x01);  // key number 1
  // The release carries no position: the form has to remember which key it holds and clear that
  // one's bit.
  form->Img_BackgroundMouseUp();
  EXPECT_EQ(KEY_Matrix[0].load(), 0x00);

  QPoint joy = OnBackground(462, 306);  // centre of the joystick area
  form->Img_BackgroundMouseDown(Qt::LeftButton, joy.x(), joy.y());
  EXPECT_EQ(KEY_Joystick.x, 0);
  EXPECT_EQ(KEY_Joystick.y, 0);
  // This point lies 38 to the left of the centre and 38 above it. Window y grows downwards while
  // the joystick's grows upwards, so the result is -511 for x but +511 for y.
  QPoint corner = OnBackground(424, 268);
  form->Img_BackgroundMouseMove(true, corner.x(), corner.y());
  EXPECT_EQ(KEY_Joystick.x, -511);
  EXPECT_EQ(KEY_Joystick.y, 511);
  EXPECT_EQ(form->Lab_CursPos->text(), "[-511,511]");
}

TEST_F(LcdEmuFormTest, KeysWheelAndMiddleButtonReachTheTerminal) {
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  // sendEvent delivers before it returns, so the matrix can be checked at once without running the
  // event loop.
  QApplication::sendEvent(form, &left);
  EXPECT_EQ(KEY_Matrix[1].load(), 0x01);
  EXPECT_EQ(form->Lab_Key->text(), "Kdown=37");
  // The last argument marks the release as auto-repeat. Taking it for a real one would make a held
  // key flicker in the matrix.
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(form, &repeatUp);  // auto-repeat: the key is still held
  EXPECT_EQ(KEY_Matrix[1].load(), 0x01);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(form, &up);
  EXPECT_EQ(KEY_Matrix[1].load(), 0x00);
  QKeyEvent pad7(QEvent::KeyPress, Qt::Key_7, Qt::KeypadModifier);
  QApplication::sendEvent(form, &pad7);
  // The keypad modifier selects another code: 103 for the 7 on the pad, where the 7 of the digit
  // row would be 55.
  EXPECT_EQ(form->Lab_Key->text(), "Kdown=103");

  // Empties the queue of whatever the keys have put there, so the counts below belong to the wheel
  // alone.
  Drain();
  // One wheel notch is 120 units. Half a notch is accepted but yields no message yet; the second
  // half completes the step.
  EXPECT_TRUE(form->AppWheel(60));
  EXPECT_TRUE(Drain().empty());
  form->AppWheel(60);
  auto msgs = Drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].type, MSG_ENCODER_TURN);
  EXPECT_EQ(msgs[0].param1, 1);
  form->AppWheel(-120);
  // One step forward and one back bring the position to 1 - 1 = 0.
  EXPECT_EQ(KEY_GetEncoderPosition(), 0);
  Drain();
  form->AppMiddleButton(true);
  msgs = Drain();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].type, MSG_ENCODER_PUSH);
  form->AppMiddleButton(false);

  form->PM_UseMousewheelAsEncoderClick();
  // With the option switched off the wheel is reported as not handled, which leaves it free for
  // other uses.
  EXPECT_FALSE(form->AppWheel(120));
  Drain();
}

TEST_F(LcdEmuFormTest, DigitalInputsToggleAndOutputsShow) {
  form->Shp_DIMouseDown(3);
  // Inputs are numbered from 1 here, so number 3 is bit 2, or 0x4. A second click takes the bit
  // away again.
  EXPECT_EQ(DigitalInputs, 0x4u);
  form->Shp_DIMouseDown(3);
  EXPECT_EQ(DigitalInputs, 0u);
  DigitalOutputs = 0x2;
  form->Timer1Timer();
  // The shape arrays count from 0: with 8 inputs, index 7 is the last one shown and index 8 the
  // first one hidden. With 4 outputs, index 4 is the first hidden.
  EXPECT_FALSE(form->Shp_DI[7]->isHidden());
  EXPECT_TRUE(form->Shp_DI[8]->isHidden());
  EXPECT_TRUE(form->Shp_DO[4]->isHidden());
  // Bit 1 of the outputs belongs to the shape at index 1; its neighbour at index 0 keeps the grey
  // of an output that is off.
  EXPECT_EQ(form->Shp_DO[1]->BrushColour(), 0xFFFF00u);
  EXPECT_EQ(form->Shp_DO[0]->BrushColour(), 0x808080u);
  DigitalOutputs = 0;
}

// The bottom panel at any window width: no two of its controls overlap, also
// with all 16 inputs and outputs, the status LEDs and long texts in the labels.
TEST_F(LcdEmuFormTest, BottomPanelControlsNeverOverlapAtAnyWidth) {
  terminal_constants.n_digital_in = 16;
  terminal_constants.n_digital_out = 16;
  for (bool background : {true, false}) {
    if (!background) form->SetBackgroundFile("/nonexistent/lcdsim_320_240.bmp");  // the status LEDs show
    // Some matrix bits must be set for the label to show its long "matrix= " text, which is
    // asserted below before any width is tried.
    KEY_Matrix[0] = 0x12;
    form->AppKey(true, 0x70);  // the key labels get their long texts
    form->Timer1Timer();
    form->Lab_msg_string->setText("a message from the main window that is longer than the whole panel is wide");
    ASSERT_TRUE(form->Lab_KeyMatrix->text().startsWith("matrix= "));
    for (int width : {60, 150, 260, 380, 522, 700, 1200}) {
      form->resize(width, form->height());
      form->Timer1Timer();
      std::vector<QWidget*> shown;
      // Direct children share the panel as their coordinate origin, so their rectangles can be
      // compared. Nested widgets lie inside their parents and would count as overlaps.
      for (QWidget* w : form->TC_BottomPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isHidden()) shown.push_back(w);
      // Guards the pair loop against passing on a nearly empty panel: the 32 input and output
      // shapes alone make up most of the 40.
      ASSERT_GE(shown.size(), 40u);
      for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
          EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
              << width << ": " << shown[i]->objectName().toStdString() << " and " << shown[j]->objectName().toStdString();
      if (width >= 522) {  // at the window's first width and above every control has its room
        EXPECT_GE(form->Shp_DI[15]->width(), 11) << width;
        EXPECT_GE(form->Button1->x(), form->Lab_KeyMatrix->geometry().right()) << width;
        // A label narrower than its own text would avoid overlaps merely by cutting the text off.
        EXPECT_GE(form->Lab_KeyMatrix->width(), form->Lab_KeyMatrix->fontMetrics().horizontalAdvance(form->Lab_KeyMatrix->text()));
      }
    }
  }
  // Undoes the matrix bits and the held key, both of which reach beyond this form.
  KEY_Matrix[0] = 0;
  form->AppKey(false, 0x70);
}

TEST(LcdEmuPlacement, FirstStartPutsTheSimulatorBesideTheMainWindowInsideTheScreen) {
  const QRect screen(0, 0, 1280, 1024);
  const QSize own(522, 453);
  struct {
    QRect main;
    int menuBottom;
    QPoint at;
    QRect mainAfter;
  } cases[] = {
      {QRect(0, 0, 400, 300), 24, QPoint(400, 0), QRect(0, 0, 400, 300)},          // right of it
      {QRect(800, 50, 480, 500), 74, QPoint(278, 50), QRect(800, 50, 480, 500)},    // no room on the right: left of it
      {QRect(0, 0, 1000, 700), 24, QPoint(758, 0), QRect(0, 0, 758, 700)},          // the main window makes room
      {QRect(200, 700, 1000, 300), 724, QPoint(758, 571), QRect(0, 700, 758, 300)}, // kept inside the screen
      {QRect(-600, 0, 500, 400), 24, QPoint(0, 0), QRect(-600, 0, 500, 400)},       // a main window partly off the screen
      {QRect(0, 0, 1000, 700), 24, QPoint(758, 25), QRect(0, 0, 1000, 700)},        // not below 800: below its menus
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // The function may move or shrink the main window through the pointer, so each case works on a
    // copy and compares it afterwards.
    QRect main = c.main;
    // The third argument is the least width the main window may be given. Making room leaves it
    // 1280 - 522 = 758, which is enough for 640 but not for 800, so the last case keeps it whole
    // and puts the simulator at y = 24 + 1 instead. Near the lower edge, y is limited to 1024 -
    // 453 = 571.
    EXPECT_EQ(LcdSim_PlaceBeside(&main, c.menuBottom, i + 1 < std::size(cases) ? 640 : 800, own, screen), c.at) << i;
    EXPECT_EQ(main, c.mainAfter) << i;
  }
}

TEST_F(LcdEmuFormTest, WithoutBackgroundTheDisplayStandsAlone) {
  // A picture that cannot be loaded counts as none, and its key areas go with it.
  form->SetBackgroundFile("/nonexistent/lcdsim_320_240.bmp");
  DrawSampleDisplay(320, 240);
  LCD_Screen.simDisplayChanged = 1;
  form->Timer1Timer();
  EXPECT_TRUE(form->Img_Background->isHidden());
  EXPECT_EQ(LcdSim_KeyAreaCount, 0);
  EXPECT_FALSE(form->Shp_LED[0]->isHidden());
  // The window takes the display's height and the panel's; the display stands
  // in the middle of the area the panel's width leaves.
  QCoreApplication::processEvents();
  EXPECT_EQ(form->height(), 240 + 6 + 85);
  // The panel can need more width than the display, so the larger of the two decides.
  EXPECT_EQ(form->width(), std::max(320 + 6, form->minimumWidth()));
  const QRect area = form->ScrollBox1->geometry(), image = form->Image1->geometry();
  EXPECT_EQ(image.size(), QSize(320, 240));
  // The centre of a rectangle is a whole pixel, so an even difference in size can put the two
  // centres one apart.
  EXPECT_LE(std::abs(image.center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(image.center().y() - area.center().y()), 1);
  EXPECT_TRUE(form->grab().save(QString(XUT_TEST_OUTPUT_DIR) + "/lcd_simulator_window_plain.png"));

  // A larger window: one scale for both directions, the display in the middle.
  form->resize(900, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->ScaleX(), 21);  // (400 - 85) * 16 / 240; the width would allow 45
  EXPECT_EQ(form->ScaleY(), 21);
  // At 21 sixteenths the display measures 320 * 21 / 16 = 420 by 240 * 21 / 16 = 315. That fills
  // the height, so the top is 0, and leaves (900 - 420) / 2 = 240 on the left.
  EXPECT_EQ(form->Image1->geometry(), QRect((900 - 420) / 2, (315 - 315) / 2, 420, 315));
}

// The bundled picture named after the display's size, also where the settings
// name a picture that is gone; a display without one stands alone. A picture is
// scaled with one scale for both directions and the window takes its shape.
TEST_F(LcdEmuFormTest, DefaultBackgroundIsTheBundledPictureForTheDisplaySize) {
  std::string ini = ::testing::TempDir() + "lcdemu_default_bg.ini";
  std::ofstream(ini) << "[LcdEmuWindow]\r\nBackgndImage=/nonexistent/lcdsim_800_800.bmp\r\n";
  std::strcpy(SettingsFilePath, ini.c_str());
  // Keeps the global folder name, which is put back at the end of the test.
  char folder[sizeof ToolDirs.SimulatorBackgrounds];
  std::strcpy(folder, ToolDirs.SimulatorBackgrounds);
  std::strcpy(ToolDirs.SimulatorBackgrounds, XUT_SOURCE_DIR "/data/backgrounds");
  // The settings are read on construction, so the fixture's form has to be replaced after the file
  // is written.
  delete form;
  form = new TLcdEmuForm;
  form->show();
  // The missing picture is not kept as the chosen one, and the default is reported separately as
  // the one shown.
  EXPECT_STREQ(form->BackgroundFile(), "");
  EXPECT_EQ(form->ShownBackgroundFile(), kBackground);
  form->Timer1Timer();
  EXPECT_FALSE(form->Img_Background->isHidden());
  EXPECT_EQ(form->Image1->geometry(), QRect(80, 40, 320, 240));

  form->resize(700, 300);  // a window of another shape
  form->RebuildLayout(1, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(form->ScaleX(), form->ScaleY());
  // The height decides: (300 - 8 - 85) * 16 / 360 = 9.2, cut to 9 sixteenths for both directions.
  EXPECT_EQ(form->ScaleY(), (300 - 8 - 85) * 16 / 360);
  EXPECT_EQ(form->Img_Background->size(), QSize((520 * 9 + 15) / 16, (360 * 9 + 15) / 16));
  // The scaled picture is (3240 + 15) / 16 = 203 high, so the window shrinks from 300 to 203 + 8 +
  // 85 = 296 and no strip is left over.
  EXPECT_EQ(form->height(), form->Img_Background->height() + 8 + 85);
  EXPECT_LE(form->width(), 522) << "no wider than the panel needs";

  InitDisplay(800, 480, 16);  // no bundled picture for this size
  form->RebuildLayout(1, 1);
  EXPECT_TRUE(form->Img_Background->isHidden());
  std::strcpy(ToolDirs.SimulatorBackgrounds, folder);
  SettingsFilePath[0] = 0;
}

// The LED row under the display shows the LED table: the system menu's LED
// test lights the four LEDs as a count, one step a second.
TEST_F(LcdEmuFormTest, LedRowShowsTheLedTestLightingEachInTurn) {
  form->SetBackgroundFile("/nonexistent/lcdsim_320_240.bmp");  // the row, not LED areas of a picture
  form->Timer1Timer();
  SysMenu_ResetModule();
  // The first call of the test screen marks its start, so the tick counter is zeroed before it.
  TIM_Ticks16 = 0;
  ASSERT_EQ(SysMenu_LedTestScreen(), 1);
  for (int led = 0; led < 4; ++led) {
    // At 100 ticks a second, this is the middle of second 1, 2, 4 and 8. In binary those counts
    // have a single bit set, so exactly one LED is lit each time. The half second keeps the check
    // away from the change of step.
    TIM_Ticks16 = uint16_t((1 << led) * 100 + 50);
    ASSERT_EQ(SysMenu_LedTestScreen(), 1);
    form->Timer1Timer();
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(form->Shp_LED[i]->BrushColour(), i == led ? 0xFFFFFFu : 0u) << "LED" << i + 1 << " at step " << led;
  }
  SysMenu_ResetModule();
  ScriptSys_ResetModule();
}

TEST_F(LcdEmuFormTest, SettingsAreWrittenIntoTheirSectionOnly) {
  std::string ini = ::testing::TempDir() + "lcdemu_settings.ini";
  {
    std::ofstream out(ini);
    // The foreign section must survive the form's own writing, and the two window keys differ from
    // what is expected at the end.
    out << "[ToolSettings]\r\nLanguage=49\r\n[LcdEmuWindow]\r\nStayOnTop=0\r\nShowBottomPanel=0\r\n";
  }
  std::strcpy(SettingsFilePath, ini.c_str());
  delete form;
  form = new TLcdEmuForm;
  // Shows that the constructor has taken the value from the file.
  EXPECT_FALSE(form->BottomPanelVisible());
  form->SetBottomPanelVisible(true);
  form->PM_UseMousewheelAsEncoderClick();
  // Closing the window writes the settings, so the file is read back after this.
  form->close();
  std::ifstream in(ini);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("Language=49"), std::string::npos);
  EXPECT_NE(text.str().find("ShowBottomPanel=1"), std::string::npos);
  // The option starts switched on, so the one click above must be stored as 0.
  EXPECT_NE(text.str().find("UseMousewheelAsEncoder=0"), std::string::npos);
  // This key was not in the file before and has been added.
  EXPECT_NE(text.str().find("BackgndImage="), std::string::npos);
  SettingsFilePath[0] = 0;
}

TEST_F(LcdEmuFormTest, ConversionCostForAnEightHundredByFourHundredEightyDisplay) {
  InitDisplay(800, 480, 16);
  // The target is 1.5 times the display in both directions, so the drawing includes scaling.
  QImage image, target(1200, 720, QImage::Format_RGB32);
  constexpr int kRuns = 20;
  using clock = std::chrono::steady_clock;
  double convertMs = 0, drawMs = 0;
  for (int i = 0; i < kRuns; ++i) {
    auto t0 = clock::now();
    LCD_FrameBufferToBitmap(GetLcdViewBuffer(), &image);
    auto t1 = clock::now();
    QPainter p(&target);
    p.drawImage(target.rect(), image);
    // Ending the painter inside the timed span makes sure that the drawing is done when the clock
    // is read.
    p.end();
    convertMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    drawMs += std::chrono::duration<double, std::milli>(clock::now() - t1).count();
  }
  convertMs /= kRuns;
  drawMs /= kRuns;
  // The times go to the test report and the console but are not checked against a limit, since
  // they depend on the machine. What can fail is the image size.
  RecordProperty("convert_800x480x16_ms", std::to_string(convertMs));
  RecordProperty("scaled_draw_1200x720_ms", std::to_string(drawMs));
  std::printf("800x480x16: conversion %.2f ms, one scaled draw to 1200x720 %.2f ms\n", convertMs, drawMs);
  EXPECT_EQ(image.size(), QSize(800, 480));
}

TEST_F(LcdEmuFormTest, NewDisplayGeometryRebuildsTheImageAtTheNextQuarterTick) {
  form->Timer1Timer();
  const QRect before = form->Image1->geometry();
  InitDisplay(128, 64, 1);
  // Raised by hand after the new geometry is set, to ask the form for a new layout.
  LcdSimLayoutChanged = 1;
  form->Timer1Timer();  // not a quarter tick yet: the layout stays
  EXPECT_EQ(form->Image1->geometry(), before);
  EXPECT_EQ(LcdSimLayoutChanged, 1);
  // The two calls above and these three make five ticks, which is enough to reach the next quarter
  // tick after the one that laid out the window first.
  for (int i = 0; i < 3; ++i) form->Timer1Timer();
  EXPECT_EQ(LcdSimLayoutChanged, 0);
  EXPECT_EQ(LCD_Screen.viewWidth, 128);
  EXPECT_EQ(form->DisplayImage().size(), QSize(128, 64));
  // 1 bit per pixel, 128 wide: light green background, black pixels.
  std::memset(GetLcdViewBuffer(), 0, 16 * 64);
  // The highest bit of a byte is its leftmost pixel, so 0x80 sets pixel 0 and leaves pixel 1 as
  // background.
  GetLcdViewBuffer()[0] = 0x80;
  LCD_Screen.simDisplayChanged = 1;
  form->Timer1Timer();
  EXPECT_EQ(form->DisplayImage().pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(form->DisplayImage().pixel(1, 0), 0xFFC0FFC0u);
}

TEST(VirtualKeyMap, QtKeysGiveTheTerminalTablesVirtualKeys) {
  struct {
    int qt;
    bool keypad;
    int vkey;
  } table[] = {
      {Qt::Key_Return, false, 13}, {Qt::Key_Enter, true, 13},    {Qt::Key_Escape, false, 27},
      {Qt::Key_F1, false, 112},    {Qt::Key_F12, false, 123},    {Qt::Key_A, false, 65},
      {Qt::Key_5, false, 53},      {Qt::Key_5, true, 101},       {Qt::Key_Plus, true, 107},
      {Qt::Key_Plus, false, 187},  {Qt::Key_Minus, true, 109},   {Qt::Key_Period, false, 190},
      {Qt::Key_Period, true, 110}, {Qt::Key_Comma, false, 188},  {Qt::Key_BracketLeft, false, 219},
      {Qt::Key_Exclam, false, 49}, {Qt::Key_Control, false, 17}, {Qt::Key_Shift, false, 16},
      {Qt::Key_Delete, false, 46}, {Qt::Key_Home, false, 36},    {Qt::Key_MediaPlay, false, 0},
  };
  // The keypad flag separates keys that Qt gives the same code: 5 is 53 or 101, plus 187 or 107. A
  // shifted sign maps to its key, "!" to the 49 of the 1, and a key outside the table gives 0.
  for (auto& t : table) EXPECT_EQ(QtKeyToVirtualKey(t.qt, t.keypad), t.vkey) << std::hex << t.qt;
}

TEST_F(LcdEmuFormTest, OptionsMenuOpensFromTheWindowButNotFromThePictures) {
  QMenu* menu = form->PMenu_LcdSimulatorSettings;
  QContextMenuEvent onPicture(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(form->Image1, &onPicture);
  // Qt passes an ignored context menu event on to the parent, so the picture has to consume it or
  // the window's menu would open here.
  EXPECT_FALSE(menu->isVisible());
  QContextMenuEvent onWindow(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
  QApplication::sendEvent(form, &onWindow);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_TRUE(form->PM_UseMousewheelAsEncoder->isChecked());
  EXPECT_TRUE(form->MI_ShrinkWhenTooLarge->isChecked());
  // Shrinking and scrolling are alternatives, and a new form starts with shrinking.
  EXPECT_FALSE(form->MI_ScrollWhenTooLarge->isChecked());
  // An open popup grabs mouse and keyboard, so it is closed before the test ends.
  menu->hide();
}

// The options menu's web passwords: the masked dialog keeps only salted
// hashes, empties its fields, and a ticked box removes a password.
TEST_F(LcdEmuFormTest, WebPasswordsDialogStoresOnlyHashes) {
  WebPwd_Hashes[0][0] = WebPwd_Hashes[1][0] = 0;
  // The hook and the fill functions are lambdas without captures; static variables are what they
  // can still reach.
  static TWebPasswordDlg* shown = nullptr;
  static std::function<void(TWebPasswordDlg*)> fill;
  // Runs in place of the dialog's modal loop: it fills in the fields, presses OK and hands back
  // the result, so trigger() returns without a user.
  SetModalDialogHook([](QDialog* d) -> int {
    shown = dynamic_cast<TWebPasswordDlg*>(d);
    // Any other kind of dialog leaves the pointer null, which the assertion after the first
    // trigger reports.
    if (!shown) return 2;
    fill(shown);
    shown->Btn_OKClick();
    return shown->result();
  });
  fill = [](TWebPasswordDlg* d) {
    EXPECT_EQ(d->Ed_Password[0]->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->Ed_Password[0]->maxLength(), 15);
    EXPECT_EQ(d->Lab_State[0]->text(), "not set");
    d->Ed_Password[0]->setText("first-pw");
  };
  form->MI_WebPasswords->trigger();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(WebPwd_Matches(WebPwd_Hashes[0], "first-pw"), 1);
  EXPECT_EQ(std::string(WebPwd_Hashes[0]).find("first-pw"), std::string::npos);
  EXPECT_STREQ(WebPwd_Hashes[1], "");
  // Hashes are salted, so even storing the same password again would change the text. Comparing
  // with this copy shows that the entry was left alone.
  const std::string kept = WebPwd_Hashes[0];
  fill = [](TWebPasswordDlg* d) {
    EXPECT_EQ(d->Lab_State[0]->text(), "set");
    EXPECT_TRUE(d->Ed_Password[0]->text().isEmpty());
    d->Ed_Password[1]->setText("second");
  };
  form->MI_WebPasswords->trigger();
  EXPECT_EQ(std::string(WebPwd_Hashes[0]), kept);  // an empty field keeps its password
  EXPECT_EQ(WebPwd_Check("second"), 1);
  fill = [](TWebPasswordDlg* d) {
    d->Chk_Remove[0]->setChecked(true);
    d->Chk_Remove[1]->setChecked(true);
  };
  form->MI_WebPasswords->trigger();
  EXPECT_EQ(WebPwd_AnySet(), 0);
  // The hook is global and would otherwise answer dialogs of later tests with the last fill
  // function.
  SetModalDialogHook(nullptr);
}
