// The system menu's diagnostic and information screens: error list, trace,
// channel, variable, page and memory lists, page browser, storage directory,
// structure sizes and the version box.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "canopen/cop_slave.h"
#include "canopen/sdoc.h"
#include "devices/key_matrix.h"
#include "devices/storage.h"
#include "devices/sys_menu.h"
#include "devices/tim_timebase.h"
#include "devices/vkbd.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "model/display_requests.h"
#include "base/common_text.h"
#include "model/terminal_heap.h"
#include "model/appl_calls.h"
#include "model/appl_loop_state.h"
#include "model/appl_run_state.h"
#include "model/appl_tick_state.h"
#include "base/trace.h"
#include "base/tool_state.h"

int32_t SysMenu_PageNumber = 0;
// Fills out with the text of a page line of kind 1 to 3; while it is null, SysMenu_PageListScreen
// shows such lines blank.
void (*SysMenu_LineRecordHook)(const EEP_Command* line, char* out, int size) = nullptr;
// Restarted by each key in SysMenu_BrowsePages, whose page label shows while less than 1000 has
// elapsed.
int32_t SysMenu_PageStopwatch = 0;
int32_t SysMenu_StructPage = 0;

namespace {

enum : uint8_t { kEnter = 13, kEscape = 27, kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64 };
enum : uint8_t { kUp = 72, kLeft = 75, kRight = 77, kDown = 80, kPgUp = 24, kPgDn = 25 };

// Scroll and view state that has to outlive a call, since a screen function makes one pass and
// returns. The First fields are the top row of a list and the H fields its horizontal offset; key
// handlers may step them out of range, and the next draw clamps them before use.
struct Lists {
  int32_t errFirst = 0, errH = 0;
  // traceNewest is the ring index the view hangs on, traceDrawn the entry count at the last full
  // draw, and traceShown the count last printed in the header.
  int32_t traceOptions = 0, traceLive = 0, traceNewest = 0, traceShown = 0, traceDrawn = 0, traceRows = 0;
  // traceV is the distance scrolled back from traceNewest, as 0 or a negative number; a draw makes
  // it positive when a short trace leaves rows empty.
  int32_t traceV = 0, traceH = 0;
  int32_t chanFirst = 0, chanH = 0;
  int32_t varFirst = 0, varH = 0;
  int32_t slotFirst = 0, pageH = 0;
  int32_t overlay = 0;
  int32_t memFirst = 0, memH = 0;
  int32_t dirFirst = 0, dirH = 0;
  uint16_t versionTick = 0;
};
Lists g;

void Font(int number) { LCD_SetFont(FONT_BuiltinBitmap[number]); }
int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The row from column h, cut at the screen's last column; "shortMark" for a
// text not longer than h.
void PrintScrolled(const char* text, int32_t h, const char* shortMark = "") {
  // An empty text ends here even at offset 0 and shows shortMark. The callers clamp h to 0 or more
  // first, so text + h below stays inside the text.
  const int32_t n = int32_t(std::strlen(text));
  if (n <= h) {
    MENU_Printf("%s", shortMark);
    return;
  }
  char part[256];
  StrCopyBounded(part, text + h, sizeof part);
  const int32_t keep = LCD_GetLastColumn() + 1;
  // On a screen of 256 or more columns the cut would be written behind the array, so the part is
  // left as copied.
  if (keep < int32_t(sizeof part)) part[keep] = 0;
  MENU_Printf("%s", part);
}

int32_t TraceCount() { return Trace_GetCount(); }

// The ring index of the newest entry: the one before the slot the next takes.
int32_t TraceNewest() { return (Trace_GetHeadSlot() - 1 + TRACE_RING_SIZE) % TRACE_RING_SIZE; }

// The menu engine edits the trace settings in place: plain 32-bit words.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free);
void* TraceMask() { return reinterpret_cast<void*>(&Trace_EnableMask); }
void* TraceStopWhenFull() { return reinterpret_cast<void*>(&Trace_StopWhenFull); }

// The codes 1, 2 and 4 are the MENU_Run results that SysMenu_TraceScreen tests for: leave the
// trace, go back to it, and clear it before going back. Items with code 0 edit a setting in place.
// No item count goes with the table, so the empty last entry has to stay.
MenuItem g_traceOptions[] = {
    {MENU_TITLE, {}, "Trace History Options", nullptr, MENU_NONE, 0, 0x28, 0, 0},
    {MENU_ITEM, {}, "Exit Trace Display", nullptr, MENU_NONE, 0, 0, 1, 0},
    {MENU_ITEM, {}, "Back to Trace Display", nullptr, MENU_NONE, 0, 0, 2, 0},
    {MENU_ITEM, {}, "Show messages from CAN1 = %01d", TraceMask(), MENU_BitFlag(MENU_U32, 0), 0, 0, 0, 0},
    {MENU_ITEM, {}, "Show messages from CAN2 = %01d", TraceMask(), MENU_BitFlag(MENU_U32, 1), 0, 0, 0, 0},
    {MENU_ITEM, {}, "Show openABK messages   = %01d", TraceMask(), MENU_BitFlag(MENU_U32, 6), 0, 0, 0, 0},
    {MENU_ITEM, {}, "Show CAN-via-UDP frames = %01d", TraceMask(), MENU_BitFlag(MENU_U32, 2), 0, 0, 0, 0},
    {MENU_ITEM, {}, "Show any UDP/IP traffic = %01d", TraceMask(), MENU_BitFlag(MENU_U32, 4), 0, 0, 0, 0},
    {MENU_ITEM, {}, "Show any TCP/IP traffic = %01d", TraceMask(), MENU_BitFlag(MENU_U32, 5), 0, 0, 0, 0},
    {MENU_ITEM, {}, "Stop when buffer is full= %s", TraceStopWhenFull(), MENU_BOOL, 0, 0, 0, 0},
    {MENU_ITEM, {}, "Clear trace history buffer", nullptr, MENU_NONE, 0, 0, 4, 0},
    {},
};

// drawnCount belongs to the rows on the screen and count is the current total, so the two differ
// once entries arrive after a draw. With drawnCount 100, 12 rows and traceV 0 it prints 89 .. 100;
// with traceV -11 it prints 78 .. 89.
void TraceHeader(int32_t drawnCount, int32_t count) {
  if (count <= 0) {
    MENU_Printf("No messages, F1=quit");
    return;
  }
  MENU_Printf("Trace #%d .. %d of %d; F1=quit, F2=%s", int(drawnCount + g.traceV - g.traceRows + 1),
              int(drawnCount + g.traceV), int(count), g.traceLive ? "stop" : "run ");
}

// The start of a list's full draw: its font, an empty screen, the first row
// and the horizontal offset in their ranges.
void BeginList(int font, int32_t* first, int32_t firstMax, int32_t* h) {
  // The key handlers step the first row and the offset without looking at their limits; both come
  // back into range here, before the caller's rows use them.
  Font(font);
  MENU_ClearScreen();
  *first = Clamp(*first, 0, firstMax);
  *h = Clamp(*h, 0, 60);
}

// The end of a pass of the plain lists: Escape, F3 and F4 leave (0); up and
// down move the first row, left and right the offset; every key redraws.
int ListKeys(const char* label, int32_t* first, int32_t* h) {
  SYS_YieldToGui(label);
  if (!KEY_KeyHit()) return 1;
  APPL_SystemScreenRedraw = 1;
  switch (SysMenu_WaitKey()) {
    case kEscape: case kF3: case kF4: return 0;
    case kUp: --*first; break;
    case kDown: ++*first; break;
    case kLeft: --*h; break;
    case kRight: ++*h; break;
    default: break;
  }
  return 1;
}

// Hides the buttons of the screen before, so that the one at index 0 stands alone. The code is one
// that the calling screen handles as a key: 27 is kEscape, 13 is kEnter.
void CentredSoftkey(const char* label, int32_t code) {
  APPL_HideSoftkeyButtons();
  APPL_ShowSoftkeyButton(0, -1, -1, label, code, 0, -1);
}

}  // namespace

