// The icons tab's commands without the window: the import's checks and
// questions, painting with the mouse, the exports (read back by PIL), new
// icons and the grid's edits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "box_answers.h"
#include "page_fixture.h"
#include "pageeditor/icon_list.h"
#include "python_lines.h"
#include "shell/icon_commands.h"
#include "temp_dir.h"

namespace {

const char* const kReference = "tests/pageeditor/icon_bmp_reference.py";

struct RecordingIconPort : IconTabPort {
  std::string zoom = "1", name, mouse, position, status;
  int grids = 0, pictures = 0, tables = 0, settings = 0;
  bool applyShown = false;
  // Answers of the dialogs.
  bool formatGiven = true;
  int32_t formatItem = 0;
  std::vector<std::string> files;  // empty: the file dialog is cancelled
  std::string fileTitle;
  std::vector<std::string> saveAs;  // one answer per save dialog, "" cancels
  std::vector<std::string> proposed;
  std::string newName, newWidth, newHeight, proposedIcon;
  bool newGiven = false;

  void ShowIconGrid() override { ++grids; }
  void ShowIconName(const std::string& text) override { name = text; }
  std::string ZoomText() override { return zoom; }
  void ShowIconPicture() override { ++pictures; }
  void ShowGridPosition(const std::string& text) override { position = text; }
  void ShowMousePosition(const std::string& text) override { mouse = text; }
  void ShowApplyNames(bool shown) override { applyShown = shown; }
  void ShowStatus(const char* text) override { status = text; }
  void UpdateAllTables() override { ++tables; }
  void UpdateTerminalSettings() override { ++settings; }
  bool AskImportFormat(int32_t* item) override {
    *item = formatItem;
    return formatGiven;
  }
  bool ChooseBitmapFiles(const char* title, std::vector<std::string>* paths) override {
    fileTitle = title;
    *paths = files;
    return !files.empty();
  }
  bool AskNewIcon(std::string* nameIo, std::string* width, std::string* height) override {
    proposedIcon = *nameIo;
    *nameIo = newName;
    *width = newWidth;
    *height = newHeight;
    return newGiven;
  }
  int ChooseSaveFile(const FileDialogRequest& request, std::string* chosen) override {
    proposed.push_back(request.proposedName);
    if (saveAs.empty()) return 0;
    *chosen = saveAs.front();
    saveAs.erase(saveAs.begin());
    return chosen->empty() ? 0 : 1;
  }
};

class IconCommandsTest : public IconEditorTest {
 protected:
  void SetUp() override {
    IconEditorTest::SetUp();
    IconCmd_Reset();
    terminal_constants.icons_shared = 1;
    general_settings.nr_display_pages = 5;
    terminal_constants.display_type = 1;
    g_answers.clear();
    g_boxes.clear();
    MsgBox_SetHook(AnswerBox);
  }
  void TearDown() override {
    IconCmd_Reset();
    IconEditorTest::TearDown();
  }
  // The icon of a grid row made current, as a click on the grid does.
  void Select(int32_t row) { IconCmd_SelectCell(port_, ICC_NAME, row); }
  static std::string IconName(int index) { return ICON_SelectByIndex(index) ? CurrentIcon.name : "?"; }
  RecordingIconPort port_;
  TempDir dir_;
};

// Files with a bad 8.3 name are imported only after Yes, unreadable ones are
// reported, a read picture is appended only after Yes and becomes current.
TEST_F(IconCommandsTest, ImportChecksNamesAndAsksBeforeAppending) {
  ASSERT_FALSE(PythonScriptLines(kReference, ("make '" + dir_.path() + "'").c_str()).empty());
  const std::string mono = dir_ / "mono.bmp", broken = dir_ / "broken.bmp", longName = dir_ / "far_too_long.bmp";
  std::ofstream(broken) << "BMnothing";
  std::filesystem::copy_file(mono, longName);
  const std::vector<std::string> size = PythonScriptLines(kReference, ("read '" + mono + "'").c_str());
  ASSERT_FALSE(size.empty());

  port_.files = {longName, broken, mono};
  g_answers = {mrNo, mrOk, mrYes};  // the long name refused, the broken file's box, append
  IconCmd_ImportFiles(port_, 0);
  EXPECT_EQ(port_.fileTitle, "Import monochrome Icon(s) from Bitmap-File(s)");
  EXPECT_EQ(port_.tables, 1);
  ASSERT_EQ(g_boxes.size(), 3u);
  EXPECT_NE(g_boxes[0].find("This is not a valid DOS FILE NAME (8.3 characters):\r\n\r\n  far_too_long.bmp"),
            std::string::npos);
  EXPECT_EQ(g_boxes[1], "Could not load the icon from bitmap file\r\n  " + broken + "\r\nInvalid file format ?");
  EXPECT_EQ(g_boxes[2], "Icon Image loaded.\r\nAppend this image to the icon list ?");
  ASSERT_EQ(ICON_GetCount(), 1);
  EXPECT_EQ(IconName(0), "mono");
  EXPECT_EQ(std::to_string(CurrentIcon.width) + " " + std::to_string(CurrentIcon.height), size[0]);
  EXPECT_EQ(IconGridModel.currentRow, 1);
  EXPECT_EQ(port_.name, "\"mono\"");

  // The long name kept after Yes, its icon name cut to 8 characters; No keeps the list.
  port_.files = {longName};
  g_answers = {mrYes, mrYes};
  IconCmd_ImportFiles(port_, 0);
  ASSERT_EQ(ICON_GetCount(), 2);
  EXPECT_EQ(IconName(1), "far_too_");
  EXPECT_EQ(IconGridModel.currentRow, 2);
  port_.files = {mono};
  g_answers = {mrNo};
  IconCmd_ImportFiles(port_, 0);
  EXPECT_EQ(ICON_GetCount(), 2);
  EXPECT_EQ(port_.name, "\"far_too_\"");  // the current icon again, not the file
}

// A colour display asks the format first: the list's items are the types
// 0, 1, 2 and 4; a cancelled list opens no file dialog.
TEST_F(IconCommandsTest, ImportFormatOfAColourDisplay) {
  ASSERT_FALSE(PythonScriptLines(kReference, ("make '" + dir_.path() + "'").c_str()).empty());
  terminal_constants.display_type = 8;
  port_.formatGiven = false;
  port_.files = {dir_ / "pal8.bmp"};
  IconCmd_Import(port_);
  EXPECT_EQ(port_.tables, 0);
  port_.formatGiven = true;
  for (auto [item, type] : {std::pair{-1, 0}, std::pair{2, 2}, std::pair{3, 4}}) {
    ICON_ResetModule();
    ICON_ResetMemory();
    port_.formatItem = item;
    g_answers = {mrYes};
    IconCmd_Import(port_);
    ASSERT_EQ(ICON_GetCount(), 1) << item;
    EXPECT_EQ(CurrentIcon.type, type) << item;
  }
  EXPECT_EQ(port_.fileTitle, "Import colored Icon(s) from Bitmap-File(s)");
}

// A press paints the pixel with the colour it lacks and the drag goes on with
// it at the zoom of the field; the release ends it. The BMP export is read by PIL.
TEST_F(IconCommandsTest, PaintedPixelsReachTheExportedBitmap) {
  ASSERT_EQ(IconList_CreateNew("dot", 4, 2), 1);
  IconCmd_Refresh(port_, 119);
  port_.zoom = "2";
  Select(1);
  EXPECT_EQ(port_.position, "[1, 1]");
  EXPECT_EQ(IconTab.zoom, 2);
  ApplicationModified = 0;
  IconCmd_Press(port_, 3, 1);  // pixel (1,0)
  IconCmd_Move(port_, 5, 0);   // pixel (2,0)
  EXPECT_EQ(port_.mouse, "(2,0)  Color 0");  // read before the paint
  IconCmd_Release();
  IconCmd_Move(port_, 7, 3);  // no longer painting
  EXPECT_EQ(IconTab.paintMode, -1);
  EXPECT_EQ(ApplicationModified, 1);

  const std::string path = dir_ / "dot.bmp";
  port_.saveAs = {path};
  IconCmd_ExportBmp(port_);
  EXPECT_EQ(port_.proposed.back(), "dot.bmp");
  const std::vector<std::string> read = PythonScriptLines(kReference, ("read '" + path + "'").c_str());
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], "4 2");
  EXPECT_EQ(read[1], "FFFFFF000000000000FFFFFF");
  EXPECT_EQ(read[2], "FFFFFFFFFFFFFFFFFFFFFFFF");

  // An existing file is overwritten only after Yes; a zoom out of range is 1 or 5.
  IconList_Invert(0);
  port_.saveAs = {path};
  g_answers = {mrNo};
  IconCmd_ExportBmp(port_);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0], "File exists:\r\n\n   \"" + path + "\"\r\n\nDo you want to overwrite it ?");
  EXPECT_EQ(PythonScriptLines(kReference, ("read '" + path + "'").c_str()), read);
  for (auto [text, zoom] : {std::pair{"9", 5}, std::pair{"0", 1}, std::pair{"x", 1}, std::pair{" 3 ", 3}}) {
    port_.zoom = text;
    IconCmd_ShowIcon(port_, -1);
    EXPECT_EQ(IconTab.zoom, zoom) << text;
  }
}

