// The Options menu's simulation captions and switches without a window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "devices/file_system.h"
#include "model/appl_data.h"
#include "runtime/display_vars.h"
#include "script/daq.h"
#include "shell/sim_options.h"
#include "terminal_fixture.h"

namespace {

class SimOptionsTest : public TerminalTest {
 protected:
  // Sources and rate are zeroed before Daq_Init, so it starts with unused channels and the
  // automatic rate whatever an earlier test left behind.
  void SetUp() override {
    TerminalTest::SetUp();
    for (int32_t& s : DaqChannelSource) s = 0;
    general_settings.DAQ_samples_per_second = 0;
    Daq_Init();
  }
  // Codes of variables count from 1, so code 10 names entry 9. The copy stops one short of the
  // field size and leaves the last byte as it was.
  static void NameVariable(int32_t code, const char* name) {
    std::strncpy(APPL_VarDefs()[code - 1].Name, name, sizeof APPL_VarDefs()[code - 1].Name - 1);
  }
};

TEST_F(SimOptionsTest, DaqChannelsShowTheirSourcesAndTheSubmenuTheShortForms) {
  struct Case {
    int32_t code;
    const char* channel;  // the item's caption begins so
    const char* brief;    // in the submenu's title, "" none
  };
  // The title starts with 30 characters and has 72 after channel 4, so the variable in channel 5
  // is replaced by "..". The limit of 60 does not stop the inputs: PCnt[3] is still added at 63
  // characters.
  const Case cases[] = {
      {1003, "DAQ Ch[&0] : analog_in[3]", ", AIn[3]"},
      {1008, "DAQ Ch[&1] : mic_in", ", mic_in"},
      {1011, "DAQ Ch[&2] : digital_in[1]", ", DIn[1]"},
      {1016, "DAQ Ch[&3] : frequency_in[2]", ", Freq[2]"},
      {1021, "DAQ Ch[&4] : pulse_counter[3]", ", PCnt[3]"},
      {7, "DAQ Ch[&5] : undefined", ", .."},  // a variable: the title is past 60 characters, so cut
      {0, "DAQ Ch[&6] : unused", ""},
  };
  for (int i = 0; i < 7; ++i) DaqChannelSource[i] = cases[i].code;
  const SimOptionCaptions c = SimOptions_Captions();
  EXPECT_EQ(c.daqRate, "Sample rate: Automatic");
  std::string title = "Data acquisition Unit: SR=Auto";
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(c.daqChannels[i].rfind(cases[i].channel, 0), 0u) << c.daqChannels[i];
    EXPECT_NE(c.daqChannels[i].find(" 0 samples buffered"), std::string::npos) << c.daqChannels[i];
    title += cases[i].brief;
  }
  EXPECT_EQ(c.daqTitle, title);
}

TEST_F(SimOptionsTest, TheDaqTitleIsCutOnceWhenItGrowsLong) {
  general_settings.DAQ_samples_per_second = 1000;
  for (int i = 0; i < DAQ_CHANNELS; ++i) DaqChannelSource[i] = 1000 + i % 8;
  SimOptionCaptions c = SimOptions_Captions();
  EXPECT_EQ(c.daqRate, "Sample rate: 1000 Samples/s");
  // The title starts with 37 characters and each ", AIn[n]" adds 8. Six of them give 85; the
  // seventh becomes ".." and the channels after it add nothing.
  EXPECT_EQ(c.daqTitle,
            "Data acquisition Unit: 1000 Samples/s, AIn[0], AIn[1], AIn[2], AIn[3], AIn[4], AIn[5], ..");

  // Variables by name while the title is below 60 characters, then one cut.
  for (int i = 0; i < DAQ_CHANNELS; ++i) {
    DaqChannelSource[i] = 10 + i;
    NameVariable(10 + i, ("measured_value_" + std::to_string(i)).c_str());
  }
  c = SimOptions_Captions();
  // Each name adds 18 characters with its separator: 37 + 18 = 55 still admits the second one, 73
  // does not admit a third.
  EXPECT_EQ(c.daqTitle, "Data acquisition Unit: 1000 Samples/s, measured_value_0, measured_value_1, ..");
  // The cut concerns the title alone. A channel's own caption still shows its name in full.
  EXPECT_EQ(c.daqChannels[7].rfind("DAQ Ch[&7] : measured_value_7, 1000 Samples/s, 0 samples buffered", 0), 0u)
      << c.daqChannels[7];
}

TEST_F(SimOptionsTest, LevelMemoryCardAndEditorCaptionsFollowTheState) {
  UserSkills = 2;
  APPL_CardState = 0;
  ToolSet.ScriptEditorTabWidth = 4;
  // The captions are built from the globals at the time of the call, so a later change shows only
  // after a fresh call.
  SimOptionCaptions c = SimOptions_Captions();
  EXPECT_EQ(c.level, 2);
  EXPECT_EQ(c.levelTitle, "User profile : Expert");
  EXPECT_EQ(c.memoryCard, "Simulated &memory card: REMOVED");
  EXPECT_EQ(c.tabSize, "Editor tab size : 4");

  SimOptions_ToggleMemoryCard();
  UserSkills = 7;  // not a level: shown as Novice
  c = SimOptions_Captions();
  EXPECT_EQ(APPL_CardState, 1);
  EXPECT_EQ(c.memoryCard, "Simulated &memory card: Inserted");
  EXPECT_EQ(c.level, 0);
  EXPECT_EQ(c.levelTitle, "User profile : Novice");
}

}  // namespace
