/*
 * Reads and writes text files that hold one display page, and adapts such pages to the target
 * display. LoadPageFromFile cuts the bytes into lines and passes them to ParsePageInfoLine or
 * ParseGalleryFileLine, which fill working_page through the record readers. Those readers take
 * their input from the shared cursor Intp->ScanPtr, so it must be set before each call.
 * WritePageGalleryFile goes the other way on a copy of the page, and RenderPageIntoLcd puts a page
 * into the global display_page for the time of drawing.
 */
#include "project/page_gallery.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "display/disp_button.h"
#include "display/disp_colors.h"
#include "display/disp_line.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "base/buffered_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/appl_file.h"
#include "project/file_password.h"
#include "project/record_codec.h"
#include "runtime/interp/interp_link.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "base/tool_settings.h"

namespace {

// Longest line that is kept; LoadPageFromFile drops further characters up to the line end.
constexpr int kLineMax = 3200;
// Letter of the record being read, kept between lines so that a line starting with a blank or "$"
// continues it. A backslash marks the inside of a script block. LoadPageFromFile resets it, or a
// script left open by one file would swallow the next.
char gallery_letter = 0;
// Holds just the page read last, because each page record clears it first.
DisplayPage working_page;

int CommandsPerPage() {
  int n = terminal_constants.max_commands_per_page;
  return n < 0 ? 0 : n > MAX_COMMANDS_PER_PAGE ? MAX_COMMANDS_PER_PAGE : n;
}

// A quoted text for a "pi.descr" line: quotes escaped, control characters as "#",
// at most 200 characters of output.
void QuoteText(const char* text, char* out, int outSize) {
  // With outSize 204 the limit is 200: the last plain character can go to index 198, the closing
  // quote to 199 and the terminator to 200.
  int n = 0;
  int limit = outSize - 1 < 200 ? outSize - 1 : 200;
  if (n < limit) out[n++] = '"';
  for (; *text && n < limit - 1; text++) {
    uint8_t c = uint8_t(*text);
    if (c == '"' || c == '\\') {
      // An escape needs two places besides the closing quote. At n = 198 of 200 it would push that
      // quote out, so the text ends before the pair instead of splitting it.
      if (n >= limit - 2) break;
      out[n++] = '\\';
    }
    // LoadPageFromFile drops control characters and takes a byte below 10 for a binary file, so
    // they must not reach the output.
    out[n++] = c < 32 ? '#' : char(c);
  }
  if (n < limit) out[n++] = '"';
  out[n] = 0;
}

// Replaces the first occurrence of what in text (size bytes) by with.
void ReplaceFirst(char* text, int size, const char* what, const char* with) {
  // strstr finds an empty text at the very start, which would put the replacement in front of
  // everything.
  if (!what[0]) return;
  char* at = std::strstr(text, what);
  if (!at) return;
  // The tail is saved first, as the snprintf below writes over the place it comes from.
  char rest[MAX_FORMAT_STRING_LEN + 1];
  StrCopyBounded(rest, at + std::strlen(what), sizeof rest);
  int prefix = int(at - text);
  std::snprintf(at, size_t(size - prefix), "%s%s", with, rest);
}

// The writer puts its record behind the prefix in the same buffer, through the output set by
// REC_SetOutput, so that call must come directly before it.
void WriteRecordLine(BufferedFile* f, char* line, int size, const char* prefix, void (*writer)(const EEP_Command*),
                     const EEP_Command* c) {
  StrCopyBounded(line, prefix, size);
  int n = int(std::strlen(line));
  REC_SetOutput(line + n, size - n);
  writer(c);
  BFILE_Write(f, line, int32_t(std::strlen(line)));
  BFILE_Write(f, "\r\n", 2);
}

void WriteText(BufferedFile* f, const char* text) { BFILE_Write(f, text, int32_t(std::strlen(text))); }

}  // namespace

// Returns 1 when the line was taken. Fields without a line of their own keep their old values, so
// the caller has to preset info.
int ParsePageInfoLine(PageInfo* info, const char* line) {
  if (!info || !line) return 0;
  const char* p = line;
  if (StartsWith(p, "pi.flags")) {
    p += 8;
    if (*p == ' ') p++;
    if (*p == '=') p++;
    ParseDecimal(p, &info->flags);
    return 1;
  }
  if (StartsWith(p, "pi.descr") && p[8] >= '0' && p[8] <= '4') {
    int n = p[8] - '0';
    p += 9;
    if (*p == ' ') p++;
    if (*p == '=') p++;
    // The string parser reads from the shared cursor, which is put back afterwards so that a scan
    // under way in the caller is not disturbed.
    const char* saved = Intp->ScanPtr;
    Intp->ScanPtr = p;
    Scan_ParseStringOrName(info->descr[n], 80);
    Intp->ScanPtr = saved;
    return 1;
  }
  return 0;
}

