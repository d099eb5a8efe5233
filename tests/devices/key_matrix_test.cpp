#include "devices_fixture.h"

namespace {
// Matrix bit of key number k (1..48).
void Press(int k, bool down) {
  uint8_t mask = uint8_t(1u << ((k - 1) % 8));
  if (down) KEY_Matrix[(k - 1) / 8].fetch_or(mask);
  else KEY_Matrix[(k - 1) / 8].fetch_and(uint8_t(~mask));
}

// Key messages only (the matrix-change messages are left out), as "type:code@tick".
std::vector<std::string> KeyMessages() {
  std::vector<std::string> out;
  for (const SysMessage& m : DevicesTest::Drain())
    if (m.type == MSG_KEY_DOWN || m.type == MSG_KEY_UP)
      out.push_back(std::to_string(m.type) + ":" + std::to_string(m.param1) + "@" + std::to_string(m.time_stamp));
  return out;
}
}  // namespace

using KeyTest = DevicesTest;

TEST_F(KeyTest, HeldKeyGivesPressRepeatsAndOneRelease) {
  Press(1, true);  // F1 = 59
  Ticks(76);       // ticks 1..76: press at the first scan, the repeat after 75 ticks
  Press(1, false);
  Ticks(1);
  EXPECT_EQ(KeyMessages(), (std::vector<std::string>{"261:59@1", "261:59@76", "262:59@77"}));

  Press(1, true);  // one second: 0 ms, 750 ms, 950 ms
  Ticks(100);
  Press(1, false);
  Ticks(1);
  EXPECT_EQ(KeyMessages(),
            (std::vector<std::string>{"261:59@78", "261:59@153", "261:59@173", "262:59@178"}));
}

TEST_F(KeyTest, TwoKeysTogetherGiveCodeZero) {
  Press(9, true);  // left = 75
  Ticks(1);
  Press(10, true);  // right = 77
  Ticks(1);
  Press(9, false);
  Ticks(1);
  EXPECT_EQ(KeyMessages(), (std::vector<std::string>{"261:75@1", "262:75@2", "261:77@3"}));
}

TEST_F(KeyTest, MatrixChangeMessageCarriesBothStates) {
  Press(9, true);
  Ticks(1);
  auto all = Drain();
  ASSERT_GE(all.size(), 1u);
  EXPECT_EQ(all[0].type, MSG_KEY_MATRIX);
  EXPECT_EQ(all[0].param1, 0);
  EXPECT_EQ(all[0].param2, 0x100);  // row 1, bit 0
}

TEST_F(KeyTest, FullKeyBufferSuppressesPressesAndDropsTheEighthKey) {
  for (int i = 0; i < 8; ++i) KEY_PutKey(uint8_t('a' + i));
  Press(1, true);
  Ticks(1);
  EXPECT_TRUE(KeyMessages().empty());
  BreakRequest = 1;
  std::string got;
  while (KEY_KeyHit()) got += char(KEY_GetKey());
  EXPECT_EQ(got, "abcdefg");
}

TEST_F(KeyTest, ReturnPressesTheEncoderButtonAndRepeatsThroughTheMatrix) {
  EXPECT_EQ(KEY_PcKeyEvent(1, 13), 1);
  EXPECT_EQ(KEY_Matrix[1].load(), 0x10);
  Ticks(76);
  KEY_PcKeyEvent(0, 13);
  Ticks(1);
  std::vector<std::string> got;
  for (const SysMessage& m : Drain())
    if (m.type != MSG_KEY_MATRIX) got.push_back(std::to_string(m.type) + ":" + std::to_string(m.param1));
  // push 265 (position 0), the first decode of 13 posts nothing, one repeat, release 266, then 262
  EXPECT_EQ(got, (std::vector<std::string>{"265:0", "261:13", "266:0", "262:13"}));
}

