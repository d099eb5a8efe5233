// The graphic page editor's insert modes and templates, the diagram of a page
// gathered and written back, the property dispatch, the context menu's state
// and the polygon point modes, on the model with a scripted dialog port.
#include "page_fixture.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/disp_diagram.h"
#include "display/disp_polygon.h"
#include "pageeditor/diagram_lines.h"
#include "pageeditor/line_templates.h"
#include "pageeditor/page_editor_model.h"
#include "pageeditor/page_lines.h"
#include "project/polygon_presets.h"
#include "shell/main_form_state.h"
#include "toolbase/window_state.h"
#include "base/tool_state.h"

namespace {
// The test clock, moved only by the tests, so the model sees exact press lengths and pauses. SetUp
// puts it back to 1000.
uint32_t g_now = 1000;
uint32_t TestMillis() { return g_now; }

// Answers the model's dialogs as the test says; counts what was asked.
struct ScriptedDialogs : PageEditorDialogs {
  // 1 is OK and 2 is Cancel. Cancel is the default, so a test that expects something accepted has
  // to set 1 first.
  int answer = 2;
  std::string name;
  std::function<void(DiagramElement*)> diagram;  // the dialog's changes before OK
  int32_t diagramFlagSeen = -1, lineDialogs = 0, diagrams = 0;
  DiagramElement seen{};
  // Counts the call and returns the scripted answer without touching the page or calling the
  // function it is given, so a changed line after OK is the model's doing.
  int EditLine(int32_t, EEP_PageDef*, int32_t, std::function<void()>) override { return ++lineDialogs, answer; }
  int EditBargraph(const EEP_DisplDef&, BargraphRecord*, std::string*, uint32_t*) override { return answer; }
  // The flag and the record are saved before the callback runs, so seen holds what the model
  // handed over and not the test's changes. The callback runs only on OK, as a cancelled dialog
  // must not be able to change the record.
  int EditDiagram(DiagramElement* record, int32_t) override {
    ++diagrams;
    diagramFlagSeen = DIA_EditorFlag;
    seen = *record;
    if (answer == 1 && diagram) diagram(record);
    return answer;
  }
  // The name is filled in on Cancel too, so the model has to go by the returned answer and not by
  // whether a name came back.
  int ChooseIcon(std::string* n) override { return *n = name, answer; }
  int ChooseCanvas(std::string* n) override { return *n = name, answer; }
  int AskVectorizeText(std::string* t) override { return *t = name, answer; }
};

class PageEditorInsertTest : public PageEditorTest {
 protected:
  // The base fixture comes first and the settings follow, before any page is loaded. With firmware
  // date 20150602 a new diagram gets the short \dia2 form, which later tests expect; one day
  // earlier gives the long form. Snapping is off, so click positions arrive unrounded unless a
  // test turns it on.
  void SetUp() override {
    PageEditorTest::SetUp();
    g_now = 1000;
    ToolSet.EditorSnapToGrid = 0;
    ToolSet.EditorShowGrid = 0;
    Language = LANGUAGE_ENGLISH;
    terminal_constants.firmware_comp_date = 20150602;
    model_ = std::make_unique<PageEditorModel>();
    model_->SetClock(TestMillis);
    model_->SetImageSize(320, 240);  // image pixels are display pixels
    model_->SetDialogs(&dialogs_);
    general_settings.nr_display_pages = 2;
    NamePage(0, "Edit");
    CurrentPageNr = 0;
  }
  // The model goes first, while the dialogs it points to and the state of the base fixture still
  // exist.
  void TearDown() override {
    model_.reset();
    DIA_ResetModule();
    PageEditorTest::TearDown();
  }
  void Load() { ASSERT_EQ(model_->LoadPage(0, &eep_pages[0]), 1); }
  // Reads the model's own copy of the page, not eep_pages, and does not check the slot's kind. The
  // text of a free slot says nothing, so tests check the kind where a line may be missing.
  const EEP_DisplDef& D(int slot) { return model_->Page().cmd[slot].def.displ; }
  // A click of the left button at display point (x, y).
  void Click(int x, int y) {
    // The press lasts 50 ms, and a second passes before the next one. The timer ticks at the end
    // matter: without them the countdown left by a dialog would still hold back the next press.
    model_->Image1MouseDown(PE_LEFT, 0, x, y);
    g_now += 50;
    model_->Image1MouseUp(PE_LEFT, 0, x, y);
    g_now += 1000;
    for (int i = 0; i < 3; ++i) model_->PageEditTimerTimer();  // the countdown after a dialog
  }
  ScriptedDialogs dialogs_;
  std::unique_ptr<PageEditorModel> model_;
};

// ---- templates -----------------------------------------------------------------------

TEST_F(PageEditorInsertTest, LineTemplatesFollowDisplayAndFirmware) {
  // One line is reused for all the builders, so values left by the previous build would show up.
  // The third bar expects width 0 right after the second has set 212.
  EEP_Command l;
  // With the 2010 firmware date the size goes into the fields wp and hp; with the 2005 date it is
  // written into the text and the fields stay 0. The width fills the rest of the display less 8:
  // 320 - 100 - 8 = 212.
  struct Bar {
    int32_t W, x, date;
    const char* text;
    int w, h;
  } bars[] = {
      {800, 790, 20100101, "\\bar($54,5,$BBEE,$1144,0,100)", 16, 20},  // 800 - 790 - 8 = 2, raised to 16
      {320, 100, 20100101, "\\bar($54,5,$BBEE,$1144,0,100)", 212, 20},
      {200, 10, 20050101, "\\bar(20,20,$54,5,$FFFF,$1144,0,100)", 0, 0},
      {320, 10, 20050101, "\\bar(120,16,$54,5,$BBEE,$1144,0,100)", 0, 0},
  };
  for (const Bar& c : bars) {
    terminal_constants.firmware_comp_date = c.date;
    terminal_constants.display_type = 0;
    BuildEditorBargraphLine(&l, c.W, c.x);
    EXPECT_STREQ(l.def.displ.fs, c.text) << c.W << " " << c.x;
    EXPECT_EQ(l.def.displ.wp, c.w) << c.W << " " << c.x;
    EXPECT_EQ(l.def.displ.hp, c.h);
  }
  // The popup's bargraph does not fill the display: on 320 pixels it is 120 x 16, where the
  // editor's line at x 100 was 212 x 20. The older firmware date again moves the size into the
  // text.
  terminal_constants.firmware_comp_date = 20100101;
  BuildPopupBargraphLine(&l, 320);
  EXPECT_STREQ(l.def.displ.fs, "\\bar($54,5,$BBEE,$1144,0,100)");
  EXPECT_EQ(l.def.displ.wp, 120);
  EXPECT_EQ(l.def.displ.hp, 16);
  EXPECT_STREQ(l.def.displ.vn, "<SelectVar>");
  terminal_constants.firmware_comp_date = 20050101;
  BuildPopupBargraphLine(&l, 128);
  EXPECT_STREQ(l.def.displ.fs, "\\bar(40,16,$54,5,$FFFF,$1144,0,100)");
  EXPECT_EQ(l.def.displ.wp, 0);

  // The dates lie on both sides of the switch: 20150601 still gives the long form and 20150602 the
  // short one, unless longForm asks for the old text. Only the short form needs wp, since the long
  // one carries its width of 230 itself.
  struct Dia {
    int32_t date;
    bool longForm;
    const char* text;
    int w;
  } dias[] = {{20150601, false, "\\dia(230,90,1,1,2,16,30)", 0},
              {20150602, false, "\\dia2(1,1,2,16,100ms)", 230},
              {20150602, true, "\\dia(230,90,1,1,2,16,30)", 0}};
  for (const Dia& c : dias) {
    terminal_constants.firmware_comp_date = c.date;
    BuildDiagramLine(&l, 230, 90, c.longForm);
    EXPECT_STREQ(l.def.displ.fs, c.text) << c.date;
    EXPECT_EQ(l.def.displ.wp, c.w);
  }
  // The third argument is a margin and the fourth a minimum: 320 - 300 - 10 leaves 10, which is
  // raised to 80, while 320 - 100 - 10 = 210 is used as it is.
  EXPECT_EQ(InsertionWidth(320, 300, 10, 80), 80);
  EXPECT_EQ(InsertionWidth(320, 100, 10, 80), 210);

  // A text with a *** field gets a placeholder as its variable name, while the plain title below
  // gets an empty one.
  BuildTextLine(&l, "T = ***");
  EXPECT_STREQ(l.def.displ.vn, "<SelectMe>");
  BuildTextLine(&l, "Title \xC4");  // Windows-1252 A umlaut becomes code page 850
  EXPECT_STREQ(l.def.displ.fs, "Title \x8E");
  EXPECT_STREQ(l.def.displ.vn, "");
  BuildIconLine(&l, "logo");
  EXPECT_STREQ(l.def.displ.fs, "\\i\"logo\"");

  // In the second run, 100 + 16 = 116 would need rows up to 132 on a display 128 high, so the run
  // goes on at y 0 and steps down from there.
  struct Run {
    int32_t count, y0, step, height;
    std::vector<int32_t> ys;
  } runs[] = {{3, 0, 16, 128, {0, 16, 32}},
              {3, 100, 16, 128, {100, 0, 16}},  // the second would pass the bottom
              {2, 0, 8, 64, {0, 8}}};
  for (const Run& r : runs) {
    int32_t ys[10];
    TextLineRun(r.count, r.y0, r.step, r.height, ys);
    EXPECT_EQ(std::vector<int32_t>(ys, ys + r.count), r.ys) << r.y0;
  }
  // The step changes exactly at height 128, so both sides of the limit are checked.
  EXPECT_EQ(TextLineStep(128), 16);
  EXPECT_EQ(TextLineStep(127), 8);
}

TEST_F(PageEditorInsertTest, EditModesShowCaptionPromptAndToolButton) {
  Load();
  // Caption and prompt are independent: mode 8 has a prompt but no caption, and mode 7 is
  // captioned as a frame while its prompt speaks of a polygon. A null noun means that the source
  // box must be empty.
  struct Case {
    int32_t mode;
    const char* caption;
    int32_t button;
    const char* noun;
  } cases[] = {{0, "", PET_ARROW, nullptr},          {1, "Ins.Text", PET_TEXT, "a text"},
               {2, "Ins.Icon", PET_ICON, "an icon"}, {3, "Ins.Button", PET_BUTTON, "a button"},
               {4, "Ins.Bargraph", PET_BARGRAPH, "a bargraph"}, {5, "Ins.Diagram", PET_DIAGRAM, "a diagram"},
               {6, "Ins.Table", PET_OTHER, "a table"},           {7, "Insert Frame", PET_OTHER, "a polygon"},
               {8, "", PET_OTHER, "an analog meter"}};
  for (const Case& c : cases) {
    model_->SetEditMode(c.mode);
    const PageEditorUi& ui = model_->Ui();
    EXPECT_EQ(model_->EditMode(), c.mode);
    EXPECT_EQ(ui.modeText, c.caption) << c.mode;
    // Checks the whole range of buttons and not just the expected one, so a mark left over from
    // the previous mode fails too. It relies on PET_ARROW and PET_OTHER enclosing the other tool
    // buttons.
    for (int32_t t = PET_ARROW; t <= PET_OTHER; ++t) EXPECT_EQ(ui.marked[t], t == c.button) << c.mode << " " << t;
    if (c.noun) {
      EXPECT_NE(ui.sourceRtf.find(std::string("Click into drawing area to insert ") + c.noun), std::string::npos);
    } else {
      EXPECT_EQ(ui.sourceRtf, "");
    }
  }
  // the canvas choice first: cancelled is mode 0, chosen is mode 9 with its noun
  dialogs_.answer = 2;
  // The canvas is asked for as soon as the mode is set, so Cancel shows in the mode without any
  // click.
  model_->SetEditMode(9);
  EXPECT_EQ(model_->EditMode(), 0);
  EXPECT_TRUE(model_->Ui().marked[PET_ARROW]);
  dialogs_.answer = 1;
  dialogs_.name = "cv";
  model_->SetEditMode(9);
  EXPECT_EQ(model_->EditMode(), 9);
  EXPECT_TRUE(model_->Ui().marked[PET_OTHER]);
  EXPECT_EQ(model_->CanvasName(), "cv");
  // vectorized text: the caption names it; an empty text goes back to mode 0
  dialogs_.name = "Hi";
  model_->StartVectorizedText(10);
  EXPECT_EQ(model_->Ui().modeText, "Vectorize 'Hi'");
  EXPECT_EQ(model_->PolygonPreset(), 10);
  dialogs_.name = "";
  // The scripted answer is still 1 here, so it is the empty text and not a Cancel that ends the
  // mode.
  model_->StartVectorizedText(9);
  EXPECT_EQ(model_->EditMode(), 0);
  // German
  Language = LANGUAGE_GERMAN;
  model_->SetEditMode(4);
  // The searched text stops just before the umlaut, so the check does not depend on how the RTF
  // writes that character.
  EXPECT_NE(model_->Ui().sourceRtf.find("einer Balkenanzeige in die Zeichenfl"), std::string::npos);
  // while the simulator runs nothing is marked, but the mode is kept
  Language = LANGUAGE_ENGLISH;
  APPL_SetRunMode(1);
  model_->SetEditMode(3);
  EXPECT_EQ(model_->EditMode(), 3);
  EXPECT_FALSE(model_->Ui().marked[PET_BUTTON]);
  APPL_SetRunMode(0);
}

TEST_F(PageEditorInsertTest, InsertingPlacesSnapsAndOpensTheDialogOfTheKind) {
  Load();
  // The grid step is 8 and 13 lies nearer to 16 than to 8, so a click at (13, 21) must land at
  // (16, 24).
  ToolSet.EditorSnapToGrid = 1;
  dialogs_.answer = 1;  // the text dialog's OK
  model_->SetEditMode(1);
  Click(13, 21);
  EXPECT_EQ(model_->Page().cmd[0].kind, CMD_DISPLAY_LINE);
  EXPECT_STREQ(D(0).fs, "\\vvvvvv = *****.*");
  EXPECT_EQ(D(0).xp, 16);  // snapped like a move
  EXPECT_EQ(D(0).yp, 24);
  EXPECT_EQ(dialogs_.lineDialogs, 1);  // the text dialog followed
  // One click inserts one line: the mode falls back to 0 and the new line is left selected.
  EXPECT_EQ(model_->EditMode(), 0);
  EXPECT_EQ(model_->FirstSelected(), 0);
  EXPECT_TRUE(model_->Modified());
  ToolSet.EditorSnapToGrid = 0;

  // a cancelled icon choice and a cancelled canvas choice insert nothing
  dialogs_.answer = 2;
  // Unlike the canvas, the icon is asked for at the click: setting mode 2 alone keeps the mode
  // even when the scripted answer is Cancel. Both ways must leave slot 1 free.
  model_->SetEditMode(2);
  Click(50, 50);
  EXPECT_EQ(model_->Page().cmd[1].kind, CMD_FREE);
  EXPECT_EQ(model_->EditMode(), 0);
  model_->SetEditMode(9);
  EXPECT_EQ(model_->EditMode(), 0);
  Click(60, 60);
  EXPECT_EQ(model_->Page().cmd[1].kind, CMD_FREE);

  // an icon, a table, a polygon preset: no dialog follows
  dialogs_.answer = 1;
  dialogs_.name = "logo";
  const int before = dialogs_.lineDialogs;
  model_->SetEditMode(2);
  Click(40, 30);
  EXPECT_STREQ(D(1).fs, "\\i\"logo\"");
  EXPECT_EQ(D(1).xp, 40);
  model_->StartPolygonPreset(4);
  Click(100, 100);
  // rfind with start position 0 can match only at the beginning, so this is a test for a prefix.
  // The same form is used for the diagram lines.
  EXPECT_EQ(std::string(D(2).fs).rfind("\\li(", 0), 0u) << D(2).fs;
  EXPECT_EQ(dialogs_.lineDialogs, before);

  // Cancel in the dialog of a new text, bargraph or diagram inserts nothing:
  // the page, the undo steps and the modified mark stay as they were
  dialogs_.answer = 2;
  // A copy by value, so that memcmp below covers the header and all slots, not only the one the
  // new line would have taken.
  const EEP_PageDef page = model_->Page();
  const int32_t undoSteps = model_->UndoCount();
  // The polygon inserted above may still be selected. Clearing that makes -1 the expected
  // selection after each cancelled insert.
  model_->DeselectAll();
  for (int32_t mode : {1, 4, 5}) {
    model_->SetEditMode(mode);
    Click(310, 40);
    EXPECT_EQ(std::memcmp(&model_->Page(), &page, sizeof page), 0) << mode;
    EXPECT_EQ(model_->UndoCount(), undoSteps) << mode;
    EXPECT_EQ(model_->FirstSelected(), -1) << mode;
    EXPECT_EQ(model_->EditMode(), 0) << mode;
  }
  // Of the three modes only 5 reaches EditDiagram, so one call is due here and the insert below
  // makes it two.
  EXPECT_EQ(dialogs_.diagrams, 1);
  EXPECT_EQ(DIA_EditorFlag, 0);  // cleared on cancel too

  // a diagram brings its two scale lines and opens the diagram dialog, which
  // sees them (and writes them back on OK)
  std::vector<std::string> seen;
  int32_t w = 0, h = 0;
  dialogs_.answer = 1;
  // Runs inside EditDiagram, so it reads the page while the dialog is open, before OK writes the
  // diagram back. Slots 0 to 2 hold the text, the icon and the polygon from above, which puts the
  // new lines in 3 to 5.
  dialogs_.diagram = [&](DiagramElement*) {
    for (int slot : {3, 4, 5}) seen.push_back(D(slot).fs);
    w = D(3).wp, h = D(3).hp;
  };
  model_->SetEditMode(5);
  Click(20, 30);
  EXPECT_EQ(seen, (std::vector<std::string>{"\\dia2(1,1,2,16,100ms)", "\\dia.sc.l(1,32,0,100)", "\\dia.sc.b(1,16,0,100)"}));
  // The diagram reaches from the click to 10 pixels before the right and bottom edges: 290 x 200
  // for a click at (20, 30).
  EXPECT_EQ(w, 320 - 20 - 10);
  EXPECT_EQ(h, 240 - 30 - 10);
  EXPECT_EQ(dialogs_.diagrams, 2);
  EXPECT_EQ(DIA_EditorFlag, 0);
  EXPECT_EQ(std::string(D(3).fs).rfind("\\dia", 0), 0u);
}

TEST_F(PageEditorInsertTest, ANewPolylineOutlineAndFilledPolygonInkPixels) {
  eep_pages[0].hdr.bc = 7;  // white: the new lines are black
  Load();
  // A copy and not a reference, because the model's bitmap changes with each inserted element
  // while the comparison needs the empty page.
  const std::vector<uint32_t> empty = model_->Bitmap();
  const int32_t W = model_->DisplayWidth();
  // pixels of the drawing that differ from the empty page inside the new element's box
  auto inked = [&](int32_t slot) {
    // The box comes from the line's own position and size fields. A preset that left wp or hp at 0
    // would count no pixels and fail.
    const EEP_DisplDef& d = D(slot);
    int n = 0;
    for (int y = d.yp; y < d.yp + d.hp; ++y)
      for (int x = d.xp; x < d.xp + d.wp; ++x) n += model_->Bitmap()[size_t(y * W + x)] != empty[size_t(y * W + x)];
    return n;
  };
  // The counts are lower bounds, so small changes in the drawing do not matter: half of 100 x 100
  // is 5000, and 4000 is asked for. The clicks are 110 pixels apart, so a box 100 wide does not
  // reach its neighbour's ink.
  struct Case {
    int32_t preset, x, y, least;  // the filled triangle covers about half of its 100 x 100 box
  } cases[] = {{1, 10, 10, 150}, {2, 120, 10, 250}, {3, 10, 120, 4000}};
  for (const Case& c : cases) {
    model_->StartPolygonPreset(c.preset);
    Click(c.x, c.y);
    // A new element is left selected, which is how the test learns its slot. The slot is asserted
    // before use because it indexes the page.
    const int32_t slot = model_->FirstSelected();
    ASSERT_GE(slot, 0) << c.preset;
    model_->DeselectAll();  // no selection marks in the count
    model_->RebuildObjectList(1);
    EXPECT_GE(inked(slot), c.least) << c.preset << " " << D(slot).fs;
  }
}

TEST_F(PageEditorInsertTest, AFullPageInsertsNothingAndTheMenusSayWhy) {
  for (int i = 0; i < PageLines_Limit(); ++i) DisplayLine(0, i, "x", 0, 0);
  Load();
  PageEditorMenuState s = model_->ContextMenuState();
  EXPECT_FALSE(s.insertText);
  EXPECT_EQ(s.insertTextCaption, "Insert Text");  // a full page gives no reason
  EXPECT_FALSE(model_->InsertOtherEnabled());
  model_->SetEditMode(1);
  Click(10, 10);
  // The default answer is Cancel, which would also leave the page as it was. The dialog count is
  // what shows that the full page is refused before anything is asked.
  EXPECT_EQ(dialogs_.lineDialogs, 0);
  EXPECT_EQ(model_->FirstSelected(), -1);
  EXPECT_FALSE(model_->Modified());

  // The model works on its own copy, so the slot freed here counts only after another Load.
  eep_pages[0].cmd[5].kind = CMD_FREE;
  Load();
  model_->SelectObject(0, 0);
  s = model_->ContextMenuState();
  EXPECT_EQ(s.insertTextCaption, "Insert Text (can't insert when objects are selected)");
  EXPECT_TRUE(s.cut && s.copy && s.properties);
  EXPECT_FALSE(s.polygon);
  EXPECT_EQ(s.checkedPointMode, 0);
  EXPECT_EQ(s.polygonCaption, "Polygon : Move / Resize");
  // The object is still selected, yet the caption now names the simulator, so that reason comes
  // before the selection. Copy stays enabled because it does not change the page.
  APPL_SetRunMode(1);
  s = model_->ContextMenuState();
  EXPECT_EQ(s.insertTextCaption, "Insert Text (can't edit while simulator 'runs')");
  EXPECT_FALSE(s.cut);
  EXPECT_TRUE(s.copy);
  APPL_SetRunMode(0);
}

TEST_F(PageEditorInsertTest, PropertiesGoToTheDialogOfTheKind) {
  DisplayLine(0, 0, "Text");
  DisplayLine(0, 1, "\\table(\"t\")");
  Load();
  dialogs_.answer = 1;
  // The result is true only when a dialog was shown and accepted. The count of 1 further down
  // shows that neither the table nor the empty slot opened one.
  EXPECT_TRUE(model_->EditObjectProperties(0, true));
  EXPECT_EQ(dialogs_.lineDialogs, 1);
  EXPECT_FALSE(model_->EditObjectProperties(1, true));  // tables show in the main window's tables
  EXPECT_FALSE(model_->EditObjectProperties(50, true));  // no line
  EXPECT_EQ(dialogs_.lineDialogs, 1);
  EXPECT_GT(model_->PostDialogCountdown(), 0);
  dialogs_.answer = 2;
  EXPECT_FALSE(model_->EditObjectProperties(0, true));
}

// ---- the diagram of a page --------------------------------------------------------------

class DiagramLinesTest : public PageEditorInsertTest {
 protected:
  // Text lines in slots 0..12, the diagram's lines in 3 (main), 7 (scale) and 12 (channel 0).
  void ScatteredDiagram() {
    // Fills slots 0 to 12 with text first and then overwrites three of them, so ten text lines
    // stand before, between and behind the diagram's lines.
    for (int i = 0; i <= 12; ++i) DisplayLine(0, i, ("line" + std::to_string(i)).c_str(), 0, 10 * i);
    DisplayLine(0, 3, "\\dia(200,100,0,0,2,16,30)", 10, 20);
    // The colour and the id are fields of the line and not part of its text. They show later
    // whether rewriting the main line keeps what the text does not carry.
    eep_pages[0].cmd[3].def.displ.fc = 5;
    StrCopyBounded(eep_pages[0].cmd[3].def.displ.id, "main", sizeof eep_pages[0].cmd[3].def.displ.id);
    DisplayLine(0, 7, "\\dia.sc.l(1,32,0,100)");
    DisplayLine(0, 12, "\\dia.ch0(1,0,30,0,100,0)");
  }
  // Parses one line into a fresh record and channel table.
  static int Parse(const EEP_DisplDef& d, DiagramElement* r, DaqChannel* ch) {
    // The parser reads from the shared cursor Intp->ScanPtr, so the guard is taken before the
    // cursor is pointed at this line.
    ScanCursorGuard cursor;
    Intp->ScanPtr = d.fs;
    // Mind the order of the arguments: the height comes before the width, and y is last.
    return DIA_ParseDefinition(r, ch, d.xp, 0, nullptr, d.vn, d.hp, d.wp, d.yp);
  }
};

TEST_F(DiagramLinesTest, ScatteredLinesEndContiguousAndParseBackToTheRecord) {
  ScatteredDiagram();
  Load();
  dialogs_.answer = 1;
  DiagramElement result{};
  // The record is changed in place, but the channel settings live in the shared DIA_Channels table
  // and not in the record. The copy is taken last, so result includes all the changes.
  dialogs_.diagram = [&result](DiagramElement* r) {
    r->last_channel = 1;  // one more channel line
    r->tpp_ticks = 8000;
    r->scales[DIA_SC_BOTTOM].type = DIA_SCALE_VISIBLE;
    r->scales[DIA_SC_BOTTOM].def_max = 50;
    DIA_Channels[1].graph_style = 2;
    DIA_Channels[1].maximum = 42;
    result = *r;
  };
  ASSERT_TRUE(model_->EditObjectProperties(7, true));  // from the scale line
  EXPECT_EQ(dialogs_.diagramFlagSeen, 1);
  EXPECT_EQ(DIA_EditorFlag, 0);
  // what the dialog was given
  EXPECT_EQ(dialogs_.seen.x, 10);
  EXPECT_EQ(dialogs_.seen.y, 20);
  EXPECT_EQ(dialogs_.seen.width, 200);
  EXPECT_EQ(dialogs_.seen.fg, 5u);

  // lines: main, scales l and b, channels 0 and 1 from slot 3 on; the others in order behind
  const char* expected[] = {"line0", "line1", "line2", nullptr, nullptr, nullptr, nullptr, nullptr,
                            "line4", "line5", "line6", "line8", "line9", "line10", "line11"};
  // Ten text lines and five diagram lines fill slots 0 to 14. The null entries are the diagram's
  // slots, checked by their beginnings below, and slot 15 must be free.
  for (int i = 0; i < 15; ++i) {
    if (expected[i]) { EXPECT_STREQ(D(i).fs, expected[i]) << i; }
  }
  EXPECT_EQ(model_->Page().cmd[15].kind, CMD_FREE);
  // The first two numbers are the first and the last channel, so 0,1 shows the added channel. The
  // line was in the long form before; the firmware date set in SetUp makes the rewrite use \dia2.
  EXPECT_EQ(std::string(D(3).fs).rfind("\\dia2(0,1,", 0), 0u) << D(3).fs;
  EXPECT_STREQ(D(3).id, "main");  // the old line's other fields stay
  EXPECT_EQ(D(3).fc, 5u);
  EXPECT_EQ(std::string(D(4).fs).rfind("\\dia.sc.l(", 0), 0u);
  EXPECT_EQ(std::string(D(5).fs).rfind("\\dia.sc.b(", 0), 0u);
  EXPECT_EQ(std::string(D(6).fs).rfind("\\dia.ch0(", 0), 0u);
  EXPECT_EQ(std::string(D(7).fs).rfind("\\dia.ch1(", 0), 0u);
  // the old lines went to the editor's clipboard
  ASSERT_EQ(model_->ClipboardCount(), 3);
  // The first entry is the line from slot 12, so removal started at the highest slot. Going down
  // keeps the numbers of the slots still to be removed valid.
  EXPECT_STREQ(model_->ClipboardEntry(0)->line.def.displ.fs, "\\dia.ch0(1,0,30,0,100,0)");

  // each line parsed back into a fresh record gives the dialog's record
  auto back = std::make_unique<DiagramElement>();
  DaqChannel channels[DIA_CHANNELS];
  DIA_InitDiagram(back.get());
  std::memcpy(channels, DIA_Channels, sizeof channels);
  // Clears the values that the channel lines have to bring back. Left as copied from DIA_Channels,
  // they would match even if the parser set nothing.
  for (DaqChannel& c : channels) c.graph_style = 0, c.maximum = c.minimum = c.idle = 0;
  // The parser's result tells which line it read: 1 the main line, 2 and 3 the left and bottom
  // scales, 6 and 7 channels 0 and 1.
  const int results[] = {1, 2, 3, 6, 7};
  for (int m = 0; m < 5; ++m) EXPECT_EQ(Parse(D(3 + m), back.get(), channels), results[m]) << D(3 + m).fs;
  EXPECT_EQ(back->x, result.x);
  EXPECT_EQ(back->y, result.y);
  EXPECT_EQ(back->width, result.width);
  EXPECT_EQ(back->height, result.height);
  EXPECT_EQ(back->first_channel, result.first_channel);
  EXPECT_EQ(back->last_channel, result.last_channel);
  EXPECT_EQ(back->label_font, result.label_font);
  EXPECT_EQ(back->grid_style, result.grid_style);
  EXPECT_EQ(back->stacked, result.stacked);
  EXPECT_EQ(back->flags, result.flags);
  EXPECT_EQ(back->tpp_ticks, result.tpp_ticks);
  EXPECT_EQ(back->points, result.points);
  for (int s = 0; s < 4; ++s) {
    // Only the visible bit is compared. A hidden scale has no line on the page, so its size and
    // range cannot come back and are skipped.
    EXPECT_EQ(back->scales[s].type & DIA_SCALE_VISIBLE, result.scales[s].type & DIA_SCALE_VISIBLE) << s;
    if (!(result.scales[s].type & DIA_SCALE_VISIBLE)) continue;
    EXPECT_EQ(back->scales[s].size, result.scales[s].size) << s;
    EXPECT_FLOAT_EQ(back->scales[s].def_min, result.scales[s].def_min) << s;
    EXPECT_FLOAT_EQ(back->scales[s].def_max, result.scales[s].def_max) << s;
  }
  for (int c = 0; c <= 1; ++c) {
    EXPECT_EQ(channels[c].graph_style, DIA_Channels[c].graph_style) << c;
    EXPECT_EQ(channels[c].flags, DIA_Channels[c].flags) << c;
    EXPECT_FLOAT_EQ(channels[c].minimum, DIA_Channels[c].minimum) << c;
    EXPECT_FLOAT_EQ(channels[c].maximum, DIA_Channels[c].maximum) << c;
    EXPECT_FLOAT_EQ(channels[c].idle, DIA_Channels[c].idle) << c;
  }
  // The comparisons above only show that both sides agree; this pins the value to the one the
  // dialog set.
  EXPECT_FLOAT_EQ(channels[1].maximum, 42.0f);
}

TEST_F(DiagramLinesTest, ATooFullPageIsRefusedUnchangedAndCancelClearsTheFlag) {
  ScatteredDiagram();
  // Fills the rest of the page, so the fourth diagram line has no slot to go to.
  for (int i = 13; i < PageLines_Limit(); ++i) DisplayLine(0, i, "fill");
  Load();
  const EEP_PageDef before = model_->Page();
  dialogs_.answer = 1;
  dialogs_.diagram = [](DiagramElement* r) { r->last_channel = 1; };  // 4 lines where 3 were
  EXPECT_FALSE(model_->EditObjectProperties(3, true));
  // The old lines must still be in place, so the refusal has to come before the first deletion.
  // The empty clipboard below shows the same, since a rewrite puts the old lines there.
  EXPECT_EQ(std::memcmp(&before, &model_->Page(), sizeof before), 0);
  EXPECT_NE(Log().find("Error: Cannot insert new diagram definition line."), std::string::npos);
  EXPECT_EQ(DIA_EditorFlag, 0);
  EXPECT_EQ(model_->ClipboardCount(), 0);

  dialogs_.answer = 2;
  // Resets the saved flag, so that the 1 checked below can only come from the second dialog.
  dialogs_.diagramFlagSeen = -1;
  EXPECT_FALSE(model_->EditObjectProperties(3, true));
  EXPECT_EQ(dialogs_.diagramFlagSeen, 1);
  EXPECT_EQ(DIA_EditorFlag, 0);
  EXPECT_EQ(std::memcmp(&before, &model_->Page(), sizeof before), 0);
}

TEST_F(DiagramLinesTest, WithoutDiagramLinesTheResultGoesToTheGivenPlace) {
  for (int i = 0; i < 4; ++i) DisplayLine(0, i, ("line" + std::to_string(i)).c_str());
  auto record = std::make_unique<DiagramElement>();
  auto set = std::make_unique<DiagramLineSet>();
  DiagramEditScope editing;
  // No line of the page belongs to a diagram, so the set is empty and its slots are -1. The slot
  // passed as 2 then decides where the rewrite puts its lines.
  DiagramLines_Gather(eep_pages[0].cmd, 2, record.get(), set.get());
  EXPECT_EQ(set->count, 0);
  EXPECT_EQ(set->first, -1);
  EXPECT_EQ(set->channel, -1);
  // Carries out the rewrite's deletions and insertions directly on eep_pages, so the line handling
  // is tested without a model.
  struct Plain : DiagramLineWriter {
    int DeleteLine(int32_t slot) override { return PageLines_Delete(eep_pages[0].cmd, slot); }
    int32_t InsertLine(int32_t slot, const EEP_Command* l) override {
      return PageLines_Insert(eep_pages[0].cmd, slot, CMD_DISPLAY_LINE, l);
    }
  } writer;
  const int32_t n = DiagramLines_Rewrite(eep_pages[0].cmd, *set, 2, record.get(), &writer);
  EXPECT_EQ(n, DiagramLines_Count(record.get()));
  EXPECT_STREQ(eep_pages[0].cmd[1].def.displ.fs, "line1");
  EXPECT_EQ(std::string(eep_pages[0].cmd[2].def.displ.fs).rfind("\\dia", 0), 0u);
  // The n new lines start at slot 2, so line1 stays where it was and line2 moves to 2 + n.
  EXPECT_STREQ(eep_pages[0].cmd[2 + n].def.displ.fs, "line2");
}

// ---- polygon points ------------------------------------------------------------------------

class PolygonPointsTest : public PageEditorInsertTest {
 protected:
  // The frame rectangle preset (4 points) at (40, 40) in slot 0.
  void LoadPolygon() {
    // The preset is written to eep_pages before Load, because the model takes its copy there.
    EEP_Command& c = eep_pages[0].cmd[0];
    BuildPolygonPreset(&c, 4, 40, 40, 100, 100, 0, "");
    Load();
    model_->SelectObject(0, 0);
    ASSERT_EQ(model_->LoadPolygonPoints(0), 1);
    ASSERT_GT(model_->Polygon().count, 2) << D(0).fs;
  }
  // A point's display position (the drawn box's corner plus the point).
  void PointAt(int i, int* x, int* y) {
    *x = model_->Object(0).left + model_->Polygon().points[i].x;
    *y = model_->Object(0).top + model_->Polygon().points[i].y;
  }
  // Reads the points from the line's text and not from the model's point table, so a change that
  // was never written back shows up. Position and box are filled in first, since the text does not
  // hold them.
  PolygonElement Reparse() {
    PolygonElement r{};
    const EEP_DisplDef& d = D(0);
    r.origin_x = d.xp, r.origin_y = d.yp, r.box_w = d.wp, r.box_h = d.hp;
    const char* end = d.fs;
    EXPECT_EQ(DISP_ParsePolygonArgs(d.fs, &end, &r, 0), 1);
    return r;
  }
  void DoubleClick() {
    model_->Image1DblClick();
    for (int i = 0; i < 3; ++i) model_->PageEditTimerTimer();  // presses wait for the countdown
  }
};

TEST_F(PolygonPointsTest, DoubleClickTogglesMoveModeAndADraggedPointIsWrittenBack) {
  LoadPolygon();
  const int32_t count = model_->Polygon().count;
  ASSERT_GT(count, 2);
  DoubleClick();
  EXPECT_EQ(model_->PolygonMode(), 1);
  EXPECT_EQ(model_->EditedPolygonLine(), 0);
  int x, y;
  PointAt(1, &x, &y);
  const int32_t px = model_->Polygon().points[1].x, py = model_->Polygon().points[1].y;
  const int32_t undos = model_->UndoCount();
  model_->Image1MouseDown(PE_LEFT, 0, x + 1, y + 1);  // within 2 (sum of both distances)
  EXPECT_TRUE(model_->PointDragging());
  g_now += 400;
  model_->Image1MouseMove(0, x + 6, y + 4);
  // The press was at (x + 1, y + 1) and the pointer is now at (x + 6, y + 4). The point moves by
  // that travel, 5 and 3, and does not jump to the pointer.
  EXPECT_EQ(model_->Ui().sizeText, "pt[1]: " + std::to_string(px + 5) + "," + std::to_string(py + 3));
  model_->Image1MouseUp(PE_LEFT, 0, x + 6, y + 4);
  const PolygonElement back = Reparse();
  ASSERT_EQ(back.count, count);
  EXPECT_EQ(back.points[1].x, px + 5);
  EXPECT_EQ(back.points[1].y, py + 3);
  EXPECT_EQ(back.points[0].x, model_->Polygon().points[0].x);
  EXPECT_TRUE(model_->Modified());
  EXPECT_EQ(model_->UndoCount(), undos + 1);  // the drag is one step
  // the points are drawn: the current one light green
  EXPECT_EQ(model_->Bitmap()[size_t(y + 3 + 2) * 320 + size_t(x + 5)], 0xFF80FF00u);
  DoubleClick();
  EXPECT_EQ(model_->PolygonMode(), 0);
}

TEST_F(PolygonPointsTest, DeleteInsertAppendAndStepping) {
  LoadPolygon();
  const int32_t count = model_->Polygon().count;
  model_->EnterPolygonPointMode(2);
  EXPECT_EQ(model_->PolygonMode(), 2);
  int x, y;
  PointAt(0, &x, &y);
  // The distances are added: 2 + 1 = 3 misses the point, while 1 + 1 = 2 below still hits it and
  // deletes it.
  model_->Image1MouseDown(PE_LEFT, 0, x + 2, y + 1);  // 3 away: nothing
  EXPECT_EQ(model_->Polygon().count, count);
  model_->Image1MouseUp(PE_LEFT, 0, x + 2, y + 1);
  model_->Image1MouseDown(PE_LEFT, 0, x + 1, y + 1);
  model_->Image1MouseUp(PE_LEFT, 0, x + 1, y + 1);
  EXPECT_EQ(model_->Polygon().count, count - 1);
  EXPECT_EQ(Reparse().count, count - 1);

  model_->EnterPolygonPointMode(3);
  int ax, ay, bx, by;
  PointAt(0, &ax, &ay);
  PointAt(1, &bx, &by);
  // The middle between points 0 and 1 lies on their edge, so the new point becomes number 1 and
  // the old point 1 moves up.
  const int mx = (ax + bx) / 2, my = (ay + by) / 2;
  model_->Image1MouseMove(0, mx, my);  // hover names the new point
  EXPECT_EQ(model_->Ui().sizeText.rfind("new pt[1]: ", 0), 0u) << model_->Ui().sizeText;
  model_->Image1MouseDown(PE_LEFT, 0, mx, my);
  model_->Image1MouseUp(PE_LEFT, 0, mx, my);
  ASSERT_EQ(model_->Polygon().count, count);
  // Points are kept relative to the corner of the drawn box, so the object's left edge is taken
  // off the click position.
  EXPECT_EQ(model_->Polygon().points[1].x, mx - model_->Object(0).left);
  EXPECT_EQ(Reparse().count, count);

  model_->EnterPolygonPointMode(4);  // a press appends nothing
  model_->Image1MouseDown(PE_LEFT, 0, mx, my);
  model_->Image1MouseUp(PE_LEFT, 0, mx, my);
  EXPECT_EQ(model_->Polygon().count, count);

  // keys step through the points and wrap
  model_->EnterPolygonPointMode(1);
  // Down steps back and Up steps forward: from point 0, Down wraps to the last point and Up wraps
  // to 0 again.
  EXPECT_EQ(model_->HandleKey(PE_VK_DOWN, 0), 1);
  EXPECT_EQ(model_->CurrentPoint(), count - 1);
  EXPECT_EQ(model_->HandleKey(PE_VK_UP, 0), 1);
  EXPECT_EQ(model_->CurrentPoint(), 0);
  EXPECT_EQ(model_->Ui().sizeText, "pt[0]: " + std::to_string(model_->Polygon().points[0].x) + "," +
                                       std::to_string(model_->Polygon().points[0].y));
  // Escape ends the point mode; then keys do nothing
  model_->HandleKey(PE_VK_ESCAPE, 0);
  EXPECT_EQ(model_->PolygonMode(), 0);
  EXPECT_EQ(model_->StepPolygonPoint(1), 0);
}

TEST_F(PolygonPointsTest, AnInsertThatWouldPass511CharactersIsRefused) {
  std::string text = "\\li(";
  // The numbers all have two digits, so each pair adds 6 characters: 4 + 73 * 6 = 442, and the
  // closing pair makes 446. At about six characters a point, the 65 left up to 511 are used up
  // after some ten inserts, well within the 40 tries below.
  for (int i = 0; text.size() < 440; ++i) text += std::to_string(10 + i % 50) + "," + std::to_string(10 + i % 7) + ",";
  text += "1,1)";
  DisplayLine(0, 0, text.c_str(), 10, 10);
  Load();
  model_->SelectObject(0, 0);
  // LoadPolygonPoints is not called here; entering the mode with the line selected has to load the
  // points that PointAt reads.
  model_->EnterPolygonPointMode(3);
  ASSERT_EQ(model_->PolygonMode(), 3);
  int x, y;
  PointAt(0, &x, &y);
  bool refused = false;
  for (int k = 0; k < 40 && !refused; ++k) {
    const std::string before = D(0).fs;
    const int32_t count = model_->Polygon().count;
    model_->Image1MouseDown(PE_LEFT, 0, x, y + 1);
    model_->Image1MouseUp(PE_LEFT, 0, x, y + 1);
    refused = Log().find("not changed") != std::string::npos;
    if (!refused) {
      // A press that misses the edge would neither add a point nor be refused. The assert keeps
      // such a press from passing as progress.
      ASSERT_EQ(model_->Polygon().count, count + 1);
      continue;
    }
    EXPECT_EQ(D(0).fs, before);  // the old text stays
    EXPECT_EQ(model_->Polygon().count, count);
    EXPECT_EQ(Reparse().count, count);  // and the points agree with it
  }
  // Without this, the loop could end after 40 inserts with the limit never reached and the checks
  // for a refusal never run.
  EXPECT_TRUE(refused);
  EXPECT_LE(std::strlen(D(0).fs), 511u);
}
}  // namespace
