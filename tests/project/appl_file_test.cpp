/*
 * Saves applications as program text, loads them back and compares both the text and the tables
 * they fill. The application lives in global tables such as eep_pages, sdo_chnl,
 * terminal_constants and general_settings, so a test clears them before a load to be sure that
 * what it reads came from the file. Small hand-written files cover limits, damaged input,
 * passwords and refused values, with the log showing what the reader reported. Further tests send
 * the same records line by line or through data_flash, where they have to give the same
 * application as a direct load.
 */
#include "project/appl_file.h"
#include "runtime/appl_load.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>
#include <string>

#include "appl_builder.h"
#include "devices/file_system.h"
#include "devices/storage.h"
#include "runtime/appl_reset.h"
#include "base/tool_settings.h"
#include "project/file_password.h"
#include "project/tool_module.h"
#include "runtime/appl_events.h"
#include "runtime/appl_tick.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_state.h"

using namespace fixture;

namespace {

// Uses EXPECT because gtest's ASSERT macros cannot leave a function that returns a value; after a
// failed save the caller goes on with whatever ReadFile finds.
std::string SaveToString(const char* name) {
  std::string path = TempPath(name);
  EXPECT_EQ(1, SaveProgramFile(path.c_str(), SAVE_MASK_ALL));
  return ReadFile(path);
}

// Save, load, save again: the two files are equal apart from the time stamp.
void ExpectStableRoundTrip(const char* name) {
  std::string path = TempPath(name);
  ASSERT_EQ(1, SaveProgramFile(path.c_str(), SAVE_MASK_ALL));
  std::string first = ReadFile(path);
  // Without this the second file could show values left from before the load. The loaded
  // application stays in the tables afterwards, so callers can check single fields of it.
  ClearApplication();
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  std::string second = SaveToString((std::string(name) + ".again").c_str());
  EXPECT_EQ(WithoutTimeStamp(first), WithoutTimeStamp(second));
}

// Saves the application with image as the data of a user font slot (the font
// data section included); the file's path.
std::string SaveWithFontData(int slot, const std::vector<uint8_t>& image, const char* name, const char* file) {
  // The slot has to be allocated with its full size before data can be written into it at offset
  // 0.
  EXPECT_EQ(1, STOR_AllocFontSlot(slot, int32_t(image.size()), name));
  EXPECT_EQ(1, STOR_WriteFontSlot(slot, 0, int32_t(image.size()), image.data()));
  std::string path = TempPath(file);
  EXPECT_EQ(1, SaveProgramFile(path.c_str(), SAVE_MASK_ALL | (1u << 13)));
  return path;
}

// Hands back the raw status of std::system, where 0 means that the script ran and was content. The
// path stands in single quotes in the command, so it must not hold an apostrophe itself.
int RunPythonCheck(const std::string& path) {
  std::string cmd = "python3 '" XUT_SOURCE_DIR "/tests/project/check_appl_file.py' '" + path + "'";
  return std::system(cmd.c_str());
}

class ApplFile : public ::testing::Test {
 protected:
  // Drops what earlier tests logged, so that tests which count or search log lines see their own.
  void SetUp() override { DrainLog(); }
};

TEST_F(ApplFile, DemoApplicationSavesLoadsAndSavesTheSameBytes) {
  BuildDemoApplication();
  ExpectStableRoundTrip("demo.xut");
  EXPECT_EQ(3, nr_used_pages);
  EXPECT_STREQ("Measure", eep_pages[1].hdr.pn);
  // 0 is the index of the first variable here, not a failure; a later test accepts any index from
  // 0 up as found.
  EXPECT_EQ(0, APPL_FindVariable("Temperature"));
  // Display lines fill a page from slot 0 up, while the first event goes into the last slot, 99.
  EXPECT_EQ(CMD_EVENT_DEF, eep_pages[0].cmd[99].kind);
  ASSERT_NE(nullptr, STOR_GetScriptSource());
  EXPECT_NE(nullptr, std::strstr(STOR_GetScriptSource(), "loops := loops + 1;"));
}

TEST_F(ApplFile, FixtureWithEveryRecordKindRoundTrips) {
  BuildEveryRecordFixture();
  ExpectStableRoundTrip("every.xut");
  // Spot checks of values the codec must carry exactly.
  EXPECT_EQ(-5, eep_pages[3].cmd[0].def.displ.xp);
  // The top bit is set, so reading this number through a signed 32-bit type would spoil it.
  EXPECT_EQ(0x80123456u, eep_pages[3].hdr.bc);
  // Quotes and backslashes have to be escaped in the file and unescaped once on reading, and the
  // two bytes above 127 must come back unchanged.
  EXPECT_STREQ("Quote \" and \\bt escape, back\\\\slash \xE4\xFC", eep_pages[3].cmd[0].def.displ.fs);
  EXPECT_EQ(32, eep_pages[3].cmd[1].def.displ.zx);
  EXPECT_EQ(48, eep_pages[3].cmd[1].def.displ.zy);
  EXPECT_EQ(250, APPL_VarDefs()[5].UpdateTime_ms);
  EXPECT_FLOAT_EQ(-1.25f, APPL_VarDefs()[5].DefaultValue);
  EXPECT_EQ(0x2100, APPL_VarDefs()[5].SdoIndex);
  EXPECT_EQ(1234, user_settings.nv_value[3]);
  // Together with the slot before it, this shows that an empty value is kept apart from a stored
  // number and does not turn into 0.
  EXPECT_EQ(NO_VALUE_MARKER, user_settings.nv_value[4]);
  EXPECT_STREQ("XUT-alder 4.3", terminal_constants.hardware_profile);
  for (int k = 0; k < MAX_SDO_CLIENT_CHNLS; k++) EXPECT_EQ(uint8_t(k + 1), sdo_chnl[k].sn) << k;
  EXPECT_EQ(0x64010210u, pdo_chnl[0].ma[1]);
  EXPECT_EQ(656, terminal_constants.sizeof_eep_command);
  EXPECT_EQ(2, ICON_GetCount());
  ASSERT_EQ(1, ICON_SelectByIndex(1));
  EXPECT_EQ(79, ICON_Pixels(CurrentIconPtr)[79]);
  EXPECT_STREQ("alarm.wav", file_ref_table[2].name);
  // The leading blank of the script's first line belongs to the source and must not be trimmed by
  // the reader.
  EXPECT_EQ(' ', STOR_GetScriptSource()[0]);
}

TEST_F(ApplFile, PythonChecksLineEndsLengthSectionsAndCodePage) {
  BuildEveryRecordFixture();
  std::string path = TempPath("checked.xut");
  ASSERT_EQ(1, SaveProgramFile(path.c_str(), SAVE_MASK_ALL));
  EXPECT_EQ(0, RunPythonCheck(path));
  // The converted text is thrown away; only the exit status counts, which is not 0 when iconv
  // meets a byte that it cannot convert.
  EXPECT_EQ(0, std::system(("iconv -f CP850 -t UTF-8 '" + path + "' > /dev/null").c_str()));
}

TEST_F(ApplFile, ShippedDemoLoadsAndMatchesTheWriters) {
  std::string shipped = XUT_SOURCE_DIR "/data/programs/default.xut";
  BuildDemoApplication();
  std::string fresh = SaveToString("fresh-demo.xut");
  // With this variable set, the run first replaces the shipped file by the fresh one, so the
  // comparison below then checks the file just written. After a wanted change of the format, this
  // is how the shipped demo is renewed.
  if (std::getenv("XUT_WRITE_DEMO")) {
    std::ofstream(shipped, std::ios::binary) << fresh;
  }
  std::string file = ReadFile(shipped);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(WithoutTimeStamp(fresh), WithoutTimeStamp(file));
  ClearApplication();
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, shipped.c_str(), nullptr, 0));
  EXPECT_STREQ("Setup", eep_pages[2].hdr.pn);
}

