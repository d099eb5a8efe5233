/*
 * Plays and records 8-bit mono WAV files behind a small window with four buttons, a progress bar
 * and a level bar. A button command opens a file, and the window's 100 ms timer then moves at most
 * one block per tick between the file and the audio rings. In GuiAudioRecorder the two "file open"
 * flags follow the file, while playing and capturing follow the sound; playing outlasts the file
 * until the ring has drained. A recording's header first carries the planned length, and WAV_Close
 * writes the real one, so a recording has to end through WAV_Close.
 */
#include "devices/audio_recorder.h"

#include <cstring>

#include "devices/audio.h"
#include "devices/wav_file.h"
#include "display/lcd/gfx_canvas.h"
#include "base/common_path.h"
#include "base/common_text.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "platform/regular_file.h"

GuiAudioRecorder AudioRecorder;

namespace {

constexpr int32_t kDefaultSeconds = 120;
constexpr int32_t kRecordRate = 11025;
// About 93 ms at 11025 Hz, close to one timer period, so the level shown covers roughly the sound
// since the last tick.
constexpr int32_t kLevelSamples = 1024;

// Both buffers are shared by all recorders; their contents matter only within one step call.
uint8_t g_playBuffer[AUDIOREC_BUFFER];
uint8_t g_recordBuffer[AUDIOREC_BUFFER];

// ---- pictures (IconImage format 1, 8 bits per pixel, index 0 transparent) --

constexpr int kImageHead = 10;
struct Image16 {
  uint8_t bytes[kImageHead + 16 * 16];
};
struct MarkerImage {
  uint8_t bytes[kImageHead + 8 * 12];
};

// Each size is one byte followed by a zero byte, so a picture may be at most 255 pixels wide or
// high.
void ImageHead(uint8_t* p, int width, int height) {
  const uint8_t head[kImageHead] = {1, 8, uint8_t(width), 0, uint8_t(height), 0, 1, 0, 0, 0};
  std::memcpy(p, head, kImageHead);
}

// Shapes of the four button pictures, each with an outline and a fill colour.
enum Shape { kRewind, kPlay, kRecord, kStop };
// Tests each pixel against the shape. The outline wins over the fill, and pixels outside stay 0,
// which is transparent.
Image16 MakePicture(Shape shape, uint8_t outline, uint8_t fill) {
  Image16 img{};
  ImageHead(img.bytes, 16, 16);
  uint8_t* px = img.bytes + kImageHead;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Rows 7 and 8 give 0, rows 0 and 15 give 7, so the triangles come out symmetrical about the
      // middle.
      int dy = y < 8 ? 7 - y : y - 8;  // distance from the middle rows
      bool in = false, edge = false;
      switch (shape) {
        // The triangle loses two columns per row away from the middle. In row 2 dy is 5, so x runs
        // from 3 to 7, with 3, 6 and 7 as outline.
        case kPlay: in = x >= 3 && x - 3 <= 2 * (7 - dy) && dy <= 6; edge = in && (x == 3 || x - 3 >= 2 * (7 - dy) - 1 || dy == 6); break;
        case kRewind: {
          // Columns 0..7 keep their number and columns 8..15 become 1..8, so one test draws both
          // triangles.
          int xx = x < 8 ? x : x - 7;  // two triangles pointing left
          in = dy <= 6 && xx >= 1 + dy && xx <= 8;
          edge = in && (xx == 1 + dy || xx == 8 || dy == 6);
          break;
        }
        case kRecord: {
          // Coordinates are doubled so that the centre, 7.5, becomes the whole number 15. The
          // limits 13 and 10 are therefore radii of 6.5 and 5 pixels.
          int d = (2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15);
          in = d <= 13 * 13;
          edge = in && d > 10 * 10;
          break;
        }
        case kStop: in = y >= 2 && y <= 13 && ((x >= 3 && x <= 6) || (x >= 9 && x <= 12)); edge = in && (y == 2 || y == 13 || x == 3 || x == 6 || x == 9 || x == 12); break;
      }
      px[y * 16 + x] = edge ? outline : in ? fill : 0;
    }
  return img;
}