// Display and command lines fill the page upwards from slot 0, events downwards from the top. All
// three counters belong to the caller and must persist between lines; pageCounter is -1 until the
// first page record.
void ParseGalleryFileLine(char* line, int length, DisplayPage* page, GalleryHeaderRecord* header, int* eventSlot,
                          int* lineSlot, int* pageCounter) {
  // The key comes from an earlier "Encryption=" line, which is itself read as plain text because
  // the key is still 0 then.
  if (header->key && line[0]) DescrambleText(line, line, length + 1, header->key);
  char f = line[0];
  // The script of an application file is text, not records.
  if (gallery_letter == '\\') {
    if (StartsWith(line, "\\___end_script___")) gallery_letter = 0;
    return;
  }
  if (StartsWith(line, "\\___begin_script___")) {
    gallery_letter = '\\';
    header->records++;
    return;
  }
  bool continuation = f == ' ' || f == '$';
  if (!continuation) gallery_letter = f;
  if (!continuation && IsProgramRecordLine(line)) header->records++;
  // On an empty line the cursor stays on the terminator instead of stepping past it.
  Intp->ScanPtr = f ? line + 1 : line;
  bool pageOpen = *pageCounter >= 0;
  switch (gallery_letter) {
    case 'c':
    case 'C': break;
    case 'd':
    case 'D': {
      // The slot advances even when the page is full, so the surplus record and its continuation
      // lines are dropped together and do not spill into the last valid slot.
      if (!continuation) ++*lineSlot;
      if (!pageOpen || *lineSlot < 0 || *lineSlot >= MAX_COMMANDS_PER_PAGE) break;
      EEP_Command* slot = &page->line[*lineSlot].cmd;
      // Done for a new record only; a continuation line adds to what the slot already holds.
      if (!continuation) REC_InitDisplayLine(slot);
      REC_ReadDisplayLine(slot);
      break;
    }
    case 'e':
    case 'E': {
      if (StartsWith(line, "Encryption=")) {
        Intp->ScanPtr = line + 11;
        header->key = Scan_ParseInteger(0);
        break;
      }
      if (!pageOpen) break;
      // If CommandsPerPage() gives 40, the first event goes to slot 39 and the second to 38.
      if (!continuation) --*eventSlot;
      // Events fill from the top and never overwrite the page's lines.
      if (*eventSlot < 0 || *eventSlot >= MAX_COMMANDS_PER_PAGE || *eventSlot <= *lineSlot) break;
      EEP_Command* slot = &page->line[*eventSlot].cmd;
      if (!continuation) REC_InitEventDef(slot);
      REC_ReadEventDef(slot);
      break;
    }
    case 'g':
    case 'G': {
      if (!continuation) ++*lineSlot;
      if (!pageOpen || *lineSlot < 0 || *lineSlot >= MAX_COMMANDS_PER_PAGE) break;
      if (!continuation) std::memset(&page->line[*lineSlot].cmd, 0, sizeof page->line[*lineSlot].cmd);
      REC_ReadCommandLine(&page->line[*lineSlot].cmd);
      break;
    }
    case 'p':
    case 'P': {
      if (StartsWith(line, "Password1=")) {
        Intp->ScanPtr = line + 10;
        Scan_ParseStringOrName(header->password, 40);
        break;
      }
      if (StartsWith(line, "PwdHint1=")) {
        Intp->ScanPtr = line + 9;
        Scan_ParseStringOrName(header->hint, 40);
        break;
      }
      // LoadPageFromFile looks for "pi" before descrambling, so a scrambled info line can arrive
      // here; it must not open a new page.
      if (line[1] == 'i' || continuation) break;
      // A number after the letter is skipped; pages are counted by their order in the file, from
      // 0.
      if (*Intp->ScanPtr >= '0' && *Intp->ScanPtr <= '9') Scan_ParseInteger(0);
      *pageCounter = *pageCounter < 0 ? 0 : *pageCounter + 1;
      std::memset(&page->hdr, 0, sizeof page->hdr);
      for (auto& l : page->line) std::memset(&l, 0, sizeof l);
      *lineSlot = -1;
      *eventSlot = CommandsPerPage();
      REC_ReadPageHeader(&page->hdr, *pageCounter);
      break;
    }
    default: break;
  }
}

