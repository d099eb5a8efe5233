// WAV playback and recording of the audio recorder, checked with files that
// Python's wave module and sox write and read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>

#include "log_lines.h"
#include "python_lines.h"
#include "audio_fixture.h"
#include "devices/audio.h"
#include "devices/audio_recorder.h"
#include "devices/file_system.h"
#include "devices/flash_drive.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"

namespace {

// Gives each test the shared AudioRecorder, limited to 120 s at 11025 Hz, and a private folder
// whose subfolders stand for the volumes. Tests put samples into the input ring themselves or let
// the sound threads do it, then call the timer step, which moves them to the file.
class RecorderTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    MsgLog_ResetModule();
    MsgQueue_Enable(true);
    AudioRec_ResetModule();
    rec_ = &AudioRecorder;
    rec_->maxSeconds = 120;
    rec_->sampleRate = 11025;
    StrCopyBounded(ToolDirs.Executable, folder_.c_str(), sizeof ToolDirs.Executable);
    saved_ = ToolDirs;
    StrCopyBounded(ToolDirs.Executable, folder_.c_str(), sizeof ToolDirs.Executable);
    mkdir((folder_ + "/audio_flash").c_str(), 0755);  // PC files beside the tool
    mkdir((folder_ + "/audio").c_str(), 0755);        // the audio volume
    mkdir((folder_ + "/card").c_str(), 0755);         // the memory card
    StrCopyBounded(ToolDirs.AudioFiles, (folder_ + "/audio").c_str(), sizeof ToolDirs.AudioFiles);
    StrCopyBounded(ToolDirs.SimulatedMC, (folder_ + "/card").c_str(), sizeof ToolDirs.SimulatedMC);
    // The card counts as present; with 0, recording to memory_card fails.
    APPL_CardState = 1;
    FLASH_ResetModule();
    FLASH_Init(1);
    // The echo prints a line only when the script succeeds, so an empty result means that the
    // fixture files were not made.
    ASSERT_FALSE(Tool(("fixtures " + folder_ + "/audio_flash && echo ok").c_str()).empty());
    // Messages from the set-up are dropped here, because the playback test counts the log lines
    // exactly.
    DrainLog();
  }
  void TearDown() override {
    // The modules are reset before AudioTest::TearDown deletes the folder that holds their files.
    AudioRec_ResetModule();
    ToolDirs = saved_;
    // A test may have taken the card out, and this global outlives it.
    APPL_CardState = 1;
    FLASH_ResetModule();
    AudioTest::TearDown();
  }
  static std::vector<std::string> Tool(const std::string& args) {
    return PythonScriptLines("tests/devices/wav_tool.py", args.c_str());
  }
  // Reading stops at the first word that is not a number, so a line of plain text gives an empty
  // vector.
  static std::vector<long> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<long> v;
    for (long x; in >> x;) v.push_back(x);
    return v;
  }
  // The input ring as 100 ms of a running input thread would fill it.
  static void Capture(int32_t n, int16_t value = 1000) {
    std::vector<int16_t> s(size_t(n), value);
    // The ring accepts samples only while capture is on, so a recording has to be started before
    // this call.
    AUDIO_InRingPut(s.data(), n);
  }
  GuiAudioRecorder* rec_ = nullptr;
  ToolDirectories saved_{};
};

