/*
 * Runs the buffered file calls, the folder search and the small text scanners on real files in a
 * temporary folder and on short literals. The file tests prepare or check their data with plain
 * streams, so the buffered code is compared with an independent view of the same bytes. Several
 * sizes sit around 65536 bytes, where the buffer is refilled or written out. The order of calls
 * matters, since a read or write starts where the previous call left the position.
 */
#include "base/buffered_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/bfile_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  // Runs as well when a failed ASSERT leaves the test early, so the folder goes away with its
  // contents.
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string File(const char* name) const { return path + "/" + name; }
};

void WriteBytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary and closes at the end of this statement, so the bytes have left its
  // buffer before a test opens the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) {
    // A linear congruential step that wraps at 32 bits. The same seed gives the same bytes on each
    // run, and the byte is taken from bits 16 to 23 because the low bits of such a generator
    // repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    v[i] = uint8_t(seed >> 16);
  }
  return v;
}

TEST(BufferedFile, MixedReadsAndWritesOverMoreThan64KMatchExpectedBytes) {
  TempDir dir;
  const size_t size = 200000;
  std::vector<uint8_t> expected = Pattern(size, 7);
  std::string path = dir.File("mixed.bin");
  WriteBytes(path, std::string(expected.begin(), expected.end()));

  auto f = std::make_unique<BufferedFile>();
  ASSERT_EQ(1, BFILE_Open(f.get(), path.c_str(), BFILE_O_RDWR));
  std::vector<uint8_t> got(100000);
  // Small read, then a read larger than the buffer must continue behind it.
  ASSERT_EQ(1000, BFILE_Read(f.get(), got.data(), 1000));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 1000, expected.begin()));
  // 70000 bytes exceed the 64 KB buffer, so this one call has to combine what is left in the
  // buffer with further data from the file.
  ASSERT_EQ(70000, BFILE_Read(f.get(), got.data(), 70000));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 70000, expected.begin() + 1000));
  // Overwrite inside a read buffer, keep reading across a refill.
  ASSERT_EQ(100, BFILE_Read(f.get(), got.data(), 100));
  std::vector<uint8_t> patch = Pattern(3000, 99);
  // The position is 1000 + 70000 + 100 = 71100, although the buffer has already read further
  // ahead. The patch must land there, and the next read must go on at 71100 + 3000 = 74100.
  ASSERT_EQ(1, BFILE_Write(f.get(), patch.data(), int32_t(patch.size())));
  std::copy(patch.begin(), patch.end(), expected.begin() + 71100);
  ASSERT_EQ(65536, BFILE_Read(f.get(), got.data(), 65536));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 65536, expected.begin() + 74100));
  // Seek back into an earlier region and write across a buffer boundary.
  ASSERT_EQ(60000, BFILE_Seek(f.get(), 60000, 0));
  std::vector<uint8_t> patch2 = Pattern(10000, 5);
  // Covers 60000 to 70000 and so passes offset 65536.
  ASSERT_EQ(1, BFILE_Write(f.get(), patch2.data(), int32_t(patch2.size())));
  std::copy(patch2.begin(), patch2.end(), expected.begin() + 60000);
  // Append at the end.
  ASSERT_EQ(int32_t(size), BFILE_Seek(f.get(), 0, 2));
  std::vector<uint8_t> tail = Pattern(70000, 3);
  ASSERT_EQ(1, BFILE_Write(f.get(), tail.data(), int32_t(tail.size())));
  expected.insert(expected.end(), tail.begin(), tail.end());
  // Asked before the close: the size of 270000 must include bytes that may still wait in the
  // buffer.
  EXPECT_EQ(int32_t(expected.size()), BFILE_GetSize(f.get()));
  BFILE_Close(f.get());

  std::string expectedPath = dir.File("expected.bin");
  WriteBytes(expectedPath, std::string(expected.begin(), expected.end()));
  // Compares the files on disk after the close, which shows that the buffered rest was written and
  // that the patches hit the right offsets.
  EXPECT_EQ(0, std::system(("cmp -s '" + path + "' '" + expectedPath + "'").c_str()));
}

