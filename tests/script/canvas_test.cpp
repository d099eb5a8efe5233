// The script canvas type: lazy pixel array, pixel and rectangle methods,
// drawImage on pictures written by PIL, the display operations and the
// symbol-table queries of the module.
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "python_lines.h"
#include "test_screen.h"
#include "devices/file_system.h"
#include "devices/storage.h"
#include "display/disp_bitmaps.h"
#include "display/lcd/lcd_driver.h"
#include "base/common_text.h"
#include "runtime/interp/interp_state.h"
#include "script/canvas.h"
#include "base/tool_settings.h"
#include "script_fixture.h"

namespace {

// Pixels lie row by row as 16-bit words. At() checks no bounds, so x and y must lie inside the
// picture.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  uint16_t At(int x, int y) const { return pixels[size_t(y * width + x)]; }
};

// Each test gets an own folder that stands in for the fonts directory, where drawImage looks up
// bitmaps by name. Tests run a script through Run() and then check its int variables, the canvas's
// pixel array or the screen.
class CanvasTest : public ScriptRunTest {
 protected:
  TempDir folder;
  void SetUp() override {
    ScriptRunTest::SetUp();
    UseTestScreen();
    // Icons and bitmaps live in module state, so both are reset before a test looks pictures up by
    // name.
    ICON_ResetModule();
    ICON_ResetMemory();
    DISP_ResetBitmapModule();
    // The old path has to be saved before the next line overwrites it; TearDown puts it back
    // because ToolDirs is shared with other tests.
    StrCopyBounded(savedFonts, ToolDirs.Fonts, sizeof savedFonts);
    StrCopyBounded(ToolDirs.Fonts, folder.path().c_str(), sizeof ToolDirs.Fonts);
  }
  void TearDown() override { StrCopyBounded(ToolDirs.Fonts, savedFonts, sizeof ToolDirs.Fonts); }
  char savedFonts[sizeof ToolDirs.Fonts] = "";
  // Gives the record behind a script variable, or null if the name is unknown. The variable's
  // value holds an address that TA_ToPtr turns into a pointer.
  CanvasRecord* Cv(const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx(), 0, name);
    return v ? static_cast<CanvasRecord*>(TA_ToPtr(v->value.value, sizeof(CanvasRecord))) : nullptr;
  }
  // A pixel by the index rule: the word y * row length + x of the pixel array.
  uint16_t Px(const char* name, int y, int x) {
    // The words start right behind the array header, and size[1] is the stored row length, which
    // can exceed the canvas width. Padding columns can thus be read here although the script can't
    // reach them.
    CanvasRecord* c = Cv(name);
    const auto* h = Script_Ptr<ScriptArrayHeader>(c->data.value);
    const auto* words = reinterpret_cast<const uint16_t*>(h + 1);
    return words[y * h->size[1] + x];
  }
  // Compiles and runs a body with a canvas c and the ints a, b, d, e and w already declared;
  // further declarations go into vars. A compile error is returned without running, otherwise the
  // result of the run, with 0 for success.
  int Run(const std::string& body, const std::string& vars = "") {
    const std::string src = "var\ntCanvas c;\nint a, b, d, e, w;\n" + vars + "endvar\n" + body;
    const int err = Compile(src);
    if (err) return err;
    return RunToEnd();
  }
  // The pictures PIL wrote into the storage folder, as PIL reads them back.
  std::map<std::string, Picture> WritePictures() {
    // Each line from the Python script holds a name, the width, the height and then the pixel
    // values, which are read until the line ends.
    std::map<std::string, Picture> pictures;
    for (const std::string& line :
         PythonScriptLines("tests/script/canvas_pictures.py", folder.path().c_str(), "/usr/bin/python3")) {
      std::istringstream in(line);
      std::string name;
      Picture p;
      in >> name >> p.width >> p.height;
      for (int v; in >> v;) p.pixels.push_back(uint16_t(v));
      pictures[name] = p;
    }
    return pictures;
  }
};

