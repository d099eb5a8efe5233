/*
 * Works directly on the global tables of pages, variables, text lines and icons. The memory
 * estimates build on each other: EstimateApplicationMemory adds up the parts, and the two
 * functions for free memory subtract from what terminal_constants grants. Limits from
 * terminal_constants or the application are checked against the array sizes before they bound a
 * loop over a table. Variable definitions and their run-time values lie in two parallel arrays, so
 * sorting and deleting must move both in step. The functions at the end fill a new display line
 * with start values.
 */
#include "project/project_editing.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>

#include <climits>

#include "devices/storage.h"
#include "devices/sys_services.h"
#include "display/disp_meter.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/record_codec.h"
#include "project/tool_module.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_symbols.h"
#include "script/cli_script_types.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "transfer/transfer.h"
#include "transfer/transfer_media.h"

extern char Interp_LastPageName[];

namespace {
uint8_t g_viewBuffer[LCD_VIEW_BUFFER_SIZE];
}

void SaveLcdFrameBufferForView() { LCD_CopyToView(g_viewBuffer, LCD_VIEW_BUFFER_SIZE); }

uint8_t* GetLcdViewBuffer() { return g_viewBuffer; }

// Reuses the entry of a known file, else takes the first free slot; with a full table the
// reference is dropped. An existing entry gets the latest page, line and date.
void RegisterFileReference(const char* fileName) {
  if (!fileName || uint8_t(fileName[0]) < ' ') return;
  FileReference* slot = nullptr;
  // Only the first 15 characters count and case is ignored, so two longer names with the same
  // start share one entry.
  for (FileReference& r : file_ref_table)
    if (strncasecmp(r.name, fileName, 15) == 0) {
      slot = &r;
      break;
    }
  if (!slot)
    for (FileReference& r : file_ref_table)
      if (r.name[0] == 0 || uint8_t(r.name[0]) == 255) {
        slot = &r;
        break;
      }
  if (!slot) return;
  StrCopyBounded(slot->name, fileName, sizeof slot->name);
  slot->page = Intp->ErrPage;
  slot->line = Intp->ErrLine;
  RTC_GetDate(0);
  // Packed as decimal digits, year first, so a later date is also the larger number.
  slot->date = RTC_Now.year * 10000 + RTC_Now.month * 100 + RTC_Now.day;
}

// The length plus terminator is rounded up to four bytes and 12 are added: 5 characters give (5 +
// 4) & ~3 = 8, plus 12 = 20. An empty string costs nothing.
int EepStringSize(const char* text) {
  if (!text || !text[0]) return 0;
  return ((int(std::strlen(text)) + 4) & ~3) + 12;
}

int EstimatePageMemory(const EEP_PageDef* page) {
  if (!page || !PageSlotInUse(*page)) return 0;
  int total = 112;
  for (const EEP_Command& c : page->cmd) {
    switch (c.kind) {
      case CMD_DISPLAY_LINE: total += 52 + EepStringSize(c.def.displ.vn) + EepStringSize(c.def.displ.fs); break;
      case CMD_COMMAND_LINE: total += 52 + EepStringSize(c.def.cmdline.cm); break;
      case CMD_EVENT_DEF: total += 52 + EepStringSize(c.def.event.ev) + EepStringSize(c.def.event.re); break;
      default: break;
    }
  }
  return total;
}

int EstimateGlobalEventMemory() {
  int total = 0;
  for (const EEP_Command& c : GlbEvts)
    if (c.kind == CMD_EVENT_DEF) total += 668;
  return total;
}

int EstimateTextArrayMemory() {
  int lines = general_settings.nr_text_lines;
  if (lines > MAX_TEXT_ARRAY_LINES) lines = MAX_TEXT_ARRAY_LINES;
  int total = 0;
  for (int i = 0; i < lines; ++i) {
    // A line within the count costs 24 bytes even when it is empty. Text is added rounded up to
    // four bytes, so 5 characters make 24 + 8 = 32; a first byte of 0 or 255 means no text.
    total += 24;
    const char* t = text_array[i].line.text;
    if (t[0] != 0 && uint8_t(t[0]) != 255) total += (StrLenBounded(t, sizeof text_array[i].line.text) + 3) & ~3;
  }
  return total;
}

int EstimateApplicationMemory() {
  int total = 0;
  const EEP_VarDef* defs = APPL_VarDefs();
  for (int v = 0; v < MAX_NR_OF_VARIABLES; ++v)
    if (VarSlotInUse(defs[v])) total += 100;
  total += EstimateTextArrayMemory() + EstimateGlobalEventMemory();
  for (const EEP_PageDef& p : eep_pages) total += EstimatePageMemory(&p);
  return total + EstimateIconMemory();
}

