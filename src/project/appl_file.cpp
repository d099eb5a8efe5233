/*
 * Turns the loaded application (settings, channels, variables, pages, texts, icons, fonts, script)
 * into program text one line at a time, and saves that text to a file. BeginProgramExport resets
 * the cursor ex; each NextProgramLine call then leaves one line in the shared buffer ProgramLine
 * and returns 1, until it returns 0 at the end. GenerateProgramLine skips sections missing from
 * the portion mask and hands the current one to its Gen function, which resumes where ex says it
 * stopped. Since ex and ProgramLine are globals, one export can run at a time, and a save discards
 * the position of another. The APPL_Clear functions at the end reset the tables that such a text
 * describes.
 */
#include "project/appl_file.h"

#include "devices/sys_services.h"
#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

#include "devices/storage.h"
#include "model/appl_data.h"
#include "base/buffered_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/file_password.h"
#include "project/record_codec.h"
#include "project/tool_module.h"
#include "platform/zero_memory.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "base/msg_log.h"

// Outcome of the last SaveProgramFile: 0 after success, otherwise the last_error of its buffered
// file.
int32_t ProgramFileError = 0;

const char* ProgramFileErrorText(int32_t error) {
  // Tested first because this code belongs to the program file itself; values other than it and 0
  // go on to OpenErrorText.
  if (error == PROGRAM_FILE_NOT_APPLICATION) return "not an application file";
  // A load that opened the file fails only on a record the terminal cannot hold.
  if (error == 0) return "a record of the file was refused (see the messages)";
  return OpenErrorText(int(error));
}

// Returns 1 for a fixed header line or for a record letter, an optional number and a first key
// followed by "=". For "c10 pr=5" the scan passes "c", "10" and the blank, takes "pr" as key and
// stops on "=", so the result is 1. Comment lines fail on the first letter, and null or empty
// input gives 0.
int IsProgramRecordLine(const char* line) {
  if (!line) return 0;
  for (const char* head : {"Description=", "Encryption=", "Password1=", "PwdHint1=", "\\___begin_script___"})
    if (std::strncmp(line, head, std::strlen(head)) == 0) return 1;
  // strchr also finds the terminating zero of its string, so an empty line would pass the first
  // test; the check of line[0] refuses it.
  if (!std::strchr("tpvVedgGsScCoOiIfFa", line[0]) || !line[0]) return 0;
  const char* p = line + 1;
  while (*p >= '0' && *p <= '9') ++p;
  // A letter without a number needs a blank behind it, which keeps ordinary words such as
  // "total=5" out. After a number the blank may be missing.
  if (*p != ' ' && *p != '\t' && p == line + 1) return 0;
  // The first key: letters, digits and "_" up to "=", blanks around it allowed.
  while (*p == ' ' || *p == '\t') ++p;
  const char* key = p;
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '_') ++p;
  // Keys have at least two characters, so "d x=1" is refused.
  if (p - key < 2) return 0;
  while (*p == ' ') ++p;
  // Only spaces, not tabs, are skipped before the "=", which lets through the "f ufont0 = " form
  // that GenFontReferences writes.
  return *p == '=';
}

namespace {

constexpr const char* kCompileDate = "Jan 22 2020";
// One past the last section: sections run from 0 to 18, and ex.section reaching 19 ends the
// export.
constexpr int kLastSection = 19;

// The cursor of an export. The Gen functions return after a line, so whatever they need for the
// next line must be kept here and not in locals.
struct ExportState {
  // Bit n admits section n; for example, 1u << 7 | 1u << 9 exports only variables and pages.
  uint32_t mask;
  int section;
  // Next title, comment or fixed line of the section; GenTitle and the switch statements count
  // with it.
  int item;
  int pos;       // line slot, channel, icon row, font offset
  int page;      // page slot
  int phase;     // step inside a page or icon
  // Records written so far, reported by the closing line of section 15. Sections left out by the
  // mask add nothing to them.
  int vars, pages, strings, icons;
  // Nonzero makes NextProgramLine scramble the lines; GenHeader sets it once the readable part of
  // the header is out.
  int32_t key;
  int file_save;
  // Points into the text from STOR_GetScriptSource and is kept between calls, so that text must
  // stay in place and unchanged until the script section is done.
  const char* script;  // next script line
  int font_slot;
};
ExportState ex;

// Formats a complete line, cut to the buffer size if it is too long, and directs the REC_ writers
// to the terminator so that their output would be appended. The attribute lets the compiler check
// arguments against the format.
void SetLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(ProgramLine, sizeof ProgramLine, format, args);
  va_end(args);
  REC_SetOutput(ProgramLine + std::strlen(ProgramLine), int(sizeof ProgramLine - std::strlen(ProgramLine)));
}

// Starts a record: the prefix, then the record's items go behind it.
// The prefix is short: its letters and, for "%d", the number.
void StartRecord(const char* format, int number) {
  char* p = ProgramLine;
  for (const char* f = format; *f; ++f) {
    // Only "%d" is understood: "c%d " with number 10 becomes "c10 ". The extra ++f steps over the
    // "d".
    if (f[0] == '%' && f[1] == 'd') {
      // An int takes at most 11 characters, sign included, so 12 bytes always suffice. to_chars
      // writes no terminator; that is added after the loop.
      p = std::to_chars(p, p + 12, number).ptr;
      ++f;
    } else {
      *p++ = *f;
    }
  }
  *p = 0;
  // The record writer continues at the terminator: after "c10 " it starts at offset 4 with four
  // bytes less room.
  const int n = int(p - ProgramLine);
  REC_SetOutput(ProgramLine + n, int(sizeof ProgramLine) - n);
}