namespace {
// The password window of the tool, answered by the test: null is Cancel.
const char* g_pwdAnswer = nullptr;
// Handed back through the window's remember switch; 1 asks for the password to be kept in the
// caller's buffer for the next check.
int32_t g_pwdRemember = 0;
std::string g_pwdHint;
// Stands in for the window: it notes the hint it was shown, then either cancels with 0 or copies
// the prepared answer and returns 1. The caller may pass no remember switch or no hint, so both
// are tested for null.
int AnswerPasswordQuery(const char*, int32_t* rememberSwitch, char* password, char* hint) {
  g_pwdHint = hint ? hint : "";
  if (!g_pwdAnswer) return 0;
  StrCopyBounded(password, g_pwdAnswer, 41);
  if (rememberSwitch) *rememberSwitch = g_pwdRemember;
  return 1;
}
}  // namespace

TEST_F(ApplFile, PasswordProtectedFileRightLoadsWrongRefusedNothingLogged) {
  BuildDemoApplication();
  const char* secret = "Sesam0pen";
  StrCopyBounded(general_settings.password, secret, sizeof general_settings.password);
  StrCopyBounded(general_settings.password_hint, "the usual", sizeof general_settings.password_hint);
  std::string path = TempPath("locked.xut");
  ASSERT_EQ(1, SaveProgramFile(path.c_str(), SAVE_MASK_ALL));
  std::string text = ReadFile(path);
  // Neither the password nor, as checked below, the usual comment lines may show up in readable
  // form in a protected file.
  EXPECT_EQ(std::string::npos, text.find(secret));
  EXPECT_NE(std::string::npos, text.find("Encryption="));
  EXPECT_EQ(std::string::npos, text.find("Variable declarations")) << "comment lines are left out";

  // Kept through the following calls: it is empty until a right password is entered with the
  // remember switch on, and later answers for the user.
  char remembered[REMEMBERED_PWD_SIZE] = "";
  SetPasswordQueryHook(AnswerPasswordQuery);
  // The prepared answer is still null, which would count as a cancel, so this result shows that an
  // unreadable file is reported as such.
  EXPECT_EQ(PWD_FILE_UNREADABLE, CheckProgramFilePassword(TempPath("absent.xut").c_str(), remembered));
  g_pwdAnswer = "wrong";
  EXPECT_EQ(PWD_WRONG, CheckProgramFilePassword(path.c_str(), remembered));
  EXPECT_EQ(g_pwdHint, "the usual");
  g_pwdAnswer = nullptr;
  EXPECT_EQ(PWD_CANCELLED, CheckProgramFilePassword(path.c_str(), remembered));
  g_pwdAnswer = secret;
  g_pwdRemember = 1;
  EXPECT_EQ(PWD_ENTERED, CheckProgramFilePassword(path.c_str(), remembered));
  // What is remembered must not hold the password in clear text.
  EXPECT_EQ(nullptr, std::strstr(remembered, secret));
  // The window would now cancel, so success on the next check can come only from the remembered
  // buffer.
  g_pwdAnswer = nullptr;
  EXPECT_EQ(PWD_REMEMBERED, CheckProgramFilePassword(path.c_str(), remembered));
  g_pwdRemember = 0;
  // Without a password window the query counts as cancelled.
  SetPasswordQueryHook(nullptr);
  char none[REMEMBERED_PWD_SIZE] = "";
  EXPECT_EQ(PWD_CANCELLED, CheckProgramFilePassword(path.c_str(), none));

  ClearApplication();
  // The hook is gone by now, so no window can answer during this load; the flag states that the
  // password was dealt with beforehand.
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, LOAD_PASSWORD_CHECKED));
  EXPECT_STREQ("Main", eep_pages[0].hdr.pn);
  EXPECT_STREQ(secret, general_settings.password);
  EXPECT_STREQ("the usual", general_settings.password_hint);
  // A transfer's callback that refuses the password aborts the load.
  ClearApplication();
  // Returns 2 for header information of kind 2 and 1 for other kinds; the 2 is what makes the load
  // below return 0 before any page is imported.
  auto refuse = [](const ProgramHeaderInfo* info) { return info->kind == 2 ? 2 : 1; };
  EXPECT_EQ(0, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), refuse, 0));
  EXPECT_EQ(0, eep_pages[0].hdr.pn[0]);
  for (const std::string& line : LogLines()) EXPECT_EQ(std::string::npos, line.find(secret)) << line;
  // With an empty password the file is saved unprotected, and the check returns PWD_NONE even
  // though the remembered buffer still holds an entry.
  general_settings.password[0] = 0;
  std::string open = TempPath("open.xut");
  ASSERT_EQ(1, SaveProgramFile(open.c_str(), SAVE_MASK_ALL));
  EXPECT_EQ(PWD_NONE, CheckProgramFilePassword(open.c_str(), remembered));
}

TEST_F(ApplFile, FullApplicationRoundTripsAndReadsBackEveryRecord) {
  BuildFullApplication();
  // Copied now, because the round trip clears the tables before it loads them again.
  const EEP_Command built = eep_pages[255].cmd[89];
  ExpectStableRoundTrip("full.xut");
  EXPECT_EQ(MAX_DISPLAY_PAGES_WOS, nr_used_pages);
  EXPECT_EQ(MAX_NR_OF_VARIABLES, nr_of_variables);
  EXPECT_EQ(0, std::memcmp(&built, &eep_pages[255].cmd[89], sizeof built));
  EXPECT_STREQ("Line 89 of page 255: ****.## \\\"units\\\" \\ end", eep_pages[255].cmd[89].def.displ.fs);
  EXPECT_EQ(-7, eep_pages[7].cmd[0].def.displ.xp);
  EXPECT_EQ(200u, eep_pages[200].hdr.fn);
  EXPECT_STREQ("g\"Page000\"", eep_pages[255].cmd[99].def.event.re);
  // Variable 254 has 254 + 250 = 504 ms. That is no multiple of the 100 ms that one unit of ut
  // stands for (ut=5 reads as 500), so the part below 100 ms must survive in the file too.
  EXPECT_EQ(254 + 250, APPL_VarDefs()[254].UpdateTime_ms);
}

