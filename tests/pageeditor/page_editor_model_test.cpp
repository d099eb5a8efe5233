// The graphic page editor without its widgets: the page drawn by the display
// engine, hit test, zoom, grid and marks, the gesture machine on a test clock,
// snapping, undo and redo, the clipboard and the line slots.
#include "page_fixture.h"

#include "display/disp_coords.h"
#include "pageeditor/page_editor_model.h"
#include "shell/main_form_state.h"
#include "toolbase/window_state.h"

namespace {
uint32_t g_now = 1000;
uint32_t TestMillis() { return g_now; }

class PageEditorModelTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    g_now = 1000;
    ToolSet.EditorSnapToGrid = 1;
    ToolSet.EditorShowGrid = 0;
    ToolSet.MarkEditedLine = 1;
    model_ = std::make_unique<PageEditorModel>();
    model_->SetClock(TestMillis);
    model_->SetImageSize(320, 240);  // image pixels are display pixels
  }
  void LoadDemoPage(int page) {
    LoadDemo();
    CurrentPageNr = page;
    ASSERT_EQ(model_->LoadPage(page, &eep_pages[page]), 1);
  }
  // A page of text lines in slots 0..n-1 at y = 20 * slot.
  void LoadTextPage(int n) {
    general_settings.nr_display_pages = 4;
    NamePage(0, "Edit");
    eep_pages[0].hdr.dw = 320;
    eep_pages[0].hdr.dh = 240;
    for (int i = 0; i < n; ++i) DisplayLine(0, i, ("line" + std::to_string(i)).c_str(), 0, 20 * i);
    CurrentPageNr = 0;
    ASSERT_EQ(model_->LoadPage(0, &eep_pages[0]), 1);
  }
  const EEP_DisplDef& D(int slot) { return model_->Page().cmd[slot].def.displ; }
  void Press(int x, int y, int32_t shift = 0) { model_->Image1MouseDown(PE_LEFT, shift, x, y); }
  void Move(int x, int y) { model_->Image1MouseMove(0, x, y); }
  void Release(int x, int y, int button = PE_LEFT) { model_->Image1MouseUp(button, 0, x, y); }
  uint32_t Pixel(int x, int y) { return model_->Bitmap()[size_t(y) * 320 + size_t(x)]; }
  std::unique_ptr<PageEditorModel> model_;
};
}  // namespace

TEST_F(PageEditorModelTest, TheEnginesBoxesAreTheGeometryForHitTesting) {
  LoadDemoPage(1);  // display lines 0, 1, 2 and 4, a command line in 3, an event in 99
  const PageEditorObject& first = model_->Object(0);
  EXPECT_EQ(first.left, 8);
  EXPECT_EQ(first.top, 8);
  EXPECT_GT(first.right, first.left);
  EXPECT_EQ(first.kind, 0);
  EXPECT_EQ(model_->Object(4).kind, 2);
  EXPECT_STREQ(model_->Object(4).text, "Back");
  EXPECT_EQ(model_->HitTest(first.left, first.top), 0);
  EXPECT_EQ(model_->HitTest(first.right, first.bottom), 0);
  EXPECT_EQ(model_->HitTest(0, 0), -1);  // never a free slot, the command line or the event
  EXPECT_EQ(model_->HitTest(model_->Object(4).left + 1, model_->Object(4).top + 1), 4);
  // the element list names the display lines only, with their kind
  const std::vector<std::string>& list = model_->Ui().elements;
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], "[0] TEXT: Measurements");
  EXPECT_EQ(list[3], "[4] BUTTON: Back");
  model_->ElementListClick("[4] BUTTON: Back");
  EXPECT_EQ(model_->FirstSelected(), 4);
  EXPECT_EQ(model_->Ui().currentElement, 3);
  EXPECT_EQ(model_->Ui().coordText, "Obj[4]: 8:200");
  EXPECT_EQ(model_->Ui().sizeText, "0x0 pixel");  // the line's own size fields
  EXPECT_NE(model_->Ui().sourceRtf.find("\\\\btn(100,28,1,\"Back\",0,g\"Main\")"), std::string::npos);
  // the simulated terminal's own working copy is untouched
  EXPECT_NE(display_page.hdr.page_nr, 1);
}