// Moves on to the next section and leaves an empty line, which callers return as the separator. It
// does not reset ex.page or ex.font_slot, so the sections that use them do it themselves.
void EndSection() {
  ProgramLine[0] = 0;
  ex.section++;
  ex.item = 0;
  ex.pos = 0;
  ex.phase = 0;
}

const char* FileNameOrUnnamed() {
  // A first byte of 0 or 255 means that no name is stored.
  const char* f = general_settings.filename;
  return (!f[0] || uint8_t(f[0]) == 255) ? "UNNAMED.xut" : f;
}

// ---- section 0 ----
int GenHeader() {
  // The loop exists for the DateTime item: its "continue" fetches the next item in the same call,
  // so a file save gets no empty line in its place.
  for (;;) {
    switch (ex.item++) {
      case 0:
        // The lines up to and including "Encryption=" must stay readable, so no key may be active
        // yet.
        ex.key = 0;
        SetLine("; File:  %s", FileNameOrUnnamed());
        return 1;
      case 1: {
        std::time_t now = std::time(nullptr);
        struct tm t;
        localtime_r(&now, &t);
        SetLine("; Saved: %04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
        return 1;
      }
      case 2: SetLine("; Type:  program file for xuterian terminal"); return 1;
      case 3: SetLine("; Producer: programming tool compiled %s", kCompileDate); return 1;
      case 4: {
        // ex.file_save is set by SaveProgramFile; the clock line is produced only for other
        // exports.
        if (ex.file_save) continue;
        RTC_GetDate(1);
        RTC_GetTime(0);
        const RtcDateTime& n = RTC_Now;
        SetLine("DateTime=%04d-%02d-%02d %02d:%02d:%02d", int(n.year), n.month, n.day, n.hour, n.minute, n.second);
        return 1;
      }
      case 5: SetLine("Description=\"%s\"", general_settings.description); return 1;
      case 6: SetLine("Encryption=%d", PasswordToKey(general_settings.password)); return 1;
      case 7:
        // Set before the line is built, and NextProgramLine looks at the key after the line is
        // built, so "PwdHint1=" is already scrambled. A key of 0 leaves the whole export as plain
        // text.
        ex.key = PasswordToKey(general_settings.password);
        SetLine("PwdHint1=\"%s\"", general_settings.password_hint);
        return 1;
      case 8: SetLine("Password1=\"%s\"", general_settings.password); return 1;
      default: EndSection(); return 1;
    }
  }
}

// ---- section 1 ----
struct ConstItem {
  const char* name;
  // A pointer to member, so that one table serves to read each value as tc.*field.
  int32_t TerminalConstants::*field;
};
// The order here is the order of the lines in the export. A new constant needs only an entry,
// since the count comes from the array size.
constexpr ConstItem kConstItems[] = {
    {"max_sdo_client_channels", &TerminalConstants::max_sdo_client_channels},
    {"max_pdo_channels", &TerminalConstants::max_pdo_channels},
    {"max_nr_of_variables", &TerminalConstants::max_nr_of_variables},
    {"max_nr_of_text_lines", &TerminalConstants::max_nr_of_text_lines},
    {"max_format_string_length", &TerminalConstants::max_format_string_length},
    {"max_event_string_length", &TerminalConstants::max_event_string_length},
    {"max_reaction_string_length", &TerminalConstants::max_reaction_string_length},
    {"max_global_events", &TerminalConstants::max_global_events},
    {"max_commands_per_page", &TerminalConstants::max_commands_per_page},
    {"max_display_pages_without_specials", &TerminalConstants::max_display_pages_without_specials},
    {"max_page_name_length", &TerminalConstants::max_page_name_length},
    {"max_var_name_length", &TerminalConstants::max_var_name_length},
    {"max_icon_name_length", &TerminalConstants::max_icon_name_length},
    {"max_icon_count", &TerminalConstants::max_icon_count},
    {"icons_shared", &TerminalConstants::icons_shared},
    {"max_free_mem_kbyte", &TerminalConstants::max_free_mem_kbyte},
    {"sizeof_alloc_block", &TerminalConstants::sizeof_alloc_block},
    {"sizeof_eep_text_line", &TerminalConstants::sizeof_eep_text_line},
    {"sizeof_eep_command", &TerminalConstants::sizeof_eep_command},
    {"sizeof_eep_page", &TerminalConstants::sizeof_eep_page},
    {"sizeof_eep_icon_header", &TerminalConstants::sizeof_eep_icon_header},
    {"max_icon_memory_size", &TerminalConstants::max_icon_memory_size},
    {"display_type", &TerminalConstants::display_type},
    {"display_width", &TerminalConstants::display_width},
    {"display_height", &TerminalConstants::display_height},
    {"fonts_s", &TerminalConstants::fonts_s},
    {"text_zoom_s", &TerminalConstants::text_zoom_s},
    {"bitmap_zoom_s", &TerminalConstants::bitmap_zoom_s},
    {"clip_window_s", &TerminalConstants::clip_window_s},
    {"graph_funcs_s", &TerminalConstants::graph_funcs_s},
    {"trend_diagram_s", &TerminalConstants::trend_diagram_s},
    {"alarm_journal_s", &TerminalConstants::alarm_journal_s},
    {"user_funcs_s", &TerminalConstants::user_funcs_s},
    {"touch_panel_s", &TerminalConstants::touch_panel_s},
    {"ufonts_kbyte", &TerminalConstants::ufonts_kbyte},
    {"steerprg_kbyte", &TerminalConstants::steerprg_kbyte},
    {"script_mem_blocks", &TerminalConstants::script_mem_blocks},
    {"n_digital_in", &TerminalConstants::n_digital_in},
    {"n_digital_out", &TerminalConstants::n_digital_out},
    {"n_analog_in", &TerminalConstants::n_analog_in},
    {"n_analog_out", &TerminalConstants::n_analog_out},
    {"supported_keys", &TerminalConstants::supported_keys},
    {"CAN_FD_support", &TerminalConstants::CAN_FD_support},
};
constexpr int kConstCount = int(sizeof kConstItems / sizeof kConstItems[0]);

// A profile name unquoted, as terminals read it; quoted (a backslash before a
// quote or a backslash) only when it holds a blank, "-", ",", "=" or a quote, so
// that such a name reads back whole.
void SetProfileLine(const char* key, const char* name, int size) {
  // The name may fill its field without a terminator; the bounded length and "%.*s" keep reads
  // inside the field.
  int n = StrLenBounded(name, size);
  bool quote = false;
  for (int i = 0; i < n; ++i) quote |= std::strchr(" -,=\"", name[i]) != nullptr;
  if (!quote) {
    SetLine("t %s=%.*s", key, n, name);
    return;
  }
  // Room for a name as long as hardware_profile with every character escaped, plus two quotes and
  // the terminator. A longer profile field passed in here would need a larger buffer.
  char text[2 * sizeof terminal_constants.hardware_profile + 3];
  int t = 0;
  text[t++] = '"';
  for (int i = 0; i < n; ++i) {
    // For example, the name a"b is written as "a\"b".
    if (name[i] == '"' || name[i] == '\\') text[t++] = '\\';
    text[t++] = name[i];
  }
  text[t++] = '"';
  text[t] = 0;
  SetLine("t %s=%s", key, text);
}

int GenConstants() {
  const TerminalConstants& tc = terminal_constants;
  // Items 0 to 3 are the title and three special lines; from item 4 on, i - 4 indexes the table,
  // so item 4 writes kConstItems[0].
  int i = ex.item++;
  if (i == 0) SetLine("; ------- Terminal constants ---------------------");
  else if (i == 1) SetProfileLine("hardware_profile", tc.hardware_profile, sizeof tc.hardware_profile);
  else if (i == 2) SetProfileLine("software_profile", tc.software_profile, sizeof tc.software_profile);
  else if (i == 3) SetLine("t firmware_comp_date=%ld", long(tc.firmware_comp_date));
  else if (i - 4 < kConstCount) {
    const ConstItem& c = kConstItems[i - 4];
    SetLine("t %s=%d", c.name, tc.*c.field);
  } else EndSection();
  return 1;
}

// ---- section 2 ----
int GenSettings() {
  const TerminalSettings& s = general_settings;
  const LcdLightSettings& l = lcd_settings;
  // Bit 3 of options1 decides whether the backlight lines, items 7 to 12, are written at all.
  bool light = (s.options1 & 8) != 0;
  switch (ex.item++) {
    case 0: SetLine("; ------- Terminal settings ----------------------"); break;
    case 1: SetLine("t filename=\"%s\"", FileNameOrUnnamed()); break;
    case 2: SetLine("t nr_display_pages=%d", s.nr_display_pages); break;
    case 3: SetLine("t nr_text_lines=%d", s.nr_text_lines); break;
    case 4: SetLine("t options1=%d", s.options1); break;
    case 5: SetLine("t sk_code=%d", s.sk_code); break;
    case 6: SetLine("t tx_node_name=\"%s\"", s.tx_node_name); break;
    case 7:
      if (light) SetLine("t lcd_bl_day=%d", l.lcd_bl_day);
      else {
        // Without the light option one empty line stands for all six backlight lines, and the next
        // call goes on with bootup_display.
        ProgramLine[0] = 0;
        ex.item = 13;
      }
      break;
    case 8: SetLine("t lcd_bl_night=%d", l.lcd_bl_night); break;
    case 9: SetLine("t lcd_bl_low_power=%d", l.lcd_bl_low_power); break;
    case 10: SetLine("t lcd_light_off_time=%d", l.lcd_light_off_time); break;
    case 11: SetLine("t light_sensor_low=%d", l.light_sensor_low); break;
    case 12: SetLine("t light_sensor_high=%d", l.light_sensor_high); break;
    case 13: SetLine("t bootup_display=%d", terminal_constants.bootup_display); break;
    case 14: SetLine("t DAQ_analog_inputs=%ld", long(s.DAQ_analog_inputs)); break;
    case 15: SetLine("t DAQ_digital_inputs=%ld", long(s.DAQ_digital_inputs)); break;
    case 16: SetLine("t DAQ_samples_per_second=%d", s.DAQ_samples_per_second); break;
    default: EndSection(); break;
  }
  return 1;
}

// ---- section 3 ----
int GenUserSettings() {
  const UserSettings& u = user_settings;
  int i = ex.item++;
  switch (i) {
    case 0: SetLine("; ------- User settings --------------------------"); return 1;
    case 1: SetLine("t can_bd0=%d", u.can_bd0); return 1;
    case 2: SetLine("t can0_sjw=%d", u.can0_sjw); return 1;
    case 3: SetLine("t can0_sam=%d", u.can0_sam); return 1;
    case 4: SetLine("t can0_flags=%d", u.can0_flags); return 1;
    case 5: SetLine("t can_bd1=%d", u.can_bd1); return 1;
    case 6: SetLine("t can1_sjw=%d", u.can1_sjw); return 1;
    case 7: SetLine("t can1_sam=%d", u.can1_sam); return 1;
    case 8: SetLine("t can1_flags=%d", u.can1_flags); return 1;
    case 9: SetLine("t can2_flags=%d", u.can2_flags); return 1;
    case 10: SetLine("t can3_flags=%d", u.can3_flags); return 1;
    default: break;
  }
  // Eleven fixed lines come first, so item 11 writes nv_value0.
  int n = i - 11;
  if (n < NR_NV_VALUES) {
    // An unset value is written with nothing after the "=", which keeps it apart from a stored
    // number.
    if (u.nv_value[n] == NO_VALUE_MARKER) SetLine("t nv_value%d=", n);
    else SetLine("t nv_value%d=%ld", n, long(u.nv_value[n]));
  } else EndSection();
  return 1;
}

// Title and comment lines of a section: items 0..count-1 give them; returns 1 when
// a line was produced. Comments only with the comment flag.
int GenTitle(const char* title, const char* const* comments, int count, int commentFlag) {
  // Item 0 is the title and item k is comments[k - 1]. With two comments and the flag set, three
  // calls return a line and the fourth returns 0, telling the caller to write its records.
  if (ex.item == 0) {
    ex.item++;
    SetLine("%s", title);
    return 1;
  }
  // Without the flag the loop runs through the comments silently and returns 0 in the same call,
  // so no empty lines appear. The item stays past the end, and later calls fall straight through.
  while (ex.item - 1 < count) {
    const char* c = comments[ex.item - 1];
    ex.item++;
    if (commentFlag) {
      SetLine("%s", c);
      return 1;
    }
  }
  return 0;
}

// ---- section 4 ----
int GenCanopen(int) {
  static const char* const comments[] = {";        si = CAN-identifier SYNC-telegram", ";        nf = NMT-configuration (flags)"};
  // The flag is fixed at 1 here, as in the SDO and PDO sections: these comments are written even
  // when the caller asked for none.
  if (GenTitle("; ------- CANopen configuration ------------------", comments, 2, 1)) return 1;
  // The section has a single record; the second pass finds pos at 1 and ends the section, which
  // sets pos back to 0.
  if (ex.pos++ == 0) {
    StartRecord("o ", 0);
    REC_WriteCanopenConfig(&canopen_cfg);
  } else EndSection();
  return 1;
}

// ---- section 5 ----
int GenSdoChannels(int) {
  static const char* const comments[] = {";        sc = CAN-identifier server->client", ";        cs = CAN-identifier client->server"};
  if (GenTitle("; ------- SDO client channels --------------------", comments, 2, 1)) return 1;
  int n = terminal_constants.max_sdo_client_channels;
  // The terminal's own limit may exceed the size of the array here, so the smaller of the two
  // bounds the index.
  if (n > MAX_SDO_CLIENT_CHNLS) n = MAX_SDO_CLIENT_CHNLS;
  if (ex.pos < n) {
    StartRecord("c%d ", REC_SdoChannelRecordNumber(ex.pos));
    REC_WriteSdoChannel(&sdo_chnl[ex.pos++]);
  } else EndSection();
  return 1;
}

// ---- section 6 ----
int GenPdoChannels(int) {
  static const char* const comments[] = {
      ";        pr = CAN-identifier PDO", ";        fl = Flags",      ";        tt = Transmission Type",
      ";        td = Transmission Direction", ";        cy = Cycle Time", ";        ma = MApped objects"};
  if (GenTitle("; ------- PDO channels ---------------------------", comments, 6, 1)) return 1;
  int n = terminal_constants.max_pdo_channels;
  if (n > MAX_PDO_CHANNELS) n = MAX_PDO_CHANNELS;
  if (ex.pos < n) {
    // SDO and PDO channels share the letter "c"; PDO numbers start at 10, so channel 0 becomes
    // "c10 ".
    StartRecord("c%d ", ex.pos + 10);
    REC_WritePdoChannel(&pdo_chnl[ex.pos++]);
  } else EndSection();
  return 1;
}

// ---- section 7 ----
int GenVariables(int commentFlag) {
  static const char* const comments[] = {
      ";        vn = Variable Name",
      ";        ut = Update Timer reload value",
      ";        fl = FLags",
      ";        dc = DAQ-Channel number",
      ";        dt = canopen-Data Type",
      ";        ar = canopen-Access Rights",
      ";        dv = default value (if not zero)",
      ";        mi = minimum value",
      ";        ma = maximum value",
      ";        sf = scaling factor (if not one)",
      ";        sd = scaling divisor(if not zero)",
      ";        so = scaling offset (if not zero)",
      ";        ch = CHannel (0..9=SDO,10..?=PDO, 30=CDB, 31=LIN, 32=ABK)",
      ";        in = canopen-INdex     (SDO)",
      ";        su = canopen-SUbindex  (SDO)",
      ";        nb = Number of Bits    (PDO+CDB)",
      ";        fb = First Bit number  (PDO+CDB)",
      ";        id = CAN-IDentifier    (CDB)",
      ";        ty = raw signal TYpe   (CDB)"};
  if (GenTitle("; ------- Variable declarations ------------------", comments, 19, commentFlag)) return 1;
  const EEP_VarDef* vars = APPL_VarDefs();
  while (ex.pos < MAX_NR_OF_VARIABLES) {
    // pos moves on before the test, so the next call resumes behind this slot whether or not it
    // held a variable.
    const EEP_VarDef& v = vars[ex.pos++];
    uint8_t c = uint8_t(v.Name[0]);
    // A slot counts as used when its name starts with a byte above 32 other than 255. Unused slots
    // are passed over within the same call, so gaps in the table leave no trace in the export.
    if (c > 32 && c != 255) {
      StartRecord("v ", 0);
      WriteVariableDecl(&v);
      ex.vars++;
      return 1;
    }
  }
  EndSection();
  return 1;
}

// ---- section 8 ----
int GenGlobalEvents(int commentFlag) {
  static const char* const comments[] = {";        ev = event", ";        re = reaction"};
  if (GenTitle("; ------- Global Event definitions ---------------", comments, 2, commentFlag)) return 1;
  // phase counts the events written.
  while (ex.pos < MAX_GLOBAL_EVENT_DEFS && ex.phase < terminal_constants.max_global_events) {
    // Two limits apply: pos keeps the scan inside GlbEvts, while phase stops it after as many
    // events as the terminal can hold. Slots of another kind cost a position but do not count as
    // events.
    const EEP_Command& e = GlbEvts[ex.pos++];
    if (e.kind == CMD_EVENT_DEF) {
      StartRecord("e ", 0);
      REC_WriteEventDef(&e);
      ex.phase++;
      return 1;
    }
  }
  EndSection();
  return 1;
}

// ---- section 9 ----

// The page array is far larger than the caches: the slot after next is asked
// for while this one is written.
void PrefetchSlot(const EEP_Command& c) {
  // The kind, the numbers and the usual lengths of the texts: the slot's first
  // 256 bytes.
  const char* p = reinterpret_cast<const char*>(&c);
  // Four prefetches, at offsets 0, 64, 128 and 192. A prefetch is only a hint and does not fault,
  // so it changes speed and not the result.
  for (int offset = 0; offset < 256; offset += 64) __builtin_prefetch(p + offset);
}
// Writes each page in use as a header, its display and command lines, its events and an empty
// line. ex.page selects the slot, ex.phase the part and ex.pos the command within it.
int GenPages(int commentFlag) {
  static const char* const comments[] = {
      ";  p<n>=page-header:",
      ";        pn = Page Name, dw=designed width, etc",
      ";        fl = FLags, fc=foreground colour, etc",
      ";  d=display line:",
      ";        xp = x-position (if not zero)",
      ";        yp = x-position (if not zero)",
      ";        fn = font-number (if not zero)",
      ";        dm = draw mode (if not zero)",
      ";        ba = base (if not 10=decimal)",
      ";        vn = variable name",
      ";        ar = access rights (if not zero)",
      ";        fl = flags     (if not zero)",
      ";        fs = format string",
      ";  g=general purpose command:",
      ";        cm = command string",
      ";  e=event definition:",
      ";        ev = event",
      ";        re = reaction"};
  if (GenTitle("; ------- Display page definitions ---------------", comments, 18, commentFlag)) return 1;
  int nPages = general_settings.nr_display_pages;
  // Both limits come from data, so they are cut to the array sizes before they serve as index
  // bounds.
  if (nPages > MAX_DISPLAY_PAGES_WOS) nPages = MAX_DISPLAY_PAGES_WOS;
  int perPage = terminal_constants.max_commands_per_page;
  if (perPage > MAX_COMMANDS_PER_PAGE) perPage = MAX_COMMANDS_PER_PAGE;
  if (perPage < 0) perPage = 0;
  for (;;) {
    if (ex.page >= nPages) {
      EndSection();
      // EndSection leaves the page alone, and a later section must not inherit the end position.
      ex.page = 0;
      return 1;
    }
    const EEP_PageDef& p = eep_pages[ex.page];
    // An unused slot gives no line, but the numbering keeps its gap: with slots 0 and 2 in use,
    // the headers are "p0" and "p2".
    if (!PageSlotInUse(p)) {
      ex.page++;
      continue;
    }
    // phase 0 header, 1 lines upward, 2 events downward, 3 the empty line.
    switch (ex.phase) {
      case 0:
        StartRecord("p%d ", ex.page);
        REC_WritePageHeader(&p.hdr);
        ex.pages++;
        ex.phase = 1;
        ex.pos = 0;
        return 1;
      case 1:
        while (ex.pos < perPage) {
          // Asks for the slot four ahead of the one about to be read; the test keeps the index
          // inside the part of the page in use.
          if (ex.pos + 4 < perPage) PrefetchSlot(p.cmd[ex.pos + 4]);
          const EEP_Command& c = p.cmd[ex.pos++];
          if (c.kind == CMD_DISPLAY_LINE) {
            StartRecord("d ", 0);
            REC_WriteDisplayLine(&c);
            return 1;
          }
          if (c.kind == CMD_COMMAND_LINE) {
            StartRecord("g ", 0);
            REC_WriteCommandLine(&c);
            return 1;
          }
        }
        ex.phase = 2;
        // Events are collected in a second pass from the last slot down: with perPage 3 the slots
        // are read in the order 2, 1, 0. With perPage 0, pos becomes -1 and the pass ends at once.
        ex.pos = perPage - 1;
        [[fallthrough]];
      case 2:
        while (ex.pos >= 0) {
          if (ex.pos >= 4) PrefetchSlot(p.cmd[ex.pos - 4]);
          const EEP_Command& c = p.cmd[ex.pos--];
          if (c.kind == CMD_EVENT_DEF) {
            StartRecord("e ", 0);
            REC_WriteEventDef(&c);
            return 1;
          }
        }
        [[fallthrough]];
      default:
        // Reached in the same call that finds no further event. It writes the separating empty
        // line and resets phase and pos, so the next page starts with its header.
        ProgramLine[0] = 0;
        ex.phase = 0;
        ex.pos = 0;
        ex.page++;
        return 1;
    }
  }
}

// ---- section 10 ----
int GenTextArray(int commentFlag) {
  static const char* const comments[] = {";        ur = user reference number", ";        ms = message string"};
  if (GenTitle("; ------- Message Strings ------------------------", comments, 2, commentFlag)) return 1;
  int n = general_settings.nr_text_lines;
  if (n > MAX_TEXT_ARRAY_LINES) n = MAX_TEXT_ARRAY_LINES;
  while (ex.pos < n) {
    int k = ex.pos++;
    // The line has to be read through the storage layer before text_array[k] is looked at; one
    // that cannot be read is left out.
    if (!STOR_ReadTextLine(k)) continue;
    const TextLine& t = text_array[k].line;
    bool text = t.text[0] && uint8_t(t.text[0]) != 255;
    if (k == 0 || text || t.ur != -1) {
      StartRecord("s%d ", k);
      // A text starting with 255 is blanked in a copy, so the writer sees an empty string and the
      // table keeps its contents.
      TextLine copy = t;
      if (!text) copy.text[0] = 0;
      REC_WriteMessageString(&copy);
      ex.strings++;
      return 1;
    }
  }
  EndSection();
  return 1;
}

// ---- section 11 ----
int GenIcons(int commentFlag) {
  // Without icons the section shrinks to one empty line, with no title.
  if (ICON_GetCount() == 0) {
    EndSection();
    return 1;
  }
  static const char* const comments[] = {
      ";        na = NAme of the icon", ";        ty = TYpe, i.e. 0=single monochrome bitmap",
      ";        wi = WIdth  (number of pixels in x-direction)", ";        he = HEight (number of pixels in y-direction)",
      ";        $  = hex-coded pixel data line"};
  if (GenTitle("; ------- Icons ----------------------------------", comments, 5, commentFlag)) return 1;
  // pos: icon index; phase: 0 header, 1 + row pixel rows, then the empty line.
  if (!ICON_SelectByIndex(ex.pos)) {
    EndSection();
    return 1;
  }
  // The icon is selected again on every call, because CurrentIconPtr is shared and may have been
  // moved between two lines.
  const IconHeader* icon = CurrentIconPtr;
  if (ex.phase == 0) {
    StartRecord("i%d ", ex.pos);
    REC_WriteIconHeader(icon);
    ex.icons++;
    ex.phase = 1;
  } else if (ex.phase - 1 < icon->height) {
    // phase - 1 is the pixel row: an icon of height 8 writes rows 0 to 7 in phases 1 to 8, and
    // phase 9 gives the empty line. The leading blank sets pixel rows apart from records, which
    // start with a letter.
    StartRecord(" ", 0);
    REC_WriteIconPixelLine(icon, ex.phase - 1, 3197);
    ex.phase++;
  } else {
    ProgramLine[0] = 0;
    ex.phase = 0;
    ex.pos++;
  }
  return 1;
}

// Prefers the name of the loaded font slot, then the configured file name for n below 10. The
// result is never null, so it can go straight into a "%s".
const char* FontSlotName(int n) {
  const UserFontSlot* slot = STOR_GetFontSlot(n);
  if (slot && uint8_t(slot->name[0]) > 32) return slot->name;
  return n < 10 && uint8_t(UserFontFileNames[n][0]) > 32 ? UserFontFileNames[n] : "";
}

// ---- section 12 ----
int GenFontReferences(int) {
  if (ex.item == 0) {
    ex.item++;
    SetLine("; ------- User Defined Fonts (REFERENCES) -------");
  } else if (ex.pos < 6) {
    SetLine("f ufont%d = \"%s\"", ex.pos, FontSlotName(ex.pos));
    ex.pos++;
  } else EndSection();
  return 1;
}

// ---- section 13 ----
int GenFontData(int) {
  if (ex.item == 0) {
    ex.item++;
    // EndSection does not touch font_slot, so it is set here, where the section begins.
    ex.font_slot = 0;
    SetLine("; ------- User Defined Fonts (DATA) -------");
    return 1;
  }
  if (ex.font_slot >= 6) {
    // The section ends with a comment line, not an empty line.
    std::snprintf(ProgramLine, sizeof ProgramLine, "; Section %d, Item %d not supported.", 13, 7);
    // Advances by hand, since EndSection would clear the line just written.
    ex.section++;
    ex.item = ex.pos = ex.phase = 0;
    return 1;
  }
  const UserFontSlot* slot = STOR_GetFontSlot(ex.font_slot);
  bool named = slot && uint8_t(slot->name[0]) > 32;
  if (ex.phase == 0) {
    if (named) SetLine("F ufont%d=\"%s\" size=%ld", ex.font_slot, slot->name, long(slot->size));
    else SetLine("F ufont%d=\"\"", ex.font_slot);
    ex.pos = 0;
    // Data lines follow only for a named slot that has bytes; any other slot is finished with its
    // "F" line, and the next call takes the next slot.
    ex.phase = named && slot->size > 0 && slot->data ? 1 : 0;
    if (!ex.phase) ex.font_slot++;
    return 1;
  }
  // At most 160 bytes go on a line: a font of 400 bytes gives lines of 160, 160 and 80 bytes. pos
  // is the offset of the first byte not yet written.
  int count = slot->size - ex.pos;
  if (count > 160) count = 160;
  ProgramLine[0] = ' ';
  REC_BytesToHexLine(slot->data + ex.pos, count, ProgramLine + 1, 3198);
  ex.pos += count;
  if (ex.pos >= slot->size) {
    ex.phase = 0;
    ex.font_slot++;
  }
  return 1;
}

// ---- section 14 ----
int GenFileReferences(int) {
  if (ex.item == 0) {
    ex.item++;
    SetLine("; ----- Audio- and other files (REFERENCES) -----");
    return 1;
  }
  while (ex.pos < NR_FILE_REFERENCES) {
    const FileReference& f = file_ref_table[ex.pos++];
    if (IsValidFileReference(&f)) {
      // pos has already moved on, so pos - 1 is the index of f.
      SetLine("a file%d=\"%s\" pn=%d li=%d da=%ld", ex.pos - 1, f.name, f.page, f.line, long(f.date));
      return 1;
    }
  }
  EndSection();
  return 1;
}

// ---- section 17 ----
int GenScript() {
  if (ex.item == 0) {
    ex.item++;
    ProgramLine[0] = 0;
    ex.script = STOR_GetScriptSource();
    // An empty script is handled like a missing one, so no begin and end markers are written
    // around nothing.
    if (ex.script && !ex.script[0]) ex.script = nullptr;
    return 1;
  }
  // With no script the section is an empty line, the "none" comment and a closing empty line.
  if (!ex.script && ex.phase == 0) {
    if (ex.item == 1) {
      ex.item++;
      SetLine("; Script sourcecode : none");
    } else EndSection();
    return 1;
  }
  switch (ex.phase) {
    case 0:
      if (ex.item == 1) {
        ex.item++;
        SetLine("; ----- Script sourcecode -----");
      } else {
        SetLine("\\___begin_script___");
        ex.phase = 1;
      }
      return 1;
    case 1: {
      if (!*ex.script) {
        ProgramLine[0] = 0;
        ex.phase = 2;
        return 1;
      }
      int n = 0;
      const char* p = ex.script;
      // A source line that starts with "\_" gets a blank in front, so it cannot be mistaken for
      // the begin or end marker.
      if (p[0] == '\\' && p[1] == '_') ProgramLine[n++] = ' ';
      // A source line longer than PROGRAM_LINE_MAX is split: the rest goes out as the next line. n
      // can reach that limit, so ProgramLine needs one more byte for the terminator.
      while (*p && *p != '\n' && n < PROGRAM_LINE_MAX) {
        uint8_t c = uint8_t(*p++);
        // Drops control characters up to 13 except the tab; this also removes the carriage return
        // of a CR LF ending.
        if (c > 13 || c == '\t') ProgramLine[n++] = char(c);
      }
      while (*p == '\r') p++;
      // If the text filled the line exactly, its line ending is still unread; taking it here
      // avoids an extra empty line.
      if (*p == '\n') p++;
      ProgramLine[n] = 0;
      ex.script = p;
      return 1;
    }
    case 2:
      SetLine("\\___end_script___");
      ex.phase = 3;
      return 1;
    default: EndSection(); return 1;
  }
}

}  // namespace