// Line slots no record wrote keep the fill bytes, also on a page read twice
// (the second header starts the page anew); pages absent from the file stay clear.
TEST_F(ApplFile, FreeLineSlotsOfLoadedPagesHoldFillBytes) {
  ClearApplication();
  std::string path = TempPath("fill.xut");
  std::ofstream(path, std::ios::binary) << "p0 pn=\"A\"\r\nd fs=\"one\"\r\ng cm=\"cls\"\r\ne ev=\"x\",re=\"y\"\r\n"
                                        << "p1 pn=\"B\"\r\nd fs=\"b\"\r\ne ev=\"u\",re=\"v\"\r\n"
                                        << "p0 pn=\"Again\"\r\nd fs=\"two\"\r\n";
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  // True when every byte of the line slot is 255, the fill value. Looking at raw bytes also
  // catches remains in fields that the slot's kind does not use.
  auto filled = [](int page, int slot) {
    const auto* b = reinterpret_cast<const uint8_t*>(&eep_pages[page].cmd[slot]);
    return std::all_of(b, b + sizeof(EEP_Command), [](uint8_t x) { return x == 255; });
  };
  EXPECT_STREQ("Again", eep_pages[0].hdr.pn);
  EXPECT_STREQ("two", eep_pages[0].cmd[0].def.displ.fs);
  // On the first reading of page 0, slot 1 held the command and slot 99 the event; both must be
  // gone after the second header.
  for (int slot = 1; slot < MAX_COMMANDS_PER_PAGE; slot++) EXPECT_TRUE(filled(0, slot)) << "page 0 slot " << slot;
  EXPECT_STREQ("b", eep_pages[1].cmd[0].def.displ.fs);
  EXPECT_EQ(CMD_EVENT_DEF, eep_pages[1].cmd[99].kind);
  EXPECT_STREQ("v", eep_pages[1].cmd[99].def.event.re);
  for (int slot = 1; slot < 99; slot++) EXPECT_TRUE(filled(1, slot)) << "page 1 slot " << slot;
  const auto* page2 = reinterpret_cast<const uint8_t*>(&eep_pages[2]);
  EXPECT_TRUE(std::all_of(page2, page2 + sizeof(EEP_PageDef), [](uint8_t x) { return x == 0; }));
}

TEST_F(ApplFile, LastLineWithoutLineFeedIsImported) {
  ClearApplication();
  std::string path = TempPath("nolf.xut");
  // The last record ends at the end of the file with no line end, so the reader has to import what
  // it holds when the data runs out.
  std::ofstream(path, std::ios::binary) << "p0 pn=\"One\",fl=0\r\nd vn=\"\",fs=\"first\"\r\nd vn=\"\",fs=\"last\"";
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  EXPECT_STREQ("last", eep_pages[0].cmd[1].def.displ.fs);
}

TEST_F(ApplFile, ReaderBoundsAndLimits) {
  ClearApplication();
  std::string path = TempPath("bounds.xut");
  // Page 300 lies beyond the page table; the load must carry on without writing there, and the
  // used page count checked below may not exceed 256.
  std::string text = "t sizeof_eep_command=656\r\nt hardware_profile=XUT-birch\r\np300 pn=\"High\"\r\n";
  // Older files: SDO channels 5..15 numbered plainly, PDOs told apart by their keys.
  text += "c7 sc=1,cs=2,sn=7\r\nc12 sc=3,cs=4,sn=12\r\nc13 pr=385,fl=1\r\n";
  // Events on a full page never overwrite its lines.
  text += "p1 pn=\"Full\"\r\n";
  // One hundred display lines take slots 0 to 99, so the event that follows finds no free slot and
  // has to be dropped with a log line.
  for (int i = 0; i < 100; i++) text += "d fs=\"l" + std::to_string(i) + "\"\r\n";
  text += "e ev=\"pe\",re=\"x\"\r\n";
  text += "p2 pn=\"Cmd\"\r\ng cm=\"cls\"\r\n";
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  EXPECT_EQ(656, terminal_constants.sizeof_eep_command);
  EXPECT_EQ(7, sdo_chnl[7].sn);
  EXPECT_EQ(12, sdo_chnl[12].sn);
  // c13 carries the key pr, so it is a PDO record and its channel is 13 - 10 = 3. c12 has just sc,
  // cs and sn and stays SDO channel 12.
  EXPECT_EQ(385u, pdo_chnl[3].pr);
  EXPECT_STREQ("XUT-birch", terminal_constants.hardware_profile);
  EXPECT_LE(nr_used_pages, 256);
  EXPECT_EQ(CMD_DISPLAY_LINE, eep_pages[1].cmd[99].kind);
  EXPECT_EQ(0, eep_pages[2].cmd[0].na[0]) << "a command line slot starts clean";
  EXPECT_STREQ("cls", eep_pages[2].cmd[0].def.cmdline.cm);
  EXPECT_STREQ("l99", eep_pages[1].cmd[99].def.displ.fs);
  bool reported = false;
  for (const std::string& l : LogLines()) reported |= l.find("Too many event definitions on page 1") != std::string::npos;
  EXPECT_TRUE(reported);
}

