// The application file's line importer, its terminal tokens, file and font
// references, and LoadPages.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "devices/file_system.h"
#include "devices/storage.h"
#include "devices/sys_services.h"
#include "display/disp_bitmaps.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/buffered_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/file_password.h"
#include "project/record_codec.h"
#include "project/script_control.h"
#include "devices/text_menu.h"
#include "model/display_var_state.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "base/msg_log.h"

namespace {

// What one import remembers between lines. ImportProgramLine sees a single line at a time, so the
// open record, page, slot counters and font progress have to live here until FinishProgramImport.
struct ImportState {
  // Letter of the record in progress. A continuation line is dispatched by it, a backslash means
  // the lines are script source, and 0 means that no record is open.
  char letter;
  // -1 until the first page header arrives, and while it is -1 an 'e' record is a global event.
  int page;
  // Set by the first page header without a number and kept until the next reset. From then on,
  // numbers in page headers are ignored.
  int auto_numbering;
  // Highest slot taken by a display or command line of this page. Events, which come down from the
  // top, must stay above it.
  int last_line_slot;
  int line_slot;
  int event_slot;
  int global_events;
  int vars;
  // Next pixel row for CurrentIconPtr, or -1 when no icon is taking rows.
  int icon_row;
  // -1 until the first font record, which is how ImportFont knows that the old user fonts still
  // have to be cleared.
  int font_slot;
  // Bytes announced for the open font. 0 means that data lines are ignored, because no slot was
  // allocated or the font is finished.
  int32_t font_size;
  int32_t font_received;
  int script_seen;
  // Set by the "Encryption=" line. While it is nonzero, ImportProgramLine descrambles each
  // non-empty line before looking at it.
  int32_t key;
  int is_transfer;
  char progress_letter;
};
ImportState im;

// A page read from a file keeps its fill bytes (255) in every line slot no record
// wrote. Each record clears its slot as it starts, so the fill waits until the
// page is complete and goes only to the slots left free.
struct PageFill {
  int page = -1;  // the page whose free slots still wait for it, or -1
  bool written[MAX_COMMANDS_PER_PAGE];
};
PageFill pending_fill;

// Fills the free slots in runs: with slots 0, 1 and 5 written, one memset covers 2 to 4 and
// another 6 to the last. Resetting the page to -1 at the end makes a second call do nothing, so
// both the next page header and the end of the import can call it.
void FillFreeSlots() {
  if (pending_fill.page < 0) return;
  EEP_Command* cmd = eep_pages[pending_fill.page].cmd;
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE;) {
    if (pending_fill.written[i]) {
      ++i;
      continue;
    }
    int end = i;
    while (end < MAX_COMMANDS_PER_PAGE && !pending_fill.written[end]) ++end;
    std::memset(&cmd[i], 255, sizeof(EEP_Command) * size_t(end - i));
    i = end;
  }
  pending_fill.page = -1;
}

// The slot is not checked here; callers have already held it against MAX_COMMANDS_PER_PAGE. It
// must be marked when its record starts, or FillFreeSlots would overwrite the record with 255.
void SlotWritten(int slot) {
  if (pending_fill.page == im.page) pending_fill.written[slot] = true;
}

// The scan position shared with the Scan_ and REC_ readers. It is returned by reference, so
// assigning to Cur() decides where the next reader starts.
const char*& Cur() { return Intp->ScanPtr; }

// With nr_display_pages at 3, pages 0 to 2 are open. Records of a later page are skipped, not
// moved to another one. The count can come from the file's own 't' records, so these have to
// precede the pages they allow.
int PageOpen() {
  int n = general_settings.nr_display_pages;
  if (n > MAX_DISPLAY_PAGES_WOS) n = MAX_DISPLAY_PAGES_WOS;
  return im.page >= 0 && im.page < n;
}

// The limit can be set by a 't' record and is clamped again here, so that slot numbers derived
// from it fit the page's array.
int CommandsPerPage() {
  int n = terminal_constants.max_commands_per_page;
  return n < 0 ? 0 : n > MAX_COMMANDS_PER_PAGE ? MAX_COMMANDS_PER_PAGE : n;
}

// Prints a title when the section changes, not for each record. An 'e' gets its title just before
// the first page, because later events belong to pages.
void Progress(char letter) {
  static const struct {
    char letter;
    const char* text;
  } kTexts[] = {
      {'c', "\r\n Importing Channel Def's."}, {'e', "\r\n Importing Global Events."},
      {'F', "\r\n Importing user-defined font(s).."}, {'i', "\r\n Importing Icon Def's."},
      {'s', "\r\n Importing Text Array."}, {'v', "\r\n Importing Variables."},
      {'a', "\r\n Importing audio- and other file REFERENCES.."}, {'t', "\r\n Importing Terminal Settings."},
  };
  if (letter == im.progress_letter) return;
  im.progress_letter = letter;
  for (const auto& t : kTexts)
    if (t.letter == letter && (letter != 'e' || im.page < 0)) LCD_Printf("%s", t.text);
}

// Returns 1 (go on) without asking when there is no callback or the password was checked before.
// Otherwise the callback's result is passed up through ImportProgramLine, so a 2 from it aborts
// the load. The kinds are 1 for the key, 2 for the password and 3 for its hint.
int CallHeader(ProgramHeaderCallback callback, int32_t loadFlags, int kind, int32_t value, const char* text) {
  if (!callback || (loadFlags & LOAD_PASSWORD_CHECKED)) return 1;
  ProgramHeaderInfo info{kind, value, text};
  return callback(&info);
}

// Compares the whole line, letter included, with its keyword. A line with one of these letters but
// another keyword is accepted and ignored.
int ImportHeaderLine(char f, const char* line, ProgramHeaderCallback callback, int32_t loadFlags) {
  if (f == 'D') {
    if (std::strncmp(line, "DateTime=", 9) == 0) {
      Cur() = line + 9;
      ScanDate d{};
      ScanTime t{};
      if (Scan_ParseDateTime(&d, &t) && im.is_transfer) RTC_SetDateTime();  // the simulated clock keeps the PC time
    } else if (std::strncmp(line, "Description=", 12) == 0) {
      Cur() = line + 12;
      Scan_ParseStringOrName(general_settings.description, 80);
    }
    return 1;
  }
  if (f == 'E') {
    if (std::strncmp(line, "Encryption=", 11) != 0) return 1;
    Cur() = line + 11;
    // Takes effect from the next line, since this one has already passed the descrambling step. A
    // scrambled password line therefore has to come after it.
    im.key = Scan_ParseInteger(0);
    return CallHeader(callback, loadFlags, 1, im.key, nullptr);
  }
  // 'P'
  if (std::strncmp(line, "Password1=", 10) == 0) {
    Cur() = line + 10;
    Scan_ParseStringOrName(general_settings.password, 40);
    return CallHeader(callback, loadFlags, 2, 0, general_settings.password);
  }
  if (std::strncmp(line, "PwdHint1=", 9) == 0) {
    Cur() = line + 9;
    Scan_ParseStringOrName(general_settings.password_hint, 40);
    return CallHeader(callback, loadFlags, 3, 0, general_settings.password_hint);
  }
  return 1;
}