// Call this before BeginProgramExport, which carries the flag over. SaveProgramFile sets it to 1
// and puts it back to 0 on each way out.
void SetProgramExportIsFileSave(int isFileSave) { ex.file_save = isFileSave; }

int BeginProgramExport(uint32_t portionMask) {
  int fileSave = ex.file_save;
  // Clears position, counters and key in one go; only file_save survives, as it is set beforehand.
  ex = ExportState{};
  ex.mask = portionMask;
  ex.file_save = fileSave;
  return 0;
}

// Builds the next unscrambled line. On a result of 0 ProgramLine still holds the placeholder text,
// so callers must check the result before using the line.
int GenerateProgramLine(int commentFlag) {
  // "; Section %d, Item %d not supported." unless the section writes a line.
  char* p = ProgramLine;
  // Takes a character array by reference, so sizeof gives its length with the terminator; a
  // pointer would give the wrong size. p ends on the terminator, and the next piece overwrites it.
  auto put = [&p](const auto& text) {
    std::memcpy(p, text, sizeof text);  // with the terminator
    p += sizeof text - 1;
  };
  put("; Section ");
  p = std::to_chars(p, p + 12, ex.section).ptr;
  put(", Item ");
  p = std::to_chars(p, p + 12, ex.item).ptr;
  put(" not supported.");
  REC_SetOutput(p, int(sizeof ProgramLine - size_t(p - ProgramLine)));
  // Runs on every call, so it also passes over unwanted sections after one has just ended. The
  // section check comes first and keeps the shift below 19.
  while (ex.section < kLastSection && !(ex.mask & (1u << ex.section))) {
    ex.section++;
    ex.item = ex.pos = ex.phase = 0;
  }
  if (ex.section >= kLastSection) return 0;
  // Only bit 0 of the flag asks for comments.
  int comments = commentFlag & 1;
  switch (ex.section) {
    case 0: return GenHeader();
    case 1: return GenConstants();
    case 2: return GenSettings();
    case 3: return GenUserSettings();
    case 4: return GenCanopen(comments);
    case 5: return GenSdoChannels(comments);
    case 6: return GenPdoChannels(comments);
    case 7: return GenVariables(comments);
    case 8: return GenGlobalEvents(comments);
    case 9: return GenPages(comments);
    case 10: return GenTextArray(comments);
    case 11: return GenIcons(comments);
    case 12: return GenFontReferences(comments);
    case 13: return GenFontData(comments);
    case 14: return GenFileReferences(comments);
    case 15:
      SetLine("; end of XUT data: %d variables + %d pages + %d strings + %d icons", ex.vars, ex.pages, ex.strings,
              ex.icons);
      ex.section++;
      return 1;
    case 16:
    case 18:
      ProgramLine[0] = 0;
      ex.section++;
      return 1;
    case 17: return GenScript();
    default: ex.section++; return 1;
  }
}