// c10..c15 records with their keys in every order fill the PDO channel and save
// in the writer's order; records with SDO keys only stay SDO channels.
TEST_F(ApplFile, ChannelRecordsTenToFifteenWithShuffledKeys) {
  ClearApplication();
  BeginProgramImport();
  // Imports a single record. The line is copied first because the importer takes a writable
  // buffer.
  auto import = [](const std::string& text) {
    char line[PROGRAM_LINE_MAX + 1];
    StrCopyBounded(line, text.c_str(), sizeof line);
    return ImportProgramLine(line, PROGRAM_LINE_MAX, 0, 0, nullptr);
  };
  // Writes one channel through the record writer, so the comparisons cover both what was stored
  // and the writer's fixed key order.
  auto saved = [](int pdo) {
    char out[400];
    REC_SetOutput(out, sizeof out);
    REC_WritePdoChannel(&pdo_chnl[pdo]);
    return std::string(out);
  };
  for (int n = 10; n <= 15; ++n) {
    // Records c10 to c15 stand for PDO channels 0 to 5.
    const int k = n - 10;
    // The items are given in the writer's own order. For c10 the first is "pr=#385", as 0x181 is
    // 385; the writer leaves the # out.
    const std::vector<std::string> items = {"pr=#" + std::to_string(0x181 + k), "fl=" + std::to_string(k + 1),
                                            "tt=" + std::to_string(250 + k), "cy=" + std::to_string(100 * (k + 1)),
                                            "it=" + std::to_string(k + 5)};
    const std::string want = "pr=" + std::to_string(0x181 + k) + ",fl=" + std::to_string(k + 1) + ",tt=" +
                             std::to_string(250 + k) + ",cy=" + std::to_string(100 * (k + 1)) + ",it=" +
                             std::to_string(k + 5);
    // Starts in ascending order, which std::next_permutation needs to go through all 120 orders of
    // the five items.
    std::vector<int> order = {0, 1, 2, 3, 4};
    do {
      std::string record = "c" + std::to_string(n) + " ";
      for (size_t i = 0; i < order.size(); ++i) record += (i ? "," : "") + items[size_t(order[size_t(i)])];
      // Junk in the channel shows whether the import resets it: an old mapping left in place would
      // appear as an extra ma item in the saved text.
      std::memset(&pdo_chnl[k], 0x5A, sizeof pdo_chnl[k]);
      ASSERT_EQ(1, import(record)) << record;
      EXPECT_EQ(saved(k), want) << record;
      ASSERT_EQ(1, import(record + ",ma=640110,640220")) << record;  // the mapping is the last item
      EXPECT_EQ(saved(k), want + ",ma=640110,640220") << record;
    } while (std::next_permutation(order.begin(), order.end()));
    // Two keys only, pr not first: what the writer then saves.
    ASSERT_EQ(1, import("c" + std::to_string(n) + " tt=1,pr=#641"));
    // Keys that the record does not name are cleared, not kept from the import before. The writer
    // still prints fl and cy as 0 but leaves out it.
    EXPECT_EQ(saved(k), "pr=641,fl=0,tt=1,cy=0");
  }
  std::vector<std::string> sdo = {"sc=1", "cs=2", "sn=12"};
  // Sorted first, since std::next_permutation stops after the last order in sequence and would
  // skip the earlier ones otherwise.
  std::sort(sdo.begin(), sdo.end());
  do {
    sdo_chnl[12] = EEP_SdoChnl{};
    // PDO channel 2 is the one that c12 would fill if it were taken for a PDO record (12 - 10 =
    // 2).
    const EEP_PdoChnl before = pdo_chnl[2];
    ASSERT_EQ(1, import("c12 " + sdo[0] + "," + sdo[1] + "," + sdo[2]));
    EXPECT_EQ(1u, sdo_chnl[12].sc);
    EXPECT_EQ(2u, sdo_chnl[12].cs);
    EXPECT_EQ(12, sdo_chnl[12].sn);
    EXPECT_EQ(0, std::memcmp(&before, &pdo_chnl[2], sizeof before)) << "the PDO channel stays";
  } while (std::next_permutation(sdo.begin(), sdo.end()));
}

// Values beyond their field (an update time that overflows when scaled, numbers
// too large for a byte, a word or a float) take the field's limit and make the
// reader quote the whole line, record letter included.
TEST_F(ApplFile, VariableValuesOutsideTheirFieldsTakeTheLimitWithAWarning) {
  ClearApplication();
  std::string path = TempPath("limits.xut");
  const std::vector<std::string> lines = {
      "V vn=\"Flow\",ut=30000000",
      "v vn=\"Back\",ut=-30000000,dt=4",
      "v vn=\"Wide\",ch=300,fl=-1,dt=999,ar=256,in=70000,ci=12345.1FF,mi=400000000000000000000000000000000000000,ma=-400000000000000000000000000000000000000,dv=400000000000000000000000000000000000000.0",
      "v vn=\"Fine\",ch=3,ut=5,mi=-2.5,ma=340000000000000000000000000000000000000,dt=4,in=65535,ci=FFFF.FF",
  };
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  const EEP_VarDef* v = APPL_VarDefs();
  // One unit of ut is 100 ms, so 30000000 would be 3000000000 ms, beyond the 2147483647 that the
  // field holds. The negative value on the next line meets the lower limit in the same way.
  EXPECT_EQ(INT32_MAX, v[0].UpdateTime_ms);
  EXPECT_EQ(INT32_MIN, v[1].UpdateTime_ms);
  EXPECT_EQ(255, v[2].CommChannel);
  EXPECT_EQ(0, v[2].OptionFlags);
  EXPECT_EQ(255, v[2].SDO_Data_Type);
  EXPECT_EQ(255, v[2].AccessRights);
  EXPECT_EQ(0xFFFF, v[2].SdoIndex);
  // The number before the dot in ci=12345.1FF is hexadecimal: 0x12345 exceeds 0xFFFF and 0x1FF
  // exceeds 0xFF, so index and subindex are limited separately.
  EXPECT_EQ(0xFFFF, v[2].CopIndex);
  EXPECT_EQ(0xFF, v[2].CopSubindex);
  EXPECT_EQ(std::numeric_limits<float>::max(), v[2].MinValue);
  EXPECT_EQ(-std::numeric_limits<float>::max(), v[2].MaxValue);
  EXPECT_EQ(std::numeric_limits<float>::max(), v[2].DefaultValue);
  EXPECT_EQ(500, v[3].UpdateTime_ms);
  // 3.4e38 lies just under the largest float, about 3.4028e38. It is stored as written, and this
  // line gives no warning.
  EXPECT_FLOAT_EQ(3.4e38f, v[3].MaxValue);
  std::vector<std::string> warnings;
  for (const std::string& l : LogLines())
    if (l.find("Problem in var-def") != std::string::npos) warnings.push_back(l);
  // Three of the four lines break a limit. The line "Wide" has many bad items but still warns
  // once.
  ASSERT_EQ(3u, warnings.size());
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ("ImportParser: Problem in var-def; \"" + lines[i] + "\"", warnings[i]);
}

