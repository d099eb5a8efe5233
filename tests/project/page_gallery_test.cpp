/*
 * Exercises the storing of single display pages as text files, the resizing of pages, their
 * offline drawing, and the scrambling of text by password. Each fixture test starts from a freshly
 * built demo application in the global tables eep_pages, general_settings and terminal_constants.
 * A page goes from its record into a file, comes back through LoadPageFromFile into the working
 * page, and from there goes into a free slot. The drawing tests fill the working page from a
 * record and compare bytes of the LCD buffer. The password test at the end needs none of this
 * state.
 */
#include "project/page_gallery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "appl_builder.h"
#include "test_screen.h"
#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "project/file_password.h"
#include "runtime/appl_events.h"
#include "runtime/appl_tick.h"
#include "runtime/interp/interp_state.h"

using namespace fixture;

namespace {

class PageGallery : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildDemoApplication();
    DrainLog();
  }
  std::unique_ptr<DisplayPage> page = std::make_unique<DisplayPage>();
};

TEST_F(PageGallery, SavedPageLoadsIntoAnEmptySlotWithLinksNeutralised) {
  PageInfo info{};
  info.flags = 1;
  // The quotes in the description show both directions: the file must hold them as \" and the
  // loaded description must have the bare quotes again.
  StrCopyBounded(info.descr[0], "Main \"menu\" page", sizeof info.descr[0]);
  std::string path = TempPath("main.pag");
  ASSERT_EQ(0, WritePageGalleryFile(path.c_str(), &eep_pages[0], &info));
  std::string text = ReadFile(path);
  EXPECT_NE(std::string::npos, text.find("pi.descr0=\"Main \\\"menu\\\" page\"\r\n"));

  PageInfo back{};
  GalleryHeaderRecord header;
  // The result counts the pages found in the file, so a single saved page gives 1 and the whole
  // application in the next test gives 3.
  ASSERT_EQ(1, LoadPageFromFile(path.c_str(), 0, page.get(), &header, &back));
  EXPECT_EQ(1, back.flags);
  EXPECT_STREQ("Main \"menu\" page", back.descr[0]);
  int slot = FindFreePageSlot(0);
  // The demo application occupies slots 0 to 2, so the first free one is 3. Ask for the slot
  // before writing the record, as the write fills it.
  ASSERT_EQ(3, slot);
  WorkingPageToPageRecord(page.get(), &eep_pages[slot]);
  const EEP_PageDef& p = eep_pages[slot];
  EXPECT_STREQ("Main", p.hdr.pn);
  EXPECT_STREQ("Panelwright demo", p.cmd[0].def.displ.fs);
  // Links in a loaded page carry placeholder names numbered in line order, Menu1 and then Menu2.
  EXPECT_STREQ("g\"Menu1\"", p.cmd[8].def.displ.vn);
  EXPECT_STREQ("g\"Menu2\"", p.cmd[9].def.displ.vn);
  EXPECT_EQ(CMD_EVENT_DEF, p.cmd[99].kind);
  EXPECT_EQ(CMD_EVENT_DEF, p.cmd[98].kind);
  EXPECT_EQ(CMD_FREE, p.cmd[50].kind);
}

TEST_F(PageGallery, ApplicationFileGivesItsPagesAndPassword) {
  StrCopyBounded(general_settings.password, "pw1", sizeof general_settings.password);
  std::string path = TempPath("app-for-gallery.xut");
  ASSERT_EQ(1, SaveProgramFile(path.c_str(), SAVE_MASK_ALL));
  // With the password cleared here, the "pw1" found in the header below can only have come from
  // the file.
  general_settings.password[0] = 0;
  GalleryHeaderRecord header;
  EXPECT_EQ(3, LoadPageFromFile(path.c_str(), 2, page.get(), &header, nullptr));
  EXPECT_STREQ("Setup", page->hdr.pn);
  // The script lines ("endvar", "endwhile") are not read as records of the last page.
  EXPECT_EQ(CMD_EVENT_DEF, page->line[99].cmd.kind);
  EXPECT_EQ(CMD_FREE, page->line[98].cmd.kind);
  EXPECT_STREQ("pw1", header.password);
  EXPECT_EQ(PasswordToKey("pw1"), header.key);
}

