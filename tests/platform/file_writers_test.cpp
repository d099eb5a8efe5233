// Every file the tool writes over goes through the one atomic-write helper
// (platform/atomic_file.h, or BFILE_Create with BFILE_CREATE_REPLACE): the
// sources are searched for other ways of opening a file for writing, and each
// one found must be on the list below with the reason it may stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// One way of opening a file for writing. A line counts when it holds a keyword, matches the
// pattern and does not match notIf.
struct Writer {
  const char* name;
  // A plain text search that spares most lines the much slower regex. Each text the pattern can
  // match must contain one of these words, or the pattern is never tried: "QIODevice" also covers
  // QIODeviceBase.
  const char* keywords;  // only lines holding one of them ('|' between) are searched
  std::regex pattern;
  bool inLiterals;  // matched before string literals are blanked (fopen's mode)
  const char* notIf;  // a line matching this is no writer (a declaration), or null
};

// Static, so the expressions are compiled once and not for each line searched. The fopen pattern
// looks for w, a or + within the mode, so "r+b" matches and "rb" does not. The BFILE_Create
// pattern looks ahead as far as the next semicolon and matches only if the replace flag is absent.
const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"fopen for writing", "fopen", std::regex(R"(\bfopen\s*\([^;]*,\s*"[^"]*[wa+][^"]*"\s*\))"), true, nullptr},
      {"freopen", "freopen", std::regex(R"(\bfreopen\s*\()"), false, nullptr},
      {"creat", "creat", std::regex(R"(\bcreat\s*\()"), false, nullptr},
      {"ofstream", "fstream", std::regex(R"(\b(std::)?w?o?fstream\b)"), false, R"(^\s*#\s*include)"},
      {"Qt write mode", "QFile|QIODevice", std::regex(R"(\b(QFile|QIODevice|QIODeviceBase)::(WriteOnly|ReadWrite|Append|Truncate)\b)"),
       false, nullptr},
      {"QSaveFile", "QSaveFile", std::regex(R"(\bQSaveFile\b)"), false, nullptr},
      {"open for writing", "O_", std::regex(R"(\bO_(TRUNC|WRONLY|RDWR|APPEND)\b)"), false, nullptr},
      {"BFILE_Create without replacing", "BFILE_Create", std::regex(R"(\bBFILE_Create\s*\((?![^;]*BFILE_CREATE_REPLACE))"),
       false, R"(\bint\s+BFILE_Create\s*\()"},
  };
  return writers;
}

// The writers a line of code holds.
std::vector<const Writer*> WritersIn(const std::string& withLiterals, const std::string& bare) {
  std::vector<const Writer*> found;
  for (const Writer& w : Writers()) {
    const std::string& line = w.inLiterals ? withLiterals : bare;
    bool holds = false;
    // Walks the '|' list: for "QFile|QIODevice" the first round tries QFile and steps past the
    // bar, the second finds no bar, tries QIODevice and lands on the terminating zero, which ends
    // the loop.
    for (const char* k = w.keywords; *k && !holds;) {
      const char* bar = std::strchr(k, '|');
      const std::string keyword = bar ? std::string(k, bar) : std::string(k);
      holds = line.find(keyword) != std::string::npos;
      k = bar ? bar + 1 : k + keyword.size();
    }
    if (!holds || !std::regex_search(line, w.pattern)) continue;
    if (w.notIf && std::regex_search(line, std::regex(w.notIf))) continue;
    found.push_back(&w);
  }
  return found;
}

// Excuses one kind of writer in one file, however often it occurs there; another kind in the same
// file still fails. The reason is for readers, no check uses it.
struct Allowed {
  const char* file;  // below src/
  const char* writer;
  const char* reason;
};

// The writer texts must equal the names in Writers() exactly, and the paths use forward slashes.
const Allowed kAllowed[] = {
    {"platform/atomic_file.cpp", "open for writing", "the helper's own temporary file"},
    {"platform/single_instance.cpp", "open for writing", "the single-instance lock file: locked, never written"},
    {"platform/serial_port.cpp", "open for writing", "a serial device node"},
    {"base/buffered_file.cpp", "open for writing",
     "the terminal's open flags of a file on its PC-folder volumes (a script's update or append edits the file in "
     "place, as on the terminal); BFILE_Create's replace mode is the helper"},
    {"devices/audio_backends.cpp", "fopen for writing",
     "the WAV sound back-end streams the played samples into its own output file as they are played"},
    {"windows/scr_shot_form.cpp", "Qt write mode", "a QBuffer in memory; the file is written by AtomicFile_Replace"},
};

