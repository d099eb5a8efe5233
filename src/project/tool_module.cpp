/*
 * Resets and tears down the tool's shared state, and converts numbers to and from text. The two
 * parsers lend the interpreter's scan cursor to the caller's text and put it back afterwards, so
 * Intp must be set up before they are called. The formatters return pointers into static buffers:
 * zoom and CAN id texts last until the next call of the same function, value texts until their
 * ring has gone round.
 */
#include "project/tool_module.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "devices/storage.h"
#include "display/disp_page.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "project/script_control.h"
#include "transfer/xut_prot.h"
#include "model/appl_loop_state.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "script/cli_script_context.h"
#include "script/script_file.h"
#include "transfer/firmware.h"
#include "transfer/transfer.h"

namespace {

constexpr int kValueTexts = 8;
constexpr int kValueTextLen = 44;

// One rotation of value-text buffers.
struct TextRing {
  char text[kValueTexts][kValueTextLen];
  int next;
  // Hands out the buffers in turn, so a caller can hold eight results at once, for instance as
  // arguments of one print call. The ninth call overwrites the first.
  char* Take() {
    char* t = text[next];
    next = (next + 1) % kValueTexts;
    return t;
  }
};
TextRing g_intTexts;
TextRing g_floatTexts;

bool LooksLikeFloatText(const char* t) {
  return std::strchr(t, '.') || std::strchr(t, 'e') || std::strstr(t, "inf") || std::strstr(t, "nan");
}
}  // namespace

void ToolModule_Init() {
  SimulatorLock_Create();
  ToolAppFileName[0] = 0;
  ToolAppFileBeforeExec[0] = 0;
  PendingTestCommand[0] = 0;
  PendingReaction[0] = 0;
  ClearEventBreakpoint();
  EventBreakpoint.page = -1;
  // Global events run with page -1, so it is the index of -1 that keeps the cleared breakpoint
  // from matching any event.
  EventBreakpoint.index = -1;
  DISP_PageUpdateDone = 0;
  // The transfer's two state words: its protocol state and its pending question.
  XutTransfer.state = 0;
  XutTransfer.warningState = 0;
  StrCopyBounded(LastFirmwareFileName, "*.bi2", sizeof LastFirmwareFileName);
  STOR_ResetUserFontSlots();
}

void ToolModule_Exit() {
  SimulatorLock_Destroy();
  ScriptFile_CloseAll();
  STOR_FreeAllFontSlots();
}

int32_t ParseIntOrDefault(const char* text, int32_t defaultValue) {
  if (!text) return defaultValue;
  const char* saved = Intp->ScanPtr;
  Intp->ScanPtr = text;
  int32_t v = Scan_ParseInteger(uint8_t(0));
  // A cursor that has not moved means no number was read, and the default applies. Text left over
  // after a number is not checked.
  bool consumed = Intp->ScanPtr != text;
  Intp->ScanPtr = saved;
  return consumed ? v : defaultValue;
}

double ParseFloatOrDefault(const char* text, double defaultValue) {
  if (!text) return defaultValue;
  const char* saved = Intp->ScanPtr;
  Intp->ScanPtr = text;
  double v = Scan_ParseFloat();
  bool consumed = Intp->ScanPtr != text;
  Intp->ScanPtr = saved;
  return consumed ? v : defaultValue;
}

const char* ZoomToText(int zoom) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char text[32];
  // Zoom counts in sixteenths, so 16 is a factor of 1; 32 gives "2" and 24 gives "1.50".
  if (zoom <= 0) zoom = 16;
  if (zoom % 16 == 0) std::snprintf(text, sizeof text, "%d", (zoom + 8) / 16);
  else std::snprintf(text, sizeof text, "%.2f", double(float(zoom) / 16.0f));
  return text;
}

int TextToZoom(const char* text) {
  float z = float(ParseFloatOrDefault(text, 1.0)) * 16.0f;
  // The negated test also catches a NaN, which a plain z <= 0 would let through to the integer
  // conversion.
  if (!(z > 0.0f)) z = 16.0f;
  if (z > 255.0f) z = 255.0f;
  return int(z + 0.5f);
}

const char* CanIdToText(int decimal, uint32_t id) {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char text[24];
  if (decimal) std::snprintf(text, sizeof text, "%ld", long(int32_t(id)));
  else if (id & 0x20000000u) std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(id));
  else std::snprintf(text, sizeof text, "0x%03lX", static_cast<unsigned long>(id));
  return text;
}

const char* IntValueToTextByType(int32_t value, int dataType) {
  char* t = g_intTexts.Take();
  // Types 5 to 7 are printed unsigned, so a value of -1 reads 4294967295.
  if (dataType >= 5 && dataType <= 7) std::snprintf(t, kValueTextLen, "%lu", static_cast<unsigned long>(uint32_t(value)));
  else std::snprintf(t, kValueTextLen, "%ld", long(value));
  return t;
}

const char* FloatValueToTextByType(int dataType, double value) {
  char* t = g_floatTexts.Take();
  if (dataType >= 0 && dataType <= 4) {
    std::snprintf(t, kValueTextLen, "%ld", long(DoubleToInt64(value)));
  } else if (dataType >= 5 && dataType <= 7) {
    // The step through a signed 64-bit integer matters: converting a negative double straight to
    // an unsigned type is undefined in C++.
    std::snprintf(t, kValueTextLen, "%lu", static_cast<unsigned long>(uint32_t(uint64_t(DoubleToInt64(value)))));
  } else if (dataType == 8) {
    std::snprintf(t, kValueTextLen, "%lg", value);
  } else if (dataType == 17) {
    std::snprintf(t, kValueTextLen, "%.16lg", value);
  } else {
    // A whole number gets ".0" so it reads as floating point; texts that already do keep theirs.
    std::snprintf(t, kValueTextLen, "%lg", value);
    if (!LooksLikeFloatText(t)) {
      size_t n = std::strlen(t);
      // The three bytes are ".0" and the terminating zero: 5 becomes "5.0", while a million prints
      // as "1e+06" and stays as it is.
      if (n + 2 < size_t(kValueTextLen)) std::memcpy(t + n, ".0", 3);
    }
  }
  return t;
}
