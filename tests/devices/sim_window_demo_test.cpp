// The tool's simulated terminal started with the demo application through the
// main window's heartbeat, shown in the simulator window. It leaves two
// pictures in the build folder for a person to look at: the window and the
// demo's page 0 as the frame buffer holds it.
#include <QApplication>
#include <QImage>

#include <cstring>
#include <set>
#include <string>

#include "demo_fixture.h"
#include "windows/lcd_emu_form.h"
#include "display/disp_diagram.h"
#include "display/disp_table.h"
#include "display/lcd/lcd_driver.h"
#include "project/project_editing.h"
#include "runtime/appl_tick.h"

namespace {

// The 16-bit view buffer as RGB, written out here rather than taken from the window's conversion.
QImage FrameBufferAsRgb() {
  const int w = LCD_Screen.viewWidth, h = LCD_Screen.viewHeight;
  QImage image(w, h, QImage::Format_RGB32);
  const uint8_t* buf = GetLcdViewBuffer();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t o = (size_t(y) * size_t(w) + size_t(x)) * 2;
      const uint32_t p = uint32_t(buf[o] | buf[o + 1] << 8);
      const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
      image.setPixel(x, y, 0xFF000000u | (r << 3) << 16 | (g << 2) << 8 | (b << 3));
    }
  return image;
}

int Colours(const QImage& image) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
  return int(seen.size());
}

using SimWindowDemoTest = DemoTest;

TEST_F(SimWindowDemoTest, DemoApplicationRunsInTheSimulatorWindow) {
  MainWindowPort port;
  Heartbeat heartbeat(port);
  heartbeat.SetCommandLineArgument(XUT_SOURCE_DIR "/data/programs/default.xut");
  Run(heartbeat, 40);
  ASSERT_EQ(display_page.hdr.page_nr, 0);
  ASSERT_EQ(APPL_PagesLoaded, 1);
  APPL_SetRunMode(1);
  Run(heartbeat, 80);
  EXPECT_GT(ScriptInt("loops"), 10);  // the demo's script runs, a second and more

  // Page 0's elements are fed by the script: the table shows its history, the
  // diagram samples its two values.
  TableElement* table = TABLE_FindScriptTable("tab");
  ASSERT_NE(table, nullptr);
  int encoding = 0;
  const std::string level = TABLE_GetCellText(table, 0, 0, &encoding, 0);
  ASSERT_FALSE(level.empty());
  EXPECT_GE(std::stoi(level), 10) << level;  // 50 +- 40
  EXPECT_LE(std::stoi(level), 90) << level;
  for (int channel : {0, 1}) EXPECT_GT(DIA_Rings[channel].fill_count, 10) << channel;

  TLcdEmuForm form;
  form.SetBackgroundFile(XUT_SOURCE_DIR "/data/backgrounds/lcdsim_320_240.bmp");  // as the tool finds it beside itself
  form.show();
  for (int tick = 0; tick < 4; ++tick) form.Timer1Timer();  // the first layout waits for a quarter tick
  LCD_Screen.simDisplayChanged = 1;
  form.Timer1Timer();
  const QImage expected = FrameBufferAsRgb();
  EXPECT_GT(Colours(expected), 1) << "page 0 is drawn";
  ASSERT_EQ(form.DisplayImage().size(), expected.size());
  EXPECT_EQ(form.DisplayImage().convertToFormat(QImage::Format_RGB32), expected);

  const QString dir = QString(XUT_TEST_OUTPUT_DIR);
  EXPECT_TRUE(expected.save(dir + "/demo_page0.png"));
  const QImage window = form.grab().toImage();
  EXPECT_GT(Colours(window), 1);
  EXPECT_TRUE(window.save(dir + "/sim_window_demo.png"));
}

}  // namespace