// Walks the icons by selecting them and reads through the global CurrentIconPtr; the selection
// from before the call is not restored here.
int EstimateIconMemory() {
  const TerminalConstants& tc = terminal_constants;
  // Stand-by sizes for terminal constants that hold no usable value. With them an icon of 4 bytes
  // per line and 32 lines counts 128 + 28 + 16 = 172.
  const int header = tc.sizeof_eep_icon_header > 0 ? tc.sizeof_eep_icon_header : 28;
  const int block = tc.sizeof_alloc_block > 4 ? tc.sizeof_alloc_block : 16;
  int total = 0;
  for (int i = 0; i < ICON_GetCount(); ++i) {
    if (!ICON_SelectByIndex(i)) continue;
    const IconHeader* icon = CurrentIconPtr;
    if (!icon || !icon->data) continue;
    total += ICON_GetBytesPerLine(icon) * icon->height + header + block;
  }
  return total;
}

// Three memory models: in model 1 icons live in the space of unused pages less the text lines, in
// model 2 in the memory common to the whole application, otherwise in an area of their own.
int GetFreeIconMemory(int pages, int textLines, int subtractIcons) {
  const TerminalConstants& tc = terminal_constants;
  int64_t free;
  switch (tc.icons_shared) {
    case 1:
      free = int64_t(tc.max_display_pages_without_specials - pages) * tc.sizeof_eep_page -
             int64_t(textLines) * tc.sizeof_eep_text_line;
      break;
    case 2:
      free = GetFreeTargetMemory();
      // GetFreeTargetMemory has already taken the icons off, so subtracting them below would count
      // them twice.
      subtractIcons = 0;
      break;
    default: free = tc.max_icon_memory_size; break;
  }
  // The cap comes before the subtraction. With a cap of 1000, 5000 free, icons of 300 and blocks
  // of 16, the result is 1000 - 32 - 300 = 668; the other order would give 1000.
  if (tc.max_icon_memory_size > 0 && free > tc.max_icon_memory_size) free = tc.max_icon_memory_size;
  if (subtractIcons) free -= 2 * int64_t(tc.sizeof_alloc_block) + EstimateIconMemory();
  return int(free < INT32_MIN ? INT32_MIN : free > INT32_MAX ? INT32_MAX : free);
}

// Negative when the application needs more than the terminal has.
int GetFreeTargetMemory() { return terminal_constants.max_free_mem_kbyte * 1024 - EstimateApplicationMemory(); }

// Takes off the offset first, then multiplies, then divides, in 64 bits so that the product cannot
// overflow: 110 with offset 10, factor 3 and divisor 2 gives 150. A factor or divisor of 0 skips
// its step, the division cuts towards zero, and a result too large for 32 bits wraps.
int32_t ScaleRawValue(int32_t value, int32_t divisor, int32_t factor, int32_t offset) {
  int64_t v = int64_t(value) - offset;
  if (factor != 0) v *= factor;
  if (divisor != 0) v /= divisor;
  return int32_t(uint32_t(uint64_t(v)));
}

int GetDataTypeRange(int dataType, int64_t* minimum, int64_t* maximum) {
  struct Range {
    int64_t lo, hi;
  };
  static const Range kRanges[9] = {{0, 0},           {0, 1},      {-128, 127},
                                   {-32768, 32767},  {INT32_MIN, INT32_MAX}, {0, 255},
                                   {0, 65535},       {0, INT32_MAX}, {-999999999, 999999999}};
  // Row 0 of the table only lets the type serve as index. For a type outside 1..8 the outputs stay
  // untouched.
  if (dataType < 1 || dataType > 8) return 0;
  if (minimum) *minimum = kRanges[dataType].lo;
  if (maximum) *maximum = kRanges[dataType].hi;
  return 1;
}

int ValueFitsDataType(int32_t value, int dataType) {
  switch (dataType) {
    case 1: return value == 0 || value == 1;
    case 2: return value >= -128 && value <= 127;
    case 3: return value >= -32768 && value <= 32767;
    case 4: case 8: case 9: return 1;
    case 5: return value >= 0 && value <= 255;
    case 6: return value >= 0 && value <= 65535;
    case 7: return value >= 0;
    default: return 0;
  }
}