// ---- error list -----------------------------------------------------------

int SysMenu_ErrorListScreen() {
  // The state number tells a first call from a later one, so the setup runs once per visit.
  // Leaving sets it back to 0, without which the next visit would skip the setup.
  if (SysMenu.screenState != 221) {
    SysMenu.screenState = 221;
    APPL_SystemScreenRedraw = 1;
    CentredSoftkey("Cancel", 27);
    if (VKBD_Keyboard.window.style & GUI_WS_VISIBLE) VKBD_SetLayoutMode(&VKBD_Keyboard, 0);
  }
  const int32_t count = ErrList_Count();
  // Bit 0 of the marker requests a redraw without a key. After the draw just this bit is cleared
  // and the others are kept.
  if (APPL_SystemScreenRedraw || (ErrList_ChangeMarker & 1)) {
    SysMenu_SelectLargeFont();
    SysMenu_ScreenReset();
    MENU_GotoXY(0, 0);
    if (count <= 0) MENU_Printf("No messages, F1=quit\r\n");
    else MENU_Printf("%d msgs, F1=erase\r\n", int(count));
    // For an empty list count - 1 is -1, which Clamp would return as the first row, so the limit
    // is held at 0.
    g.errFirst = Clamp(g.errFirst, 0, count - 1 < 0 ? 0 : count - 1);
    g.errH = Clamp(g.errH, 0, 60);
    // Messages fill rows 1 to LCD_GetLastRow() - 1, below the header, so the line break after the
    // last one still has a row to go to.
    for (int32_t i = 0; i < LCD_GetLastRow() - 1 && g.errFirst + i < count; ++i) {
      MENU_GotoXY(0, i + 1);
      MENU_Printf("(%02d)", int(g.errFirst + i + 1));
      PrintScrolled(ErrList_GetText(g.errFirst + i), g.errH, " <<");
      MENU_Printf("\r\n");
    }
    APPL_SystemScreenRedraw = 0;
    ErrList_ChangeMarker &= uint8_t(~1);
  }
  SYS_YieldToGui("ErrList");
  SysMenu_Refresh();
  if (!KEY_KeyHit()) return 1;
  switch (KEY_GetKey()) {
    case kEscape: case kF2: case kF3: case kF4: break;
    case kF1:
      // With nothing to erase, F1 leaves the screen, as the header says in that case; otherwise it
      // erases and stays.
      if (count <= 0) break;
      ErrList_Clear();
      return 1;
    case kF5: case kLeft: g.errH--; APPL_SystemScreenRedraw = 1; return 1;
    case kF6: case kRight: g.errH++; APPL_SystemScreenRedraw = 1; return 1;
    case kUp: g.errFirst--; APPL_SystemScreenRedraw = 1; return 1;
    case kDown: g.errFirst++; APPL_SystemScreenRedraw = 1; return 1;
    default: return 1;
  }
  SysMenu.screenState = 0;
  return SysMenu_ExitScreen();
}