// Channel numbers 0 to 9 and those from 100 on are SDO channels, 100 being channel 0 again. A 12
// is ambiguous: it goes to sdo_chnl[12] if the record has SDO keys, else to pdo_chnl[2]. Numbers
// outside these ranges are ignored.
void ImportChannel() {
  int n = Scan_ParseInteger(0);
  if (n >= 0 && n <= 9) {
    REC_ReadSdoChannel(&sdo_chnl[n]);
  } else if (n >= 100 && n < 100 + MAX_SDO_CLIENT_CHNLS) {
    REC_ReadSdoChannel(&sdo_chnl[n - 100]);
  } else if (n >= 10 && n <= 15) {
    // Older files number SDO channels 10..15 like PDOs; the keys tell them apart
    // (in any order).
    if (REC_IsSdoChannelRecord()) REC_ReadSdoChannel(&sdo_chnl[n]);
    else REC_ReadPdoChannel(&pdo_chnl[n - 10]);
  }
}

void ImportGlobalEvent(bool newRecord) {
  int c = im.global_events;
  if (c >= MAX_GLOBAL_EVENT_DEFS) return;
  // The terminal's own limit is just reported and the event is still stored. The array size
  // checked above is the hard limit, and events beyond it are dropped without a message.
  if (c >= terminal_constants.max_global_events) LogPrintf(MSG_LEVEL_ERROR, "Too many global events in file (%d).", c);
  if (newRecord) REC_InitEventDef(&GlbEvts[c]);
  REC_ReadEventDef(&GlbEvts[c]);
  im.global_events = c + 1;
}

// Events fill a page from its last slot downwards while lines fill it from slot 0 upwards. With
// 100 commands per page the first event goes to slot 99 and the second to 98. A continuation line
// stays on the slot of its record.
void ImportPageEvent(bool newRecord) {
  if (newRecord) im.event_slot--;
  if (!PageOpen() || im.event_slot < 0 || im.event_slot >= MAX_COMMANDS_PER_PAGE) return;
  // Lines and events meet here: if lines reach slot 97 and the next event would also take 97, the
  // event is reported and dropped.
  if (im.event_slot >= CommandsPerPage() || im.event_slot <= im.last_line_slot) {
    LogPrintf(MSG_LEVEL_ERROR, "Error: Too many event definitions on page %d.", im.page);
    // An event never overwrites a display or command line of the page.
    if (im.event_slot <= im.last_line_slot) return;
  }
  EEP_Command& slot = eep_pages[im.page].cmd[im.event_slot];
  // Cleared for a new record alone; a continuation line adds to what the first line has already
  // put into the slot.
  if (newRecord) REC_InitEventDef(&slot), SlotWritten(im.event_slot);
  REC_ReadEventDef(&slot);
}

// Serves display lines and command lines, which share one slot counter and so keep their order
// from the file. The counter moves even when the page is not open, but then nothing is stored.
void ImportLine(bool newRecord, bool display) {
  if (newRecord) im.line_slot++;
  if (!PageOpen() || im.line_slot < 0 || im.line_slot >= MAX_COMMANDS_PER_PAGE) return;
  // Exceeding the terminal's limit is reported, yet the line is kept as long as the page's array
  // has room for it.
  if (im.line_slot >= CommandsPerPage())
    LogPrintf(MSG_LEVEL_ERROR, display ? "Too many display definitions on page %d." : "Too many command lines on page %d.", im.page);
  EEP_Command& slot = eep_pages[im.page].cmd[im.line_slot];
  if (newRecord) SlotWritten(im.line_slot);
  if (display) {
    if (newRecord) REC_InitDisplayLine(&slot);
    REC_ReadDisplayLine(&slot);
  } else {
    // A new command line starts from a clean slot, not from the page's fill bytes.
    if (newRecord) std::memset(&slot, 0, sizeof slot);
    REC_ReadCommandLine(&slot);
  }
  if (im.line_slot > im.last_line_slot) im.last_line_slot = im.line_slot;
}

void ImportPageHeader(const char* afterLetter, int progressFlag) {
  int page;
  if (*afterLetter >= '0' && *afterLetter <= '9') {
    page = Scan_ParseInteger(0);
    // The number was still parsed, to move the scan position past it. Example: the headers "p" and
    // "p7" at the start of a file become pages 0 and 1.
    if (im.auto_numbering) page = im.page + 1;
  } else {
    page = im.page + 1;
    im.auto_numbering = 1;
  }
  if (page < 0) page = 0;
  im.page = page;
  // nr_used_pages ends as the highest page number plus one, whatever order the pages come in, and
  // is capped at the size of the page table.
  int used = page + 1;
  if (used > MAX_DISPLAY_PAGES_WOS) used = MAX_DISPLAY_PAGES_WOS;
  if (nr_used_pages < used) nr_used_pages = used;
  if (progressFlag) {
    if (page == 0) LCD_Printf("\r\n Importing Pages %d", page);
    else LCD_Printf(",%d", page);
  }
  // Completes the previous page, which pending_fill still names although im.page has already moved
  // on. It has to run before pending_fill is set up for the new page.
  FillFreeSlots();
  if (PageOpen()) {
    // The header is read whole; its line slots are filled once the page is complete.
    REC_ReadPageHeader(&eep_pages[page].hdr, page);
    pending_fill.page = page;
    std::memset(pending_fill.written, 0, sizeof pending_fill.written);
  }
  // Both counters start one step outside the page, because a new record moves its counter before
  // using it.
  im.line_slot = -1;
  im.last_line_slot = -1;
  im.event_slot = CommandsPerPage();
}