// Numbers of the other records that do not fit their field take the field's
// limit; the record warns once, quoting its line with the limits it stored. What
// was stored saves and loads back without a warning. (An icon header beyond its
// fields is no icon that can be stored: the codec's test has it.)
TEST_F(ApplFile, RecordFieldsOutsideTheirRangeTakeTheLimitWithAWarning) {
  // The value is fetched by a function because it is read twice, after the first load and again
  // after the reload. Both sides are 64 bits wide, so signed and unsigned fields compare without
  // wrapping.
  struct Field {
    const char* name;
    std::function<int64_t()> stored;
    int64_t limit;
  };
  struct Case {
    std::string line;
    std::string warning;  // the line is quoted after it
    std::vector<Field> fields;
  };
  // A warning names just the items that were changed: st=500 in the first record fits and is not
  // listed. In the last record zo sets both zx and zy, and the limited 255 reads as 240 for each,
  // that is 15 times 16.
  const std::vector<Case> cases = {
      {"o si=70000,sf=256,st=500,nb=-1,nf=1",
       "Warning: CANopen configuration out of range, limited to si=65535,sf=255,nb=0",
       {{"si", [] { return canopen_cfg.si; }, 65535},
        {"sf", [] { return canopen_cfg.sf; }, 255},
        {"st", [] { return canopen_cfg.st; }, 500},
        {"nb", [] { return canopen_cfg.nb; }, 0}}},
      {"c1 sc=1409,cs=1537,sn=300",
       "Warning: SDO channel out of range, limited to sn=255",
       {{"sn", [] { return sdo_chnl[1].sn; }, 255}, {"cs", [] { return sdo_chnl[1].cs; }, 1537}}},
      {"c10 pr=385,fl=-3,tt=254,cy=70000,it=-1",
       "Warning: PDO channel out of range, limited to fl=0,cy=65535,it=0",
       {{"fl", [] { return pdo_chnl[0].fl; }, 0},
        {"tt", [] { return pdo_chnl[0].tt; }, 254},
        {"cy", [] { return pdo_chnl[0].cy; }, 65535},
        {"it", [] { return pdo_chnl[0].it; }, 0}}},
      {"p0 pn=\"Big\",gr=256,gs=-1,fl=40000,ut=-40000,dw=320,dh=99999",
       "Warning: page header out of range, limited to gr=255,gs=0,fl=32767,ut=-32768,dh=32767",
       {{"gr", [] { return eep_pages[0].hdr.gr; }, 255},
        {"gs", [] { return eep_pages[0].hdr.gs; }, 0},
        {"fl", [] { return eep_pages[0].hdr.fl; }, 32767},
        {"ut", [] { return eep_pages[0].hdr.ut; }, -32768},
        {"dw", [] { return eep_pages[0].hdr.dw; }, 320},
        {"dh", [] { return eep_pages[0].hdr.dh; }, 32767}}},
      // positions are written unsigned: 65535 is -1, 70000 is beyond both forms
      {"d xp=70000,yp=65535,wp=40000,hp=99999,fn=300,dm=2,zx=256,zy=-1,ba=999,ar=-1,fl=256,vn=\"\",fs=\"x\"",
       "Warning: display line out of range, limited to xp=65535,wp=32767,hp=32767,fn=255,zx=255,zy=0,ba=255,ar=0,fl=255",
       {{"xp", [] { return eep_pages[0].cmd[0].def.displ.xp; }, -1},
        {"yp", [] { return eep_pages[0].cmd[0].def.displ.yp; }, -1},
        {"wp", [] { return eep_pages[0].cmd[0].def.displ.wp; }, 32767},
        {"hp", [] { return eep_pages[0].cmd[0].def.displ.hp; }, 32767},
        {"fn", [] { return eep_pages[0].cmd[0].def.displ.fn; }, 255},
        {"dm", [] { return eep_pages[0].cmd[0].def.displ.dm; }, 2},
        {"zx", [] { return eep_pages[0].cmd[0].def.displ.zx; }, 255},
        {"zy", [] { return eep_pages[0].cmd[0].def.displ.zy; }, 16},  // 0 reads as 16
        {"ba", [] { return eep_pages[0].cmd[0].def.displ.ba; }, 255},
        {"ar", [] { return eep_pages[0].cmd[0].def.displ.ar; }, 0},
        {"fl", [] { return eep_pages[0].cmd[0].def.displ.fl; }, 255}}},
      {"d zo=300,vn=\"\",fs=\"y\"",
       "Warning: display line out of range, limited to zo=255",
       {{"zx", [] { return eep_pages[0].cmd[1].def.displ.zx; }, 240},
        {"zy", [] { return eep_pages[0].cmd[1].def.displ.zy; }, 240}}},
  };
  ClearApplication();
  std::string text;
  // The order matters: the two display lines belong to the page opened by the p0 record before
  // them and land in its slots 0 and 1.
  for (const Case& c : cases) text += c.line + "\r\n";
  const std::string path = TempPath("record-limits.xut");
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  std::vector<std::string> warnings;
  for (const std::string& l : LogLines())
    if (l.find("out of range") != std::string::npos) warnings.push_back(l);
  // There is one warning for each record, in file order, so the loop below can pair them by index.
  ASSERT_EQ(cases.size(), warnings.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(cases[i].warning + "; \"" + cases[i].line + "\"", warnings[i]);
    for (const Field& f : cases[i].fields) EXPECT_EQ(f.limit, f.stored()) << f.name;
  }

  const std::string again = TempPath("record-limits-again.xut");
  ASSERT_EQ(1, SaveProgramFile(again.c_str(), SAVE_MASK_ALL));
  ClearApplication();
  // Removes the warnings of the first load, so that any "out of range" line found below comes from
  // the reload.
  DrainLog();
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, again.c_str(), nullptr, 0));
  for (const std::string& l : LogLines()) EXPECT_EQ(std::string::npos, l.find("out of range")) << l;
  for (const Case& c : cases)
    for (const Field& f : c.fields) EXPECT_EQ(f.limit, f.stored()) << c.line << " " << f.name;
}

// A file that ends in the middle of a line or of a record (the script, an icon's
// rows) loads what it has and warns once with the file and the last line read.
TEST_F(ApplFile, TruncatedFileWarnsOnceWithTheLastLineRead) {
  BuildEveryRecordFixture();
  const std::string whole = SaveToString("whole.xut");
  struct Case {
    const char* what;
    size_t cut;             // bytes kept
    const char* inMiddleOf;  // null: no warning
  };
  // Finds the marker text and returns the offset just behind the line end that follows it, so the
  // cut keeps the marker's line whole and drops the rest.
  auto lineEndAfter = [&](const char* text) { return whole.find("\r\n", whole.find(text)) + 2; };
  // The second case stops four characters into a word and so leaves half a line. The last two end
  // on a whole line but within a script or an icon that needs more lines.
  const std::vector<Case> cases = {
      {"whole file", whole.size(), nullptr},
      {"cut inside a display line", whole.find("Measurements") + 4, "a line"},
      {"cut inside the script", lineEndAfter("\\___begin_script___"), "the script"},
      {"cut between an icon's rows", lineEndAfter("na=\"arrow\""), "an icon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(std::string::npos, c.cut);
    const std::string path = TempPath("cut.xut");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, c.cut);
    ClearApplication();
    DrainLog();
    ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
    std::vector<std::string> warnings;
    for (const std::string& l : LogLines())
      if (l.find("is cut off") != std::string::npos) warnings.push_back(l);
    if (!c.inMiddleOf) {
      // gtest evaluates the streamed text only when the expectation fails, and then there is a
      // first warning to show.
      EXPECT_TRUE(warnings.empty()) << warnings[0];
      continue;
    }
    ASSERT_EQ(1u, warnings.size());
    const std::string kept = whole.substr(0, c.cut);
    // Each line feed closes a line, and a remainder without one counts as one more. "a\nb"
    // therefore has two lines, and so has "a\nb\n".
    const int lines = int(std::count(kept.begin(), kept.end(), '\n')) + (kept.back() == '\n' ? 0 : 1);
    // The search starts one character before the last, so a line feed at the very end is skipped
    // and the one before the last line is found.
    size_t lastStart = kept.rfind('\n', kept.size() - 2);
    lastStart = lastStart == std::string::npos ? 0 : lastStart + 1;
    std::string last = kept.substr(lastStart);
    while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.pop_back();
    // The warning quotes at most the first 80 characters of the last line, without its line end.
    EXPECT_EQ("Warning: \"" + path + "\" is cut off in the middle of " + c.inMiddleOf + "; the last line read is line " +
                  std::to_string(lines) + ": \"" + last.substr(0, 80) + "\"",
              warnings[0]);
  }
}

