// The script's file and directory libraries on the simulated volumes: text
// files that Python wrote in UTF-8/16/32 read line by line, binary writes that
// Python unpacks, listings against os.stat, the formatted reader, seeking, and
// names that try to leave the volumes.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "python_lines.h"
#include "test_volumes.h"
#include "script/script_file.h"
#include "script_lib_fixture.h"

namespace {

// An empty line becomes "-" so that it stays visible in the Python side's text output. The bytes
// are taken as unsigned because a negative char would index before the digit table.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) out += digits[c >> 4], out += digits[c & 15];
  return out.empty() ? "-" : out;
}

// Scripts see the volumes memory_card and audio_flash, which are the folders card and audio in a
// directory of the host. The tests prepare and check files from the host side while the script
// works through its own library.
class ScriptFileTest : public ScriptLibrariesTest {
 protected:
  void SetUp() override {
    ScriptLibrariesTest::SetUp();
    dir_.Apply();  // the fixture's set-up resets the tool's folders
    ScriptFile_Init();
  }
  void TearDown() override {
    // Some scripts end with files still open, so the handles are closed before the rest of the
    // fixture goes.
    ScriptFile_CloseAll();
    ScriptLibrariesTest::TearDown();
  }
  void Put(const std::string& name, const std::string& bytes) {
    // Binary mode keeps the host from translating line ends, which are the very thing under test.
    std::ofstream(dir_ / ("card/" + name), std::ios::binary) << bytes;
  }
  std::string Card(const std::string& name) { return dir_ / ("card/" + name); }
  // The lines read_line gives for a file on the memory card, as the script wrote them out.
  std::vector<std::string> ReadLines(const std::string& name) {
    // Each line is written followed by a zero byte, since a line may itself contain line feeds. z
    // must be a byte variable: a literal 0 would be written as a four-byte int.
    const std::string source =
        "var\nint h, o;\nstring s;\nbyte z;\nendvar\nh = file.open(\"memory_card/" + name +
        "\", O_TEXT)\no = file.create(\"audio_flash/out.bin\", 100000)\nz = 0\n"
        "while !file.eof(h)\ns = file.read_line(h)\nfile.write(o, s, z)\nendwhile\nfile.close(h)\nfile.close(o)\n"
        "end_script\n";
    // EXPECT and not ASSERT, because gtest's ASSERT returns without a value and this function
    // returns one.
    EXPECT_EQ(Run(source.c_str()), 0) << name << ": " << Script_HostContext()->errorText;
    std::vector<std::string> lines;
    std::string all = Slurp(dir_ / "audio/out.bin"), line;
    for (char c : all) {
      if (c) line += c;
      else lines.push_back(line), line.clear();
    }
    return lines;
  }
  TestVolumes dir_;
};

TEST_F(ScriptFileTest, LinesOfUnicodeTextFilesAreWhatPythonDecodes) {
  // Python creates the files in the card folder and prints the lines it decodes from each in hex,
  // so the expectation does not depend on the terminal's own decoder.
  const std::vector<std::string> expected = PythonScriptLines("tests/script/file_texts.py",
                                                              ("texts " + (dir_ / "card")).c_str());
  // Without output from Python the loop below would compare nothing and pass.
  ASSERT_GT(expected.size(), 20u) << "the Python side did not run";
  std::map<std::string, std::vector<std::string>> files;
  std::string current;
  for (const std::string& l : expected) {
    // A FILE entry names the file that the following entries belong to; both kinds have a prefix
    // of five characters.
    if (l.rfind("FILE ", 0) == 0) current = l.substr(5);
    else files[current].push_back(l.substr(5));
  }
  EXPECT_EQ(files.size(), 17u);
  for (const auto& [name, lines] : files) {
    std::vector<std::string> got;
    for (const std::string& l : ReadLines(name)) got.push_back(Hex(l));
    EXPECT_EQ(got, lines) << name;
  }
}