TEST_F(KeyTest, CtrlWithUpAndDownTurnsTheEncoder) {
  KEY_PcKeyEvent(1, 17);
  EXPECT_EQ(KEY_PcKeyEvent(1, 38), 1);
  EXPECT_EQ(KEY_GetEncoderPosition(), -1);
  EXPECT_EQ(KEY_Matrix[1].load(), 0x80);  // only Ctrl's own bit
  KEY_PcKeyEvent(0, 38);
  KEY_PcKeyEvent(0, 17);
  KEY_PcKeyEvent(1, 38);
  EXPECT_EQ(KEY_Matrix[1].load(), 0x04);  // up without Ctrl: row 1, bit 2
  EXPECT_EQ(KEY_PcKeyEvent(1, 0x7A), 0);  // F11 has no entry
}

TEST_F(KeyTest, PcKeyMapFollowsTheBaseLayout) {
  KEY_BaseLayout[40] = 113;  // a letter key at key number 40
  KEY_BuildPcKeyMap();
  EXPECT_EQ(KEY_PcKeyTable['Q'].row, 4);
  EXPECT_EQ(KEY_PcKeyTable['Q'].mask, 0x80);
  EXPECT_EQ(KEY_PcKeyTable[112].row, 0);  // F1 at key 1
  EXPECT_EQ(KEY_PcKeyTable[9].row, 255);
  EXPECT_EQ(KEY_PcKeyTable[17].row, 255);  // Ctrl has no terminal code
  struct {
    int vkey;
    uint8_t code;
  } table[] = {{13, 13}, {16, 28}, {46, 21}, {53, '5'}, {101, '5'}, {65, 113}, {187, '+'}, {110, ','}, {123, 70}, {219, 12}, {200, 0}};
  for (auto& t : table) EXPECT_EQ(KEY_VirtualKeyToChar(t.vkey), t.code) << t.vkey;
}

TEST_F(KeyTest, HotspotKeyPostsEnterDirectlyAndSetsItsBit) {
  EXPECT_EQ(KEY_HotspotKey(1, 13), 1);
  EXPECT_EQ(KEY_Matrix[1].load(), 0x10);  // key number 13
  auto all = Drain();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].type, MSG_KEY_DOWN);
  EXPECT_EQ(all[0].param1, 13);
  EXPECT_EQ(KEY_HotspotKey(0, 13), 1);
  EXPECT_EQ(KEY_Matrix[1].load(), 0);
  EXPECT_EQ(KEY_HotspotKey(1, 0), 0);
  EXPECT_EQ(KEY_HotspotKey(1, 200), 0);
}

TEST_F(KeyTest, EncoderPostsButtonBeforeTurn) {
  KEY_EncoderEvent(3, 1);
  auto all = Drain();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].type, MSG_ENCODER_PUSH);
  EXPECT_EQ(all[0].param1, 3);  // the new position
  EXPECT_EQ(all[1].type, MSG_ENCODER_TURN);
  EXPECT_EQ(all[1].param1, 3);
  EXPECT_EQ(all[1].param2, 1);
}

TEST_F(KeyTest, ReadMatrixReturnsTwelveBits) {
  KEY_Matrix[0] = 0xA5;
  KEY_Matrix[1] = 0xFF;
  EXPECT_EQ(KEY_ReadMatrix(), 0x0FA5);
}

TEST_F(KeyTest, PenMessagesFollowTheThreePixelRule) {
  TOUCH_PenEvent(1, 10, 10);
  TOUCH_PenEvent(1, 12, 10);  // 2 pixels: nothing
  TOUCH_PenEvent(1, 12, 11);  // 2 + 1 from the last reported position
  TOUCH_PenEvent(0, 50, 50);
  TOUCH_PenEvent(0, 50, 50);  // up while up: nothing
  auto all = Drain();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].type, MSG_PEN_DOWN);
  EXPECT_EQ(all[1].type, MSG_PEN_MOVE);
  EXPECT_EQ(all[1].param1, 12);
  EXPECT_EQ(all[2].type, MSG_PEN_UP);
  EXPECT_EQ(all[2].param1, 12);  // the last reported position
  EXPECT_EQ(all[2].param2, 11);
  TouchState s;
  EXPECT_EQ(TOUCH_GetState(&s), 0);
  EXPECT_EQ(s.raw_x, -1);
}