// Profile names are written unquoted unless a blank, "-", ",", "=" or a quote
// needs the quotes; each reads back as it was.
TEST_F(ApplFile, ProfileNamesAreQuotedOnlyWhenTheyNeedIt) {
  struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"XUTsim", "t hardware_profile=XUTsim"},
      {"XUT_4.3", "t hardware_profile=XUT_4.3"},
      {"", "t hardware_profile="},
      {"XUT-alder", "t hardware_profile=\"XUT-alder\""},
      {"XUT alder", "t hardware_profile=\"XUT alder\""},
      {"a,b", "t hardware_profile=\"a,b\""},
      {"a=b", "t hardware_profile=\"a=b\""},
      {"say \"hi\"\\x", "t hardware_profile=\"say \\\"hi\\\"\\\\x\""},
  };
  for (const auto& c : cases) {
    ClearApplication();
    StrCopyBounded(terminal_constants.hardware_profile, c.name, sizeof terminal_constants.hardware_profile);
    std::string file = SaveToString("profile.xut");
    // The line ends on both sides make this a match of the whole line, so quotes that are not
    // needed would be noticed as well.
    EXPECT_NE(std::string::npos, file.find(std::string("\r\n") + c.line + "\r\n")) << c.name;
    EXPECT_NE(std::string::npos, file.find("\r\nt software_profile=\"std-fw\"\r\n"));
    ClearApplication();
    // Puts something else into the field first, so the case with the empty name passes only if the
    // bare "hardware_profile=" is really read as empty.
    terminal_constants.hardware_profile[0] = 'Z';
    ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, TempPath("profile.xut").c_str(), nullptr, 0));
    EXPECT_STREQ(c.name, terminal_constants.hardware_profile);
  }
}

TEST_F(ApplFile, ScriptLinesUpToTheLineLimitRoundTrip) {
  ClearApplication();
  // 3200 characters is the longest line that the importer takes, so this one must come through
  // whole.
  std::string longLine(3200, 'x');
  SetScript((std::string("a\r\n") + longLine + "\r\nb\r\n").c_str());
  std::string path = TempPath("longscript.xut");
  ASSERT_EQ(1, SaveProgramFile(path.c_str(), SAVE_MASK_ALL));
  ClearApplication();
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  const char* src = STOR_GetScriptSource();
  ASSERT_NE(nullptr, src);
  // The line end behind the last script line is not part of what is loaded back; those between the
  // lines are.
  EXPECT_EQ("a\r\n" + longLine + "\r\nb", std::string(src));
}

TEST_F(ApplFile, IconThatCannotBeAllocatedStopsTheLoadAtOnce) {
  ClearApplication();
  std::string path = TempPath("bigicon.xut");
  // The icon asks for 4000 x 4000 = 16000000 pixels. The page behind it shows whether the reader
  // went on after the failure.
  std::ofstream(path, std::ios::binary) << "i0 na=\"huge\",ty=4,wi=4000,he=4000\r\np0 pn=\"After\"\r\n";
  EXPECT_EQ(0, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  EXPECT_EQ(0, eep_pages[0].hdr.pn[0]);
}

TEST_F(ApplFile, FontReferenceRefusesPathsOutsideTheFontFolder) {
  ClearApplication();
  std::string path = TempPath("fonts.xut");
  std::ofstream(path, std::ios::binary) << "f ufont1 = \"../etc\"\r\nf ufont2 = \"a/b\"\r\n";
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  // Both names contain a slash and are refused. Each counts as a font error, but the load as a
  // whole still succeeds.
  EXPECT_EQ(2, FontImportErrors);
  EXPECT_EQ(0, UserFontFileNames[1][0]);
}

TEST_F(ApplFile, UserFontDataAndReferencesRoundTrip) {
  ClearApplication();
  // a 1-bit font of 62 characters of 8 x 16 pixels: 8 + 62 * 16 bytes
  std::vector<uint8_t> image(1000);
  // Consecutive bytes differ, so data that is shifted or cut when stored would not pass the
  // comparison.
  for (size_t i = 0; i < image.size(); i++) image[i] = uint8_t(i * 7);
  // 32 and 93 are the first and last character, 93 - 32 + 1 = 62 of them, each 8 pixels wide and
  // 16 high. The header must agree with the 1000 bytes, or the font would be kept out of its slot.
  const uint8_t header[8] = {0, 0, 12, 4, 32, 93, 8, 16};
  std::memcpy(image.data(), header, sizeof header);
  std::string path = SaveWithFontData(2, image, "big12", "fontdata.xut");
  std::string text = ReadFile(path);
  EXPECT_NE(std::string::npos, text.find("F ufont2=\"big12\" size=1000\r\n"));
  EXPECT_NE(std::string::npos, text.find("; Section 13, Item 7 not supported.\r\n"));
  ClearApplication();
  // The reference line names a font file in the font folder.
  std::string folder = TempPath("fonts");
  std::system(("mkdir -p '" + folder + "'").c_str());
  // The font file holds the same bytes as the data saved in the program, so the slot's expected
  // content is clear.
  std::ofstream(folder + "/big12.fnt", std::ios::binary) << std::string(image.begin(), image.end());
  StrCopyBounded(ToolDirs.Fonts, folder.c_str(), sizeof ToolDirs.Fonts);
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  UserFontSlot* slot = STOR_GetFontSlot(2);
  ASSERT_NE(nullptr, slot);
  ASSERT_EQ(1000, slot->size);
  EXPECT_EQ(0, std::memcmp(slot->data, image.data(), image.size()));
  EXPECT_STREQ("big12", slot->name);
  EXPECT_EQ(0, FontImportErrors);
  // The folder setting is global; later tests should not look for fonts here.
  ToolDirs.Fonts[0] = 0;
}

// A font in the file whose header does not describe its bytes (here a stroke
// font's type: the driver would take the bytes for addresses) stays out of
// its slot, which keeps its name only.
TEST_F(ApplFile, AFontWhoseHeaderDoesNotFitItsBytesStaysOutOfItsSlot) {
  ClearApplication();
  // The size itself is right: 8 header bytes and 2 characters (32 and 33) of 8 bytes make 24. That
  // leaves the type byte 2 as the reason for the refusal.
  std::vector<uint8_t> image(24, 0x55);
  const uint8_t header[8] = {2, 0, 12, 4, 32, 33, 8, 8};
  std::memcpy(image.data(), header, sizeof header);
  std::string path = SaveWithFontData(1, image, "STROKE", "strokefont.xut");
  ClearApplication();
  DrainLog();
  // An unusable font is reported in the log but does not make the load fail.
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  UserFontSlot* slot = STOR_GetFontSlot(1);
  ASSERT_NE(nullptr, slot);
  EXPECT_EQ(nullptr, slot->data);
  EXPECT_STREQ("STROKE", slot->name);
  std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Import-Error: FONT \"STROKE\" is not usable: not a bitmap font (its type byte is not 0)."),
            log.end());
  STOR_FreeAllFontSlots();
}