TEST_F(PageEditorModelTest, ZoomCentresOrEnlargesAlikeAndMapsPoints) {
  LoadTextPage(2);
  struct Case {
    int w, h, shownW, shownH, offX, offY;
  } cases[] = {{320, 240, 320, 240, 0, 0},     // the display size: unscaled
               {480, 400, 320, 240, 80, 80},   // not more than 1.5 times as wide: centred
               {481, 361, 481, 360, 0, 0},     // more than 1.5 times both ways: enlarged
               {976, 435, 580, 435, 198, 0},   // 3.05 times as wide, 1.81 times as high: 1.81 both ways
               {640, 900, 640, 480, 0, 210},   // the other way round
               {200, 100, 320, 240, 0, 0}};    // smaller: unscaled at 0
  for (const Case& c : cases) {
    model_->SetImageSize(c.w, c.h);
    model_->RebuildObjectList(1);
    EXPECT_EQ(model_->ShownWidth(), c.shownW) << c.w;
    EXPECT_EQ(model_->ShownHeight(), c.shownH) << c.w;
    EXPECT_EQ(model_->OffsetX(), c.offX) << c.w;
    EXPECT_EQ(model_->OffsetY(), c.offY) << c.w;
  }
  int32_t x, y;
  model_->SetImageSize(480, 400);
  model_->RebuildObjectList(1);
  EXPECT_TRUE(model_->ScreenToDisplay(90, 100, &x, &y));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_TRUE(model_->ScreenToDisplay(70, 100, &x, &y));  // left of the page: negative, still inside
  EXPECT_EQ(x, -10);
  EXPECT_FALSE(model_->ScreenToDisplay(470, 100, &x, &y));
  EXPECT_EQ(x, 319);
  EXPECT_EQ(model_->DisplayToScreenX(8), 88);
  model_->SetImageSize(640, 480);  // stretched twice
  model_->RebuildObjectList(1);
  EXPECT_EQ(model_->DisplayToScreenX(8), 16);
  EXPECT_TRUE(model_->ScreenToDisplay(17, 33, &x, &y));
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 16);
}

TEST_F(PageEditorModelTest, GridIsATintAndTheSelectionHasAMarkAndAHandle) {
  LoadDemoPage(0);
  ToolSet.EditorShowGrid = 1;
  model_->SetImageSize(330, 250);  // centred at (5, 5)
  model_->SelectObject(9, 0);      // the "Setup" button
  const PageEditorObject& o = model_->Object(9);
  const std::vector<uint32_t>& pic = model_->Picture();
  auto at = [&](int X, int Y) { return pic[size_t(Y) * 330 + size_t(X)]; };
  auto tinted = [](uint32_t p) {
    auto c = [](uint32_t v) { return v + 64 > 255 ? v - 64 : v + 64; };
    return 0xFF000000u | c((p >> 16) & 255) << 16 | c((p >> 8) & 255) << 8 | c(p & 255);
  };
  // display x 16 is image column 21; display y 3 is off the horizontal grid lines
  EXPECT_EQ(at(21, 8), tinted(Pixel(16, 3)));
  EXPECT_EQ(at(22, 8), Pixel(17, 3));
  EXPECT_EQ(at(0, 0), 0xFF0000FFu);  // outside the page: blue
  // red outline and the handle at the bottom right corner
  EXPECT_EQ(Pixel(o.left, o.top), 0xFFFF0000u);
  EXPECT_EQ(Pixel(o.left, o.bottom), 0xFFFF0000u);
  EXPECT_EQ(Pixel(o.right + 2, o.bottom + 2), 0xFFFF0000u);
  EXPECT_EQ(model_->HandleObject(), 9);
  EXPECT_EQ(EditedObjectMarker.shown, 1);
  EXPECT_EQ(EditedObjectMarker.x1, o.left);
  EXPECT_EQ(EditedObjectMarker.y2, o.bottom);
  // two selected: outlines, no handle; MarkEditedLine off: no marker in the simulator
  ToolSet.MarkEditedLine = 0;
  model_->SelectObject(3, 1);
  EXPECT_EQ(model_->HandleObject(), -1);
  EXPECT_EQ(EditedObjectMarker.shown, 0);
  model_->DeselectAll();
  ToolSet.MarkEditedLine = 1;
  model_->RebuildObjectList(1);
  EXPECT_EQ(EditedObjectMarker.shown, 0);  // nothing selected: hidden
}

