// The file reader alone against the runtime's load around it, with the node
// running: the reader fills the tables only; the runtime's load clears the old
// application first, writes the PDO parameters into the dictionary and saves
// it, and restarts the protocols (which set the dictionary's PDO anew).
#include <string>
#include <vector>

#include "appl_builder.h"
#include "appl_test_hooks.h"
#include "cop_test_node.h"
#include "display/lcd/lcd_text.h"
#include "project/appl_file.h"
#include "runtime/appl_load.h"
#include "runtime/appl_reset.h"
#include "test_screen.h"

namespace {

class LoadAroundTheReader : public coptest::CopNode {
 protected:
  void SetUp() override {
    coptest::CopNode::SetUp();
    TestAppl_Clear();
    UseTestScreen();
    PdoParamsPending = 0;
    // The demo with a receive PDO on channel 10 (COB-ID 0x205).
    std::string text = fixture::ReadFile(XUT_SOURCE_DIR "/data/programs/default.xut");
    const std::string plain = "c10 pr=0,fl=0,tt=0,cy=0";
    ASSERT_NE(text.find(plain), std::string::npos);
    text.replace(text.find(plain), plain.size(), "c10 pr=517,fl=0,tt=255,cy=100");
    path_ = fixture::TempPath("pdo_demo.xut");
    FILE* f = std::fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // What the old application left: a running terminal, text on the screen,
    // a dictionary with the PDO off.
    APPL_RunMode = 1;
    LCD_Printf("old application");
    ASSERT_EQ(COP_IsRunning(), 1);
    odBefore_ = ReadU32(0x1400, 1);
    ASSERT_NE(odBefore_, 0x205u);
    coptest::Log();
  }
  void TearDown() override {
    APPL_RunMode = 0;
    PdoParamsPending = 0;
    TestAppl_Clear();
    for (EEP_PdoChnl& c : pdo_chnl) c = EEP_PdoChnl{};
    coptest::CopNode::TearDown();
  }
  static std::vector<uint8_t> Screen() {
    return std::vector<uint8_t>(LCD_Screen.bufferA, LCD_Screen.bufferA + LCD_Screen.frameSize);
  }
  std::string path_;
  uint32_t odBefore_ = 0;
};

TEST_F(LoadAroundTheReader, TheReaderAloneFillsTheTablesAndLeavesScreenModeAndDictionary) {
  const std::vector<uint8_t> screen = Screen();
  ASSERT_EQ(LoadPages(LOAD_SRC_PC_FILE, path_.c_str(), nullptr, 0), 1);
  EXPECT_EQ(pdo_chnl[0].pr, 0x205);
  EXPECT_GT(nr_used_pages, 1);
  EXPECT_TRUE(Screen() == screen) << "the reader drew on the screen";
  EXPECT_EQ(APPL_RunMode, 1);
  EXPECT_EQ(ReadU32(0x1400, 1), odBefore_);
  EXPECT_EQ(PdoParamsPending, 0);
  EXPECT_EQ(coptest::Count(coptest::Log(), "Modifying PDO comm+map params in OD..."), 0);
}

TEST_F(LoadAroundTheReader, TheRuntimesLoadClearsFirstAndBringsThePdoIntoTheSavedDictionary) {
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, path_.c_str(), nullptr, 0), 1);
  EXPECT_EQ(pdo_chnl[0].pr, 0x205);
  EXPECT_EQ(APPL_RunMode, 0);  // the clear stopped the old application
  const std::vector<std::string> log = coptest::Log();
  EXPECT_EQ(coptest::Count(log, "Modifying PDO comm+map params in OD..."), 1);
  EXPECT_EQ(coptest::Count(log, "Successfully saved parameters in OD."), 1);
  EXPECT_EQ(PdoParamsPending, 0);
}

// Both give the same tables: the file saved again is the same either way.
TEST_F(LoadAroundTheReader, ReaderAloneAndRuntimesLoadGiveTheSameApplication) {
  ASSERT_EQ(LoadPages(LOAD_SRC_PC_FILE, path_.c_str(), nullptr, 0), 1);
  const std::string alone = fixture::TempPath("alone.xut");
  ASSERT_EQ(SaveProgramFile(alone.c_str(), SAVE_MASK_ALL), 1);
  ASSERT_EQ(APPL_LoadPages(LOAD_SRC_PC_FILE, path_.c_str(), nullptr, 0), 1);
  const std::string wrapped = fixture::TempPath("wrapped.xut");
  ASSERT_EQ(SaveProgramFile(wrapped.c_str(), SAVE_MASK_ALL), 1);
  EXPECT_EQ(fixture::WithoutTimeStamp(fixture::ReadFile(alone)), fixture::WithoutTimeStamp(fixture::ReadFile(wrapped)));
}

}  // namespace
