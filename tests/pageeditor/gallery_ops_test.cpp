// The gallery's operations against a scripted user: saving with the offered
// description, the overwrite question, the file read by an independent reader,
// and loading into an empty spot, over a used name, and from a broken file.
#include "page_fixture.h"

#include <fstream>

#include "pageeditor/gallery_ops.h"
#include "python_lines.h"
#include "temp_dir.h"
#include "toolbase/window_state.h"

namespace {
struct ScriptedGallery : GalleryPort {
  std::string pickPath;
  int32_t pickPage = 0;
  int pickResult = 1;
  std::string savePath;
  PageInfo offered{};
  std::string proposedName, proposedFolder;
  std::vector<std::string> calls;
  int PickPage(const char*, const char* folder, std::string* path, int32_t* page) override {
    calls.push_back(std::string("pick ") + folder);
    *path = pickPath;
    *page = pickPage;
    return pickResult;
  }
  int PrepareSave(const EEP_PageDef&, PageInfo* info) override {
    offered = *info;
    StrCopyBounded(info->descr[0], "A gauge page", sizeof info->descr[0]);
    info->flags = 4;
    return mrOk;
  }
  int ChooseSaveFile(const char*, const char* folder, const char* name, std::string* path) override {
    proposedFolder = folder;
    proposedName = name;
    *path = savePath;
    return 1;
  }
  void CheckMenuLinks(int32_t page, int32_t line) override {
    calls.push_back("links " + std::to_string(page) + " " + std::to_string(line));
  }
  void RenderOverview(int32_t flags) override { calls.push_back("overview " + std::to_string(flags)); }
};

int g_renames = 0;
int RenameTo(const char*, const char*, const char*, int32_t, char* text) {
  ++g_renames;
  StrCopyBounded(text, "Renamed", MAX_PAGE_NAME_LENGTH + 1);
  return 1;
}

class GalleryOpsTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    Gallery_Reset();
    general_settings.nr_display_pages = 8;
    terminal_constants.max_commands_per_page = 100;
    ToolSet.EditorAlertOnDifferentScreenSize = 0;
    StrCopyBounded(ToolDirs.Gallery, dir_.path().c_str(), sizeof ToolDirs.Gallery);
    NamePage(0, "Start");
    NamePage(1, "Gauges");
    DisplayLine(1, 0, "Speed ###", 8, 16);
    DisplayLine(1, 1, "to Start", 8, 40);
    StrCopyBounded(eep_pages[1].cmd[1].def.displ.vn, "g\"Start\"", sizeof eep_pages[1].cmd[1].def.displ.vn);
    eep_pages[1].cmd[1].def.displ.fl = 0x02;
    SetGalleryPort(&port_);
    PageNamePromptHook = RenameTo;
    g_renames = 0;
    OverviewEmptySpotSelected = 0;
  }
  void TearDown() override {
    PageNamePromptHook = nullptr;
    Gallery_Reset();
    PageEditorTest::TearDown();
  }
  TempDir dir_;
  ScriptedGallery port_;
};
}  // namespace

TEST_F(GalleryOpsTest, SaveOffersTheDescriptionAsksBeforeOverwritingAndWritesAReadableFile) {
  port_.savePath = dir_ / "gauges.pag";
  ASSERT_EQ(SavePageToGallery(1), 1);
  EXPECT_EQ(port_.offered.flags, 3);
  EXPECT_STREQ(port_.offered.descr[0], "<enter your description here>");
  EXPECT_STREQ(port_.offered.descr[1], "Author:");
  EXPECT_STREQ(port_.offered.descr[2], "Remarks:");
  EXPECT_EQ(port_.proposedName, "Gauges.pag");
  EXPECT_EQ(port_.proposedFolder, dir_.path());
  EXPECT_TRUE(BoxRecorder::texts.empty());

  // an independent reader finds the page and its lines
  const std::vector<std::string> lines = PythonScriptLines("tests/pageeditor/read_pages.py", port_.savePath.c_str());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "page 0 Gauges");
  EXPECT_EQ(lines[1], "line 0 0 xp=8 yp=16 fs=Speed ###");
  EXPECT_EQ(lines[2], "line 0 1 xp=8 yp=40 fs=to Start");

  // a second save offers what the first one entered; an existing file is kept unless Yes
  std::ifstream in(port_.savePath, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), {});
  StrCopyBounded(eep_pages[1].cmd[0].def.displ.fs, "changed", sizeof eep_pages[1].cmd[0].def.displ.fs);
  for (int answer : {mrNo, mrCancel}) {
    BoxRecorder::answer = answer;
    EXPECT_EQ(SavePageToGallery(1), 0);
  }
  EXPECT_STREQ(port_.offered.descr[0], "A gauge page");
  EXPECT_EQ(port_.offered.flags, 4);
  ASSERT_EQ(BoxRecorder::texts.size(), 2u);
  EXPECT_EQ(BoxRecorder::texts[0], "File exists:\r\n\n   \"" + port_.savePath + "\"\r\n\nDo you want to overwrite it ?");
  std::ifstream again(port_.savePath, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
  BoxRecorder::answer = mrYes;
  EXPECT_EQ(SavePageToGallery(1), 1);
  EXPECT_EQ(PythonScriptLines("tests/pageeditor/read_pages.py", port_.savePath.c_str())[1],
            "line 0 0 xp=8 yp=16 fs=changed");

  // no page: nothing asked
  port_.offered.flags = -1;
  EXPECT_EQ(SavePageToGallery(5), 0);
  EXPECT_EQ(SavePageToGallery(300), 0);
  EXPECT_EQ(port_.offered.flags, -1);
}