// ---- trace ----------------------------------------------------------------

void SysMenu_ShowTraceSoftkeys() {
  // Needed on entry and again after the options menu, because F3 hides these buttons before it
  // opens that menu.
  APPL_HideSoftkeyButtons();
  static const struct {
    const char* label;
    int32_t code;
  } kKeys[4] = {{"PgUP", kPgUp}, {"PgDN", kPgDn}, {"F2:RUN", kF2}, {"Menu", kF3}};
  for (int i = 0; i < 4; ++i) APPL_ShowSoftkeyButton(i, -4, -1, kKeys[i].label, kKeys[i].code, 1, -1);
  if (VKBD_Keyboard.window.style & GUI_WS_VISIBLE) VKBD_SetLayoutMode(&VKBD_Keyboard, 0);
}

// Runs one pass in one of two modes: the options menu while g.traceOptions is set, otherwise the
// trace rows and their keys. It returns 1 to stay open and the result of SysMenu_ExitScreen on
// leaving.
int SysMenu_TraceScreen() {
  if (SysMenu.screenState != 222) {
    SysMenu.screenState = 222;
    APPL_SystemScreenRedraw = 1;
    g.traceOptions = 0;
    g.traceV = g.traceH = 0;
    SysMenu_ShowTraceSoftkeys();
    // The trace opens stopped at the entry that is newest now; F2 makes it follow later ones.
    g.traceLive = 0;
    g.traceNewest = TraceNewest();
  }
  if (g.traceOptions) {
    // Set again before each MENU_Run, so the menu hands control back and this function can return
    // to its caller between passes.
    MENU_State.flags |= MENU_F_SINGLE_PASS;
    const int32_t r = MENU_Run();
    if (r == 1) {
      g.traceOptions = 0;
      SysMenu.screenState = 0;
      return SysMenu_ExitScreen();
    }
    // Any other result keeps the options open, and the next call comes back to MENU_Run. Results 2
    // and 4 both go on to the full trace draw below in this same call.
    if (r != 2 && r != 4) return 1;
    if (r == 4) Trace_Clear();
    g.traceOptions = 0;
    SysMenu_ShowTraceSoftkeys();
    APPL_SystemScreenRedraw = 1;
    g.traceH = 0;
  }
  // While stopped, traceNewest does not move, so the rows keep naming the same ring slots as
  // entries arrive.
  if (g.traceLive && TraceNewest() != g.traceNewest) {
    g.traceNewest = TraceNewest();
    APPL_SystemScreenRedraw = 1;
  }
  SysMenu_SelectLargeFont();
  const int32_t count = TraceCount();
  if (APPL_SystemScreenRedraw) {
    // No automatic line wrap: a row as wide as the screen stays one row.
    const uint8_t savedTextFlags = LCD_Screen.textFlags;
    LCD_Screen.textFlags = uint8_t(savedTextFlags & ~1);
    LCD_ResetTextStyle();
    LCD_ClearScreen();
    MENU_GotoXY(0, 0);
    g.traceDrawn = g.traceShown = count;
    // With a window 240 pixels high and characters of 16, this gives (240 - 32) / 16 - 1 = 12
    // rows. The next line keeps at least one on a very low window.
    g.traceRows = (LCD_GetWindowHeight() - 32) / LCD_GetCharHeight('0') - 1;
    if (g.traceRows < 1) g.traceRows = 1;
    if (g.traceV > 0) g.traceV = 0;
    // This lower limit comes after the upper one because it has to win for a short trace. With 12
    // rows and 100 entries it is -89; with 3 entries it is 8, which puts the newest entry in the
    // loop's row 3 rather than at the bottom.
    if (g.traceV < g.traceRows - 1 - count) g.traceV = g.traceRows - 1 - count;
    g.traceH = Clamp(g.traceH, 0, 60);
    TraceHeader(count, count);
    MENU_Printf("\r\n");
    for (int32_t i = 0; i < g.traceRows; ++i) {
      MENU_GotoXY(0, i + 1);
      // The bottom row shows traceNewest + traceV and each row above it the slot before. With
      // traceNewest 5, traceV 0 and 12 rows, the top row gets 5 - 11 = -6.
      int32_t index = g.traceNewest + g.traceV + i - (g.traceRows - 1);
      // The remainder of a negative number stays negative in C++, so 256 is added before the
      // second one: -6 becomes 250, a slot at the ring's end.
      index = ((index % 256) + 256) % 256;
      char text[TRACE_TEXT_SIZE + 1];
      Trace_EntryToText(index, text, sizeof text);
      PrintScrolled(text, g.traceH, " <<");
      MENU_Printf("\r\n");
    }
    // LCD_Screen is shared with the other screens, so the wrap setting goes back as soon as the
    // rows are done.
    LCD_Screen.textFlags = savedTextFlags;
    APPL_SystemScreenRedraw = 0;
  } else if (count != g.traceShown) {
    // The rows stay as they are and just the header is printed again. Passing traceDrawn keeps its
    // row numbers on the entries still shown, while the total moves on.
    MENU_GotoXY(0, 0);
    TraceHeader(g.traceDrawn, count);
    g.traceShown = count;
  }
  SYS_YieldToGui("TraceDisp");
  SysMenu_Refresh();
  if (!KEY_KeyHit()) return 1;
  switch (KEY_GetKey()) {
    // A step of one row less than the screen holds keeps one entry in view from page to page.
    // Scrolling also stops the live mode, which would otherwise redraw with each new entry.
    case kPgUp: case kUp: g.traceLive = 0; g.traceV -= g.traceRows - 1; break;
    case kPgDn:
    case kDown:
      g.traceLive = 0;
      if (g.traceV < 0) {
        g.traceV += g.traceRows - 1;
      } else {
        // At the bottom already, paging down moves the view to the entry that is newest now, which
        // refreshes a stopped trace.
        g.traceV = 0;
        g.traceNewest = TraceNewest();
      }
      break;
    case kEscape: case kF1: case kF4:
      SysMenu.screenState = 0;
      return SysMenu_ExitScreen();
    case kF2:
      if (g.traceLive) {
        g.traceLive = 0;
      } else {
        g.traceLive = 1;
        // Following starts at the bottom, since a view scrolled back would not show the entries
        // that arrive.
        g.traceV = 0;
      }
      break;
    case kF3:
      APPL_HideSoftkeyButtons();
      LCD_ClearScreen();
      MENU_State.flags = 0x88;
      MENU_State.items = g_traceOptions;
      MENU_GotoXY(0, 0);
      // The next call enters the MENU_Run branch. This returns without a redraw request, as the
      // cleared screen now belongs to the menu.
      g.traceOptions = 1;
      return 1;
    case kF5: case kLeft: g.traceH--; break;
    case kF6: case kRight: g.traceH++; break;
    default: return 1;
  }
  APPL_SystemScreenRedraw = 1;
  return 1;
}

