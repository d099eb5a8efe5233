// The page diagram: definition lines and their writer, sampling on a driven
// clock, the "dia" object, drawing with scales and units, and touch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "devices/tim_timebase.h"
#include "disp_test_util.h"
#include "terminal_fixture.h"
#include "display/disp_colors.h"
#include "display/disp_diagram.h"
#include "display/disp_diagram_internal.h"
#include "display/disp_page.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "project/tool_module.h"
#include "platform/clock.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/cli_script_driver.h"
#include "script/cli_script_memory.h"
#include "script/cli_script_values.h"
#include "script/daq.h"

namespace {

// Fixture around the global DISP_Diagram, DIA_Channels and DIA_Rings, on a clock that moves only
// when a test advances it. Parse feeds definition lines in, DAQ_SampleTick fills the rings and
// DIA_Draw paints. Because these objects are global, a test starts them afresh with
// DIA_InitDiagram or DIA_InitChannels where old contents would matter.
class Diagram : public ::testing::Test {
 protected:
  GuardedFrames frames;
  double value = 50.0;  // the display value the channel lines sample
  void SetUp() override {
    Clock_SetManual(true);
    TIM_ResetModule();
    ResetDisplayWorld(frames, 320, 240);
    general_settings.DAQ_samples_per_second = 1000;
    Daq_Init();
    // Leaves 20 s behind the clock, so tests can stamp samples in the past, such as now - 4000
    // ticks, without running below zero.
    Advance(20000);
  }
  void TearDown() override {
    Clock_SetManual(false);
    TestScript_Reset();
  }
  // Moves the clock and lets the diagram take over the new time, but takes no samples. The test
  // calls DAQ_SampleTick itself and so decides how much time one call has to catch up. One
  // millisecond is 40 diagram ticks.
  static void Advance(uint32_t ms) {
    Clock_AdvanceMs(ms);
    DIA_UpdateClock(&DISP_Diagram);
  }
  // One definition line as a line being drawn, with its box.
  int Parse(const char* text, const char* variable = "", int x = 10, int y = 20, int w = 200, int h = 100) {
    Intp->ScanPtr = text;
    // Mind the argument order: height comes before width, and y is last. The result tells the kind
    // of line: 1 for the diagram, 2 to 5 for a scale, 6 plus the channel number for a channel and
    // 0 for a rejected line. The address of value is handed over, so a later change to value shows
    // in the next samples without another parse.
    return DIA_ParseDefinition(&DISP_Diagram, DIA_Channels, x, 3, &value, variable, h, w, y);
  }
  // The cursor stands just behind "dia", so the text begins with the member. EF_ASSIGN lets the
  // text write, while 0 reads. The return value is an integer; tests that need the exact number
  // read Intp->ArgRes.Value.
  static int32_t Access(const char* member, uint8_t flags = EF_ASSIGN) {
    Intp->ScanPtr = member;
    return DIA_ScriptAccess(flags);
  }
  static uint16_t Pixel(int x, int y) { return ShownPixel(x, y); }
  // Both corners are included, so 10, 20, 209, 119 covers the whole default box of 200 by 100
  // pixels.
  int CountColour(int x1, int y1, int x2, int y2, uint16_t c) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += ShownPixel(x, y) == c;
    return n;
  }
};

// ---- definition lines ----

