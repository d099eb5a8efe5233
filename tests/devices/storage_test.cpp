// The terminal's storage: icons, the text array and its lookup cache, the
// script source, the user-font slots and the storage directory.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "temp_dir.h"
#include "devices/storage.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "runtime/appl_clear.h"

namespace {

// Checks the storage module through the globals it shares with the rest of the program. Before
// each test SetUp empties the icon list, resets the storage state and fills eight text lines.
// Selecting an icon or reading a text line leaves the result in current-item globals, so the
// assertions that follow such a call depend on it having come just before. TearDown clears the
// same state again and also frees the font slots.
class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    APPL_Clear(1);
    ICON_ResetModule();
    ICON_ResetMemory();
    STOR_ResetModule();
    general_settings.nr_text_lines = 8;
    // Line i gets the number 100 + i, so the lookup tests expect number 105 at index 5 and no line
    // with 999.
    for (int i = 0; i < 8; ++i) Line(i, 100 + i, ("line " + std::to_string(i)).c_str());
  }
  void TearDown() override {
    ICON_ResetModule();
    STOR_ResetModule();
    STOR_FreeAllFontSlots();
    APPL_Clear(1);
  }
  // Writes straight into text_array and not through STOR_WriteTextLine, so the lookup cache is not
  // told of the change. The cache test depends on this.
  static void Line(int n, int ur, const char* text) {
    text_array[n].line.ur = ur;
    StrCopyBounded(text_array[n].line.text, text, sizeof text_array[n].line.text);
  }
  // Returns the new icon through CurrentIconPtr, relying on AllocateIcon to make it the current
  // one, or null when the allocation does not report 1.
  static IconHeader* Icon(const char* name, uint8_t type, int16_t w, int16_t h) {
    IconHeader icon{};
    StrCopyBounded(icon.name, name, sizeof icon.name);
    icon.type = type;
    icon.width = w;
    icon.height = h;
    return AllocateIcon(&icon) == 1 ? CurrentIconPtr : nullptr;
  }
};

TEST_F(StorageTest, IconsBySizeIndexAndName) {
  // The rows fit 1, 4, 8, 8 and 16 bits per pixel, rounded up to whole bytes: five pixels of type
  // 1 are 20 bits and take 3 bytes. Type 5 yields 0.
  const struct {
    uint8_t type;
    int16_t width;
    int bytes;
  } rows[] = {{0, 9, 2}, {1, 5, 3}, {2, 5, 5}, {3, 7, 7}, {4, 5, 10}, {5, 5, 0}};
  for (const auto& r : rows) {
    IconHeader h{};
    h.type = r.type;
    h.width = r.width;
    h.height = 1;
    EXPECT_EQ(ICON_GetBytesPerLine(&h), r.bytes) << int(r.type);
  }
  EXPECT_EQ(ICON_SelectByIndex(0), 0);  // an empty list
  ASSERT_NE(Icon("lamp", 0, 8, 8), nullptr);
  ASSERT_NE(Icon("logo", 4, 2, 2), nullptr);
  ASSERT_NE(Icon("lamp", 1, 4, 4), nullptr);
  EXPECT_EQ(ICON_GetCount(), 3);
  EXPECT_EQ(ICON_SelectByIndex(3), 0);
  ASSERT_EQ(ICON_SelectByName("lamp"), 1);
  EXPECT_EQ(CurrentIcon.type, 0);  // the earlier of two with one name
  EXPECT_EQ(ICON_SelectByName("Lamp"), 0);
  ASSERT_EQ(ICON_SelectByIndex(0), 1);
  // Removes the icon the selection just made current. The list lamp, logo, lamp closes up to logo,
  // lamp, so indexes held across a removal no longer fit.
  ASSERT_EQ(RemoveIcon(CurrentIconPtr), 1);
  ASSERT_EQ(ICON_SelectByIndex(0), 1);
  EXPECT_STREQ(CurrentIcon.name, "logo");  // the second icon became number 0
  // the icons stay over a directory build; a dropped heap range empties the list
  ASSERT_EQ(STOR_CheckGeneralSettings(), 1);
  EXPECT_EQ(ICON_GetCount(), 2);
}