// ---- lists ----------------------------------------------------------------

int SysMenu_ChannelListScreen() {
  if (APPL_SystemScreenRedraw) {
    BeginList(FONT_6x8, &g.chanFirst, 20, &g.chanH);
    MENU_Printf("Chann: %d*SDO, %d*PDO", 16, 6);
    // A key ends the drawing early. Nothing is lost by that, since any key taken by ListKeys
    // requests a full redraw.
    for (int32_t r = 0; r < LCD_GetLastRow() - 1 && !SysMenu_PollKey(); ++r) {
      // The list is one run of rows: 0 is blank, 1 the SDO heading, 2 to 17 the SDO clients 0 to
      // 15, 18 the PDO heading and 19 to 24 the PDOs 0 to 5. With chanFirst 3 the top row is
      // client 1.
      const int32_t n = g.chanFirst + r;
      char* row = SysMenu.row + 1;
      const int32_t size = int32_t(sizeof SysMenu.row) - 1;
      row[0] = 0;
      if (n == 1) {
        StrCopyBounded(row, "St CurrObj  RxCnt TxCnt ErrorCode", size);
      } else if (n >= 2 && n <= 17) {
        // One SDO client: transfer state, the object it works on, the bytes
        // moved so far by reading or writing, the last abort code.
        const SdocTabEntry* e = SdocGetEntry(n - 2);
        // A null entry prints as zeros. The count appears under RxCnt for direction 1 and under
        // TxCnt for direction 0, with 0 in the other column.
        const unsigned moved = e ? e->count : 0u;
        std::snprintf(row, size_t(size), "%02X %04X.%02X %05u %05u $%08X", e ? e->transferState : 0u,
                      e ? e->objIndex : 0u, e ? e->objSubindex : 0u, e && e->direction == 1 ? moved : 0u,
                      e && e->direction == 0 ? moved : 0u, unsigned(e ? e->abortCode : 0u));
      } else if (n == 18) {
        StrCopyBounded(row, "CanId Flg Typ Dir Cycle Count D0 D1 D2 D3 D4 D5 D6 D7", size);
      } else if (n >= 19 && n <= 24) {
        const int j = n - 19;
        const CopPdoMirror& p = COP_Mirror.Pdo[j];
        std::snprintf(row, size_t(size), "%05d $%02X %03d $%02X %05d %05u %02X %02X %02X %02X %02X %02X %02X %02X",
                      int(p.CanId), pdo_chnl[j].fl, pdo_chnl[j].tt, j < 3 ? 0 : 1, int(p.Cycle), p.MsgCount,
                      p.Data[0], p.Data[1], p.Data[2], p.Data[3], p.Data[4], p.Data[5], p.Data[6], p.Data[7]);
      }
      MENU_GotoXY(0, r);
      MENU_Printf("\r\n");
      PrintScrolled(row, g.chanH);
    }
    APPL_SystemScreenRedraw = 0;
  }
  return ListKeys("ChanLst", &g.chanFirst, &g.chanH);
}