// The target is cleared before the file is opened, so it is all zero when the open fails or the
// wanted page does not exist. Three page records leave counter at 2 and return 3.
int LoadPageFromFile(const char* path, int wantedPage, DisplayPage* target, GalleryHeaderRecord* header, PageInfo* info) {
  std::memset(&working_page, 0, sizeof working_page);
  if (target) std::memcpy(target, &working_page, sizeof working_page);
  GalleryHeaderRecord h{};
  int counter = -1, lineSlot = -1, eventSlot = -1;
  // Opened (and zeroed) by each call; static only to keep its buffer off the stack.
  static BufferedFile file;
  if (!BFILE_Open(&file, path, BFILE_O_RDONLY)) {
    if (header) {
      *header = GalleryHeaderRecord{};
      header->error = int32_t(file.last_error);
    }
    return -1;
  }
  gallery_letter = 0;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char line[kLineMax + 1];
  int held = 0;
  // Lives outside the block loop, so a CR at the end of one block and its LF at the start of the
  // next still count as one line end.
  bool afterCr = false;
  uint8_t block[1024];
  int result = 0;
  auto endLine = [&]() {
    line[held] = 0;
    if (line[0] == 'p' && line[1] == 'i') {
      if (info) ParsePageInfoLine(info, line);
    } else {
      ParseGalleryFileLine(line, held, &working_page, &h, &eventSlot, &lineSlot, &counter);
    }
    // Copied after every line, since the end of a page shows only when the next page record
    // arrives. From then on counter differs and the target keeps the finished page.
    if (target && counter == wantedPage && wantedPage >= 0) std::memcpy(target, &working_page, sizeof working_page);
    held = 0;
  };
  for (;;) {
    int32_t n = BFILE_Read(&file, block, sizeof block);
    for (int32_t i = 0; i < n; i++) {
      uint8_t c = block[i];
      // Even a tab (9) counts as binary. The header is not filled on this way out, and the target
      // may already hold part of a page.
      if (c < 10) {
        BFILE_Close(&file);
        return -2;
      }
      // CR, LF and CR LF end a line.
      if (c == '\r' || (c == '\n' && !afterCr)) endLine();
      else if (c >= 32 && held < kLineMax) line[held++] = char(c);
      afterCr = c == '\r';
    }
    // A short or failed read ends the loop. A file of exactly 1024 bytes needs a second read.
    if (n < int32_t(sizeof block)) break;
  }
  // Takes a last line that has no line end.
  if (held > 0) endLine();
  BFILE_Close(&file);
  if (header) *header = h;
  result = counter + 1;
  return result;
}