TEST_F(StorageTest, TextLinesAndTheirLookupCache) {
  // The fill leaves no terminator in the field, so the reader has to recognise the erased pattern
  // itself to deliver an empty text.
  std::memset(&text_array[3].line.text, 0xFF, sizeof text_array[3].line.text);
  ASSERT_EQ(STOR_ReadTextLine(3), 1);
  EXPECT_STREQ(STOR_CurrentLineText(), "");  // an erased line
  EXPECT_EQ(STOR_ReadTextLine(8), 0);        // behind the number of text lines
  EXPECT_EQ(STOR_ReadTextLine(0x10002), 1);  // taken as 16 bits
  EXPECT_EQ(STOR_CurrentTextLineIndex(), 2);
  EXPECT_EQ(STOR_FindTextLine(105), 5);
  EXPECT_EQ(STOR_FindTextLine(999), -1);
  Line(6, 999, "sneaked in");                // past the cache
  EXPECT_EQ(STOR_FindTextLine(999), -1);     // the miss is cached
  EXPECT_EQ(STOR_FindTextLine(105), 5);
  // a write drops what the cache knew about its index and its number
  STOR_CurrentTextLine.ur = 999;
  StrCopyBounded(STOR_CurrentTextLine.text, "renumbered", sizeof STOR_CurrentTextLine.text);
  ASSERT_EQ(STOR_WriteTextLine(5), 1);
  EXPECT_EQ(STOR_FindTextLine(999), 5);
  EXPECT_EQ(STOR_FindTextLine(105), -1);
  EXPECT_EQ(STOR_WriteTextLine(9), 0);
  STOR_ResetTextLineCache();
  EXPECT_EQ(STOR_CurrentTextLineIndex(), -1);
}

TEST_F(StorageTest, ScriptSourceCollection) {
  ScriptSourceReloaded = 0;
  ASSERT_EQ(STOR_BeginScriptSource(), 1);
  EXPECT_EQ(ScriptSourceReloaded, 1);
  EXPECT_EQ(STOR_AppendScriptSource("a\xA0" "b\r\n", 5), 1);
  EXPECT_EQ(STOR_AppendScriptSource("x", 0), 0);
  // With the 5 bytes already held the total would be exactly STOR_SCRIPT_MAX, which is one too
  // many. The refused block leaves nothing behind in the text.
  const std::string big(STOR_SCRIPT_MAX - 5, 'y');
  EXPECT_EQ(STOR_AppendScriptSource(big.data(), int(big.size())), 0);  // would reach 0x3FFFF
  EXPECT_EQ(STOR_AppendScriptSource("c\r\n\r\n", 5), 1);
  STOR_EndScriptSource();
  // The 0xA0 byte has become a plain blank and the CR LF pairs at the end are gone. A lone CR at
  // the end stays, as the second collection shows.
  EXPECT_STREQ(STOR_GetScriptSource(), "a b\r\nc");
  EXPECT_EQ(STOR_AppendScriptSource("late", 4), 0);  // no collection runs
  STOR_BeginScriptSource();
  STOR_AppendScriptSource("end\r", 4);
  STOR_EndScriptSource();
  EXPECT_STREQ(STOR_GetScriptSource(), "end\r");
  STOR_ClearScriptSource();
  EXPECT_STREQ(STOR_GetScriptSource(), "");
}