// Brings the variables up to date with UpdVar on each pass but draws them on request: after a key,
// or when the 100 ms flags carry bit 0x10.
int SysMenu_VariableListScreen() {
  UpdVar();
  if (ApplTick.flags_100ms & 0x10) {
    // Clearing the bit makes one setting of it cause one redraw; left set, it would redraw on
    // every pass.
    ApplTick.flags_100ms &= uint8_t(~0x10);
    APPL_SystemScreenRedraw = 1;
  }
  if (APPL_SystemScreenRedraw) {
    Font(FONT_8x16);
    LCD_SetClipWindow(nullptr, 0);
    MENU_ClearScreen();
    g.varFirst = Clamp(g.varFirst, 0, 255);
    g.varH = Clamp(g.varH, 0, 60);
    const EEP_VarDef* defs = APPL_VarDefs();
    const VarVals* vals = APPL_VarValues();
    for (int32_t i = 0; i <= LCD_GetLastRow() && !SysMenu_PollKey(); ++i) {
      char* row = SysMenu.row + 1;
      const size_t size = sizeof SysMenu.row - 1;
      row[0] = 0;
      // Row 0 holds the heading and row i the variable q - 1, so with varFirst 10 the first line
      // below the heading is variable 10. The last one shown is 254; from q 256 on the rows stay
      // blank.
      const int32_t q = g.varFirst + i;
      if (q < 256) {
        if (i == 0) {
          StrCopyBounded(row, "Nr Var-Name   Flg Acc Tim InValue  EdValue  OutValue", int(size));
        } else {
          const int32_t v = q - 1;
          const uint8_t c = uint8_t(defs[v].Name[0]);
          // A name starting with byte 0 or 255 marks an unused definition. For the others %10.10s
          // pads or cuts the name to ten characters, which keeps the columns in line.
          if (c != 0 && c != 255)
            std::snprintf(row, size, "%02d %10.10s $%02X %03d %03d %07ld  %07ld  %07ld", int(v), defs[v].Name,
                          vals[v].flags, vals[v].access_copy, int(vals[v].countdown), long(vals[v].raw_input),
                          long(vals[v].scaled_int), long(vals[v].raw_output));
          else
            std::snprintf(row, size, "%02d   [ unused entry ]", int(v));
        }
      }
      PrintScrolled(row, g.varH);
      MENU_Printf("\r\n");
    }
    APPL_SystemScreenRedraw = 0;
  }
  SYS_YieldToGui("VarLst");
  if (!KEY_KeyHit()) return 1;
  APPL_SystemScreenRedraw = 1;
  switch (SysMenu_WaitKey()) {
    case kEnter: case kEscape: case kF3: case kF4: return 0;
    case kF1: case kLeft: g.varH--; break;
    case kF2: case kRight: g.varH++; break;
    case kUp: g.varFirst--; break;
    case kDown: g.varFirst++; break;
    default: break;
  }
  return 1;
}

// Lists the command lines of one stored page as text. F1 and F2 change the page and stop at the
// first and last, and the arrows scroll the lines and the offset.
int SysMenu_PageListScreen() {
  const int32_t pages = general_settings.nr_display_pages;
  if (APPL_SystemScreenRedraw) {
    // Also a negative page or one at the count reads no slot outside the pages.
    if (SysMenu_PageNumber < 0 || SysMenu_PageNumber > pages - 1) SysMenu_PageNumber = 0;
    BeginList(FONT_6x8, &g.slotFirst, 50, &g.pageH);
    MENU_Printf("Page%d F1=prev F2=next", int(SysMenu_PageNumber));
    for (int32_t r = 0; r < LCD_GetLastRow() && !SysMenu_PollKey(); ++r) {
      const int32_t n = g.slotFirst + r;
      char line[300] = "";
      // The page count comes from the settings, so the array's own limit is tested as well; beyond
      // either limit the line stays empty.
      if (n < MAX_COMMANDS_PER_PAGE && SysMenu_PageNumber < MAX_DISPLAY_PAGES_WOS) {
        const EEP_Command& slot = eep_pages[SysMenu_PageNumber].cmd[n];
        const uint8_t kind = slot.kind;
        // Kinds 0 and 255 both count as unused, kinds 1 to 3 go to the hook, and any other kind is
        // printed as a number.
        if (kind == 0 || kind == 255) std::snprintf(line, sizeof line, "; line %d: unused", int(n));
        else if (kind >= 1 && kind <= 3) {
          if (SysMenu_LineRecordHook) SysMenu_LineRecordHook(&slot, line, sizeof line);
        } else std::snprintf(line, sizeof line, "; line %d: type=%d ??", int(n), kind);
      }
      MENU_Printf("\r\n");
      PrintScrolled(line, g.pageH);
    }
    APPL_SystemScreenRedraw = 0;
  }
  SYS_YieldToGui("PageLst");
  if (!KEY_KeyHit()) return 1;
  APPL_SystemScreenRedraw = 1;
  switch (SysMenu_WaitKey()) {
    case kEscape: case kF3: case kF4: return 0;
    case kF1: if (SysMenu_PageNumber > 0) --SysMenu_PageNumber; break;
    case kF2: if (SysMenu_PageNumber < pages - 1) ++SysMenu_PageNumber; break;
    case kUp: g.slotFirst--; break;
    case kDown: g.slotFirst++; break;
    case kLeft: g.pageH--; break;
    case kRight: g.pageH++; break;
    default: break;
  }
  return 1;
}

