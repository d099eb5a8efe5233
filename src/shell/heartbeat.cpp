/*
 * Does the tool's periodic work, one Tick at a time. A tick serves the companion link, the mode
 * display and communication, then either follows a transfer or runs a start-up step or, after step
 * 5, a pass of the simulated terminal. The shown... members hold what was displayed last, so the
 * window is updated through MainWindowPort when a value changes. The simulator is shared with the
 * transfer thread under a lock that is only tried here, so a tick skips work instead of waiting.
 * The free functions parse the command line and build display texts.
 */
#include "shell/heartbeat.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "appeditors/var_defs_table.h"
#include "can/ucan.h"
#include "canopen/cdrv.h"
#include "canopen/cop_slave.h"
#include "devices/audio.h"
#include "devices/sys_menu.h"
#include "devices/tim_timebase.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/file_password.h"
#include "project/script_control.h"
#include "project/tool_module.h"
#include "platform/clock.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/serial_names.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "script/cli_script_context.h"
#include "scripteditor/script_ed_frame.h"
#include "pageeditor/page_overview.h"
#include "shell/analog_stimuli.h"
#include "toolbase/companion_link.h"
#include "toolbase/help.h"
#include "shell/message_panel.h"
#include "devices/storage.h"
#include "shell/main_form_state.h"
#include "base/msg_log.h"
#include "can/can_trace.h"
#include "base/please_wait.h"
#include "base/common_path.h"
#include "shell/shell_helpers.h"
#include "shell/tool_commands.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "toolbase/window_state.h"
#include "base/translation.h"
#include "transfer/serial_driver.h"
#include "transfer/transfer.h"
#include "pageeditor/page_tab.h"
#include "devices/device_setup.h"
#include "runtime/sim_calls.h"

void MainWindowPort::UpdateAllTables(int32_t flags) { PageTab_UpdateAllTables(flags); }
void MainWindowPort::RenderPagesOverview(int32_t flags) { Overview_RenderDefault(flags); }


namespace {
// Shown when the password of a received application file was wrong.
const TranslationRow WrongPasswordText = {{
    "The password you entered is not the one the author of this file gave it.\r\n"
    "Please get the password from the author of the file.\r\n"
    "Do not try again without the right to use this file.",
    "Das eingegebene Passwort ist nicht das, welches der Autor dieser Datei vergeben hat.\r\n"
    "Bitte erfragen Sie das Passwort beim Autor der Datei.\r\n"
    "Versuchen Sie es nicht erneut ohne das Recht, diese Datei zu verwenden.",
    "", ""}};

}  // namespace

void SimulatorCaptionText(int32_t page, const char* name, char* out, int size) {
  // Unsigned, so that a name starting with a byte above 127 still compares greater than a blank. A
  // null or empty name, a leading blank or a leading 255 gives the page number instead, as in
  // "Sim: page 3".
  unsigned char first = name ? static_cast<unsigned char>(name[0]) : 0;
  if (page < 0 || page > 255) std::snprintf(out, size_t(size), "Simulator: system menu");
  else if (first > ' ' && first != 255) std::snprintf(out, size_t(size), "Sim: \"%.16s\"", name);
  else std::snprintf(out, size_t(size), "Sim: page %d", int(page));
}

// An unlisted state is written into numberBuf and that buffer is returned, so it must live as long
// as the result is used. State 42 gives "42".
const char* NmtStateText(int32_t state, char* numberBuf, int size) {
  switch (state) {
    case 0: return "Bootup";
    case 4: return "Stopped";
    case 5: return "Operational";
    case 127: return "Pre-Operational";
    default: std::snprintf(numberBuf, size_t(size), "%d", int(state)); return numberBuf;
  }
}


namespace {
bool IsFirstRunArgument(const char* text) {
  // Exactly one slash of either kind is accepted: "/firstrun" and "\FirstRun" match, "//firstrun"
  // doesn't. An empty text fails at text[0], so text[1] isn't read.
  const bool oneSlash = (text[0] == '/' || text[0] == '\\') && text[1] != '/' && text[1] != '\\';
  return oneSlash && strcasecmp(text + 1, "firstrun") == 0;
}

// A path may start with one slash here; a file is known by its extension.
bool IsApplicationFileArgument(const char* text) {
  const char* dot = std::strrchr(text, '.');
  const char* slash = std::strrchr(text, '/');
  // The dot must come after the last slash, otherwise "/home/a.xut/file" would be taken for an
  // application file because of its folder's name.
  return dot && (!slash || dot > slash) &&
         (strcasecmp(dot + 1, "xut") == 0 || strcasecmp(dot + 1, "qvr") == 0 || strcasecmp(dot + 1, "txt") == 0);
}
}  // namespace

