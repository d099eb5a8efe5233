/*
 * Works out a target page from a command's text, from group numbers or from the return stack, and
 * leaves the switch itself to the display engine. Interp_GotoPage parses the target and, for a
 * call, stores the current page in the return stack, from which Interp_ReturnFromCall later takes
 * it. Interp_PageScanCommand decodes the scan commands and hands them to PageScan, ScanGroups or
 * ScanSubGroups, which search relative to the page now displayed. With EF_SYNTAX_ONLY the text is
 * still parsed, but the scan command changes neither page nor timer.
 */
#include "runtime/page_switching.h"

#include <cstdio>

#include "display/disp_colors.h"
#include "display/disp_coords.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "runtime/appl_reset.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

PageReturnStack Interp_ReturnStack{};
// Holds the last quoted page name that was parsed, even if only for a syntax check; a numeric
// target leaves it as it was.
char Interp_LastPageName[MAX_PAGE_NAME_LENGTH + 1] = "";

void PageSwitch_ResetModule() {
  Interp_ReturnStack = PageReturnStack{};
  Interp_LastPageName[0] = 0;
}

namespace {

int CurrentPage() { return display_page.hdr.page_nr; }
int CurrentGroup() { return display_page.hdr.gr; }
int CurrentSubGroup() { return display_page.hdr.gs; }

// A name lookup that gives a negative page fails the first test. The current page and the one
// already pending are turned down as well, so repeating such a command neither requests a switch
// nor pushes a return entry.
bool SwitchAllowed(int page) {
  return page >= 0 && page < APPL_GetNrOfPages() && page != CurrentPage() && page != DISP_Page.pending_page &&
         !DISP_Page.switch_lock && !DISP_OfflineRendering && APPL_RunMode == 1;
}

// Page at the scan cursor: a quoted name or a sum expression.
int ParsePageTarget(uint8_t flags) {
  Scan_SkipBlanks();
  if (*Intp->ScanPtr == '"') {
    Scan_ParseStringOrName(Interp_LastPageName, MAX_PAGE_NAME_LENGTH);
    return APPL_FindPageByName(Interp_LastPageName);
  }
  return CalcSum(flags);
}

// Smallest group above (direction > 0) or largest below the current value,
// over the used page slots of `within` (-1 all groups); -1 when none.
int NeighbourValue(int current, int direction, int within) {
  // With groups 1, 3 and 5 in use and 3 current, going up gives 5 and going down gives 1; from 5
  // going up nothing qualifies and -1 tells the caller to wrap.
  int best = -1;
  const int n = APPL_GetNrOfPages();
  for (int i = 0; i < n && i < MAX_DISPLAY_PAGES_WOS; ++i) {
    if (!PageSlotInUse(eep_pages[i])) continue;
    const Page_Header& h = eep_pages[i].hdr;
    if (within >= 0 && h.gr != within) continue;
    // Inside one group the subgroups are compared, across all groups the group numbers.
    const int v = within >= 0 ? h.gs : h.gr;
    if (direction > 0 ? v > current && (best < 0 || v < best) : v < current && (best < 0 || v > best)) best = v;
  }
  return best;
}

// A negative page requests nothing but is still returned, so the caller can tell that no page was
// found.
int Request(int page, const char* reason) {
  if (page >= 0) DISP_RequestPageSwitch(page, 0, reason);
  return page;
}

}  // namespace

void Interp_GotoPage(int pushReturn, const char* reason) {
  const int page = ParsePageTarget(0);
  if (!SwitchAllowed(page)) return;
  // The push comes after the check above, so a refused call leaves no entry behind. With all eight
  // entries taken the switch still goes ahead, but its origin is not stored.
  if (pushReturn && Interp_ReturnStack.Count < PAGE_RETURN_STACK_SIZE)
    Interp_ReturnStack.Pages[Interp_ReturnStack.Count++] = uint8_t(CurrentPage());
  DISP_RequestPageSwitch(page, 0, reason);
}

// Syntax check of a page argument: parses it and switches nothing.
void Interp_CheckPageArgument() { ParsePageTarget(EF_SYNTAX_ONLY); }

// A negative argument stands for the current value: (-1, 2) looks for subgroup 2 of the group now
// shown.
int GotoPageGroup(int group, int subgroup) {
  if (group < 0) group = CurrentGroup();
  if (subgroup < 0) subgroup = CurrentSubGroup();
  const int page = APPL_FindPageByGroup(group, subgroup);
  DISP_RequestPageSwitch(page, 0, "GotoPageGroup");
  return page;
}

int PageScan(int direction) {
  const int page = direction > 0 ? DISP_NextScanPage(CurrentPage()) : DISP_PrevScanPage(CurrentPage());
  return Request(page, "PageScan");
}

// The exact number current + direction is tried first, then the nearest used group on that side,
// then the far end. With groups 1, 2 and 5, going up from 2 misses 3 and lands on 5, and from 5 it
// wraps to 1. The size of a larger step counts only in the first try.
int ScanGroups(int direction) {
  int candidate = CurrentGroup() + direction;
  if (candidate < 0) candidate = APPL_GetLowestPageGroup();
  int page = APPL_FindPageByGroup(candidate, 255);
  if (page < 0) {
    int group = NeighbourValue(CurrentGroup(), direction, -1);
    if (group < 0) group = direction > 0 ? APPL_GetLowestPageGroup() : APPL_GetHighestPageGroup();
    page = APPL_FindPageByGroup(group, 255);
  }
  return Request(page, "ScanGroups");
}