// Shows the real display pages one after another, each with a label that disappears some time
// after the last key. SysMenu_PageNumber is stepped freely by the keys and wrapped at the next
// redraw.
int SysMenu_BrowsePages() {
  const int32_t overlay = TIM_StopwatchElapsed(&SysMenu_PageStopwatch) < 1000;
  UpdVar();
  // A redraw is due when the label has to appear or go, or on the periodic bit. Comparing with the
  // stored state makes a change of the label cause one redraw.
  if (overlay != g.overlay || (ApplTick.flags_100ms & 0x10)) {
    ApplTick.flags_100ms &= uint8_t(~0x10);
    g.overlay = overlay;
    APPL_SystemScreenRedraw = 1;
  }
  if (APPL_SystemScreenRedraw) {
    // Run mode 1 becomes 2 for the time of browsing, and leaving turns 2 back into 1. A different
    // mode is left alone at both ends.
    if (APPL_RunMode == 1) APPL_SetRunMode(2);
    // With 5 used pages, stepping on from page 4 gives 5 and wraps to 0, and stepping back from 0
    // gives -1 and wraps to 4.
    if (SysMenu_PageNumber >= nr_used_pages) SysMenu_PageNumber = 0;
    if (SysMenu_PageNumber < 0) SysMenu_PageNumber = nr_used_pages - 1;
    DISP_Page.redraw_all = 1;
    const int ok = DISP_SwitchPageFromBelow(DISP_SWITCH_BY_EDITOR, SysMenu_PageNumber);
    Font(FONT_8x16);
    LCD_SetFgColor(0);
    LCD_SetBgColor(0xFFFF);
    LCD_ResetTextStyle();
    LCD_GotoXY(0, 0);
    LCD_SetZoom(1, 1);
    // A failed switch is reported whether or not the label is due, since no new page shows what
    // happened.
    if (ok <= 0) LCD_Printf(" Failed to load\r\n page #%d", int(SysMenu_PageNumber));
    else if (overlay)
      LCD_Printf(" Page %d/%d :\r\n \"%s\" ", int(display_page.hdr.page_nr), int(nr_used_pages - 1),
                 display_page.hdr.pn);
    APPL_SystemScreenRedraw = 0;
  }
  SYS_YieldToGui("BrowseP");
  if (!KEY_KeyHit()) return 1;
  APPL_SystemScreenRedraw = 1;
  // Any key starts the label's time again, so the page reached next is shown with its number and
  // name.
  TIM_StopwatchStart(&SysMenu_PageStopwatch);
  switch (KEY_GetKey()) {
    case kEnter: case kEscape: case kF3: case kF4:
      if (APPL_RunMode == 2) APPL_SetRunMode(1);
      SysMenu_ScreenReset();
      return 0;
    case kUp: case kLeft: --SysMenu_PageNumber; break;
    case kRight: case kDown: ++SysMenu_PageNumber; break;
    default: break;
  }
  return 1;
}

// Walks the heap's chain of nodes from the top of the range downwards and prints each with the gap
// to the next lower one, then the range and the free memory.
int SysMenu_MemoryListScreen() {
  if (APPL_SystemScreenRedraw) {
    BeginList(FONT_6x8, &g.memFirst, 50, &g.memH);
    TAddr low = 0, high = 0;
    MEM_GetRange(&low, &high);
    if (!low || !high || low >= high) {
      MENU_Printf(" Dynamic Memory\r\n is not initialized.\r\n");
    } else {
      TAddr node = high - MEM_HEADER_SIZE;
      // The fixed limit also ends a walk whose links run in a circle.
      for (int32_t i = 0; i <= 20 && node; ++i) {
        const MEM_Node* n = TA_Ptr<MEM_Node>(node);
        if (!n) break;
        uint16_t gap = 0;
        if (i > 0 && n->next) {
          const MEM_Node* lower = TA_Ptr<MEM_Node>(n->next);
          // The gap is the space between the end of the lower block and this node. With the node
          // at 0x2000 and the lower one at 0x1F00 with size 0xC0, it is 0x100 - 0xC0 = 64. It is
          // kept in 16 bits, so larger values wrap at 65536.
          if (lower) gap = uint16_t(node - n->next - lower->size);
        }
        const int32_t row = i - g.memFirst;
        if (row >= 0 && row < LCD_GetLastRow()) {
          char text[100];
          if (i == g.memFirst) StrCopyBounded(text, "Nr Address  Size  Flags Gap", sizeof text);
          else std::snprintf(text, sizeof text, "%02d %08X %05d $%02X  %05u", int(i), unsigned(node), int(n->size),
                             n->flag, unsigned(gap));
          PrintScrolled(text, g.memH);
          MENU_Printf("\r\n");
        }
        // Pass 0 stands for the heading and does not move on, so the top node is visited again and
        // printed as number 1.
        if (i == 0) continue;
        const TAddr next = n->next;
        if (!next) break;
        // A link outside this range has no room for a whole header inside the heap. It is printed
        // and not followed, so that no node is read through it.
        if (next < low || next > high - MEM_HEADER_SIZE) {
          if (LCD_GetCursorRow() < LCD_GetLastRow()) MENU_Printf("\r\nExc@ %08X", unsigned(next));
          break;
        }
        node = next;
      }
    }
    // Each closing line begins with its own line break, so it is printed while a row is left below
    // the cursor and dropped otherwise.
    if (LCD_GetCursorRow() < LCD_GetLastRow()) MENU_Printf("\r\n range_lo= %08X", unsigned(low));
    if (LCD_GetCursorRow() < LCD_GetLastRow()) MENU_Printf("\r\n range_hi= %08X", unsigned(high));
    if (LCD_GetCursorRow() < LCD_GetLastRow()) MENU_Printf("\r\n range_size= %ld", long(high) - long(low));
    if (LCD_GetCursorRow() < LCD_GetLastRow()) MENU_Printf("\r\n MEM_avail.= %ld", long(MEM_Avail()));
    APPL_SystemScreenRedraw = 0;
  }
  return ListKeys("MemLst", &g.memFirst, &g.memH);
}