TEST_F(PageEditorModelTest, ClicksDragsAndTheRubberBand) {
  LoadTextPage(3);
  const PageEditorObject& o = model_->Object(1);
  // a click on empty space: the insert point, snapped
  Press(203, 101);
  g_now += 100;
  Release(203, 101);
  EXPECT_TRUE(model_->InsertPointSet());
  EXPECT_EQ(model_->InsertX(), 200);
  EXPECT_EQ(model_->InsertY(), 104);
  // press on an unselected line and move at once: selected, not dragged
  Press(o.left + 1, o.top + 1);
  EXPECT_FALSE(model_->InsertPointSet());
  EXPECT_EQ(model_->FirstSelected(), 1);
  g_now += 50;
  Move(o.left + 30, o.top + 1);
  EXPECT_EQ(D(1).xp, 0);
  Release(o.left + 30, o.top + 1);
  // the same click with a line selected removes the insert point instead
  model_->SetInsertPoint(8, 8);
  Press(250, 200);  // empty space: deselects and arms the band
  EXPECT_EQ(model_->CountSelected(), 0);
  model_->SelectObject(1, 0);
  g_now += 10;
  Release(250, 200);
  EXPECT_FALSE(model_->InsertPointSet());
  // press on an unselected line, wait more than 300 ms, move: dragged (x = 13 snaps to 16)
  model_->DeselectAll();
  Press(1, 21);
  g_now += 301;
  Move(14, 21);
  EXPECT_TRUE(model_->Dragging());
  EXPECT_EQ(D(1).xp, 16);
  Move(13, 21);  // 12 snaps to 8
  EXPECT_EQ(D(1).xp, 8);
  Release(13, 21);
  EXPECT_EQ(model_->UndoCount(), 1);  // one drag, one undo step
  EXPECT_TRUE(model_->Modified());
  // a drag that ends where it started leaves no undo step
  Press(9, 21);
  g_now += 400;
  Move(30, 21);
  Move(9, 21);
  Release(9, 21);
  EXPECT_EQ(model_->UndoCount(), 2);
  Press(9, 21);  // selected already: dragging starts at the press
  Move(9, 21);
  Release(9, 21);
  EXPECT_EQ(model_->UndoCount(), 2);
  // Ctrl-press on a selected line deselects it, no drag; on an unselected one adds it
  Press(9, 21, PE_CTRL);
  EXPECT_EQ(model_->CountSelected(), 0);
  EXPECT_FALSE(model_->Dragging());
  Press(1, 1, PE_CTRL);
  Press(9, 21, PE_CTRL);
  EXPECT_EQ(model_->CountSelected(), 2);
  Release(9, 21);
  // a rubber band selects the lines whose position lies inside, after 300 ms
  Press(300, 10);
  g_now += 301;
  Move(0, 45);
  EXPECT_TRUE(model_->RubberBandActive());
  EXPECT_EQ(model_->CountSelected(), 2);  // lines 1 and 2 (y 20, 40), not 0 at y 0
  EXPECT_EQ(model_->FirstSelected(), 1);
  Release(0, 45, PE_RIGHT);
  EXPECT_FALSE(model_->RubberBandActive());
  EXPECT_TRUE(model_->Ui().contextMenuRequested);
}

TEST_F(PageEditorModelTest, SnappingAndClampingOfMovesAndResizes) {
  LoadTextPage(1);
  model_->SelectObject(0, 0);
  ASSERT_TRUE(model_->UpdateObjectBoxes());
  struct Case {
    bool resize;
    int d;
    int expected;
  } cases[] = {{false, 13, 16}, {false, 12, 8}, {false, 999, 319}, {false, -50, 0}};
  for (const Case& c : cases) {
    model_->MoveObjectTo(0, 0, 0, c.d);
    EXPECT_EQ(D(0).xp, c.expected) << c.d;
  }
  model_->MutablePage().cmd[0].def.displ.wp = 1;
  model_->MutablePage().cmd[0].def.displ.hp = 1;
  ASSERT_TRUE(model_->UpdateObjectBoxes());
  struct Size {
    int dx, w;
  } sizes[] = {{12, 12}, {13, 16}, {-40, 1}, {900, 319}};  // drag width 1: 13 gives 12, 14 gives 16
  for (const Size& s : sizes) {
    model_->ResizeObjectTo(0, 0, 0, s.dx);
    EXPECT_EQ(D(0).wp, s.w) << s.dx;
  }
  ToolSet.EditorSnapToGrid = 0;
  model_->MoveObjectTo(0, 0, 0, 13);
  EXPECT_EQ(D(0).xp, 13);
}