// Links are renamed in the copy only, so the caller's page stays as it is.
int WritePageGalleryFile(const char* path, const EEP_PageDef* page, const PageInfo* info) {
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static EEP_PageDef copy;
  std::memcpy(&copy, page, sizeof copy);
  // Created (and zeroed) by each call; static only to keep its buffer off the stack.
  static BufferedFile file;
  if (!BFILE_Create(&file, path, BFILE_CREATE_SHARED | BFILE_CREATE_REPLACE)) return -1;
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char line[kLineMax + 8];
  std::time_t now = std::time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  std::snprintf(line, sizeof line, "; File:  %s\r\n", path);
  WriteText(&file, line);
  std::snprintf(line, sizeof line, "; Saved: %04d-%02d-%02d %02d:%02d:%02d\r\n", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  WriteText(&file, line);
  WriteText(&file, "; Info:  page gallery file for xuterian terminal\r\n");
  WriteText(&file, ";        programming tool compiled Jan 22 2020\r\n\r\n");
  if (info) {
    std::snprintf(line, sizeof line, "pi.flags=%d\r\n", info->flags);
    WriteText(&file, line);
    for (int n = 0; n < 5; n++) {
      char quoted[204];
      QuoteText(info->descr[n], quoted, sizeof quoted);
      std::snprintf(line, sizeof line, "pi.descr%d=%s\r\n", n, quoted);
      WriteText(&file, line);
    }
    WriteText(&file, "\r\n");
  }
  StrCopyBounded(line, "p ", sizeof line);
  REC_SetOutput(line + 2, int(sizeof line) - 2);
  REC_WritePageHeader(&copy.hdr);
  WriteText(&file, line);
  WriteText(&file, "\r\n");
  int link = 0;
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; i++) {
    EEP_Command& c = copy.cmd[i];
    if (c.kind == CMD_DISPLAY_LINE) {
      char* vn = c.def.displ.vn;
      // A link is the letter g or c directly followed by a quoted page name.
      if (info && (info->flags & 1) && (vn[0] == 'g' || vn[0] == 'c') && vn[1] == '"') {
        char dest[MAX_PAGE_NAME_LENGTH + 1] = "";
        const char* saved = Intp->ScanPtr;
        Intp->ScanPtr = vn + 1;
        Scan_ParseStringOrName(dest, MAX_PAGE_NAME_LENGTH);
        Intp->ScanPtr = saved;
        if (dest[0] && FindPageSlotByName(dest) >= 0) {
          char rest[MAX_DISPL_EXPR_LENGTH + 1];
          // Skips the letter, both quotes and the name: for g"Main" that is 1 + 2 + 4 = 7
          // characters, and the text becomes g"Menu1" plus the rest.
          StrCopyBounded(rest, vn + 1 + 2 + std::strlen(dest), sizeof rest);
          char letter = vn[0];
          char relinked[MAX_DISPL_EXPR_LENGTH + 24];
          // The number rises with each renamed line, so two links to the same page get different
          // names.
          std::snprintf(relinked, sizeof relinked, "%c\"Menu%d\"%s", letter, ++link, rest);
          StrCopyBounded(vn, relinked, MAX_DISPL_EXPR_LENGTH + 1);
          ReplaceFirst(c.def.displ.fs, MAX_FORMAT_STRING_LEN + 1, dest, "<DestName>");
        }
      }
      WriteRecordLine(&file, line, sizeof line, "d ", REC_WriteDisplayLine, &c);
    } else if (c.kind == CMD_COMMAND_LINE) {
      WriteRecordLine(&file, line, sizeof line, "g ", REC_WriteCommandLine, &c);
    }
  }
  // Events are written from the top slot down, the order in which ParseGalleryFileLine hands out
  // their slots, and after the lines, so that its check against lineSlot sees the final value.
  for (int i = MAX_COMMANDS_PER_PAGE - 1; i >= 0; i--)
    if (copy.cmd[i].kind == CMD_EVENT_DEF) WriteRecordLine(&file, line, sizeof line, "e ", REC_WriteEventDef, &copy.cmd[i]);
  WriteText(&file, "\r\n");
  return BFILE_Close(&file) ? 0 : -1;
}

namespace {
const char* const kStandardGalleries[] = {
    "gallery_qvr",       "gallery_xutalder",  "gallery_xutbirch",  "gallery_128_064_m",
    "gallery_128_160_c", "gallery_160_128_c", "gallery_320_240_m", "gallery_320_240_c",
    "gallery_240_320_m", "gallery_240_320_c", "gallery_480_272_c", "gallery_272_480_c"};
}

int IsStandardGalleryName(const char* name) {
  for (const char* g : kStandardGalleries)
    if (CompareNoCase(name, g) == 0) return 1;
  return 0;
}

// Swaps the last folder name for the gallery that matches the display: "x/gallery_qvr/" becomes
// "x/gallery_320_240_c" for a 320 by 240 display of type 2. The trailing slash is lost.
void SelectGalleryForDisplay(char* folder) {
  int len = StrLenBounded(folder, 511);
  while (len > 0 && (folder[len - 1] == '/' || folder[len - 1] == '\\')) len--;
  int start = len;
  while (start > 0 && folder[start - 1] != '/' && folder[start - 1] != '\\') start--;
  char last[64];
  int n = len - start < 63 ? len - start : 63;
  std::memcpy(last, folder + start, size_t(n));
  last[n] = 0;
  const TerminalConstants& t = terminal_constants;
  // A folder with a name of the user's own is left alone.
  if (!IsStandardGalleryName(last) || t.display_width < 128 || t.display_height < 64 || t.display_type < 1) return;
  char name[64];
  std::snprintf(name, sizeof name, "gallery_%03d_%03d_%c", t.display_width, t.display_height,
                t.display_type < 2 ? 'm' : 'c');
  // A size without a standard gallery, such as 200 by 100, keeps the folder unchanged.
  if (!IsStandardGalleryName(name)) return;
  std::snprintf(folder + start, size_t(512 - start), "%s", name);
}

