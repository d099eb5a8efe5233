/*
 * Defines the application's tables and the lookups, conversions and counters that work on them.
 * Variable searches go through a sorted name index, which APPL_BuildVarNameIndex must rebuild
 * after definitions change, since APPL_FindVariable reads nothing else. Page lookups scan
 * eep_pages directly, mostly limited to the configured page count. Pages move between their stored
 * form and the working copy by way of two converters. A pass counter delays the saving of
 * non-volatile values.
 */
#include "model/appl_data.h"

#include <cstring>

#include "base/common_text.h"
#include "model/device_types.h"
#include "model/terminal_heap.h"
#include "model/terminal_memory.h"

TerminalSettings general_settings;
int32_t nr_used_pages;
uint32_t ApplicationGeneration;
UserSettings user_settings;
LcdLightSettings lcd_settings;
FileReference file_ref_table[NR_FILE_REFERENCES];
CanopenCfg canopen_cfg;
EEP_SdoChnl sdo_chnl[MAX_SDO_CLIENT_CHNLS];
EEP_PdoChnl pdo_chnl[MAX_PDO_CHANNELS];
int32_t nr_of_variables;
VarNameIndexEntry var_name_index[MAX_NR_OF_VARIABLES];
int32_t var_name_index_count;
VarTextSlot var_text_slots[NR_VAR_TEXT_SLOTS];
EEP_Command GlbEvts[MAX_GLOBAL_EVENT_DEFS];
TextLineSlot text_array[MAX_TEXT_ARRAY_LINES];
EEP_PageDef eep_pages[MAX_DISPLAY_PAGES_WOS];
DisplayPage display_page;

int DISP_GetCurrentPage() { return display_page.hdr.page_nr; }

namespace {
int32_t g_nvSaveCountdown = 0;

// Byte-wise comparison of names of at most MAX_VAR_NAME_LENGTH characters.
int CompareVarNames(const char* a, const char* b) {
  return std::strncmp(a, b, MAX_VAR_NAME_LENGTH);
}

// Equal when both end at the same position or all 16 characters agree.
bool PageNameEquals(const char* stored, const char* name) {
  return std::strncmp(stored, name, MAX_PAGE_NAME_LENGTH) == 0;
}

// Clamps the configured count to the table, so loops over eep_pages stay in bounds: 300 becomes
// 256 and -1 becomes 0.
int PageCountLimit() {
  int n = general_settings.nr_display_pages;
  if (n > MAX_DISPLAY_PAGES_WOS) n = MAX_DISPLAY_PAGES_WOS;
  return n < 0 ? 0 : n;
}

// Lowest (255 = none, then 0) or highest page group over the used page range;
// with a group >= 0 the subgroups of the slots in that group.
int ScanGroupValues(bool lowest, int group) {
  // The seeds lose against any real value: groups 3, 1, 7 take the lowest from 255 to 3 to 1, and
  // the highest from 0 to 3 to 7. If no slot matches, both searches give 0.
  int result = lowest ? 255 : 0;
  for (int i = 0; i < PageCountLimit(); ++i) {
    const Page_Header& h = eep_pages[i].hdr;
    if (group >= 0 && h.gr != group) continue;
    int v = group >= 0 ? h.gs : h.gr;
    if (lowest ? v < result : v > result) result = v;
  }
  return lowest && result == 255 ? 0 : result;
}
}  // namespace

EEP_VarDef* APPL_VarDefs() {
  // Address of a named region of the arena: fixed for the process, kept over resets.
  static EEP_VarDef* table = TA_RegionPtr<EEP_VarDef>("appl.var_defs", MAX_NR_OF_VARIABLES);
  return table;
}

VarVals* APPL_VarValues() {
  // Address of a named region of the arena: fixed for the process, kept over resets.
  static VarVals* table = TA_RegionPtr<VarVals>("appl.var_vals", MAX_NR_OF_VARIABLES);
  return table;
}