TEST(BufferedFile, WritingOneByteMoreThanTheBufferKeepsItUntilClose) {
  TempDir dir;
  std::string path = dir.File("w.bin");
  auto f = std::make_unique<BufferedFile>();
  ASSERT_EQ(1, BFILE_Create(f.get(), path.c_str(), BFILE_CREATE_SHARED));
  std::vector<uint8_t> data = Pattern(65537, 11);
  ASSERT_EQ(1, BFILE_Write(f.get(), data.data(), 65537));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  // The first 65536 bytes went out when the last byte needed room. That byte stays in the buffer
  // until the close.
  EXPECT_EQ(65536, st.st_size);
  BFILE_Close(f.get());
  EXPECT_EQ(std::string(data.begin(), data.end()), ReadBytes(path));
}

TEST(BufferedFile, ReadLineHandlesCrLfLfCrSplitAndLongLines) {
  TempDir dir;
  std::string path = dir.File("lines.txt");
  // A CR LF pair that straddles the 64 KB refill.
  std::string first(65535, 'a');
  WriteBytes(path, first + "\r\nb\nc\rdddddddddd\r\n\r\nlast");
  auto f = std::make_unique<BufferedFile>();
  ASSERT_EQ(1, BFILE_Open(f.get(), path.c_str(), BFILE_O_RDONLY));
  std::vector<char> text(70000);
  // The 65535 letters put the CR at offset 65535, the last byte of the first buffer, and its LF at
  // 65536, the first byte of the next. If the pair were not joined over the refill, an empty line
  // would appear before "b".
  ASSERT_EQ(65535, BFILE_ReadLine(f.get(), text.data(), 69999));
  EXPECT_EQ(1, BFILE_ReadLine(f.get(), text.data(), 100));
  EXPECT_STREQ("b", text.data());
  EXPECT_EQ(1, BFILE_ReadLine(f.get(), text.data(), 100));
  EXPECT_STREQ("c", text.data());
  // The limit counts characters without the terminating zero, so the array needs one byte more. A
  // longer line is handed out in pieces: ten letters come as 4, 4 and 2.
  EXPECT_EQ(4, BFILE_ReadLine(f.get(), text.data(), 4));
  EXPECT_STREQ("dddd", text.data());
  EXPECT_EQ(4, BFILE_ReadLine(f.get(), text.data(), 4));
  EXPECT_EQ(2, BFILE_ReadLine(f.get(), text.data(), 4));
  // An empty line gives 0, which differs from the -1 at the end of the file. The last piece above
  // has used up its own CR LF, so this is the next line.
  EXPECT_EQ(0, BFILE_ReadLine(f.get(), text.data(), 4));
  // The last line counts although no line end follows it.
  EXPECT_EQ(4, BFILE_ReadLine(f.get(), text.data(), 100));
  EXPECT_STREQ("last", text.data());
  EXPECT_EQ(-1, BFILE_ReadLine(f.get(), text.data(), 100));
  BFILE_Close(f.get());
}

TEST(BufferedFile, SeekInsideBufferAndGetSizeKeepReadPosition) {
  TempDir dir;
  std::string path = dir.File("s.bin");
  WriteBytes(path, "0123456789");
  auto f = std::make_unique<BufferedFile>();
  ASSERT_EQ(1, BFILE_Open(f.get(), path.c_str(), BFILE_O_RDONLY));
  char b[4] = {};
  ASSERT_EQ(3, BFILE_Read(f.get(), b, 3));
  // A seek by 0 from the current position reports 3, the reader's place, and not how far the file
  // was read ahead.
  EXPECT_EQ(3, BFILE_Seek(f.get(), 0, 1));
  uint32_t filePos = f->file_pos;
  EXPECT_EQ(7, BFILE_Seek(f.get(), 7, 0));
  EXPECT_EQ(filePos, f->file_pos);  // the file was not touched
  EXPECT_EQ(1, BFILE_Seek(f.get(), 1, 0));
  EXPECT_EQ(10, BFILE_GetSize(f.get()));
  // Reading '1' here shows that BFILE_GetSize left the position at 1.
  ASSERT_EQ(2, BFILE_Read(f.get(), b, 2));
  EXPECT_EQ('1', b[0]);
  // An origin other than the known ones is refused with -1.
  EXPECT_EQ(-1, BFILE_Seek(f.get(), 0, 5));
  BFILE_Close(f.get());
  BufferedFile* g = f.get();
  // The same object is opened again after its close, and a failed open leaves the reason in
  // last_error.
  EXPECT_EQ(0, BFILE_Open(g, dir.File("missing").c_str(), BFILE_O_RDONLY));
  EXPECT_NE(0u, g->last_error);
  EXPECT_EQ(1, BFILE_Open(g, dir.File("made").c_str(), BFILE_O_RDWR | BFILE_O_CREAT));
  BFILE_Close(g);
  EXPECT_EQ(1, BFILE_Delete(dir.File("made").c_str()));
}