int SysMenu_DirectoryScreen() {
  if (APPL_SystemScreenRedraw) {
    LCD_ClearScreen();
    BeginList(FONT_8x8, &g.dirFirst, 50, &g.dirH);
    for (int32_t i = 0; i < 25; ++i) {
      // Item i goes to row i - dirFirst. The heading takes the top row in place of item dirFirst,
      // and n below comes to the same number as i.
      const int32_t row = i - g.dirFirst;
      if (row < 0 || row >= LCD_GetLastRow()) continue;
      MENU_GotoXY(0, row);
      char text[100];
      if (row == 0) {
        StrCopyBounded(text, "Nr Name Address  RamI FlshI I.Size Medium Offset", sizeof text);
      } else {
        const int32_t n = g.dirFirst + row;
        const StorageDirEntry* e = n < STOR_ITEM_TYPES ? &STOR_Directory[n] : nullptr;
        // The end is the first offset behind the item: offset 0x1000 with 4 records of 0x100 bytes
        // gives 0x1400. The cast makes the product unsigned 32-bit.
        const uint32_t end = e ? e->offset + uint32_t(e->storageCount) * e->itemSize : 0;
        std::snprintf(text, sizeof text, "%02d %4s %08X %05d %05d %06ld %02d  $%06lX..$%06lX", int(n),
                      STOR_ItemTypeName(n), unsigned(e ? TA_FromPtr(e->address) : 0), e ? e->ramCount : 0,
                      e ? e->storageCount : 0, long(e ? e->itemSize : 0), e ? e->medium : 0,
                      (unsigned long)(e ? e->offset : 0), (unsigned long)end);
      }
      PrintScrolled(text, g.dirH);
    }
    if (LCD_GetCursorRow() < LCD_GetLastRow()) MENU_Printf("\r\n Entries=%d", 25);
    APPL_SystemScreenRedraw = 0;
  }
  SYS_YieldToGui("DirLst");
  if (!KEY_KeyHit()) return 1;
  switch (SysMenu_WaitKey()) {
    case kEscape: case kF3: case kF4: return 0;
    case kF1: case kLeft: g.dirH--; break;
    case kF2: case kRight: g.dirH++; break;
    case kUp: g.dirFirst--; break;
    case kDown: g.dirFirst++; break;
    default: return 1;
  }
  APPL_SystemScreenRedraw = 1;
  return 1;
}