MarkerImage MakeMarker() {
  static const uint8_t kRows[4][8] = {{0, 0, 228, 228, 228, 228, 0, 0},
                                      {0, 228, 255, 255, 255, 255, 228, 0},
                                      {228, 255, 164, 164, 164, 164, 255, 228},
                                      {228, 255, 164, 192, 192, 164, 255, 228}};
  MarkerImage img{};
  ImageHead(img.bytes, 8, 12);
  for (int y = 0; y < 12; ++y) {
    // Mirrors four stored rows into twelve: 0, 1, 2, then row 3 six times, then 2, 1, 0.
    int row = y < 6 ? (y < 3 ? y : 3) : (11 - y < 3 ? 11 - y : 3);
    std::memcpy(img.bytes + kImageHead + y * 8, kRows[row], 8);
  }
  return img;
}

// The class icon: a disc on a bar, the four corners transparent.
Image16 MakeClassIcon() {
  // The background is recoloured before the corners are cleared; the other way round, the loop
  // would fill the corners again.
  Image16 img = MakePicture(kRecord, 173, 7);
  uint8_t* px = img.bytes + kImageHead;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (px[y * 16 + x] == 0) px[y * 16 + x] = 164;
  px[0] = px[15] = px[15 * 16] = px[15 * 16 + 15] = 0;
  return img;
}

// The order is that of the buttons: AudioRec_Layout gives picture i to the button with id
// AUDIOREC_REW + i.
const Image16 kPictures[4] = {MakePicture(kRewind, 173, 164), MakePicture(kPlay, 56, 248),
                              MakePicture(kRecord, 7, 173), MakePicture(kStop, 173, 164)};
const MarkerImage kMarker = MakeMarker();
const Image16 kClassIcon = MakeClassIcon();

const GuiWindowClass kRecorderClass = {44, 0, AudioRec_WndProc, 0, sizeof(GuiAudioRecorder), kClassIcon.bytes,
                                       0xC61A, 0, 8, 0, "AudioRecorder"};

// ---- files ----------------------------------------------------------------

bool FileOpen(const GuiAudioRecorder* rec) { return rec->pcFile || rec->volumeFile.open; }

// Has the shape of the callback WAV_ReadHeader wants. The PC file takes precedence over the volume
// file, as in WriteOpenFile.
int32_t ReadOpenFile(void* context, void* buffer, int32_t n) {
  auto* rec = static_cast<GuiAudioRecorder*>(context);
  if (rec->pcFile) return int32_t(std::fread(buffer, 1, size_t(n), rec->pcFile));
  return FILE_Read(&rec->volumeFile, buffer, n);
}

// n bytes at the position (-1: where the file stands); the count written.
int32_t WriteOpenFile(GuiAudioRecorder* rec, const void* bytes, int32_t n, int32_t position) {
  if (rec->pcFile) {
    if (position >= 0 && std::fseek(rec->pcFile, position, SEEK_SET) != 0) return 0;
    return int32_t(std::fwrite(bytes, 1, size_t(n), rec->pcFile));
  }
  if (!rec->volumeFile.open) return 0;
  // The seek counts only if it lands exactly on the position; otherwise a header could overwrite
  // samples.
  if (position >= 0 && FILE_Seek(&rec->volumeFile, position, 0) != position) return 0;
  const int32_t written = FILE_Write(&rec->volumeFile, bytes, n);
  // Error codes become 0, so callers need only compare the result with the count they asked for.
  return written > 0 ? written : 0;
}

// Leaves the recorder's two "file open" flags alone; the caller has to clear them where they were
// set.
void CloseFiles(GuiAudioRecorder* rec) {
  if (rec->pcFile) std::fclose(rec->pcFile);
  rec->pcFile = nullptr;
  if (rec->volumeFile.open) FILE_Close(&rec->volumeFile);
}

void Show(GuiAudioRecorder* rec) {
  if (rec->self) GUI_ShowWindow(rec->self, 5);
}

void StopCapture(GuiAudioRecorder* rec) {
  AUDIO_DisableInputCapture();
  rec->capturing = 0;
}

// Copying the name makes the next PLAY command play the recording just made.
void EndRecording(GuiAudioRecorder* rec) {
  StopCapture(rec);
  WAV_Close(rec);
  StrCopyBounded(rec->playName, rec->recordName, sizeof rec->playName);
}

void Focus(GuiAudioRecorder* rec, int index) {
  if (rec->buttons[index].self) GUI_SetFocus(rec->buttons[index].self);
}

