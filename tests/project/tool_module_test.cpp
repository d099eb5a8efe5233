/*
 * Checks the tool's global state and its small conversions between values and texts. The fixture
 * restores the default terminal constants and runs ToolModule_Init before each test, so tests may
 * change terminal_constants freely. Init and Exit are followed through the life of the simulator
 * lock; the remaining tests compare tables of inputs with the expected texts, limits and
 * fallbacks. Several functions return pointers to text, and one test checks how long such texts
 * stay intact.
 */
#include "project/tool_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "display/disp_page.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/script_control.h"
#include "runtime/appl_mainloop.h"
#include "runtime/interp/interp_state.h"
#include "runtime/appl_clear.h"

namespace {
class ToolModule : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultTerminalConstants();
    ToolModule_Init();
  }
};

TEST_F(ToolModule, InitCreatesARecursiveLockAndResetsState) {
  // Fills the state with values that differ from the defaults, so the second Init visibly resets
  // them.
  StrCopyBounded(ToolAppFileName, "x.xut", sizeof ToolAppFileName);
  StrCopyBounded(PendingTestCommand, "beep", sizeof PendingTestCommand);
  StrCopyBounded(LastFirmwareFileName, "fw.bi2", sizeof LastFirmwareFileName);
  SetEventBreakpoint(3, 4);
  DISP_PageUpdateDone = 1;
  std::recursive_mutex* lock = GetSimulatorLock();
  ASSERT_NE(lock, nullptr);

  ToolModule_Init();
  EXPECT_EQ(GetSimulatorLock(), lock) << "an existing lock is kept";
  EXPECT_STREQ(ToolAppFileName, "");
  EXPECT_STREQ(PendingTestCommand, "");
  EXPECT_STREQ(LastFirmwareFileName, "*.bi2");
  EXPECT_EQ(EventBreakpoint.page, -1);
  EXPECT_EQ(EventBreakpoint.index, -1);
  EXPECT_EQ(EventBreakpoint.state, 0);
  EXPECT_EQ(DISP_PageUpdateDone, 0);

  {
    // The inner block releases both locks before ToolModule_Exit, because destroying a mutex that
    // is still held is undefined. The nested try_to_lock on the same thread succeeds only because
    // the mutex is recursive.
    std::unique_lock<std::recursive_mutex> outer(*lock);
    std::unique_lock<std::recursive_mutex> nested(*lock, std::try_to_lock);
    EXPECT_TRUE(nested.owns_lock()) << "the tick nests inside itself";
  }
  ToolModule_Exit();
  EXPECT_EQ(GetSimulatorLock(), nullptr);
  ToolModule_Init();
  EXPECT_NE(GetSimulatorLock(), nullptr);
}

TEST_F(ToolModule, ModifiedMarkIsClearedByAClear) {
  MarkApplicationModified();
  EXPECT_EQ(ApplicationModified, 1);
  APPL_Clear(0);
  EXPECT_EQ(ApplicationModified, 0);
}

TEST_F(ToolModule, ParseOrDefaultKeepsTheScanCursor) {
  const char* outer = "outer";
  // The parser's scan pointer is shared, so a conversion called in the middle of another parse
  // must put it back. The pointer set here shows whether that holds after good, empty, invalid and
  // null texts.
  Intp->ScanPtr = outer;
  EXPECT_EQ(ParseIntOrDefault("$1f", 7), 31);
  EXPECT_EQ(ParseIntOrDefault("  -12", 7), -12);
  EXPECT_EQ(ParseIntOrDefault("", 7), 7);
  EXPECT_EQ(ParseIntOrDefault("abc", 7), 7);
  EXPECT_EQ(ParseIntOrDefault(nullptr, 7), 7);
  EXPECT_DOUBLE_EQ(ParseFloatOrDefault("1.5", 2.0), 1.5);
  EXPECT_DOUBLE_EQ(ParseFloatOrDefault("x", 2.0), 2.0);
  EXPECT_EQ(Intp->ScanPtr, outer);
  Intp->ScanPtr = nullptr;
}

TEST_F(ToolModule, ZoomTexts) {
  // Zoom is held in sixteenths: 24 / 16 gives "1.50" and 255 / 16 = 15.9375 gives "15.94". Whole
  // factors have no decimals, and zero or negative values read as 1.
  struct Case {
    int zoom;
    const char* text;
  } cases[] = {{0, "1"}, {-3, "1"}, {16, "1"}, {24, "1.50"}, {32, "2"}, {20, "1.25"}, {255, "15.94"}};
  for (const Case& c : cases) EXPECT_STREQ(ZoomToText(c.zoom), c.text) << c.zoom;

  // The way back rounds to the nearest sixteenth: 1.03 * 16 = 16.48 gives 16, 1.04 * 16 = 16.64
  // gives 17. A factor of 20 would be 320 and is limited to 255; empty, zero and negative texts
  // give 16, a factor of 1.
  struct Back {
    const char* text;
    int zoom;
  } backs[] = {{"0", 16}, {"", 16}, {"-2", 16}, {"20", 255}, {"1.5", 24}, {"2", 32}, {"1.03", 16}, {"1.04", 17}};
  for (const Back& b : backs) EXPECT_EQ(TextToZoom(b.text), b.zoom) << b.text;
}