int ParseCommandLineArgument(const char* arg, const char* programsFolder) {
  // The length is tested before anything is copied, so a path that doesn't fit is refused with
  // both names unchanged.
  if (!arg || !arg[0] || std::strlen(arg) >= sizeof CurrentFileName) return 0;
  if (IsFirstRunArgument(arg)) {
    const char* path = AppendPathComponent(programsFolder, "default.xut", -1);
    StrCopyBounded(CurrentFileName, path, sizeof CurrentFileName);
    StrCopyBounded(ToolAppFileName, path, sizeof ToolAppFileName);  // the terminal's start loads it
    return 2;
  }
  if (IsApplicationFileArgument(arg)) {
    StrCopyBounded(CurrentFileName, arg, sizeof CurrentFileName);
    StrCopyBounded(ToolAppFileName, arg, sizeof ToolAppFileName);
    return 1;
  }
  return 0;
}

int ParseCommandLine(const std::vector<std::string>& args, const char* programsFolder,
                     std::vector<std::string>* unknown) {
  int result = 0;
  bool firstRun = false;
  for (const std::string& arg : args) {
    if (arg.empty()) continue;
    // The first-run request is only remembered here, because an application file goes before it
    // wherever it stands. {"/firstrun", "a.xut"} loads a.xut and returns 1.
    if (IsFirstRunArgument(arg.c_str())) {
      firstRun = true;
      continue;
    }
    std::string path = arg;
    // A relative name is completed with the current folder, so the stored name stays right if the
    // folder changes later. If getcwd fails the name stays relative; free accepts the null
    // pointer.
    if (path[0] != '/') {
      char* cwd = getcwd(nullptr, 0);
      if (cwd) path = std::string(cwd) + "/" + path;
      std::free(cwd);
    }
    // Only the first usable file is taken. A second one, or one whose full path is too long, is
    // reported in unknown the way it was typed.
    if (result == 0 && IsApplicationFileArgument(arg.c_str()) &&
        ParseCommandLineArgument(path.c_str(), programsFolder) == 1) {
      result = 1;
      continue;
    }
    if (unknown) unknown->push_back(arg);
  }
  if (result == 0 && firstRun) result = ParseCommandLineArgument("/firstrun", programsFolder);
  return result;
}

const char* ScriptStateText() {
  const ScriptContext* ctx = GetScriptRuntime();
  if (!ctx || (!ctx->running && ctx->sourceLength <= 0)) return "Running";  // no script at all
  // The order of the tests matters: the flags below are looked at only for a running script.
  if (!ctx->running) return "NoScript";
  if (!ctx->goFlag) return "S.Stopped";
  if (!ctx->haltedFlag && !ctx->debugCommand) return "Running";
  return "SglStep";
}

// For an unlisted mode the result points into numberBuf, which must outlive the panels.
// scriptState has a say in mode 1 only, where null stands for "Running".
ModePanels ModePanelsForRunMode(int runMode, bool breakpointTriggered, char* numberBuf, int numberBufSize,
                                const char* scriptState) {
  switch (runMode) {
    case 0:
      return breakpointTriggered ? ModePanels{TranslateText(0, "Stopped"), 48, "Breakpoint Triggered", 110, true, 4}
                                 : ModePanels{TranslateText(0, "Stopped"), 48, "", 4, false, 4};
    case 1: return {TranslateText(0, scriptState ? scriptState : "Running"), 48, "", 4, false, 4};
    case 2: return {TranslateText(0, "Editing"), 48, "", 4, false, 4};
    case 3:
    case 4: return {TranslateText(0, "Transfer"), 72, "0 %", 64, false, 96};
    case 5: return {TranslateText(0, "Erasing"), 72, "0 sec", 64, false, -1};
    default:
      std::snprintf(numberBuf, size_t(numberBufSize), "%d", runMode);
      return {numberBuf, 0, "", 4, false, 4};
  }
}

// Nonzero while the edited element is to be marked. The ticks set it from ToolSet.MarkEditedLine
// and clear it during transfers; SteadyState hands it to the marker.
int32_t ElementMarkingActive = 0;

namespace {
// The transfer's password hook carries no object, so it finds the Heartbeat to ask through this
// pointer.
Heartbeat* g_passwordAsker = nullptr;
}  // namespace

Heartbeat::Heartbeat(MainWindowPort& port) : port_(port) {
  g_passwordAsker = this;
  Transfer_AskPasswordHook = [] {
    if (g_passwordAsker) g_passwordAsker->AskReceivedFilePassword();
  };
}

Heartbeat::~Heartbeat() {
  // If another Heartbeat was created later, the hook belongs to that one and must stay.
  if (g_passwordAsker != this) return;
  g_passwordAsker = nullptr;
  Transfer_AskPasswordHook = nullptr;
}

void Heartbeat::Progress(const char* text) {
  PleaseWait_SetLine1("%s", text);
  // A start-up step keeps the event loop waiting, so the box has to be given its chance to repaint
  // here.
  PleaseWait_Pump();
  LogPrintf(MSG_LEVEL_INFO, "%s", text);
}