TEST_F(ScriptFileTest, LineEndsLimitsAndLongLines) {
  Put("a.txt", "a\r\nb");
  // The carriage return ends the line and the line feed after it is swallowed. The last line is
  // delivered although nothing ends it.
  EXPECT_EQ(ReadLines("a.txt"), (std::vector<std::string>{"a", "b"}));
  Put("b.txt", "a\nb\n");
  EXPECT_EQ(ReadLines("b.txt"), (std::vector<std::string>{"a\nb\n"})) << "line feeds inside a line stay";
  // The explicit length is needed because a plain literal would stop at the zero.
  Put("zero.txt", std::string("ab\0cd\r", 6));
  EXPECT_EQ(ReadLines("zero.txt"), (std::vector<std::string>{"ab"})) << "a zero ends the data";
  // 1500 characters: plain text is cut at 1024, a UTF-16 line comes whole over two reads.
  Put("long.txt", std::string(1500, 'x') + "\r");
  const std::vector<std::string> plain = ReadLines("long.txt");
  // Guards the indexing below. The pieces are 1024 and 1500 - 1024 = 476 characters.
  ASSERT_GE(plain.size(), 2u);
  EXPECT_EQ(plain[0].size(), 1024u);
  EXPECT_EQ(plain[1].size(), 476u);
  // FF FE is the byte order mark of little-endian UTF-16. The lengths passed below keep the zero
  // bytes that such text contains.
  std::string wide = "\xFF\xFE";
  for (int i = 0; i < 1500; ++i) wide += std::string("\xE4\x00", 2);  // U+00E4
  wide += std::string("\r\x00", 2);
  Put("wide.txt", wide);
  const std::vector<std::string> lines = ReadLines("wide.txt");
  ASSERT_GE(lines.size(), 2u);
  // Each U+00E4 takes two bytes in UTF-8, C3 A4. The check below allows no other byte, so a
  // character damaged where the two reads meet would show.
  EXPECT_EQ(lines[0].size() + lines[1].size(), 3000u) << "1500 two-byte UTF-8 characters";
  EXPECT_EQ(lines[0].find_first_not_of("\xC3\xA4"), std::string::npos);
  EXPECT_EQ(ScriptFile_LongestLine(), 1024);
}

