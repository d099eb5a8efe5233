// The terminal line protocol: the command and reply table of both ends, the
// tool's driver for line media (identity queries, transfer command, data, end
// and summary), the terminal's actions on received commands, the response
// timer and the import callback with its password question.
#include "transfer/xut_prot.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "can/can_timebase.h"
#include "model/appl_data.h"
#include "model/appl_file_link.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "model/display_requests.h"
#include "model/file_scramble.h"
#include "transfer/transfer_media.h"
#include "canopen/cop_objects.h"
#include "canopen/cop_slave.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_text.h"
#include "platform/clock.h"
#include "model/appl_calls.h"
#include "model/appl_run_state.h"
#include "model/appl_loop_state.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "transfer/firmware.h"
#include "transfer/ftu.h"
#include "transfer/ftu_client.h"
#include "transfer/remote_control.h"
#include "transfer/serial_driver.h"
#include "transfer/t3964r.h"
#include "transfer/transfer.h"

TransferContext XutTransfer;
PartnerInfo XutPartner;
RemoteControlStateRec RemoteControlState;
// Asks for the password when an import runs outside the transfer thread. It has to leave its
// answer in passwordRequest before it returns, where 2 means accepted.
void (*Transfer_AskPasswordHook)() = nullptr;

const char* const XutSimHardwareName = "XUTsim";
const char* const XutSimSoftwareName = "XUTV1";
const int32_t XutSimVersion[4] = {1, 1, 3, 1};
const int32_t XutRecommendedVersion[4] = {1, 1, 3, 1};