// The text with comments and, unless asked, string literals blanked.
std::string Code(const std::string& text, bool keepLiterals) {
  // Characters are overwritten and never removed, and line ends in comments stay. Both variants of
  // a text thus keep the same length and offsets, which lets the test cut a line out of each with
  // one pair of positions.
  std::string out = text;
  enum { kCode, kLine, kBlock, kString, kChar } state = kCode;
  for (size_t i = 0; i < out.size(); ++i) {
    // The zero at the end of the text keeps the two-character comparisons from matching past the
    // last character.
    const char c = out[i], next = i + 1 < out.size() ? out[i + 1] : 0;
    switch (state) {
      case kCode:
        // Only the first slash is blanked here; the second goes in the next round, as part of the
        // comment.
        if (c == '/' && next == '/') state = kLine, out[i] = ' ';
        else if (c == '/' && next == '*') state = kBlock, out[i] = out[i + 1] = ' ', ++i;
        else if (c == '"') state = kString;
        else if (c == '\'') state = kChar;
        break;
      case kLine:
        if (c == '\n') state = kCode;
        else out[i] = ' ';
        break;
      case kBlock:
        if (c == '*' && next == '/') state = kCode, out[i] = out[i + 1] = ' ', ++i;
        else if (c != '\n') out[i] = ' ';
        break;
      case kString:
      case kChar:
        if (c == '\\') {
          if (!keepLiterals) out[i] = out[i + 1] = ' ';
          // Skips the escaped character in both modes, so the \" in "a\"b" does not end the
          // literal early.
          ++i;
        } else if (c == (state == kString ? '"' : '\'')) {
          // The quotes themselves are kept, so a blanked literal still shows as a pair of quotes.
          state = kCode;
        } else if (!keepLiterals && c != '\n') {
          out[i] = ' ';
        }
        break;
    }
  }
  return out;
}

TEST(FileWriters, EveryWriterOfAFileUsesTheAtomicHelperOrIsAllowed) {
  const std::filesystem::path src = std::filesystem::path(XUT_SOURCE_DIR) / "src";
  // Collects "file|writer" for each entry that excused something; entries missing from it at the
  // end are stale.
  std::set<std::string> used;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    ++files;
    // generic_string() gives forward slashes on any platform, as kAllowed spells its paths.
    const std::string rel = std::filesystem::relative(entry.path(), src).generic_string();
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const std::string withLiterals = Code(text, true), bare = Code(text, false);
    size_t start = 0;
    for (size_t line = 1; start < bare.size(); ++line) {
      size_t end = bare.find('\n', start);
      // A last line without a line end runs to the end of the text; start then passes the size and
      // the loop stops.
      if (end == std::string::npos) end = bare.size();
      for (const Writer* w : WritersIn(withLiterals.substr(start, end - start), bare.substr(start, end - start))) {
        bool allowed = false;
        for (const Allowed& a : kAllowed)
          if (rel == a.file && std::string(w->name) == a.writer) allowed = true, used.insert(rel + "|" + a.writer);
        // EXPECT and not ASSERT, so one run lists all offending lines.
        EXPECT_TRUE(allowed) << "src/" << rel << ":" << line << ": " << w->name
                             << ": write over a file with platform/atomic_file.h, or add it to kAllowed with a reason";
      }
      start = end + 1;
    }
  }
  // A walk over the wrong folder would find no writers to complain about, so a minimum number of
  // files is demanded.
  EXPECT_GT(files, 100) << "no sources under " << src;
  // An entry whose writer has gone is taken off the list.
  for (const Allowed& a : kAllowed)
    EXPECT_TRUE(used.count(std::string(a.file) + "|" + a.writer)) << "src/" << a.file << " no longer has its "
                                                                  << a.writer << ": remove it from kAllowed";
}

// The search itself: each kind of writer is found, comments and the helper's
// own call are not.
TEST(FileWriters, TheSearchFindsEachKindOfWriter) {
  const struct {
    const char* code;
    bool found;
  } cases[] = {
      {R"(FILE* f = std::fopen(path, "wb");)", true},
      {R"(FILE* f = fopen(name.c_str(), "a");)", true},
      {R"(FILE* f = std::fopen(path, "r+b");)", true},
      {R"(FILE* f = std::fopen(path, "rb");)", false},
      {R"(std::ofstream out(path);)", true},
      {R"(#include <fstream>)", false},
      {R"(std::ifstream in(path);)", false},
      {R"(std::fstream io(path, std::ios::in | std::ios::out);)", true},
      {R"(file.open(QIODevice::WriteOnly | QIODevice::Truncate);)", true},
      {R"(file.open(QFile::ReadWrite);)", true},
      {R"(file.open(QIODevice::ReadOnly);)", false},
      {R"(int fd = ::open(p, O_WRONLY | O_CREAT | O_TRUNC, 0644);)", true},
      {R"(int fd = ::open(p, O_RDONLY);)", false},
      {R"(BFILE_Create(&f, path, BFILE_CREATE_SHARED);)", true},
      {R"(BFILE_Create(&f, path, BFILE_CREATE_SHARED | BFILE_CREATE_REPLACE);)", false},
      {R"(int BFILE_Create(BufferedFile* file, const char* path, int32_t mode);)", false},
      {R"(// std::ofstream was used here once)", false},
      {R"(const char* names = "O_TRUNC O_WRONLY";)", false},
      {R"(AtomicFile_Replace(path, text.data(), text.size(), 0644, nullptr);)", false},
  };
  // Each sample passes through Code() as a source file does, so comment and literal handling is
  // tested along with the patterns. Only whether something was found is compared, not which
  // writer.
  for (const auto& c : cases) EXPECT_EQ(!WritersIn(Code(c.code, true), Code(c.code, false)).empty(), c.found) << c.code;
}

}  // namespace