void APPL_BuildVarNameIndex() {
  // Resets the whole index first, so no entry from an earlier build survives beyond the new count.
  for (VarNameIndexEntry& e : var_name_index) {
    e.name[0] = 0;
    e.var_nr = -1;
  }
  int count = 0;
  const EEP_VarDef* defs = APPL_VarDefs();
  int n = nr_of_variables > MAX_NR_OF_VARIABLES ? MAX_NR_OF_VARIABLES : nr_of_variables;
  for (int v = 0; v < n; ++v) {
    if (!VarSlotInUse(defs[v])) continue;
    // Insertion sort: walks past smaller and equal names, so duplicates stay in order of variable
    // number. The comparison must be the one APPL_FindVariable uses, or its binary search would
    // miss entries.
    int pos = 0;
    while (pos < count && CompareVarNames(var_name_index[pos].name, defs[v].Name) <= 0) ++pos;
    if (pos >= MAX_NR_OF_VARIABLES) continue;
    int last = count < MAX_NR_OF_VARIABLES ? count : MAX_NR_OF_VARIABLES - 1;
    // Opens a gap at pos. With count 3 and pos 1, entries 1 and 2 move to 2 and 3; memmove is
    // needed because the ranges overlap.
    std::memmove(&var_name_index[pos + 1], &var_name_index[pos], sizeof(VarNameIndexEntry) * size_t(last - pos));
    StrCopyBounded(var_name_index[pos].name, defs[v].Name, MAX_VAR_NAME_LENGTH + 1);
    var_name_index[pos].var_nr = v;
    if (count < MAX_NR_OF_VARIABLES) ++count;
  }
  var_name_index_count = count;
}

// Returns the variable number, -1 for a null, empty or unknown name, and VAR_NONE for any name
// that begins with '-'. If names are duplicated, the entry the binary search meets first wins,
// which need not be the lowest number.
int APPL_FindVariable(const char* name) {
  if (!name) return -1;
  if (name[0] == '-') return VAR_NONE;
  if (name[0] == 0) return -1;
  int lo = 0, hi = var_name_index_count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareVarNames(var_name_index[mid].name, name);
    if (c == 0) return var_name_index[mid].var_nr;
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

int APPL_GetNrOfPages() { return general_settings.nr_display_pages; }

// Out-of-range slots report group 0, which can't be told apart from a page that really is in group
// 0.
int APPL_GetPageGroup(int slot) {
  if (slot < 0 || slot >= PageCountLimit()) return 0;
  return eep_pages[slot].hdr.gr;
}

int APPL_GetPageSubGroup(int slot) {
  if (slot < 0 || slot >= PageCountLimit()) return 0;
  return eep_pages[slot].hdr.gs;
}

// Returns the first matching slot. Subgroup 255 acts as a wildcard, so (3, 255) finds the first
// page of group 3.
int APPL_FindPageByGroup(int group, int subgroup) {
  for (int i = 0; i < PageCountLimit(); ++i) {
    const Page_Header& h = eep_pages[i].hdr;
    if (h.gr == group && (subgroup == 255 || h.gs == subgroup)) return i;
  }
  return -1;
}

int APPL_GetLowestPageGroup() { return ScanGroupValues(true, -1); }

int APPL_GetHighestPageGroup() { return ScanGroupValues(false, -1); }

int APPL_GetLowestSubGroup(int group) { return ScanGroupValues(true, group); }

int APPL_GetHighestSubGroup(int group) { return ScanGroupValues(false, group); }

// Unlike FindPageSlotByName, this searches the entire table, including slots beyond the configured
// page count, and answers 255 for a name beginning with '-'.
int APPL_FindPageByName(const char* name) {
  // An empty name would match every unused slot.
  if (!name || name[0] == 0) return -1;
  if (name[0] == '-') return 255;
  for (int i = 0; i < MAX_DISPLAY_PAGES_WOS; ++i)
    if (PageNameEquals(eep_pages[i].hdr.pn, name)) return i;
  return -1;
}

int FindPageSlotByName(const char* name) {
  if (!name || name[0] == 0) return -1;
  for (int i = 0; i < PageCountLimit(); ++i)
    if (PageNameEquals(eep_pages[i].hdr.pn, name)) return i;
  return -1;
}

int FindFreePageSlot(int start) {
  for (int i = start < 0 ? 0 : start; i < PageCountLimit(); ++i)
    if (!PageSlotInUse(eep_pages[i])) return i;
  return -1;
}

// Counts over the full table, independently of general_settings.nr_display_pages.
void CountDefinedPages() {
  int n = 0;
  for (const EEP_PageDef& p : eep_pages)
    if (PageSlotInUse(p)) ++n;
  nr_used_pages = n;
}

int MakeUniquePageName(const char* base, char* out) {
  if (!out) return 0;
  StrCopyBounded(out, base, MAX_PAGE_NAME_LENGTH + 1);
  if (out[0] == 0) StrCopyBounded(out, "NewPg", MAX_PAGE_NAME_LENGTH + 1);
  int len = StrLenBounded(out, MAX_PAGE_NAME_LENGTH);
  // Leaves room for two digits and the terminator within 16 characters. A 5-character name gets
  // its suffix at index 5; names of 15 or 16 characters have theirs written over from index 14.
  int digits_at = len >= MAX_PAGE_NAME_LENGTH - 1 ? MAX_PAGE_NAME_LENGTH - 2 : len;
  // The name is tested before a suffix is written, so the plain name is tried first, then "02",
  // "03" and so on.
  for (int n = 2; n <= 98; ++n) {
    if (FindPageSlotByName(out) < 0) return 1;
    out[digits_at] = char('0' + n / 10);
    out[digits_at + 1] = char('0' + n % 10);
    out[digits_at + 2] = 0;
  }
  return 0;
}

// Keeps the header and line definitions only; run-time state is dropped. Clearing the record first
// also gives the padding bytes a defined value.
void WorkingPageToPageRecord(const DisplayPage* src, EEP_PageDef* dst) {
  if (!src || !dst) return;
  std::memset(dst, 0, sizeof *dst);
  dst->hdr = src->hdr;
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) dst->cmd[i] = src->line[i].cmd;
}