// A line with a letter opens an icon, and the continuation lines bring its pixel rows. A failed
// allocation returns 2, which ends the whole load.
int ImportIcon(char f, int progressFlag) {
  if (f != ' ' && f != '$') {
    // Closes the previous icon first, so that no row can be taken until the new allocation has
    // succeeded.
    im.icon_row = -1;
    // The icon's number is read merely to step over it; the header is what identifies the icon.
    Scan_ParseInteger(0);
    IconHeader header{};
    REC_ReadIconHeader(&header);
    if (progressFlag) LCD_Printf("\r Icon \"%s\"", header.name);
    int ok = AllocateIcon(&header);
    if (!ok) {
      LogPrintf(MSG_LEVEL_ERROR, "Import-Error: Cannot allocate Icon \"%s\".", header.name);
      if (progressFlag) LCD_Printf(" ERROR (code %c)", 'A');
    } else {
      im.icon_row = 0;
    }
    if (progressFlag) LCD_ClearToEndOfLine();
    return ok ? 1 : 2;
  }
  Cur() = SkipBlanks(Cur(), true);
  IconHeader* icon = CurrentIconPtr;
  // A row needs a second character of '$' after the first one and any blanks. Other continuation
  // lines are accepted without effect.
  if (*Cur() == '$' && im.icon_row >= 0 && icon) {
    REC_ReadIconPixelLine(icon, im.icon_row++);
    // An icon 8 rows high takes rows 0 to 7, then closes. Surplus rows are ignored, and
    // UnfinishedRecord no longer sees an open icon.
    if (im.icon_row >= icon->height) im.icon_row = -1;
  }
  return 1;
}

// An 'F' line such as F ufont3="name" size=1000 opens a slot, and the continuation lines carry its
// bytes in hex. im.font_size is set last, so a line rejected on the way leaves it at 0 and the
// data lines after it are skipped.
void ImportFont(char f, int progressFlag) {
  if (f == 'F') {
    Cur() = SkipBlanks(Cur(), true);
    if (std::strncmp(Cur(), "ufont", 5) != 0 || Cur()[5] < '0' || Cur()[5] > '9') return;
    int n = Cur()[5] - '0';
    Cur() += 6;
    // The first font of a file replaces the whole old set. Clearing again at a later one would
    // lose the fonts just imported.
    if (im.font_slot < 0) STOR_ClearUserFonts();
    else FinishFontImport();
    im.font_slot = n;
    im.font_received = 0;
    im.font_size = 0;
    // Slots above 5 are not imported. The size has been reset to 0 by now, so their data lines are
    // skipped as well.
    if (n > 5 || !SkipSpacesAndExpect(&Cur(), '=')) return;
    char name[9];
    Scan_ParseStringOrName(name, 8);
    if (!SkipSpacesAndMatch(&Cur(), "size=")) return;
    int32_t size = Scan_ParseInteger(0);
    if (size <= 0) return;
    if (progressFlag) LCD_Printf("\r\n  Font #%d: \"%s\" , %ld byte", n + 10, name, long(size));
    if (STOR_AllocFontSlot(n, size, name)) im.font_size = size;
    else LogPrintf(MSG_LEVEL_ERROR, "Import-Error: Cannot allocate FONT \"%s\".", name);
    return;
  }
  if (im.font_slot < 0 || im.font_size <= 0 || im.font_received >= im.font_size) return;
  uint8_t bytes[256];
  int n = REC_ReadHexBytes(bytes, 256);
  int32_t room = im.font_size - im.font_received;
  // Data beyond the announced size is cut off: with 992 of 1000 bytes received, a line of 32 bytes
  // contributes 8.
  if (n > room) n = int(room);
  if (n <= 0) return;
  if (!STOR_WriteFontSlot(im.font_slot, im.font_received, n, bytes)) LogPrintf(MSG_LEVEL_ERROR, "Import-Error: Cannot write FONT data.");
  // Counted even when the write failed, so that the following lines still land at their own
  // offsets.
  im.font_received += n;
  if (im.font_received >= im.font_size) {
    STOR_FinishFontSlot(im.font_slot);
    // Marks the font as done, so FinishFontImport does not finish the same slot twice.
    im.font_size = 0;
  }
}

// inScript is the state before this line, which tells the begin marker from the source that
// follows. The source is taken from line itself and not from the scan position, so that its first
// character and its indentation are kept.
int ImportScriptLine(char* line, int progressFlag, bool inScript) {
  if (!inScript) {
    if (std::strncmp(line, "\\___begin_script___", 19) != 0) return 0;
    im.script_seen = 1;
    if (progressFlag) LCD_Printf("\r\n Importing SCRIPT..");
    STOR_BeginScriptSource();
    im.letter = '\\';
    return 1;
  }
  int n = StrLenBounded(line, PROGRAM_LINE_MAX);
  STOR_AppendScriptSource(line, n);
  // Appended for an empty line too, which keeps the line numbers of the source.
  STOR_AppendScriptSource("\r\n", 2);
  return 1;
}

// Reached by the end marker, or by FinishProgramImport when the marker did not come. The source is
// closed and the old error marks are cleared before the compile, which needs the whole text. The
// letter goes to 0 so that the next line is read as a record again.
void EndScript() {
  STOR_EndScriptSource();
  ClearScriptLineErrors();
  ScriptControl(SC_COMPILE, 0, nullptr, nullptr, 0);
  ScriptSourceReloaded = 1;
  im.letter = 0;
}

}  // namespace

void SetProgramImportIsTransfer(int isTransfer) { im.is_transfer = isTransfer; }

namespace {
// What the file was in the middle of when it ended: a multi-line record whose
// lines did not all come (null when none).
const char* UnfinishedRecord() {
  // These tests have to run before FinishProgramImport, which closes an open script or font and so
  // removes the signs of it.
  if (im.letter == '\\') return "the script";
  if (im.letter == 'F' && im.font_size > 0 && im.font_received < im.font_size) return "a font";
  if (im.icon_row >= 0 && CurrentIconPtr && im.icon_row < CurrentIconPtr->height) return "an icon";
  return nullptr;
}

// One warning for a file that ends in the middle of a line or of a record.
void WarnIfCutOff(const char* path, int lines, const char* lastLine, bool midLine) {
  const char* record = UnfinishedRecord();
  // A file that lacks just its final line feed counts as ending in the middle of a line and is
  // warned about too.
  if (!midLine && !record) return;
  // Header lines may carry a password: those are named by their number only.
  const bool quote = lastLine[0] != 'P' && lastLine[0] != 'E';
  LogPrintf(MSG_LEVEL_WARNING, "Warning: \"%s\" is cut off in the middle of %s; the last line read is line %d%s%.80s%s", path,
            midLine ? "a line" : record, lines, quote ? ": \"" : "", quote ? lastLine : "", quote ? "\"" : "");
}
}  // namespace

namespace {
// The importer's own state; the application's records are the caller's.
void ResetImportState() {
  // The transfer mark is set by the caller, possibly before the import begins, so it survives the
  // reset.
  int transfer = im.is_transfer;
  im = ImportState{};
  // Zero is a valid page, slot, row and font number, so "none" has to be set to -1 after the
  // zeroing above.
  im.page = -1;
  im.last_line_slot = -1;
  im.line_slot = -1;
  im.icon_row = -1;
  im.font_slot = -1;
  im.is_transfer = transfer;
  FontImportErrors = 0;
  pending_fill.page = -1;  // the pages are cleared next
}
}  // namespace