TEST_F(ToolModule, CanIdTexts) {
  EXPECT_STREQ(CanIdToText(0, 0x123), "0x123");
  EXPECT_STREQ(CanIdToText(0, 0x7FF), "0x7FF");
  // Bit 29 lies above the identifier's own bits and must stay visible in the hexadecimal text.
  EXPECT_STREQ(CanIdToText(0, 0x20000123), "0x20000123");
  EXPECT_STREQ(CanIdToText(1, 0x123), "291");
}

TEST_F(ToolModule, TypedValueTexts) {
  // Integer types cut toward zero (-3.7 gives "-3"), and type 7 shows -1 as unsigned 32-bit.
  // Floating types append ".0" to whole numbers, but not to exponent forms or infinity; NaN in an
  // integer type gives "0".
  struct Case {
    int type;
    double value;
    const char* text;
  } cases[] = {
      {9, 3.0, "3.0"},   {8, 0.5, "0.5"},     {9, 0.5, "0.5"},        {9, 1e20, "1e+20"},
      {0, -3.7, "-3"},   {4, 2.9, "2"},       {7, -1.0, "4294967295"}, {17, 0.25, "0.25"},
      {9, -2.0, "-2.0"}, {10, std::numeric_limits<double>::infinity(), "inf"},
      {3, std::nan(""), "0"},
  };
  for (const Case& c : cases) EXPECT_STREQ(FloatValueToTextByType(c.type, c.value), c.text) << c.text;

  EXPECT_STREQ(IntValueToTextByType(-1, 7), "4294967295");
  EXPECT_STREQ(IntValueToTextByType(-1, 4), "-1");
  EXPECT_STREQ(IntValueToTextByType(200, 5), "200");
}

TEST_F(ToolModule, EightValueTextsAtATime) {
  const char* texts[8];
  // Collects all eight pointers before comparing; checking each at once would not notice a later
  // call overwriting an earlier text. The float conversion must leave them intact too.
  for (int i = 0; i < 8; ++i) texts[i] = IntValueToTextByType(i, 4);
  const char* f = FloatValueToTextByType(9, 1.0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(texts[i]), std::to_string(i));
  EXPECT_STREQ(f, "1.0");
}

TEST_F(ToolModule, FirmwareFeaturesAndExpressionLength) {
  TerminalConstants& tc = terminal_constants;
  tc.display_type = 1;
  // Dates are numbers in year, month, day order, so they compare directly. Feature 0 is still
  // missing one day before feature 2 is found present, and feature 4 needs a later date.
  tc.firmware_comp_date = 20091126;
  EXPECT_EQ(FirmwareSupports(0), 0);
  tc.firmware_comp_date = 20091127;
  EXPECT_EQ(FirmwareSupports(2), 1);
  EXPECT_EQ(FirmwareSupports(4), 0);
  tc.firmware_comp_date = 20150602;
  EXPECT_EQ(FirmwareSupports(4), 1);
  tc.firmware_comp_date = 20000101;
  // With display type 8 feature 3 is present even at a very early date, but feature 4 is not.
  tc.display_type = 8;
  EXPECT_EQ(FirmwareSupports(3), 1);
  EXPECT_EQ(FirmwareSupports(4), 0);

  // The date is checked before the profile: the same profile gives 20 with the 2004 date and 64
  // with the 2010 one. Only then does the profile name decide between 64, 22 and 20.
  tc.firmware_comp_date = 20040101;
  StrCopyBounded(tc.hardware_profile, "XUTCedar", sizeof tc.hardware_profile);
  EXPECT_EQ(GetMaxVarExprLength(), 20) << "old firmware whatever the model";
  tc.firmware_comp_date = 20100101;
  EXPECT_EQ(GetMaxVarExprLength(), 64);
  StrCopyBounded(tc.hardware_profile, "Tovik", sizeof tc.hardware_profile);
  EXPECT_EQ(GetMaxVarExprLength(), 22);
  StrCopyBounded(tc.hardware_profile, "XUTAlder", sizeof tc.hardware_profile);
  EXPECT_EQ(GetMaxVarExprLength(), 20);
  StrCopyBounded(tc.hardware_profile, "XUTsim", sizeof tc.hardware_profile);
  EXPECT_EQ(GetMaxVarExprLength(), 64);
}
}  // namespace