// "mm:ss" of tenths of a second; returns the x after the text.
int DrawTime(GfxCanvas* c, int x, int y, uint32_t colour, int32_t tenths) {
  char text[16];
  // Fractions are cut off: 754 tenths are 75 seconds, drawn as 01:15.
  int32_t seconds = tenths / 10;
  std::snprintf(text, sizeof text, "%02d:%02d", int(seconds / 60), int(seconds % 60));
  text[5] = 0;
  return GFX_DrawText(c, x, y, colour, GFX_NO_COLOR, text, -1);
}

}  // namespace

// ---- names ----------------------------------------------------------------

void WAV_MakeFileName(const char* name, char* out, int32_t size) {
  char taken[AUDIOREC_NAME_MAX + 1];
  StrCopyBounded(taken, name ? name : "", sizeof taken);
  char full[AUDIOREC_NAME_MAX + 1];
  if (!std::strchr(taken, '/') && !std::strchr(taken, '\\')) {
    char part[29];
    StrCopyBounded(part, taken, sizeof part);
    std::snprintf(full, sizeof full, "audio_flash/%s", part);
  } else {
    StrCopyBounded(full, taken, sizeof full);
  }
  // Cuts at the first dot and at 36 characters at most, so with ".wav" added a name has at most
  // 40. The prefix "audio_flash/" takes 12 of the 36.
  size_t cut = std::strcspn(full, ".");
  if (cut > 36) cut = 36;
  full[cut] = 0;
  std::snprintf(out, size_t(size), "%s.wav", full);
}

// ---- playback -------------------------------------------------------------

int32_t WAV_Play(GuiAudioRecorder* rec, const char* name, int32_t flags) {
  if (!rec) return 0;
  // Done before the fields below are reset, because closing a recording still needs its format and
  // sample count for the header.
  if (rec->playbackFileOpen || rec->recordingFileOpen) WAV_Close(rec);
  rec->dataSamples = rec->samplesSent = rec->duration = 0;
  char fileName[AUDIOREC_NAME_MAX + 8];
  WAV_MakeFileName(name, fileName, sizeof fileName);
  StrCopyBounded(rec->playName, fileName, sizeof rec->playName);
  char pcPath[256];
  // The PC folder is tried first, and only for a path that JoinConfinedPath accepts; the simulated
  // volume comes second.
  if (JoinConfinedPath(pcPath, sizeof pcPath, ToolDirs.Executable, rec->playName))
    rec->pcFile = OpenRegularFileStream(pcPath);
  else
    StrCopyBounded(pcPath, rec->playName, sizeof pcPath);
  if (!rec->pcFile && FILE_Open(&rec->volumeFile, rec->playName, 0) != 0) FILE_Close(&rec->volumeFile);
  if (!FileOpen(rec)) {
    LogPrintf(MSG_LEVEL_ERROR, "Audio Recorder: Can't open \"%s\" !", pcPath);
    if (flags & WAV_SHOW) Show(rec);
    return 0;
  }
  WavFormat format{};
  const int32_t header = WAV_ReadHeader(ReadOpenFile, rec, &format);
  if (header == WAV_WALK_FAILED) {
    CloseFiles(rec);
    rec->playbackFileOpen = 0;
    LogPrintf(MSG_LEVEL_ERROR, "Audio Recorder: Can't open \"%s\" !", pcPath);
    if (flags & WAV_SHOW) Show(rec);
    return 0;
  }
  // Format and length are stored even for a file that cannot play. The result is then still 1, so
  // callers have to look at playbackFileOpen.
  if (header == WAV_AT_DATA) {
    rec->bitsPerSample = format.bits;
    rec->channels = format.channels;
    rec->sampleRate = format.rate;
    if (format.frameBytes) rec->dataSamples = format.dataBytes / format.frameBytes;
    // One byte per frame means 8-bit mono, the form AUDIO_OutRingWrite8 takes. The lower rate
    // limit also keeps the divisor below from being 0.
    if (format.frameBytes == 1 && format.rate >= 5512 && format.rate <= 22100) {
      rec->playbackFileOpen = 1;
      // Length in tenths of a second: 33075 samples at 11025 Hz give 33075 / 1102 = 30.
      rec->duration = rec->dataSamples / (format.rate / 10);
      AUDIO_SetSampleRate(format.rate);
    }
  }
  // A file that cannot play is not kept open.
  if (!rec->playbackFileOpen) CloseFiles(rec);
  if (flags & WAV_SHOW) Show(rec);
  // Sends the first block at once instead of waiting for a tick. If playing is already set, the
  // timer goes on with the new file.
  if ((flags & WAV_START) && !rec->playing && rec->playbackFileOpen) WAV_PlayStep(rec);
  return 1;
}