TEST_F(Diagram, DefinitionLines) {
  DiagramElement& d = DISP_Diagram;
  struct Case {
    const char* text;
    int w, h, result;
    void (*check)(const DiagramElement&);
  };
  const Case cases[] = {
      {"\\dia2(0,3,0x12,0x20,10ms,tl=0)", 200, 100, 1,
       [](const DiagramElement& e) {
         EXPECT_EQ(e.first_channel, 0);
         EXPECT_EQ(e.last_channel, 3);
         // The one argument 0x12 carries both label font 2 and grid style 2.
         EXPECT_EQ(e.label_font, 2);
         EXPECT_EQ(e.grid_style, 2);
         EXPECT_EQ(e.stacked, 0);
         EXPECT_EQ(e.flags, DIAF_TOUCH);
         EXPECT_FLOAT_EQ(e.time_per_pixel, 0.01f);
         // 10 ms are 400 ticks, which makes 40000 ticks a second. The 2min row below relies on the
         // same rate.
         EXPECT_EQ(e.tpp_ticks, 400);
         EXPECT_EQ(e.x, 10);
         EXPECT_EQ(e.y, 20);
         EXPECT_EQ(e.width, 200);
         EXPECT_EQ(e.height, 100);
       }},
      {"\\dia(2000,10,5,3,0,0,50", 40, 40, 1,
       [](const DiagramElement& e) {
         // This older form gives width and height first. A width of 2000 is cut to the 320 pixels
         // of the display, a last channel of 3 below the first is raised to 5, and the missing
         // closing bracket is accepted.
         EXPECT_EQ(e.width, 320);
         EXPECT_EQ(e.height, 10);
         EXPECT_EQ(e.first_channel, 5);
         EXPECT_EQ(e.last_channel, 5);
         EXPECT_FLOAT_EQ(e.time_per_pixel, 0.5f);
       }},
      {"\\dia2(0,1,4,8,2)", 50, 50, 1,
       [](const DiagramElement& e) {
         // A time without a unit counts in steps of 10 ms, so 2 means 0.02 s. In the same way the
         // 10 used in most lines here means 0.1 s.
         EXPECT_FLOAT_EQ(e.time_per_pixel, 0.02f);
         EXPECT_EQ(e.stacked, 1);
         EXPECT_TRUE(e.running == 0);  // frozen flag: starts stopped
       }},
      {"\\dia2(0,1,0,0,2min,ps=50,bg=back,r(1,30,u=\"A\",-5,5))", 50, 50, 1,
       [](const DiagramElement& e) {
         EXPECT_EQ(e.tpp_ticks, 120 * 40000);
         EXPECT_EQ(e.points, 50);
         EXPECT_STREQ(e.background_canvas, "back");
         EXPECT_EQ(e.scales[DIA_SC_RIGHT].type, 1);
         EXPECT_EQ(e.scales[DIA_SC_RIGHT].size, 30);
         EXPECT_STREQ(e.scales[DIA_SC_RIGHT].unit, "A");
         EXPECT_FLOAT_EQ(e.scales[DIA_SC_RIGHT].view_min, -5.0f);
       }},
      {"\\dia2(0,1,0,0", 50, 50, 0, nullptr},  // a comma missing
      {"\\dia.sc.l(1,40,u=V,0,10)", 0, 0, 2,
       [](const DiagramElement& e) {
         EXPECT_EQ(e.scales[DIA_SC_LEFT].size, 40);
         EXPECT_STREQ(e.scales[DIA_SC_LEFT].unit, "V");
         EXPECT_FLOAT_EQ(e.scales[DIA_SC_LEFT].def_max, 10.0f);
       }},
      {"\\dia.sc.t(1,16)", 0, 0, 5, nullptr},
      {"\\dia.sc.x(1,16)", 0, 0, 0, nullptr},
      {"\\dia.sc.b", 0, 0, 0, nullptr},
      {"\\dia.ch12(1,0,10,0,100)", 0, 0, 0, nullptr},
      {"\\dia.ch2(0x21,0,5ms,0.5,(3.0/2),0.25)", 0, 0, 8,
       [](const DiagramElement&) {
         // Channel lines write to the channel table and not to the diagram record, hence the
         // unused parameter. The bracketed maximum is evaluated as an expression: 3.0/2 gives 1.5.
         const DaqChannel& c = DIA_Channels[2];
         EXPECT_EQ(c.graph_style, 0x21);
         EXPECT_FLOAT_EQ(c.interval, 0.005f);
         EXPECT_FLOAT_EQ(c.minimum, 0.5f);
         EXPECT_FLOAT_EQ(c.maximum, 1.5f);
         EXPECT_FLOAT_EQ(c.idle, 0.25f);
       }},
      {"\\dia.ch11 1,0,10)", 0, 0, 0, nullptr},
      {"\\diagram", 0, 0, 0, nullptr},
      {"\\dib2(0,0,0,0,10)", 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    // A fresh record for each row keeps a field set by one row from satisfying the checks of the
    // next.
    DIA_InitDiagram(&d);
    EXPECT_EQ(Parse(c.text, "", 10, 20, c.w, c.h), c.result) << c.text;
    if (c.check) c.check(d);
  }
}

// The text beside a channel line decides its source. A variable's name brings that variable's DAQ
// channel along, daq[4] names a channel directly, and other text is kept as an expression with DAQ
// channel -1. For a DAQ source, parsing also sets the channel's sampling period, here 0.1 s.
TEST_F(Diagram, ChannelSourcesAndLocks) {
  DefineVariable(3, "SPEED", 3, 10);
  APPL_VarDefs()[3].DAQ_Channel = 6;
  DIA_InitDiagram(&DISP_Diagram);
  EXPECT_EQ(Parse("\\dia.ch0(1,0,10,0,100)", "SPEED"), 6);
  EXPECT_EQ(DIA_Channels[0].variable, 3);
  EXPECT_EQ(DIA_Channels[0].daq_channel, 6);
  EXPECT_FLOAT_EQ(Daq_GetPeriod(6), 0.1f);
  EXPECT_EQ(DIA_Rings[0].active, 1);
  EXPECT_EQ(DIA_Rings[0].value_ref, &value);
  EXPECT_EQ(Parse("\\dia.ch1(1,0,10,0,100)", "daq[4](mic)"), 7);
  EXPECT_EQ(DIA_Channels[1].daq_channel, 4);
  EXPECT_EQ(Parse("\\dia.ch2(1,0,10,0,100)", "a*2"), 8);
  EXPECT_EQ(DIA_Channels[2].daq_channel, -1);
  EXPECT_STREQ(DIA_Channels[2].source, "a*2");
  // a locked channel keeps its range and lock bit unless the editor parses it
  DIA_Channels[2].flags |= 1;
  Parse("\\dia.ch2(1,0,10,20,30)", "a*2");
  EXPECT_FLOAT_EQ(DIA_Channels[2].minimum, 0.0f);
  EXPECT_EQ(DIA_Channels[2].flags & 1, 1);
  // The flag is global, so it goes back to 0 right after the parse it is meant for. Left set, it
  // would let later parses override locks too.
  DIA_EditorFlag = 1;
  Parse("\\dia.ch2(1,0,10,20,30)", "a*2");
  DIA_EditorFlag = 0;
  EXPECT_FLOAT_EQ(DIA_Channels[2].minimum, 20.0f);
  EXPECT_EQ(DIA_Channels[2].flags & 1, 0);
}

// The writer makes one line per call, chosen by its index: the diagram first, then the scales in
// use, then the channels. With one scale and one channel, index 3 finds nothing and returns 0. A
// scale of type 3 is written without its range.
TEST_F(Diagram, WriterEmitsTheScaleForm) {
  DiagramElement d;
  DIA_InitDiagram(&d);
  DiagramScale& l = d.scales[DIA_SC_LEFT];
  l.type = 1, l.size = 40, l.def_min = 0, l.def_max = 10;
  std::strcpy(l.unit, "V");
  EEP_Command line{};
  ASSERT_EQ(DiagramStructToXutDisplayCommands(&d, DIA_Channels, 1, &line), 1);
  EXPECT_STREQ(line.def.displ.fs, "\\dia.sc.l(1,40,u=\"V\",0,10)");
  l.type = 3;
  DiagramStructToXutDisplayCommands(&d, DIA_Channels, 1, &line);
  EXPECT_STREQ(line.def.displ.fs, "\\dia.sc.l(3,40,u=\"V\")");
  EXPECT_EQ(DiagramStructToXutDisplayCommands(&d, DIA_Channels, 3, &line), 0);  // one scale, one channel
}

// A fresh channel draws dots (style 0) and writes back with its initial values.
TEST_F(Diagram, FreshChannelWritesItsInitialValues) {
  // The channel table is global, so values left by an earlier test would otherwise show up in the
  // text.
  DIA_InitChannels();
  DiagramElement d;
  DIA_InitDiagram(&d);
  d.first_channel = d.last_channel = 0;
  EEP_Command line{};
  ASSERT_EQ(DiagramStructToXutDisplayCommands(&d, DIA_Channels, 1, &line), 1);
  EXPECT_STREQ(line.def.displ.fs, "\\dia.ch0(0,0,10,0,100,0)");
}

// Every key written, parsed back into a fresh record and written again.
TEST_F(Diagram, WriteParseWriteKeepsEveryKey) {
  DiagramElement d;
  DIA_InitDiagram(&d);
  d.x = 12, d.y = 8, d.width = 180, d.height = 120;
  d.first_channel = 1, d.last_channel = 3;
  d.label_font = 3, d.stacked = 1, d.grid_style = 5, d.flags = 0xA6;
  d.tpp_ticks = 200, d.time_label_mode = 3, d.points = 64;
  std::strcpy(d.background_canvas, "paper");
  const char* units[4] = {"V", "s", "mA", "min"};
  for (int i = 0; i < 4; ++i) {
    DiagramScale& s = d.scales[i];
    s.type = uint8_t(i == 1 ? 3 : 1);
    // Type 3 at index 1 brings the scale form without a range into the round trip.
    s.size = 20 + i;
    s.def_min = float(-i), s.def_max = float(10 * (i + 1));
    std::strcpy(s.unit, units[i]);
  }
  for (int c = 1; c <= 3; ++c) {
    DaqChannel& ch = DIA_Channels[c];
    // These limits are exact in binary floating point, for example -1.25, -2.5 and -3.75, so they
    // print as short decimals and read back unchanged. Rounding therefore cannot make the two
    // texts differ.
    ch.graph_style = uint8_t(0x10 + c), ch.flags = 0, ch.minimum = -1.25f * c, ch.maximum = 100.5f, ch.idle = 0.125f;
    ch.colour = uint32_t(c + 8);
    std::snprintf(ch.source, sizeof ch.source, "v%d+1", c);
  }
  std::vector<EEP_Command> first;
  for (int k = 0;; ++k) {
    EEP_Command line{};
    if (!DiagramStructToXutDisplayCommands(&d, DIA_Channels, k, &line)) break;
    first.push_back(line);
  }
  // One diagram line, four scales and three channels.
  ASSERT_EQ(first.size(), 8u);
  // A search anchored at position 0 tests for a prefix. The firmware level selects which form the
  // writer uses. In the newer one, 166 is the flags value 0xA6 and 200 ticks appear as 5ms.
  EXPECT_EQ(std::string(first[0].def.displ.fs).rfind(FirmwareSupports(4) ? "\\dia2(1,3,31,166,5ms" : "\\dia(", 0), 0u)
      << first[0].def.displ.fs;
  EXPECT_NE(std::strstr(first[0].def.displ.fs, ",tl=3,ps=64,bg=paper)"), nullptr) << first[0].def.displ.fs;
  EXPECT_STREQ(first[5].def.displ.fs, "\\dia.ch1(17,0,5ms,-1.25,100.5,0.125)");
  EXPECT_STREQ(first[5].def.displ.vn, "v1+1");

  // Channels and diagram start empty, so whatever the second writing shows must have come through
  // the parsed lines.
  DIA_InitChannels();
  DiagramElement back;
  DIA_InitDiagram(&back);
  DIA_EditorFlag = 1;
  for (const EEP_Command& l : first) {
    const EEP_DisplDef& def = l.def.displ;
    Intp->ScanPtr = def.fs;
    EXPECT_GT(DIA_ParseDefinition(&back, DIA_Channels, def.xp, 19, nullptr, def.vn, def.hp, def.wp, def.yp), 0)
        << def.fs;
    // The definition text holds no colour; it travels in the line's fc field, so the test copies
    // it over after a channel line. For a diagram or scale line the index is negative, and channel
    // 0 just gets its own colour back. The index must be read before the next parse changes it.
    DIA_Channels[DIA_LastChannelIndex >= 0 ? DIA_LastChannelIndex : 0].colour =
        DIA_LastChannelIndex >= 0 ? def.fc : DIA_Channels[0].colour;
  }
  DIA_EditorFlag = 0;
  for (size_t k = 0; k < first.size(); ++k) {
    EEP_Command line{};
    ASSERT_EQ(DiagramStructToXutDisplayCommands(&back, DIA_Channels, int(k), &line), 1);
    EXPECT_STREQ(line.def.displ.fs, first[k].def.displ.fs) << k;
    EXPECT_STREQ(line.def.displ.vn, first[k].def.displ.vn) << k;
    EXPECT_EQ(line.def.displ.fc, first[k].def.displ.fc) << k;
  }
  // The newer form carries no position or size in its text. The box comes back through the line's
  // xp, yp, wp and hp.
  EXPECT_EQ(back.x, 12);
  EXPECT_EQ(back.height, 120);
}

// ---- sampling ----

class DiagramSampling : public Diagram {
 protected:
  // The base class must run first, since it resets the display and the clock the parsed lines
  // depend on. At 0.1 s per pixel, the 200 columns span 20 s. The closing tick gives the fast
  // channel its first sample.
  void SetUp() override {
    Diagram::SetUp();
    DIA_InitDiagram(&DISP_Diagram);
    ASSERT_EQ(Parse("\\dia2(0,1,0,0,10)"), 1);
    ASSERT_EQ(Parse("\\dia.ch0(1,0,10,0,100)"), 6);   // every 0.1 s
    ASSERT_EQ(Parse("\\dia.ch1(1,0,60s,0,100)"), 7);  // every minute
    DAQ_SampleTick();
  }
};

// One late call fills the whole gap: 3 s at 0.1 s per sample give 30 copies of the current value,
// and the jump requests a full redraw.
TEST_F(DiagramSampling, ThreeSecondsUnsampledStoreThirtyCopies) {
  const DiagramChannelRing& r = DIA_Rings[0];
  const int before = r.fill_count;
  ASSERT_GT(before, 0);
  value = 7.0;
  Advance(3000);
  DAQ_SampleTick();
  EXPECT_EQ(r.fill_count, before + 30);
  // The write index names the next free slot, so the newest sample lies one before it. Adding the
  // ring size before subtracting keeps the index from going negative at the wrap. Going back 31
  // reaches the last sample from before the gap.
  EXPECT_FLOAT_EQ(r.samples[(r.write_index + DIA_RING_SAMPLES - 1) % DIA_RING_SAMPLES], 7.0f);
  EXPECT_FLOAT_EQ(r.samples[(r.write_index + DIA_RING_SAMPLES - 30) % DIA_RING_SAMPLES], 7.0f);
  EXPECT_FLOAT_EQ(r.samples[(r.write_index + DIA_RING_SAMPLES - 31) % DIA_RING_SAMPLES], 50.0f);
  EXPECT_EQ(DISP_Diagram.redraw_all, 1);
}

TEST_F(DiagramSampling, AClearedSlowRingSamplesAfterTenSeconds) {
  DiagramChannelRing& slow = DIA_Rings[1];
  slow.sample_time = DIA_Clock;  // just sampled
  slow.fill_count = 3;
  Advance(10000);
  DAQ_SampleTick();
  EXPECT_EQ(slow.fill_count, 3);  // a full minute is not over
  // Sets the sample time to now again, so the ten seconds count from the clearing. The 9 s and 1 s
  // steps then bracket the limit, although the channel's own interval is 60 s.
  slow.sample_time = DIA_Clock;
  DIA_ClearPlot(&DISP_Diagram);
  EXPECT_EQ(slow.fill_count, 0);
  Advance(9000);
  DAQ_SampleTick();
  EXPECT_EQ(slow.fill_count, 0);
  Advance(1000);
  DAQ_SampleTick();
  EXPECT_EQ(slow.fill_count, 1);
}

TEST_F(DiagramSampling, RunZeroThenOneRearmsAndClearsReady) {
  DISP_Diagram.ready = 1;
  Access(".run=0");
  EXPECT_EQ(DISP_Diagram.running, 0);
  EXPECT_EQ(DIA_Rings[0].active, 0);
  const int before = DIA_Rings[0].fill_count;
  Advance(1000);
  DAQ_SampleTick();
  EXPECT_EQ(DIA_Rings[0].fill_count, before);  // stopped
  EXPECT_EQ(Access(".run", 0), 0);
  Access(".run(1)");
  EXPECT_EQ(DISP_Diagram.running, 1);
  EXPECT_EQ(DIA_Rings[0].active, 1);
  EXPECT_EQ(DIA_Rings[1].active, 1);
  EXPECT_EQ(DISP_Diagram.ready, 0);
  // Since the cursor stands behind "dia", this is how the long name diagram.run arrives; it
  // reaches the same member.
  EXPECT_EQ(Access("gram.run", 0), 1);
  Access(".ready=1");
  EXPECT_EQ(Access(".ready", 0), 1);
  Access(".nosuch");
  // An unknown member is reported through the type of the interpreter's result, not through the
  // return value.
  EXPECT_EQ(Intp->ArgRes.Type, VT_ERROR);
}

// A minimum set by script locks the channel, so redrawing the page, which reads the definition
// lines again, cannot put back the line's 0. The reset member lifts the lock, and the next page
// update restores 0.
TEST_F(Diagram, ChannelMinimumStaysLockedOverARereadUntilReset) {
  DefinePage(0, "Dia", 320, 240);
  EEP_DisplDef& m = DefineLine(0, 0, 10, 20, "\\dia2(0,3,0,0,10)");
  m.wp = 200, m.hp = 100;
  DefineLine(0, 1, 10, 20, "\\dia.ch3(1,0,10,0,100)", "1+1");
  ASSERT_EQ(DISP_SwitchPage(1, 0), 1);
  EXPECT_FLOAT_EQ(DIA_Channels[3].minimum, 0.0f);
  Access(".ch[3].min=5");
  EXPECT_FLOAT_EQ(DIA_Channels[3].minimum, 5.0f);
  EXPECT_EQ(DIA_Channels[3].flags & 1, 1);
  Intp->ScanPtr = ".ch[3].min";
  DIA_ScriptAccess(0);
  EXPECT_DOUBLE_EQ(Intp->ArgRes.Value, 5.0);
  DISP_DrawDiagramsOfPage();
  UpdatePage();
  EXPECT_FLOAT_EQ(DIA_Channels[3].minimum, 5.0f);
  Access(".ch[3].reset");
  UpdatePage();
  EXPECT_FLOAT_EQ(DIA_Channels[3].minimum, 0.0f);
  Access(".ch[13].min=7");  // outside: nothing changes
  EXPECT_FLOAT_EQ(DIA_Channels[3].minimum, 0.0f);
}

TEST_F(DiagramSampling, ScaleAndPolylineMembers) {
  Access(".sc.l.max=25");
  EXPECT_FLOAT_EQ(DISP_Diagram.scales[DIA_SC_LEFT].view_max, 25.0f);
  Intp->ScanPtr = ".sc.l.max";
  DIA_ScriptAccess(0);
  EXPECT_DOUBLE_EQ(Intp->ArgRes.Value, 25.0);
  // The arguments select array 5 and points up to index 3. The o leaves the outline open, and t=
  // takes a label without quotes.
  Access(".poly[2].draw(5,6,0,3,o,t=peak)");
  const DiagramPolyline& p = DISP_Diagram.polylines[2];
  EXPECT_EQ(p.array_number, 5);
  EXPECT_EQ(p.last_index, 3);
  EXPECT_EQ(p.flags & DIA_PF_OPEN, DIA_PF_OPEN);
  EXPECT_STREQ(p.label, "peak");
  EXPECT_EQ(DISP_Diagram.polylines_enabled, 1);
  Access(".poly.draw(10,11)");  // all lists: rows 10 and 11, the others unused
  EXPECT_EQ(DISP_Diagram.polylines[0].array_number, 10);
  EXPECT_EQ(DISP_Diagram.polylines[1].array_number, 11);
  EXPECT_EQ(DISP_Diagram.polylines[2].array_number, -1);
  Access(".poly[1].width=3");
  EXPECT_EQ(DISP_Diagram.polylines[1].width, 3);
  Access(".poly.clear");
  EXPECT_EQ(DISP_Diagram.polylines[1].array_number, -1);
  EXPECT_EQ(DISP_Diagram.polylines_enabled, 0);
}

// ---- drawing ----

TEST_F(DiagramSampling, AConstantChannelIsDrawnOnItsRow) {
  Advance(15000);
  DAQ_SampleTick();
  // With a colour not shared by the grid or the scales, the counted pixels can only belong to the
  // curve.
  DIA_Channels[0].colour = 2;  // a colour of its own
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  // 50 on 0..100 over rows 20..119: row 119 - trunc(99 / 2)
  const uint16_t c = DISP_ColorCodeToRGB565(2);
  // 15 s at 0.1 s per pixel give about 150 columns, so more than 100 leaves some margin. The two
  // zero counts show that nothing strays above or below row 70.
  EXPECT_GT(CountColour(10, 70, 209, 70, c), 100);
  EXPECT_EQ(CountColour(10, 20, 209, 69, c), 0);
  EXPECT_EQ(CountColour(10, 71, 209, 119, c), 0);
}

TEST_F(Diagram, NothingIsDrawnForWidthOneOrASingleXYChannel) {
  // Keeps a copy of the 16-bit frame, two bytes per pixel, so that even one changed pixel would be
  // noticed.
  std::vector<uint8_t> before(frames.a, frames.a + 320 * 240 * 2);
  DIA_InitDiagram(&DISP_Diagram);
  ASSERT_EQ(Parse("\\dia2(0,0,0,0,10)", "", 10, 20, 1, 100), 1);
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  EXPECT_EQ(std::memcmp(before.data(), frames.a, before.size()), 0);

  DIA_InitDiagram(&DISP_Diagram);
  ASSERT_EQ(Parse("\\dia2(0,0,0,1,10)"), 1);  // XY with one channel
  ASSERT_EQ(Parse("\\dia.ch0(1,0,10,0,100)"), 6);
  DIA_Channels[0].colour = 2;
  DAQ_SampleTick();
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  EXPECT_EQ(CountColour(10, 20, 209, 119, DISP_ColorCodeToRGB565(2)), 0);
}

TEST_F(Diagram, ScaleUnitsTakeSiAndTimePrefixes) {
  struct Case {
    int scale;
    const char* unit;
    float min, max;
    const char* shown;
    float shownMax;
  };
  // The prefix is not always the one that brings the number closest to 1: 0.0015 V is shown as
  // 1500 uV and 1.5 V as 1500 mV, while 5000 V keeps its unit. Times step through minutes, hours
  // and days instead, so 7200 s become 120 min.
  const Case cases[] = {
      {DIA_SC_LEFT, "V", 0.0005f, 0.0015f, "uV", 1500.0f}, {DIA_SC_LEFT, "V", 0.0f, 1.5f, "mV", 1500.0f},
      {DIA_SC_LEFT, "V", 0.0f, 5000.0f, "V", 5000.0f},     {DIA_SC_LEFT, "Hz", 0.0f, 3e6f, "kHz", 3000.0f},
      {DIA_SC_BOTTOM, "s", 0.0f, 7200.0f, "min", 120.0f},  {DIA_SC_BOTTOM, "s", 0.0f, 36000.0f, "h", 10.0f},
      {DIA_SC_BOTTOM, "s", 0.0f, 500.0f, "s", 500.0f},     {DIA_SC_BOTTOM, "s", 0.0f, 1e6f, "days", 1e6f / 86400},
  };
  for (const Case& c : cases) {
    DIA_InitDiagram(&DISP_Diagram);
    ASSERT_EQ(Parse("\\dia2(0,0,3,0,10)"), 1);
    DiagramScale& s = DISP_Diagram.scales[c.scale];
    s.type = DIA_SCALE_VISIBLE;
    s.size = c.scale == DIA_SC_LEFT ? 60 : 20;
    std::strcpy(s.unit, c.unit);
    s.view_min = c.min, s.view_max = c.max;
    DIA_Draw(&DISP_Diagram, DIA_Channels);
    EXPECT_STREQ(s.display_unit, c.shown) << c.max;
    // The tolerance grows with the value, since the conversion is done in floating point.
    EXPECT_NEAR(s.display_max, c.shownMax, c.shownMax * 1e-5) << c.max;
  }
  // the labelled scale leaves text in its area
  EXPECT_GT(CountColour(10, 100, 209, 119, DISP_ColorCodeToRGB565(7)), 20);
}

// ---- touch ----

class DiagramTouch : public Diagram {
 protected:
  void SetUp() override {
    Diagram::SetUp();
    DIA_InitDiagram(&DISP_Diagram);
    ASSERT_EQ(Parse("\\dia2(0,0,0,0x20,10,l(1,40,u=V,0,100),b(1,20,0,100))"), 1);
    ASSERT_EQ(Parse("\\dia.ch0(1,0,10,0,100)"), 6);
    DIA_Draw(&DISP_Diagram, DIA_Channels);
  }
  // Tests open a touch with 272, move it with 304 and end it with 288.
  static int Pen(int message, int x, int y) { return DIA_HandleTouch(&DISP_Diagram, message, x, y); }
  static void Tap(int x, int y) {
    Pen(272, x, y);
    Pen(288, x, y);
    // This counter runs in steps of 10 ms, unlike the 40 ticks per millisecond of the diagram
    // clock. It is moved directly, so the diagram's own time stands still between taps.
    TIM_UptimeTicks += 10;  // 100 ms later
  }
};

TEST_F(DiagramTouch, ADoubleTapAndADragAcrossTheTimeScaleZoomsByFive) {
  const DiagramScale& b = DISP_Diagram.scales[DIA_SC_BOTTOM];
  // The left scale takes the first 40 columns of the box, so the time scale starts at 10 + 40.
  ASSERT_EQ(b.rect.x1, 50);
  const int width = b.rect.x2 - b.rect.x1, y = (b.rect.y1 + b.rect.y2) / 2;
  Tap(60, y);
  Pen(272, 60, y);  // the second tap: zoom mode
  Pen(304, 60 + width, y);
  EXPECT_FLOAT_EQ(DISP_Diagram.h_zoom, 5.0f);
  Pen(304, 60 + 3 * width, y);  // at most 10 per drag
  EXPECT_FLOAT_EQ(DISP_Diagram.h_zoom, 10.0f);
  Pen(304, 60 - 3 * width, y);  // leftwards at least 0.01
  EXPECT_FLOAT_EQ(DISP_Diagram.h_zoom, 0.01f);
  Pen(288, 60, y);
  EXPECT_EQ(DISP_Diagram.view_modified, 1);
}

TEST_F(DiagramTouch, PanningAScaleAndATripleTapRestoreTheView) {
  DiagramScale& l = DISP_Diagram.scales[DIA_SC_LEFT];
  const int x = (l.rect.x1 + l.rect.x2) / 2, height = l.rect.y2 - l.rect.y1;
  Pen(272, x, l.rect.y2 - 10);
  Pen(304, x, l.rect.y2 - 10 - height / 2);  // half the height up: the range moves down by half
  Pen(288, x, 0);
  // Half the height is half of the range 0..100, so the view becomes -50..50. The tolerance
  // absorbs whole-pixel steps: with about 80 rows, one row is more than 1 unit. The channel drawn
  // against the scale moves along with it.
  EXPECT_NEAR(l.view_min, -50.0f, 1.0f);
  EXPECT_NEAR(DIA_Channels[0].maximum, 50.0f, 1.5f);
  EXPECT_EQ(DISP_Diagram.view_modified, 1);
  // A pause of one second keeps the drag that just ended from counting as the first of the three
  // taps.
  TIM_UptimeTicks += 100;
  Tap(x, 60);
  Tap(x, 60);
  Tap(x, 60);
  EXPECT_EQ(DISP_Diagram.view_modified, 0);
  EXPECT_FLOAT_EQ(DISP_Diagram.h_zoom, 1.0f);
  // the lines are read again and bring back the defined ranges
  Parse("\\dia2(0,0,0,0x20,10,l(1,40,u=V,0,100),b(1,20,0,100))");
  Parse("\\dia.ch0(1,0,10,0,100)");
  EXPECT_FLOAT_EQ(l.view_min, 0.0f);
  EXPECT_FLOAT_EQ(DIA_Channels[0].maximum, 100.0f);
  // a scale without height is not dragged (no division by zero)
  l.rect.y2 = l.rect.y1 + 2;
  Pen(272, x, l.rect.y1 + 1);
  // The height shrinks to zero while the touch is still held, so the following move meets a scale
  // it cannot divide by.
  l.rect.y2 = l.rect.y1;
  Pen(304, x, 5);
  EXPECT_FLOAT_EQ(l.view_min, 0.0f);
  DISP_Diagram.flags = 0;
  EXPECT_EQ(Pen(272, x, 100), 0);  // no touch option
  EXPECT_EQ(DISP_DiagramTouchOption(0), 0);
}

TEST_F(DiagramTouch, TheScriptHandlerGetsTheEventAndItsQuantities) {
  const std::string source =
      "var\nint ev, area;\nfloat h;\ndouble v;\nendvar\n"
      "func OnDiagramTouchEvent(int e, int a, float x, double y)\nev := e\narea := a\nh := x\nv := y\n"
      "return 1\nendfunc\n";
  TestScript_Reset();
  ScriptContext* ctx = Script_HostContext();
  ASSERT_EQ(TestScript_Compile(source), 0) << ctx->errorText;
  DISP_Diagram.flags |= DIAF_SCRIPT_TOUCH;
  const DiagramScale& l = DISP_Diagram.scales[DIA_SC_LEFT];
  // A quarter of the way up the left scale. Integer division may round the row, so the expected
  // percentage is worked out from y below and not taken as 25.
  const int y = l.rect.y2 - (l.rect.y2 - l.rect.y1) / 4;
  EXPECT_EQ(Pen(272, 20, y), 1);
  auto global = [&](const char* name) {
    ScriptVariable* v = Script_FindVariable(ctx, 0, name);
    // No expected value is -1, so a variable that is missing from the script fails the comparison.
    return v ? Script_ValueToDouble(&v->value) : -1.0;
  };
  // The handler gets 528 for the message 272 sent above, 256 more.
  EXPECT_EQ(global("ev"), 528.0);
  EXPECT_EQ(global("area"), 0.0);
  const double percent = (l.rect.y2 - y) * 100.0 / (l.rect.y2 - l.rect.y1);
  EXPECT_NEAR(global("h"), percent, 1e-4);  // percent of the height
  EXPECT_NEAR(global("v"), percent, 1e-4);  // the scale's value there (0..100)
  EXPECT_EQ(DISP_Diagram.touch.held_area, -1);  // the built-in handling was skipped
}

}  // namespace