// Call it before the first ImportProgramLine of a transfer. Lines are appended to the tables or
// fill them by number, so leftovers of the old application would mix with the new one. LoadPages
// does the same work in its own order.
int BeginProgramImport() {
  ResetImportState();
  APPL_ClearVariables();
  APPL_ClearPages();
  for (auto& t : text_array) {
    std::memset(&t.line, 255, sizeof t.line);
    t.loaded = 0;
  }
  STOR_ResetTextLineCache();
  STOR_ClearScriptSource();
  ICON_ResetMemory();
  return 0;
}

// Takes one line through these stages: descramble, close the record before it if a new letter
// starts, then dispatch by the letter in progress. It returns 0 for a line that is not a record, 1
// when the line was accepted and 2 to abort.
int ImportProgramLine(char* line, int maxLength, int progressFlag, int32_t loadFlags, ProgramHeaderCallback callback) {
  if (!line) return 0;
  if (maxLength > PROGRAM_LINE_MAX + 1) maxLength = PROGRAM_LINE_MAX + 1;
  // The record letter is scrambled too, so this has to come before the first look at line[0].
  if (im.key && line[0]) DescrambleText(line, line, maxLength, im.key);
  // A record's warning quotes the whole line, record letter included.
  struct WarningLine {
    // The destructor withdraws the pointer on each return path, since the buffer belongs to the
    // caller and is reused for the next line.
    explicit WarningLine(const char* l) { REC_SetWarningLine(l); }
    ~WarningLine() { REC_SetWarningLine(nullptr); }
  } warningLine(line);
  char f = line[0];
  // An empty line keeps the position on its terminator; stepping past it would read beyond the
  // text.
  Cur() = f ? line + 1 : line;
  bool continuation = f == ' ' || f == '$';
  // Sampled before im.letter can change below, or the begin marker would be taken for a line of
  // source.
  bool inScript = im.letter == '\\';
  if (!continuation) {
    if (im.letter == 'F') FinishFontImport();
    // The first line of another kind ends the terminal settings. The limits are clamped at this
    // point because the pages and events that follow are checked against them.
    if (im.letter == 't' && f != 't') {
      ClampTerminalLimits(1);
      STOR_CheckGeneralSettings();
    }
    // Inside the script the letter is left alone, so source text beginning with "p" or "v" is not
    // mistaken for a record. The end marker is the way out.
    if (im.letter == '\\') {
      if (std::strncmp(line, "\\___end_script___", 17) == 0) {
        EndScript();
        return 1;
      }
    } else {
      im.letter = f;
    }
  }
  char letter = im.letter;
  if (letter == 'D' || letter == 'E' || letter == 'P') return ImportHeaderLine(letter, line, callback, loadFlags);
  // Upper and lower case share a title where they are the same record. 'F' and 'f' stay apart, as
  // one carries font data and the other a reference.
  if (progressFlag) Progress(letter == 'C' ? 'c' : letter == 'S' ? 's' : letter == 'V' ? 'v' : letter == 'I' ? 'i' : letter);
  bool newRecord = !continuation;
  switch (letter) {
    // The letter has already been stored, so continuation lines after a ';' line are ignored with
    // it.
    case ';': return 0;
    case 'c':
    case 'C': ImportChannel(); return 1;
    case 'e':
      if (im.page < 0) ImportGlobalEvent(newRecord);
      else ImportPageEvent(newRecord);
      return 1;
    case 'd': ImportLine(newRecord, true); return 1;
    case 'g':
    case 'G': ImportLine(newRecord, false); return 1;
    case 'p':
      if (newRecord) ImportPageHeader(Cur(), progressFlag);
      return 1;
    case 's':
    case 'S': {
      int n = Scan_ParseInteger(0);
      // STOR_CurrentTextLine is a shared work buffer: the record is read into it, and then it is
      // written to text line n.
      REC_ReadMessageString(&STOR_CurrentTextLine);
      STOR_WriteTextLine(n);
      return 1;
    }
    case 'v':
    case 'V':
      if (im.vars < MAX_NR_OF_VARIABLES) {
        // A variable's index is its position in the file. Unlike most readers here, ImportParser
        // gets the whole line and not the scan position. Variables beyond the table are dropped
        // without a message.
        ImportParser(&APPL_VarDefs()[im.vars], line);
        im.vars++;
        // Updated with each variable, so the count is right even if the load is aborted later.
        nr_of_variables = im.vars;
      }
      return 1;
    case 'i':
    case 'I': return ImportIcon(f, progressFlag);
    case 'F': ImportFont(f, progressFlag); return 1;
    case 'f':
      // A missing font does not stop the load; it is merely counted.
      if (!LoadUserFontReference()) FontImportErrors++;
      return 1;
    case 'm':
    case 'M': return 1;
    case 'o':
    case 'O':
      if (StrLenBounded(Cur(), 8) > 5 && Cur()[0] == ' ') REC_ReadCanopenConfig(&canopen_cfg);
      return 1;
    case 't':
      // The text after the letter must start with a blank and have at least 6 characters; anything
      // shorter is accepted and ignored.
      if (StrLenBounded(Cur(), 8) > 5 && Cur()[0] == ' ') ParseTerminalToken();
      return 1;
    case 'a': ReadFileReference(); return 1;
    case '\\': return ImportScriptLine(line, progressFlag, inScript);
    default: return 0;
  }
}

// Closes whatever the last record left open, which otherwise the next line would have done. The
// last page gets its fill here, and settings at the very end of the file are clamped here.
int FinishProgramImport() {
  FillFreeSlots();
  if (im.letter == 'F') FinishFontImport();
  if (im.letter == 't') {
    ClampTerminalLimits(1);
    STOR_CheckGeneralSettings();
  }
  if (im.letter == '\\') EndScript();  // a file that ends inside its script keeps it
  int32_t* sjw[4] = {&user_settings.can0_sjw, &user_settings.can1_sjw, &user_settings.can2_sjw, &user_settings.can3_sjw};
  int32_t* sam[4] = {&user_settings.can0_sam, &user_settings.can1_sam, &user_settings.can2_sam, &user_settings.can3_sam};
  // Applies to all four CAN ports, whether or not the file mentioned them. A value of 0, for
  // example, becomes 2 for sjw and 83 for sam.
  for (int i = 0; i < 4; i++) {
    if (*sjw[i] < 1 || *sjw[i] > 4) *sjw[i] = 2;
    if (*sam[i] < 50 || *sam[i] > 90) *sam[i] = 83;
  }
  APPL_RecountVariables();
  return 1;
}

// ---- limits ----