// Checks the name up to its first blank or its end. On success errorText is set to an empty
// string, so a caller can show it without looking at the result.
int CheckVariableName(const char* name, int channel, char* errorText) {
  const bool german = Language == LANGUAGE_GERMAN;
  auto fail = [&](const char* text) {
    if (errorText) StrCopyBounded(errorText, text, 80);
    return 0;
  };
  if (!name) return fail("");
  // Channel 32 is exempt from this rule, and an empty name fails here for the other channels. The
  // German literal is split because the hex escape would otherwise swallow the "b" that follows.
  if (channel != 32 && !(name[0] >= 'A' && name[0] <= 'Z'))
    return fail(german ? "Erstes Zeichen kein Gro\xDF" "buchstabe" : "1st char not UPPER CASE");
  int limit = terminal_constants.max_var_name_length;
  if (limit <= 0 || limit > MAX_VAR_NAME_LENGTH) limit = MAX_VAR_NAME_LENGTH;
  int n = 0;
  for (const char* p = name; *p && *p != ' '; ++p, ++n) {
    if (n > 0 && !(std::isalnum(uint8_t(*p)) || *p == '_')) {
      char text[80];
      std::snprintf(text, sizeof text, german ? "unzul\xE4ssiges Zeichen (%c)" : "illegal char (%c)", *p);
      return fail(text);
    }
  }
  if (n > limit) {
    char text[80];
    std::snprintf(text, sizeof text, german ? "zu lang: %d statt max. %d Zeichen" : "too long: %d, max %d chars", n, limit);
    return fail(text);
  }
  if (errorText) errorText[0] = 0;
  return 1;
}

namespace {

int VarLimit() {
  int n = terminal_constants.max_nr_of_variables;
  return (n <= 0 || n > MAX_NR_OF_VARIABLES) ? MAX_NR_OF_VARIABLES : n;
}

int CheckedVarCount() {
  if (nr_of_variables < 0 || nr_of_variables > 255) {
    LogPrintf(MSG_LEVEL_WARNING, "Error: illegal value of \"NR_OF_VARIABLES\" (%d)", int(nr_of_variables));
    nr_of_variables = 255;
  }
  return nr_of_variables;
}

bool UsedForSort(const EEP_VarDef& v) { return uint8_t(v.Name[0]) > ' '; }

void SwapVars(int a, int b) {
  std::swap(APPL_VarDefs()[a], APPL_VarDefs()[b]);
  std::swap(APPL_VarValues()[a], APPL_VarValues()[b]);
}

}  // namespace

// Two searches in one: a null name asks for the first free slot, a text for the slot with exactly
// that name, case included. Both give -1 when nothing is found.
int FindVariableSlot(const char* name) {
  const EEP_VarDef* defs = APPL_VarDefs();
  const int limit = VarLimit();
  if (!name) {
    for (int v = 0; v < limit; ++v) {
      const uint8_t c = uint8_t(defs[v].Name[0]);
      if (c <= ' ' || c > 127) return v;
    }
    return -1;
  }
  if (name[0] == 0 || uint8_t(name[0]) > 127) return -1;
  for (int v = 0; v < limit; ++v)
    if (std::strncmp(defs[v].Name, name, MAX_VAR_NAME_LENGTH + 1) == 0) return v;
  return -1;
}

EEP_VarDef* FindVariableByObject(uint16_t index, uint8_t subindex) {
  EEP_VarDef* defs = APPL_VarDefs();
  for (int v = 0; v < MAX_NR_OF_VARIABLES; ++v)
    if (VarSlotInUse(defs[v]) && defs[v].CopIndex == index && defs[v].CopSubindex == subindex) return &defs[v];
  return nullptr;
}