TEST_F(GalleryOpsTest, SaveNameStaysInTheFolder) {
  EXPECT_EQ(Gallery_SaveName("Gauges"), "Gauges.pag");
  EXPECT_EQ(Gallery_SaveName("Seite \xE4"), "Seite \xE4.pag");
  EXPECT_EQ(Gallery_SaveName("../up"), "");
  EXPECT_EQ(Gallery_SaveName("a/b"), "");
  EXPECT_EQ(Gallery_SaveName("a\\b"), "");
  EXPECT_EQ(Gallery_SaveName("c:x"), "");
}

TEST_F(GalleryOpsTest, LoadPlacesThePickedPage) {
  port_.savePath = dir_ / "gauges.pag";
  BoxRecorder::answer = mrYes;
  ASSERT_EQ(SavePageToGallery(1), 1);
  port_.pickPath = port_.savePath;

  // over a used name into an empty spot: renamed first, then the first free slot
  OverviewEmptySpotSelected = 1;
  ApplicationModified = 0;
  ASSERT_EQ(LoadPageFromGallery(nullptr, 0, 1), 1);
  EXPECT_EQ(g_renames, 1);
  EXPECT_STREQ(eep_pages[2].hdr.pn, "Renamed");
  EXPECT_STREQ(eep_pages[0].hdr.pn, "Start");
  EXPECT_STREQ(eep_pages[2].cmd[0].def.displ.fs, "Speed ###");
  EXPECT_EQ(CurrentPageNr, 2);
  EXPECT_EQ(ApplicationModified, 1);
  EXPECT_TRUE(OverviewRefreshFlags & 0x84);
  ASSERT_FALSE(port_.calls.empty());
  EXPECT_EQ(port_.calls[0], "pick " + dir_.path());
  EXPECT_EQ(port_.calls.back(), "links 2 -1");  // flag bit 0 and a menu line (not broken) on the page

  // into a given slot without a valid page: in place, the overview drawn again
  OverviewEmptySpotSelected = 0;
  NamePage(4, "Empty");
  port_.calls.clear();
  ASSERT_EQ(LoadPageFromGallery(nullptr, 4, 0), 1);
  EXPECT_STREQ(eep_pages[4].cmd[0].def.displ.fs, "Speed ###");
  EXPECT_STREQ(eep_pages[5].hdr.pn, "");
  EXPECT_EQ(port_.calls.back(), "overview 247");

  // into a used slot: a new page there, the others move up
  ASSERT_EQ(LoadPageFromGallery(nullptr, 1, 0), 1);
  EXPECT_STREQ(eep_pages[1].cmd[0].def.displ.fs, "Speed ###");
  EXPECT_STREQ(eep_pages[2].hdr.pn, "Gauges");

  // a page the file does not hold, or a file that is not there: nothing changes, 0
  static EEP_PageDef pagesBefore[8];
  std::memcpy(pagesBefore, eep_pages, sizeof pagesBefore);
  ApplicationModified = 0;
  DrainLog();
  port_.pickPage = 3;
  EXPECT_EQ(LoadPageFromGallery(nullptr, 6, 3), 0);
  port_.pickPage = 0;
  port_.pickPath = dir_ / "missing.pag";
  EXPECT_EQ(LoadPageFromGallery(nullptr, 6, 3), 0);
  EXPECT_EQ(std::memcmp(pagesBefore, eep_pages, sizeof pagesBefore), 0);
  EXPECT_EQ(ApplicationModified, 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Error: Cannot load page #3 from \"" + port_.savePath + "\"."), std::string::npos) << log;

  // the user cancels the pick
  port_.pickResult = 2;
  EXPECT_EQ(LoadPageFromGallery(nullptr, 6, 3), 0);
}
