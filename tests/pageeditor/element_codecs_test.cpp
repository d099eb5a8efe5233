// The definition texts of bargraphs, buttons and icon references: every written
// text is read back by the display engine's own parsers, field by field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "project/icon_reference.h"
#include "page_fixture.h"
#include "pageeditor/element_codecs.h"

namespace {

// The codecs choose the written form from the global target settings, so a test names its target
// with CompactTarget before it formats or parses. A written text is then given to the parser
// again, which shows that writer and reader agree on the order and meaning of the arguments.
class ElementCodecTest : public PageEditorTest {
 protected:
  // The firmware date makes the difference: with 20200101 a bargraph text starts with its style
  // word, as in \bar($001,...), while with 20000101 width and height come first, as in
  // \bar(80,20,$000,...).
  static void CompactTarget(bool on) {
    terminal_constants.display_type = 0;
    terminal_constants.firmware_comp_date = on ? 20200101 : 20000101;
  }
  // BAR_Init runs before the parser, so a field that the text leaves out still has a defined
  // value. A refused text is reported with EXPECT because ASSERT cannot be used in a function that
  // returns a value.
  static BargraphRecord Parsed(const std::string& text, int16_t* geometry = nullptr) {
    BargraphRecord r;
    BAR_Init(&r, geometry);
    EXPECT_TRUE(ParseBargraphDefinition(text.c_str(), &r)) << text;
    return r;
  }
};

// The old text has two uses here: its element fills the record, and the characters around it are
// copied around the newly written element. Both \b and \bar are read but \bar is written, so the
// two inputs end in the same text.
TEST_F(ElementCodecTest, BargraphKeepsLeadAndTailInBothEscapes) {
  CompactTarget(true);
  for (const char* old : {"Level\\b($001,10,$FFFF,$1144)%", "Level\\bar($001,10,$FFFF,$1144)%"}) {
    BargraphRecord r = Parsed(old);
    EXPECT_EQ(r.orientation, 1) << old;
    r.tick_count = 20;
    std::string out;
    // The old text supplies just "Level" and "%". The element comes from the record, which is why
    // 10 ticks turn into 20.
    ASSERT_TRUE(FormatBargraphDefinition(&r, old, &out));
    EXPECT_EQ(out, "Level\\bar($001,20,$FFFF,$1144)%");
  }
  // Not a bargraph: a button, or no element.
  BargraphRecord r;
  BAR_Init(&r, nullptr);
  EXPECT_FALSE(ParseBargraphDefinition("\\btn($0,\"x\")", &r));
  EXPECT_FALSE(ParseBargraphDefinition("plain", &r));
}

TEST_F(ElementCodecTest, BargraphTexts) {
  CompactTarget(true);
  BargraphRecord r;
  BAR_Init(&r, nullptr);
  r.orientation = 1;
  std::string out;
  ASSERT_TRUE(FormatBargraphDefinition(&r, "", &out));
  EXPECT_EQ(out, "\\bar($001,10,$FFFF,$1144)");
  // Optional arguments are written when their field leaves its default: origin mode 1 appends
  // "oh", and going back to mode 0 removes it again.
  r.origin_mode = 1;
  ASSERT_TRUE(FormatBargraphDefinition(&r, "", &out));
  EXPECT_EQ(out, "\\bar($001,10,$FFFF,$1144,oh)");
  r.origin_mode = 0;
  r.indicator = 1;  // thin line, target value 0, default pattern
  ASSERT_TRUE(FormatBargraphDefinition(&r, "", &out));
  EXPECT_EQ(out, "\\bar($001,10,$FFFF,$1144,tb())");

  CompactTarget(false);
  // A new BAR_Init drops the orientation and the indicator set above; without it the full form
  // would still carry them.
  BAR_Init(&r, nullptr);
  r.width = 80, r.height = 20;
  ASSERT_TRUE(FormatBargraphDefinition(&r, "", &out));
  EXPECT_EQ(out, "\\bar(80,20,$000,10,$FFFF,$1144)");
}

// Each row is formatted and parsed back under the same target. Fields are compared under the
// conditions in which the text has to carry them, so a mismatch means that writer and reader
// disagree.
TEST_F(ElementCodecTest, BargraphFieldsComeBackThroughTheEngineParser) {
  // indicator packs two fields: bits 0-1 and bits 2-3. 12 | 1 therefore sets both, and 0 | 2
  // leaves the upper one clear.
  struct Case {
    bool compact;
    uint8_t orientation, frame, ticks, range, label, type, origin, indicator;
    uint16_t indicatorPattern;
    float originValue, target, minimum, maximum;
  } cases[] = {
      {true, 0, 0, 0, 0, 0, 0, 0, 0, 0x55AA, 0, 0, 0, 100},
      {true, 5, 3, 3, 1, 3, 3, 2, 3, 0x1234, -12.5f, 0, -40, 60.25f},
      {false, 1, 1, 2, 1, 1, 1, 1, 4 | 2, 0x55AA, 0, 0, 0.5f, 1.75f},
      {false, 4, 2, 1, 0, 2, 2, 2, 12 | 1, 0x00FF, 33.33f, 0, 0, 100},
      {true, 0, 0, 0, 1, 0, 0, 0, 0 | 2, 0x55AA, 0, 42.5f, 10, 20},
      {true, 1, 0, 0, 0, 0, 0, 0, 0 | 3, 0xA5A5, 0, -7, 0, 100},
      {false, 0, 0, 0, 0, 0, 0, 0, 8 | 1, 0x55AA, 0, 0, 0, 100},
  };
  for (const Case& c : cases) {
    CompactTarget(c.compact);
    BargraphRecord r;
    BAR_Init(&r, nullptr);
    r.width = 123, r.height = 45;
    r.orientation = c.orientation, r.frame_style = c.frame, r.tick_style = c.ticks, r.range_source = c.range;
    r.label_size = c.label, r.graph_type = c.type, r.origin_mode = c.origin, r.origin_value = c.originValue;
    r.indicator = c.indicator, r.indicator_pattern = c.indicatorPattern, r.target_value = c.target;
    r.minimum = c.minimum, r.maximum = c.maximum;
    // These values differ from the defaults 10, $FFFF and $1144, so an argument lost on the way
    // would come back as its default and be noticed.
    r.tick_count = 7, r.fill_pattern = 0x0F0F, r.erase_pattern = 0;
    std::string out;
    ASSERT_TRUE(FormatBargraphDefinition(&r, "", &out));
    SCOPED_TRACE(out);
    const BargraphRecord b = Parsed(out);
    // The compact text has no size arguments, so 123 x 45 can come back from the full form alone.
    if (!c.compact) {
      EXPECT_EQ(b.width, 123);
      EXPECT_EQ(b.height, 45);
    }
    EXPECT_EQ(b.orientation, c.orientation);
    EXPECT_EQ(b.frame_style, c.frame);
    EXPECT_EQ(b.tick_style, c.ticks);
    EXPECT_EQ(b.range_source, c.range);
    EXPECT_EQ(b.label_size, c.label);
    EXPECT_EQ(b.graph_type, c.type);
    EXPECT_EQ(b.origin_mode, c.origin);
    if (c.origin == 2) {
      EXPECT_FLOAT_EQ(b.origin_value, c.originValue);
    }
    EXPECT_EQ(b.indicator, c.indicator);
    if (c.indicator & 3) {
      EXPECT_EQ(b.indicator_pattern, c.indicatorPattern);
    }
    // The target value is compared when bits 0-1 select an indicator and bits 2-3 are clear: 3
    // compares it, 12 | 1 does not.
    if ((c.indicator & 3) && !(c.indicator & 12)) {
      EXPECT_FLOAT_EQ(b.target_value, c.target);
    }
    EXPECT_EQ(b.tick_count, 7);
    EXPECT_EQ(b.fill_pattern, 0x0F0F);
    EXPECT_EQ(b.erase_pattern, 0);
    if (c.range) {
      EXPECT_FLOAT_EQ(b.minimum, c.minimum);
      EXPECT_FLOAT_EQ(b.maximum, c.maximum);
    }
  }
}

// A lead text of 40 characters makes the formatter fail and leave the output string alone, while
// 39 still pass. A tail that is too long is no failure: the element is stored without it.
TEST_F(ElementCodecTest, BargraphLimits) {
  CompactTarget(true);
  BargraphRecord r;
  BAR_Init(&r, nullptr);
  std::string out = "unchanged";
  const std::string lead39(39, 'L'), lead40(40, 'L');
  EXPECT_FALSE(FormatBargraphDefinition(&r, (lead40 + "\\bar($0,10,0,0)").c_str(), &out));
  EXPECT_EQ(out, "unchanged");
  ASSERT_TRUE(FormatBargraphDefinition(&r, (lead39 + "\\bar($0,10,0,0)").c_str(), &out));
  // 39 lead characters and the 5 of "\bar(" make 44.
  EXPECT_EQ(out.substr(0, 44), lead39 + "\\bar(");
  // A tail that would reach 511 characters is dropped; the element stays.
  const std::string element = "\\bar($000,10,$FFFF,$1144)";
  // The element has 25 characters, so 485 tail characters reach exactly 510 and 486 would reach
  // 511.
  const std::string fits(510 - element.size(), 't'), tooLong(511 - element.size(), 't');
  ASSERT_TRUE(FormatBargraphDefinition(&r, ("\\b(0)" + fits).c_str(), &out));
  EXPECT_EQ(out, element + fits);
  // The limit applies to the new text: the old one, with its 5-character element, has just 491
  // characters, yet its tail is dropped.
  ASSERT_TRUE(FormatBargraphDefinition(&r, ("\\b(0)" + tooLong).c_str(), &out));
  EXPECT_EQ(out, element);
}

// Checks which inputs reach the text: a case needs both its check mark and an icon name, and of
// leadSource only the part before \i is kept.
TEST_F(ElementCodecTest, IconReferenceReadBack) {
  IconComposeInput in;
  in.leadSource = "Pump \\i\"Old\"";
  in.caseChecked[0] = true, in.caseValue[0] = "3", in.caseIcon[0] = "Lamp";
  in.caseChecked[1] = true, in.caseValue[1] = "4";  // no icon: left out
  in.caseIcon[2] = "Unused";                         // not checked
  in.defaultIcon = "Off";
  in.invert = true, in.invertExpression = "x>5";
  std::string out;
  EXPECT_TRUE(ComposeIconReference(in, &out));
  EXPECT_EQ(out, "Pump \\i(3)\"Lamp\":\"Off\",(x>5)");
  IconRefList list;
  ASSERT_EQ(ParseIconReference(out.c_str(), &list), 1);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.numbers[0], 3);
  EXPECT_STREQ(list.names[0], "Lamp");
  // The default icon is an entry of its own with the number -1, so one case and the default give a
  // count of 2.
  EXPECT_EQ(list.numbers[1], -1);
  EXPECT_STREQ(list.names[1], "Off");
  EXPECT_EQ(list.hasSelector, 1);
  EXPECT_STREQ(list.selector, "(x>5)");