// Becomes 1 as soon as the begin marker has been produced and falls back to 0 with the empty line
// before the end marker.
int ProgramExportInScript() { return ex.section == 17 && ex.phase == 1 ? 1 : 0; }

int NextProgramLine(int commentFlag) {
  int r = GenerateProgramLine(commentFlag);
  // Scrambled in place after the line is complete. Empty lines are left alone, so separators stay
  // empty in a scrambled file.
  if (ex.key && ProgramLine[0]) ScrambleText(ProgramLine, ProgramLine, PROGRAM_LINE_MAX, ex.key);
  return r;
}

// Returns 1 when the file is complete, and 0 with ProgramFileError set otherwise. The flag has to
// be set before the export begins, since the header depends on it.
int SaveProgramFile(const char* path, uint32_t portionMask) {
  SetProgramExportIsFileSave(1);
  BeginProgramExport(portionMask);
  // Opened (and zeroed) by each call; static only to keep its buffer off the stack.
  static BufferedFile file;
  // The old file stays whole until every line is on the disk.
  if (!BFILE_Create(&file, path, BFILE_CREATE_SHARED | BFILE_CREATE_REPLACE)) {
    ProgramFileError = int32_t(file.last_error);
    SetProgramExportIsFileSave(0);
    return 0;
  }
  int ok = 1;
  // The key is looked at anew for each line: optional comments are written only while the export
  // is unscrambled.
  while (ok && NextProgramLine(ex.key == 0 ? 1 : 0)) {
    // The results are joined with a bitwise and, so a write counts as good only if bit 0 of its
    // result is set. One failure makes ok 0 and stops the loop.
    ok &= BFILE_Write(&file, ProgramLine, int32_t(std::strlen(ProgramLine)));
    ok &= BFILE_Write(&file, "\r\n", 2);
  }
  // The close can fail too, so its result decides about success; after a failed write the new file
  // is discarded instead.
  if (ok) ok = BFILE_Close(&file);
  else BFILE_Discard(&file);
  SetProgramExportIsFileSave(0);
  if (!ok) {
    ProgramFileError = int32_t(file.last_error);
    LogPrintf(MSG_LEVEL_ERROR, "Error: Could not write \"%s\" .", path);
    return 0;
  }
  ProgramFileError = 0;
  // Cleared only after the close has succeeded, so a failed save leaves the application marked as
  // modified.
  ApplicationModified = 0;
  return 1;
}