TEST_F(RecorderTest, FileNames) {
  // A name without a volume goes to audio_flash, and everything from the first dot on is replaced
  // by ".wav". Both long names are cut so that the whole result has 40 characters: 12 for
  // "audio_flash/", 24 of the name and 4 for the extension, or 8, 28 and 4 on the RAM disk.
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"test", "audio_flash/test.wav"},
               {"ramdisk/x", "ramdisk/x.wav"},
               {"song.mp3", "audio_flash/song.wav"},
               {"a.b.c", "audio_flash/a.wav"},
               {"memory_card\\take.raw", "memory_card\\take.wav"},
               {"abcdefghijklmnopqrstuvwxyz0123456789", "audio_flash/abcdefghijklmnopqrstuvwx.wav"},
               {"ramdisk/abcdefghijklmnopqrstuvwxyz0123456789", "ramdisk/abcdefghijklmnopqrstuvwxyz01.wav"}};
  for (const auto& c : cases) {
    char out[64];
    WAV_MakeFileName(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST_F(RecorderTest, PlaybackOfFixtures) {
  // A file can open (result 1) and still not be playable; that case logs nothing and leaves the
  // output rate alone. The rate 76561 is 65536 + 11025: read in 16 bits it would pass for 11025
  // and play. The file at 22100 Hz plays at the highest output rate, 22050.
  struct {
    const char* file;
    int32_t result, playable, rate, samples;
    bool message;
  } cases[] = {
      {"mono8_11025", 1, 1, 11025, 3000, false}, {"mono8_5512", 1, 1, 5512, 3000, false},
      {"mono8_22100", 1, 1, 22050, 3000, false}, {"mono8_5511", 1, 0, 11025, 3000, false},
      {"mono8_76561", 1, 0, 11025, 3000, false}, {"mono16", 1, 0, 11025, 2205, false},
      {"stereo8", 1, 0, 11025, 2205, false},     {"list", 1, 1, 11025, 2000, false},
      {"nodata", 0, 0, 11025, 0, true},          {"missing", 0, 0, 11025, 0, true},
  };
  for (const auto& c : cases) {
    // An earlier case may have changed the rate, and a file that is not playable has to show the
    // rate unchanged.
    AUDIO_SetSampleRate(11025);
    AUDIO_OutRingStop();
    EXPECT_EQ(WAV_Play(rec_, c.file, 0), c.result) << c.file;
    EXPECT_EQ(rec_->playbackFileOpen, c.playable) << c.file;
    EXPECT_EQ(AUDIO_OutputRate(), c.rate) << c.file << ": the rate is read in all 32 bits";
    if (c.result) {
      EXPECT_EQ(rec_->dataSamples, c.samples) << c.file;
    }
    auto log = DrainLog();
    if (c.message) {
      ASSERT_EQ(log.size(), 1u) << c.file;
      EXPECT_EQ(log[0], "Audio Recorder: Can't open \"" + folder_ + "/audio_flash/" + c.file + ".wav\" !");
    } else {
      EXPECT_TRUE(log.empty()) << c.file << ": " << (log.empty() ? "" : log[0]);
    }
    // PLAY: only a playable file fills the ring.
    AudioRec_Command(rec_, AUDIOREC_PLAY);
    EXPECT_EQ(AUDIO_OutPending(), c.playable ? c.samples : 0) << c.file;
    DrainLog();
    WAV_Close(rec_);
    // No output thread drains the ring in this test, so the flag is cleared by hand before the
    // next case.
    rec_->playing = 0;
  }
  // With 1 as the last argument the ring is filled at once, without the PLAY command.
  EXPECT_EQ(WAV_Play(rec_, "trailing", 1), 1);
  EXPECT_EQ(AUDIO_OutPending(), 1000) << "the chunk after the data does not play";
}

TEST_F(RecorderTest, PlayedSamplesAreTheBytesTimes256Minus32768) {
  const std::string out = TempPath("played.wav");
  AUDIO_SetBackend(AUDIO_WavFileBackend(out.c_str(), nullptr));
  ASSERT_TRUE(AUDIO_W32_StartThreads());
  ASSERT_EQ(WAV_Play(rec_, "sox8", WAV_START), 1);
  // Durations count tenths of a second and are rounded: 55120 / 11025 is 4.9995, which cutting
  // would turn into 4.
  EXPECT_EQ(rec_->duration, 5) << "5512 samples at 11025 Hz: 0.5 s";
  // The output thread follows the manual clock, so 2 s leave ample room for half a second of
  // sound. The wait after it is in real time, for the thread to catch up.
  Clock_AdvanceMs(2000);
  ASSERT_TRUE(WaitFor([] { return AUDIO_OutPending() == 0; }));
  // The recorder notices the empty ring in its timer step, so playing is checked after one.
  AudioRec_TimerStep(rec_);
  EXPECT_EQ(rec_->playing, 0) << "drained";
  EXPECT_EQ(AudioRec_GetElapsed(rec_), 5);
  // The output thread writes played.wav, so it has to end before the script reads the file.
  AUDIO_W32_StopThreads();
  auto source = Tool("samples " + folder_ + "/audio_flash/sox8.wav 100");
  auto played = Tool("samples " + out + " 100");
  ASSERT_EQ(source.size(), 1u);
  ASSERT_EQ(played.size(), 1u);
  auto bytes = Numbers(source[0]), samples = Numbers(played[0]);
  ASSERT_EQ(bytes.size(), 100u);
  ASSERT_EQ(samples.size(), 100u);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(samples[i], bytes[i] * 256 - 32768) << i;
}

TEST_F(RecorderTest, RecordingASoxSineOnTheTestClock) {
  const std::string sine = TempPath("sine.wav");
  // Three seconds of sine outlast the two seconds that the clock advances, so the capture file
  // does not run out.
  ASSERT_EQ(std::system(("sox -n -r 11025 -b 16 -c 1 '" + sine + "' synth 3 sine 1000").c_str()), 0);
  AUDIO_SetBackend(AUDIO_WavFileBackend(nullptr, sine.c_str()));
  ASSERT_TRUE(AUDIO_W32_StartThreads());
  ASSERT_EQ(WAV_Record(rec_, "memory_card/rec", WAV_START), 1);
  EXPECT_EQ(AudioRec_GetElapsed(rec_), 0) << "00:00";
  EXPECT_EQ(rec_->duration, 1200) << "02:00";
  EXPECT_STREQ(AudioRec_GetText(rec_), "memory_card/rec.wav");
  // 22050 / 4096 is 5.4, and the unfinished sixth block does not reach the ring.
  Clock_AdvanceMs(2000);  // 22050 samples: five whole blocks of the input thread
  ASSERT_TRUE(WaitFor([] { return AUDIO_InRingCount() >= 5 * AUDIO_BLOCK_SAMPLES; }));
  // With the input thread ended the ring stays at 20480 samples, so the two steps below take
  // exactly 16384 and 4096.
  AUDIO_W32_StopThreads();
  AudioRec_TimerStep(rec_);
  EXPECT_EQ(rec_->samplesWritten, 16384) << "one buffer per step";
  AudioRec_TimerStep(rec_);
  EXPECT_EQ(rec_->samplesWritten, 5 * AUDIO_BLOCK_SAMPLES);
  // STOP closes the file; the length in its header is checked after that.
  AudioRec_Command(rec_, AUDIOREC_STOP);
  EXPECT_EQ(rec_->recordingFileOpen, 0);
  const std::string file = folder_ + "/card/rec.wav";
  auto info = Tool("info " + file);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0], "1 1 11025 20480") << "wave: mono, 8 bits, 11025 Hz, the samples written";
  // A second reader checks the same header: soxi prints channels, bits, rate and samples, one per
  // line.
  FILE* soxi = popen(("for o in c b r s; do soxi -$o '" + file + "'; done").c_str(), "r");
  ASSERT_NE(soxi, nullptr);
  char buf[256] = {};
  std::string all;
  while (std::fgets(buf, sizeof buf, soxi)) all += buf;
  EXPECT_EQ(pclose(soxi), 0);
  EXPECT_EQ(all, "1\n8\n11025\n20480\n");
  auto peak = Tool("peak " + file);
  ASSERT_EQ(peak.size(), 1u);
  // The peak has to lie within 5 Hz of the tone that sox made; lost or repeated blocks would
  // disturb it.
  EXPECT_NEAR(double(Numbers(peak[0])[0]), 1000, 5) << "the recorded sine";
}