namespace {

// The status text shown last; XUT_Prot_Status compares against it to leave out repeats.
char g_lastStatus[160];
char g_lastQuery[40];        // the last identity query, for the no-reaction question
int32_t g_infoShown;         // "Reading terminal info" written once per transfer
uint32_t g_lastFirmwareStatusTick;

TransferContext& T() { return XutTransfer; }

void Reply(char* reply, int32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Reply(char* reply, int32_t size, const char* format, ...) {
  // A caller without room for an answer passes null or a size of 0, and the answer is dropped. A
  // longer text is cut to the size and still terminated.
  if (!reply || size <= 0) return;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(reply, size_t(size), format, ap);
  va_end(ap);
}

const char* Medium() { return MediumName(T().medium); }

// Each answer of the identity phase moves to the next query.
void NextQuery() {
  TransferContext& t = T();
  // Only an open identity phase moves on. A late or repeated answer during the data phase would
  // otherwise throw the transfer back to state 0.
  if (t.state != 0 && t.state != 1) return;
  // Step 10 is the end mark that makes IdentityStep send the transfer command, so the count stops
  // there.
  if (t.queryStep < 10) ++t.queryStep;
  t.state = 0;
}

// Packs a version into one number for comparing: 1.1.3-0001 gives 1000000 + 100000 + 30000 + 1 =
// 1130001. The order holds as long as the second and third parts stay below 10 and the last below
// 10000.
int32_t VersionWeight(const int32_t v[4]) { return v[0] * 1000000 + v[1] * 100000 + v[2] * 10000 + v[3]; }

// "Jan 22 2020 V1.1.3-0001": the date ends before " V", the version follows.
// True when the partner's compilation date carried a version.
bool g_versionDetected = false;

void StoreCompDate(const char* text) {
  PartnerInfo& p = XutPartner;
  StrCopyBounded(p.compDate, text, sizeof p.compDate);
  // Cleared first, so parts missing from the answer read as 0 and nothing remains of an earlier
  // partner.
  std::memset(p.version, 0, sizeof p.version);
  char* v = std::strstr(p.compDate, " V");
  g_versionDetected = v != nullptr;
  if (!v) return;
  *v = 0;
  // The zero cuts only the date; the digits behind it are still in the buffer and are read from
  // here.
  const char* cursor = v + 2;
  // The first number has no separator before it. "1.1.3-0001" fills 1, 1, 3 and 1, while "1.2"
  // stops at the missing dot and leaves 1, 2, 0 and 0.
  const char separators[4] = {0, '.', '.', '-'};
  for (int i = 0; i < 4; ++i) {
    if (i > 0 && !MatchChar(&cursor, separators[i])) break;
    int32_t n = 0;
    int used = ParseDecimal(cursor, &n);
    if (!used) break;
    p.version[i] = n;
    cursor += used;
  }
}

// Compares the first three parts in order and stops at the first that differs. The number after
// the dash is shown but does not count: 1.1.3-0000 is not marked as outdated against 1.1.3-0001.
void ShowVersionLine() {
  const int32_t* r = XutRecommendedVersion;
  const int32_t* d = XutPartner.version;
  // Without a version in the answer there is nothing to call outdated.
  const bool outdated =
      g_versionDetected && (d[0] != r[0] ? d[0] < r[0] : d[1] != r[1] ? d[1] < r[1] : d[2] < r[2]);
  char text[200];
  int n = std::snprintf(text, sizeof text, " %s : V %d.%d.%d-%d , ", TranslateText(0, "Recommended Firmware"), int(r[0]),
                        int(r[1]), int(r[2]), int(r[3]));
  n += std::snprintf(text + n, sizeof text - size_t(n), "%s : V %d.%d.%d-%d", TranslateText(0, "Detected Firmware"),
                     int(d[0]), int(d[1]), int(d[2]), int(d[3]));
  if (outdated) std::snprintf(text + n, sizeof text - size_t(n), " **%s**", TranslateText(0, "OUTDATED"));
  PleaseWait_SetLine3("%s", text);
}

// A received software step below the wanted one.
void CheckSoftwareStep() {
  TransferContext& t = T();
  const long step = XutPartner.softwareStep;
  // A firmware transfer is not held to the step, and an equal or higher step needs no message.
  if (t.kind == TRANSFER_KIND_FIRMWARE || step >= XUT_WANTED_STEP) return;
  // For hardware that is not an ARM7 type, a lower step is only logged and the transfer goes on
  // without a question.
  if (!IsArm7DeviceType(XutPartner.hardwareName)) {
    LogPrintf(MSG_LEVEL_WARNING, "Ignoring different SW-step-number for old hardware (%s), rcvd step=%d, wanted=%d",
              XutPartner.hardwareName, int(step), int(XUT_WANTED_STEP));
    return;
  }
  // Step 10 is accepted without a message when 11 or 12 is wanted.
  if ((XUT_WANTED_STEP == 11 || XUT_WANTED_STEP == 12) && step == 10) return;
  warn_compatibility("software step");
}

// ---- the terminal's answers ----

struct TerminalQuery {
  const char* line;
  // May leave the reply alone; it then stays the empty string that XUT_Prot_HandleLine put there.
  void (*answer)(int32_t medium, char* reply, int32_t size);
};

// Compared as whole lines, so the query "!comp_date!" does not catch the reply "!comp_date!=...",
// which belongs to the tool's table below.
const TerminalQuery kTerminalQueries[] = {
    {"!comp_date!",
     [](int32_t, char* r, int32_t n) {
       // The text has the form that StoreCompDate takes apart at the other end: a date, then "
       // V1.1.3-0001".
       const int32_t* v = XutSimVersion;
       Reply(r, n, "!comp_date!=%s V%d.%d.%d-%04d", BuildDateText, int(v[0]), int(v[1]), int(v[2]), int(v[3]));
     }},
    {"!hardware_name!", [](int32_t, char* r, int32_t n) { Reply(r, n, "!hardware_name!=%s", XutSimHardwareName); }},
    {"!software_name!", [](int32_t, char* r, int32_t n) { Reply(r, n, "!software_name!=%s", XutSimSoftwareName); }},
    {"!software_art_nr!", [](int32_t, char* r, int32_t n) { Reply(r, n, "!software_art_nr!=%ld", XUT_SIM_ARTICLE); }},
    {"!software_step!", [](int32_t, char* r, int32_t n) { Reply(r, n, "!software_step!=%d", int(XUT_WANTED_STEP)); }},
    {"!protocol_info!",
     [](int32_t medium, char* r, int32_t n) {
       // Only the 3964R medium gets an answer; on the others the reply stays empty. With all three
       // rates valid the list reads "bd=(96,192,384)".
       if (medium != 2) return;
       Reply(r, n, "!protocol_info!:bs=%d,bd=(%s%s%s)", XUT_LINE_SIZE, SER_IsValidBaudrate(9600) ? "96" : "",
             SER_IsValidBaudrate(19200) ? ",192" : "", SER_IsValidBaudrate(38400) ? ",384" : "");
     }},
    {"!call_boot!",
     [](int32_t, char*, int32_t) {
       if (XUT_Prot_CloseScriptFilesHook) XUT_Prot_CloseScriptFilesHook();
     }},
    {"!receive_fonts!",
     [](int32_t medium, char*, int32_t) {
       TransferContext& t = T();
       // The command is only noted here. XUT_Prot_ReceiveOnTerminal does the work, and PassiveStep
       // sends "!ready!" when that is done.
       t.pendingAction = 2;
       t.medium = medium;
       if (medium == 2) T3964R_SetPriority(0);
     }},
    {"!send_program!",
     [](int32_t medium, char*, int32_t) {
       TransferContext& t = T();
       if (medium == 2) T3964R_SetPriority(1);
       t.medium = medium;
       t.pendingAction = 3;
       // Direction 2 is the sending end and 1 the receiving one, each seen from this program, so a
       // request to send makes it 2.
       t.direction = 2;
       t.kind = TRANSFER_KIND_PROGRAM;
     }},
    {"!finish_transfer!", [](int32_t, char*, int32_t) { T().pendingAction = 9; }},
    {"!run!",
     [](int32_t, char*, int32_t) {
       APPL_CountTransferLine();
       APPL_RequestTransferStop();
     }},
    {"!shell! ", [](int32_t, char*, int32_t) {}},
    {"!remote_keyboard!",
     [](int32_t medium, char* r, int32_t n) {
       if (DISP_MessageBoxHook) DISP_MessageBoxHook(2, "Remote Control");
       LCD_Update();
       RemoteControlState.active = 1;
       RemoteControlState.channelBits = APPL_TransferMediumFlags(medium);
       Reply(r, n, "\r\n!remote_keyboard!:VT100,Korvo");
     }},
};

// ---- the tool's handling of replies ----

struct ToolReply {
  const char* prefix;
  // True compares the whole line; false compares only the prefix and leaves a value behind it.
  bool exact;
  // Gets the text after the prefix: for "!software_step!=12" that is "12", and for an exact entry
  // the empty string.
  void (*handle)(const char* rest, int32_t medium);
};

const ToolReply kToolReplies[] = {
    {"!comp_date!=", false,
     [](const char* rest, int32_t) {
       // The order matters: the version has to be stored before it is shown, and only then may the
       // next query go out.
       StoreCompDate(rest);
       ShowVersionLine();
       NextQuery();
     }},
    {"!hardware_name!=", false,
     [](const char* rest, int32_t) {
       StrCopyBounded(XutPartner.hardwareName, rest, sizeof XutPartner.hardwareName);
       if (!g_infoShown) {
         g_infoShown = 1;
         XUT_Prot_Status(TranslateText(0, "Reading terminal info via %s"), Medium());
       }
       NextQuery();
     }},
    {"!software_name!=", false,
     [](const char* rest, int32_t) {
       StrCopyBounded(XutPartner.softwareName, rest, sizeof XutPartner.softwareName);
       const bool boot = StartsWith(XutPartner.softwareName, "BOOT");
       const int32_t kind = T().kind;
       // The two checks mirror each other: programs and fonts need the terminal's normal firmware,
       // while a firmware transfer needs the boot loader to answer.
       if (boot && (kind == TRANSFER_KIND_PROGRAM || kind == TRANSFER_KIND_FONTS)) warn_compatibility("boot loader");
       if (!boot && kind == TRANSFER_KIND_FIRMWARE) warn_compatibility("terminal firmware");
       NextQuery();
     }},
    {"!software_art_nr!=", false,
     [](const char* rest, int32_t) {
       int32_t number = 0;
       ParseDecimal(rest, &number);
       // The firmware queries ask for the article number at step 0. One that arrives after step 2
       // goes to the second field, so the first is kept.
       if (T().kind == TRANSFER_KIND_FIRMWARE && T().queryStep > 2) {
         XutPartner.articleNumber2 = number;
       } else {
         XutPartner.articleNumber = number;
         // Only numbers from 11001 to 19999 suggest a firmware file: 11001 gives "art11001.hex". A
         // firmware transfer leaves the file name as it is.
         if (T().kind != TRANSFER_KIND_FIRMWARE && number >= 11001 && number <= 19999)
           std::snprintf(LastFirmwareFileName, sizeof LastFirmwareFileName, "art%ld.hex", long(number));
       }
       NextQuery();
     }},
    {"!software_step!=", false,
     [](const char* rest, int32_t) {
       int32_t step = 0;
       ParseDecimal(rest, &step);
       XutPartner.softwareStep = step;
       CheckSoftwareStep();
       NextQuery();
     }},
    {"!protocol_info!:", false,
     [](const char* rest, int32_t) {
       StrCopyBounded(XutPartner.protocolInfo, rest, sizeof XutPartner.protocolInfo);
       NextQuery();
     }},
    {"!baudrate_ok!", true, [](const char*, int32_t) { T().baudrateSwitchPending = T().negotiatedBaudrate > 0; }},
    {"!baudrate_not_ok!", true,
     [](const char*, int32_t) {
       // -1 records a refusal by the partner, whereas 0 is stored below when this end refuses a
       // rate.
       T().negotiatedBaudrate = -1;
       T().baudrateSwitchPending = 0;
     }},
    {"!bootloader_active!", true,
     [](const char*, int32_t) {
       // Counts only as the answer to an open query; at any other time it changes nothing.
       if (T().state == 1) NextQuery();
     }},
    {"!ready!", true,
     [](const char*, int32_t) {
       // State 4 starts the data. During a read (state 6) it must not, as the lines then come from
       // the terminal.
       if (T().state != 6) T().state = 4;
     }},
    {"!ready_for_firmware!", true, [](const char*, int32_t) { T().state = 4; }},
    {"!error_during_erase!", true, [](const char*, int32_t) {}},
    {"!transfer_finished!", true,
     [](const char*, int32_t) {
       // A read from the terminal (state 6) ends here as well.
       const int32_t s = T().state;
       if (s == 10 || s == 13 || s == 6) T().state = 11;
     }},
    {"!fonts_missing!", true,
     [](const char*, int32_t) {
       T().fontsMissing = 1;
       // Ends the wait of state 10 just as "!transfer_finished!" does; the flag keeps the
       // difference.
       if (T().state == 10) T().state = 11;
     }},
    {"!busy!", true, [](const char*, int32_t) {}},
    {"!resetting!", true, [](const char*, int32_t) {}},
    {"!stop!", true, [](const char*, int32_t) {}},
};

// The file-transfer client's channel code of a medium.
int32_t ConnectChannel(int32_t medium) {
  switch (medium) {
    case 1: return 18;
    case 2:
    case 4: return 17;
    case 5: return 36;
    case 7: return 128;
    default: return 0;
  }
}

// Tries the terminal's queries, then the tool's replies, then the commands that carry parameters;
// the first match wins. Returns 1 for a recognised line, even if it has no effect, and 0 for an
// unknown one.
int HandleCommandLine(const char* line, int32_t medium, int32_t replySize, char* reply) {
  for (const TerminalQuery& q : kTerminalQueries)
    if (std::strcmp(line, q.line) == 0) {
      q.answer(medium, reply, replySize);
      return 1;
    }
  for (const ToolReply& r : kToolReplies) {
    const size_t n = std::strlen(r.prefix);
    if (r.exact ? std::strcmp(line, r.prefix) == 0 : std::strncmp(line, r.prefix, n) == 0) {
      r.handle(line + n, medium);
      return 1;
    }
  }
  TransferContext& t = T();
  if (StartsWith(line, "!receive_program!")) {
    // "!receive_program!" is 17 characters long, so this looks at what follows it. Only exactly "
    // NoFlash" selects the transfer to RAM.
    t.noFlash = std::strcmp(line + 17, " NoFlash") == 0 ? 1 : 0;
    t.pendingAction = 1;
    APPL_SetRunMode(3);
    t.finishRequest = -1;
    t.medium = medium;
    // With active at 0, run_transfer_dialog_step takes the passive path, and this end sends no
    // identity queries of its own.
    t.active = 0;
    if (medium == 2) T3964R_SetPriority(0);
    t.direction = 1;
    t.kind = TRANSFER_KIND_PROGRAM;
    return 1;
  }
  if (StartsWith(line, "!set_baudrate_")) {
    // On the other media the command counts as recognised but gets no reply.
    if (medium != 2) return 1;
    int32_t number = 0;
    // The digits start after the 14 characters of the prefix and give the rate in hundreds: 192
    // becomes 19200.
    ParseDecimal(line + 14, &number);
    const int32_t rate = number * 100;
    t.baudrateSwitchPending = 0;
    if (SER_IsValidBaudrate(rate)) {
      t.negotiatedBaudrate = rate;
      Reply(reply, replySize, "!baudrate_ok!");
    } else {
      t.negotiatedBaudrate = 0;
      Reply(reply, replySize, "!baudrate_not_ok!");
    }
    return 1;
  }
  if (StartsWith(line, "!connect!")) {
    ftu_parse_reply(line + 1, ConnectChannel(medium));
    return 1;
  }
  if (StartsWith(line, "!remote_keyboard!:")) {
    parse_remote_keyboard_setup(line, nullptr, 0);
    return 1;
  }
  return 0;
}

// Returns 2 when the import was refused, which the caller turns into "!stop!". During a reception
// every line on the transfer's medium is program text; only otherwise may a line be a shell
// command.
int HandleDataLine(const char* line, int32_t length, int32_t medium) {
  TransferContext& t = T();
  if (APPL_RunMode == 3 && t.direction == 1 && medium == t.medium) {
    if (t.state == 13) return 1;  // the import was refused: what follows is dropped
    // Scratch, filled anew before each use; static only to keep it off the stack.
    static char buffer[XUT_LINE_SIZE];
    // Limits the length three times: a negative one becomes 0, a long one XUT_LINE_MAX, and a zero
    // inside the line ends it there. XUT_LINE_SIZE must be larger than XUT_LINE_MAX to leave room
    // for the terminator.
    int n = length < 0 ? 0 : length > XUT_LINE_MAX ? XUT_LINE_MAX : length;
    n = StrLenBounded(line, n);
    std::memcpy(buffer, line, size_t(n));
    buffer[n] = 0;
    // Each non-empty line keeps the timer at 5 or more, so run_transfer_dialog_step does not
    // repeat the send command while lines arrive. A larger value is not shortened.
    if (n > 0 && t.responseTimer < 5) t.responseTimer = 5;
    if (ApplFile_ImportLine(buffer, n + 1, 1, 0, Transfer_ImportCallback) == 2) {
      t.state = 13;
      return 2;
    }
    const int32_t count = ++t.currentLine;
    if (PleaseWait_Visible()) PleaseWait_SetLine1(TranslateText(0, "Received line #%d from %s"), int(count), Medium());
    return 1;
  }
  // Only the start of the line is compared, ignoring case, so parameters may follow the word. Any
  // other text is accepted and dropped.
  static const char* const kShellWords[] = {"list", "delete", "help", "receive", "send", "xmodem", "ymodem"};
  for (const char* word : kShellWords)
    if (CompareNoCaseN(line, word, int(std::strlen(word))) == 0) {
      FtuContext* shell = APPL_ShellTransfer();
      if (!shell) return 0;
      shell->channelCode = APPL_TransferMediumFlags(medium);
      return FTU_ExecuteCommand(shell, line) ? 1 : 0;
    }
  return 1;
}

// ---- the tool's driver ----

void Send(char* buffer, int32_t capacity, int32_t* length, const char* text) {
  // The length is measured in the buffer after the copy, so it describes what really fitted.
  StrCopyBounded(buffer, text, capacity);
  *length = StrLenBounded(buffer, capacity);
}

void AskQuery(const char* query, uint16_t seconds, char* buffer, int32_t capacity, int32_t* length) {
  TransferContext& t = T();
  // The timer has to run before state 1 is seen, because NoAnswer treats 0 as no response.
  t.responseTimer = seconds;
  StrCopyBounded(g_lastQuery, query, sizeof g_lastQuery);
  Send(buffer, capacity, length, query);
  t.state = 1;
}

struct QueryRow {
  const char* line;  // null: no query at this step
  // Null leaves the status line as the earlier query set it.
  const char* status;
  bool translated;
};

// Five queries in the order in which they are asked; the first empty row ends the phase.
const QueryRow kProgramQueries[10] = {
    {"!comp_date!", "Trying to communicate via %s...", true},
    {"!hardware_name!", nullptr, false},
    {"!software_name!", nullptr, false},
    {"!software_art_nr!", nullptr, false},
    {"!software_step!", nullptr, false},
    {}, {}, {}, {}, {},
};
// "!call_boot!" stands twice, and each of the two steps needs its own answer. The terminal is then
// identified again, since the boot loader may be the one answering.
const QueryRow kFirmwareQueries[10] = {
    {"!software_art_nr!", "Trying to read sw-art-nr via %s...", true},
    {"!comp_date!", "Trying to read comp-date via %s...", true},
    {"!call_boot!", "Trying to communicate via %s...", true},
    {"!call_boot!", "Trying to communicate via %s...", true},
    {"!comp_date!", "Reading terminal info via %s", false},
    {"!hardware_name!", nullptr, false},
    {"!software_name!", nullptr, false},
    {"!protocol_info!", nullptr, false},
    {}, {},
};

int TransferCommand(char* buffer, int32_t capacity, int32_t* length);

// State 0 of the identity phase; 1 when a line was produced.
int IdentityStep(char* buffer, int32_t capacity, int32_t* length) {
  // Sends the query of the current step, or the transfer command when none is left. The loop only
  // repeats to skip empty rows, and each skip moves queryStep towards 10.
  TransferContext& t = T();
  const bool firmware = t.kind == TRANSFER_KIND_FIRMWARE;
  const QueryRow* rows = firmware ? kFirmwareQueries : (t.kind == TRANSFER_KIND_PROGRAM || t.kind == TRANSFER_KIND_FONTS) ? kProgramQueries : nullptr;
  while (t.state == 0) {
    // Kinds without a query table go straight to the transfer command.
    if (t.queryStep >= 10 || !rows) {
      t.queryStep = 10;
      t.state = 2;
      // The duration in the final log line counts from here, so the identity queries are not part
      // of it.
      t.startTimeMs = Clock_Millis();
      return TransferCommand(buffer, capacity, length);
    }
    const QueryRow& row = rows[t.queryStep];
    if (!row.line) {
      // A program transfer jumps from step 5 to 10 at once; a firmware transfer goes from 8 to 9
      // and then to 10.
      t.queryStep = firmware && t.queryStep == 8 ? 9 : 10;
      continue;
    }
    if (row.status) XUT_Prot_Status(row.translated ? TranslateText(0, row.status) : row.status, Medium());
    // Only the first query of a transfer other than firmware waits 10; the rest get 3.
    AskQuery(row.line, t.queryStep == 0 && !firmware ? 10 : 3, buffer, capacity, length);
    return 1;
  }
  return 0;
}

// State 1 without an answer.
int NoAnswer(char* buffer, int32_t capacity, int32_t* length) {
  TransferContext& t = T();
  if (t.responseTimer != 0) return 0;
  // Only the first query is repeated, since nobody may be listening yet. Once the retries are used
  // up, state 12 ends the transfer.
  if (t.queryStep == 0) {
    if (t.retries <= 0) {
      t.state = 12;
      show_transfer_abort_advice();
      return 0;
    }
    --t.retries;
    t.state = 0;
    // With a known serial number, the retries that leave 9 down to 5 send "!connect!" instead of
    // the query. The state is already 0, so the next call sends the query itself. Starting from 10
    // retries, this happens five times.
    if (t.retries >= 5 && t.retries <= 9 && t.targetSerialNumber >= 0) {
      char text[40];
      std::snprintf(text, sizeof text, "!connect! sn=%u", unsigned(t.targetSerialNumber));
      Send(buffer, capacity, length, text);
      return 1;
    }
    return IdentityStep(buffer, capacity, length);
  }
  XUT_Prot_Status(TranslateText(0, "No response from %s !"), Medium());
  // A terminal that answered before and is now silent is not asked again here. The question to the
  // user names the query that stayed open, and the state remains 1.
  if (t.kind != TRANSFER_KIND_REMOTE && t.kind != TRANSFER_KIND_FILES) warn_no_reaction(g_lastQuery);
  return 0;
}

int TransferCommand(char* buffer, int32_t capacity, int32_t* length) {
  TransferContext& t = T();
  const char* line;
  if (t.direction == 2)
    line = t.kind == TRANSFER_KIND_PROGRAM ? (t.noFlash ? "!receive_program! NoFlash" : "!receive_program!")
           : t.kind == TRANSFER_KIND_FONTS ? "!receive_fonts!"
                         : "!receive_firmware!";
  else
    line = t.kind == TRANSFER_KIND_PROGRAM ? "!send_program!" : t.kind == TRANSFER_KIND_FONTS ? "!send_fonts!" : "!send_firmware!";
  // State 3 waits this long for "!ready!", which moves on to state 4. If the time runs out, the
  // driver returns to state 2 and sends the command again.
  t.responseTimer = 30;
  StrCopyBounded(g_lastQuery, line, sizeof g_lastQuery);
  Send(buffer, capacity, length, line);
  t.state = 3;
  return 1;
}

int DataStep(char* buffer, int32_t capacity, int32_t* length) {
  TransferContext& t = T();
  // The receiving end has no data to produce.
  if (t.direction != 2) return 0;
  if (t.kind == TRANSFER_KIND_FIRMWARE) {
    // A frame never exceeds 252 bytes, and is smaller if the caller's buffer is.
    const int32_t limit = capacity < 252 ? capacity : 252;
    const int32_t n = Firmware_NextFrame(reinterpret_cast<uint8_t*>(buffer), limit);
    if (n <= 0) {
      // Sets the progress to the full total, because during a firmware transfer it holds an
      // address and not a line count.
      t.currentLine = t.totalLines.load();
      t.state = 9;
      return 0;
    }
    // Bytes 2 to 5 of the frame hold the address, lowest byte first: 00 40 00 00 is 0x4000.
    t.currentLine = int32_t(GetLE32(reinterpret_cast<const uint8_t*>(buffer) + 2));
    const uint32_t tick = TIM_Ticks32.load();
    // Shows the address at most once every 5 ticks, however fast the frames go out. The unsigned
    // difference also holds when the tick counter wraps.
    if (tick - g_lastFirmwareStatusTick >= 5) {
      g_lastFirmwareStatusTick = tick;
      XUT_Prot_Status(TranslateText(0, "Sending firmware via %s, addr=0x%08lX"), Medium(),
                      static_cast<unsigned long>(uint32_t(t.currentLine)));
    }
    *length = n;
    return 1;
  }
  // State 9 without a line lets the caller go on to EndStep in the same call, so
  // "!finish_transfer!" follows at once.
  if (!ApplFile_NextLine(2)) {
    XUT_Prot_Status(TranslateText(0, "All lines sent via %s"), Medium());
    t.state = 9;
    return 0;
  }
  Send(buffer, capacity, length, ProgramLine);
  const int32_t line = ++t.currentLine;
  if (t.totalLines < line + 1) t.totalLines = line + 1;
  XUT_Prot_Status(TranslateText(0, "Sending line #%d of %d via %s"), int(line), int(t.totalLines), Medium());
  return 1;
}

void VersionCheck() {
  // Unlike ShowVersionLine, this includes the number after the dash: 1130000 against 1130001
  // already gives a warning. It only informs and does not stop the transfer.
  const int32_t target = VersionWeight(XutPartner.version);
  const int32_t tool = VersionWeight(XutRecommendedVersion);
  if (target == tool) return;
  LogPrintf(MSG_LEVEL_WARNING, "%s",
            target < tool ? "Warning: A firmware update MAY be necessary (programming tool software version > target "
                            "firmware version):"
                          : "Warning: The programming tool is outdated (programming tool software version < target "
                            "firmware version):");
  const int32_t* r = XutRecommendedVersion;
  const int32_t* d = XutPartner.version;
  LogPrintf(MSG_LEVEL_WARNING, "   Panelwright : V %d.%d.%d-%04d ,", int(r[0]), int(r[1]), int(r[2]), int(r[3]));
  LogPrintf(MSG_LEVEL_WARNING, "   Device Firmware  : V %d.%d.%d-%04d !", int(d[0]), int(d[1]), int(d[2]), int(d[3]));
  T().showErrorsTab = 1;
}

int EndStep(char* buffer, int32_t capacity, int32_t* length) {
  TransferContext& t = T();
  // State 9 announces the end and 10 waits. The replies "!transfer_finished!" and
  // "!fonts_missing!" lead to 11, which logs the summary and starts the terminal.
  switch (t.state) {
    case 9:
      t.state = 10;
      t.responseTimer = 40;
      StrCopyBounded(g_lastQuery, "finish_transfer", sizeof g_lastQuery);
      Send(buffer, capacity, length, "!finish_transfer!");
      return 1;
    case 10:
      if (t.responseTimer == 0) warn_no_reaction("finish_transfer");
      return 0;
    case 11: {
      const bool serial = t.medium == 2;
      LogPrintf(MSG_LEVEL_INFO, "Info: Transfer via %s finished, %ld Errors or Warnings, %d frames sent, %d rcvd, %d milliseconds.",
                Medium(), serial ? long(T3964R.errors) : 0L, serial ? int(T3964R.framesSent) : 0,
                serial ? int(T3964R.framesReceived) : 0, int(Clock_Millis() - t.startTimeMs));
      VersionCheck();
      // finishRequest is not touched yet. The next call, in state 13, clears it, so "!run!" can
      // still be handed over first.
      t.state = 13;
      Send(buffer, capacity, length, "!run!");
      return 1;
    }
    case 12:
      t.finishRequest = 0;
      t.state = 13;
      return 0;
    case 13:
      t.finishRequest = 0;
      return 0;
    default:
      t.state = 13;
      return 0;
  }
}

// The terminal side only delivers its pending answers.
int PassiveStep(char* buffer, int32_t capacity, int32_t* length) {
  TransferContext& t = T();
  const char* answer = nullptr;
  // Negative values are tasks that XUT_Prot_ReceiveOnTerminal has finished: task 1 comes back as
  // -1. A positive value is still waiting there and falls to the default.
  switch (t.pendingAction) {
    case -1:
    case -2:
    case -3: answer = "!ready!"; break;
    case -10: answer = "!transfer_finished!"; break;
    case -11: answer = "!fonts_missing!"; break;
    case -9: break;
    default:
      // Idle; a finished transfer stays 13 for the main timer.
      t.responseTimer = 3;
      if (t.state != 13) t.state = 14;
      return 0;
  }
  // Cleared before the answer is returned, so that it is sent only once.
  t.pendingAction = 0;
  if (!answer) return 0;
  Send(buffer, capacity, length, answer);
  return 1;
}

}  // namespace

void XUT_Prot_Status(const char* format, ...) {
  char text[sizeof g_lastStatus];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // The driver calls this on every pass of a waiting state, so an unchanged text is not shown
  // again. Both buffers have the same size, which lets a text that was cut still compare equal.
  if (std::strcmp(text, g_lastStatus) == 0) return;
  StrCopyBounded(g_lastStatus, text, sizeof g_lastStatus);
  PleaseWait_SetLine1("%s", text);
}

// Entry for a received line on any medium. A leading exclamation mark selects the command tables,
// everything else is data. Returns 0 only for a null line or an unknown command.
int XUT_Prot_HandleLine(const char* line, int32_t length, int32_t medium, int32_t replySize, char* reply) {
  if (reply && replySize > 0) reply[0] = 0;
  if (!line) return 0;
  if (line[0] == '!') return HandleCommandLine(line, medium, replySize, reply);
  if (HandleDataLine(line, length, medium) == 2) {
    // Tells the sender that the import was refused, for example after a wrong password.
    Reply(reply, replySize, "!stop!");
    return 1;
  }
  return 1;
}

// Produces at most one line or frame per call. Returns 1 with the bytes in buffer and their count
// in length, which a binary firmware frame needs; with 0 there is nothing to send.
int run_transfer_dialog_step(char* buffer, int32_t capacity, int32_t medium, int32_t* length) {
  (void)medium;
  if (length) *length = 0;
  if (!buffer || capacity <= 0 || !length) return 0;
  buffer[0] = 0;
  TransferContext& t = T();
  // The dialog rests while a warning is open and outside transfer mode.
  if (t.warningState != 0 || APPL_RunMode != 3) return 0;
  if (!t.active) return PassiveStep(buffer, capacity, length);
  // A read needs no identity phase. State 6 is set here, so this branch runs once and the later
  // calls reach the switch.
  if (t.readFromTarget && t.state < 6) {
    XUT_Prot_Status(TranslateText(0, "Reading from terminal via %s"), Medium());
    t.state = 6;
    t.responseTimer = 10;
    Send(buffer, capacity, length, t.kind == TRANSFER_KIND_PROGRAM ? "!send_program!" : t.kind == TRANSFER_KIND_FONTS ? "!send_fonts!" : "!send_firmware!");
    return 1;
  }
  switch (t.state) {
    case 0: return IdentityStep(buffer, capacity, length);
    case 1: return NoAnswer(buffer, capacity, length);
    case 2: return TransferCommand(buffer, capacity, length);
    case 3:
      XUT_Prot_Status(TranslateText(0, "Waiting for response from %s"), Medium());
      if (t.responseTimer == 0) {
        XUT_Prot_Status("%s", TranslateText(0, "No response from partner, trying again."));
        LogPrintf(MSG_LEVEL_WARNING, "Transfer: No reaction for \"%s\". Trying again.", g_lastQuery);
        t.state = 2;
      }
      return 0;
    case 6:
      // Asks again when no line has come for the whole time; HandleDataLine pushes the timer up as
      // long as lines arrive.
      if (t.direction == 1 && t.responseTimer == 0 && (t.kind == TRANSFER_KIND_PROGRAM || t.kind == TRANSFER_KIND_FONTS)) {
        t.responseTimer = 5;
        Send(buffer, capacity, length, t.kind == TRANSFER_KIND_PROGRAM ? "!send_program!" : "!send_fonts!");
        return 1;
      }
      return 0;
    case 4:
    case 5:
    case 7:
    // When the data has run out, the end command is produced in the same call, so the caller does
    // not see an empty step.
    case 8: return DataStep(buffer, capacity, length) ? 1 : t.state == 9 ? EndStep(buffer, capacity, length) : 0;
    default: return EndStep(buffer, capacity, length);
  }
}

void XUT_Prot_TickResponseTimer() {
  TransferContext& t = T();
  const uint16_t now = TIM_Ticks16.load();
  // The 16-bit difference survives a wrap: a stamp of 65500 and a count of 70 give 106, so the
  // timer moves.
  if (uint16_t(now - t.tickStamp) <= 100) return;
  // Takes the current count, so a long gap between calls lowers the timer by one and is not made
  // up for.
  t.tickStamp = now;
  if (t.responseTimer > 0) --t.responseTimer;
}

void XUT_Prot_EnterTransferMode() {
  APPL_SetRunMode(3);
  COP_SetOwnNmtState(127);
}

void XUT_Prot_ReceiveOnTerminal() {
  TransferContext& t = T();
  // A running transfer thread does this work in its own step; without it, this loop has to count
  // the timer and serve the link.
  if (!TransferThreadActive()) {
    XUT_Prot_TickResponseTimer();
    XUT_Prot_ServeUdp();
  }
  // The command handlers only post a task number. The slow work is done here, and the negative
  // number then lets PassiveStep send the answer.
  switch (t.pendingAction) {
    case 1:
      t.active = 0;
      XUT_Prot_EnterTransferMode();
      APPL_ShowRunModeStatus();
      APPL_ShowStatusScreen(t.noFlash ? "Receive program ..\r\nDestination=RAM" : "Receive program ..\r\nErasing FLASH-DATA");
      ApplFile_BeginImport();
      MakeUnnamedProgramPath();
      Transfer_Start(t.medium, 0x21);
      t.direction = 1;
      t.kind = TRANSFER_KIND_PROGRAM;
      LCD_Printf("\r\nReceiving..");
      // Set last, so "!ready!" goes out only when the import is prepared and the first line can be
      // taken.
      t.pendingAction = -1;
      break;
    case 2:
      // The fonts come on the medium the command came on, handled by this loop
      // (no thread), and the application stays.
      APPL_ShowStatusScreen("Receive FONTS ..\r\nFormatting FONT-DRIVE");
      XUT_Prot_EnterTransferMode();
      t.kind = TRANSFER_KIND_FONTS;
      t.direction = 1;
      APPL_ShowRunModeStatus();
      ApplFile_ResetFontImport();
      Transfer_Start(t.medium, 0x21);
      LCD_Printf("\r\nReceiving..");
      t.pendingAction = -2;
      break;
    case 3:
      t.direction = 2;
      XUT_Prot_EnterTransferMode();
      APPL_ShowRunModeStatus();
      ApplFile_BeginExport(SAVE_MASK_ALL);
      Transfer_Start(t.medium, 0x20);
      LCD_Printf("\r\nsending..");
      // As for a reception, the sender reports "!ready!" only after the export has been set up.
      t.pendingAction = -3;
      break;
    case 9: {
      int32_t next = -10;
      if (t.kind == TRANSFER_KIND_PROGRAM) {
        LCD_Printf(t.noFlash ? "\r\nFinish Transfer to RAM.." : "\r\nSaving tables in FLASH..");
        const int finished = ApplFile_FinishImport();
        if (XUT_Prot_ImportFinishedHook) XUT_Prot_ImportFinishedHook();
        else XUT_Prot_ApplyImportedPdoParams();
        // The protocols restart only with a complete import. The other end still gets the normal
        // end answer, because next does not depend on this.
        if (finished) {
          APPL_RestartProtocols(0);
          LCD_Printf("\r\n..done.");
        } else {
          LCD_Printf("\r\n..error.");
        }
        // Fonts that are missing after a program change the answer to "!fonts_missing!".
        if (FontImportErrors > 0) next = -11;
      } else if (t.kind == TRANSFER_KIND_FONTS) {
        LCD_Printf("\r\nSaving FONTS permanently..");
        ApplFile_FinishFontImport();
        LCD_Printf("\r\n..done.");
      } else {
        t.state = 13;
        PleaseWait_End();
        // Nothing was imported, so PassiveStep clears this value without sending a line.
        next = -9;
      }
      t.state = 13;
      // The result is posted as the CANopen transfer status too, since a CAN partner reads it
      // there and not through PassiveStep.
      COP_SetTransferStatus(next == -11 ? "!fonts_missing!" : "!transfer_finished!");
      t.pendingAction = next;
      break;
    }
    default: break;
  }
  // The requests wait until the CANopen stack runs. The parameters are written before the object
  // dictionary is saved, so the save includes them.
  if (COP_IsRunning() && PdoParamsPending) {
    if (PdoParamsPending & 1) {
      PdoParamsPending &= ~1;
      XUT_Prot_WritePdoParams();
    }
    if (PdoParamsPending & 2) {
      PdoParamsPending &= ~2;  // one attempt: a failing save is reported once
      XUT_Prot_SaveOd();
    }
  }
}

// When set, it replaces XUT_Prot_ApplyImportedPdoParams after a program import, whether or not the
// import succeeded.
void (*XUT_Prot_ImportFinishedHook)() = nullptr;
void (*XUT_Prot_CloseScriptFilesHook)() = nullptr;

// Called by the importer for header lines; 1 lets the import go on and 2 refuses it. A hint (kind
// 3) has to come before the password (kind 2) to be there when the question is asked.
int Transfer_ImportCallback(const ProgramHeaderInfo* info) {
  if (!info) return 1;
  TransferContext& t = T();
  if (info->kind == 3) {
    StrCopyBounded(t.passwordHint, info->text ? info->text : "", sizeof t.passwordHint);
    return 1;
  }
  if (info->kind != 2 || !info->text || !info->text[0]) return 1;
  char expected[41];
  StrCopyBounded(expected, info->text, sizeof expected);
  t.passwordKey = PasswordToKey(expected);
  // Only the derived key is kept for the comparison; the plain text is overwritten as soon as it
  // is no longer needed.
  std::memset(expected, 0, sizeof expected);
  // As long as this is 1, Transfer_CanSdoStep moves no data.
  t.passwordRequest = 1;
  if (Transfer_OnTransferThread()) {
    // Lets go of the step's simulator lock during the wait, so the rest of the program can run and
    // show the question. A stop request ends the wait with 3.
    Transfer_WaitForAnswer(t.passwordRequest, 1);
  } else if (Transfer_AskPasswordHook) {
    Transfer_AskPasswordHook();
  }
  // Reads and clears the answer in one operation. Only 2 accepts; 3 from a stop, or a 1 left
  // because nobody could be asked, refuses the import.
  const int32_t answer = t.passwordRequest.exchange(0);
  return answer == 2 ? 1 : 2;
}

void XUT_Prot_ResetModule() {
  TransferContext& t = XutTransfer;
  t.medium = t.direction = t.kind = 0;
  t.state = 0;
  t.queryStep = 0;
  t.responseTimer = t.tickStamp = 0;
  t.retries = 0;
  // -1 means that no serial number was given, which keeps NoAnswer from sending "!connect!".
  t.targetSerialNumber = -1;
  t.active = t.readFromTarget = t.noFlash = 0;
  t.currentLine = 0;
  t.totalLines = 0;
  t.startTimeMs = 0;
  // Not 0, because 0 would report a transfer as ended.
  t.finishRequest = -1;
  t.fontsMissing = t.pendingAction = 0;
  t.warningState = 0;
  t.warningKind = 0;
  t.warningCaption[0] = t.warningText[0] = t.errorText[0] = 0;
  t.negotiatedBaudrate = t.baudrateSwitchPending = 0;
  t.passwordRequest = 0;
  t.passwordKey = 0;
  t.passwordHint[0] = 0;
  t.showErrorsTab = 0;
  t.sdoIndex = 0;
  t.sdoSubindex = 0;
  t.item[0] = t.item[1] = t.item[2] = 0;
  t.seconds = 0;
  XutPartner = PartnerInfo{};
  RemoteControlState = RemoteControlStateRec{};
  g_lastStatus[0] = 0;
  g_lastQuery[0] = 0;
  g_infoShown = 0;
  g_lastFirmwareStatusTick = 0;
  XUT_Prot_SdoResetModule();
}

// The transfer thread calls this when it starts, so a first status equal to the last one of the
// previous transfer is still shown.
void XUT_Prot_ForgetStatus() {
  g_lastStatus[0] = 0;
  g_infoShown = 0;
}
