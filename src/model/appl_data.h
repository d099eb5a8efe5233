// The terminal application in memory: fixed-size static tables that live for the
// whole process, their defaults, clear and lookups.
#pragma once
#include <cstddef>
#include <cstdint>

// Limits of the application tables.
constexpr int MAX_DISPLAY_PAGES_WOS = 256;
constexpr int MAX_COMMANDS_PER_PAGE = 100;
constexpr int MAX_GLOBAL_EVENT_DEFS = 100;
constexpr int MAX_NR_OF_VARIABLES = 255;
constexpr int MAX_SDO_CLIENT_CHNLS = 16;
constexpr int MAX_PDO_CHANNELS = 6;
constexpr int MAX_TEXT_ARRAY_LINES = 4096;
constexpr int MAX_TEXT_ARRAY_LINE_L = 80;
constexpr int MAX_PAGE_NAME_LENGTH = 16;
constexpr int MAX_VAR_NAME_LENGTH = 40;
constexpr int MAX_ICON_NAME_LENGTH = 8;
constexpr int MAX_DISPL_EXPR_LENGTH = 64;
constexpr int MAX_FORMAT_STRING_LEN = 511;
constexpr int MAX_EVENT_STRING_LEN = 128;
constexpr int MAX_REACTION_STR_LEN = 128;
constexpr int MAX_COMMAND_LINE_LEN = 255;
constexpr int MAX_ICON_MEMORY_SIZE = 0x100000;

constexpr int NR_FILE_REFERENCES = 64;
constexpr int NR_NV_VALUES = 32;
constexpr int NR_VAR_TEXT_SLOTS = 20;
constexpr int VAR_TEXT_SLOT_LEN = 128;

// An integer setting without a value.
constexpr int32_t NO_VALUE_MARKER = int32_t(0x8000FFEE);
// Colour code that means "the page's default colour".
constexpr uint32_t DISPLAY_COLOR_DEFAULT = 0x400000FF;
constexpr uint16_t GENERAL_SETTINGS_MARKER = 51005;
// APPL_FindVariable of "-": no variable.
constexpr int VAR_NONE = 0x7FFF;

// Kinds of a line slot.
enum : uint8_t { CMD_FREE = 0, CMD_DISPLAY_LINE = 1, CMD_COMMAND_LINE = 2, CMD_EVENT_DEF = 3 };

// Page flags (Page_Header::fl).
enum : int16_t {
  PG_ALWAYS_REDRAW = 0x01,
  PG_NO_AUTO_CLEAR = 0x02,
  PG_KEEP_KEY_BUFFERS = 0x04,
  PG_NO_UPDATE_KEYS_PENDING = 0x08,
  PG_CIRCULAR_WRAP = 0x10,
  PG_INVERSE = 0x20,
  PG_IN_PAGE_SCAN = 0x40,
  PG_DONT_SCALE = 0x80,
  PG_FILLING_BACKGROUND = 0x100,
};

// The application's general settings; the storage keeps the block as one item of 768 bytes.
struct TerminalSettings {
  int32_t nr_display_pages;
  int32_t nr_text_lines;
  int32_t icon_count;
  uint16_t options1;
  uint16_t sk_code;
  char password[41];
  char password_hint[41];
  char filename[512];
  char description[81];
  uint16_t file_date;
  uint16_t file_time;
  char tx_node_name[41];
  int32_t DAQ_analog_inputs;
  int32_t DAQ_samples_per_second;
  int32_t DAQ_digital_inputs;
  uint16_t block_marker;
  uint8_t reserved[14];
};
static_assert(sizeof(TerminalSettings) == 768, "TerminalSettings is a 768-byte storage item");

// CAN-via-UDP link, CAN ports and the non-volatile values.
struct UserSettings {
  int32_t cvudp_mode;          // bit 0 client, bit 1 server
  uint8_t ip_addr1[4];         // most significant byte first
  uint8_t ip_addr2[4];
  uint16_t udp_port1;
  uint16_t udp_port2;
  uint16_t can_bd0, can_bd1;   // kbit/s
  int32_t can0_sjw, can1_sjw, can2_sjw, can3_sjw;
  int32_t can0_sam, can1_sam, can2_sam, can3_sam;
  int32_t can0_flags, can1_flags, can2_flags, can3_flags;
  int32_t can_word1, can_word2;
  int32_t nv_value[NR_NV_VALUES];
  int32_t option_word;
  uint8_t nv_changed;
};

struct LcdLightSettings {
  uint8_t lcd_bl_day;
  uint8_t lcd_bl_night;
  uint8_t lcd_bl_low_power;
  uint8_t light_sensor_low;
  uint8_t light_sensor_high;
  uint16_t lcd_light_off_time;
};

// A file of the terminal that the application uses.
struct FileReference {
  char name[16];
  int32_t page;
  int32_t line;
  int32_t date;  // yyyymmdd
};