TEST_F(PageEditorModelTest, TwentyUndoAndTenRedoSteps) {
  LoadTextPage(1);
  model_->SelectObject(0, 0);
  for (int i = 1; i <= 25; ++i) {
    model_->UpdateObjectBoxes();
    model_->PushUndo();
    model_->MoveObjectTo(0, 0, 0, 8);  // each change moves the line by 8
  }
  EXPECT_EQ(D(0).xp, 200);
  int undos = 0;
  while (model_->UndoCount() > 0) model_->Undo(), ++undos;
  EXPECT_EQ(undos, 20);
  EXPECT_EQ(D(0).xp, 40);  // the state before change 6
  EXPECT_EQ(model_->RedoCount(), 10);  // only the last 10 redo steps
  EXPECT_FALSE(model_->Ui().enabled[PET_UNDO]);
  model_->Redo();
  EXPECT_EQ(D(0).xp, 48);
  EXPECT_EQ(model_->UndoCount(), 1);
  EXPECT_EQ(model_->RedoCount(), 9);
  model_->PushUndo();  // a new change after an undo empties the redo ring
  EXPECT_EQ(model_->RedoCount(), 0);
  EXPECT_FALSE(model_->Ui().enabled[PET_REDO]);

  // loading the same page keeps the history; another page empties it
  model_->LoadPage(0, &eep_pages[0]);
  EXPECT_EQ(model_->UndoCount(), 2);
  NamePage(1, "Other");
  model_->LoadPage(1, &eep_pages[1]);
  EXPECT_EQ(model_->UndoCount(), 0);
}

TEST_F(PageEditorModelTest, PasteOverwritesTheSelectionThenFillsFreeSlotsAtTheInsertPoint) {
  LoadTextPage(4);
  for (int i = 0; i < 5; ++i) {
    EEP_Command line;
    InitDisplayLineWithText(&line, ("clip" + std::to_string(i)).c_str());
    model_->ClipboardAdd(&line, 40, 30);
  }
  for (int i : {0, 2, 3}) model_->SelectObject(i, 1);
  model_->SetInsertPoint(0, 100);
  model_->PasteClipboard();
  EXPECT_STREQ(D(0).fs, "clip0");
  EXPECT_STREQ(D(1).fs, "line1");
  EXPECT_STREQ(D(2).fs, "clip1");
  EXPECT_STREQ(D(3).fs, "clip2");
  EXPECT_STREQ(D(4).fs, "clip3");
  EXPECT_EQ(D(4).yp, 100);
  EXPECT_EQ(D(5).yp, 136);  // 100 + 30, snapped
  EXPECT_EQ(model_->InsertY(), 168);
  EXPECT_EQ(model_->UndoCount(), 1);  // the overwritten lines can come back
  model_->Undo();
  EXPECT_STREQ(D(0).fs, "line0");
  EXPECT_EQ(model_->Page().cmd[4].kind, 0);

  ToolSet.EditorSnapToGrid = 0;
  model_->DeselectAll();
  model_->SetInsertPoint(0, 100);
  model_->PasteClipboard();  // five free slots now
  EXPECT_EQ(D(4).yp, 100);
  EXPECT_EQ(D(5).yp, 130);
  EXPECT_EQ(D(6).yp, 160);
  EXPECT_EQ(model_->UndoCount(), 0);  // pasting into free slots alone takes no snapshot
}