int32_t WAV_PlayStep(GuiAudioRecorder* rec) {
  if (!rec) return 0;
  // Set before the checks, so that when the ring is too full the timer keeps trying.
  rec->playing = 1;
  // Waiting for room for a whole buffer means the block read below fits, whatever its size.
  if (!rec->playbackFileOpen || AUDIO_OutRingFree() < AUDIOREC_BUFFER) return 0;
  // Only the data chunk plays, not a chunk that follows it.
  int32_t want = rec->dataSamples - rec->samplesSent;
  if (want > AUDIOREC_BUFFER) want = AUDIOREC_BUFFER;
  int32_t n = want > 0 ? ReadOpenFile(rec, g_playBuffer, want) : 0;
  int32_t moved = 0;
  if (n > 0 && AUDIO_OutRingWrite8(g_playBuffer, n)) {
    rec->samplesSent += n;
    moved = 1;
  }
  // A short block marks the end of the data. When the length is an exact multiple of the buffer,
  // one more call finds nothing wanted and closes the file. The flag playing stays set for
  // AudioRec_TimerStep to clear.
  if (n < AUDIOREC_BUFFER) {
    CloseFiles(rec);
    rec->playbackFileOpen = 0;
  }
  return moved;
}

// ---- recording ------------------------------------------------------------

int32_t WAV_Record(GuiAudioRecorder* rec, const char* name, int32_t flags) {
  if (!rec) return 0;
  if (rec->playbackFileOpen || rec->recordingFileOpen) WAV_Close(rec);
  rec->capturing = 0;
  AUDIO_SetSampleRate(kRecordRate);
  rec->sampleRate = kRecordRate;
  rec->bitsPerSample = 8;
  rec->channels = 1;
  // The default of 120 seconds gives a duration of 1200 tenths and 1323000 samples, the length the
  // first header announces.
  const int32_t seconds = rec->maxSeconds > 0 ? rec->maxSeconds : kDefaultSeconds;
  rec->duration = seconds * 10;
  rec->dataSamples = seconds * kRecordRate;
  rec->samplesWritten = 0;
  char fileName[AUDIOREC_NAME_MAX + 8];
  WAV_MakeFileName(name, fileName, sizeof fileName);
  StrCopyBounded(rec->recordName, fileName, sizeof rec->recordName);
  auto create = [rec] {
    if (FILE_Create(&rec->volumeFile, rec->recordName, 0) == 0) return true;
    FILE_Close(&rec->volumeFile);
    return false;
  };
  bool created = create();
  if (!created && (flags & WAV_RAMDISK_FALLBACK)) {
    // A path on a volume type below VOL_RAMDISK moves to the RAM disk under a fixed name. One that
    // cannot be classified is tried once more unchanged, and other types are not retried.
    const int32_t type = FILE_ClassifyPath(rec->recordName, nullptr);
    if (type >= 0 && type < VOL_RAMDISK) {
      StrCopyBounded(rec->recordName, "ramdisk/temp.wav", sizeof rec->recordName);
      created = create();
    } else if (type < 0) {
      created = create();
    }
  }
  int32_t result = 0;
  if (created) {
    StrCopyBounded(rec->playName, rec->recordName, sizeof rec->playName);
    // The header has to be in the file before capture starts, since WAV_RecordStep appends
    // wherever the file stands.
    if (!WAV_WriteHeader(rec)) {
      CloseFiles(rec);
    } else {
      rec->recordingFileOpen = 1;
      AUDIO_SetSampleRate(kRecordRate);
      if (flags & WAV_START) {
        AUDIO_EnableInputCapture();
        rec->capturing = 1;
      }
      result = 1;
    }
  }
  if (flags & WAV_SHOW) Show(rec);
  return result;
}

// Writes at position 0 and leaves the file just behind the header, so it fits only before the
// first sample or right before closing.
int32_t WAV_WriteHeader(GuiAudioRecorder* rec) {
  if (!rec || !FileOpen(rec)) return 0;
  uint8_t header[WAV_HEADER_SIZE];
  WAV_BuildHeader(header, rec->channels, rec->sampleRate, rec->bitsPerSample, rec->dataSamples);
  return WriteOpenFile(rec, header, WAV_HEADER_SIZE, 0) == WAV_HEADER_SIZE ? 1 : 0;
}