int WriteFileString(int handle, const char* text) {
  // A negative handle or a null text gives -1, while an empty text that is written without error
  // gives 0.
  if (handle < 0 || !text) return -1;
  const size_t length = std::strlen(text);
  // A short write is a failure, not a count.
  return FD_WriteAll(handle, text, length) == 0 ? int(length) : -1;
}

// ---- the tables a file fills ----

void APPL_ClearVariables() {
  nr_of_variables = 0;
  EEP_VarDef* defs = APPL_VarDefs();
  VarVals* vals = APPL_VarValues();
  // defs and vals are pointers, so the size is computed from element and count; sizeof on them
  // would give the size of a pointer.
  std::memset(defs, 0, sizeof(EEP_VarDef) * MAX_NR_OF_VARIABLES);
  std::memset(vals, 0, sizeof(VarVals) * MAX_NR_OF_VARIABLES);
  // The -1 marks here and below must follow the clearing, which would turn them into 0, and 0 is a
  // valid index.
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i) defs[i].DAQ_Channel = -1;
  for (VarNameIndexEntry& e : var_name_index) {
    e.name[0] = 0;
    e.var_nr = -1;
  }
  var_name_index_count = 0;
  std::memset(var_text_slots, 0, sizeof var_text_slots);
  for (VarTextSlot& s : var_text_slots) s.var_nr = -1;
  Array_Dimension(Array_InterpArray(), 100, 10, 4);
}

void APPL_ClearPages() {
  ++ApplicationGeneration;
  // Relies on eep_pages being zero-initialised static storage. Giving the array an initial value
  // would break this, because untouched pages are skipped and would keep that value.
  Mem_ZeroBlock(eep_pages, sizeof eep_pages);  // the pages a small application never used stay uncommitted
  std::memset(GlbEvts, 0, sizeof GlbEvts);
  std::memset(&display_page, 0, sizeof display_page);
  // Slot numbers start at 0, so the zero left by memset would name a real page; -1 does not.
  display_page.hdr.page_nr = -1;
  display_page.requested_page = -1;
  nr_used_pages = 0;
}

void APPL_ClearTextArray() {
  for (TextLineSlot& s : text_array) {
    // Filled with 255 and not 0: a first text byte of 255 is what GenTextArray treats as no text.
    std::memset(&s.line, 255, sizeof s.line);
    s.loaded = 0;
  }
  STOR_ResetTextLineCache();
}