TEST_F(PageGallery, MalformedFilesAreRefusedWithoutWritingOutsideThePage) {
  std::string binary = TempPath("tab.pag");
  std::ofstream(binary, std::ios::binary) << "p pn=\"A\"\r\n\td fs=\"x\"\r\n";
  // The tab before the second record gives -2, which a caller can tell from the -1 of a missing
  // file.
  EXPECT_EQ(-2, LoadPageFromFile(binary.c_str(), 0, page.get(), nullptr, nullptr));
  EXPECT_EQ(-1, LoadPageFromFile(TempPath("missing.pag").c_str(), 0, page.get(), nullptr, nullptr));
  // Lines before any page, 150 display lines and 150 events on LF line ends.
  std::string text = "d fs=\"early\"\ne ev=\"early\"\ng cm=\"early\"\np pn=\"B\"\n";
  for (int i = 0; i < 150; i++) text += "d fs=\"d" + std::to_string(i) + "\"\n";
  for (int i = 0; i < 150; i++) text += "e ev=\"e" + std::to_string(i) + "\"\n";
  std::string path = TempPath("bad.pag");
  std::ofstream(path, std::ios::binary) << text;
  // The page under test lies between two others filled with 0x5A, so a write before its start or
  // past its end changes a guard byte.
  auto guarded = std::make_unique<DisplayPage[]>(3);
  std::memset(guarded.get(), 0x5A, 3 * sizeof(DisplayPage));
  DisplayPage* target = &guarded[1];
  EXPECT_EQ(1, LoadPageFromFile(path.c_str(), 0, target, nullptr, nullptr));
  EXPECT_STREQ("B", target->hdr.pn);
  // Of the 150 display lines d0 to d99 fill the page and the others are dropped. The events then
  // find no free line and must not replace d99.
  EXPECT_STREQ("d99", target->line[99].cmd.def.displ.fs);
  for (size_t i = 0; i < sizeof(DisplayPage); i++) {
    ASSERT_EQ(0x5A, reinterpret_cast<uint8_t*>(&guarded[0])[i]);
    ASSERT_EQ(0x5A, reinterpret_cast<uint8_t*>(&guarded[2])[i]);
  }
}

TEST_F(PageGallery, GalleryFolderRescaleFontsAndButtons) {
  char folder[512] = "/home/u/gallery_320_240_c";
  terminal_constants.display_width = 480;
  terminal_constants.display_height = 272;
  terminal_constants.display_type = 16;
  SelectGalleryForDisplay(folder);
  EXPECT_STREQ("/home/u/gallery_480_272_c", folder);
  terminal_constants.display_width = 400;
  terminal_constants.display_height = 300;
  StrCopyBounded(folder, "/g/gallery_320_240_c", sizeof folder);
  SelectGalleryForDisplay(folder);
  EXPECT_STREQ("/g/gallery_320_240_c", folder);

  EEP_PageDef& p = eep_pages[0];
  EXPECT_EQ(1, RescalePage(640, 480, &p));
  EXPECT_EQ(640, p.hdr.dw);
  EXPECT_EQ(16, p.cmd[0].def.displ.xp);
  p.hdr.fl = PG_DONT_SCALE;
  // A page with this flag keeps its size: the result is 0, against 1 for the same page before.
  EXPECT_EQ(0, RescalePage(320, 240, &p));

  int w, h;
  terminal_constants.fonts_s = 0;
  // The width is filled in even when the result is 0, so w is valid after both calls.
  EXPECT_EQ(0, GetFontCellSize(19, 0, &w, &h));
  EXPECT_EQ(8, w);
  EXPECT_EQ(1, GetFontCellSize(19, 1, &w, &h));
  EXPECT_EQ(12, w);
  EXPECT_EQ(16, h);
  int offset = 0;
  EXPECT_EQ(1, FindButtonEscape("ab\\btn OK", &offset));
  // The backslash stands at index 2 and "btn" takes 3 to 5, so 6 is the first position behind the
  // escape.
  EXPECT_EQ(6, offset);
  EXPECT_EQ(0, FindButtonEscape("ab\\bx", &offset));
  EXPECT_EQ(1, IsStandardGalleryName("GALLERY_QVR"));
}

TEST_F(PageGallery, OfflineRenderingDrawsWithoutOutsideEffectsAndRestoresState) {
  PageRecordToWorkingPage(&eep_pages[1], page.get());
  StrCopyBounded(page->hdr.bf, "co(1,2)", sizeof page->hdr.bf);
  display_page.hdr.page_nr = 42;
  const char* cursor = "untouched";
  // Both sides are const char pointers, so the check further down compares addresses: the
  // interpreter must be back at this very string, not at an equal one.
  Intp->ScanPtr = cursor;
  // All marks start at 0, so a 1 found after drawing was set by RenderPageIntoLcd.
  for (ButtonElement& b : DISP_LineButtons) b.redraw = 0;
  for (BargraphElement& b : DISP_LineBargraphs) b.redraw = 0;
  LCD_ResetModule();
  LCD_Init();
  uint8_t* pixel = LCD_GetPixelPtr(0, 0);
  ASSERT_NE(nullptr, pixel);
  *pixel = 0x5A;  // a page with a background filler is not cleared first
  RenderPageIntoLcd(page.get());
  EXPECT_EQ(0x5A, *pixel);
  EXPECT_EQ(42, display_page.hdr.page_nr);
  EXPECT_EQ(cursor, Intp->ScanPtr);
  EXPECT_EQ(0, InterpGeneratingPreview);
  // Every line's elements are marked for drawing; a button that was drawn took its mark.
  for (int i = 0; i < 100; ++i) {
    if (!DISP_IsButtonLine(page->line[i].cmd.def.displ.fs) || page->line[i].cmd.kind != CMD_DISPLAY_LINE) {
      EXPECT_EQ(1, DISP_LineButtons[i].redraw) << i;
    }
    EXPECT_EQ(1, DISP_LineBargraphs[i].redraw) << i;
  }
  // The page's own colours are set again at the end.
  const uint16_t bg = LCD_Screen.bg;
  // Setting the page's colours once more must change nothing. Comparing LCD_Screen.bg this way
  // needs no knowledge of how a colour code becomes a pixel value.
  DISP_SetColors(page->hdr.fc, page->hdr.bc);
  EXPECT_EQ(bg, LCD_Screen.bg);
  page->hdr.bf[0] = 0;  // without one it is
  RenderPageIntoLcd(page.get());
  EXPECT_NE(0x5A, *pixel);
  LCD_ResetModule();
}