namespace {
// A sweep draws only the columns its new samples reach; the picture is the one
// a full drawing makes.
TEST_F(Diagram, ASweepDrawsItsNewColumnsAsAFullDrawingWould) {
  DIA_InitDiagram(&DISP_Diagram);
  ASSERT_EQ(Parse("\\dia2(0,1,0x18,0x10,20,l(1,40,0,100),b(1,20,0,50))", "", 5, 5, 300, 200), 1);
  ASSERT_EQ(Parse("\\dia.ch0(1,0,20,0,100)"), 6);
  ASSERT_EQ(Parse("\\dia.ch1(0x12,0,20,-100,100)"), 7);
  // One step is 200 ms, exactly one sample and one column. The plot has 300 - 40 = 260 columns or
  // 52 s, so the 400 steps below, 80 s, run well past its width before the comparison starts.
  auto step = [&](int i) {
    value = 50 + 40 * std::sin(i / 7.0);
    Advance(200);
    DAQ_SampleTick();
  };
  for (int i = 0; i < 400; ++i) step(i);
  DISP_Diagram.redraw_all = 1;
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  int partial = 0;
  for (int i = 400; i < 430; ++i) {
    step(i);
    ASSERT_TRUE(DIA_NeedsRedraw(&DISP_Diagram));
    // If a full redraw were pending here, the test would end up comparing two full drawings and
    // prove nothing about the partial one.
    ASSERT_FALSE(DISP_Diagram.redraw_all);
    DIA_Draw(&DISP_Diagram, DIA_Channels);
    // Counts the steps after which one drawing was enough to catch up.
    partial += !DIA_NeedsRedraw(&DISP_Diagram);
  }
  EXPECT_EQ(partial, 30);
  std::vector<uint16_t> swept(320 * 240);
  std::memcpy(swept.data(), frames.a, swept.size() * 2);
  DISP_Diagram.redraw_all = 1;
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  int differ = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) differ += swept[size_t(y * 320 + x)] != ShownPixel(x, y);
  EXPECT_EQ(differ, 0);
}
}  // namespace

