// Applications built in memory for the file tests: the demo application that ships
// in data/programs and a fixture that uses every record kind.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/storage.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/record_codec.h"
#include "base/msg_log.h"
#include "runtime/appl_clear.h"

namespace fixture {

// Empties the message queue, so that a later LogLines returns only what came after this call.
inline void DrainLog() {
  int32_t source, level;
  char text[2100];
  while (MsgQueue_Get(&source, &level, text, sizeof text)) {
  }
}

// Takes the messages out of the queue while collecting them, so a second call returns only newer
// ones.
inline std::vector<std::string> LogLines() {
  std::vector<std::string> out;
  int32_t source, level;
  char text[2100];
  while (MsgQueue_Get(&source, &level, text, sizeof text)) out.push_back(text);
  return out;
}

// Puts the shared application data into a known state. The defaults and the clearing come first,
// because the fixed values below must overwrite what they leave.
inline void ClearApplication() {
  SetDefaultTerminalConstants();
  APPL_Clear(1);
  BeginProgramImport();
  std::memset(sdo_chnl, 0, sizeof sdo_chnl);
  std::memset(UserFontFileNames, 0, sizeof UserFontFileNames);
  STOR_ClearUserFonts();
  terminal_constants.display_type = 16;
  terminal_constants.display_width = 320;
  terminal_constants.display_height = 240;
  StrCopyBounded(terminal_constants.hardware_profile, "QVR-Quillon", sizeof terminal_constants.hardware_profile);
  StrCopyBounded(terminal_constants.software_profile, "std-fw", sizeof terminal_constants.software_profile);
  general_settings.nr_text_lines = 16;
  StrCopyBounded(general_settings.filename, "programs/default.xut", sizeof general_settings.filename);
  user_settings.can0_sjw = user_settings.can1_sjw = user_settings.can2_sjw = user_settings.can3_sjw = 2;
  user_settings.can0_sam = user_settings.can1_sam = user_settings.can2_sam = user_settings.can3_sam = 83;
}

// Returns the record itself, not a copy, so callers can change single fields after Text or Event.
// Page and slot are not checked and must be in range.
inline EEP_Command& Line(int page, int slot) { return eep_pages[page].cmd[slot]; }

// Wipes the whole page including its commands, so it has to be called before the lines and events
// of that page are set.
inline void Page(int slot, const char* name) {
  Page_Header& h = eep_pages[slot].hdr;
  std::memset(&eep_pages[slot], 0, sizeof eep_pages[slot]);
  h.page_nr = slot;
  StrCopyBounded(h.pn, name, sizeof h.pn);
  h.dw = 320;
  h.dh = 240;
  h.fc = 0;
  h.fn = 7;
  h.bc = 7;
  h.bn = 0;
}

inline void Text(int page, int slot, int x, int y, const char* vn, const char* fs) {
  EEP_Command& c = Line(page, slot);
  // The init resets the record, so fields not passed here, such as colours or size, must be set
  // after this call.
  REC_InitDisplayLine(&c);
  c.def.displ.xp = int16_t(x);
  c.def.displ.yp = int16_t(y);
  c.def.displ.fn = 5;
  c.def.displ.zx = c.def.displ.zy = 16;
  StrCopyBounded(c.def.displ.vn, vn, sizeof c.def.displ.vn);
  StrCopyBounded(c.def.displ.fs, fs, sizeof c.def.displ.fs);
}

// A display element in a box, with its text and background colours.
inline void Element(int page, int slot, int x, int y, int w, int h, uint32_t fc, uint32_t bc, const char* vn,
                    const char* fs) {
  // Text comes first because it initialises the line again; box and colours set before it would be
  // lost.
  Text(page, slot, x, y, vn, fs);
  EEP_DisplDef& d = Line(page, slot).def.displ;
  d.wp = int16_t(w);
  d.hp = int16_t(h);
  d.fc = fc;
  d.bc = d.b2 = bc;
}

// Takes the record and not a page and slot, so that it serves both page events and the global ones
// in GlbEvts.
inline void Event(EEP_Command& c, const char* ev, const char* re) {
  REC_InitEventDef(&c);
  StrCopyBounded(c.def.event.ev, ev, sizeof c.def.event.ev);
  StrCopyBounded(c.def.event.re, re, sizeof c.def.event.re);
}

inline void Command(int page, int slot, const char* cm) {
  EEP_Command& c = Line(page, slot);
  std::memset(&c, 0, sizeof c);
  c.kind = CMD_COMMAND_LINE;
  StrCopyBounded(c.def.cmdline.cm, cm, sizeof c.def.cmdline.cm);
}

inline void Variable(int slot, const char* name, const char* unit, int channel, int type, float def) {
  EEP_VarDef& v = APPL_VarDefs()[slot];
  // Fields not set below stay 0, among them the scale divisor, the limits and the object indexes.
  // Callers that need them set them after this call.
  std::memset(&v, 0, sizeof v);
  StrCopyBounded(v.Name, name, sizeof v.Name);
  StrCopyBounded(v.Unit, unit, sizeof v.Unit);
  v.CommChannel = uint8_t(channel);
  v.SDO_Data_Type = uint8_t(type);
  v.AccessRights = 3;
  v.UpdateTime_ms = 500;
  v.ScaleFactor = 1;
  // -1 stands for no DAQ channel, as 0 would be a channel number.
  v.DAQ_Channel = -1;
  v.DefaultValue = def;
  // The count only grows: slot 5 makes it 6, and writing slot 0 again later leaves it at 6. Only a
  // clear brings it down, and a skipped slot is still counted.
  if (slot + 1 > nr_of_variables) nr_of_variables = slot + 1;
}

inline void TextArrayLine(int n, int ur, const char* text) {
  text_array[n].line.ur = ur;
  // The full field is cleared first, so no bytes of a longer old text remain behind the new one.
  std::memset(text_array[n].line.text, 0, sizeof text_array[n].line.text);
  StrCopyBounded(text_array[n].line.text, text, sizeof text_array[n].line.text);
}

inline void SetScript(const char* source) {
  STOR_BeginScriptSource();
  // The source goes in between the begin and end calls, with its length given without the
  // terminator.
  STOR_AppendScriptSource(source, int(std::strlen(source)));
  STOR_EndScriptSource();
}

// The demo: a main page, a measurement page and a setup page, linked by keys and
// menu lines, with variables, global and page events and a small script.
inline void BuildDemoApplication() {
  // Clearing first matters because the helpers only add: pages, variables or events of an earlier
  // fixture would otherwise remain.
  ClearApplication();
  StrCopyBounded(general_settings.description, "Panelwright demo application", sizeof general_settings.description);
  StrCopyBounded(general_settings.tx_node_name, "demo", sizeof general_settings.tx_node_name);
  terminal_constants.touch_panel_s = 1;  // its buttons are touched
  Variable(0, "Temperature", "degC", 0, 3, 21.5f);
  APPL_VarDefs()[0].SdoIndex = 0x6401;
  APPL_VarDefs()[0].SdoSubindex = 1;
  // The helper leaves the divisor at 0, so Temperature sets its own.
  APPL_VarDefs()[0].ScaleDivisor = 10;
  APPL_VarDefs()[0].MinValue = -40;
  APPL_VarDefs()[0].MaxValue = 125;
  Variable(1, "Pressure", "bar", 10, 6, 0.0f);
  Variable(2, "Setpoint", "degC", 255, 3, 20.0f);
  Variable(3, "Counter", "", 255, 7, 0.0f);

  // The first page shows what the simulator can do: a bargraph, a meter, a table
  // and a diagram, fed by the script.
  Page(0, "Main");
  Text(0, 0, 8, 8, "", "Panelwright demo");
  // "script.level" has to match a variable declared in the script at the end of this function; the
  // meter below uses "script.speed" in the same way.
  Element(0, 1, 4, 28, 30, 102, 2, 15, "script.level", "\\bar($159,5,$FFFF,$1144,0,100)");
  Element(0, 2, 38, 28, 110, 102, 0, 15, "script.speed",
          "\\meter(ATyp=pointer,OShape=round,ScStart=0,ScEnd=100,SmTicks=5,LgTicks=25,ScFrame=inner,LWidth=2,"
          "ACol=4,Unit=\"km/h\")");
  // rc=4 and cc=2 match the script's hist[4][2], and "tab" is the table variable whose redraw flag
  // the script sets.
  Element(0, 3, 152, 28, 164, 102, 0, 15, "",
          "\\table(tab,ds=hist,rc=4,cc=2,fr=1,lw=1,sm=0,frh=20,drh=19,t0=\"Level\",t1=\"Speed\")");
  Element(0, 4, 4, 134, 312, 68, 0, 15, "", "\\dia2(0,1,25,0,5)");
  Text(0, 5, 0, 0, "", "\\dia.sc.l(1,24,0,100)");
  Text(0, 6, 0, 0, "script.level", "\\dia.ch0(17,0,5,0,100,0)");
  Line(0, 6).def.displ.fc = 2;
  Text(0, 7, 0, 0, "script.speed", "\\dia.ch1(17,0,5,0,100,0)");
  Line(0, 7).def.displ.fc = 4;
  Text(0, 8, 8, 208, "g\"Measure\"", "\\btn(100,28,1,\"Measure\",0,g\"Measure\")");
  Text(0, 9, 212, 208, "g\"Setup\"", "\\btn(100,28,1,\"Setup\",0,g\"Setup\")");
  // Display lines fill a page from slot 0 upwards and events from 99 downwards, so both can grow
  // without meeting.
  Event(Line(0, 99), "kd(F2)", "g\"Setup\"");
  Event(Line(0, 98), "kd(F1)", "g\"Measure\"");

  Page(1, "Measure");
  Text(1, 0, 8, 8, "", "Measurements");
  Text(1, 1, 8, 40, "Temperature", "T = ##0 degC");
  Text(1, 2, 8, 72, "Counter", "Updates: #####0");
  Command(1, 3, "Counter=Counter+1");
  Text(1, 4, 8, 200, "g\"Main\"", "\\btn(100,28,1,\"Back\",0,g\"Main\")");
  Event(Line(1, 99), "kd(ESC)", "g\"Main\"");

  Page(2, "Setup");
  Text(2, 0, 8, 8, "", "Setup");
  Text(2, 1, 8, 40, "Setpoint", "Setpoint: ##0 degC");
  Line(2, 1).def.displ.ar = 1;
  Text(2, 2, 8, 200, "g\"Main\"", "\\btn(100,28,1,\"Back\",0,g\"Main\")");
  Event(Line(2, 99), "kd(ESC)", "g\"Main\"");

  // With the default values this is false, as 21.5 is not above 20 + 5; the temperature has to
  // pass 25 before it beeps.
  Event(GlbEvts[0], "Temperature>Setpoint+5", "beep(1000,2)");
  TextArrayLine(0, 1, "Demo ready");
  TextArrayLine(1, 2, "Over temperature");
  // The sine terms keep level within 10 to 90 and speed within 5 to 95, inside the 0 to 100 scales
  // of the first page. Every tenth pass of 100 ms shifts the history, oldest row first; starting
  // with the newest would copy the same row all the way down.
  SetScript(
      "// Demo script: moves the values the first page shows and keeps a short history\r\n"
      "// of them for its table (one row a second, the newest on top).\r\n"
      "var\r\n"
      "  int loops;\r\n"
      "  float level, speed;\r\n"
      "  int hist[4][2];\r\n"
      "  tTable tab;\r\n"
      "endvar\r\n"
      "\r\n"
      "while(1)\r\n"
      "  loops := loops + 1;\r\n"
      "  level := 50 + 40 * Math.sin(loops * 0.05);\r\n"
      "  speed := 50 + 45 * Math.sin(loops * 0.017 + 1);\r\n"
      "  if loops % 10 == 0 then\r\n"
      "    hist[3][0] := hist[2][0];\r\n"
      "    hist[3][1] := hist[2][1];\r\n"
      "    hist[2][0] := hist[1][0];\r\n"
      "    hist[2][1] := hist[1][1];\r\n"
      "    hist[1][0] := hist[0][0];\r\n"
      "    hist[1][1] := hist[0][1];\r\n"
      "    hist[0][0] := level;\r\n"
      "    hist[0][1] := speed;\r\n"
      "    tab.RedrawFlags := 1;\r\n"
      "  endif\r\n"
      "  wait_ms(100);\r\n"
      "endwhile\r\n");
}

// A fixture that uses every record kind and the values that stress the codec.
inline void BuildEveryRecordFixture() {
  // Starts from the demo, so records not touched below keep the demo's values, and pages 0 to 2
  // remain.
  BuildDemoApplication();
  StrCopyBounded(terminal_constants.hardware_profile, "XUT-alder 4.3", sizeof terminal_constants.hardware_profile);
  general_settings.options1 = 1 | 8;
  lcd_settings.lcd_bl_day = 180;
  user_settings.nv_value[3] = 1234;
  canopen_cfg.sf = 3;
  canopen_cfg.nf = 1;
  canopen_cfg.nb = 250;
  for (int k = 0; k < MAX_SDO_CLIENT_CHNLS; k++) {
    // These follow the usual CANopen identifiers, requests at 0x600 plus node and responses at
    // 0x580 plus node. Channel 0 gets 0x601, 0x581 and node 1.
    sdo_chnl[k].cs = 0x600 + k + 1;
    sdo_chnl[k].sc = 0x580 + k + 1;
    sdo_chnl[k].sn = uint8_t(k + 1);
  }
  pdo_chnl[0].pr = 0x181;
  pdo_chnl[0].fl = 1;
  pdo_chnl[0].tt = 254;
  pdo_chnl[0].cy = 100;
  pdo_chnl[0].it = 10;
  // A CANopen mapping entry holds index, subindex and length in bits: 0x64010110 is object 0x6401,
  // subindex 1, 16 bits.
  pdo_chnl[0].ma[0] = 0x64010110;
  pdo_chnl[0].ma[1] = 0x64010210;
  Variable(4, "Cdb signal", "", 30, 4, 0.0f);
  Variable(5, "Odd interval", "ms", 7, 8, -1.25f);
  // Replaces the 500 ms which the helper has just stored, so it must follow the Variable call.
  APPL_VarDefs()[5].UpdateTime_ms = 250;
  APPL_VarDefs()[5].CopIndex = 0x2000;
  APPL_VarDefs()[5].CopSubindex = 3;
  APPL_VarDefs()[5].ScaleFactor = -3;
  APPL_VarDefs()[5].ScaleOffset = 7;
  APPL_VarDefs()[5].DAQ_Channel = 2;
  APPL_VarDefs()[5].SdoIndex = 0x2100;
  APPL_VarDefs()[5].SdoSubindex = 4;
  Page(3, "Stress-Page");
  eep_pages[3].hdr.gr = 2;
  eep_pages[3].hdr.gs = 1;
  eep_pages[3].hdr.ut = 200;
  eep_pages[3].hdr.fl = PG_DONT_SCALE;
  eep_pages[3].hdr.fc = 0x10000u | 7u | (7u << 3);
  eep_pages[3].hdr.bc = 0x80123456u;
  StrCopyBounded(eep_pages[3].hdr.bf, "co(1,2)", sizeof eep_pages[3].hdr.bf);
  // After C++ escaping the text holds a quote, a single and a double backslash and two bytes above
  // 0x7F. The x position is negative to cover the sign.
  Text(3, 0, -5, 300, "Temperature*2", "Quote \" and \\bt escape, back\\\\slash \xE4\xFC");
  EEP_DisplDef& d = Line(3, 0).def.displ;
  StrCopyBounded(Line(3, 0).na, "name1", sizeof Line(3, 0).na);
  d.wp = 100;
  d.hp = 30;
  d.dm = 2;
  d.fc = 4;
  d.bc = 1;
  d.b2 = 2;
  d.zx = 24;
  d.zy = 16;
  d.ba = 16;
  d.ar = 2;
  d.fl = 5;
  StrCopyBounded(d.id, "ctl1", sizeof d.id);
  Text(3, 1, 0, 0, "", "zoomed");
  // The two zoom values differ, so that a codec that mixes them up or writes only one is noticed.
  Line(3, 1).def.displ.zx = 32;
  Line(3, 1).def.displ.zy = 48;
  Command(3, 2, "beep(440,1)");
  Event(Line(3, 97), "pe", "Counter=0");
  // Slots 1 to 3 get the same event on purpose, next to the demo's event in slot 0, so equal
  // records must each survive.
  for (int n = 0; n < 3; n++) Event(GlbEvts[n + 1], "kd(F3)", "g\"Stress-Page\"");
  // The demo fills entries 0 and 1, so entry 5 leaves 2 to 4 empty, and the index must be kept
  // rather than counted on.
  TextArrayLine(5, -1, "after a gap");
  IconHeader icon{};
  StrCopyBounded(icon.name, "arrow", sizeof icon.name);
  icon.type = 0;
  icon.width = 12;
  icon.height = 3;
  AllocateIcon(&icon);
  // CurrentIconPtr is the icon just allocated, so its pixels are written before the next
  // AllocateIcon. Six bytes are two for each of the 3 rows, enough for 12 pixels of one bit.
  for (int i = 0; i < 6; i++) ICON_Pixels(CurrentIconPtr)[i] = uint8_t(0x11 * (i + 1));
  IconHeader wide{};
  StrCopyBounded(wide.name, "wide", sizeof wide.name);
  wide.type = 2;
  wide.width = 40;
  wide.height = 2;
  AllocateIcon(&wide);
  // This icon has one byte per pixel: 40 by 2 gives 80.
  for (int i = 0; i < 80; i++) ICON_Pixels(CurrentIconPtr)[i] = uint8_t(i);
  StrCopyBounded(file_ref_table[2].name, "alarm.wav", sizeof file_ref_table[2].name);
  file_ref_table[2].page = 3;
  file_ref_table[2].line = -1;
  file_ref_table[2].date = 20240131;
  // Replaces the demo script. The text begins with a backslash and an underscore, and its lines
  // end in CR LF.
  SetScript("\\_starts with backslash underscore\r\nx := 1;\r\n");
}

// Every page slot and every variable in use: 256 pages of 90 display lines
// (texts with quotes and backslashes) and 10 events each.
inline void BuildFullApplication() {
  ClearApplication();
  general_settings.nr_display_pages = MAX_DISPLAY_PAGES_WOS;
  for (int v = 0; v < MAX_NR_OF_VARIABLES; v++) {
    EEP_VarDef& d = APPL_VarDefs()[v];
    std::snprintf(d.Name, sizeof d.Name, "Variable_%03d", v);
    StrCopyBounded(d.Unit, "unit", sizeof d.Unit);
    d.CommChannel = uint8_t(v % 12);
    d.SDO_Data_Type = 4;
    d.AccessRights = 3;
    d.UpdateTime_ms = 250 + v;
    // Quarters are exact in binary floating point, so no rounding hides in these values.
    d.DefaultValue = float(v) / 4;
    d.ScaleFactor = 1;
    d.SdoIndex = uint16_t(0x2000 + v);
    d.DAQ_Channel = -1;
  }
  nr_of_variables = MAX_NR_OF_VARIABLES;
  for (int p = 0; p < MAX_DISPLAY_PAGES_WOS; p++) {
    EEP_PageDef& page = eep_pages[p];
    // Fills the page with 0xFF and then clears only the header. The two loops below go over all
    // command slots, 0 to 89 and 90 to the end.
    std::memset(&page, 255, sizeof page);
    std::memset(&page.hdr, 0, sizeof page.hdr);
    page.hdr.page_nr = p;
    std::snprintf(page.hdr.pn, sizeof page.hdr.pn, "Page%03d", p);
    page.hdr.dw = 320;
    page.hdr.dh = 240;
    page.hdr.bc = 7;
    page.hdr.fn = uint32_t(p);
    for (int l = 0; l < 90; l++) {
      EEP_Command& c = page.cmd[l];
      REC_InitDisplayLine(&c);
      c.def.displ.xp = int16_t(l * 3 - 7);
      c.def.displ.yp = int16_t(l * 2);
      c.def.displ.fn = uint8_t(l % 8);
      c.def.displ.zx = c.def.displ.zy = uint8_t(16 + (l % 3) * 16);
      // The remainder wraps the number, so the name always belongs to a variable defined above.
      std::snprintf(c.def.displ.vn, sizeof c.def.displ.vn, "Variable_%03d", (p + l) % MAX_NR_OF_VARIABLES);
      std::snprintf(c.def.displ.fs, sizeof c.def.displ.fs, "Line %d of page %d: ****.## \\\"units\\\" \\ end", l, p);
    }
    for (int l = 90; l < MAX_COMMANDS_PER_PAGE; l++) {
      EEP_Command& c = page.cmd[l];
      REC_InitEventDef(&c);
      std::snprintf(c.def.event.ev, sizeof c.def.event.ev, "Variable_%03d>%d", l, p);
      // The last page, 255, wraps round and links to Page000, so each event names an existing
      // page.
      std::snprintf(c.def.event.re, sizeof c.def.event.re, "g\"Page%03d\"", (p + 1) % 256);
    }
  }
  // The pages were written directly, so the count has to be set by hand.
  nr_used_pages = MAX_DISPLAY_PAGES_WOS;
}

inline std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF and all other bytes as they are in the file. A file that cannot be
  // opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file without its "; Saved:" time stamp line.
inline std::string WithoutTimeStamp(const std::string& text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The end lies behind the line feed, so kept lines retain their line ends; a last line without
    // one runs to the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(pos, end - pos);
    // Searching backwards from position 0 can match only at the start of the line, so the same
    // words further inside do not drop it.
    if (line.rfind("; Saved:", 0) != 0) out += line;
    pos = end;
  }
  return out;
}

// A folder of this process, removed with what it holds when the process ends.
inline std::string TempPath(const char* name) {
  struct Folder {
    std::string path;
    ~Folder() {
      // The error code form does not throw on a file system error, which a destructor must not let
      // out.
      std::error_code ec;
      // An empty path means no folder was made, so there is nothing to remove.
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
  };
  // One static folder serves all calls, so paths from different calls share it; its destructor
  // runs at normal program exit.
  static Folder dir;
  if (dir.path.empty()) {
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char tmpl[] = "/tmp/appl_file_test_XXXXXX";
    if (const char* made = mkdtemp(tmpl)) dir.path = made;
  }
  return dir.path + "/" + name;
}

}  // namespace fixture