struct CanopenCfg {
  uint16_t si;  // SYNC identifier
  uint8_t sf;   // bit 0 receive SYNC, bit 1 send SYNC
  uint16_t st;  // SYNC interval ms
  uint8_t nf;   // bit 0 NMT slave, bit 1 NMT master
  uint16_t nb;  // NMT boot-up time ms
};

struct EEP_SdoChnl {
  int32_t cs;  // client to server identifier
  int32_t sc;  // server to client identifier
  uint8_t sn;  // server node id, 0 = off
};

struct EEP_PdoChnl {
  uint32_t pr;
  uint8_t fl;
  uint8_t tt;
  uint16_t it;
  uint16_t cy;
  uint32_t ma[8];
};

// A display variable's definition; scripts see it at these offsets.
struct EEP_VarDef {
  char Name[MAX_VAR_NAME_LENGTH + 1];
  char Unit[9];
  uint8_t pad1[2];
  int32_t UpdateTime_ms;
  uint8_t OptionFlags;
  uint8_t SDO_Data_Type;
  uint8_t AccessRights;
  uint8_t CommChannel;
  int32_t DAQ_Channel;
  uint16_t CopIndex;
  uint8_t CopSubindex;
  uint8_t pad2;
  uint16_t SdoIndex;
  uint8_t pad3[2];
  int32_t SdoSubindex;
  float DefaultValue;
  float MinValue;
  float MaxValue;
  int32_t ScaleFactor;
  int32_t ScaleDivisor;
  int32_t ScaleOffset;
};
static_assert(sizeof(EEP_VarDef) == 100, "EEP_VarDef is 100 bytes");
static_assert(offsetof(EEP_VarDef, Unit) == 41 && offsetof(EEP_VarDef, UpdateTime_ms) == 52 &&
                  offsetof(EEP_VarDef, SDO_Data_Type) == 57 && offsetof(EEP_VarDef, DAQ_Channel) == 60 &&
                  offsetof(EEP_VarDef, CopIndex) == 64 && offsetof(EEP_VarDef, CopSubindex) == 66 &&
                  offsetof(EEP_VarDef, SdoSubindex) == 72 && offsetof(EEP_VarDef, ScaleOffset) == 96,
              "EEP_VarDef layout seen by scripts");

// A display variable's run-time record.
struct VarVals {
  uint8_t flags;
  int32_t countdown;
  uint8_t access_copy;
  int32_t raw_input;
  int32_t received;
  uint8_t input_updated;
  int16_t read_counter;
  int32_t valid;
  int16_t rx_timeout;
  double scaled_double;
  uint8_t value_type;
  int32_t scaled_int;
  int32_t write_pending;
  int32_t raw_output;
  uint8_t write_done;
  uint8_t spare[15];
};
static_assert(sizeof(VarVals) == 72, "VarVals is 72 bytes");

// Flag bits of VarVals::flags.
enum : uint8_t {
  VV_REFERENCED = 0x01,
  VV_READ_REQUEST = 0x02,
  VV_READING = 0x04,
  VV_HELD_BY_EDIT = 0x10,
  VV_WRITE_REQUEST = 0x20,
  VV_WRITING = 0x40,
};

struct VarNameIndexEntry {
  char name[MAX_VAR_NAME_LENGTH + 1];
  int32_t var_nr;
};

struct VarTextSlot {
  int32_t var_nr;  // -1 = free
  char text[VAR_TEXT_SLOT_LEN + 1];
};
static_assert(sizeof(VarTextSlot) == 136, "VarTextSlot is 136 bytes");

struct EEP_DisplDef {
  int16_t xp, yp;
  int16_t wp, hp;
  uint8_t fn;
  uint8_t dm;
  uint32_t fc;
  uint32_t bc;
  uint32_t b2;
  uint8_t line_nr;
  uint8_t zx, zy;
  uint8_t ba;
  uint8_t ar;
  uint8_t fl;
  uint8_t active;
  char vn[MAX_DISPL_EXPR_LENGTH + 1];
  char id[21];
  char fs[MAX_FORMAT_STRING_LEN + 1];
};

struct EEP_CmdlineDef {
  char cm[MAX_COMMAND_LINE_LEN + 1];
};

struct EEP_EventDef {
  char ev[MAX_EVENT_STRING_LEN + 1];
  char re[MAX_REACTION_STR_LEN + 1];
};

union EEP_CmdDefU {
  EEP_DisplDef displ;
  EEP_CmdlineDef cmdline;
  EEP_EventDef event;
};

// A line slot of a page or of the global events.
struct EEP_Command {
  uint8_t kind;
  char na[21];
  EEP_CmdDefU def;
};
static_assert(sizeof(EEP_Command) == 656, "EEP_Command is 656 bytes");