int32_t WAV_RecordStep(GuiAudioRecorder* rec) {
  if (!rec || !rec->recordingFileOpen) return 0;
  int32_t waiting = AUDIO_InRingCount();
  if (waiting < 1024) return 0;
  // Whole 512-sample blocks, never more than the buffer holds.
  int32_t n = waiting & 0x7E00;
  if (n > AUDIOREC_BUFFER) n = AUDIOREC_BUFFER;
  n = AUDIO_InRingRead8(g_recordBuffer, n);
  const int32_t written = n > 0 ? WriteOpenFile(rec, g_recordBuffer, n, -1) : 0;
  // A short write, as on a full volume, ends the recording; what did get written still counts.
  bool end = written < n || written <= 0;
  if (written > 0) {
    rec->samplesWritten += written;
    // The limit is tested after the write, so a recording can pass its planned length by up to one
    // block, and reaching it exactly does not end it.
    if (rec->samplesWritten > rec->dataSamples) {
      rec->dataSamples = rec->samplesWritten;
      end = true;
    }
  }
  if (end) EndRecording(rec);
  return written > 0 ? 1 : 0;
}

void WAV_Close(GuiAudioRecorder* rec) {
  if (!rec) return;
  if (rec->recordingFileOpen) {
    // Replaces the planned length by the count written, so that the header matches the file.
    rec->dataSamples = rec->samplesWritten;
    WAV_WriteHeader(rec);
  }
  CloseFiles(rec);
  rec->playbackFileOpen = rec->recordingFileOpen = 0;
}

// ---- window ---------------------------------------------------------------

GuiWindow* AudioRec_Create(GuiAudioRecorder* rec, int32_t x, int32_t y, int32_t userWord, GuiWindow* parent,
                           int32_t height, int32_t width) {
  if (!rec) return nullptr;
  // Must come before the memset, which would lose open files. It reads the old fields, so rec has
  // to be zeroed or already set up, not raw memory.
  CloseFiles(rec);
  std::memset(static_cast<void*>(rec), 0, sizeof *rec);
  FILE_InitHandle(&rec->volumeFile);
  rec->userWord = userWord;
  rec->bitsPerSample = 8;
  rec->channels = 1;
  rec->sampleRate = kRecordRate;
  rec->maxSeconds = kDefaultSeconds;
  StrCopyBounded(rec->recordName, "record01.wav", sizeof rec->recordName);
  GUI_RegisterClass(&kRecorderClass);
  const int32_t sw = GUI_GetClientWidth(nullptr), sh = GUI_GetClientHeight(nullptr);
  // If either size is missing, both are chosen anew. On a 320 x 240 screen that gives 290 x 120,
  // limited to 290 x 100 below; negative x and y then become 20 and 120.
  if (width <= 0 || height <= 0) {
    width = sw > sh ? sw - 30 : sw - 8;
    height = sw > sh ? sh / 2 : sh / 3;
  }
  width = width < 100 ? 100 : width > 390 ? 390 : width;
  height = height < 64 ? 64 : height > 100 ? 100 : height;
  if (x < 0) x = sw - width - 10;
  if (y < 0) y = sh - height - 20;
  x = x < 0 ? 0 : x > sw - 1 ? sw - 1 : x;
  y = y < 0 ? 0 : y > sh - 1 ? sh - 1 : y;
  rec->self = GUI_CreateWindow(&rec->window, "AudioRecorder", "Audio Recorder", 0x00880000, rec, x, y, width, height,
                               parent, 0);
  return rec->self;
}

GuiWindow* AudioRec_Window() { return &AudioRecorder.window; }

const char* AudioRec_GetText(const GuiAudioRecorder* rec) {
  if (!rec) return "";
  return rec->capturing || rec->recordingFileOpen ? rec->recordName : rec->playName;
}