namespace {
// One range check, with low and high both allowed. The replacement is given separately for each
// side, because a value that is too small does not always become the lower bound.
struct LimitItem {
  int32_t* value;
  int32_t low, high;
  int32_t below, above;  // replacements
  const char* name;      // null: only counted
};
}  // namespace

// Forces the terminal's limits into what the tables here can hold. A display width of 10 becomes
// 128 and one of 1000 becomes 800. Returns 1 when nothing had to change, else 0; reportFlag
// affects the messages alone.
int ClampTerminalLimits(int reportFlag) {
  TerminalConstants& t = terminal_constants;
  const LimitItem items[] = {
      {&t.max_sdo_client_channels, 0, 16, 16, 16, "max_sdo_channels"},
      {&t.max_pdo_channels, 0, 6, 6, 6, "max_pdo_channels"},
      {&t.max_nr_of_variables, 0, 255, 255, 255, "nr_of_variables"},
      {&t.max_format_string_length, 0, 511, 511, 511, "format_string_length"},
      {&t.max_event_string_length, 0, 128, 128, 128, "event_string_length"},
      {&t.max_reaction_string_length, 0, 128, 128, 128, "reaction_string_length"},
      {&t.max_commands_per_page, 0, 100, 100, 100, "commands_per_page"},
      {&t.max_display_pages_without_specials, 0, 256, 256, 256, "max_display_pages"},
      {&t.max_page_name_length, 0, 16, 16, 16, nullptr},
      {&t.max_var_name_length, 0, 40, 40, 40, nullptr},
      {&t.max_icon_name_length, 0, 8, 8, 8, nullptr},
      {&t.max_icon_count, 0, 999, 999, 999, nullptr},
      {&t.icons_shared, 0, INT32_MAX, 0, 0, nullptr},
      {&t.sizeof_alloc_block, 4, 50, 16, 16, "sizeof(mem_alloc_block)"},
      // The tool's own line slot is 656 bytes, the constant's default.
      {&t.sizeof_eep_command, 0, 656, 656, 656, "sizeof(display_command)"},
      {&t.sizeof_eep_page, 0, 65704, 65704, 65704, "sizeof(display_page)"},
      {&t.sizeof_eep_icon_header, 0, 28, 28, 28, "sizeof(icon_header)"},
      {&t.max_global_events, 0, 100, 100, 100, "number of global events"},
      {&t.max_icon_memory_size, 0, MAX_ICON_MEMORY_SIZE, 0, MAX_ICON_MEMORY_SIZE, nullptr},
      {&t.display_width, 16, 800, 128, 800, "display width"},
      {&t.display_height, 16, 800, 64, 800, "display height"},
  };
  int changed = 0, counted = 0;
  for (const LimitItem& it : items) {
    int32_t v = *it.value;
    if (v >= it.low && v <= it.high) continue;
    int32_t r = v < it.low ? it.below : it.above;
    *it.value = r;
    changed++;
    if (!it.name) counted++;
    else if (reportFlag) LogPrintf(MSG_LEVEL_WARNING, "Warning: Parameter \"%s\" limited from %d to %d .", it.name, v, r);
  }
  // Read after the loop, because the page count must respect the limit already clamped there. With
  // a limit of 256, a count of 300 becomes 256, or MAX_DISPLAY_PAGES_WOS if that is lower.
  int32_t maxPages = t.max_display_pages_without_specials;
  int32_t& pages = general_settings.nr_display_pages;
  if (pages < 0 || pages > maxPages || pages > MAX_DISPLAY_PAGES_WOS) {
    int32_t r = pages < 0 ? 0 : (maxPages < MAX_DISPLAY_PAGES_WOS ? maxPages : MAX_DISPLAY_PAGES_WOS);
    if (reportFlag) LogPrintf(MSG_LEVEL_WARNING, "Warning: Parameter \"nr_display_pages\" limited from %d to %d", pages, r);
    pages = r;
    changed++;
  }
  if (reportFlag && counted) LogPrintf(MSG_LEVEL_WARNING, "Warning: %d other parameter(s) exceeded the tool's capability.", counted);
  return changed == 0 ? 1 : 0;
}

// ---- terminal tokens ----