TEST_F(StorageTest, FontSlotsAndFontFiles) {
  EXPECT_EQ(STOR_AllocFontSlot(0, 8, "small"), 0);
  EXPECT_EQ(STOR_AllocFontSlot(0, 0x20001, "big"), 0);
  EXPECT_EQ(STOR_GetFontSlot(0)->data, nullptr);
  ASSERT_EQ(STOR_AllocFontSlot(0, 0x20000, "max"), 1);
  // Two bytes at 0x1FFFF would end one byte behind the slot of 0x20000; at 0x1FFFE they just fit.
  EXPECT_EQ(STOR_WriteFontSlot(0, 0x1FFFF, 2, reinterpret_cast<const uint8_t*>("ab")), 0);
  EXPECT_EQ(STOR_WriteFontSlot(0, 0x1FFFE, 2, reinterpret_cast<const uint8_t*>("ab")), 1);
  EXPECT_EQ(STOR_AllocFontSlot(6, 100, "x"), 0);
  EXPECT_EQ(STOR_GetFontSlot(6), nullptr);
  STOR_FreeFontSlot(0);
  EXPECT_EQ(STOR_GetFontSlot(0)->size, 0);

  TempDir dir;
  // ToolDirs is global, so it is put back at the end and later tests do not look into the
  // temporary folder.
  const ToolDirectories saved = ToolDirs;
  char path[600];
  ToolDirs.Fonts[0] = 0;
  ASSERT_EQ(STOR_BuildFontFilePath("big12\"", path, sizeof path), 1);
  EXPECT_STREQ(path, "big12.fnt");  // no folder, no separator; the quote dropped
  StrCopyBounded(ToolDirs.Fonts, dir.path().c_str(), sizeof ToolDirs.Fonts);
  ASSERT_EQ(STOR_BuildFontFilePath("big12", path, sizeof path), 1);
  EXPECT_EQ(std::string(path), dir / "big12.fnt");
  for (const char* bad : {"../x", "a/b", "C:x", "x\x01"}) EXPECT_EQ(STOR_BuildFontFilePath(bad, path, sizeof path), 0) << bad;
  // Eight characters and the terminator. Both kinds of slash end the folder part, and the rest is
  // cut to eight.
  char name[9];
  ASSERT_EQ(STOR_FontNameFromPath("fonts\\sub/Verylongname.v2.fnt", name), 1);
  EXPECT_STREQ(name, "Verylong");
  // a stroke font (type 2) is not a user font
  std::ofstream(dir / "stroke.fnt", std::ios::binary) << std::string("\x02\0\x08\x02\x41\x41\x08\x08", 8)
                                                      << std::string(8, '\xFF');
  EXPECT_EQ(STOR_LoadFontSlotFile(2, (dir / "stroke.fnt").c_str()), 0);
  EXPECT_EQ(STOR_GetFontSlot(2)->data, nullptr);
  // The slot takes its name from the file even though the load was refused and no data is held.
  EXPECT_STREQ(STOR_GetFontSlot(2)->name, "stroke");
  ToolDirs = saved;
}

TEST_F(StorageTest, DirectoryOfItemTypes) {
  general_settings.nr_text_lines = 5000;
  general_settings.nr_display_pages = 3;
  ASSERT_EQ(STOR_InitDirectory(), 1);
  EXPECT_EQ(general_settings.nr_text_lines, 4096);
  const StorageDirEntry* d = STOR_Directory;
  EXPECT_EQ(d[1].address, &general_settings);
  EXPECT_EQ(d[1].offset, 2304u);
  EXPECT_EQ(d[2].offset, 2304u + 768);
  EXPECT_EQ(d[6].medium, 0);
  EXPECT_EQ(d[6].offset, d[5].offset);   // kept in RAM: the offset of the entry before
  EXPECT_EQ(d[8].address, d[7].address);  // no working copy: the address before
  EXPECT_EQ(d[16].storageCount, 4096);
  EXPECT_EQ(d[19].ramCount, 3);
  // Three pages of 65704 bytes each, 197112 in all, lie between the two entries, so the page count
  // set above moves what follows.
  EXPECT_EQ(d[20].offset, d[19].offset + 3u * 65704);
  EXPECT_EQ(d[24].itemSize, 1048576u);
  EXPECT_STREQ(STOR_ItemTypeName(5), "vGLBL");
  EXPECT_STREQ(STOR_ItemTypeName(25), "????");
  SYS_InitCheckpoints();
  SYS_Checkpoint(5, 100);
  EXPECT_EQ(SYS_RunStatus, 1);
}

}  // namespace