// A side below 64, on the page or the display, counts as no usable size and gives 0, as do equal
// sizes and a page that forbids scaling.
int PageNeedsRescale(int newWidth, int newHeight, const EEP_PageDef* page) {
  const Page_Header& h = page->hdr;
  if (newWidth < 64 || newHeight < 64 || h.dw < 64 || h.dh < 64) return 0;
  if (newWidth == h.dw && newHeight == h.dh) return 0;
  return (h.fl & PG_DONT_SCALE) ? 0 : 1;
}

// Returns 1 only if the page was changed; it is written back in one piece after all lines are
// scaled.
int RescalePage(int newWidth, int newHeight, EEP_PageDef* page) {
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static EEP_PageDef copy;
  std::memcpy(&copy, page, sizeof copy);
  if (copy.hdr.dw <= 0 || copy.hdr.dh <= 0 || !PageNeedsRescale(newWidth, newHeight, &copy)) return 0;
  // The call passes old width, new height, new width, old height. The header must keep the old
  // size until this loop is done.
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; i++)
    if (copy.cmd[i].kind == CMD_DISPLAY_LINE) DISP_ScaleDisplayLine(&copy.cmd[i], i, copy.hdr.dw, newHeight, newWidth, copy.hdr.dh);
  copy.hdr.dw = int16_t(newWidth);
  copy.hdr.dh = int16_t(newHeight);
  std::memcpy(page, &copy, sizeof copy);
  return 1;
}

// With any set, the font need not be present in the terminal. Otherwise its bit in fonts_s
// decides: font 3 needs bit 2. An unknown or absent font gives 0 and a cell of 8 by 8.
int GetFontCellSize(int font, int any, int* width, int* height) {
  static const struct {
    int font, w, h, bit;
  } kCells[] = {{1, 4, 6, 0},   {2, 6, 8, 1},   {3, 7, 12, 2},  {4, 8, 8, 3},    {5, 8, 16, 4},
                {6, 16, 16, 5}, {7, 16, 32, 6}, {8, 32, 32, 7}, {9, 12, 24, 8}, {19, 12, 16, 9}};
  for (const auto& c : kCells) {
    if (c.font != font) continue;
    if (any || (terminal_constants.fonts_s >> c.bit) & 1) {
      *width = c.w;
      *height = c.h;
      return 1;
    }
    break;
  }
  *width = 8;
  *height = 8;
  return 0;
}

// Only the first "\b" counts; if no "t" follows, the search ends with 0. The offset points behind
// the escape: in "OK\btn" it is 6, in "OK\bt" it is 5. It is not written when nothing is found.
int FindButtonEscape(const char* text, int* offset) {
  for (int i = 0; uint8_t(text[i]) >= 32; i++) {
    if (text[i] == '\\' && text[i + 1] == 'b') {
      if (text[i + 2] != 't') return 0;
      int end = i + 3;
      if (text[end] == 'n') end++;
      if (offset) *offset = end;
      return 1;
    }
  }
  return 0;
}

void InitDefaultDisplayLine(EEP_Command* line) { REC_InitDisplayLine(line); }