TEST(DirSearch, DosWildcardsAndEntryFields) {
  TempDir dir;
  WriteBytes(dir.File("App.XUT"), "12345");
  WriteBytes(dir.File("b.txt"), "");
  WriteBytes(dir.File("noext"), "");
  mkdir(dir.File("sub").c_str(), 0755);
  DirSearch s;
  std::string pattern = dir.path + "\\*.xut";
  // The pattern mixes a backslash with the folder's slashes and is in lower case, yet it finds
  // App.XUT. DIR_FindFirst only tells that there is a match; the entry itself arrives with the
  // first DIR_FindNext.
  ASSERT_EQ(1, DIR_FindFirst(&s, pattern.c_str(), 0));
  ASSERT_EQ(1, DIR_FindNext(&s));
  EXPECT_STREQ("App.XUT", s.name);
  EXPECT_EQ(5, s.size);
  EXPECT_TRUE(s.attributes & DIR_ATTR_ARCHIVE);
  EXPECT_GE(s.year, 2020);
  EXPECT_EQ(0, DIR_FindNext(&s));
  // Running out of entries also ends the search and clears the handle.
  EXPECT_EQ(nullptr, s.find_handle);

  int count = 0, dirs = 0;
  // As in DOS, "*.*" also matches names without a dot, such as "noext" and "sub".
  ASSERT_EQ(1, DIR_FindFirst(&s, (dir.path + "/*.*").c_str(), 0));
  while (DIR_FindNext(&s)) {
    count++;
    if (s.attributes & DIR_ATTR_DIRECTORY) dirs++;
  }
  EXPECT_EQ(6, count);  // ".", "..", three files, one folder
  EXPECT_EQ(3, dirs);
  EXPECT_EQ(0, DIR_FindFirst(&s, (dir.path + "/*.none").c_str(), 0));
  EXPECT_EQ(1, DIR_WildcardMatch("abc.txt", "a?c.*"));
  EXPECT_EQ(0, DIR_WildcardMatch("abc.txt", "*.bak"));
}

TEST(SmallScanners, ParseIntegerAtAndSkipSpaces) {
  const char* t = "  0x1f";
  // The 0x prefix overrides the base 10 passed in, and leading blanks are skipped.
  EXPECT_EQ(31, ParseIntegerAt(&t, 8, 10, -1));
  t = "-12abc";
  EXPECT_EQ(-12, ParseIntegerAt(&t, 8, 10, 0));
  EXPECT_EQ('a', *t);
  t = "xyz";
  // Without a digit the caller's default comes back.
  EXPECT_EQ(77, ParseIntegerAt(&t, 8, 10, 77));
  t = "123456";
  // The second argument limits the digits read, here to three.
  EXPECT_EQ(123, ParseIntegerAt(&t, 3, 10, 0));
  t = " \t= 5";
  EXPECT_EQ(1, SkipSpacesAndExpect(&t, '='));
  EXPECT_EQ(0, SkipSpacesAndExpect(&t, '='));
  // A failed match gives back the skipped blanks too, so the caller can try something else from
  // the same place, as the next lines do with "sizes" and then "size=".
  EXPECT_EQ(' ', *t);
  t = "  size=9";
  EXPECT_EQ(0, SkipSpacesAndMatch(&t, "sizes"));
  EXPECT_EQ(1, SkipSpacesAndMatch(&t, "size="));
  EXPECT_EQ('9', *t);
}

}  // namespace