  // An inversion that is switched on without an expression falls back to (v).
  in.invertExpression = "";
  ComposeIconReference(in, &out);
  EXPECT_EQ(out, "Pump \\i(3)\"Lamp\":\"Off\",(v)");
  in.invertExpression = "(a)+(b)";  // begins with "(": not wrapped again
  ComposeIconReference(in, &out);
  EXPECT_EQ(out, "Pump \\i(3)\"Lamp\":\"Off\",(a)+(b)");

  in.invert = false, in.defaultIcon = "";
  // The result is false without a default icon, but the output is replaced all the same and ends
  // after the colon of the last case.
  EXPECT_FALSE(ComposeIconReference(in, &out));
  EXPECT_EQ(out, "Pump \\i(3)\"Lamp\":");
}

TEST_F(ElementCodecTest, IconReferenceLimits) {
  // Eight cases and a default are nine entries: the parser refuses them.
  IconComposeInput in;
  for (int i = 0; i < 8; ++i) in.caseChecked[i] = true, in.caseValue[i] = std::to_string(i), in.caseIcon[i] = "I" + std::to_string(i);
  in.defaultIcon = "D";
  std::string out;
  ASSERT_TRUE(ComposeIconReference(in, &out));
  IconRefList list;
  EXPECT_EQ(ParseIconReference(out.c_str(), &list), 0);
  // Seven cases and the default are eight entries, the most that this test shows the parser
  // accepting.
  in.caseChecked[7] = false;
  ComposeIconReference(in, &out);
  EXPECT_EQ(ParseIconReference(out.c_str(), &list), 1);
  EXPECT_EQ(list.count, 8);

  // Long names: cases stop once 431 characters are written, nothing passes 510,
  // and an inversion expression is cut to 80 characters.
  for (int i = 0; i < 8; ++i) in.caseChecked[i] = true, in.caseIcon[i] = std::string(70, char('a' + i));
  in.defaultIcon = std::string(60, 'D');
  in.invert = true, in.invertExpression = std::string(300, 'x');
  // With one-digit numbers a case takes 76 characters, so "\i" and six cases make 458, already
  // past 431. The eighth name, made of "h", cannot appear.
  ComposeIconReference(in, &out);
  EXPECT_LE(out.size(), 510u);
  EXPECT_EQ(out.find(std::string(70, 'h')), std::string::npos);
  // Five cases and the short default take 385 characters. That leaves room for the 83 of the
  // inversion, so its cut to 80 characters can be seen.
  in.caseChecked[5] = in.caseChecked[6] = in.caseChecked[7] = false;
  in.defaultIcon = "D";
  ComposeIconReference(in, &out);
  EXPECT_NE(out.find(",(" + std::string(80, 'x') + ")"), std::string::npos);
  EXPECT_EQ(out.find(std::string(81, 'x')), std::string::npos);
}

