// Icon conversions on a plain pixel buffer, checked against independent
// tools: BMP files from PIL and netpbm, PIL's reading of exported BMPs, and the
// C source compiled with gcc.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "disk_full.h"
#include "page_fixture.h"
#include "python_lines.h"
#include "temp_dir.h"
#include "pageeditor/icon_convert.h"

namespace {
// Pictures travel from BMP file to IconBitmap to icon memory and back, or on to C source, and the
// tests compare the stages with results worked out by PIL, gcc or a plain search. The reference
// script is called in three ways: "make" writes sample BMPs and prints the expected bytes, "read"
// prints an exported BMP's pixels, and "icon" prints a BMP's pixels converted for one icon type.
// The fixture gives a test its own directory and a reset icon module, and its NewIcon supplies the
// target for a conversion. IconCSourceTest builds on it to mask the date line and to run an
// exported array through gcc.
const char* const kReference = "tests/pageeditor/icon_bmp_reference.py";

// Two lower-case digits per byte without separators, so the result compares directly with the
// script's strings: bytes 10 and 255 give "0aff".
std::string Hex(const uint8_t* p, int n) {
  std::string out;
  char b[3];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    out += b;
  }
  return out;
}

// Binary mode keeps "\r\n" and NUL bytes as they are on disk. A file that cannot be opened gives
// "".
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are on disk before the
// next call opens the file. Existing content is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Output of a command, "" when it failed.
std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  // Output counts only with exit status 0; what a failing command had already printed is dropped.
  return pclose(pipe) == 0 ? out : std::string();
}

class IconConvertTest : public PageEditorTest {
 protected:
  void SetUp() override {
    PageEditorTest::SetUp();
    // Icons live in module-wide state, so both resets run before each test to keep counts and
    // memory independent of the test before.
    ICON_ResetModule();
    ICON_ResetMemory();
  }
  // AllocateIcon takes the local header as a template and leaves CurrentIconPtr at the new icon,
  // so the returned pointer is into icon memory and not to head. The pixels are zeroed because
  // tests rely on a known start. Returns nullptr when there is no room or the header is refused.
  static IconHeader* NewIcon(const char* name, int type, int w, int h) {
    IconHeader head{};
    StrCopyBounded(head.name, name, sizeof head.name);
    head.type = uint8_t(type);
    head.width = int16_t(w);
    head.height = int16_t(h);
    if (AllocateIcon(&head) != 1) return nullptr;
    std::memset(ICON_Pixels(CurrentIconPtr), 0, size_t(ICON_GetDataSize(CurrentIconPtr)));
    return CurrentIconPtr;
  }
  TempDir dir_;
};

TEST_F(IconConvertTest, BmpImportGivesTheBytesPythonComputesForEveryDepthAndType) {
  const std::vector<std::string> lines = PythonScriptLines(kReference, ("make " + dir_.path()).c_str());
  // Checked before the loop, since a script that printed nothing would otherwise let the test pass
  // without a single comparison.
  ASSERT_EQ(lines.size(), 16u);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::istringstream in(line);
    std::string file, expected;
    int type = 0;
    in >> file >> type >> expected;
    IconBitmap bitmap;
    ASSERT_EQ(Bmp_Read((dir_ / file).c_str(), &bitmap), 1);
    ASSERT_EQ(bitmap.width, 10);
    ASSERT_EQ(bitmap.height, 3);
    IconHeader* icon = NewIcon("t", type, 10, 3);
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(BitmapToIcon(bitmap, icon), 1);
    EXPECT_EQ(Hex(ICON_Pixels(icon), ICON_GetDataSize(icon)), expected);
  }
}

