// Page switching by command: GOTO, CALL with its return stack, RETURN, page
// groups and subgroups with wrap-around, and the page scan commands. Switches
// are only requested here; the display engine performs them in the main loop.
#pragma once
#include <cstdint>

#include "runtime/interp_command.h"

constexpr int PAGE_RETURN_STACK_SIZE = 8;
struct PageReturnStack {
  uint8_t Pages[PAGE_RETURN_STACK_SIZE];
  int32_t Count;
};
extern PageReturnStack Interp_ReturnStack;

void Interp_GotoPage(int pushReturn, const char* reason);
int GotoPageGroup(int group, int subgroup);
int PageScan(int direction);
int ScanGroups(int direction);
int ScanSubGroups(int direction);
// RETURN: requests the page of the last CALL; with none on the stack it reports
// and switches nothing.
void Interp_ReturnFromCall(CmdRun& run);
// "ps..." page scan commands at the scan cursor (behind "ps").
void Interp_PageScanCommand(CmdRun& run);
// Empties the return stack (application reset).
void PageSwitch_ResetModule();