// The C export takes the selected rows, or the current one when it is not
// among them; Cancel skips one icon, No to an overwrite stops.
TEST_F(IconCommandsTest, SourceExportOfTheSelectedRows) {
  for (const char* name : {"one", "two", "three"}) ASSERT_EQ(IconList_CreateNew(name, 8, 2), 1);
  IconCmd_Refresh(port_, 1);
  Select(3);
  port_.saveAs = {"", dir_ / "two.c"};
  IconCmd_ExportCSource(port_, {1, 2, 3});
  EXPECT_EQ(port_.proposed, (std::vector<std::string>{"one.c", "two.c", "three.c"}));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "two.c"));
  port_.proposed.clear();
  IconCmd_ExportCSource(port_, {1, 2});
  EXPECT_EQ(port_.proposed, std::vector<std::string>{"three.c"});
  port_.proposed.clear();
  port_.saveAs = {dir_ / "two.c", dir_ / "x.c"};
  g_answers = {mrNo};
  Select(2);
  IconCmd_ExportCSource(port_, {2, 3});
  EXPECT_EQ(port_.proposed, std::vector<std::string>{"two.c"});
}

// The dialog proposes "icon<count>"; a width or height that is no number
// gives 32 x 16, a long name is cut to 8 characters.
TEST_F(IconCommandsTest, NewIconsTakeTheDialogsValuesOrDefaults) {
  const struct {
    const char *name, *width, *height, *stored;
    int w, h;
  } cases[] = {{"a_very_long_name", "abc", "", "a_very_l", 32, 16}, {"small", "12", "4", "small", 12, 4}};
  port_.newGiven = true;
  int index = 0;
  for (const auto& c : cases) {
    port_.newName = c.name;
    port_.newWidth = c.width;
    port_.newHeight = c.height;
    IconCmd_CreateNew(port_);
    EXPECT_EQ(port_.proposedIcon, "icon" + std::to_string(index));
    ASSERT_EQ(ICON_GetCount(), index + 1) << c.name;
    EXPECT_EQ(IconName(index), c.stored);
    EXPECT_EQ(CurrentIcon.width, c.w) << c.name;
    EXPECT_EQ(CurrentIcon.height, c.h) << c.name;
    ++index;
  }
  port_.newGiven = false;
  const int grids = port_.grids;
  IconCmd_CreateNew(port_);
  EXPECT_EQ(ICON_GetCount(), 2);
  EXPECT_EQ(port_.grids, grids + 1);  // the list is shown again all the same
}