int32_t AudioRec_GetElapsed(const GuiAudioRecorder* rec) {
  if (!rec) return 0;
  int32_t samples;
  if (rec->capturing) {
    // Samples still waiting in the ring count as recorded, so the time does not lag behind the
    // file writes.
    samples = rec->samplesWritten + AUDIO_InRingCount();
  } else {
    const int32_t pending = AUDIO_OutPending();
    // Only what has left the output side counts as played. With 22050 samples sent and 5512
    // pending at 11025 Hz, 16538 / 1102 = 15 tenths.
    samples = rec->samplesSent - (pending > 0 ? pending : 0);
  }
  if (samples < 0) samples = 0;
  if (rec->sampleRate > 10) samples /= rec->sampleRate / 10;
  return samples > rec->duration ? rec->duration : samples;
}

void AudioRec_TimerStep(GuiAudioRecorder* rec) {
  rec->level = AUDIO_RingPeak(rec->playing, kLevelSamples);
  if (rec->playbackFileOpen && rec->playing) {
    WAV_PlayStep(rec);
  } else if (rec->recordingFileOpen && rec->capturing) {
    WAV_RecordStep(rec);
  }
  // Comes after the step, which may just have closed the file. Stopping only once nothing is
  // pending lets the last block be heard.
  if (!rec->playbackFileOpen && rec->playing && AUDIO_OutPending() <= 0) {
    AUDIO_OutRingStop();
    rec->playing = 0;
  }
}

void AudioRec_Layout(GuiWindow* window) {
  auto* rec = static_cast<GuiAudioRecorder*>(GUI_GetWindowData(window));
  if (!rec) return;
  const int32_t cw = GUI_GetClientWidth(window), ch = GUI_GetClientHeight(window);
  // Five gaps of 8 pixels and some slack take the 50. A client width of 290 gives 59-pixel buttons
  // at x = 8, 75, 142 and 209.
  const int32_t bw = (cw - 1 - 50) / 4;
  const int32_t bh = ch - 1 > 64 ? ch - 1 - 42 : 22;
  const bool large = bh > 40 && bw >= 84;
  static const char* const kTexts[4] = {"REW", "PLAY", "REC", "STOP"};
  for (int i = 0; i < 4; ++i) {
    GuiWindow* b = GUI_CreateButton(&rec->buttons[i], kTexts[i], AUDIOREC_REW + i, kPictures[i].bytes, 0x50000080,
                                    window, 8 + i * (bw + 8), ch - 1 - bh - 2, bw, bh);
    if (b && large) GUI_SetFont(b, 12, 0);
  }
  GUI_SetTimer(window, 100);
}

void AudioRec_Paint(GuiWindow* window) {
  auto* rec = static_cast<GuiAudioRecorder*>(GUI_GetWindowData(window));
  GfxCanvas* c = nullptr;
  if (!rec || !GUI_BeginPaint(window, &c) || !c) return;
  const int W = GUI_GetClientWidth(window), H = GUI_GetClientHeight(window);
  uint32_t T = 0, B = 0;
  GUI_GetWindowColors(window, &T, &B);
  const int32_t elapsed = AudioRec_GetElapsed(rec);
  GFX_FillRect(c, 20, 3, W - 18, 21, B);
  GFX_DrawRect(c, 20, 3, W - 18, 21, T);
  GFX_SetFont(c, 11, 0);
  const int x = DrawTime(c, 24, 5, T, elapsed) + 8;
  GFX_SetFont(c, 8, 0);
  char name[AUDIOREC_NAME_MAX + 1];
  StrCopyBounded(name, AudioRec_GetText(rec), sizeof name);
  // Clips a long name so that it cannot run into the total time drawn at W - 62.
  GFX_SetClip(c, 0, 0, W - 73, H - 1);
  GFX_DrawText(c, x, 5, T, GFX_NO_COLOR, name, -1);
  GFX_ResetClip(c);
  DrawTime(c, W - 62, 5, T, rec->duration);
  // Progress bar with its marker.
  GFX_FillRect(c, 10, 24, W - 18, 30, B);
  GFX_DrawRect(c, 12, 28, W - 26, 31, T);
  // With W = 290 and half the duration elapsed, the marker stands at 10 + 252 / 2 = 136. The
  // product is 64-bit so that long recordings do not overflow, and without a duration the marker
  // stays at the left.
  int marker = rec->duration > 0 ? int(10 + int64_t(W - 38) * elapsed / rec->duration) : 10;
  marker = marker < 10 ? 10 : marker > W - 26 ? W - 26 : marker;
  GFX_DrawImage(c, marker, 24, 8, 12, kMarker.bytes);
  // Level bar: blue through green to red.
  int m = rec->level / 128;
  m = m < 0 ? 0 : m > 255 ? 255 : m;
  const int h = m * (H - 6) / 256;
  GFX_FillRect(c, W - 12, 3, W - 2, H - 2, B);
  // For example, m = 64 gives (0, 128, 127), m = 160 gives (64, 255, 0) and m = 224 gives (192,
  // 127, 0).
  const uint32_t colour = m <= 128 ? GFX_RGBToColor(0, 2 * m, 255 - 2 * m)
                                   : GFX_RGBToColor(2 * m - 256, m <= 192 ? 255 : 1023 - 4 * m, 0);
  if (h > 0) GFX_FillRect(c, W - 12, H - 2 - h, W - 2, H - 2, colour);
  GFX_DrawRect(c, W - 12, 3, W - 2, H - 2, T);
  GUI_EndPaint(window, c);
}