void HarmonizePageColours(EEP_PageDef* page) {
  // Settings order: foreground and background by day, by night, button foreground and its two backgrounds.
  const int32_t* set = HarmonizedColours;
  struct {
    uint32_t Foreground_Day, Background_Day, Foreground_Night, Background_Night;
    uint32_t ButtonForeground, ButtonBackground1, ButtonBackground2;
  } h = {uint32_t(set[0]), uint32_t(set[1]), uint32_t(set[2]), uint32_t(set[3]),
         uint32_t(set[4]), uint32_t(set[5]), uint32_t(set[6])};
  Page_Header& hdr = page->hdr;
  // A setting left at the default colour keeps the page's own. The header goes first because the
  // button colours below are compared with its new values.
  if (h.Foreground_Day != DISPLAY_COLOR_DEFAULT) hdr.fc = h.Foreground_Day;
  if (h.Background_Day != DISPLAY_COLOR_DEFAULT) hdr.bc = h.Background_Day;
  if (h.Foreground_Night != DISPLAY_COLOR_DEFAULT) hdr.fn = h.Foreground_Night;
  if (h.Background_Night != DISPLAY_COLOR_DEFAULT) hdr.bn = h.Background_Night;
  for (auto& c : page->cmd) {
    if (c.kind != CMD_DISPLAY_LINE) continue;
    EEP_DisplDef& d = c.def.displ;
    if (FindButtonEscape(d.fs, nullptr)) {
      d.fc = h.ButtonForeground;
      d.bc = h.ButtonBackground1;
      if (d.fc == hdr.fc || d.fc == hdr.fn) d.fc = DISPLAY_COLOR_DEFAULT;
      if (d.bc == hdr.fc || d.bc == hdr.fn) d.bc = DISPLAY_COLOR_DEFAULT;
      d.b2 = h.ButtonBackground2;
    } else {
      d.fc = DISPLAY_COLOR_DEFAULT;
      // Other lines keep their backgrounds only if both are set and differ; otherwise both fall
      // back to the default.
      if (d.bc == DISPLAY_COLOR_DEFAULT || d.b2 == DISPLAY_COLOR_DEFAULT || d.bc == d.b2)
        d.bc = d.b2 = DISPLAY_COLOR_DEFAULT;
    }
  }
}

void RenderPageIntoLcd(const DisplayPage* page) {
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static DisplayPage saved;
  // The drawing routines work on the global display_page, so its contents, the cursor and the
  // drawing state are saved here and put back at the end. An early return in between would leave
  // the preview in their place.
  std::memcpy(&saved, &display_page, sizeof saved);
  const char* savedCursor = Intp->ScanPtr;
  int32_t savedPreview = InterpGeneratingPreview;
  int32_t savedDrawMode = DISP_DrawModeSetting;
  InterpGeneratingPreview = 1;
  // The caller may pass display_page itself, and memcpy must not copy an object onto itself.
  if (page != &display_page) std::memcpy(&display_page, page, sizeof display_page);
  DISP_DrawModeSetting = 0;
  auto pageColours = [] {
    const Page_Header& h = display_page.hdr;
    if (DISP_GetNightMode() == 1) DISP_SetColors(h.fn, h.bn);
    else DISP_SetColors(h.fc, h.bc);
  };
  // A preview only draws: file texts run without outside effects.
  constexpr uint8_t kPreviewFlags = EF_NO_OUTSIDE_EFFECT;
  LCD_SetZoom(1, 1);
  LCD_SetDrawMode(0);
  pageColours();
  // Without background commands the screen is cleared; with them, they alone paint the background.
  // The filling flag is set just while they run.
  if (!display_page.hdr.bf[0]) {
    LCD_ClearScreen();
  } else {
    char filler[sizeof display_page.hdr.bf];
    StrCopyBounded(filler, display_page.hdr.bf, sizeof filler);
    display_page.hdr.fl = int16_t(display_page.hdr.fl | PG_FILLING_BACKGROUND);
    Intp->ScanPtr = filler;
    Interp_RunLinkedCommandLine(kPreviewFlags);
    display_page.hdr.fl = int16_t(display_page.hdr.fl & ~PG_FILLING_BACKGROUND);
  }
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; i++) {
    // Points into the global display_page, so the address stays valid after the old contents are
    // copied back.
    int16_t* box = &display_page.line[i].cmd.def.displ.xp;
    BAR_Init(&DISP_LineBargraphs[i], box);
    BTN_Init(&DISP_LineButtons[i], box);
  }
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; i++) {
    const EEP_Command& c = display_page.line[i].cmd;
    if (c.kind == CMD_DISPLAY_LINE) {
      DISP_DrawPreviewLine(i);
    } else if (c.kind == CMD_COMMAND_LINE) {
      // Earlier commands may have changed the setting, so it is applied anew before each command
      // line.
      LCD_SetDrawMode(uint8_t(DISP_DrawModeSetting));
      char text[MAX_COMMAND_LINE_LEN + 1];
      StrCopyBounded(text, c.def.cmdline.cm, sizeof text);
      Intp->ScanPtr = text;
      Interp_RunLinkedCommandLine(kPreviewFlags);
    }
  }
  // Must run before display_page is restored, as it reads the colours from the previewed page's
  // header.
  pageColours();
  DISP_DrawModeSetting = savedDrawMode;
  std::memcpy(&display_page, &saved, sizeof display_page);
  Intp->ScanPtr = savedCursor;
  InterpGeneratingPreview = savedPreview;
}