// Same search as ScanGroups, but each lookup is tied to the current group, so the wrap stays
// inside it.
int ScanSubGroups(int direction) {
  const int group = CurrentGroup();
  int candidate = CurrentSubGroup() + direction;
  if (candidate < 0) candidate = APPL_GetLowestSubGroup(group);
  int page = APPL_FindPageByGroup(group, candidate);
  if (page < 0) {
    int sub = NeighbourValue(CurrentSubGroup(), direction, group);
    if (sub < 0) sub = direction > 0 ? APPL_GetLowestSubGroup(group) : APPL_GetHighestSubGroup(group);
    page = APPL_FindPageByGroup(group, sub);
  }
  return Request(page, "ScanSubGroups");
}

void Interp_ReturnFromCall(CmdRun& run) {
  run.recognised = 1;
  run.cont = 0;
  // Tested before anything is popped, so a RETURN that is blocked now keeps its entry for a later
  // one.
  if (DISP_Page.switch_lock || DISP_Page.pending_page >= 0 || APPL_RunMode != 1 || DISP_OfflineRendering) return;
  if (Interp_ReturnStack.Count <= 0) {
    // Nothing was called: report and stay on this page.
    ReportInterpreterError(MSG_LEVEL_WARNING, "Return-Command without previous Call.");
    return;
  }
  const int target = Interp_ReturnStack.Pages[--Interp_ReturnStack.Count];
  run.work = target;
  // The entry is already used up here; a page number that no longer exists, for instance after
  // loading fewer pages, is dropped without a switch.
  if (target < 0 || target >= APPL_GetNrOfPages()) return;
  DISP_Page.pending_page = target;
  char* r = DISP_PageSwitchReason;
  // Taken from the array itself, because sizeof on the pointer r would give the size of a pointer.
  const int size = sizeof DISP_PageSwitchReason;
  if (Intp->ErrEvent >= 0)
    std::snprintf(r, size, "RETURN in global event #%d", int(Intp->ErrEvent));
  else if (Intp->ErrPage >= 0)
    std::snprintf(r, size, "RETURN on page %d, line %d", int(Intp->ErrPage), int(Intp->ErrLine));
  else
    r[0] = 0;
}

namespace {

// Optional letters of a member: "can" after "ps", "xt" after "ne" and so on.
void AcceptOptional(const char* letters) {
  while (*letters && *Intp->ScanPtr == *letters) ++Intp->ScanPtr, ++letters;
}

// Gives -1, 1 or the value of the ".dir" sum, and 0 when no direction member follows. Shortened
// forms such as ".pr" and ".pre" count as ".prev".
int ReadDirection() {
  if (Scan_AcceptText(".prev") || Scan_AcceptText(".pr")) return AcceptOptional("ev"), -1;
  if (Scan_AcceptText(".ne")) return AcceptOptional("xt"), 1;
  if (Scan_AcceptText(".dir")) return CalcSum(0);
  return 0;
}

}  // namespace

void Interp_PageScanCommand(CmdRun& run) {
  AcceptOptional("can");
  const bool check = run.flags & EF_SYNTAX_ONLY;
  const char* p = Intp->ScanPtr;
  // Without a member dot the command sets the scan interval, from the text behind an assignment
  // sign or from the value already waiting in PendingInt.
  if (*p != '.') {
    int32_t v = 0;
    if (Scan_AcceptAssign())
      v = CalcSum(run.flags & EF_SYNTAX_ONLY);
    else if (run.flags & EF_ASSIGN)
      v = Intp->PendingInt;
    else {
      ReportInterpreterError(MSG_LEVEL_WARNING, "Expect assignment near \"%s\" .", run.start);
      return;
    }
    run.recognised = 1;
    if (!check) {
      // A value of 50 is stored as 500, and the countdown restarts with it at once. The timer
      // member below sets the countdown alone and without this factor.
      DISP_PageScanInterval = v * 10;
      DISP_PageScanCountdown = DISP_PageScanInterval;
    }
    return;
  }
  ++Intp->ScanPtr;
  run.recognised = 1;
  if (Scan_AcceptText("ti")) {
    AcceptOptional("mer");
    int32_t v = Scan_AcceptAssign() ? CalcSum(run.flags & EF_SYNTAX_ONLY) : (run.flags & EF_ASSIGN) ? Intp->PendingInt : 0;
    if (!check) DISP_PageScanCountdown = v;
  } else if (Scan_AcceptText("ne")) {
    AcceptOptional("xt");
    if (!check) PageScan(1);
  } else if (Scan_AcceptText("pr")) {
    AcceptOptional("ev");
    if (!check) PageScan(-1);
  } else if (Scan_AcceptText("subgroup") || Scan_AcceptText("subgrp")) {
    // The direction is read during a syntax check too, so that the scan cursor gets past it.
    int d = ReadDirection();
    if (!check && d) ScanSubGroups(d);
  } else if (Scan_AcceptText("group") || Scan_AcceptText("grp")) {
    int d = ReadDirection();
    if (!check && d) ScanGroups(d);
  } else if (Scan_AcceptText("level")) {
    // Level 1 steps through groups, 2 through subgroups and 4 through single pages; other levels
    // are parsed and then ignored.
    const int level = CalcSum(run.flags & EF_SYNTAX_ONLY) & 0xFF;
    const int d = ReadDirection();
    if (check) return;
    if (level == 1) ScanGroups(d);
    else if (level == 2) ScanSubGroups(d);
    else if (level == 4) PageScan(d);
  } else {
    // Takes back the mark set when the dot was accepted, since no known member followed.
    run.recognised = 0;
    ReportInterpreterError(MSG_LEVEL_WARNING, "Unknown component near \"%s\" .", run.start);
  }
}