void Heartbeat::Tick() {
  // Stands before the guard, so ticks that are turned away still count in the measured interval.
  SYS_PerfStop(0);
  SYS_PerfStart(0, "Tim1Intv");  // the interval between ticks
  ReentryGuard<int32_t> guard(reentry_);
  if (!guard.Entered()) return;  // a box of the previous tick is open
  SYS_PerfStart(1, "Tim1CpuT");
  CompanionMessage();
  EmptyUiHook();
  // Runs through 0 to 15 and spreads the slower work over different ticks: EveryTick16 comes at 1,
  // the caret label at 14.
  tick16_ = (tick16_ + 1) % 16;
  if (tick16_ == 1) EveryTick16();
  // Setting run mode 0 also makes this condition false, so the event is announced once although
  // the state stays 2.
  if (EventBreakpoint.state == 2 && APPL_GetRunMode() == 1) {
    APPL_SetRunMode(0);
    port_.ShowBreakpointEvent();
  }
  // Must come before the transfer branch: a change of mode resets the shown progress and item,
  // which TransferTick then compares with.
  ShowMode();
  CommunicationPoll();
  TransferHousekeeping();
  // Read only now, because the housekeeping above may have stopped a transfer and changed the
  // mode.
  int mode = APPL_GetRunMode();
  // A remote session in mode 3 takes the other branch, so the terminal keeps running. An
  // unanswered warning takes this one in whatever mode.
  bool transferBranch = (mode == 3 && XutTransfer.kind != TRANSFER_KIND_REMOTE) || mode == 4 || mode == 5 || XutTransfer.warningState == 1;
  if (transferBranch) {
    TransferTick(mode);
  } else {
    ElementMarkingActive = ToolSet.MarkEditedLine;
    // State 6 marks the remote mode as entered, so this happens once per session.
    if (XutTransfer.kind == TRANSFER_KIND_REMOTE && XutTransfer.state == 4) {
      if (PleaseWait_Visible()) {
        PleaseWait_End();
        PleaseWait_Pump();
      }
      port_.EnterRemoteTerminalMode();
      XutTransfer.state = 6;
    } else {
      ReceivedApplication();
    }
    if (startupStep_ <= 5) StartupTick();
    else SteadyState();
  }
  // The cap keeps the counter from overflowing in a long session; the comparisons need no more
  // than "above 20". A transfer tick advances it too.
  if (startupStep_ < 1000) ++startupStep_;
  // A requested page waits here while a transfer runs and is shown by the first tick after it.
  if (!transferBranch && PendingSimulatorPage >= 0 && !TransferThreadActive()) port_.SwitchSimulatorPage(PendingSimulatorPage);
  if (tick16_ == 14) port_.RequestCaretLabel();
  if (port_.RemoteTerminalActive()) port_.RemoteTerminalOutput();
  else port_.DrainMessages();
  port_.UpdateCaretLabel();
  SimulatorCaption();
  guard.Release();
  char keys[32];
  FunctionKeysText(keys, sizeof keys);
  port_.ShowFunctionKeys(keys);
  // The flag is cleared before the box opens, otherwise each tick under the open box would open
  // another one.
  if (TransferThreadCtl.busOff) {
    // shown after the guard was released, so ticks go on while the box is open
    TransferThreadCtl.busOff = 0;
    port_.WarnBusOff();
  }
  SYS_PerfStop(1);
}

void Heartbeat::CompanionMessage() {
  SYS_PerfStart(9, "WbComms1");
  int32_t pending = IPC_Poll(&ToolCompanionLink);
  SYS_PerfStop(9);
  // A message goes before the check for an ended editor, so a font editor that reports "closed"
  // and exits still gets its font loaded.
  if (pending) HandleCompanionCommand(port_);
  else CheckFontEditorEnded(port_);
}

