// Include expansion: "#include" lines copy a file of the include folder into
// the source text between a begin and an end marker line.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "base/code_pages.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_errors.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_tokens.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "platform/regular_file.h"

namespace {
int LineOfCursor(const ScriptHost* c) { return c->context ? c->context->currentLine : 0; }

// Path of an include name, confined to the include folder: empty when the name
// would leave it, a link in it points elsewhere or the file is missing.
std::string ResolveInclude(const char* name, std::string* shown) {
  char full[PATH_MAX];
  if (!JoinConfinedPath(full, sizeof full, ToolDirs.ScriptIncludes, name)) {
    *shown = name;
    return {};
  }
  *shown = full;
  char folder[PATH_MAX], root[PATH_MAX], file[PATH_MAX];
  JoinConfinedPath(folder, sizeof folder, ToolDirs.ScriptIncludes, ".");  // the folder itself
  if (!realpath(folder, root) || !realpath(full, file)) return {};
  std::string r = root, f = file;
  if (r.back() != '/') r += '/';
  if (f.compare(0, r.size(), r) != 0) return {};
  struct stat st;
  if (stat(file, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return f;
}

// Converts valid UTF-8 sequences to their Windows-1252 byte in place; the new length.
int32_t ToWindows1252(char* text, int32_t n, int32_t* lineEnds) {
  int32_t w = 0;
  *lineEnds = 0;
  for (int32_t r = 0; r < n;) {
    uint8_t b = uint8_t(text[r]);
    if (b == '\n') ++*lineEnds;
    int len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 1;
    if (b < 0x80 || len == 1 || r + len > n) {
      text[w++] = text[r++];
      continue;
    }
    bool valid = true;
    for (int k = 1; k < len; ++k) valid = valid && (uint8_t(text[r + k]) & 0xC0) == 0x80;
    if (!valid) {
      text[w++] = text[r++];
      continue;
    }
    char one[8];
    uint32_t cp = 0;
    int used = 0;
    DecodeText(text + r, ENC_UTF8, &cp, &used, 1);
    if (EncodeText(&cp, 1, ENC_CP1252, one, sizeof one) >= 1) text[w++] = one[0];
    r += len;
  }
  return w;
}

}  // namespace

void Script_FormatIncludeMarker(const char* name, int begin, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  std::snprintf(buffer, size_t(size), "##%s_include \"%s\"", begin ? "begin" : "end", name ? name : "");
}

int Script_RemoveIncludeBlock(ScriptHost* c, int remove, const char* name, uint32_t lineFlags) {
  ScriptContext* ctx = c->context;
  char begin[300], end[300];
  Script_FormatIncludeMarker(name, 1, begin, sizeof begin);
  Script_FormatIncludeMarker(name, 0, end, sizeof end);
  char* p = const_cast<char*>(c->source);
  if (std::strncmp(p, begin, std::strlen(begin)) != 0) {
    if (remove) LogPrintf(MSG_LEVEL_WARNING, "Script: No matching ##begin_include in line %d", LineOfCursor(c));
    return 0;
  }
  // walk the block's lines up to and including the end marker line
  int lines = 0;
  char* q = p;
  for (;;) {
    bool isEnd = std::strncmp(q, end, std::strlen(end)) == 0;
    char* nl = std::strchr(q, '\n');
    ++lines;
    if (isEnd || !nl) {
      q = nl ? nl + 1 : q + std::strlen(q);
      break;
    }
    q = nl + 1;
  }
  if (!remove) {
    ScriptLineInfo* table = Script_LineTable();
    for (int i = 0; i < lines; ++i) {
      int l = LineOfCursor(c) + i;
      if (l >= 0 && l < SCRIPT_MAX_LINES) table[l].flags |= lineFlags;
    }
    return lines;
  }
  int32_t cut = int32_t(q - p);
  std::memmove(p, q, std::strlen(q) + 1);
  ctx->sourceLength -= cut;
  return lines;
}

// Inserts the block for the file at the cursor; its line count, 0 when it does not fit.
static int LoadIncludeFile(ScriptHost* c, const char* name, std::FILE* file, const struct stat& st) {
  ScriptContext* ctx = c->context;
  char* src = const_cast<char*>(ctx->sourceText);
  char* at = const_cast<char*>(c->source);
  if (at < src || at > src + ctx->sourceLength) {
    LogPrintf(MSG_LEVEL_FAILURE, "Script: Illegal pointer in 'LoadIncludeFile', line %d", LineOfCursor(c));
    return 0;
  }
  char marker[300], beginLine[400], endLines[320];
  Script_FormatIncludeMarker(name, 1, marker, sizeof marker);
  std::tm tmv{};
  time_t t = st.st_mtime;
  localtime_r(&t, &tmv);
  std::snprintf(beginLine, sizeof beginLine, "%s date=%04d-%02d-%02d_%02d:%02d:%02d // DO NOT EDIT THIS PART !\r\n",
                marker, tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min,
                tmv.tm_sec & ~1);
  char endMarker[300];
  Script_FormatIncludeMarker(name, 0, endMarker, sizeof endMarker);
  std::snprintf(endLines, sizeof endLines, "\r\n%s\r\n", endMarker);
  int32_t nb = int32_t(std::strlen(beginLine)), ne = int32_t(std::strlen(endLines));
  int64_t fileSize = st.st_size;
  int64_t gap = nb + fileSize + ne;
  if (ctx->sourceLength + gap > SCRIPT_SOURCE_SIZE - 1000) {
    LogPrintf(MSG_LEVEL_FAILURE, "Script: Not enough space to include '%s' in line %d", name, LineOfCursor(c));
    return 0;
  }
  int32_t tail = int32_t(src + ctx->sourceLength - at);
  std::memmove(at + gap, at, size_t(tail) + 1);
  ctx->sourceLength += int32_t(gap);
  std::memset(at, ' ', size_t(gap));
  std::memcpy(at, beginLine, size_t(nb));
  int32_t got = int32_t(std::fread(at + nb, 1, size_t(fileSize), file));
  int32_t lineEnds = 0;
  int32_t used = ToWindows1252(at + nb, got, &lineEnds);
  std::memset(at + nb + used, ' ', size_t(gap - nb - used));
  std::memcpy(at + gap - ne, endLines, size_t(ne));
  return 3 + lineEnds;
}

int Script_ExpandInclude(ScriptHost* c) {
  ScriptContext* ctx = c->context;
  Script_SkipBlanksInLine(c);
  if (*c->source != '"') return IE_NAME_EXPECTED;
  const char* p = c->source + 1;
  char name[256];
  int n = 0;
  while (*p && *p != '"' && *p != '\r' && *p != '\n') {
    if (n >= 255) return IE_NAME_EXPECTED;
    name[n++] = *p++;
  }
  name[n] = 0;
  if (*p != '"' || n == 0) return IE_NAME_EXPECTED;
  c->source = p + 1;
  if (ctx->compilePass != 0) return 0;
  int includeLine = ctx->currentLine;
  // move to the start of the next line (a last line gets its line end)
  char* nl = std::strchr(const_cast<char*>(c->source), '\n');
  if (!nl) {
    char* endText = const_cast<char*>(ctx->sourceText) + ctx->sourceLength;
    if (ctx->sourceLength + 2 >= SCRIPT_SOURCE_SIZE) return 0;
    endText[0] = '\n';
    endText[1] = 0;
    ++ctx->sourceLength;
    nl = endText;
  }
  c->source = nl + 1;
  ++ctx->currentLine;
  std::string shown;
  std::string path = ResolveInclude(name, &shown);
  std::FILE* f = path.empty() ? nullptr : OpenRegularFileStream(path.c_str());
  struct stat st{};
  if (!f || fstat(fileno(f), &st) != 0) {
    if (f) std::fclose(f);
    LogPrintf(MSG_LEVEL_WARNING, "Script: Missing include \"%s\" in line %d", shown.c_str(), includeLine);
    ScriptLineInfo& e = Script_LineTable()[includeLine < SCRIPT_MAX_LINES ? includeLine : 0];
    if (!e.errorCode) e.errorCode = IE_INCLUDE_NOT_FOUND;
    Script_RemoveIncludeBlock(c, 0, name, 0x18);
    return 0;
  }
  int removed = Script_RemoveIncludeBlock(c, 1, name, 0);
  if (removed > 0) Script_DeleteLines(ctx->currentLine, removed);
  int added = LoadIncludeFile(c, name, f, st);
  if (added > 0) Script_InsertLines(ctx->currentLine, added, 8);
  std::fclose(f);
  return 0;
}