TEST_F(RecorderTest, RecordingEndsAfterItsMaximumWithTheRealLength) {
  ASSERT_EQ(WAV_Record(rec_, "memory_card/long", WAV_START), 1);
  int steps = 0;
  // The maximum takes about 1200 steps of 100 ms, so the bound of 2000 only keeps a recording that
  // does not end from hanging the test.
  while (rec_->recordingFileOpen && steps < 2000) {
    Capture(1103);  // 100 ms at 11025 Hz
    AudioRec_TimerStep(rec_);
    ++steps;
  }
  EXPECT_EQ(rec_->recordingFileOpen, 0) << "ended by itself";
  EXPECT_EQ(rec_->capturing, 0);
  const int32_t limit = 120 * 11025;
  EXPECT_GT(rec_->samplesWritten, limit);
  // The length grows by whole steps, so it may pass 1323000, but by no more than 1536 samples,
  // about 0.14 s.
  EXPECT_LE(rec_->samplesWritten, limit + 1536);
  EXPECT_STREQ(rec_->playName, "memory_card/long.wav") << "ready to play";
  auto info = Tool("info " + folder_ + "/card/long.wav");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0], "1 1 11025 " + std::to_string(rec_->samplesWritten));
}

TEST_F(RecorderTest, ARecordingStepStaysInsideItsBuffer) {
  ASSERT_EQ(WAV_Record(rec_, "memory_card/stall", WAV_START), 1);
  // As many samples as the ring can hold, as after a long pause between timer steps.
  Capture(32767);
  EXPECT_EQ(AUDIO_InRingCount(), 32767);
  EXPECT_EQ(WAV_RecordStep(rec_), 1);
  EXPECT_EQ(rec_->samplesWritten, 16384) << "32256 waiting, 16384 taken";
  EXPECT_EQ(WAV_RecordStep(rec_), 1);
  EXPECT_EQ(rec_->samplesWritten, 16384 + 15872);
  // 32767 - 32256 leaves 511 samples, too few for another step.
  EXPECT_EQ(WAV_RecordStep(rec_), 0) << "fewer than 1024 wait";
  Capture(5000);
  // STOP keeps what was written and drops what still waits.
  AudioRec_Command(rec_, AUDIOREC_STOP);
  auto info = Tool("info " + folder_ + "/card/stall.wav");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0], "1 1 11025 32256");
}