// A preview draws a page's display lines as the terminal draws them when it
// shows the page: texts, a bold one and a variable's value give the same frame.
TEST_F(PageGallery, PreviewDrawsThePageAsTheTerminalShowsIt) {
  UseTestScreen();
  const int slot = FindFreePageSlot(0);
  ASSERT_GE(slot, 0);
  Page(slot, "Preview");
  Text(slot, 0, 8, 8, "", "Panelwright demo");
  Text(slot, 1, 8, 40, "", "<b>Bold text");
  Text(slot, 2, 8, 72, "Setpoint", "Setpoint ###.# degC");
  Text(slot, 3, 8, 104, "", "\\c4Hot");
  // The new page lies behind the last counted one, so the page count has to include it before the
  // switch.
  if (general_settings.nr_display_pages <= slot) general_settings.nr_display_pages = slot + 1;
  ASSERT_EQ(DISP_SwitchPage(1, slot), 1);
  // A screen of 320 by 240 with 16 bits per pixel would give 153600 bytes.
  const size_t bytes = size_t(LCD_Screen.width) * LCD_Screen.height * LCD_Screen.bitsPerPixel / 8;
  // A copy is needed because the preview is drawn into the same buffer.
  const std::vector<uint8_t> terminal(LCD_Screen.bufferA, LCD_Screen.bufferA + bytes);
  // The corner pixel serves as background colour, low byte first, since the texts start 8 pixels
  // further in.
  const uint16_t background = uint16_t(terminal[0] | terminal[1] << 8);
  size_t ink = 0;
  for (size_t i = 0; i + 1 < bytes; i += 2) ink += uint16_t(terminal[i] | terminal[i + 1] << 8) != background;
  // Without this check two empty frames would compare as equal and the test would prove nothing.
  EXPECT_GT(ink, 500u) << "the terminal drew no text";

  // Wiping the buffer makes sure that what is compared was drawn by the preview and is not left
  // over from the terminal.
  std::memset(LCD_Screen.bufferA, 0x5A, bytes);
  PageRecordToWorkingPage(&eep_pages[slot], page.get());
  RenderPageIntoLcd(page.get());
  size_t differ = 0;
  for (size_t i = 0; i < bytes; ++i) differ += LCD_Screen.bufferA[i] != terminal[i];
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(display_page.hdr.page_nr, slot);  // the shown page is back
  LCD_ResetModule();
}

TEST(FilePassword, ScramblingKeepsShapeAndReverses) {
  int32_t key = PasswordToKey("secret");
  EXPECT_GT(key, 0);
  EXPECT_LT(key, 32768);
  EXPECT_EQ(0, PasswordToKey(""));
  // Two equal lines joined by a line end, so that the restart of the scrambling at each line can
  // be seen.
  const char* text = "d xp=12,vn=\"Abc\"; x\r\nd xp=12,vn=\"Abc\"; x";
  char out[128], back[128];
  ScrambleText(text, out, sizeof out, key);
  ASSERT_EQ(std::strlen(text), std::strlen(out));
  for (size_t i = 0; text[i]; i++) {
    // Only letters and digits may change. Punctuation, blanks and line ends stay, so the record
    // keeps its form and the search for the line end below still works.
    bool alnum = std::isalnum(uint8_t(text[i]));
    if (!alnum) {
      EXPECT_EQ(text[i], out[i]) << i;
    }
  }
  EXPECT_NE(std::string(text), std::string(out));
  // The state restarts at each line end: both halves scramble alike.
  std::string s(out);
  size_t cr = s.find("\r\n");
  EXPECT_EQ(s.substr(0, cr), s.substr(cr + 2));
  DescrambleText(out, back, sizeof back, key);
  EXPECT_STREQ(text, back);
  ScrambleText(text, out, sizeof out, 0);
  EXPECT_STREQ(text, out);

  char remembered[REMEMBERED_PWD_SIZE];
  MakeRememberedPassword("secret", remembered);
  EXPECT_EQ(nullptr, std::strstr(remembered, "secret"));
  EXPECT_EQ(1, RememberedPasswordMatches(remembered, "secret"));
  EXPECT_EQ(0, RememberedPasswordMatches(remembered, "Secret"));
  uint8_t digest[32];
  Sha256("abc", 3, digest);
  // First and last byte of the well-known SHA-256 result for "abc".
  EXPECT_EQ(0xba, digest[0]);
  EXPECT_EQ(0xad, digest[31]);
}

}  // namespace