TEST_F(CanvasTest, PixelArrayComesWithTheFirstDrawingCall) {
  // The first read comes before the array exists and gives 0. Both corners of rect belong to it:
  // [3][5] is filled, [3][6] is not. Writes outside the 10 by 5 picture are dropped without a run
  // error, and reads there give 0.
  ASSERT_EQ(Run("c.width := 10\nc.height := 5\na := c.pixel[0][0]\nc.rect(2, 1, 5, 3, 0xF800)\n"
                "b := c.pixel[1][2]\nd := c.pixel[3][5]\nc.pixel[4][9] := 77\ne := c.pixel[4][9]\n"
                "c.pixel[4][10] := 1\nc.pixel[5][0] := 1\nc.pixel[-1][3] := 1\n"
                "w := c.pixel[4][10] + c.pixel[5][0]\n"),
            0)
      << ctx()->errorText;
  CanvasRecord* c = Cv("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->marker, CANVAS_MARKER);
  EXPECT_EQ(c->data.type & ST_ATTR_CLEAR, uint32_t(STC_WORD | ST_ARRAY1 | ST_ARRAY2));
  const auto* h = Script_Ptr<ScriptArrayHeader>(c->data.value);
  EXPECT_EQ(h->size[0], 5);
  // A width of 10 is stored in rows of 12 words.
  EXPECT_EQ(h->size[1], 12);
  EXPECT_EQ(Int("a"), 0);
  EXPECT_EQ(Int("b"), 0xF800);
  EXPECT_EQ(Int("d"), 63488);
  EXPECT_EQ(Px("c", 1, 2), 0xF800);
  EXPECT_EQ(Px("c", 0, 2), 0);
  EXPECT_EQ(Px("c", 3, 6), 0);
  EXPECT_EQ(Int("e"), 77);
  EXPECT_EQ(Int("w"), 0);
  EXPECT_EQ(Px("c", 4, 10), 0);  // the padding column is not the picture's
  // The heap block of the pixel array carries the index of the script variable as its owner.
  int32_t owner = -1;
  int32_t index = -1;
  Script_FindVariable(ctx(), 0, "c", &index);
  Script_HeapFindAllocation(c->data.value, nullptr, nullptr, &owner);
  EXPECT_EQ(owner, index);
}

TEST_F(CanvasTest, SizeChangesKeepOrLoseThePicture) {
  // The one-pixel rects are there to make the canvas adapt its array after a size change. They
  // paint the corner, so [2][3] shows whether the old picture survived.
  ASSERT_EQ(Run("c.width := 10\nc.height := 5\nc.rect(0, 0, 9, 4, 0x1234)\nc.width := 11\nc.rect(0, 0, 0, 0, 0x1234)\n"
                "a := c.pixel[2][3]\nc.height := 6\nc.rect(0, 0, 0, 0, 0x1234)\nb := c.pixel[2][3]\n"
                "c.width := 0\nc.rect(0, 0, 5, 5, 7)\n"),
            0)
      << ctx()->errorText;
  EXPECT_EQ(Int("a"), 0x1234);  // row length 12 both times: kept
  EXPECT_EQ(Int("b"), 0);       // another height: a new array
  EXPECT_EQ(Canvas_BlitToDisplay(Cv("c"), 0, 0, 10, 10), 0);  // width 0: nothing shown
  Cv("c")->width = 11;
  EXPECT_EQ(Canvas_BlitToDisplay(Cv("c"), 0, 0, 10, 10), 1);  // the array and drawing canvas stayed
  // Without a pixel array the blit reports 0, even though the width is valid again.
  Cv("c")->data = ScriptValue{};
  EXPECT_EQ(Canvas_BlitToDisplay(Cv("c"), 0, 0, 10, 10), 0);
}

// The library's horizontal scroll leaves the picture as it is; its vertical
// scroll keeps the rows it uncovers.
TEST_F(CanvasTest, ScrollsPopTheirArgumentsAndMoveThePicture) {
  // A pixel at the top left is the probe. Had hscroll moved it to column 2, both a and b would be
  // 0; vscroll by 3 then copies it to row 3 while row 0 keeps it.
  ASSERT_EQ(Run("c.width := 8\nc.height := 8\nc.rect(0, 0, 0, 0, 5)\nc.hscroll(0, 0, 7, 7, 2)\n"
                "c.vscroll(0, 0, 7, 7, 3)\na := c.pixel[3][0]\nb := c.pixel[0][0]\n"),
            0)
      << ctx()->errorText;
  EXPECT_EQ(Int("a"), 5);
  EXPECT_EQ(Int("b"), 5);
  // A depth of 0 shows that the calls left none of their arguments on the stack.
  EXPECT_EQ(ctx()->depth, 0u);
}

TEST_F(CanvasTest, NamedCanvasesAreShownOnTheDisplay) {
  ASSERT_EQ(Run("c.width := 4\nc.height := 2\nc.rect(0, 0, 3, 1, 0x07E0)\n", "tCanvas unused;\nint notacanvas;\n"), 0)
      << ctx()->errorText;
  EXPECT_EQ(Canvas_FindByName("c"), Cv("c"));
  EXPECT_EQ(Canvas_FindByName("notacanvas"), nullptr);
  EXPECT_EQ(Canvas_FindByName("nothing"), nullptr);
  EXPECT_EQ(Canvas_BlitToDisplay(Canvas_FindByName("unused"), 0, 0, 9, 9), 0);  // never drawn on
  // The target area is larger than the 4 by 2 canvas, so the blit must stop at the canvas's edge:
  // column 103 is painted, column 104 is not.
  ASSERT_EQ(Canvas_BlitToDisplay(Cv("c"), 100, 50, 120, 60), 1);
  const auto* screen = reinterpret_cast<const uint16_t*>(LCD_Screen.bufferA);
  EXPECT_EQ(screen[50 * 320 + 100], 0x07E0);
  EXPECT_EQ(screen[51 * 320 + 103], 0x07E0);
  EXPECT_EQ(screen[51 * 320 + 104], 0);  // the canvas is 4 wide
  Canvas_SetVisibleSize(Cv("c"), 7, 3);
  EXPECT_EQ(Cv("c")->width, 7);
}

TEST_F(CanvasTest, FrameBufferCanvasTakesTheLcdSizeAndStaysInsideIt) {
  // This canvas is not a script variable but a shared record, so it is reset before its state is
  // checked.
  Canvas_ResetFrameBufferCanvas();
  CanvasRecord* fb = Canvas_FrameBufferCanvas();
  EXPECT_EQ(fb->owner, -99995);
  ASSERT_NE(Canvas_GetBuffer(ctx(), fb), nullptr);
  EXPECT_EQ(fb->width, 320);
  EXPECT_EQ(fb->height, 240);
  // Sizes set beyond the display are put back to 320 by 240 by the next Canvas_GetBuffer.
  fb->width = 100000, fb->height = 70000;
  EXPECT_NE(Canvas_GetBuffer(ctx(), fb), nullptr);
  EXPECT_EQ(fb->width, 320);
  EXPECT_EQ(fb->height, 240);
  Canvas_Release(fb);
  // Once released, the canvas gives out no buffer, although its size was valid.
  EXPECT_EQ(Canvas_GetBuffer(ctx(), fb), nullptr);
}

TEST_F(CanvasTest, DrawImageFormsOnPicturesWrittenByPil) {
  const std::map<std::string, Picture> pictures = WritePictures();
  // Stops here if the Python script delivered nothing, since at() would throw on a missing name.
  ASSERT_EQ(pictures.count("pic"), 1u) << "python3-pil";
  const Picture& pic = pictures.at("pic");
  const Picture& p8 = pictures.at("p8");
  const Picture& index = pictures.at("p8index");
  ASSERT_EQ(pic.width, 8);
  ASSERT_EQ(Run("c.width := 64\nc.height := 48\n"
                "c.drawImage(\"pic\", 10, 20)\n"                       // own size
                "c.drawImage(\"pic\", 30, 0, 16, 8)\n"                 // scaled twice
                "c.drawImage(\"pic\", 2, 1, 4, 2, 50, 30, 8, 4)\n"     // source rectangle, scaled
                "pal[0] := 0x001F\npal[1] := 0x07E0\n"
                "c.drawImage(\"p8\", pal, 0, 40)\n"                     // palette replaces 0 and 1
                "c.drawImage(\"p8\", 8, 40)\n"
                "c.drawImage(\"nosuch\", 0, 0)\n",
                "tColor pal[2];\n"),
            0)
      << ctx()->errorText;
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      // Picture pixel (3, 2) is expected at row 22, column 13 in its own size. In the doubled copy
      // it covers rows 4 and 5, columns 36 and 37; the next two checks take opposite corners of
      // that block.
      EXPECT_EQ(Px("c", 20 + y, 10 + x), pic.At(x, y)) << x << "," << y;
      EXPECT_EQ(Px("c", 2 * y, 30 + 2 * x), pic.At(x, y)) << x << "," << y;
      EXPECT_EQ(Px("c", 2 * y + 1, 31 + 2 * x), pic.At(x, y)) << x << "," << y;
    }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Px("c", 30 + y, 50 + x), pic.At(2 + x / 2, 1 + y / 2)) << x << "," << y;
  EXPECT_EQ(Px("c", 20, 18), 0);  // beside the picture
  for (int y = 0; y < p8.height; ++y)
    for (int x = 0; x < p8.width; ++x) {
      // The index picture tells which palette entry each pixel uses. The script's palette has two
      // entries, so higher indices keep their own colour. The second copy, drawn later without a
      // palette, must show that the replacement did not stick to the bitmap.
      const uint16_t own = p8.At(x, y);
      const int i = index.At(x, y);
      EXPECT_EQ(Px("c", 40 + y, x), i == 0 ? 0x001F : i == 1 ? 0x07E0 : own) << x << "," << y;
      EXPECT_EQ(Px("c", 40 + y, 8 + x), own) << x << "," << y;
    }
  EXPECT_EQ(ctx()->depth, 0u);
}