// What makes a file an application: a record line; lines of plain text are none.
TEST_F(ApplFile, RecordLinesAreToldFromPlainText) {
  // An equals sign alone does not make a record: "a few words = many", "t = 5" and "pi.flags=1"
  // all have one and are still plain text. The script marker has none and counts.
  struct {
    const char* line;
    int record;
  } cases[] = {
      {"Description=\"demo\"", 1}, {"Password1=\"\"", 1},       {"t display_width=320", 1},
      {"p0 pn=\"Main\",fl=0", 1},  {"v vn=\"X\",ch=255", 1},    {"c10 pr=0,fl=0", 1},
      {"s0 ur=1,ms=\"a\"", 1},     {"f ufont0 = \"\"", 1},       {"i0 na=\"dot\",ty=0", 1},
      {"e ev=\"1\",re=\"beep\"", 1}, {"\\___begin_script___", 1}, {"; Type:  program file", 0},
      {"the quick brown fox", 0},   {"a few words = many", 0},   {"Shopping list", 0},
      {"t = 5", 0},                 {"pi.flags=1", 0},           {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(IsProgramRecordLine(c.line), c.record) << c.line;
}

TEST_F(ApplFile, SavedSectionsFollowTheMask) {
  ClearApplication();
  std::string path = TempPath("mask.xut");
  // Two sections are asked for, the variable declarations and the closing line. The first must
  // start at offset 0, so no file header is written before it.
  ASSERT_EQ(1, SaveProgramFile(path.c_str(), (1u << 7) | (1u << 15)));
  std::string text = ReadFile(path);
  EXPECT_EQ(0u, text.find("; ------- Variable declarations"));
  EXPECT_NE(std::string::npos, text.find("; end of XUT data: 0 variables + 0 pages + 0 strings + 0 icons\r\n"));
  EXPECT_EQ(std::string::npos, text.find("t nr_display_pages"));
}

TEST_F(ApplFile, TransferStreamCarriesDateTimeAndImportsLineByLine) {
  BuildDemoApplication();
  SetProgramExportIsFileSave(0);
  // Sets up the export; each NextProgramLine call then leaves one line in the shared ProgramLine
  // buffer, which has to be copied before the next call. A result of 0 ends the stream.
  BeginProgramExport(SAVE_MASK_ALL);
  std::vector<std::string> lines;
  while (NextProgramLine(0)) lines.push_back(ProgramLine);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(0u, lines[4].find("DateTime="));
  ClearApplication();
  // The transfer setting is global: it is chosen before the import begins and taken back after it
  // has finished, so that later file loads are not treated as transfers.
  SetProgramImportIsTransfer(1);
  BeginProgramImport();
  for (std::string& l : lines) {
    // The importer takes a writable, zero-terminated line, so every line gets a buffer of its own
    // with the terminator added.
    std::vector<char> buf(l.begin(), l.end());
    buf.push_back(0);
    ImportProgramLine(buf.data(), PROGRAM_LINE_MAX + 1, 0, 0, nullptr);
  }
  FinishProgramImport();
  SetProgramImportIsTransfer(0);
  EXPECT_STREQ("Setup", eep_pages[2].hdr.pn);
}

TEST_F(ApplFile, ClampTerminalLimitsReportsOnlyWithTheFlag) {
  SetDefaultTerminalConstants();
  terminal_constants.display_width = 10;
  // The result is 1 when all limits were already kept and 0 when something had to be changed; here
  // the width goes from 10 up to the minimum of 128 without a log line.
  EXPECT_EQ(0, ClampTerminalLimits(0));
  EXPECT_EQ(128, terminal_constants.display_width);
  EXPECT_TRUE(LogLines().empty());
  terminal_constants.display_width = 10;
  terminal_constants.max_icon_count = 5000;
  EXPECT_EQ(0, ClampTerminalLimits(1));
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(2u, log.size());
  EXPECT_NE(std::string::npos, log[0].find("Warning: Parameter \"display width\" limited from 10 to 128 ."));
  // Two values were out of range, but just the first is named in full; the rest are counted, here
  // one.
  EXPECT_NE(std::string::npos, log[1].find("1 other parameter(s)"));
  SetDefaultTerminalConstants();
  EXPECT_EQ(1, ClampTerminalLimits(1));
}

}  // namespace

TEST_F(ApplFile, FileValuesCannotRunFunctionsWithOutsideEffects) {
  ClearApplication();
  std::string path = TempPath("effects.xut");
  // The values of fl, xp, dv and sf call functions that would reach a bus, the network, a serial
  // port or the system itself. The call rgb(1,2,3) stands among them as one without such an
  // effect, and plain numbers follow so that the reading of later items can be checked.
  std::string text = "p0 pn=\"One\",fl=sdo(1,0x1000,0),ut=7\r\n";
  text += "d vn=\"\",xp=udp.send(1,\"x\"),yp=12,fc=rgb(1,2,3),fs=\"kept\"\r\n";
  text += "v vn=\"Speed\",ch=255,dv=ser.out(\"a\"),sf=sys.reboot,so=-3,dt=4,ar=1\r\n";
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, path.c_str(), nullptr, 0));
  // The refused values read as 0 and the items after them are still read.
  EXPECT_EQ(0, eep_pages[0].hdr.fl);
  EXPECT_EQ(7, eep_pages[0].hdr.ut);
  EXPECT_EQ(0, eep_pages[0].cmd[0].def.displ.xp);
  EXPECT_EQ(12, eep_pages[0].cmd[0].def.displ.yp);
  EXPECT_STREQ("kept", eep_pages[0].cmd[0].def.displ.fs);
  int var = APPL_FindVariable("Speed");
  ASSERT_GE(var, 0);
  EXPECT_EQ(0, APPL_VarDefs()[var].ScaleFactor);
  EXPECT_EQ(-3, APPL_VarDefs()[var].ScaleOffset);
  // The interpreter's block on outside effects must be lifted once the load is over, or it would
  // still hold for whatever runs next.
  EXPECT_EQ(0, Intp->NoOutsideEffect);
}