// A name edit waits for Apply; while the grid is filled nothing is edited,
// deleted or inverted.
TEST_F(IconCommandsTest, GridEditsApplyAndAreRefusedWhileFilling) {
  ASSERT_EQ(IconList_CreateNew("old", 8, 2), 1);
  IconCmd_Refresh(port_, 119);
  IconCmd_EditCell(port_, ICC_NAME, "new", 2);  // beyond the icons
  EXPECT_FALSE(port_.applyShown);
  IconCmd_EditCell(port_, ICC_NAME, "new", 1);
  EXPECT_TRUE(port_.applyShown);
  EXPECT_EQ(port_.status, IconList_EditHint(ICC_NAME));
  EXPECT_EQ(IconName(0), "old");
  IconCmd_ApplyNames(port_);
  EXPECT_FALSE(port_.applyShown);
  EXPECT_EQ(IconName(0), "new");

  Select(1);
  UiUpdateCounter = 1;
  IconCmd_Delete(port_);
  IconCmd_Invert(port_);
  IconCmd_ExportBmp(port_);
  UiUpdateCounter = 0;
  EXPECT_EQ(ICON_GetCount(), 1);
  EXPECT_TRUE(port_.proposed.empty());
  const std::string log = Log();
  EXPECT_NE(log.find("Problem: Cannot modify during update."), std::string::npos);
  IconCmd_Delete(port_);
  EXPECT_EQ(ICON_GetCount(), 0);
  EXPECT_EQ(port_.settings, 1);
  IconCmd_ShowIcon(port_, 0);
  EXPECT_EQ(port_.name, "---");
  EXPECT_EQ(IconTab.work.width, 0);
}

}  // namespace
