// The diagram element ("\dia"): the one diagram record of the current page, its
// 12 channel descriptors and sample rings, the definition lines that build it
// and the writer that turns it back into lines, sampling and control, the
// display interpreter's "dia" object, drawing, scales and touch.
#pragma once
#include <cstdint>

struct EEP_Command;
struct ScriptVariable;

constexpr int DIA_CHANNELS = 12;
constexpr int DIA_RING_SAMPLES = 1024;
constexpr int DIA_POLYLINES = 20;
constexpr int DIA_SCALES = 6;
constexpr int DIA_GRID_POSITIONS = 800;

// Scales: the four labelled ones, the plot area and the second data scale.
enum : int { DIA_SC_LEFT = 0, DIA_SC_BOTTOM = 1, DIA_SC_RIGHT = 2, DIA_SC_TOP = 3, DIA_SC_PLOT = 4, DIA_SC_PLOT2 = 5 };
// Scale type bits.
constexpr uint8_t DIA_SCALE_VISIBLE = 0x01;
constexpr uint8_t DIA_SCALE_FROM_DATA = 0x02;

// Definition flags of the main line.
constexpr uint8_t DIAF_XY = 0x01;
constexpr uint8_t DIAF_ELAPSED = 0x02;
constexpr uint8_t DIAF_NO_SWEEP_CURSOR = 0x04;
constexpr uint8_t DIAF_FROZEN = 0x08;
constexpr uint8_t DIAF_SWEEP_CURSOR = 0x10;
constexpr uint8_t DIAF_TOUCH = 0x20;
constexpr uint8_t DIAF_NO_REREAD_BINDING = 0x40;
constexpr uint8_t DIAF_SCRIPT_TOUCH = 0x80;

// Polyline flags (the script constants pfOpen, pfClosed, pfFilled, pfNoScroll).
constexpr uint8_t DIA_PF_OPEN = 1;
constexpr uint8_t DIA_PF_CLOSED = 2;
constexpr uint8_t DIA_PF_FILLED = 4;
constexpr uint8_t DIA_PF_NO_SCROLL = 128;

// Ring value types: low four bits 1 int32, 2 float32, 3 double; 0x10 the
// reference is released when the page is left; 0x80 released.
constexpr uint8_t DIA_REF_RELEASE_ON_LEAVE = 0x10;
constexpr uint8_t DIA_REF_RELEASED = 0x80;

// Inclusive pixel rectangle.
struct DiagramRect {
  int32_t x1, y1, x2, y2;
};

struct DiagramScale {
  uint8_t index;
  uint8_t type;            // DIA_SCALE_VISIBLE, DIA_SCALE_FROM_DATA
  uint32_t fg, bg;         // DisplayColor; bg 255: the diagram's background
  float view_min, def_min, view_max, def_max;
  int32_t needs_redraw;
  int32_t size;            // width of a left or right scale, height of a top or bottom scale
  uint8_t label_font;
  uint8_t locked;          // bit 0: range set by a script or the dialog
  DiagramRect rect, ext_rect;
  int32_t label_column;    // -1: not measured
  char unit[8];
  char display_unit[12];
  float display_min, display_max;
};

// The channel descriptors (12).
struct DaqChannel {
  uint8_t graph_style;     // low four bits the style, high four bits width - 1
  uint32_t colour;         // DisplayColor
  uint8_t flags;           // bit 0 locked
  float interval;          // seconds
  float minimum, maximum, idle;
  char source[64];
  int32_t daq_channel;     // -1 none
  int32_t variable;        // -1 none
  ScriptVariable* script_variable;  // a script global, or null
};

struct DiagramChannelRing {
  const void* value_ref;
  uint8_t value_type;
  int32_t active;
  int32_t reload_request;
  float samples[DIA_RING_SAMPLES];
  uint16_t write_index;
  uint16_t fill_count;
  uint64_t sample_time;    // ticks of the newest sample, 0 none
  float interval;          // seconds
};

struct DiagramPolyline {
  uint8_t draw_mode, width, flags;
  uint32_t colour;
  int32_t array_number;    // -1: not in use
  int32_t first_index, last_index;
  char label[21];
};

// From pen-down to pen-up.
struct DiagramTouchState {
  int32_t held_area, held_strip;  // -1 none
  int32_t down_x, down_y;
  int32_t tap_count;
  uint32_t last_down;             // 10 ms ticks
  int32_t zoom_mode, pan;
  float channel_min[DIA_CHANNELS], channel_max[DIA_CHANNELS];
  float scale_min[4], scale_max[4];
  uint64_t view_time;
  float zoom, offset;
};