// The reverse copy: all run-time state, requested_page included, starts at zero.
void PageRecordToWorkingPage(const EEP_PageDef* src, DisplayPage* dst) {
  if (!src || !dst) return;
  std::memset(dst, 0, sizeof *dst);
  dst->hdr = src->hdr;
  for (int i = 0; i < MAX_COMMANDS_PER_PAGE; ++i) dst->line[i].cmd = src->cmd[i];
}

int ElementKindHasSize(int kind) {
  switch (kind) {
    case 2: case 3: case 5: case 6: case 7: case 8: case 9: return 1;
    default: return 0;
  }
}

// Writes exactly width characters plus a terminator, right-aligned, so the buffer needs width + 1
// bytes. 255 in radix 16 with width 4 and fill '0' gives "00ff" and returns 1.
int FormatUnsignedInRadix(uint32_t value, char* buffer, int radix, char fill, int width) {
  if (!buffer) return 0;
  if (radix < 2 || radix > 36 || width < 1) {
    StrCopyBounded(buffer, "radix?", width >= 1 ? width + 1 : 7);
    return 0;
  }
  buffer[width] = 0;
  int pos = width - 1;
  // do-while, so that value 0 still produces one digit.
  do {
    uint32_t d = value % uint32_t(radix);
    buffer[pos--] = char(d < 10 ? '0' + d : 'a' + (d - 10));
    value /= uint32_t(radix);
  } while (value != 0 && pos >= 0);
  while (pos >= 0) buffer[pos--] = fill;
  // A remainder means high digits were cut off: 255 in radix 16 with width 1 leaves "f" and
  // returns 0.
  return value == 0 ? 1 : 0;
}

// Expects the fixed layout of __DATE__, "Mmm dd yyyy", with the day at offset 4 and the year at
// offset 7. Each output pointer may be null; on failure none is written.
int ParseCompileDate(const char* text, int* year, int* month, int* day) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The year starts at the eighth character: shorter texts are no date.
  if (!text || StrLenBounded(text, 8) < 8) return 0;
  int m = 0;
  while (m < 12 && CompareNoCaseN(text, kMonths[m], 3) != 0) ++m;
  if (m == 12) return 0;
  if (month) *month = m + 1;
  if (day) *day = ParseDecimalValue(text + 4);
  if (year) *year = ParseDecimalValue(text + 7);
  return 1;
}

bool APPL_NvSavePending() { return g_nvSaveCountdown > 0; }
void APPL_StartNvSave() { g_nvSaveCountdown = 100; }
void APPL_StopNvSave() { g_nvSaveCountdown = 0; }

// Call once per pass. Returns the count before this pass, so a started save yields 100, 99, down
// to 1, then 0.
int APPL_NvSaveCountdown() {
  int32_t old = g_nvSaveCountdown;
  if (g_nvSaveCountdown > 0) --g_nvSaveCountdown;
  // Changes flagged during a countdown wait until it reaches zero, then start one new round of
  // 100. Clearing the flag here lets later changes be noticed again.
  if (g_nvSaveCountdown == 0 && user_settings.nv_changed) {
    user_settings.nv_changed = 0;
    g_nvSaveCountdown = 100;
  }
  return old;
}

const char* APPL_GetPageName(int32_t page) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char name[MAX_PAGE_NAME_LENGTH + 1];
  if (page < 0 || page >= MAX_DISPLAY_PAGES_WOS || !PageSlotInUse(eep_pages[page])) return "";
  StrCopyBounded(name, eep_pages[page].hdr.pn, sizeof name);
  return name;
}
