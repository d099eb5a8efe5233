/*
 * Runs one typed line: the first word is scanned and compared without regard to case, a few words
 * are handled here, and the rest goes to the interpreter. The steps share the scan pointer
 * Intp->ScanPtr, so each continues where the one before stopped, and a guard covers it for the
 * length of the call. Refreshes go to the active port, with a default port object standing in when
 * none is set.
 */
#include "shell/immediate_command.h"

#include <strings.h>

#include <cstdio>

#include "devices/audio.h"
#include "devices/ser_port.h"
#include "project/script_control.h"
#include "platform/guards.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "toolbase/help.h"
#include "shell/main_form_state.h"
#include "base/msg_log.h"
#include "shell/tool_commands.h"

namespace {
ToolCommandPort g_nullPort;
ToolCommandPort* g_port = nullptr;

bool WordIs(const char* word, const char* command) { return strcasecmp(word, command) == 0; }

// CalcSum evaluates from the scan pointer, which stands behind the word "print", while text is the
// whole typed line. So "print 26" logs "print 26 : #26=$1A", and a result of -1 shows as
// $FFFFFFFF.
void PrintValue(const char* text) {
  CalcSum(0);
  const char* note = "";
  switch (Intp->SumRes.Type) {
    case 0: note = "(dont care)"; break;
    case VT_STRING: note = "(string)"; break;
    case VT_ERROR: note = "(error)"; break;
    default: break;
  }
  long value = long(int32_t(Intp->SumRes.Value));
  char line[400];
  std::snprintf(line, sizeof line, "%s : #%ld=$%X %s", text, value, unsigned(int32_t(value)), note);
  MsgQueue_Put(CurrentMessageSource, MSG_LEVEL_INFO, 0, line);
}

// Returns true when the text still has to run as a command line.
bool SimulateRx() {
  char port[12];
  const char* rest = Intp->ScanPtr;
  if (Scan_ParseStringOrName(port, 10) && WordIs(port, "serial1")) {
    uint8_t data[80];
    int n = Scan_ParseDataBytes(data, int(sizeof data));
    // A negative count becomes zero, so nothing is injected.
    if (n < 0) n = 0;
    if (SER_InjectRxData(1, data, n) < n) LogPrintf(MSG_LEVEL_WARNING, "Error: sim_rx: Couldn't inject RX-data for 'serial1' .");
    return false;
  }
  Intp->ScanPtr = rest;
  LogPrintf(MSG_LEVEL_WARNING, "Error: sim_rx: Cannot simulate in this variant (TARNEL!) .");
  return true;
}
}  // namespace

void SetActiveToolPort(ToolCommandPort* port) { g_port = port; }
ToolCommandPort& ActiveToolPort() { return g_port ? *g_port : g_nullPort; }

int32_t ExecuteImmediateCommand(const char* text) {
  if (UiUpdateCounter != 0 || !text) return 0;
  ScanCursorGuard cursor;
  Intp->ScanPtr = text;
  char word[12];
  // The whole first word must match: "running=1" is an assignment, not "run".
  bool haveWord = Scan_ParseStringOrName(word, 10) != 0;
  if (haveWord && WordIs(word, "help")) {
    char keyword[64];
    // A word is looked up as the keyword help does: as it is, as a command, as a function.
    if (Scan_ParseStringOrName(keyword, 63) && keyword[0]) MainForm_AppHelp(257, 0, keyword);
    else Help_ShowTopic(20);
    return 1;
  }
  if (haveWord && WordIs(word, "run")) {
    if (EventBreakpoint.state == 2) EventBreakpoint.state = 1;
    APPL_SetRunMode(1);
    return 1;
  }
  if (haveWord && WordIs(word, "stop")) {
    APPL_SetRunMode(0);
    AUDIO_W32_StopThreads();
    ActiveToolPort().UpdateAllTables(119);
    return 1;
  }
  if (haveWord && WordIs(word, "print")) {
    PrintValue(text);
    return 1;
  }
  if (haveWord && WordIs(word, "sim_rx") && !SimulateRx()) return 1;
  // Scanning the first word moved the pointer, so the command line starts again at the beginning.
  // A sim_rx for another port also ends up here, after its warning.
  Intp->ScanPtr = text;
  Interp_ExecCommandLine(0);
  return 1;
}