TEST_F(CanvasTest, DrawImageTakesIconsFirstAndCheckedImageArrays) {
  WritePictures();
  // The icon gets the name of a bitmap that also exists in the folder, so the pixels drawn tell
  // which of the two was found first.
  IconHeader icon{};
  StrCopyBounded(icon.name, "pic", sizeof icon.name);
  icon.type = 4;
  icon.width = 2;
  icon.height = 1;
  ASSERT_EQ(AllocateIcon(&icon), 1);
  const uint16_t words[2] = {0xABCD, 0x1357};
  std::memcpy(ICON_Pixels(CurrentIconPtr), words, 4);
  // The three leading bytes make img 8 wide and 2 high, with one byte per row: 0xF0 lights the
  // left half of the first row, 0x0F the right half of the second. bad claims 255 by 255 pixels,
  // far more than its 5 bytes hold. A plain number as the image is passed over without an error.
  ASSERT_EQ(Run("img[0] := 0\nimg[1] := 8\nimg[2] := 2\nimg[3] := 0xF0\nimg[4] := 0x0F\n"
                "bad[0] := 0\nbad[1] := 255\nbad[2] := 255\n"
                "c.width := 16\nc.height := 8\nc.drawImage(\"pic\", 1, 1)\n"
                "c.drawImage(img, 0, 4)\nc.drawImage(bad, 0, 0)\nc.drawImage(5, 0, 0)\n",
                "byte img[5], bad[5];\n"),
            0)
      << ctx()->errorText;
  EXPECT_EQ(Px("c", 1, 1), 0xABCD);
  EXPECT_EQ(Px("c", 1, 2), 0x1357);
  EXPECT_EQ(Px("c", 1, 3), 0);      // the icon, not the bitmap of that name
  EXPECT_EQ(Px("c", 4, 0), 0xFFFF);  // 1-bit image: its own palette
  EXPECT_EQ(Px("c", 4, 4), 0x0000);
  EXPECT_EQ(Px("c", 5, 4), 0xFFFF);
  EXPECT_EQ(Px("c", 0, 0), 0);  // an image header that reaches beyond its array draws nothing
  EXPECT_EQ(ctx()->depth, 0u);
}