// Bubble sort over neighbours: 'C' orders by channel, 'N' by name without case, 'S' by SDO index
// and subindex for channels up to 9. Equal entries keep their order, and only 'N' moves unused
// slots, towards the end.
void SortVariables(char mode) {
  const int count = CheckedVarCount();
  const char m = char(std::toupper(uint8_t(mode)));
  if (m != 'C' && m != 'N' && m != 'S') return;
  EEP_VarDef* d = APPL_VarDefs();
  for (int pass = 0; pass <= count; ++pass) {
    bool swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      const EEP_VarDef &a = d[i], &b = d[i + 1];
      const bool ua = UsedForSort(a), ub = UsedForSort(b);
      bool out = false;
      if (m == 'C') out = ua && ub && a.CommChannel > b.CommChannel;
      else if (m == 'N') out = (!ua && ub) || (ua && ub && strncasecmp(a.Name, b.Name, 40) > 0);
      else out = ua && ub && a.CommChannel <= 9 && b.CommChannel <= 9 &&
                 (a.SdoIndex > b.SdoIndex || (a.SdoIndex == b.SdoIndex && a.SdoSubindex > b.SdoSubindex));
      if (out) {
        SwapVars(i, i + 1);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
}

// The bits of channelGroups add up: 1 selects channels 10..19, 2 channels 0..4, 4 channel 30, so 3
// removes the first two groups.
void DeleteVariablesByChannel(int channelGroups) {
  const int count = CheckedVarCount();
  EEP_VarDef* d = APPL_VarDefs();
  VarVals* vals = APPL_VarValues();
  auto selected = [&](const EEP_VarDef& v) {
    const int c = v.CommChannel;
    return ((channelGroups & 1) && c >= 10 && c <= 19) || ((channelGroups & 2) && c <= 4) ||
           ((channelGroups & 4) && c == 30);
  };
  // After a removal i stays where it is, because the next variable has moved into that slot.
  int steps = 0;
  for (int i = 0; i < count && steps < 255;) {
    if (!VarSlotInUse(d[i]) || !selected(d[i])) {
      ++i;
      continue;
    }
    ++steps;
    // Definitions and their run-time records move up together.
    for (int k = i; k + 1 < count; ++k) {
      d[k] = d[k + 1];
      vals[k] = vals[k + 1];
    }
    // The move leaves the last entry in place twice, so its old slot is cleared.
    std::memset(&d[count - 1], 0, sizeof d[count - 1]);
    std::memset(&vals[count - 1], 0, sizeof vals[count - 1]);
  }
}

void GetVariableStatistics(VarTableStats* stats) {
  if (!stats) return;
  *stats = VarTableStats{};
  const EEP_VarDef* d = APPL_VarDefs();
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i) {
    if (!VarSlotInUse(d[i])) continue;
    ++stats->InUse;
    if (!CheckVariableName(d[i].Name, d[i].CommChannel, nullptr)) ++stats->BadNames;
    // Counts pairs, not names: three variables with one name add 2 + 1 = 3.
    for (int k = i + 1; k < MAX_NR_OF_VARIABLES; ++k)
      if (VarSlotInUse(d[k]) && std::strncmp(d[i].Name, d[k].Name, MAX_VAR_NAME_LENGTH + 1) == 0) ++stats->Duplicates;
  }
}

void SortPageLines(int page, int kind) {
  if (page < 0 || page >= APPL_GetNrOfPages()) {
    LogPrintf(MSG_LEVEL_WARNING, "Error: Cannot sort page number %d.", page);
    return;
  }
  int limit = terminal_constants.max_commands_per_page;
  if (limit < 0 || limit > MAX_COMMANDS_PER_PAGE) {
    LogPrintf(MSG_LEVEL_WARNING, "Error: illegal value of \"COMMANDS_PER_PAGE\" (%d)", limit);
    terminal_constants.max_commands_per_page = limit = MAX_COMMANDS_PER_PAGE;
  }
  // Scratch, filled anew before each use; static only to keep it off the stack.
  static EEP_PageDef copy;
  // Sorting happens in the copy, and the page is replaced only after a pass without a swap. Lines
  // of another kind keep their slots: display lines at yp 30 and 10 around a command line change
  // places across it.
  copy = eep_pages[page];
  int pass = 0;
  bool swapped = true;
  for (; swapped && pass <= limit; ++pass) {
    swapped = false;
    for (int i = 0; i < limit; ++i) {
      if (copy.cmd[i].kind != kind) continue;
      int next = i + 1;
      while (next < limit && copy.cmd[next].kind != kind) ++next;
      if (next >= limit) break;
      // Positions compare as unsigned, so a yp of -1 counts as 65535 and goes to the end. Other
      // kinds have no sort key and stay as they are.
      if (kind == CMD_DISPLAY_LINE &&
          uint16_t(copy.cmd[next].def.displ.yp) < uint16_t(copy.cmd[i].def.displ.yp)) {
        std::swap(copy.cmd[i], copy.cmd[next]);
        swapped = true;
      }
    }
  }
  if (!swapped) eep_pages[page] = copy;
}

void NormalisePageHeader(Page_Header* h) {
  if (!h) return;
  if (h->ut > 5000) h->ut = 5000;
  // The normal pair must be put right first, because the second pair takes its inverse from it:
  // four times colour 3 ends as 0 on 7 and 7 on 0.
  if (h->fc == h->bc) {
    h->fc = 0;
    h->bc = 7;
  }
  if (h->fn == h->bn) {
    h->fn = h->bc;
    h->bn = h->fc;
  }
}

// The search includes start itself. Without a free slot the result is the page count, one behind
// the last page.
int FindPageSlotAfter(int start) {
  if (Interp_LastPageName[0] == '-') return 255;
  const int n = APPL_GetNrOfPages();
  for (int i = start < 0 ? 0 : start; i < n && i < MAX_DISPLAY_PAGES_WOS; ++i) {
    const uint8_t c = uint8_t(eep_pages[i].hdr.pn[0]);
    if (c <= ' ' || c == 255) return i;
  }
  return n;
}

void GenerateProgramLines(uint32_t portionMask) {
  if (XutTransfer.medium != TRANSFER_MEDIUM_CAN && XutTransfer.medium != TRANSFER_MEDIUM_YMODEM) return;
  // A dry run generates the lines only to count them, at most 20000; the second BeginProgramExport
  // rewinds, so that the real transfer starts at the first line again.
  BeginProgramExport(portionMask);
  int lines = 0;
  while (lines < 20000 && GenerateProgramLine(0)) ++lines;
  XutTransfer.totalLines = lines;
  BeginProgramExport(portionMask);
}

void InitDisplayLineWithText(EEP_Command* line, const char* text) {
  if (!line) return;
  // Resets the whole line, so a caller sets its own fields after this call.
  REC_InitDisplayLine(line);
  EEP_DisplDef& d = line->def.displ;
  if (text) StrCopyBounded(d.fs, text, sizeof d.fs < 512 ? sizeof d.fs : 512);
  d.fn = terminal_constants.display_width >= 256 ? 5 : 0;
}

void InitNewButtonLine(EEP_Command* line) {
  if (!line) return;
  EEP_DisplDef& d = line->def.displ;
  // With this firmware feature the button's size goes into wp and hp as an eighth of the display;
  // otherwise it has to stand in the text.
  if (FirmwareSupports(2)) {
    StrCopyBounded(d.fs, "\\btn($02,\"New\")", sizeof d.fs);
    d.wp = int16_t(LCD_GetWidth() / 8);
    d.hp = int16_t(LCD_GetHeight() / 8);
  } else if (LCD_GetWidth() < 256) {
    StrCopyBounded(d.fs, "\\btn(48,24,$02,\"New\")", sizeof d.fs);
  } else {
    StrCopyBounded(d.fs, "\\btn(64,24,$02,\"New\")", sizeof d.fs);
  }
}

int InitNewTableLine(EEP_Command* line, int x, int y) {
  if (!line) return 0;
  // Stays in the definition as a placeholder when the script has no table variable of scope 0.
  const char* table = "SelectMe";
  int index = 0;
  while (const ScriptSymbol* s = Script_NextSymbol(&index)) {
    const bool kind = s->flags & (SSYM_CALLABLE | SSYM_CONSTANT | SSYM_TYPE | SSYM_FUNCTION);
    if (!kind && (s->flags & 0xFFFF) == STC_TABLE && s->scope == 0) {
      table = s->name;
      break;
    }
  }
  EEP_DisplDef& d = line->def.displ;
  std::snprintf(d.fs, sizeof d.fs,
                "\\table(%s,rc=7,cc=4,bs=1,lw=1,fr=1,fc=1,t1=\"One\",t2=\"Two\",t3=\"Three\")", table);
  d.fl = 8;
  d.xp = int16_t(x);
  d.yp = int16_t(y);
  const int width = LCD_GetWidth(), height = LCD_GetHeight();
  // Keeps the size between 8 and the display's: at a width of 480, x = 100 gives 364, while x =
  // 470 gives -6 and so 8.
  auto limit = [](int v, int size) { return v < 8 ? 8 : v > size ? size : v; };
  d.wp = int16_t(limit(width - x - 16, width));
  d.hp = int16_t(limit(height - y - 16, height));
  return d.wp;
}

void InitNewMeterLine(EEP_Command* line, int x, int y, int width, int height) {
  if (!line) return;
  EEP_DisplDef& d = line->def.displ;
  d.xp = int16_t(x);
  d.yp = int16_t(y);
  d.wp = int16_t(width);
  d.hp = int16_t(height);
  MeterElement meter;
  // Receives the address of d.xp, so position and size must be stored before this call.
  METER_Init(&meter, &d.xp);
  METER_WriteDefinition(&meter, d.fs, int(sizeof d.fs < 512 ? sizeof d.fs : 512));
}