TEST_F(IconConvertTest, TruncatedAndBadPaletteFilesAreRefusedLeavingThePicture) {
  ASSERT_EQ(PythonScriptLines(kReference, ("make " + dir_.path()).c_str()).size(), 16u);
  const std::string pal8 = ReadFile(dir_ / "pal8.bmp"), mono = ReadFile(dir_ / "mono.bmp");
  std::string badPalette = pal8;
  // Bytes 46 to 49 are the little-endian colours-used field of the BMP header: 14 bytes of file
  // header plus 32 bytes into the info header.
  badPalette[46] = 2;  // two palette entries, but the pixels index up to 9
  badPalette[47] = badPalette[48] = badPalette[49] = 0;
  std::string tooManyColours = mono;
  tooManyColours[46] = 3;  // three entries for a 1-bit file
  std::string lowestHeight = mono;  // top-down with height -2^31: no negation gives a height
  // Bytes 22 to 25 hold the height. The explicit length 4 is needed because the string starts with
  // NUL bytes, which would otherwise end it at once.
  lowestHeight.replace(22, 4, std::string("\x00\x00\x00\x80", 4));
  // The first file lacks the last 5 bytes of its pixels, and the second ends inside the 54 bytes
  // of headers.
  const std::string cases[][2] = {{"truncated.bmp", pal8.substr(0, pal8.size() - 5)},
                                  {"header.bmp", pal8.substr(0, 40)},
                                  {"badpal.bmp", badPalette},
                                  {"colours.bmp", tooManyColours},
                                  {"height.bmp", lowestHeight},
                                  {"notbmp.bmp", "hello world, this is not a bitmap at all, but long enough......"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    WriteFile(dir_ / c[0], c[1]);
    IconBitmap bitmap;
    // The bitmap starts with a known size and pixel, so that a reader which resizes or writes
    // before it has checked the whole file is noticed.
    bitmap.Resize(2, 2);
    bitmap.Set(0, 0, 0x123456);
    EXPECT_EQ(Bmp_Read((dir_ / c[0]).c_str(), &bitmap), 0);
    EXPECT_EQ(bitmap.width, 2);
    EXPECT_EQ(bitmap.At(0, 0), 0x123456u);
  }
}

TEST_F(IconConvertTest, ExportedBmpsReadBackInPilPixelForPixel) {
  struct Case {
    // The widths are chosen so that rows do not end evenly: 13 one-bit pixels leave 3 spare bits
    // in their second byte, and 5 four-bit pixels leave a spare nibble in their third.
    int type;
    int w;
  } cases[] = {{0, 13}, {1, 5}, {2, 7}, {4, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    IconHeader* icon = NewIcon("x", c.type, c.w, 4);
    ASSERT_NE(icon, nullptr);
    uint8_t* p = ICON_Pixels(icon);
    // The values wrap at 256 and, as 37 is odd, do not repeat within 256 bytes, so swapped or
    // shifted bytes show up. The first ones are 11, 48, 85.
    for (int i = 0; i < ICON_GetDataSize(icon); ++i) p[i] = uint8_t(i * 37 + 11);
    IconBitmap bitmap;
    ASSERT_EQ(IconToBitmap(icon, &bitmap), 1);
    bitmap.monochrome = c.type == 0;
    const std::string path = dir_ / ("out" + std::to_string(c.type) + ".bmp");
    ASSERT_EQ(Bmp_Write(path.c_str(), bitmap), 1);
    const std::vector<std::string> lines = PythonScriptLines(kReference, ("read " + path).c_str());
    ASSERT_EQ(lines.size(), 5u);
    // The script prints the size first and then one line per row from the top, hence 5 lines for a
    // height of 4.
    EXPECT_EQ(lines[0], std::to_string(c.w) + " 4");
    for (int y = 0; y < 4; ++y) {
      std::string row;
      char px[8];
      for (int x = 0; x < c.w; ++x) {
        // Six digits in the order red, green, blue, the form in which the script prints a pixel.
        std::snprintf(px, sizeof px, "%06X", bitmap.At(x, y));
        row += px;
      }
      EXPECT_EQ(lines[size_t(y) + 1], row);
    }
    // and our own reader gives the icon's bytes again
    IconBitmap back;
    ASSERT_EQ(Bmp_Read(path.c_str(), &back), 1);
    // The first icon's pixels are read again below, so this allocation must leave them where they
    // are.
    IconHeader* again = NewIcon("y", c.type, c.w, 4);
    ASSERT_EQ(BitmapToIcon(back, again), 1);
    const int n = ICON_GetDataSize(again);
    // The mask 0x77 clears the top bit of both nibbles, and 0x70 also drops the spare nibble in
    // the third byte of a row. Byte 4 is 4 * 37 + 11 = 0x9F and comes back as 0x17; byte 2 is 0x55
    // and comes back as 0x50.
    if (c.type == 1) {  // nibbles 8..15 show as 0..7
      // and the nibble beyond the width of an odd row is not kept
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(ICON_Pixels(again)[i], uint8_t(ICON_Pixels(icon)[i] & (i % 3 == 2 ? 0x70 : 0x77))) << i;
    } else if (c.type == 0) {  // the bits beyond the width are not kept
      // A row takes 2 bytes, and the odd ones hold only 5 pixels, in their top bits. Byte 3 is
      // 0x7A and comes back as 0x78.
      for (int i = 0; i < n; ++i)
        EXPECT_EQ(ICON_Pixels(again)[i], uint8_t(ICON_Pixels(icon)[i] & (i % 2 ? 0xF8 : 0xFF))) << i;
    } else {
      EXPECT_EQ(Hex(ICON_Pixels(again), n), Hex(ICON_Pixels(icon), n));
    }
  }
}

// With the distance taken as the sum of the three channel differences, grey 127 is 381 from black
// and 384 from white, while grey 128 is 384 and 381. Those two rows therefore sit on either side
// of the tie. In kind 2 a red of 36 gives index 1 and a blue of 85 gives index 64, so red counts
// in the low bits and blue in the top two.
TEST(IconNearestColourTest, FirstSmallestDistanceWins) {
  struct Case {
    int kind, r, g, b, index;
  } cases[] = {{1, 200, 30, 30, 4}, {1, 128, 128, 128, 7}, {1, 127, 127, 127, 0}, {0, 126, 126, 126, 0},
               {0, 200, 200, 200, 1}, {2, 255, 255, 255, 255}, {2, 36, 0, 0, 1}, {2, 0, 0, 85, 64}};
  for (const Case& c : cases) {
    // The palette is kept between calls, so it has to be chosen before the search.
    IconExport_SetPalette(c.kind);
    EXPECT_EQ(IconExport_NearestColour(c.r, c.g, c.b), c.index) << c.kind << " " << c.r << "," << c.g << "," << c.b;
  }
}

// An op of 1 sets the pixel, 0 clears it and -1 only reads it. The result is the pixel's new or
// present value, or -1 outside the icon and for types 3 and 4: x = 10 is already outside a width
// of 10. Type 2 adds 0x10000 to its byte, so a cleared pixel gives 0x10000 and a set one 0x100FF.
TEST_F(IconConvertTest, IconPixelReadsSetsAndClearsByType) {
  struct Case {
    int type, x, y, op, result;
  } cases[] = {{0, 9, 1, 1, 1},        {0, 9, 1, -1, 1},      {0, 9, 1, 0, 0},       {0, 10, 0, -1, -1},
               {1, 3, 2, 1, 15},       {1, 3, 2, 0, 0},       {2, 4, 0, 1, 0x100FF}, {2, 4, 0, 0, 0x10000},
               {3, 0, 0, -1, -1},      {4, 0, 0, 1, -1},      {2, -1, 0, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " op " + std::to_string(c.op));
    ICON_ResetModule();
    ICON_ResetMemory();
    IconHeader* icon = NewIcon("p", c.type, 10, 3);
    ASSERT_NE(icon, nullptr);
    // NewIcon clears the pixels, so a case that expects to read 1 must set its pixel first.
    if (c.op == -1 && c.result == 1) IconPixel(icon, c.x, c.y, 1);
    EXPECT_EQ(IconPixel(icon, c.x, c.y, c.op), c.result);
  }
  // the byte of a type 2 pixel decides the paint mode: a clear pixel is set
  EXPECT_EQ(IconPaintModeFor(0x10000), 1);
  EXPECT_EQ(IconPaintModeFor(0x100FF), 0);
  EXPECT_EQ(IconPaintModeFor(0), 1);
  EXPECT_EQ(IconPaintModeFor(15), 0);
}

TEST_F(IconConvertTest, ConversionErrorsAreLoggedAndLeaveTheIcon) {
  // This header was never allocated and has no pixels behind it, so the size must be refused
  // before any are touched. The bitmap has the same 900 * 10 size, which rules out a mismatch as
  // the cause.
  IconHeader loose{};
  loose.width = 900;
  loose.height = 10;
  IconBitmap bitmap;
  bitmap.Resize(900, 10);
  EXPECT_EQ(BitmapToIcon(bitmap, &loose), 0);
  EXPECT_NE(Log().find("Error: Icon-size 900*10 not supported."), std::string::npos);
  IconHeader* icon = NewIcon("s", 0, 16, 4);
  bitmap.Resize(8, 4);
  EXPECT_EQ(BitmapToIcon(bitmap, icon), 0);
  EXPECT_NE(Log().find("Error: Illegal bitmap-size."), std::string::npos);
  EXPECT_EQ(BitmapToIcon(bitmap, nullptr), 0);
  EXPECT_NE(Log().find("Error: Icon-source or destination is NULL pointer."), std::string::npos);
}

// The name runs from the last slash or backslash to the first dot after it, so "a.b.c" gives "a".
// No dot, or nothing before it, gives "unnamed". A character C does not allow there becomes an
// underscore, including a leading digit: "9lives" gives "_lives".
TEST(IconArrayNameTest, NamesFromFileNames) {
  const char* cases[][2] = {{"/x/icon.c", "icon"},   {"/x/a.b.c", "a"},         {"/x/.c", "unnamed"},
                            {"noext", "unnamed"},    {"/x/my-icon.c", "my_icon"}, {"/x/9lives.c", "_lives"},
                            {"C:\\i\\arrow.C", "arrow"}};
  char name[64];
  for (const auto& c : cases) {
    IconExport_ArrayName(c[0], name, sizeof name);
    EXPECT_STREQ(name, c[1]) << c[0];
  }
}

// The C export of the edge cases: golden files (date masked), compiled with gcc,
// whose pixel bytes equal PIL's reading of the source picture by the icon rules.
class IconCSourceTest : public IconConvertTest {
 protected:
  // The second line of the export holds the date and changes from run to run. Only the text
  // between the first two line ends is exchanged, so the golden files carry the same fixed text
  // there.
  static std::string Masked(std::string text) {
    const size_t a = text.find("\r\n") + 2, b = text.find("\r\n", a);
    return text.replace(a, b - a, "/*  date line  */");
  }
  // The array's bytes as gcc's program prints them.
  std::string Compiled(const std::string& source, const std::string& name) {
    // The program includes the exported file instead of linking it, because sizeof needs the
    // array's full definition.
    const std::string main = dir_ / "main.c", exe = dir_ / "prog";
    WriteFile(main, "#include <stdio.h>\n#include \"" + source + "\"\nint main(void) {\n  for (unsigned i = 0; i < sizeof " +
                        name + "; ++i) printf(\"%02x\", " + name + "[i]);\n  return 0;\n}\n");
    // The defines turn the export's keywords into plain C, with CODE vanishing. Warnings are
    // errors, and compiler messages join the output, so exactly "built" means a silent, successful
    // build.
    if (RunCommand("gcc -Wall -Werror -DROMTABLE=const -DBYTE=\"unsigned char\" -DCODE= -o '" + exe + "' '" + main +
            "' 2>&1 && echo built") != "built\n")
      return "gcc failed";
    return RunCommand("'" + exe + "'");
  }
};

TEST_F(IconCSourceTest, EdgeCasesMatchGoldenFilesCompileAndCarryPilsPixels) {
  struct Case {
    const char* file;
    int type, w, h;
    // Bytes that precede the pixels in the exported array. Each is two hex digits, so the pixel
    // comparison starts at character 6 for 3 bytes and at character 20 for 10.
    int headerBytes;
  } cases[] = {{"mono10x3.c", 0, 10, 3, 3}, {"col16w20.c", 1, 20, 2, 10}, {"wide200.c", 0, 200, 10, 10},
               {"own_pal3.c", 3, 6, 2, 10}, {"pal8.c", 2, 5, 3, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // a picture from PIL's side: a BMP of varied colours
    IconBitmap bitmap;
    bitmap.Resize(c.w, c.h);
    // The golden files hold the result of this formula, so a change here needs new ones. Pixel (1,
    // 1) is red 70, green 130, blue 68.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        bitmap.Set(x, y, Rgb((x * 53 + y * 17) & 255, (x * 29 + y * 101) & 255, (x * 7 + y * 61) & 255));
    const std::string bmp = dir_ / "source.bmp";
    ASSERT_EQ(Bmp_Write(bmp.c_str(), bitmap), 1);
    // The file name also decides the array's name and which golden file is compared.
    const std::string path = dir_ / c.file;
    ASSERT_EQ(ExportIconAsCSource(&bitmap, c.type, path.c_str()), 1);
    const std::string text = ReadFile(path);
    const std::string golden = ReadFile(std::string(XUT_SOURCE_DIR "/tests/pageeditor/icon_golden/") + c.file);
    EXPECT_EQ(Masked(text), golden);
    char name[64];
    IconExport_ArrayName(path.c_str(), name, sizeof name);
    const std::string bytes = Compiled(path, name);
    // The substr below throws when its start lies past the end, so a short output stops the test
    // here and is printed.
    ASSERT_GT(bytes.size(), size_t(c.headerBytes) * 2) << bytes;
    const std::vector<std::string> pil =
        PythonScriptLines(kReference, ("icon " + bmp + " " + std::to_string(c.type)).c_str());
    ASSERT_EQ(pil.size(), 1u);
    EXPECT_EQ(bytes.substr(size_t(c.headerBytes) * 2), pil[0]);
  }
}

// An export over an existing file on a disk that fills up fails and leaves
// the old file whole, with nothing beside it.
TEST_F(IconCSourceTest, ExportsOnAFullDiskKeepTheOldFile) {
  IconBitmap bitmap;
  bitmap.Resize(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) bitmap.Set(x, y, Rgb(x, y, x ^ y));
  const std::string old(300, 'o');
  const std::string bmp = dir_ / "icon.bmp", source = dir_ / "icon.c";
  for (const std::string& path : {bmp, source}) {
    SCOPED_TRACE(path);
    WriteFile(path, old);
    int result;
    {
      // The limit ends with the inner braces, before the old file is read back and before the next
      // one is written. Both exports need far more than 1024 bytes, so they fail partway.
      DiskFullAt full(1024);
      result = path == bmp ? Bmp_Write(path.c_str(), bitmap) : ExportIconAsCSource(&bitmap, 2, path.c_str());
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), old);
  }
  // Just the two targets may be in the directory; a leftover temporary file would make it three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator()), 2);
  // With room both replace it.
  EXPECT_EQ(Bmp_Write(bmp.c_str(), bitmap), 1);
  EXPECT_EQ(ExportIconAsCSource(&bitmap, 2, source.c_str()), 1);
  // 200 pixels of 3 bytes in 100 rows are 60000 bytes, and the headers come on top.
  EXPECT_GT(ReadFile(bmp).size(), 60000u);
  EXPECT_GT(ReadFile(source).size(), 60000u);
}

TEST_F(IconCSourceTest, SixteenBitIconsAreRefused) {
  IconBitmap bitmap;
  bitmap.Resize(4, 4);
  const std::string path = dir_ / "rgb.c";
  EXPECT_EQ(ExportIconAsCSource(&bitmap, 4, path.c_str()), 0);
  EXPECT_EQ(ExportIconAsCSource(nullptr, 0, path.c_str()), 0);
  // Bitmap and type are acceptable here, so the 0 comes from the directory that does not exist.
  EXPECT_EQ(ExportIconAsCSource(&bitmap, 0, (dir_ / "no/such/dir.c").c_str()), 0);
}
}  // namespace

namespace {
// The 256-colour palette's nearest entry equals the search over all entries.
TEST(IconNearestColourTest, GridPaletteEqualsTheFullSearch) {
  IconExport_SetPalette(2);
  // Steps of 3, 5 and 7 try 86 * 52 * 37 = 165464 colours, which keeps the full search affordable
  // while the channels still meet in varied combinations.
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 7) {
        // 765 is 3 * 255, the largest distance two colours can have.
        int best = 0, distance = 765;
        for (int i = 0; i < 256; ++i) {
          const uint32_t c = IconPaletteColour(2, i);
          // The channels are made int before subtracting, since an unsigned difference below zero
          // would wrap to a huge value.
          const int d = std::abs(r - int(c >> 16)) + std::abs(g - int(c >> 8 & 255)) + std::abs(b - int(c & 255));
          // Strictly smaller, so the lowest index wins a tie, as the tested function must also do.
          if (d < distance) {
            distance = d;
            best = i;
          }
        }
        ASSERT_EQ(IconExport_NearestColour(r, g, b), best) << r << "," << g << "," << b;
      }
}
}  // namespace