TEST_F(CanvasTest, MethodErrorsAndTheTypeHook) {
  // rect takes four coordinates and a colour. Too few or too many arguments fail at compile time,
  // as does a method called on an element of a canvas array.
  EXPECT_EQ(Compile("var\ntCanvas c;\nendvar\nc.rect(1, 2, 3)\n"), IE_COMMA_EXPECTED);
  EXPECT_EQ(Compile("var\ntCanvas c;\nendvar\nc.rect(1, 2, 3, 4, 5, 6)\n"), IE_TOO_MANY_ARGS);
  EXPECT_EQ(Compile("var\ntCanvas c[2];\nendvar\nc[1].rect(1, 2, 3, 4, 5)\n"), IE_SIMPLE_VARS_ONLY);
  ScriptTypeDesc other{};
  other.code = STC_TABLE;
  // The hook refuses a descriptor of another type, here a table.
  EXPECT_EQ(Canvas_TypeHook(&other, SHOOK_CREATED, 0, 0), IE_TYPE_CONFLICT);
  EXPECT_EQ(Canvas_FromValue(0, 7), nullptr);
}

TEST_F(CanvasTest, SymbolQueriesOfFunctionsAndLocals) {
  ASSERT_EQ(Compile("func F(int p)\nlocal int u, v;\nreturn u + v + p\nendfunc\n"
                    "proc P\nendproc\n"),
            0)
      << ctx()->errorText;
  ScriptSymbol* f = Script_FindSymbol(ctx(), 0, "F");
  ASSERT_NE(f, nullptr);
  // The value of a function symbol is a position that leads back to the function's scope; a
  // position outside the functions gives 0, the scope used for global lookups.
  EXPECT_EQ(Script_FunctionScopeAt(ctx(), f->value), f->scope);
  EXPECT_EQ(Script_FunctionScopeAt(ctx(), 99999), 0);
  ScriptSymbol* u = Script_FindSymbol(ctx(), f->scope, "u");
  ASSERT_NE(u, nullptr);
  // The same local is found by its name and by its value.
  EXPECT_EQ(Script_FindLocalSymbol(ctx(), f->scope, u->value), u);
  // a procedure whose value matches is never returned
  ScriptSymbol* p = Script_FindSymbol(ctx(), 0, "P");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Script_FindLocalSymbol(ctx(), p->scope, p->value), nullptr);
}

}  // namespace