TEST_F(ScriptFileTest, WritesArePythonsStructs) {
  // Each argument is written in the width of its type. Strings go without a terminating zero, and
  // of the five bytes in arr the three assigned ones are written.
  ASSERT_EQ(Run("var\nint h, n, i, ab;\nfloat f;\nbyte b;\nword w;\ndword d;\nbyte arr[5];\nendvar\n"
                "h = file.create(\"memory_card/w.bin\", 1000)\ni = -123456\nf = 2.5\nb = 200\nw = 65000\n"
                "d = 0xDEADBEEF\narr[0] = 1\narr[1] = 2\narr[2] = 3\nn = file.write(h, i, f, \"AB\", b, w, d, arr)\n"
                "file.close(h)\nh = file.create(\"memory_card/ab.bin\", 100)\nab = file.write(h, \"AB\", 1)\n"
                "file.close(h)\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  EXPECT_EQ(Global("n"), 4 + 4 + 2 + 1 + 2 + 4 + 3);
  // The literal 1 is an int, so "AB" and 1 make 2 + 4 = 6 bytes.
  EXPECT_EQ(Global("ab"), 6);
  const std::vector<std::string> unpacked =
      PythonScriptLines("tests/script/file_texts.py", ("unpack " + Card("w.bin")).c_str());
  ASSERT_EQ(unpacked.size(), 1u);
  // The dword has to come back unsigned: 0xDEADBEEF is 3735928559.
  EXPECT_EQ(unpacked[0], "20 -123456 2.500 AB 200 65000 3735928559 010203");
  EXPECT_EQ(Slurp(Card("ab.bin")), std::string("AB\x01\x00\x00\x00", 6));
}

TEST_F(ScriptFileTest, FormattedReaderSeekAndHandles) {
  Put("nums.txt", "12,345");
  Put("bin.dat", std::string("\x2A\x00\x00\x00\x07XYZ", 8));
  // With delimiters, read() parses "12", "," and "345" and returns the 6 bytes consumed. When ";"
  // is not found it returns 0. The second file is opened without O_TEXT, so each target takes as
  // many raw bytes as its type holds.
  ASSERT_EQ(Run("var\nint h, x, y, r, missing, pos, at, cur, end1, end2, size, x2, r1, r2, r3, same;\nbyte b1, b2;\n"
                "string s, name;\nendvar\n"
                "h = file.open(\"memory_card/nums.txt\", O_TEXT)\nr = file.read(h, x, \",\", y)\n"
                "file.seek(h, 0, SEEK_SET)\nmissing = file.read(h, x, \";\", y)\npos = file.seek(h, 0, SEEK_CUR)\n"
                "at = file.seek(h, 3, SEEK_SET)\ncur = file.seek(h, 1, SEEK_CUR)\nend1 = file.eof(h)\n"
                "file.seek(h, 99, SEEK_SET)\nend2 = file.eof(h)\nname = file.name(h)\nsize = file.size(h)\n"
                "file.close(h)\nh = file.open(\"memory_card/bin.dat\", 0)\nr1 = file.read(h, x2)\nr2 = file.read(h, b1)\n"
                "r3 = file.read(h, s)\nfile.seek(h, 0, SEEK_SET)\nsame = file.read(h, b2, x)\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  EXPECT_EQ(Global("r"), 6);
  EXPECT_EQ(Global("missing"), 0);
  EXPECT_EQ(Global("pos"), 0) << "a read that failed leaves the position";
  EXPECT_EQ(Global("at"), 3);
  // A relative seek counts from the current position: 3 + 1.
  EXPECT_EQ(Global("cur"), 4);
  EXPECT_EQ(Global("end1"), 0) << "the last byte is still to read";
  // Position 99 lies beyond the six bytes and counts as the end of the file.
  EXPECT_EQ(Global("end2"), 1);
  EXPECT_EQ(Global("size"), 6);
  EXPECT_EQ(Text("name"), "memory_card/nums.txt");
  // binary: an int, a byte and the rest as a string
  EXPECT_EQ(Global("x2"), 42);
  EXPECT_EQ(Global("r1"), 4);
  EXPECT_EQ(Global("b1"), 7);
  EXPECT_EQ(Global("r2"), 1);
  EXPECT_EQ(Global("r3"), 3);
  EXPECT_EQ(Text("s"), "XYZ");
  // Two targets without a delimiter between them read the same bytes.
  EXPECT_EQ(Global("b2"), 42);
  EXPECT_EQ(Global("x"), 42);
  // The byte takes one and the int four of the same bytes, and the longer of the two is the
  // result, not the sum.
  EXPECT_EQ(Global("same"), 4);

  // A fifth open finds no slot; handles outside 1..4 are refused.
  Put("one.txt", "1");
  ASSERT_EQ(Run("var\nint a, b, c, d, e;\nendvar\na = file.open(\"memory_card/one.txt\", 0)\n"
                "b = file.open(\"memory_card/one.txt\", 0)\nc = file.open(\"memory_card/one.txt\", 0)\n"
                "d = file.open(\"memory_card/one.txt\", 0)\ne = file.open(\"memory_card/one.txt\", 0)\nend_script\n"),
            0);
  // The script before left its handle open, yet the first open gets 1 again: a new run starts with
  // all four slots free.
  EXPECT_EQ(Global("a"), 1);
  EXPECT_EQ(Global("d"), 4);
  EXPECT_EQ(Global("e"), 0);
  struct {
    const char* source;
    int error;
  } errors[] = {
      {"file.close(5)\nend_script\n", IE_ILLEGAL_HANDLE},
      {"var\nint a;\nendvar\na = file.eof(0)\nend_script\n", IE_ILLEGAL_HANDLE},
      {"var\nint a;\nendvar\na = file.write(9, 1)\nend_script\n", IE_TYPE_CONFLICT},
      {"var\nint a;\nendvar\na = file.seek(1, \"x\", 0)\nend_script\n", IE_TYPE_CONFLICT},
      {"var\nint a;\nendvar\na = file.seek_line(1, 2)\nend_script\n", IE_NOT_IMPLEMENTED},
      {"var\nint a;\nendvar\na = file.open(5, 0)\nend_script\n", IE_TYPE_CONFLICT},
  };
  // These fail while the script runs. The argument types are checked before the handle in write,
  // so handle 9 with an int text gives a type conflict.
  for (const auto& e : errors) EXPECT_EQ(Run(e.source), e.error) << e.source;
  struct {
    const char* source;
    int error;
  } compileErrors[] = {
      {"file.eof := 1\n", IE_NOT_LVALUE},
      {"var\nint a;\nendvar\na = file.close(1)\n", IE_MISSING_OPERAND},
      {"file.nosuchmember(1)\n", IE_UNKNOWN_COMPONENT},
  };
  // These fail before anything runs: a function cannot be assigned to, close() yields no value to
  // use in an expression, and the member is unknown.
  for (const auto& e : compileErrors) EXPECT_EQ(CompileError(e.source), e.error) << e.source;
}

TEST_F(ScriptFileTest, NamesStayInsideTheVolumes) {
  Put("inside.txt", "x");
  const std::string outside = dir_ / "outside.txt";
  // The file really exists outside the volumes, so a refusal cannot be mistaken for a file that
  // was not found.
  std::ofstream(outside) << "secret";
  ASSERT_EQ(Run("var\nint a, b, c, d, e, f, g;\nendvar\na = file.open(\"../outside.txt\", 0)\n"
                "b = file.open(\"memory_card/../../outside.txt\", 0)\nc = file.open(\"/etc/passwd\", 0)\n"
                "d = file.create(\"memory_card/../evil.txt\", 10)\ne = directory.open(\"../*.*\", 0)\n"
                "f = file.open(\"C:inside.txt\", 0)\ng = file.open(\"/memory_card/inside.txt\", 0)\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  // A refused name gives a negative result, unlike the 0 returned when no slot is free.
  for (const char* refused : {"a", "b", "c", "d", "e", "f"}) EXPECT_LT(Global(refused), 0) << refused;
  EXPECT_EQ(Global("g"), 1) << "a volume's own absolute path is fine";
  struct stat st;
  // From the card folder, ".." is the test directory itself, so that is where the file would have
  // appeared.
  EXPECT_NE(::stat((dir_ / "evil.txt").c_str(), &st), 0);
}

TEST_F(ScriptFileTest, ListingsAgreeWithOsStat) {
  Put("alpha.txt", "12345");
  Put("beta.bin", std::string(300, 'b'));
  Put("gamma", "");
  // The list goes to the other volume so that it does not show up in the listing. Each record is
  // the name, a zero byte and nine numbers. Reading from directory handle 4, which was not opened,
  // gives 0 and no error.
  ASSERT_EQ(Run("var\nint h, o, n, bad;\ntDirEntry e;\nstring s;\nbyte z;\nendvar\n"
                "h = directory.open(\"memory_card/*.*\", 0)\no = file.create(\"audio_flash/list.bin\", 10000)\n"
                "z = 0\nwhile directory.read(h, e)\ns = e.name\n"
                "file.write(o, s, z, e.attributes, e.size, e.year, e.month, e.mday, e.hour, e.min, e.sec, e.index)\n"
                "n = n + 1\nendwhile\ndirectory.close(h)\nfile.close(o)\nbad = directory.read(4, e)\nend_script\n"),
            0)
      << Script_HostContext()->errorText;
  EXPECT_EQ(Global("bad"), 0);
  const std::string list = Slurp(dir_ / "audio/list.bin");
  std::map<std::string, std::vector<int32_t>> listed;
  size_t at = 0;
  int index = 0;
  while (at < list.size()) {
    const size_t end = list.find('\0', at);
    ASSERT_NE(end, std::string::npos);
    const std::string name = list.substr(at, end - at);
    std::vector<int32_t> fields(9);
    // Nine fields of four bytes make 36. The length is checked before copying, and memcpy is used
    // because the fields follow a name of any length and may be unaligned.
    ASSERT_LE(end + 1 + 36, list.size());
    std::memcpy(fields.data(), list.data() + end + 1, 36);
    EXPECT_EQ(fields[8], index++) << "index numbers the entries";
    // Stored by name, since the order of the listing need not be the order in which Python reports
    // the files.
    listed[name] = fields;
    at = end + 1 + 36;
  }
  EXPECT_EQ(Global("n"), index);
  const std::vector<std::string> stats =
      PythonScriptLines("tests/script/file_texts.py", ("stat " + (dir_ / "card")).c_str());
  // Exactly the three files created above; a failed Python run would otherwise leave nothing to
  // compare.
  ASSERT_EQ(stats.size(), 3u);
  for (const std::string& line : stats) {
    std::istringstream in(line);
    std::string name;
    int32_t size, year, month, day, hour, minute, second;
    in >> name >> size >> year >> month >> day >> hour >> minute >> second;
    ASSERT_TRUE(listed.count(name)) << name;
    const std::vector<int32_t>& f = listed[name];
    // Field 0 holds the attributes, which os.stat has no direct match for, so the comparison
    // starts with the size.
    EXPECT_EQ(f[1], size) << name;
    EXPECT_EQ(f[2], year) << name;
    EXPECT_EQ(f[3], month) << name;
    EXPECT_EQ(f[4], day) << name;
    EXPECT_EQ(f[5], hour) << name;
    EXPECT_EQ(f[6], minute) << name;
    EXPECT_EQ(f[7], second) << name;
  }
}

}  // namespace