struct DiagramElement {
  int32_t x, y, width, height;
  uint8_t first_channel, last_channel;
  uint8_t label_font;      // style bits 0..1
  uint8_t grid_style;      // style bits 3..5: 1 horizontal, 2 vertical, 4 dotted
  int32_t stacked;         // style bit 2
  uint8_t flags;
  uint8_t time_label_mode; // "tl"
  int32_t tpp_ticks;       // time per pixel in ticks
  float time_per_pixel;    // seconds
  int32_t points;          // "ps"
  DiagramScale scales[DIA_SCALES];
  char background_canvas[41];  // "bg"
  int32_t reparse_request;
  int32_t redraw_all, grid_redraw, curves_redraw, polyline_redraw, polylines_enabled;
  int32_t running;
  int32_t ready;
  float h_factor, v_factor;
  uint8_t attribute;
  uint32_t fg, bg;         // DisplayColor
  DiagramRect bounds;      // x2 = x + width, y2 = y + height
  DiagramRect channel_rects[DIA_CHANNELS];
  int32_t channel_map[DIA_CHANNELS];
  uint64_t time_base_start, view_time, stop_time;
  float h_zoom, h_offset;
  uint16_t line_patterns[DIA_CHANNELS];
  DiagramPolyline polylines[DIA_POLYLINES];
  int32_t view_modified;
  DiagramTouchState touch;
  // Drawing: positions of the grid lines, the strips' own vertical scales.
  uint8_t grid_x[DIA_GRID_POSITIONS / 8], grid_y[DIA_GRID_POSITIONS / 8];
  DiagramScale strip_scales[DIA_CHANNELS][2];
  uint32_t drawn_signature;  // of what the last full drawing laid out, 0 none
  uint64_t swept_until;      // time of the newest column a sweep drew, 0 none
  int32_t defined;         // the current page has a diagram
};

// The diagram of the current page, its channel descriptors and rings.
extern DiagramElement DISP_Diagram;
extern DaqChannel DIA_Channels[DIA_CHANNELS];
extern DiagramChannelRing DIA_Rings[DIA_CHANNELS];
// Set by the tool-side editors around their parses: every value of a channel
// line is taken, and channels without data show test curves.
extern int32_t DIA_EditorFlag;
// Set while the page's diagram lines are re-read without being drawn (also the
// editors' scan of every page).
extern int32_t DIA_Rereading;
// Results of the last parse: main line (0), scale index, channel index; -1 none.
extern int32_t DIA_LastMainResult, DIA_LastScaleIndex, DIA_LastChannelIndex;
// The diagram clock (40 kHz ticks).
extern uint64_t DIA_Clock;
// The diagram dialog's page preview and how to release it (the tool installs both).
extern void* DIA_PagePreview;
extern void (*DIA_PagePreviewRelease)(void* preview);

// ---- records and definition lines ----
void DIA_InitDiagram(DiagramElement* record);
void DIA_InitChannels();
// The channels and their samples belong to one application: another one loaded,
// created or cleared (ApplicationGeneration) finds them empty.
void DIA_FollowApplication();
// Parses the "\dia" line at the scan cursor: 1 complete main line, 0 incomplete
// or none, 2..5 scale line (left, bottom, right, top), 6 + n channel n.
int DIA_ParseDefinition(DiagramElement* record, DaqChannel* descriptors, int x, int valueType, const void* valueRef,
                        const char* variableText, int height, int width, int y);
// Part k of the diagram as a display line; 0 when k is beyond the last part.
int DiagramStructToXutDisplayCommands(const DiagramElement* record, const DaqChannel* descriptors, int part,
                                      EEP_Command* line);
void DIA_ResetChannels(DiagramElement* record);
// Skips letters and digits, blanks, one optional comma and blanks.
void DIA_SkipNameAndComma(const char** cursor);
void DIA_FreePagePreview();
// The rectangle a line of the last parse points its hit area at (main line, scale or channel).
DiagramRect* DIA_LastPartRect(DiagramElement* record);
// The line's resolved colours go to the part the last parse defined.
void DIA_TakeLineColours(DiagramElement* record, DaqChannel* descriptors, uint32_t foreground, uint32_t background);
// Everything of the module back to its start (tests, display reset).
void DIA_ResetModule();

// ---- sampling and control ----
void DAQ_SampleTick();
void DIA_UpdateClock(DiagramElement* record);
void DIA_SetRunning(DiagramElement* record, int run);
void DIA_ClearPlot(DiagramElement* record);
int DIA_LoadFromDaq(DiagramElement* record, uint64_t end);
void DIA_LoadArrayIntoChannel(ScriptVariable* variable, DiagramChannelRing* ring);
void DIA_LoadArrayChannels(uint32_t mask);
void DIA_FollowNewestSample(DiagramElement* record);
// Sets the reload request of the 12 channel rings.
void DIA_RequestArrayReload();
// The display interpreter's "dia" component after the word "dia".
int32_t DIA_ScriptAccess(uint8_t flags);

// ---- drawing and touch ----
// Any redraw request of the record (the page update then draws it).
int DIA_NeedsRedraw(const DiagramElement* record);
void DIA_Draw(DiagramElement* record, DaqChannel* descriptors);
void DIA_ResetLinePatterns(DiagramElement* record);
// Seconds per pixel column with the horizontal zoom.
float DIA_GetTimePerPixel(const DiagramElement* record);
// Message 272 pen down, 288 pen up, 304 pen moved; nonzero when the script handler took it.
int DIA_HandleTouch(DiagramElement* record, int message, int x, int y);
// The touch option of a diagram line (flags bit 0x20).
int DISP_DiagramTouchOption(int line);