namespace {
// A report of the font editor this tool started for the slot being edited.
bool FromFontEditor(const CompanionLink& link) {
  // The sender is compared as well, so the same command from another program doesn't touch the
  // slot.
  return FontEditSlot >= 0 && FontEditPid > 0 && link.commandSender == FontEditPid;
}

bool IsRegularFile(const char* path) {
  struct stat st {};
  return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

void CheckFontEditorEnded(MainWindowPort& port_) {
  // A poll result of 0 is taken as "still running". If the slot is already -1, the "closed"
  // message was handled and only the process number is dropped; otherwise waiting ends without
  // loading a font.
  if (FontEditPid <= 0 || Process_Poll(FontEditPid) == 0) return;
  FontEditPid = 0;
  if (FontEditSlot < 0) return;
  FontEditSlot = -1;
  port_.ShowStatusLine(TranslateText(0, "Finished waiting for the FONT EDITOR"));
  MsgPanel.statusReserved = 0;
}

void HandleCompanionCommand(MainWindowPort& port_) {
  CompanionLink& link = ToolCompanionLink;
  switch (link.commandCode) {
    case 9:  // "closed": the edited font comes back
      if (FromFontEditor(link)) {
        // a device or a pipe in its place is not read: the slot keeps its font
        if (IsRegularFile(FontEditPath)) {
          STOR_LoadFontSlotFile(FontEditSlot, FontEditPath);
          MarkApplicationModified();
        }
        FontEditSlot = -1;
        port_.RebuildDisplayLinesGrid(119);
        // Asks for the current page again, so that Tick redraws it with the new font.
        PendingSimulatorPage = CurrentPageNr;
        port_.ShowStatusLine(TranslateText(0, "Finished waiting for the FONT EDITOR"));
        MsgPanel.statusReserved = 0;
      }
      break;
    case 13:  // "saved": the file name, without its quotes
      if (FromFontEditor(link)) {
        // The opening quote is skipped before copying, the closing one is cut off afterwards:
        // "/tmp/a.fnt" in quotes becomes the bare path. A path without quotes passes unchanged.
        const char* p = link.parameter[0] == '"' ? link.parameter + 1 : link.parameter;
        StrCopyBounded(FontEditPath, p, sizeof FontEditPath);
        size_t n = std::strlen(FontEditPath);
        if (static_cast<unsigned char>(FontEditPath[0]) > ' ' && n > 0 && FontEditPath[n - 1] == '"')
          FontEditPath[n - 1] = '\0';
      }
      break;
    case 1:
    case 10:
    case 11:
    case 12: break;
    default:
      LogPrintf(MSG_LEVEL_WARNING, TranslateText(0, "Cannot handle Message, Cmd=%d, params=%s"), int(link.commandCode), link.parameter);
      break;
  }
  // Cleared for handled, ignored and unknown commands alike.
  link.commandCode = 0;
}

void Heartbeat::CommunicationPoll() {
  // Waits until step 5 is over, as steps 1 and 2 set up the serial and CAN interfaces. While the
  // transfer thread is active, communication isn't polled from here.
  if (startupStep_ > 5 && MsgQueue_IsEnabled() && !TransferThreadActive()) PollCommunication();
}

void Heartbeat::TransferHousekeeping() {
  int mode = APPL_GetRunMode();
  bool inTransfer = mode >= 3 && mode <= 5;
  // The mode has left the transfer range but the thread still works, so it is stopped. A warning
  // that waits for its answer is spared, since the transfer goes on from the reply.
  if (!inTransfer && TransferThreadActive() && XutTransfer.warningState != 1) Transfer_Stop();
  if (mode == 3 && TransferThreadCtl.ended) Transfer_Stop();
  if (PleaseWait_StopRequested()) {
    // In a transfer a stop request ends only the transfer and is used up at once.
    if (inTransfer) {
      Transfer_Stop();
      PleaseWait_ClearStop();
    } else {
      // the request stays set until the next PleaseWait_Begin, so the
      // terminal is stopped again at every tick
      if (PleaseWait_Visible()) {
        PleaseWait_End();
        PleaseWait_Pump();
      }
      APPL_SetRunMode(0);
      AUDIO_W32_StopThreads();
    }
  }
  if (XutTransfer.warningState != 0) Transfer_ShowWarnings();
  if (XutTransfer.showErrorsTab) {
    port_.ShowTab(MainTab::Errors);
    XutTransfer.showErrorsTab = 0;
  }
}

void Heartbeat::TransferTick(int mode) {
  char text[64];
  int32_t value;
  char unit;
  if (mode == 5) {
    uint64_t now = Clock_Micros();
    // 0 means "not erasing yet", so a clock reading of 0 is stored as 1.
    if (erasingSince_ == 0) erasingSince_ = now ? now : 1;
    value = int32_t((now - erasingSince_) / 1000000);
    unit = 's';
  } else {
    erasingSince_ = 0;
    value = XutTransfer.totalLines < 1 ? 0 : int32_t(int64_t(XutTransfer.currentLine) * 100 / XutTransfer.totalLines);
    unit = '%';
  }
  value = value < 0 ? 0 : value > 100 ? 100 : value;
  if (value != shownProgress_) {
    shownProgress_ = value;
    std::snprintf(text, sizeof text, "%ld %c", long(value), unit);
    port_.ShowProgressText(text);
  }
  ShowTransferItem();
  if (XutTransfer.passwordRequest == 1) AskReceivedFilePassword();
  // The messages so far are written out and the wait box is closed before the question appears.
  // The state stays 1 while the box is open; the answer then sets it to 2 for Yes, 3 for No and 4
  // for the rest, with Cancel as the default button.
  if (XutTransfer.warningState == 1) {
    port_.DrainMessages();
    PleaseWait_End();
    PleaseWait_Pump();
    int answer = ShowMessageBox(XutTransfer.warningText, XutTransfer.warningCaption,
                                MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3, 0);
    XutTransfer.warningState = answer == mrYes ? 2 : answer == mrNo ? 3 : 4;
  }
  // -1 means that no finish is wanted, so 0 is a valid request.
  if (XutTransfer.finishRequest >= 0) {
    Transfer_Finish(XutTransfer.finishRequest);
    XutTransfer.finishRequest = -1;
  }
  // Between transfers' thread phases the simulated terminal still gets its passes. The count is
  // raised for the whole block and falls again on every way out.
  if (MainLoopBusyCount == 0 && !TransferThreadActive() && TransferDriver.startNesting == 0) {
    ScopedCount<int32_t> busy(MainLoopBusyCount);
    std::recursive_mutex* lock = GetSimulatorLock();
    if (!BreakRequest && lock && lock->try_lock()) {
      // adopt_lock takes over the lock that try_lock has already gained. Locking again would leave
      // the recursive mutex held once too often.
      std::lock_guard<std::recursive_mutex> held(*lock, std::adopt_lock);
      if (SimCalls.mainLoop) SimCalls.mainLoop();
    }
  }
  if (tick16_ == 2 && !TransferThreadActive()) UpdateWatchesLocked();
  ElementMarkingActive = 0;
}

void Heartbeat::UpdateWatchesLocked() {
  std::recursive_mutex* lock = GetSimulatorLock();
  // try_lock has to stay the last test: a return for another reason after it succeeded would leave
  // the simulator locked.
  if (!lock || !port_.WatchWindowVisible() || !lock->try_lock()) return;
  std::lock_guard<std::recursive_mutex> held(*lock, std::adopt_lock);
  port_.UpdateWatches();
}

void Heartbeat::AskReceivedFilePassword() {
  char password[41] = "";
  int32_t remember = 0;
  PasswordQueryHook query = GetPasswordQueryHook();
  // No hook, a cancelled box and a wrong password all end in 3; only a matching key gives 2. The
  // transfer reads the answer from passwordRequest.
  if (!query || query(TranslateText(0, "Enter password to load the file"), &remember, password,
                      XutTransfer.passwordHint) != 1) {
    XutTransfer.passwordRequest = 3;
  } else if (PasswordToKey(password) == XutTransfer.passwordKey) {
    XutTransfer.passwordRequest = 2;
  } else {
    Shell_Beep(0);
    Shell_Beep(1);
    ShowMessageBox(PickLanguageText(&WrongPasswordText), TranslateText(0, "WRONG PASSWORD !"),
                   MB_OK | MB_ICONINFORMATION, 0);
    XutTransfer.passwordRequest = 3;
  }
  std::memset(password, 0, sizeof password);
}

void Heartbeat::ShowTransferItem() {
  char text[64] = "";
  if (XutTransfer.state == 1 || XutTransfer.state == 6) {
    // Index and subindex are packed into one number to detect a change with one comparison: 0x1F50
    // and 2 give 0x1F5002, shown as "Index 0x1F50.02".
    uint32_t key = uint32_t(XutTransfer.sdoIndex) << 8 | XutTransfer.sdoSubindex;
    if (key == shownItemKey_) return;
    shownItemKey_ = key;
    std::snprintf(text, sizeof text, "Index 0x%04X.%02X", unsigned(XutTransfer.sdoIndex), unsigned(XutTransfer.sdoSubindex));
  } else if (XutTransfer.kind == 2) {
    if (uint32_t(XutTransfer.currentLine) == shownItemKey_) return;
    shownItemKey_ = uint32_t(XutTransfer.currentLine);
    std::snprintf(text, sizeof text, "Addr 0x%08lX", (unsigned long)uint32_t(XutTransfer.currentLine));
  } else if (XutTransfer.kind == 1 || XutTransfer.kind == 4 || XutTransfer.kind == 9) {
    int32_t second = XutTransfer.kind == 9 ? XutTransfer.seconds : XutTransfer.item[1];
    // The kind goes into the top byte, so equal items of different kinds still differ. Kind 1 with
    // items 2, 3 and 4 gives 0x01020304, shown as "Item 02.03.04".
    uint32_t key = uint32_t(XutTransfer.kind) << 24 ^ uint32_t(XutTransfer.item[0]) << 16 ^ uint32_t(second) << 8 ^
                   uint32_t(XutTransfer.item[2]);
    if (key == shownItemKey_) return;
    shownItemKey_ = key;
    std::snprintf(text, sizeof text, "Item %02d.%02d.%02d", int(XutTransfer.item[0]), int(second),
                  int(XutTransfer.item[2]));
  } else {
    return;
  }
  port_.ShowStatus4Text(text);
}

void Heartbeat::SimulatorCaption() {
  // Without a simulator function the page is -1, which gives the system menu caption. The page
  // name is asked for 0 to 255 only.
  int32_t page = SimCalls.currentPage ? SimCalls.currentPage() : -1;
  if (page == shownSimPage_) return;
  shownSimPage_ = page;
  char caption[64];
  SimulatorCaptionText(page, page >= 0 && page <= 255 && SimCalls.pageName ? SimCalls.pageName(page) : "", caption,
                       sizeof caption);
  port_.UpdateSimulatorCaption(caption);
  if (page >= 0 && page <= 255) ElementMarkingActive = ToolSet.MarkEditedLine;
}

void Heartbeat::NodeAndDisplayState() {
  int32_t nmt = COP_GetOwnNmtState();
  if (nmt != shownNmtState_) {
    shownNmtState_ = nmt;
    char number[16];
    port_.ShowNmtState(NmtStateText(nmt, number, sizeof number));
  }
  int32_t time = COP_GetNmtTime();
  // Shown at every fourth tick at most. shownNmtTime_ changes only when the time is shown, so a
  // change in between isn't lost.
  if (tick16_ % 4 == 1 && time != shownNmtTime_) {
    shownNmtTime_ = time;
    port_.ShowNmtTime(time * 10);
  }
  int32_t night = DISP_GetNightMode() ? 1 : 0;
  if (night != shownNight_) {
    shownNight_ = night;
    port_.ShowDayNight(night);
    // Only notes that the overview is out of date; SteadyState draws it once its tab is active.
    OverviewRefreshFlags |= 0x84;
  }
}

void Heartbeat::ReceivedApplication() {
  if (XutTransfer.state == 13) {
    // The state moves on first, so the tables are rebuilt once per received application. The
    // backup comes after the rebuild and so holds the new variables.
    XutTransfer.state = 14;
    port_.DisableUndoVars();
    port_.UpdateAllTables(119);
    BackupVariableTable();
    OverviewRefreshFlags |= 0x84;
  }
  if (XutTransfer.errorText[0] && (XutTransfer.state == 13 || XutTransfer.state == 14)) {
    if (PleaseWait_Visible()) {
      PleaseWait_End();
      PleaseWait_Pump();
    }
    ShowMessageBox(XutTransfer.errorText, TranslateText(0, "Error during transfer"), MB_OK | MB_ICONSTOP, 0);
    // Emptied after the box, so the same error isn't shown at the next tick.
    XutTransfer.errorText[0] = '\0';
  }
}

void Heartbeat::EveryTick16() {
  port_.CopyChecksToSwitches(startupStep_ > 20);
  // Compared once in 16 ticks, so a busy bus doesn't repaint the counters at every tick.
  if (RxFrameCounter != shownRx_ || TxFrameCounter != shownTx_) {
    shownRx_ = RxFrameCounter;
    shownTx_ = TxFrameCounter;
    port_.ShowFrameCounters(shownRx_, shownTx_);
  }
  // Flips at each call while edits wait, which makes the button blink, and is off as soon as
  // nothing is pending.
  applyVarsRed_ = VarTableEditsPending ? !applyVarsRed_ : false;
  port_.ShowApplyVars(VarTableEditsPending != 0, applyVarsRed_);
  // Values are left alone while edits are pending, so that a refresh can't disturb what the user
  // has typed.
  if (ToolSet.ShowVarValuesInDefinitionTable && !VarTableEditsPending && APPL_GetRunMode() == 1 &&
      port_.IsActiveTab(MainTab::Variables))
    port_.RefreshVariableValues();
}

void Heartbeat::ShowMode() {
  int mode = APPL_GetRunMode();
  // Modes 3 and 4 share their panels, so a change between them must not reset the progress.
  if (mode == 4) mode = 3;
  // a change of the script's or the breakpoint's state forces a refresh
  if (ScriptStateChanged) {
    ScriptStateChanged = 0;
    // -1 is no run mode, so the comparison below is sure to fail and the panels are drawn again.
    shownMode_ = -1;
  }
  int32_t breakpoint = EventBreakpoint.state == 2 ? 1 : 0;
  if (breakpoint != shownBreakpoint_) {
    shownBreakpoint_ = breakpoint;
    shownMode_ = -1;
  }
  if (mode == shownMode_) return;
  shownMode_ = mode;
  shownProgress_ = 0;  // the panel starts at 0
  shownItemKey_ = 0xFFFFFFFFu;
  char number[16];
  port_.ShowModePanels(ModePanelsForRunMode(mode, breakpoint != 0, number, sizeof number, ScriptStateText()));
  if (mode <= 2) {
    ElementMarkingActive = ToolSet.MarkEditedLine;
  } else {
    ElementMarkingActive = 0;
    EditedObjectMarker.shown = 0;
  }
}

void Heartbeat::StartupTick() {
  // One step per tick, so the window can handle its events between them.
  switch (startupStep_) {
    case 0: Step0(); break;
    case 1: Step1(); break;
    case 2: Step2(); break;
    case 3: Step3(); break;
    case 4: Step4(); break;
    case 5: Step5(); break;
  }
}

void Heartbeat::Step0() {
  APPL_SetRunMode(0);
  // This box stays open over the following steps until Step5 closes it.
  PleaseWait_Begin(0, TranslateText(0, "Starting tool, please wait"), "", "", nullptr);
  PleaseWait_SetLine2(" Version Info:  V %d.%d.%d-%d", ToolVersion[0], ToolVersion[1], ToolVersion[2], ToolVersion[3]);
  LogPrintf(MSG_LEVEL_INFO, "%s   compiled %s", ProductTitle, BuildDateText);
  port_.ShowTab(MainTab::Errors);
  port_.HideCurrentPageControls();
  port_.CopySwitchesToMessageChecks();
  port_.ApplyAudioOutput();
  ElementMarkingActive = 0;
}

void Heartbeat::Step1() {
  // Closing the window doesn't end the step: the rest still runs. The flag keeps the configuration
  // from being saved on this way out.
  if (!HasAdminRights && !DontCareAboutAdminPrivileges && port_.ShowAdminWarning() != mrOk) {
    BreakRequest = 1;
    DoNotSaveConfiguration = 1;
    port_.CloseMainWindow();
  }
  Progress("Initialising serial I/O thread ...");
  if (ToolSet.SerialIntfNr > 0) {
    std::string device;
    SerialNames_PathOf(ToolSet.SerialIntfNr, &device);
    StrCopyBounded(SerialDeviceName, device.c_str(), sizeof SerialDeviceName);
    SerWin_Init();
  }
  port_.RememberSimulatorRightClicks();
}

void Heartbeat::Step2() {
  Progress("Updating CAN settings ...");
  ReopenCanInterface();
  // Logged and then emptied, so the same text isn't reported again later.
  if (UCAN_StatusText[0]) {
    LogPrintf(MSG_LEVEL_WARNING, "%s", UCAN_StatusText);
    UCAN_StatusText[0] = '\0';
  }
  UCAN_RxHook = CanTrace_RxHook;
  UCAN_TxHook = CanTrace_TxHook;
  UCAN_MsgHook = UCAN_LogMessage;
  Cop_SoftCheckHook = [](const char* caption, const char* text) {
    ShowMessageBox(text, caption, MB_OK | MB_ICONWARNING, 0);
  };
  // Must happen before Step3, which loads the file named in ToolAppFileName.
  if (arguments_.empty()) return;
  Progress("Parsing command line ...");
  std::vector<std::string> unknown;
  ParseCommandLine(arguments_, ToolDirs.Programs, &unknown);
  for (const std::string& arg : unknown) {
    char text[700];
    std::snprintf(text, sizeof text, TranslateText(0, "Don't know what to do with the argument\r\n \"%s\"."),
                  arg.substr(0, 510).c_str());
    port_.InfoBox(text);
  }
}

void Heartbeat::Step3() {
  if (MainLoopBusyCount > 0) {
    // Tick adds 1 after the step, so 2 leads back to 3.
    startupStep_ = 2;  // run this step again at the next tick
    return;
  }
  Progress("Setting application language ...");
  // The language is set before the forms are translated, as they are to take their texts from it.
  SelectLanguage(Language);
  char line[120];
  std::snprintf(line, sizeof line, "Translating all forms into language #%d ...", int(Language));
  Progress(line);
  port_.TranslateAllForms();
  std::snprintf(line, sizeof line, "Configuring UI for operator skill level %d ... ", int(UserSkills));
  Progress(line);
  port_.ApplyUserSkillLevel(UserSkills);
  Progress("Initialising firmware simulator ... ");
  if (SimCalls.hardwareInit) SimCalls.hardwareInit();
  Progress("Initialising user application ... ");
  // Cleared first, so that a value found after the start belongs to this load.
  ProgramFileError = 0;
  if (SimCalls.mainInit) SimCalls.mainInit();
  if (ToolAppFileName[0] && std::strcmp(APPL_LoadedFileName, ToolAppFileName) != 0) {
    // The file of the command line or of the last session could not be loaded:
    // the tool starts with an empty application, and no name that would be
    // saved over or shown as loaded.
    LogPrintf(MSG_LEVEL_WARNING, "%s \"%s\": %s.", TranslateText(0, "Could not load the program file."), ToolAppFileName,
              ProgramFileErrorText(ProgramFileError));
    // Name and error are saved before the names are emptied, because Step5 shows them in a box
    // once the wait box is closed.
    startupLoadFile_ = ToolAppFileName;
    startupLoadError_ = ProgramFileError;
    ToolAppFileName[0] = 0;
    CurrentFileName[0] = 0;
    startupLoadFailed_ = true;
  }
  Progress("Validating terminal information ...");
  ClampTerminalLimits(1);
  Progress("Updating LCD settings ...");
  ApplyTargetDisplayGeometry();
  Progress("Updating text in script editor");
  port_.ShowScriptSource();
  Progress("Finished updating script editor");
  // The reset drew the first page: show it before the tables are built.
  port_.RefreshSimulatorNow();
}

void Heartbeat::Step4() {
  APPL_SetRunMode(0);
  Progress("Updating display pages...");
  port_.DisableUndoVars();
  port_.UpdateAllTables(127);
  // Taken after the tables are built, as for a received application.
  BackupVariableTable();
  ScriptEd_RequestSidebarRedraw();
  ScriptEd_Refresh.source = 1;
  ScriptEd_Refresh.debugger = 1;
}

void Heartbeat::Step5() {
  APPL_SetRunMode(0);
  Progress("Updating preview image...");
  EditorStartupPending = 0;
  OverviewRefreshFlags |= 0x80;
  Progress("Updating preview done.");
  port_.ShowCurrentPageTabs(UserSkills);
  port_.SetEventGridColumnWidths();
  port_.RememberSimulatorRightClicks();
  Progress("Completed main initialization procedure.");
  // The wait box goes first, so that it doesn't stand in front of the warnings below.
  PleaseWait_End();
  PleaseWait_Pump();
  if (FontImportErrors > 0) port_.WarnMissingUserFonts();
  if (startupLoadFailed_) {
    startupLoadFailed_ = false;
    ShowMessageBox(FileFailureText("Could not load the program file.", startupLoadFile_.c_str(), startupLoadError_).c_str(),
                   nullptr, MB_OK | MB_ICONSTOP, 0);
  }
}

void Heartbeat::SteadyState() {
  // A pass already running, or a walk over the pages, keeps this one from starting inside it.
  if (MainLoopBusyCount == 0 && PageWalkActive == 0) {
    ScopedCount<int32_t> busy(MainLoopBusyCount);
    std::recursive_mutex* lock = GetSimulatorLock();
    if (BreakRequest) {
      BreakRequest = 0;  // one pass skipped
    } else if (lock && lock->try_lock()) {
      // try_lock: while the transfer thread holds the lock this pass is skipped
      std::lock_guard<std::recursive_mutex> held(*lock, std::adopt_lock);
      int mode = APPL_GetRunMode();
      // A pass does one of three things: reset, overview or main loop. The mode is read before the
      // reset, because the restart needs it.
      if (APPL_ResetRequest && mode != 3) {
        APPL_Reset(0);
        APPL_RestartTerminal(mode);
        // after a System.exec the application runs on
        APPL_SetRunMode(APPL_SystemExecState ? 1 : 0);
        APPL_SystemExecState = 0;
        port_.UpdateAllTables(119);
        // Cleared last, so a request raised during the reset itself is dropped as well.
        APPL_ResetRequest = 0;
      } else if (OverviewRefreshFlags && port_.IsActiveTab(MainTab::AllPages)) {
        // Flags set while another tab was open have gathered until now, and one drawing serves
        // them all.
        port_.RenderPagesOverview(OverviewRefreshFlags);
        OverviewRefreshFlags = 0;
      } else {
        // Before the main loop, so that the terminal works with the new stimuli in this same pass.
        EvaluateAnalogStimuli();
        if (SimCalls.mainLoop) SimCalls.mainLoop();
        uint64_t now = Clock_Micros();
        // At most once in 100000 microseconds. The second test covers a clock that went back,
        // which would otherwise hold up the refresh until it caught up.
        if (port_.IsActiveTab(MainTab::Script) && (now >= lastScriptRefresh_ + 100000 || now < lastScriptRefresh_)) {
          lastScriptRefresh_ = now;
          port_.ScriptPeriodicUpdate();
        }
      }
    }
  }
  if (SerCounters.rxChars != shownSerialRx_ || SentCharCount != shownSerialTx_) {
    shownSerialRx_ = SerCounters.rxChars;
    shownSerialTx_ = SentCharCount;
    char text[64];
    std::snprintf(text, sizeof text, "SER: Rx=%ld Tx=%ld", long(shownSerialRx_), long(shownSerialTx_));
    port_.ShowStatus4Text(text);
  }
  // Counts down by ticks and reports once on reaching 0: a value of 3 reports at the third tick.
  // At 0 it rests.
  if (TransferDriver.serialReportCountdown > 0 && --TransferDriver.serialReportCountdown == 0) SER_ReportCounters();
  UpdateEditedObjectMarker(port_.IsPageEditorActive(), ElementMarkingActive, ToolSet.MarkEditedLine);
  // True at ticks 1 and 9 of the 16.
  if (tick16_ % 8 == 1) {
    UpdateWatchesLocked();
    if (Language != shownLanguage_) {
      shownLanguage_ = Language;
      Help_SetLanguage(Language);
      port_.UpdateDiagramInfoText();
    }
    // An empty name, or one starting with a blank, leaves the caption as it is.
    if (CurrentFileName[0] > ' ' && shownFile_ != CurrentFileName) {
      shownFile_ = CurrentFileName;
      std::string caption = std::string(ProductTitle) + " - " + shownFile_;
      port_.SetCaption(caption.c_str());
    }
  }
  NodeAndDisplayState();
  port_.PollSimulatorMouse();
}