namespace {

// Which values a setting accepts. GIVEN refuses just the marker for an empty value, POSITIVE needs
// more than 0, NONNEG takes 0 as well, and ALWAYS stores whatever came, the marker included.
enum TokenCond : uint8_t { ALWAYS, GIVEN, POSITIVE, NONNEG };
struct TokenItem {
  const char* name;
  // Untyped, so StoreToken relies on width alone. A wrong width in the table would overwrite
  // neighbouring fields or set just part of the value.
  void* field;
  uint8_t width;  // bytes of the field: 1, 2 or 4
  TokenCond cond;
  // True when the name must match in case too; false compares without regard to case.
  bool with_case;
};

// Searches the table in order and returns the entry, or null for an unknown name. Some fields have
// two names, such as can_bd0 and can0_baud, and either one sets the field.
const TokenItem* FindToken(const char* name) {
  TerminalConstants& T = terminal_constants;
  TerminalSettings& S = general_settings;
  UserSettings& U = user_settings;
  LcdLightSettings& L = lcd_settings;
  static const TokenItem items[] = {
      {"firmware_comp_date", &T.firmware_comp_date, 4, ALWAYS, false},
      {"max_sdo_client_channels", &T.max_sdo_client_channels, 4, GIVEN, false},
      {"max_pdo_channels", &T.max_pdo_channels, 4, GIVEN, false},
      {"max_nr_of_variables", &T.max_nr_of_variables, 4, POSITIVE, false},
      {"max_var_name_length", &T.max_var_name_length, 4, POSITIVE, false},
      {"max_format_string_length", &T.max_format_string_length, 4, POSITIVE, false},
      {"max_event_string_length", &T.max_event_string_length, 4, POSITIVE, false},
      {"max_reaction_string_length", &T.max_reaction_string_length, 4, POSITIVE, false},
      {"max_global_events", &T.max_global_events, 4, POSITIVE, false},
      {"max_commands_per_page", &T.max_commands_per_page, 4, POSITIVE, false},
      {"max_display_pages_without_specials", &T.max_display_pages_without_specials, 4, POSITIVE, false},
      {"max_page_name_length", &T.max_page_name_length, 4, POSITIVE, false},
      {"max_icon_name_length", &T.max_icon_name_length, 4, POSITIVE, false},
      {"max_icon_count", &T.max_icon_count, 4, POSITIVE, false},
      {"display_width", &T.display_width, 4, POSITIVE, true},
      {"display_height", &T.display_height, 4, POSITIVE, true},
      {"sizeof_eep_text_line", &T.sizeof_eep_text_line, 4, POSITIVE, false},
      {"icons_shared", &T.icons_shared, 4, NONNEG, false},
      {"max_free_mem_kbyte", &T.max_free_mem_kbyte, 4, NONNEG, false},
      {"sizeof_alloc_block", &T.sizeof_alloc_block, 4, NONNEG, false},
      {"sizeof_eep_command", &T.sizeof_eep_command, 4, NONNEG, false},
      {"sizeof_eep_page", &T.sizeof_eep_page, 4, NONNEG, false},
      {"sizeof_eep_icon_header", &T.sizeof_eep_icon_header, 4, NONNEG, false},
      {"max_icon_memory_size", &T.max_icon_memory_size, 4, NONNEG, false},
      {"display_type", &T.display_type, 4, NONNEG, false},
      {"max_nr_of_text_lines", &T.max_nr_of_text_lines, 4, NONNEG, false},
      {"nr_display_pages", &S.nr_display_pages, 4, NONNEG, true},
      {"nr_text_lines", &S.nr_text_lines, 4, NONNEG, true},
      {"options1", &S.options1, 2, NONNEG, true},
      {"sk_code", &S.sk_code, 2, NONNEG, true},
      {"DAQ_analog_inputs", &S.DAQ_analog_inputs, 4, NONNEG, true},
      {"DAQ_digital_inputs", &S.DAQ_digital_inputs, 4, NONNEG, true},
      {"DAQ_samples_per_second", &S.DAQ_samples_per_second, 4, NONNEG, true},
      {"can_bd0", &U.can_bd0, 2, POSITIVE, true},
      {"can0_baud", &U.can_bd0, 2, POSITIVE, true},
      {"can_bd1", &U.can_bd1, 2, POSITIVE, true},
      {"can1_baud", &U.can_bd1, 2, POSITIVE, true},
      {"can0_sjw", &U.can0_sjw, 4, NONNEG, true},
      {"can1_sjw", &U.can1_sjw, 4, NONNEG, true},
      {"can0_sam", &U.can0_sam, 4, NONNEG, true},
      {"can1_sam", &U.can1_sam, 4, NONNEG, true},
      {"can0_flags", &U.can0_flags, 4, NONNEG, true},
      {"can1_flags", &U.can1_flags, 4, ALWAYS, true},
      {"can2_flags", &U.can2_flags, 4, ALWAYS, true},
      {"can3_flags", &U.can3_flags, 4, ALWAYS, true},
      {"lcd_bl_day", &L.lcd_bl_day, 1, ALWAYS, true},
      {"lcd_bl_night", &L.lcd_bl_night, 1, ALWAYS, true},
      {"lcd_bl_low_power", &L.lcd_bl_low_power, 1, ALWAYS, true},
      {"light_sensor_low", &L.light_sensor_low, 1, ALWAYS, true},
      {"light_sensor_high", &L.light_sensor_high, 1, ALWAYS, true},
      {"lcd_light_off_time", &L.lcd_light_off_time, 2, ALWAYS, true},
      {"bootup_display", &T.bootup_display, 4, ALWAYS, true},
      {"fonts_s", &T.fonts_s, 4, ALWAYS, true},
      {"text_zoom_s", &T.text_zoom_s, 4, ALWAYS, true},
      {"bitmap_zoom_s", &T.bitmap_zoom_s, 4, ALWAYS, true},
      {"clip_window_s", &T.clip_window_s, 4, ALWAYS, true},
      {"graph_funcs_s", &T.graph_funcs_s, 4, ALWAYS, true},
      {"trend_diagram_s", &T.trend_diagram_s, 4, ALWAYS, true},
      {"alarm_journal_s", &T.alarm_journal_s, 4, ALWAYS, true},
      {"user_funcs_s", &T.user_funcs_s, 4, ALWAYS, true},
      {"touch_panel_s", &T.touch_panel_s, 4, ALWAYS, true},
      {"ufonts_kbyte", &T.ufonts_kbyte, 4, ALWAYS, true},
      {"steerprg_kbyte", &T.steerprg_kbyte, 4, ALWAYS, true},
      {"script_mem_blocks", &T.script_mem_blocks, 4, ALWAYS, true},
      {"n_digital_in", &T.n_digital_in, 4, ALWAYS, true},
      {"n_digital_out", &T.n_digital_out, 4, ALWAYS, true},
      {"n_analog_in", &T.n_analog_in, 4, ALWAYS, true},
      {"n_analog_out", &T.n_analog_out, 4, ALWAYS, true},
      {"supported_keys", &T.supported_keys, 4, ALWAYS, true},
      {"CAN_FD_support", &T.CAN_FD_support, 4, ALWAYS, true},
  };
  for (const TokenItem& it : items)
    if (it.with_case ? std::strcmp(name, it.name) == 0 : CompareNoCase(name, it.name) == 0) return &it;
  return nullptr;
}

// Narrow fields keep the low bits: 300 stored in one byte becomes 44, and 70000 stored in two
// bytes becomes 4464.
void StoreToken(const TokenItem& it, int32_t v) {
  if (it.width == 1) *static_cast<uint8_t*>(it.field) = uint8_t(v);
  else if (it.width == 2) *static_cast<uint16_t*>(it.field) = uint16_t(v);
  else *static_cast<int32_t*>(it.field) = v;
}

void SetPendingWarning(const char* name) {
  // The first unknown name is kept; later ones do not replace it while the text is still pending.
  if (APPL_PendingErrorText[0]) return;
  std::snprintf(APPL_PendingErrorText, sizeof APPL_PendingErrorText, "Warning: unknown 't'-token: %s", name);
}

// A name with a folder separator is stored as it is. A bare name gets the current folder in front:
// "app.txt" read in "/work" becomes "/work/app.txt".
void ReadFileNameToken() {
  char name[129];
  Scan_ParseStringOrName(name, 128);
  char* target = general_settings.filename;
  if (std::strchr(name, '\\') || std::strchr(name, '/')) {
    StrCopyBounded(target, name, 512);
    return;
  }
  char dir[512];
  if (!getcwd(dir, sizeof dir)) dir[0] = 0;
  int n = StrLenBounded(dir, 511);
  const char* sep = (n > 0 && (dir[n - 1] == '/' || dir[n - 1] == '\\')) ? "" : "/";
  // Large enough for the longest case, 511 bytes of folder, a separator and 128 of name. The copy
  // below then cuts the result to the 512 bytes of the setting.
  char full[700];
  std::snprintf(full, sizeof full, "%s%s%s", dir, sep, name);
  StrCopyBounded(target, full, 512);
}

}  // namespace