// A complete input with one conditional caption text and a default. Tests change single fields of
// it, so an expected text differs from the base form just where the test says so.
ButtonComposeInput Button(const char* old) {
  ButtonComposeInput in;
  in.oldText = old;
  in.compact = true;
  in.widthText = "80", in.heightText = "20";
  std::strcpy(in.caption.Expr[0], "v>0");
  std::strcpy(in.caption.Text[0], "ON");
  std::strcpy(in.caption.Default, "OFF");
  in.hotkey = 13;
  in.reaction = "script.OnPress";
  return in;
}

TEST_F(ElementCodecTest, ButtonFormsReadBack) {
  // The last row has a closing parenthesis inside its quoted caption. The old element must end at
  // the parenthesis after the quotes, or the tail would not be " %".
  struct Case {
    bool compact;
    int32_t style;
    const char* old;
    const char* expected;
  } cases[] = {
      {true, 0, "", "\\btn($0,(v>0)?\"ON\":\"OFF\",13,script.OnPress)"},
      {false, 2, "", "\\btn(80,20,$002,(v>0)?\"ON\":\"OFF\",13,script.OnPress)"},
      {true, 3, "Go \\btn($1,\"x\",0,) <-", "Go \\btn($3,(v>0)?\"ON\":\"OFF\",13,script.OnPress) <-"},
      {false, 1, "\\bt(9,9,1,\"(a)\") %", "\\btn(80,20,$001,(v>0)?\"ON\":\"OFF\",13,script.OnPress) %"},
  };
  for (const Case& c : cases) {
    // Both switches have to agree: in.compact selects the form that is written, while the parser
    // call below takes no such flag.
    CompactTarget(c.compact);
    ButtonComposeInput in = Button(c.old);
    in.compact = c.compact;
    in.style = c.style;
    const ButtonComposeResult r = ComposeButtonDefinition(in);
    ASSERT_TRUE(r.store) << c.old;
    EXPECT_EQ(r.info, nullptr);
    EXPECT_EQ(r.text, c.expected);
    EEP_Command line;
    InitDisplayLineWithText(&line, r.text.c_str());
    // The line's own size is 10 x 10, so reading 80 x 20 back in the full form proves that the
    // size came from the text.
    line.def.displ.wp = 10, line.def.displ.hp = 10;
    const ButtonDefinition d = ParseButtonDefinition(line.def.displ);
    ASSERT_TRUE(d.found);
    EXPECT_EQ(d.style, c.style);
    EXPECT_EQ(d.hotkey, 13);
    EXPECT_EQ(d.reaction, "script.OnPress");
    ASSERT_TRUE(d.hasCaption);
    EXPECT_STREQ(d.caption.Expr[0], "v>0");
    EXPECT_STREQ(d.caption.Text[0], "ON");
    EXPECT_STREQ(d.caption.Default, "OFF");
    EXPECT_EQ(d.caption.Expr[1][0], 0);
    if (!c.compact) {
      EXPECT_EQ(d.width, 80);
      EXPECT_EQ(d.height, 20);
    }
  }
  // Only the second alternative: the list stops at the first empty condition.
  ButtonComposeInput in = Button("");
  in.compact = true;
  in.caption.Expr[0][0] = 0;
  std::strcpy(in.caption.Expr[1], "k");
  std::strcpy(in.caption.Text[1], "say \"hi\"");
  EXPECT_EQ(ComposeButtonDefinition(in).text, "\\btn($0,\"OFF\",13,script.OnPress)");
  // Quotes in texts are escaped and come back.
  std::strcpy(in.caption.Expr[0], "k");
  std::strcpy(in.caption.Text[0], "say \"hi\"");
  EEP_Command line;
  InitDisplayLineWithText(&line, ComposeButtonDefinition(in).text.c_str());
  EXPECT_STREQ(ParseButtonDefinition(line.def.displ).caption.Text[0], "say \"hi\"");
}