TEST_F(PageEditorModelTest, CutAppendsInDescendingSlotOrderAndLinesCloseUp) {
  LoadTextPage(7);
  EEP_Command old;
  InitDisplayLineWithText(&old, "held");
  model_->ClipboardAdd(&old, 1, 1);
  model_->SelectObject(2, 0);
  model_->SelectObject(5, 1);
  model_->DeleteSelected();
  ASSERT_EQ(model_->ClipboardCount(), 3);
  EXPECT_STREQ(model_->ClipboardEntry(0)->line.def.displ.fs, "held");
  EXPECT_STREQ(model_->ClipboardEntry(1)->line.def.displ.fs, "line5");
  EXPECT_STREQ(model_->ClipboardEntry(2)->line.def.displ.fs, "line2");
  EXPECT_EQ(model_->ClipboardEntry(3), nullptr);
  EXPECT_STREQ(D(2).fs, "line3");
  EXPECT_STREQ(D(4).fs, "line6");
  EXPECT_EQ(model_->Page().cmd[5].kind, 0);
  EXPECT_EQ(model_->UndoCount(), 1);
  // an event of a group 95..99 deleted at 97: 95..96 move to 96..97, 95 is freed
  for (int i = 95; i < 100; ++i) {
    EEP_Command& e = model_->MutablePage().cmd[i];
    std::memset(&e, 0, sizeof e);
    e.kind = CMD_EVENT_DEF;
    StrCopyBounded(e.def.event.ev, ("e" + std::to_string(i)).c_str(), sizeof e.def.event.ev);
  }
  ASSERT_EQ(model_->DeleteLine(97, CMD_EVENT_DEF, 0), 1);
  EXPECT_STREQ(model_->Page().cmd[97].def.event.ev, "e96");
  EXPECT_STREQ(model_->Page().cmd[96].def.event.ev, "e95");
  EXPECT_EQ(model_->Page().cmd[95].kind, 0);
  EXPECT_EQ(model_->DeleteLine(96, CMD_DISPLAY_LINE, 0), 0);
}

TEST_F(PageEditorModelTest, KeysEditOnlyWhileTheSimulationStopsOrRunsWithoutPageJumps) {
  LoadTextPage(3);
  model_->SelectObject(1, 0);
  APPL_SetRunMode(1);
  EXPECT_EQ(model_->HandleKey('C', PE_CTRL), 0);
  EXPECT_EQ(model_->ClipboardCount(), 0);
  model_->CopySelected();  // the button copies all the same
  EXPECT_EQ(model_->ClipboardCount(), 1);
  EXPECT_EQ(model_->HandleKey(PE_VK_DELETE, 0), 0);
  model_->UpdateView();
  EXPECT_FALSE(model_->Ui().enabled[PET_CUT]);
  EXPECT_TRUE(model_->Ui().enabled[PET_COPY]);
  APPL_SetRunMode(2);
  EXPECT_EQ(model_->HandleKey('C', PE_CTRL | PE_SHIFT), 0);
  EXPECT_EQ(model_->HandleKey(PE_VK_DELETE, 0), 1);
  EXPECT_EQ(model_->Page().cmd[2].kind, 0);
  EXPECT_EQ(model_->HandleKey('V', PE_CTRL), 1);
  EXPECT_STREQ(D(2).fs, "line1");
  EXPECT_EQ(model_->HandleKey(PE_VK_ESCAPE, 0), 0);
}

TEST_F(PageEditorModelTest, StoringGivesTheCopyBackOnlyForItsPage) {
  LoadTextPage(2);
  model_->MutablePage().cmd[0].def.displ.xp = 77;
  model_->SelectObject(0, 0);
  model_->UpdateObjectBoxes();
  model_->MoveObjectTo(0, 0, 0, 8);
  EEP_PageDef target = eep_pages[0];
  EXPECT_FALSE(model_->StoreEditedPage(1, &target));  // another page: nothing, and unloaded
  EXPECT_FALSE(model_->Loaded());
  EXPECT_FALSE(model_->CanEdit());
  EXPECT_EQ(model_->SetPageActive(1), 0);
  EXPECT_FALSE(model_->StoreEditedPage(0, &target));  // activated but not modified since
  model_->LoadPage(0, &eep_pages[0]);
  model_->SelectObject(0, 0);
  model_->UpdateObjectBoxes();
  model_->MoveObjectTo(0, 0, 0, 40);
  EXPECT_TRUE(model_->StoreEditedPage(0, &eep_pages[0]));
  EXPECT_EQ(eep_pages[0].cmd[0].def.displ.xp, 40);
}