TEST(UnnamedProgramPath, IsInTheProgramsFolderOrEmptyWhenItDoesNotFit) {
  // The folders are global, so a copy is kept and put back at the end of the test.
  const ToolDirectories saved = ToolDirs;
  std::string dir = TempPath("programs");
  // The folder ends in a slash here; the expected path has a single one, so no second may be
  // added.
  StrCopyBounded(ToolDirs.Programs, (dir + "/").c_str(), sizeof ToolDirs.Programs);
  MakeUnnamedProgramPath();
  EXPECT_EQ(std::string(ToolAppFileName), dir + "/unnamed.xut");
  // A folder longer than a path field takes: no cut path, no name.
  StrCopyBounded(ToolDirs.Programs, ("/" + std::string(505, 'd')).c_str(), sizeof ToolDirs.Programs);
  MakeUnnamedProgramPath();
  // The folder has 506 characters and "/unnamed.xut" another 12, 518 in all. The name becomes
  // empty, so nothing can be saved under a path that was cut short.
  EXPECT_STREQ(ToolAppFileName, "");
  // No programs folder set: the working directory.
  ToolDirs.Programs[0] = 0;
  // With a null buffer getcwd allocates the result itself, which is why it is freed below.
  char* cwd = getcwd(nullptr, 0);
  MakeUnnamedProgramPath();
  EXPECT_EQ(std::string(ToolAppFileName), std::string(cwd) + "/unnamed.xut");
  std::free(cwd);
  ToolDirs = saved;
}

namespace {
// The file without its "; Saved:" line, written beside it for cmp.
std::string StampFree(const std::string& path) {
  std::string out = path + ".cmp";
  std::ofstream(out, std::ios::binary) << WithoutTimeStamp(ReadFile(path));
  return out;
}
}  // namespace

// An application written to data_flash in pieces is imported as a direct load
// imports it: both save to the same file.
TEST_F(ApplFile, DataFlashWritesReloadAsADirectLoadDoes) {
  const std::string demo = ReadFile(XUT_SOURCE_DIR "/data/programs/default.xut");
  ASSERT_FALSE(demo.empty());
  std::string longLines = demo;
  const std::string begin = "\\___begin_script___\r\n";
  size_t at = longLines.find(begin);
  ASSERT_NE(at, std::string::npos);
  // "// " and 3197 letters make exactly 3200 characters, the longest line that the importer takes.
  longLines.insert(at + begin.size(), "// " + std::string(3197, 'x') + "\r\n");
  const std::string fixturePath = TempPath("long-lines.xut");
  std::ofstream(fixturePath, std::ios::binary) << longLines;
  // Kept so that the run mode can be put back at the end, after the transfers.
  const int32_t runMode = APPL_RunMode;
  for (const std::string& source : {std::string(XUT_SOURCE_DIR "/data/programs/default.xut"), fixturePath}) {
    ClearApplication();
    ASSERT_EQ(1, APPL_LoadPages(LOAD_SRC_PC_FILE, source.c_str(), nullptr, 0));
    const std::string direct = TempPath("direct.xut");
    ASSERT_EQ(1, SaveProgramFile(direct.c_str(), SAVE_MASK_ALL));
    const std::string bytes = ReadFile(source);
    // Pieces of 1 and 7 bytes split records and line ends between writes. 3000 is less than the
    // long line's 3200 characters, so even the largest piece makes that line span more than one
    // write.
    for (size_t piece : {size_t(1), size_t(7), size_t(3000)}) {
      SCOPED_TRACE(source + " in pieces of " + std::to_string(piece));
      ClearApplication();
      FileHandle h;
      FILE_InitHandle(&h);
      ASSERT_EQ(FILE_Create(&h, "data_flash/app.xut", int32_t(bytes.size())), 0);
      for (size_t i = 0; i < bytes.size(); i += piece) {
        // The last piece takes just the bytes that are left.
        const int32_t n = int32_t(std::min(piece, bytes.size() - i));
        ASSERT_EQ(FILE_Write(&h, bytes.data() + i, n), n);
      }
      FILE_Close(&h);
      EXPECT_EQ(FILE_ClosedDuringTransfer, 1);  // the reload request
      // Taken back by hand, so the check in the next round sees a new request and not this one.
      FILE_ClosedDuringTransfer = 0;
      const std::string viaFlash = TempPath("via-data-flash.xut");
      ASSERT_EQ(1, SaveProgramFile(viaFlash.c_str(), SAVE_MASK_ALL));
      // Both files lose their time stamp line first, as that may differ between two saves.
      EXPECT_EQ(0, std::system(("cmp '" + StampFree(direct) + "' '" + StampFree(viaFlash) + "'").c_str()));
    }
  }
  // The last round wrote the fixture with the long line. Two equal files could both lack that
  // line, so its presence is checked on its own.
  EXPECT_NE(ReadFile(TempPath("via-data-flash.xut")).find(std::string(3197, 'x')), std::string::npos);
  APPL_SetRunMode(runMode);
}

TEST_F(ApplFile, DataFlashLinesLongerThanTheImporterTakesAreDroppedWhole) {
  ClearApplication();
  DrainLog();
  FileHandle h;
  FILE_InitHandle(&h);
  ASSERT_EQ(FILE_Create(&h, "data_flash/x.xut", 0), 0);
  const std::string text = "s0 ur=7, ms=\"kept\"\r\ns1 ur=8, ms=\"" + std::string(3300, 'y') + "\"\r\ns2 ur=9, ms=\"after\"\r\n";
  // Three text lines for s0 to s2, set before the write that brings in their records.
  general_settings.nr_text_lines = 3;
  ASSERT_EQ(FILE_Write(&h, text.data(), int32_t(text.size())), int32_t(text.size()));
  FILE_Close(&h);
  FILE_ClosedDuringTransfer = 0;
  EXPECT_STREQ(text_array[0].line.text, "kept");
  // The slot still starts with the fill byte, so the overlong record was not imported even in
  // part. The check of s2 below shows that reading resumes at the next line.
  EXPECT_EQ(uint8_t(text_array[1].line.text[0]), 0xFF);  // nothing of the long line
  EXPECT_STREQ(text_array[2].line.text, "after");
  std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  // The dropped line has to be reported, and this message must be the first in the log.
  EXPECT_NE(log[0].find("longer than 3200 characters"), std::string::npos) << log[0];
  APPL_SetRunMode(0);
}