// Reads one "name = value" pair from the scan position. Text values are handled by name first, and
// the rest goes through the table of FindToken. Returns 0 if the "=" is missing or the name is
// unknown, and 1 otherwise, even if the value was not usable.
int ParseTerminalToken() {
  Cur() = SkipBlanks(Cur(), true);
  char name[41];
  int n = 0;
  // A name longer than 40 characters stops here in mid-word, so the test for "=" below fails and
  // the line is refused.
  while (n < 40) {
    char c = *Cur();
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) break;
    name[n++] = c;
    Cur()++;
  }
  name[n] = 0;
  Cur() = SkipBlanks(Cur(), true);
  if (*Cur() != '=') return 0;
  Cur()++;
  Cur() = SkipBlanks(Cur(), true);
  const char* valueText = Cur();
  if (CompareNoCase(name, "hardware_profile") == 0 || CompareNoCase(name, "software_profile") == 0) {
    bool hw = ToLowerAscii(name[0]) == 'h';
    char* field = hw ? terminal_constants.hardware_profile : terminal_constants.software_profile;
    if (*valueText == '"') {
      Scan_ParseStringOrName(field, 40);
    } else {
      // Older files wrote the name unquoted: it runs to the next blank.
      int n = 0;
      while (n < 40 && uint8_t(valueText[n]) > ' ') n++;
      StrCopyBounded(field, valueText, n + 1);
      Cur() = valueText + n;
    }
    (hw ? terminal_constants.hardware_profile_read : terminal_constants.software_profile_read) = 1;
    return 1;
  }
  // An empty value gets a marker, to be told apart from 0. A quoted value is left unread, with the
  // scan position still on the quote, for the text settings below.
  int32_t value;
  if (*Cur() == 0) value = NO_VALUE_MARKER;
  else if (*Cur() == '"') value = 0;
  else value = Scan_ParseInteger(0);
  if (std::strcmp(name, "filename") == 0) {
    ReadFileNameToken();
    return 1;
  }
  if (std::strcmp(name, "tx_node_name") == 0) {
    Scan_ParseStringOrName(general_settings.tx_node_name, 40);
    return 1;
  }
  if (std::strncmp(name, "nv_value", 8) == 0) {
    // Stays -1 when no number follows the prefix, so a bare "nv_value" is reported as unknown,
    // like an index out of range.
    int k = -1;
    const char* digits = name + 8;
    ParseDecimal(digits, &k);
    if (k < 0 || k >= NR_NV_VALUES || !digits[0]) {
      SetPendingWarning(name);
      return 0;
    }
    user_settings.nv_value[k] = value;
    return 1;
  }
  const TokenItem* it = FindToken(name);
  if (!it) {
    SetPendingWarning(name);
    return 0;
  }
  bool take = it->cond == ALWAYS || (it->cond == GIVEN && value != NO_VALUE_MARKER) ||
              (it->cond == POSITIVE && value > 0) || (it->cond == NONNEG && value >= 0);
  // The name is known but its value is not acceptable: the field keeps what it had, without a
  // warning.
  if (!take) return 1;
  if ((it->field == &user_settings.can_bd0 || it->field == &user_settings.can_bd1) && value == 666) value = 667;
  StoreToken(*it, value);
  return 1;
}

// ---- file and font references ----

int IsValidFileReference(const FileReference* e) {
  // The bytes are compared unsigned, so letters above 127 are allowed. Both of the first two
  // characters must lie above '0', which rules out an empty name and a name of one character,
  // whose second byte is the terminator.
  uint8_t a = uint8_t(e->name[0]), b = uint8_t(e->name[1]);
  if (a <= '0' || a == 127 || b <= '0' || b == 127) return 0;
  // -1 is allowed for the page and the line, besides 0 to 255.
  if (e->page < -1 || e->page > 255 || e->line < -1 || e->line > 255) return 0;
  // Both bounds are exclusive, so the smallest number accepted is 20000101. A reference without a
  // usable date is not valid.
  return e->date > 20000100 && e->date < 25251232;
}

// Reads a reference such as file3="name" pn=1 li=2 da=..., with the number choosing the table
// entry. Returns 0 when the line is refused.
int ReadFileReference() {
  Cur() = SkipBlanks(Cur(), true);
  if (std::strncmp(Cur(), "file", 4) != 0) return 0;
  Cur() += 4;
  int n = Scan_ParseInteger(0);
  if (n < 0 || n >= NR_FILE_REFERENCES) return 0;
  FileReference& e = file_ref_table[n];
  // Emptied before the rest is parsed, so a refused line leaves an empty entry and not the one
  // from before.
  e = FileReference{};
  if (!SkipSpacesAndExpect(&Cur(), '=')) return 0;
  Scan_ParseStringOrName(e.name, 15);
  // The three keys may come in any order, and a repeated key overrides the earlier one. The first
  // text that is none of them ends the record.
  for (;;) {
    Cur() = SkipBlanks(Cur(), true);
    if (std::strncmp(Cur(), "pn=", 3) == 0) {
      Cur() += 3;
      e.page = Scan_ParseInteger(0);
    } else if (std::strncmp(Cur(), "li=", 3) == 0) {
      Cur() += 3;
      e.line = Scan_ParseInteger(0);
    } else if (std::strncmp(Cur(), "da=", 3) == 0) {
      Cur() += 3;
      e.date = Scan_ParseInteger(0);
    } else {
      break;
    }
  }
  if (!IsValidFileReference(&e)) {
    e = FileReference{};
    return 0;
  }
  return 1;
}

// Loads the font file that an 'f' record names, unlike ImportFont, which receives the font's bytes
// in the lines. A return of 0 makes the caller count an error.
int LoadUserFontReference() {
  Cur() = SkipBlanks(Cur(), true);
  if (std::strncmp(Cur(), "ufont", 5) != 0 || Cur()[5] < '0' || Cur()[5] > '9') return 0;
  int n = Cur()[5] - '0';
  Cur() += 6;
  if (!SkipSpacesAndExpect(&Cur(), '=')) return 0;
  Cur() = SkipBlanks(Cur(), true);
  char name[10];
  Scan_ParseStringOrName(name, 9);
  StrCopyBounded(UserFontFileNames[n], name, sizeof UserFontFileNames[n]);
  // An empty name means that the slot has no font file, which is not an error.
  if (!name[0]) return 1;
  char path[600];
  // A font name from a file becomes one file of the fonts folder, or is refused.
  if (!STOR_BuildFontFilePath(name, path, sizeof path)) {
    LogPrintf(MSG_LEVEL_ERROR, "File Error: Could not load font #%d from \"%s\" .", n, name);
    // A refused name is forgotten, whereas the name of a file that merely failed to load stays in
    // the table.
    UserFontFileNames[n][0] = 0;
    return 0;
  }
  if (!STOR_LoadFontSlotFile(n, path)) {
    LogPrintf(MSG_LEVEL_ERROR, "File Error: Could not load font #%d from \"%s\" .", n, path);
    return 0;
  }
  UserFontSlot* slot = STOR_GetFontSlot(n);
  if (slot) StrCopyBounded(slot->name, name, sizeof slot->name);
  return 1;
}