struct Page_Header {
  int32_t page_nr;
  char pn[MAX_PAGE_NAME_LENGTH + 1];
  int16_t dw, dh;
  float scale_x, scale_y;
  int16_t fl;
  int16_t ut;
  uint32_t fc;
  uint32_t fn;
  uint32_t bc;
  uint32_t bn;
  char bf[44];
  uint8_t gr;
  uint8_t gs;
};
static_assert(sizeof(Page_Header) == 104, "Page_Header is 104 bytes");

struct EEP_PageDef {
  Page_Header hdr;
  EEP_Command cmd[MAX_COMMANDS_PER_PAGE];
};
static_assert(sizeof(EEP_PageDef) == 65704, "EEP_PageDef is 65,704 bytes");

// A line of the working page: the stored line and its run-time state.
struct XutCommand {
  EEP_Command cmd;
  uint8_t run_state[28];
};
static_assert(sizeof(XutCommand) == 684, "XutCommand is an EEP_Command and 28 bytes");

// The working copy of the current page.
struct DisplayPage {
  Page_Header hdr;
  int32_t requested_page;  // -1 when none
  int32_t run_words[6];
  uint8_t run_bytes[4];
  XutCommand line[MAX_COMMANDS_PER_PAGE];
  uint8_t drawing_state[10512];
};
static_assert(sizeof(DisplayPage) == 79048, "DisplayPage is 79,048 bytes");

struct TextLine {
  int32_t ur;  // user reference number, -1 = none
  char text[84];
};
static_assert(sizeof(TextLine) == 88, "TextLine is 88 bytes");

struct TextLineSlot {
  TextLine line;
  uint8_t loaded;  // bit 0
};

// The application tables.
extern TerminalSettings general_settings;
extern int32_t nr_used_pages;
// Changes whenever the pages are cleared (an application loaded, created or
// cleared): editors drop the history they hold of the previous application.
extern uint32_t ApplicationGeneration;
extern UserSettings user_settings;
extern LcdLightSettings lcd_settings;
extern FileReference file_ref_table[NR_FILE_REFERENCES];
extern CanopenCfg canopen_cfg;
extern EEP_SdoChnl sdo_chnl[MAX_SDO_CLIENT_CHNLS];
extern EEP_PdoChnl pdo_chnl[MAX_PDO_CHANNELS];
extern int32_t nr_of_variables;
extern VarNameIndexEntry var_name_index[MAX_NR_OF_VARIABLES];
extern int32_t var_name_index_count;
extern VarTextSlot var_text_slots[NR_VAR_TEXT_SLOTS];
extern EEP_Command GlbEvts[MAX_GLOBAL_EVENT_DEFS];
extern TextLineSlot text_array[MAX_TEXT_ARRAY_LINES];
extern EEP_PageDef eep_pages[MAX_DISPLAY_PAGES_WOS];
extern DisplayPage display_page;
// The page the display shows (-1 before the first page is entered).
int DISP_GetCurrentPage();

// The display variables live in terminal memory, where scripts can point at them.
EEP_VarDef* APPL_VarDefs();   // MAX_NR_OF_VARIABLES entries
VarVals* APPL_VarValues();    // MAX_NR_OF_VARIABLES entries

void APPL_BuildVarNameIndex();
int APPL_FindVariable(const char* name);
int APPL_GetNrOfPages();
int APPL_GetPageGroup(int slot);
int APPL_GetPageSubGroup(int slot);
int APPL_FindPageByGroup(int group, int subgroup);
int APPL_GetLowestPageGroup();
int APPL_GetHighestPageGroup();
int APPL_GetLowestSubGroup(int group);
int APPL_GetHighestSubGroup(int group);
int APPL_FindPageByName(const char* name);
int FindPageSlotByName(const char* name);
int FindFreePageSlot(int start);
void CountDefinedPages();
int MakeUniquePageName(const char* base, char* out);  // out holds MAX_PAGE_NAME_LENGTH + 1
void WorkingPageToPageRecord(const DisplayPage* src, EEP_PageDef* dst);
void PageRecordToWorkingPage(const EEP_PageDef* src, DisplayPage* dst);
int ElementKindHasSize(int kind);
int FormatUnsignedInRadix(uint32_t value, char* buffer, int radix, char fill, int width);
int ParseCompileDate(const char* text, int* year, int* month, int* day);
int APPL_NvSaveCountdown();
// A delayed save of the non-volatile values is counting down; start one (100 passes).
bool APPL_NvSavePending();
void APPL_StartNvSave();
// Nothing left to save (a full clear).
void APPL_StopNvSave();

// Slot tests.
inline bool PageSlotInUse(const EEP_PageDef& p) {
  uint8_t c = uint8_t(p.hdr.pn[0]);
  return c > 32 && c != 255;
}
inline bool VarSlotInUse(const EEP_VarDef& v) {
  uint8_t c = uint8_t(v.Name[0]);
  return c != 0 && c != 255;
}

// Name of a display page of the application (16 characters), "" when unused.
const char* APPL_GetPageName(int32_t page);