// Two kinds of limit: a long lead text prevents storing, while a caption list or tail that does
// not fit is left out and the rest is still stored. In all three cases info carries the message.
TEST_F(ElementCodecTest, ButtonLimits) {
  CompactTarget(true);
  // 40 characters of lead text: nothing is stored, the reason is shown.
  ButtonComposeResult r = ComposeButtonDefinition(Button((std::string(40, 'L') + "\\btn($0,\"x\")").c_str()));
  EXPECT_FALSE(r.store);
  EXPECT_STREQ(r.info, kStringTooLong);
  r = ComposeButtonDefinition(Button((std::string(39, 'L') + "\\btn($0,\"x\")").c_str()));
  EXPECT_TRUE(r.store);
  EXPECT_EQ(r.keptCharacters, 39);
  // A caption list that does not fit is left out with the message.
  ButtonComposeInput in = Button("");
  // Each quote becomes two characters when it is escaped, so a text of 63 quotes takes 126. Three
  // such alternatives with their conditions exceed 510 characters.
  for (int i = 0; i < 3; ++i) {
    std::memset(in.caption.Expr[i], 'c', 63), in.caption.Expr[i][63] = 0;
    std::memset(in.caption.Text[i], '"', 63), in.caption.Text[i][63] = 0;
  }
  r = ComposeButtonDefinition(in);
  EXPECT_TRUE(r.store);
  EXPECT_STREQ(r.info, kStringTooLong);
  EXPECT_EQ(r.text, "\\btn($0,,13,script.OnPress)");
  // A tail that would make the text reach 511 characters is dropped.
  const std::string head = "\\btn($0,(v>0)?\"ON\":\"OFF\",13,script.OnPress)";
  // The new element has 43 characters, which leaves 467 for the tail.
  const std::string fits(510 - head.size(), 't'), tooLong(511 - head.size(), 't');
  r = ComposeButtonDefinition(Button(("\\btn(1)" + fits).c_str()));
  EXPECT_EQ(r.text, head + fits);
  EXPECT_EQ(r.info, nullptr);
  EXPECT_EQ(r.keptCharacters, int(fits.size()));
  r = ComposeButtonDefinition(Button(("\\btn(1)" + tooLong).c_str()));
  EXPECT_EQ(r.text, head);
  EXPECT_TRUE(r.store);
  EXPECT_STREQ(r.info, kStringTooLong);
}

}  // namespace