void ResetFontImport() {
  STOR_ClearUserFonts();
  // 0 and not -1: the fonts have just been cleared, so the next font record need not clear them
  // again.
  im.font_slot = 0;
  FontImportErrors = 0;
}

// Closes a font whose data ended early. It does nothing when no font is open or the last one is
// complete, so callers need not check first.
void FinishFontImport() {
  if (im.font_slot >= 0 && im.font_size > 0 && im.font_received < im.font_size) {
    STOR_FinishFontSlot(im.font_slot);
    im.font_size = 0;
  }
}

// ---- LoadPages ----

namespace {
bool HasControlByte(const uint8_t* p, const uint8_t* end) {
  // Eight bytes at a time: a byte below 32 sets its high bit in the test word.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  for (; end - p >= 8; p += 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    // Byte 0x0D minus 32 gives 0xED, whose high bit is set, and it is also set in ~0x0D, so it is
    // found. For 0xE4 the difference has the high bit too, but ~w clears it. A borrow into the
    // next byte arises just from a byte below 32, which is itself a hit, so the result stays
    // right.
    if ((w - 32 * kOnes) & ~w & kHigh) return true;
  }
  for (; p < end; ++p)
    if (*p < 32) return true;
  return false;
}

// The bytes [p, stop) of a line behind its held part: control bytes are dropped,
// and the line keeps at most PROGRAM_LINE_MAX bytes. Returns the new length.
int AppendLineBytes(char* line, int held, const uint8_t* p, const uint8_t* stop) {
  // Most runs hold no control byte but the CR before the line feed: one copy.
  const uint8_t* text = stop > p && stop[-1] == '\r' ? stop - 1 : stop;
  // The common case is one copy, cut to the room left in the line. What does not fit is dropped,
  // while the caller still goes on to the line feed.
  if (!HasControlByte(p, text)) {
    size_t count = size_t(text - p);
    const size_t room = size_t(PROGRAM_LINE_MAX - held);
    if (count > room) count = room;
    std::memcpy(line + held, p, count);
    return held + int(count);
  }
  // Reached when a control byte lies within the run. A tab is dropped as well, not turned into a
  // blank.
  for (; p < stop; ++p)
    if (*p >= 32 && held < PROGRAM_LINE_MAX) line[held++] = char(*p);
  return held;
}
}  // namespace

// Opens the file, clears the old application, feeds each line to ImportProgramLine, then closes
// what is open and builds the name index. Returns 1 on success, or 0 when the file could not be
// opened or a line aborted the load.
int LoadPages(int32_t source, const char* path, ProgramHeaderCallback callback, int32_t loadFlags,
              const LoadPagesSteps* steps) {
  (void)(loadFlags & LOAD_RAM_ONLY);  // the RAM-destination markers belong to the terminal's start-up
  // Opened (and zeroed) by each call; static only to keep their buffers off the stack.
  static BufferedFile file;
  static FileHandle volumeFile;
  const bool pcFile = source == LOAD_SRC_PC_FILE;
  // Opening comes before any clearing, so a file that cannot be opened leaves the application in
  // memory as it was.
  if (pcFile) {
    if (!BFILE_Open(&file, path, BFILE_O_RDONLY)) {
      ProgramFileError = int32_t(file.last_error);
      LogPrintf(MSG_LEVEL_WARNING, "LoadPages: Couldn't open file \"%s\" .", path);
      return 0;
    }
  } else {
    FILE_InitHandle(&volumeFile);
    if (FILE_OpenOnVolume(&volumeFile, path, 0, source == LOAD_SRC_VOLUME5 ? 5 : 6) < 0) return 0;
  }
  SetProgramImportIsTransfer(0);
  // BeginProgramImport without the variables, pages and texts the caller's
  // clear (the opened step) empties anyway.
  ResetImportState();
  STOR_ClearScriptSource();
  ICON_ResetMemory();
  // The file is open and the importer reset by now, so the caller's step is free to clear the
  // application before the first line is read.
  if (steps && steps->opened) {
    steps->opened(steps->context);
  } else {
    APPL_ClearVariables();
    APPL_ClearPages();
    APPL_ClearTextArray();
  }
  std::memset(file_ref_table, 0, sizeof file_ref_table);
  // Brings limits left from before into range without messages, as the first records may be
  // checked against them before any 't' record is read.
  ClampTerminalLimits(0);

  // Scratch, filled anew before each use; static only to keep it off the stack.
  static char line[PROGRAM_LINE_MAX + 2];
  // held counts the bytes of a line whose end has not been read yet. It carries over from block to
  // block, so a line split between two blocks is joined in the line buffer.
  int held = 0, lines = 0, result = 1;
  uint8_t block[512];
  bool abort = false;
  for (;;) {
    int32_t n = pcFile ? BFILE_Read(&file, block, sizeof block) : FILE_Read(&volumeFile, block, sizeof block);
    for (const uint8_t *p = block, *end = block + (n > 0 ? n : 0); p < end && !abort;) {
      const auto* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', size_t(end - p)));
      held = AppendLineBytes(line, held, p, lf ? lf : end);
      if (!lf) break;
      line[held] = 0;
      lines++;
      // Just a 2 stops the load. A 0 is normal here, as empty lines and ';' lines return it.
      if (ImportProgramLine(line, PROGRAM_LINE_MAX + 1, 0, loadFlags, callback) == 2) abort = true;
      held = 0;
      p = lf + 1;
    }
    if (abort) {
      result = 0;
      break;
    }
    // A block that is not full is taken as the end. A file of exactly 1024 bytes therefore needs a
    // third read, which brings nothing and ends the loop.
    if (n < int32_t(sizeof block)) {
      // The last line of a file without a line feed is imported too.
      const bool midLine = held > 0;
      if (midLine) {
        line[held] = 0;
        lines++;
        if (ImportProgramLine(line, PROGRAM_LINE_MAX + 1, 0, loadFlags, callback) == 2) result = 0;
      }
      // The line buffer still holds the last line imported, since resetting held does not touch
      // the text. Aborted loads get no warning.
      if (result) WarnIfCutOff(path, lines, line, midLine);
      break;
    }
  }
  if (pcFile) BFILE_Close(&file);
  else FILE_Close(&volumeFile);
  // Runs after an abort too, and before the import is finished, which may still compile the
  // script.
  if (steps && steps->finishing) steps->finishing(steps->context);
  // An aborted load is finished as well, so that the last page gets its fill and an open script is
  // closed; its result remains 0.
  result &= FinishProgramImport();
  // Has to follow the last line, because the index covers the variables that the import has
  // stored.
  APPL_BuildVarNameIndex();
  return result;
}