void AudioRec_Command(GuiAudioRecorder* rec, int32_t id) {
  switch (id) {
    case AUDIOREC_PLAY:
      // Only capture stops here; WAV_Play then closes a recording still open, which completes its
      // header before the file is opened for reading.
      StopCapture(rec);
      WAV_Play(rec, rec->playName, WAV_START);
      if (rec->playbackFileOpen) Focus(rec, 3);
      break;
    case AUDIOREC_REC:
      AUDIO_OutRingStop();
      rec->playing = 0;
      if (WAV_Record(rec, rec->recordName, WAV_START | WAV_RAMDISK_FALLBACK)) Focus(rec, 3);
      break;
    case AUDIOREC_STOP:
      StopCapture(rec);
      AUDIO_OutRingStop();
      rec->playing = 0;
      AUDIO_OutRingReset();
      // Has to be asked before WAV_Close clears the flag. After a recording the focus goes to
      // PLAY, ready to hear it.
      if (rec->recordingFileOpen) Focus(rec, 1);
      WAV_Close(rec);
      break;
    default: break;
  }
}

int32_t AudioRec_WndProc(GuiWindow* window, uint32_t message, GuiParam param1, GuiParam param2) {
  auto* rec = static_cast<GuiAudioRecorder*>(GUI_GetWindowData(window));
  if (!rec) return GUI_NOT_HANDLED;
  switch (message) {
    case GUI_WM_CREATE: AudioRec_Layout(window); return 0;
    case GUI_WM_DESTROY:
      StopCapture(rec);
      AUDIO_OutRingStop();
      rec->playing = 0;
      GUI_KillTimer(window);
      return 0;
    case GUI_WM_PAINT: AudioRec_Paint(window); return 0;
    // Closing only hides the window. The timer keeps running, so playback or recording goes on,
    // and WAV_SHOW can bring the window back.
    case GUI_WM_CLOSE: GUI_ShowWindow(window, 0); return 0;
    case GUI_WM_CTLCOLOR: {
      auto* canvas = reinterpret_cast<GfxCanvas*>(param1);
      auto* control = reinterpret_cast<GuiWindow*>(param2);
      const int32_t id = control ? GUI_GetWindowId(control) : 0;
      // The comma expression sets the text colour and returns 0, meaning handled. PLAY is coloured
      // while playing, REC while capturing.
      if (canvas && id == AUDIOREC_PLAY && rec->playing) return canvas->fg = 0x7FEF, 0;
      if (canvas && id == AUDIOREC_REC && rec->capturing) return canvas->fg = 0xFBEF, 0;
      return GUI_NOT_HANDLED;
    }
    case GUI_WM_COMMAND:
      // A value above 16 bits is not a plain button id, and passing it on would cut it down to a
      // wrong one.
      if (uint64_t(param1) > 0xFFFF) return GUI_NOT_HANDLED;
      AudioRec_Command(rec, int32_t(param1));
      return 0;
    case GUI_WM_TIMER: AudioRec_TimerStep(rec); return 0;
    default: return GUI_NOT_HANDLED;
  }
}

void AudioRec_ResetModule() {
  // Files are closed before the wipe, which would lose their handles; the volume handle is then
  // set up again, as in AudioRec_Create.
  CloseFiles(&AudioRecorder);
  std::memset(static_cast<void*>(&AudioRecorder), 0, sizeof AudioRecorder);
  FILE_InitHandle(&AudioRecorder.volumeFile);
}