namespace {
// Copies the bits unchanged, because the DAQ ring takes its samples as 32-bit words. A cast would
// convert the number instead, turning 1.0 into 1.
uint32_t FloatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// A channel fed by a DAQ ring takes every new sample once, and plot_daq loads a
// whole plot width from the ring.
TEST_F(Diagram, DaqChannelsAreReadOnceAndPlottedFromTheRing) {
  DIA_InitDiagram(&DISP_Diagram);
  ASSERT_EQ(Parse("\\dia2(0,0,0,0,1)"), 1);
  ASSERT_EQ(Parse("\\dia.ch0(1,0,1,0,1000)", "daq[2]"), 6);
  ASSERT_EQ(Daq_GetPeriodTicks(2), 400);  // the diagram's interval
  uint64_t now = 0;
  TIM_GetTicks64(&now);
  int next = 1;
  // Stores consecutive numbers 400 ticks apart, the last one stamped with end. The counter runs on
  // between calls: the first call stores 1 to 100, the second 101 to 105, so a lost or repeated
  // sample breaks the sequence.
  auto put = [&](int count, uint64_t end) {
    for (int i = 0; i < count; ++i, ++next)
      Daq_PutSample(2, FloatBits(float(next)), 1, uint32_t(end - uint64_t(count - 1 - i) * 400));
  };
  put(100, now - 4000);
  DAQ_SampleTick();
  const DiagramChannelRing& r = DIA_Rings[0];
  EXPECT_GE(r.fill_count, 99);
  auto newest = [&](int back) { return r.samples[(r.write_index + DIA_RING_SAMPLES - 1 - back) % DIA_RING_SAMPLES]; };
  EXPECT_FLOAT_EQ(newest(0), 100.0f);
  Advance(50);
  // The 50 ms just passed are 2000 ticks, room for five samples, and the new stamps continue
  // directly from the previous end.
  put(5, now - 4000 + 5 * 400);
  DAQ_SampleTick();
  for (int back = 0; back < 20; ++back) EXPECT_FLOAT_EQ(newest(back), float(105 - back)) << back;
  Advance(20);
  DAQ_SampleTick();
  EXPECT_FLOAT_EQ(newest(0), 105.0f);  // nothing new, nothing repeated

  Access(".plot_daq");
  EXPECT_EQ(DISP_Diagram.flags & DIAF_FROZEN, DIAF_FROZEN);
  EXPECT_EQ(r.active, 0);
  EXPECT_GE(r.fill_count, 100);
  // The loaded plot starts at index 0, so its newest sample is at the fill count minus one and not
  // before the write index.
  EXPECT_FLOAT_EQ(r.samples[r.fill_count - 1], 105.0f);
}

TEST_F(Diagram, ScriptArrayChannelsLoadTheArray) {
  const std::string source = "var\nfloat arr[8];\nendvar\n";
  TestScript_Reset();
  ScriptContext* ctx = Script_HostContext();
  ASSERT_EQ(TestScript_Compile(source), 0);
  ScriptVariable* arr = Script_FindVariable(ctx, 0, "arr");
  ASSERT_NE(arr, nullptr);
  auto* h = Script_Ptr<ScriptArrayHeader>(arr->value.value);
  // The elements follow directly behind the array's header.
  float* data = reinterpret_cast<float*>(h + 1);
  for (int i = 0; i < 8; ++i) data[i] = float(i * i);
  // The header's length limits what is loaded: 6 of the 8 elements. Its sample time becomes the
  // ring's interval.
  h->len[0] = 6;
  h->tSample = 0.5f;
  DIA_InitDiagram(&DISP_Diagram);
  ASSERT_EQ(Parse("\\dia2(1,1,0,0,10)"), 1);
  ASSERT_EQ(Parse("\\dia.ch1(1,0,10,0,100)", "script.arr"), 7);
  EXPECT_EQ(DIA_Channels[1].script_variable, arr);
  DAQ_SampleTick();
  const DiagramChannelRing& r = DIA_Rings[1];
  EXPECT_EQ(r.fill_count, 6);
  EXPECT_EQ(r.reload_request, 0);
  EXPECT_FLOAT_EQ(r.samples[5], 25.0f);
  EXPECT_FLOAT_EQ(r.interval, 0.5f);
  EXPECT_EQ(r.sample_time, 0u);  // no time stamp: drawn by index
  data[0] = 99.0f;
  // The argument is a bit mask of channels; bit 1 reloads channel 1 and picks up the changed first
  // element.
  DIA_LoadArrayChannels(1u << 1);
  EXPECT_FLOAT_EQ(r.samples[0], 99.0f);
}

TEST_F(Diagram, SkipNameAndCommaAndThePreviewRelease) {
  const char* p = "scale7 , next";
  DIA_SkipNameAndComma(&p);
  EXPECT_STREQ(p, "next");
  static int released = 0;
  static int preview = 0;
  DIA_PagePreview = &preview;
  // A lambda without captures can be stored in a plain function pointer, which is why both
  // counters above are static. The second call finds no preview left, so the release runs once.
  DIA_PagePreviewRelease = [](void* v) { released += v == &preview; };
  DIA_FreePagePreview();
  DIA_FreePagePreview();
  EXPECT_EQ(released, 1);
  DIA_PagePreviewRelease = nullptr;
}
}  // namespace