TEST_F(RecorderTest, RecordFallsBackToTheRamDisk) {
  StrCopyBounded(rec_->recordName, "record01.wav", sizeof rec_->recordName);
  // The name has no volume and so belongs to the audio volume, whose folder now does not exist.
  // Opening fails and the recording moves to the RAM disk, with both names changed so that PLAY
  // finds it.
  StrCopyBounded(ToolDirs.AudioFiles, (folder_ + "/missing").c_str(), sizeof ToolDirs.AudioFiles);
  AudioRec_Command(rec_, AUDIOREC_REC);
  EXPECT_EQ(rec_->recordingFileOpen, 1);
  EXPECT_STREQ(rec_->recordName, "ramdisk/temp.wav");
  EXPECT_STREQ(rec_->playName, "ramdisk/temp.wav");
  Capture(2048);
  AudioRec_TimerStep(rec_);
  AudioRec_Command(rec_, AUDIOREC_STOP);
  FileHandle f;
  FILE_InitHandle(&f);
  ASSERT_EQ(FILE_Open(&f, "ramdisk/temp.wav", 0), 0) << "on the RAM disk";
  // A 44-byte header and one byte for each 8-bit sample.
  EXPECT_EQ(FILE_GetLength(&f), 44 + 2048);
  FILE_Close(&f);
  EXPECT_EQ(WAV_Play(rec_, "ramdisk/temp.wav", 0), 1);
  EXPECT_EQ(rec_->dataSamples, 2048) << "the header gives the real length";
  WAV_Close(rec_);
  APPL_CardState = 0;
  // The fallback flag does not help a name on the memory card: the recording fails and the name
  // stays.
  EXPECT_EQ(WAV_Record(rec_, "memory_card/x", WAV_START | WAV_RAMDISK_FALLBACK), 0) << "no card";
  EXPECT_STREQ(rec_->recordName, "memory_card/x.wav") << "not replaced";
  ::unlink("/tmp/xut-outside.wav");
  EXPECT_EQ(WAV_Record(rec_, "/tmp/xut-outside", WAV_START | WAV_RAMDISK_FALLBACK), 1);
  EXPECT_STREQ(rec_->recordName, "ramdisk/temp.wav") << "a WAV name without a volume is the audio volume's";
  struct stat st{};
  EXPECT_NE(stat("/tmp/xut-outside.wav", &st), 0) << "nothing outside the volumes";
  WAV_Close(rec_);
  // The audio folder is still missing, so without the fallback flag the open simply fails.
  EXPECT_EQ(WAV_Record(rec_, "audio_flash/y", WAV_START), 0) << "no fallback without flag 4";
  EXPECT_EQ(rec_->recordingFileOpen, 0);
  EXPECT_STREQ(rec_->recordName, "audio_flash/y.wav");
}

}  // namespace