int SysMenu_StructSizesScreen() {
  // Each text serves as a printf format with value as its one argument, so it needs exactly one
  // %d. Slots a page does not fill have a null text, which the draw skips.
  struct Row {
    const char* text;
    int32_t value;
  };
  struct Page {
    const char* heading;
    Row rows[9];
  };
  // The numbers are written out rather than taken with sizeof, so they do not follow a change to a
  // struct or a limit.
  static const Page kPages[8] = {
      {"\r\n Firmware switches & macros",
       {{"\r\n  MAX_SDO_CLIENT_CHNLS  = %d", 16}, {"\r\n  MAX_PDO_CHANNELS      = %d", 6},
        {"\r\n  MAX_NR_OF_VARIABLES   = %d", 255}, {"\r\n  MAX_GLOBAL_EVENT_DEFS = %d", 100},
        {"\r\n  MAX_COMMANDS_PER_PAGE = %d", 100}, {"\r\n  MAX_DISPLAY_PAGES_WOS = %d", 256},
        {"\r\n  MAX_ICON_MEMORY_SIZE  = %d", 1048576}, {"\r\n  MAX_TEXT_ARRAY_LINES  = %d", 4096}}},
      {"\r\n Max STRING LENGTHs",
       {{"\r\n  MAX_FORMAT_STRING_LEN = %d", 511}, {"\r\n  MAX_DISPL_EXPR_LENGTH = %d", 64},
        {"\r\n  MAX_EVENT_STRING_LEN  = %d", 128}, {"\r\n  MAX_REACTION_STR_LEN  = %d", 128},
        {"\r\n  MAX_COMMAND_LINE_LEN  = %d", 255}, {"\r\n  MAX_PAGE_NAME_LENGTH  = %d", 16},
        {"\r\n  MAX_VAR_NAME_LENGTH   = %d", 40}, {"\r\n  MAX_ICON_NAME_LENGTH  = %d", 8},
        {"\r\n  MAX_TEXT_ARRAY_LINE_L = %d", 80}}},
      {"\r\n Display Page Structs",
       {{"\r\n  EEP_DisplDef = %d", 632}, {"\r\n  EEP_EventDef = %d", 258}, {"\r\n  EEP_CmdlineDef=%d", 256},
        {"\r\n  EEP_CmdDefU = %d", 632}, {"\r\n  EEP_Command = %d", 656}, {"\r\n  Page_Header = %d", 104},
        {"\r\n  EEP_PageDef = %d", 65704}}},
      {"\r\n Communication Channel Structs",
       {{"\r\n  CanopenCfg = %d", 10}, {"\r\n  EEP_SdoChnl= %d", 12}, {"\r\n  EEP_PdoChnl= %d", 44},
        {"\r\n  EEP_SdoDef = %d", 8}}},
      {"\r\n VAR Definition Structs",
       {{"\r\n  EEP_VarDefUnion = %d", 8}, {"\r\n  EEP_VarDef      = %d", 100}, {"\r\n\n  T_BIOS_CFG      = %d", 32}}},
      {"\r\n Miscellaneous FLASH Structures",
       {{"\r\n  TextLine= %d", 88}, {"\r\n  DisplDef= %d", 632}, {"\r\n  EventDef= %d", 258},
        {"\r\n  CmdlineD= %d", 256}, {"\r\n  CmdDefU = %d", 632}, {"\r\n  EEP_Cmd = %d", 656},
        {"\r\n  GlbEvts = %d", 65600}}},
      {"\r\n Miscellaneous RAM Structs",
       {{"\r\n  PageHdr = %d", 104}, {"\r\n  IconHdr = %d", 28}, {"\r\n  MemHdr  = %d", 16}, {"\r\n  PageInfo= %d", 28},
        {"\r\n  VarVals = %d", 72}, {"\r\n  SdoChnIn= %d", 3}, {"\r\n  PdoData = %d", 40}}},
      {"\r\n More RAM Structures",
       {{"\r\n  XutCommand  = %d", 684}, {"\r\n  DisplayValue= %d", 80}, {"\r\n  TouchArea   = %d", 20},
        {"\r\n  DisplayPage = %d", 79048}, {"\r\n  IconHeader  = %d", 28}}},
  };
  if (APPL_SystemScreenRedraw) {
    Font(FONT_6x8);
    MENU_ClearScreen();
    MENU_Printf("Dimensions & Struct Sizes (%d)", int(SysMenu_StructPage));
    APPL_SystemScreenRedraw = 0;
    // A step off either end, to -1 or 8, comes back to page 0. The flag was cleared just above and
    // is set again, so the next pass draws that page.
    if (SysMenu_StructPage < 0 || SysMenu_StructPage > 7) {
      SysMenu_StructPage = 0;
      APPL_SystemScreenRedraw = 1;
    } else {
      const Page& p = kPages[SysMenu_StructPage];
      MENU_Printf("%s", p.heading);
      for (const Row& r : p.rows)
        if (r.text) MENU_Printf(r.text, int(r.value));
    }
  }
  SYS_YieldToGui("StructS");
  if (!KEY_KeyHit()) return 1;
  APPL_SystemScreenRedraw = 1;
  switch (SysMenu_WaitKey()) {
    case kEscape: case kF3: case kF4: return 0;
    case kUp: --SysMenu_StructPage; break;
    case kDown: ++SysMenu_StructPage; break;
    default: break;
  }
  return 1;
}

// Unlike the other screens this one keeps control in its own loop until the box is closed, so the
// loop itself has to serve messages and communication.
void SysMenu_ShowVersionInfo() {
  CentredSoftkey("OK", 13);
  // Besides Enter, Escape and F3, a stop of the simulated terminal ends the box.
  while (!BreakRequest) {
    const uint16_t now = TIM_Ticks16.load();
    // The cast brings the difference back to 16 bits, so it holds across the counter's wrap: from
    // 65500 to 10 is 46 ticks, not yet due. Without it the int result would be -65490 and the
    // redraw would wait far too long.
    if (APPL_SystemScreenRedraw || uint16_t(now - g.versionTick) > 50) {
      APPL_DrawBootScreen(15);
      LCD_Printf("\r\n press ENTER to quit");
      LCD_Update();
      APPL_SystemScreenRedraw = 0;
      g.versionTick = now;
    }
    APPL_ProcessMessages(3);
    APPL_PollCommunication(3);
    APPL_DelayWithUpdates(10);
    if (KEY_KeyHit()) {
      // Set for the closing keys too, so the request is still pending for whatever draws after the
      // box.
      APPL_SystemScreenRedraw = 1;
      const uint8_t key = KEY_GetKey();
      if (key == kEnter || key == kEscape || key == kF3) break;
    }
  }
  APPL_HideSoftkeyButtons();
}