namespace {
TEST_F(Diagram, RingReadsByTimeCountBackFromTheWriteIndex) {
  DiagramChannelRing r{};
  r.interval = 0.1f;  // 4000 ticks
  for (int i = 0; i < 5; ++i) r.samples[i] = float(i);
  r.write_index = 5, r.fill_count = 5, r.sample_time = 100000;
  float v = -1;
  // One interval back from the newest sample, index 4, is index 3. The oldest lies four intervals
  // back, so the 20000 ticks tried below, five intervals, reach past it.
  ASSERT_TRUE(DIA_RingValueAtTime(r, 100000 - 4000, &v));
  EXPECT_FLOAT_EQ(v, 3.0f);
  EXPECT_FALSE(DIA_RingValueAtTime(r, 100001, &v));         // after the newest sample
  EXPECT_FALSE(DIA_RingValueAtTime(r, 100000 - 20000, &v));  // before the oldest
  r.fill_count = 0;  // cleared; one new sample behind the kept write index
  r.samples[5] = 42.0f;
  r.write_index = 6, r.fill_count = 1, r.sample_time = 104000;
  ASSERT_TRUE(DIA_RingValueAtTime(r, 104000, &v));
  EXPECT_FLOAT_EQ(v, 42.0f);
  // 0.00001 s are 0.4 ticks.
  r.interval = 0.00001f;  // below one tick: no value, no division by zero
  EXPECT_FALSE(DIA_RingValueAtTime(r, 104000, &v));
}

TEST_F(DiagramSampling, TheInterpreterReachesTheDiagram) {
  const char* t = "dia.run + dia.ready";
  // The diagram is running and not ready, so the sum is 1 + 0.
  EXPECT_DOUBLE_EQ(Eval_NumberAtPtr(&t), 1.0);
  Intp->ScanPtr = "dia.clear";
  Interp_ExecCommandLine(0);
  EXPECT_EQ(DIA_Rings[0].fill_count, 0);
}

TEST_F(DiagramSampling, FollowingTheNewestSampleKeepsTheViewOnTheData) {
  for (int i = 0; i < 30; ++i) {  // 30 s of samples: more than the 20 s the plot spans
    Advance(1000);
    DAQ_SampleTick();
  }
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  DISP_Diagram.view_time = DIA_Clock + 400000;  // 10 s ahead of the data
  DIA_FollowNewestSample(&DISP_Diagram);
  EXPECT_EQ(DISP_Diagram.view_time, DIA_Rings[0].sample_time);
}

TEST_F(Diagram, XYCurvesPolylinesAndEditorTestCurves) {
  DIA_InitDiagram(&DISP_Diagram);
  ASSERT_EQ(Parse("\\dia2(0,1,0,0x09,10)"), 1);  // XY, frozen: samples by index
  ASSERT_EQ(Parse("\\dia.ch0(1,0,10,0,100)"), 6);
  ASSERT_EQ(Parse("\\dia.ch1(0,0,10,0,100)"), 7);
  DIA_Channels[1].colour = 2;
  for (int i = 0; i < 2; ++i) {
    // A frozen diagram takes no samples, so the rings are filled by hand. A single sample cannot
    // form a line, which is why channel 1 uses the dot style 0.
    DIA_Rings[i].samples[0] = 50.0f;
    DIA_Rings[i].fill_count = 1, DIA_Rings[i].write_index = 1;
  }
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  // x 50 of 0..100 over columns 10..209, y 50 over rows 20..119
  EXPECT_EQ(ShownPixel(10 + 199 / 2, 119 - 99 / 2), DISP_ColorCodeToRGB565(2));

  // a closed triangle of the interpreter's array row 0, in pixels of the curve area
  DIA_InitDiagram(&DISP_Diagram);
  ASSERT_EQ(Parse("\\dia2(0,0,0,0,10)"), 1);
  ASSERT_EQ(Array_Dimension(Array_InterpArray(), 1, 3, 2), 1);
  const float points[3][2] = {{10, 10}, {60, 10}, {10, 60}};
  // Indices go in reverse order of the dimensions: coordinate k first, then point j, then row 0.
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 2; ++k) Array_ElementAccess(Array_InterpArray(), 1, const_cast<float*>(&points[j][k]), k, j, 0);
  // A range of 0..99 over 100 rows makes one unit one pixel, so the triangle's coordinates can be
  // checked directly.
  DIA_Channels[0].minimum = 0, DIA_Channels[0].maximum = 99;
  Access(".poly[0].draw(0,0,0,2)");
  Access(".poly[0].color=2");
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  const uint16_t c = DISP_ColorCodeToRGB565(2);
  EXPECT_EQ(ShownPixel(10 + 35, 119 - 10), c);  // on the bottom edge of the triangle
  // This edge runs from the last point back to the first, so it is there only if the outline was
  // closed.
  EXPECT_EQ(ShownPixel(10 + 10, 119 - 35), c);  // on the left edge

  // the editor shows test curves for channels without data
  DIA_InitChannels();
  DIA_InitDiagram(&DISP_Diagram);
  DIA_EditorFlag = 1;
  ASSERT_EQ(Parse("\\dia2(0,0,0,0,10)"), 1);
  ASSERT_EQ(Parse("\\dia.ch0(1,0,10,0,100)"), 6);
  DIA_Channels[0].colour = 2;
  DIA_Draw(&DISP_Diagram, DIA_Channels);
  DIA_EditorFlag = 0;
  // No sample was taken, so these pixels come from the test curve, which must cover most of the
  // 200 columns.
  EXPECT_GT(CountColour(10, 20, 209, 119, c), 150);
}
}  // namespace
