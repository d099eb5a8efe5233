// The lower-case built-in names of the display interpreter. CalcArg calls
// Interp_CalcBuiltin (through InterpLink) with the scan cursor on the name;
// each built-in tests the characters that follow its first letter.
#include "runtime/interp_builtins.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "canopen/cli_sdo.h"
#include "canopen/cop_slave.h"
#include "canopen/node_scan.h"
#include "devices/adc_beeper.h"
#include "devices/audio_recorder.h"
#include "devices/key_matrix.h"
#include "devices/ser_port.h"
#include "devices/storage.h"
#include "devices/sys_services.h"
#include "devices/tim_timebase.h"
#include "display/disp_boxes.h"
#include "display/disp_colors.h"
#include "display/disp_diagram.h"
#include "display/disp_edit.h"
#include "display/disp_button.h"
#include "display/disp_page.h"
#include "display/disp_state.h"
#include "display/lcd/lcd_driver.h"
#include "model/appl_data.h"
#include "base/common_numbers.h"
#include "base/common_text.h"
#include "net/udp_channels.h"
#include "platform/clock.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_startup.h"
#include "runtime/appl_tick.h"
#include "runtime/display_vars.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp_command.h"
#include "runtime/interp/interp_condtext.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp_script_query.h"
#include "runtime/interp/interp_format.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/script_bridge.h"
#include "runtime/sys_values.h"
#include "script/cli_script_context.h"
#include "script/cli_script_types.h"
#include "script/cli_script_values.h"
#include "script/daq.h"
#include "base/tool_state.h"
#include "transfer/crx.h"


// A field whose start value is not zero has to be set twice: here by position and in
// Builtins_ResetModule by name.
BuiltinState Builtins = {0, 0, 0, 0, 0, 0, -1, 0, 20, 0, 0};

namespace {
// Quarter table of the integer sine: 32767 * sin(k * pi / 512), rounded.
struct SineTable {
  // Holds the first quarter only, without an entry for exactly 90 degrees. The largest value is
  // q[255] = 32766, so isin does not reach 32767.
  int16_t q[256];
  SineTable() {
    for (int k = 0; k < 256; ++k) q[k] = int16_t(std::lround(32767.0 * std::sin(k * M_PI / 512.0)));
  }
};
const SineTable kSine;
int g_arrayRing = 0;  // next slot of the four array references

// The cast keeps characters from 128 up positive before they go to the Scan_Is functions as int.
inline unsigned char At(const char* p) { return static_cast<unsigned char>(*p); }
// Returns a reference, so assigning to Cur() or incrementing it moves the interpreter's own
// cursor.
inline const char*& Cur() { return Intp->ScanPtr; }
inline bool Silent() { return Interp_IsSilent(); }

// Consumes c when it is the next character.
inline bool Opt(char c) {
  // At the end of the text the character is 0 and matches no letter, so the cursor stays on the
  // terminator.
  if (*Cur() != c) return false;
  ++Cur();
  return true;
}
// Consumes text when the cursor starts with it.
inline bool Prefix(const char* text) {
  size_t n = std::strlen(text);
  // Longer words match too: "popups" passes for "popup" and leaves the "s". Where that matters,
  // callers use Word or test L first.
  if (std::strncmp(Cur(), text, n) != 0) return false;
  Cur() += n;
  return true;
}
// Consumes a whole word (no letter, digit or "_" after it).
inline bool Word(const char* text) {
  size_t n = std::strlen(text);
  const char* p = Cur();
  // The character behind the word is read only after the comparison succeeded, so it lies at most
  // on the terminator.
  if (std::strncmp(p, text, n) != 0 || Scan_IsAlnum(At(p + n)) || p[n] == '_') return false;
  Cur() += n;
  return true;
}

// Sets the result register and the Dynamic flag together. "always" and "logger" write the register
// themselves and leave the flag as it was.
int32_t Int(int32_t v) {
  Intp->ArgRes = {VT_INT, double(v)};
  Intp->Dynamic = 1;
  return v;
}
// The text lives in the interpreter's one StringBuf, cut to 128 characters, and the next string
// result overwrites it. The numeric value of a string is 0.
int32_t Text(const char* text) {
  StrCopyBounded(Intp->StringBuf, text ? text : "", 129);
  Intp->ArgRes = {VT_STRING, 0.0};
  Intp->Dynamic = 1;
  return 0;
}
// A failed built-in still counts as recognised: callers pair this with a return of 1, so
// Interp_CalcBuiltin leaves the cursor behind the name.
int32_t Fail(uint8_t code) {
  Interp_SetError(code);
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}
// Refuses a built-in with an outside effect in a file value: its arguments and
// members are skipped, the result is an error.
int32_t RefuseOutsideEffect(const char* name) {
  // Walks over the rest of the name, its members and argument lists, so that the expression can go
  // on behind the refused call.
  const char* p = Cur();
  while (*p == '.' || *p == '_' || *p == '$' || Scan_IsAlnum(At(p)) || *p == '(') {
    if (*p != '(') {
      ++p;
      continue;
    }
    // Arguments are passed over as text and not evaluated, because an argument could itself name a
    // built-in that acts outside.
    EvalCursor cursor;
    Eval_InitCursor(&cursor, p + 1);
    Scan_SkipToCloseParen(&cursor);
    p = cursor.Text;
    Eval_DoneCursor(&cursor);
  }
  Cur() = p;
  Interp_Report("Function with an outside effect not allowed here near \"%s\" .", name);
  Interp_SetError(IE_FUNC_UNAVAILABLE);
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}

// A component function of another module: flags plus 0x20, its own register.
int32_t Component(int32_t (*fn)(uint8_t), uint8_t flags) {
  // Set before the call, so fn can still change the flag itself.
  Intp->Dynamic = 1;
  return fn(uint8_t(flags | EF_COMPONENT_READ));
}

// A component function that acts outside the interpreter (CAN, SDO, UDP, serial,
// files, system actions): refused while outside effects are.
int32_t OutsideComponent(int32_t (*fn)(uint8_t), uint8_t flags, const char* name) {
  // Tested before fn runs: fn has then neither read its arguments nor acted when the call is
  // refused.
  if (Interp_OutsideEffectsRefused(flags)) return RefuseOutsideEffect(name);
  return Component(fn, flags);
}
// One or two decimal digits; -1 when none.
int TakeDigits(int maxDigits) {
  // The -1 keeps "no number" apart from the number 0, which inp and out treat differently. Digits
  // beyond maxDigits stay at the cursor: with 2, "123" gives 12 and leaves "3".
  if (!Scan_IsDigit(At(Cur()))) return -1;
  int n = 0;
  for (int i = 0; i < maxDigits && Scan_IsDigit(At(Cur())); ++i) n = n * 10 + (*Cur()++ - '0');
  return n;
}
// Takes the character at the cursor; the end of the text is not passed.
char TakeChar() {
  char c = *Cur();
  if (c) ++Cur();
  return c;
}
bool SwitchPending() { return DISP_Page.pending_page >= 0; }

// ---------------------------------------------------------------- a

int Letter_a(uint8_t flags, int L, int32_t* v) {
  // The Letter functions return 1 for a recognised name, also a failed one, with its value in v,
  // and 0 to hand the name back. They may return 0 after moving the cursor, since
  // Interp_CalcBuiltin restores it. L is compared with the length of the name, so that a short
  // name does not match the start of a longer one.
  const char* p = Cur();
  if (p[1] == '2' && p[2] == 't') {
    Cur() += 3;
    bool paren = Scan_AcceptOpenParen();
    CalcSum(uint8_t(flags | EF_STRING_CTX));
    if (VT_Code(Intp->SumRes.Type) != VT_STRING) {
      *v = Fail(IE_TYPE_CONFLICT);
    } else {
      char converted[129];
      Scan_AnsiTextToTerminal(Eval_SumText(), converted, 128);
      StrCopyBounded(Intp->StringBuf, converted, 129);
      Intp->ArgRes = {VT_STRING, 0.0};
      *v = 0;
    }
    if (paren) Scan_AcceptCloseParen();
    return 1;
  }
  // The comma expression fills the register, stores the value and yields the 1 for "recognised" in
  // one return.
  if (Word("always")) return Intp->ArgRes = {VT_INT, 1.0}, *v = 1, 1;
  if ((L == 2 || L == 3) && (Prefix("ain") || Prefix("ai"))) {
    // Numbers count from 1, and a missing number or 0 means the first input: "ai", "ai0" and "ai1"
    // read ADC_Results[0], while "ai5" gives 0.
    int n = TakeDigits(1);
    if (n <= 0) n = 1;
    return *v = Int(n <= 4 ? ADC_Results[n - 1] : 0), 1;
  }
  if (L >= 2 && L <= 4 && Prefix("ao")) {
    Opt('u'), Opt('t');
    int n = TakeDigits(1);
    if (n <= 0) n = 1;
    return *v = Int(n <= 4 ? ADC_Results[n - 1] : 0), 1;  // the analog inputs, as the input names
  }
  if (Prefix("ap")) {
    // Each part is optional, so "ap.", "app." and "appl." lead to the same components.
    Opt('p'), Opt('l'), Opt('.');
    char word[16];
    int n = 0;
    // Letters beyond the 15th are passed over but not stored, so a long word fits the buffer and
    // the cursor still ends behind it. An unknown word gives an empty string and no error.
    while (Scan_IsLetter(At(Cur()))) {
      if (n < 15) word[n++] = *Cur();
      ++Cur();
    }
    word[n] = 0;
    const char* text = "";
    char name[129];
    if (std::strcmp(word, "fname") == 0) {
      text = CurrentFileName;
    } else if (std::strcmp(word, "name") == 0) {
      StrCopyBounded(name, PathFileName(CurrentFileName), sizeof name);
      // Only the last dot ends the name: "demo.v2.cvt" becomes "demo.v2".
      if (char* dot = std::strrchr(name, '.')) *dot = 0;
      text = name;
    }
    StrCopyBounded(Intp->StringBuf, text, 129);
    Intp->ArgRes = {VT_STRING, 0.0};
    return *v = 0, 1;
  }
  if (L == 3 && Prefix("arr")) {
    if (Prefix(".dim")) {
      // The dimension counts from 0 to 2; other numbers give size 0 without an error.
      int32_t d = CalcSum(flags);
      int32_t size = (d >= 0 && d <= 2) ? Array_InterpArray()->Size[d] : 0;
      Intp->ArgRes = {VT_INT, double(size)};
      return *v = size, 1;
    }
    // The four references are used in turn, with "& 3" wrapping from 3 to 0. A fifth "arr"
    // therefore overwrites the slot of the first, which limits how many references one expression
    // can hold at a time.
    int slot = g_arrayRing;
    g_arrayRing = (g_arrayRing + 1) & 3;
    ArrayRef* ref = Array_RingRef(slot);
    Array_InitRef(ref, Array_InterpArray());
    int shape = Array_ParseRefRange(ref, 0);
    if (shape < 0) {
      Interp_Report("Illegal array syntax.");
      Intp->ArgRes = {VT_ERROR, 0.0};
      return *v = 0, 1;
    }
    // A shape below 3 is passed on as a reference whose type code carries the slot, 16 for slot 0
    // up to 19 for slot 3. Otherwise the element is read now and returned as a number.
    if (shape < 3) {
      Intp->ArgRes = {VT_ARRAYREF + slot, 0.0};
      return *v = 0, 1;
    }
    double d = Array_RefReadValue(ref);
    Intp->ArgRes = {VT_FLOAT, d};
    return *v = DoubleToInt32(d), 1;
  }
  if (Prefix("audio.")) {
    const GuiAudioRecorder& rec = AudioRecorder;
    if (Word("playing")) return *v = Int(rec.playing), 1;
    if (Word("recording")) return *v = Int(rec.capturing), 1;
    if (Word("visible")) return *v = Int(GUI_IsWindowVisible(&rec.window) ? 1 : 0), 1;
    if (Word("fname")) return *v = Text(AudioRec_GetText(&rec)), 1;
    if (Word("vpeak")) {
      // The level rests at 127 and is scaled to percent: 190 gives 63 * 100 / 127 = 49, 254 gives
      // 100, and values below 127 are raised to 0.
      int64_t level = (int64_t(rec.level) - 127) * 100 / 127;
      return *v = Int(int32_t(level < 0 ? 0 : level > 100 ? 100 : level)), 1;
    }
    return *v = Fail(IE_SYNTAX), 1;
  }
  return 0;
}

// ---------------------------------------------------------------- b, c, d

int Letter_b(uint8_t, int L, int32_t* v) {
  if (L != 2) return 0;
  char c = Cur()[1];
  // Moves on before the letter is known; the default case takes the two characters back.
  Cur() += 2;
  switch (c) {
    case 'k': case 's': return *v = Int(DISP_ActiveButtonGroup), 1;
    case 'l': case 'v': return *v = Int(Builtins.BlByte), 1;
    // Gives 1 on the first read after the tick counter changed and 0 until it changes again. All
    // "bo" in a page share one marker, so the first reader uses the change up.
    case 'o': {
      int32_t changed = APPL_Tick100Counter != Builtins.TickMarker ? 1 : 0;
      Builtins.TickMarker = APPL_Tick100Counter;
      return *v = Int(changed), 1;
    }
    case 't': return *v = Int(0), 1;
    default: Cur() -= 2; return 0;
  }
}

int Letter_c(uint8_t flags, int L, int32_t* v) {
  if (Prefix("card")) return *v = OutsideComponent(CalcCard, flags, "card"), 1;
  if (Prefix("cdr")) return *v = OutsideComponent(CalcCard, flags, "cdr"), 1;
  if (Word("clnr")) return *v = Int(DISP_CurLineNr), 1;
  if (Word("contrast")) return *v = Int(DISP_Contrast), 1;
  // Recognised with or without ".state" and gives a constant 0.
  if (Prefix("cgate")) {
    Prefix(".state");
    return *v = Int(0), 1;
  }
  const char* p = Cur();
  if (L == 3 && p[1] == 'r' && p[2] == 'x') return Cur() += 3, *v = OutsideComponent(CalcCrx, flags, "crx"), 1;
  if (L == 3 && p[1] == 'f') {
    Cur() += 3;
    // "cfi" and "cfm" are accepted with the constant 0; another third letter is a syntax error.
    if (p[2] == 'i' || p[2] == 'm') return *v = Int(0), 1;
    return *v = Fail(IE_SYNTAX), 1;
  }
  if (L == 3 && p[1] == 'h') return Cur() += 3, *v = Int(0), 1;
  if (L != 2) return 0;
  switch (p[1]) {
    case 'b': case 'o': case 't': case 'w': Cur() += 2; return *v = Int(0), 1;
    // A digit behind "ce" belongs to the name and is consumed, so that "ce1" does not leave a "1"
    // in the expression.
    case 'e': Cur() += 2; TakeDigits(1); return *v = Int(0), 1;
    case 's': Cur() += 2; return *v = Int(DISP_Page.edit_mode), 1;
    default: return 0;
  }
}

int Letter_d(uint8_t flags, int L, int32_t* v) {
  if (Word("display")) return *v = Component(DISP_ScriptLineAccess, flags), 1;
  const char* p = Cur();
  if (L == 3 && Prefix("daq")) return *v = Component(Daq_ParseChannelArg, flags), 1;
  if (L == 3 && Prefix("dia")) return *v = Component(DIA_ScriptAccess, flags), 1;
  if ((L == 3 && Prefix("dis")) || (L == 4 && Prefix("disp"))) return *v = Component(DISP_ScriptLineAccess, flags), 1;
  if (L != 2) return 0;
  // p still points at the start of the name, so p[1] remains the second letter after the cursor
  // has moved.
  Cur() += 2;
  switch (p[1]) {
    case 'h': return *v = Int(LCD_GetHeight()), 1;
    case 'w': return *v = Int(LCD_GetWidth()), 1;
    case 'i': return *v = Int(APPL_InverseDisplay), 1;
    case 'm': return *v = Int(Builtins.DrawModeByte), 1;
    default: Cur() -= 2; return 0;
  }
}

// ---------------------------------------------------------------- e .. j

int Letter_e(uint8_t flags, int, int32_t* v) {
  if (Word("else")) return *v = Int(Builtins.ElseValue), 1;
  if (Prefix("eval")) {
    // The flag is set and EF_COMPONENT_READ passed just as Component does it.
    Intp->Dynamic = 1;
    return *v = CalcEval(uint8_t(flags | EF_COMPONENT_READ)), 1;
  }
  if (Cur()[1] == 'l') {
    if (Silent()) return *v = Fail(IE_SYNTAX), 1;
    Interp_Report("Unknown function (h%c..).", Cur()[1]);
  }
  return 0;
}

int Letter_g(uint8_t, int, int32_t* v) {
  if (Word("gesture")) return *v = Int(APPL_LastUnhandledGesture), 1;
  return 0;
}

int Letter_h(uint8_t flags, int, int32_t* v) {
  if (!Prefix("hex$")) return 0;
  bool paren = Scan_AcceptOpenParen();
  int32_t value = CalcSum(flags);
  int32_t digits = 8;
  if (Scan_AcceptComma()) digits = CalcSum(flags);
  // The digit count is held between 1 and 8: hex$(x,0) uses 1 and hex$(x,12) uses 8. Without a
  // second argument it is 8, enough for the whole 32-bit value.
  if (digits < 1) digits = 1;
  if (digits > 8) digits = 8;
  if (paren) Scan_AcceptCloseParen();
  char text[48];
  Fmt_Integer(text, value, uint8_t(digits), FMT_HEX);
  return *v = Text(text), 1;
}

int Letter_i(uint8_t flags, int L, int32_t* v) {
  if (L == 3 && Prefix("inp")) {
    // Without digits the whole input word is returned. Inputs count from 1, so "inp5" reads bit 4;
    // "inp0" also reads bit 0, and the mask makes "inp33" wrap to bit 0.
    int n = TakeDigits(2);
    if (n < 0) return *v = Int(int32_t(DigitalInputs)), 1;
    int bit = n == 0 ? 0 : (n - 1) & 31;
    return *v = Int((DigitalInputs >> bit) & 1u), 1;
  }
  if (L == 3 && Prefix("int")) {
    // Unlike most functions here, "int" insists on its parenthesis.
    if (!Scan_AcceptOpenParen()) return *v = Fail(IE_MISSING_LPAREN), 1;
    int32_t iv = CalcSum(flags);
    int32_t code = VT_Code(Intp->SumRes.Type);
    // For a float result the number is taken from the register and converted here, so the
    // conversion does not depend on what CalcSum returned.
    if (code == VT_FLOAT || code == VT_DOUBLE) iv = DoubleToInt32(Intp->SumRes.Value);
    Scan_AcceptCloseParen();
    // Tested after the closing parenthesis is taken, so the cursor is behind the call in the error
    // case too.
    if (code == VT_ERROR) return *v = Fail(IE_MISSING_OPERAND), 1;
    return *v = Int(iv), 1;
  }
  if (Prefix("isin")) {
    bool paren = Scan_AcceptOpenParen();
    int32_t x = CalcSum(flags);
    if (paren) Scan_AcceptCloseParen();
    // adding 4096 until the angle is positive and masking is the same as masking the two's complement
    x = int32_t(uint32_t(x) & 1023u);
    // A full circle is 1024 steps; the second and fourth quarters read the table backwards, the
    // lower half negates it. 256 gives q[255] = 32766, 512 gives 0, and -256 is masked to 768 and
    // gives -32766.
    int32_t s = x <= 255 ? kSine.q[x] : x <= 511 ? kSine.q[511 - x] : x <= 767 ? -kSine.q[x - 512] : -kSine.q[1023 - x];
    return *v = Int(s), 1;
  }
  return 0;
}

int Letter_j(uint8_t, int L, int32_t* v) {
  const char* p = Cur();
  if (L == 2 && p[1] == 'c') return Cur() += 2, *v = Int(KEY_Joystick.state_word), 1;
  if ((L == 2 || L == 3) && (p[1] == 'x' || p[1] == 'y')) {
    bool raw = L == 3 && p[2] == 'r';
    // Only "r" may follow, so other three-letter names are handed back.
    if (L == 3 && !raw) return 0;
    Cur() += raw ? 3 : 2;
    // The simulated stick has no converter: the latched pair stands for the raw values.
    if (p[1] == 'x') return *v = Int(raw ? KEY_Joystick.latched_x : KEY_Joystick.x), 1;
    return *v = Int(raw ? KEY_Joystick.latched_y : KEY_Joystick.y), 1;
  }
  return 0;
}

// ---------------------------------------------------------------- k: keys

int Letter_k(uint8_t, int L, int32_t* v) {
  if (Word("keyrepeat")) return *v = Int(KEY_RepeatDelay * 10), 1;
  if (Word("keytable")) return *v = Int(KEY_TableSelect), 1;
  if (L != 2 && L != 3) return 0;
  char c = Cur()[1];
  Cur() += 2;
  int n = 0;
  // kh, kc, km and kl take no key number, so what follows them is left for their own cases below.
  if (c != 'h' && c != 'c' && c != 'm' && c != 'l') {
    int d = TakeDigits(2);
    // The key tables are indexed with this number, so 16 and above are kept out: a silent
    // evaluation fails, others report it and go on with key 0. Without a number the key is 0 as
    // well.
    if (d >= 16) {
      if (Silent()) return *v = Fail(IE_SYNTAX), 1;
      Interp_Report("Illegal KEY number (%d).", d);
      d = 0;
    }
    if (d >= 0) {
      n = d;
    } else if (*Cur() == '(') {
      ++Cur();
      EvalCursor cursor;
      Eval_InitCursor(&cursor, Cur());
      int code = Interp_KeyNameToCode(&cursor);
      Cur() = cursor.Text;
      Scan_AcceptCloseParen();
      // With a key name in parentheses the letter before it no longer matters: the question is
      // whether that key was the last one. A hit uses the key up, so a second query gives 0,
      // unless the evaluation is silent.
      int32_t hit = ApplLoop.last_key == code ? 1 : 0;
      if (hit && !Silent()) ApplLoop.last_key = 0;
      return *v = Int(hit), 1;
    }
  }
  // Reading takes the count and sets it to 0. A silent evaluation only looks, so it does not take
  // key events away from the visible page.
  auto readClear = [](int32_t& counter) {
    int32_t r = counter;
    if (!Silent()) counter = 0;
    return r;
  };
  switch (c) {
    case 'b': return *v = Int(readClear(DISP_InputKeys.pressed[n])), 1;
    case 'r': return *v = Int(readClear(DISP_InputKeys.released[n])), 1;
    case 'c': {
      // "kcb" looks at the key byte without clearing it, while plain "kc" uses the last key up.
      if (Opt('b')) return *v = Int(ApplLoop.key_byte), 1;
      int32_t code = ApplLoop.last_key;
      if (!Silent()) ApplLoop.last_key = 0;
      return *v = Int(code), 1;
    }
    case 'd': return *v = Int(DISP_InputKeys.state[n]), 1;
    case 'u': return *v = Int(DISP_InputKeys.state[n] ? 0 : 1), 1;
    case 'h': return *v = Int(ApplLoop.last_key != 0 ? 1 : 0), 1;
    // kl: the seconds countdown's reload value, klt: the running countdown (the
    // kl command sets both, klt the countdown alone).
    case 'l': return *v = Int(Opt('t') ? KEY_SecCountdown : KEY_SecReload), 1;
    case 'm':
      if (Scan_AcceptChar('[')) {
        // The row is checked against KEY_ROWS, and a row outside gives 0.
        int32_t i = CalcSum(0);
        Scan_AcceptChar(']');
        return *v = Int(i >= 0 && i < KEY_ROWS ? KEY_Matrix[i].load() : 0), 1;
      } else {
        uint32_t word = 0;
        // Runs from row 3 down, so that row 0 ends in bits 0 to 7 and row 3 in bits 24 to 31.
        for (int row = 3; row >= 0; --row) word = word << 8 | KEY_Matrix[row].load();
        // The encoder button is merged in as bit 12, which is bit 4 of row 1.
        if (KEY_GetEncoderButton() & 1) word |= 0x1000u;
        return *v = Int(int32_t(word)), 1;
      }
    default:
      // An unknown letter still counts as recognised with the value 0, and its two letters and
      // digits stay consumed.
      Interp_Report("Unknown KEY-Event-Code (c%c).", c);
      return *v = Int(0), 1;
  }
}

// ---------------------------------------------------------------- l .. o

int Letter_l(uint8_t flags, int L, int32_t* v) {
  if (Word("logger")) return Intp->ArgRes = {VT_INT, 0.0}, *v = 0, 1;
  if (L > 3 || !Prefix("li")) return 0;
  Opt('m');
  // Both limits are optional; with one argument the value passes through unchanged.
  bool paren = Scan_AcceptOpenParen();
  int32_t value = CalcSum(flags);
  if (Scan_AcceptComma()) {
    int32_t low = CalcSum(flags);
    // The lower limit is applied first, so the upper one wins when they cross: 5 with limits 10
    // and 8 becomes 10, then 8.
    if (value < low) value = low;
    if (Scan_AcceptComma()) {
      int32_t high = CalcSum(flags);
      if (value > high) value = high;
    }
  }
  if (paren) Scan_AcceptCloseParen();
  return *v = Int(value), 1;
}

int Letter_m(uint8_t, int L, int32_t* v) {
  if (L != 2) return 0;
  char c = Cur()[1];
  if (c == 'i') return Cur() += 2, *v = Int(DISP_Page.edit_line), 1;
  if (c == 'm') return Cur() += 2, *v = Int(DISP_Page.edit_mode), 1;
  return 0;
}

int Letter_n(uint8_t flags, int L, int32_t* v) {
  if (Word("never")) return *v = Int(0), 1;
  if (Word("night")) return *v = Int(DISP_GetNightMode() ? 1 : 0), 1;
  if (Prefix("nscan")) return *v = OutsideComponent(CalcNodeScan, flags, "nscan"), 1;
  const char* start = Cur();
  if ((L == 2 || L == 4) && Prefix("nb")) {
    // Four letters have to spell "nbit"; other names starting with "nb" are handed back.
    if (L == 4 && !Prefix("it")) return Cur() = start, 0;
    bool paren = Scan_AcceptOpenParen();
    uint32_t value = uint32_t(CalcSum(flags));
    int32_t n = 1;
    if (Scan_AcceptComma()) n = CalcSum(flags);
    if (paren) Scan_AcceptCloseParen();
    int32_t result = 0;
    // n = 0 counts the set bits; otherwise the position of the n-th set bit is sought, counted
    // from 1, with 0 when there are fewer. For 0x28 (bits 3 and 5), n = 0 gives 2, n = 1 gives 4,
    // n = 2 gives 6 and n = 3 gives 0. A negative n counts as 1.
    if (n == 0) {
      for (int b = 0; b < 32; ++b) result += (value >> b) & 1u;
    } else {
      if (n < 0) n = 1;
      for (int b = 0, seen = 0; b < 32; ++b)
        if ((value >> b) & 1u && ++seen == n) {
          result = b + 1;
          break;
        }
    }
    return *v = Int(result), 1;
  }
  if (Prefix("nm")) {
    Opt('t');
    if (!Opt('.')) {
      Interp_Report("Structure-component of NMT is missing near \"%s\" .", Cur());
      return Cur() = start, 0;
    }
    char c = *Cur();
    // The first letter decides and the remaining letters are skipped, so "nmt.s" and "nmt.state"
    // are the same.
    if (c == 's' || c == 't') {
      while (Scan_IsLetter(At(Cur()))) ++Cur();
      return *v = Int(c == 's' ? COP_NmtStateMirror : COP_GetNmtTime() * 10), 1;
    }
    Interp_Report("Unknown Structure-component of NMT (%c).", c);
    return Cur() = start, 0;
  }
  if (L == 2 && Prefix("nv")) {
    int32_t index = Scan_ParseBracketIndex();
    // Keeps the index within the array before it is read; an index outside is reported and the
    // name handed back, not failed.
    if (index < 0 || index > 31) {
      Interp_Report("Illegal array index: nv[%d].", int(index));
      return Cur() = start, 0;
    }
    return *v = Int(user_settings.nv_value[index]), 1;
  }
  return 0;
}

int Letter_o(uint8_t flags, int L, int32_t* v) {
  if ((L == 2 && Prefix("ob")) || (L == 3 && Prefix("obd"))) return *v = OutsideComponent(CalcObd, flags, "obd"), 1;
  if (L == 3 && Prefix("out")) {
    int n = TakeDigits(2);
    if (n < 0) return *v = Int(int32_t(DigitalOutputs)), 1;
    // Other than "inp", a number outside 1 to 32 does not wrap: "out0" and "out33" give 0. The
    // shift thus stays between 0 and 31.
    if (n < 1 || n > 32) return *v = Int(0), 1;
    return *v = Int((DigitalOutputs >> (n - 1)) & 1u), 1;
  }
  return 0;
}

// ---------------------------------------------------------------- p

int PageArgument(int current) {
  // Without a parenthesis the current page is meant. A name that is not found gives -1, which the
  // callers must test before they use it as a slot.
  if (!Scan_AcceptOpenParen()) return current;
  char name[20];
  Scan_ParseStringOrName(name, 16);
  Scan_AcceptCloseParen();
  int slot = APPL_FindPageByName(name);
  return (slot < 0 || slot >= 255) ? -1 : slot;
}

int Pdo(uint8_t flags, int32_t* v) {
  const char* start = Cur();
  bool bracket = Scan_AcceptChar('[');
  // The number is evaluated with EF_INT_ONLY, since the dot behind it has to be left over as the
  // component separator for Opt below.
  int32_t n = CalcSum(uint8_t(flags | EF_INT_ONLY));
  if (bracket) Scan_AcceptChar(']');
  // Must come before the reference into COP_Mirror.Pdo is formed, as n indexes it directly.
  if (n < 0 || n > 5) {
    Interp_Report("Illegal PDO-Number (%ld) near \"%s\" .", long(n), start);
    return *v = Fail(IE_ILLEGAL_INDEX), 1;
  }
  if (!Opt('.')) {
    Interp_Report("Missing pdo-component near \"%s\" .", Cur());
    return *v = Fail(IE_SYNTAX), 1;
  }
  CopPdoMirror& pdo = COP_Mirror.Pdo[n];
  const char* comp = Cur();
  char c = TakeChar();
  // Reads bit 0 and clears just that bit, so an event is seen once. Silent evaluations leave it
  // set for the next reader.
  auto flag = [](uint8_t& f) {
    int32_t r = f & 1;
    if (r && !Silent()) f &= uint8_t(~1u);
    return r;
  };
  switch (c) {
    case 'c':
      if (Opt('y')) return Opt('c'), *v = Int(pdo.Cycle), 1;
      if (Opt('n')) return Opt('t'), *v = Int(pdo.MsgCount), 1;
      // A bare "c" means the message counter, but another letter behind it makes an unknown
      // component and must reach the error below.
      if (*Cur() >= 'a' && *Cur() <= 'z') break;
      return *v = Int(pdo.MsgCount), 1;
    case 'd': {
      if (Opt('a')) Opt('t');
      bool br = Scan_AcceptChar('[');
      int32_t i = CalcSum(flags);
      if (br) Scan_AcceptChar(']');
      // The mask keeps the index within 0 to 7; index 8 reads byte 0 again.
      return *v = Int(pdo.Data[i & 7]), 1;
    }
    case 'i': Opt('d'); return *v = Int(int32_t(pdo.CanId)), 1;
    case 'm': if (Opt('o')) Opt('d'); return *v = Int(int32_t(pdo.Mode)), 1;
    case 'r': if (Opt('c')) Opt('v'); return *v = Int(flag(pdo.Received)), 1;
    case 's': if (Opt('y')) Opt('n'); return *v = Int(pdo.Sync), 1;
    case 't': if (Opt('r')) Opt('n'); return *v = Int(flag(pdo.Transmitted)), 1;
    default: break;
  }
  Interp_Report("Unknown pdo-component near \"%s\" .", comp);
  return *v = Fail(IE_SYNTAX), 1;
}

int Letter_p(uint8_t flags, int L, int32_t* v) {
  if (Word("pktime")) return *v = Int(Builtins.PkTime), 1;
  if (Prefix("popup")) return *v = Component(DISP_PopupComponent, flags), 1;
  if (Prefix("pscan")) {
    // Rounds up, so an interval other than 0 does not show as 0: 1 becomes 1, 90 becomes 9 and 95
    // becomes 10.
    int32_t setting = (DISP_PageScanInterval + 9) / 10;
    if (Opt('.')) {
      if (Prefix("ti")) {
        Prefix("mer");
        return *v = Int(DISP_PageScanCountdown), 1;
      }
      // After an unknown component the setting is still returned, so the expression gets a number.
      Interp_Report("Unknown component near \"%s\" .", Cur());
    }
    return *v = Int(setting), 1;
  }
  if (Prefix("pow")) {
    Opt('e'), Opt('r');
    // -1 when no supply is present is tested first, then -2; only otherwise is the power state
    // itself returned.
    int32_t r = !SYS_PowerSupply.present ? -1 : SYS_PowerSupply.second ? -2 : int32_t(APPL_Powered);
    return *v = Int(r), 1;
  }
  const char* p = Cur();
  if (L <= 4 && Prefix("pc")) {
    Opt('n'), Opt('t');
    return *v = Int(APPL_GetNrOfPages()), 1;
  }
  if ((L == 2 || L == 3) && p[1] == 'd') {
    Cur() += 2;
    Opt('o');
    return Pdo(flags, v);
  }
  if (L == 3 && p[1] == 'u' && (p[2] == 'c' || p[2] == 'r')) {
    Cur() += 3;
    if (p[2] == 'c') return *v = Int(DISP_Page.update_counter), 1;
    // Time since the page was entered in tenths of a second, raised to at least 1 because it is
    // the divisor below.
    int32_t t = int32_t((int64_t(Clock_Millis()) - DISP_Page.entry_ms) / 100);
    if (t < 1) t = 1;
    // Gives ten times the updates per second, rounded: 50 updates in 2 s give (5000 + 10) / 20 =
    // 250. The product is formed in 64 bits so that a large counter does not overflow.
    return *v = Int(int32_t((int64_t(DISP_Page.update_counter) * 100 + t / 2) / t)), 1;
  }
  if ((L == 2 || L == 3) && p[1] == 'g') {
    char k = L == 3 ? p[2] : 0;
    if (L == 3 && k != 'r' && k != 's') return 0;
    Cur() += L;
    int slot = PageArgument(DISP_GetCurrentPage());
    // An unknown page name gives group 0, whereas "pn" below passes the -1 on.
    int r = slot < 0 ? 0 : k == 's' ? APPL_GetPageSubGroup(slot) : APPL_GetPageGroup(slot);
    return *v = Int(r), 1;
  }
  if ((L == 2 || L == 3) && p[1] == 'n') {
    if (L == 3 && p[2] != 'r') return 0;
    Cur() += L;
    return *v = Int(PageArgument(DISP_GetCurrentPage())), 1;
  }
  if (L != 2) return 0;
  switch (p[1]) {
    case 'e': Cur() += 2; return *v = Int(DISP_Page.entered), 1;
    case 'q': Cur() += 2; return *v = Int(SwitchPending() ? 1 : 0), 1;
    case 'r': Cur() += 2; return *v = Int(DISP_Page.redraw_all || DISP_Page.entered ? 1 : 0), 1;
    default: return 0;
  }
}

// ---------------------------------------------------------------- r: encoder and clock

int Encoder(uint8_t, int32_t* v) {
  const char* start = Cur();
  char c = TakeChar();
  int32_t pos = KEY_GetEncoderPosition();
  BuiltinState& b = Builtins;
  switch (c) {
    // The driver's modes 1 and 2 come out exchanged as 2 and 1; 3 stays, and other modes give 0.
    case 'f': {
      uint8_t m = KEY_GetEncoderMode();
      return *v = Int(m == 1 ? 2 : m == 2 ? 1 : m == 3 ? 3 : 0), 1;
    }
    case 'p': return *v = Int(pos + KEY_EncoderOffset), 1;
    case 'l':
    case 'r': {
      bool left = c == 'l';
      if (Opt('b')) {
        // The bits 1, 2, 4 and 8 note that l, r, lb and rb were used; silent evaluations leave no
        // trace.
        if (!Silent()) b.EncUsage |= left ? 4 : 8;
        // While a page switch is pending the answer is 0 and the mark stays, so the movement is
        // not used up.
        if (SwitchPending()) return *v = Int(0), 1;
        int32_t& mark = left ? b.EncMarkLB : b.EncMarkRB;
        int32_t r = left ? (pos < mark) : (pos > mark);
        if (!Silent()) {
          // The buffered form follows one step for each read: with the mark at 0 and the encoder
          // at -3, "lb" gives 1 three times while the mark goes to -3, then 0.
          if (r) mark += left ? -1 : 1;
          // Catches up when the encoder went the other way or is more than 20 steps ahead. With
          // the position at -30 the mark jumps there after the first step, so a long turn does not
          // go on reporting afterwards.
          if (left ? (mark < pos || mark > pos + 20) : (mark > pos || mark < pos - 20)) mark = pos;
        }
        return *v = Int(r), 1;
      }
      int32_t& mark = left ? b.EncMarkL : b.EncMarkR;
      // The unbuffered form reports a movement once, however many steps it had, because the mark
      // then goes straight to the position.
      int32_t r = left ? (pos < mark) : (pos > mark);
      if (!Silent()) {
        b.EncUsage |= left ? 1 : 2;
        // During a pending page switch the mark is kept, so the next read can still see the same
        // movement.
        if (!SwitchPending()) mark = pos;
      }
      return *v = Int(r), 1;
    }
    default:
      Interp_Report("Unknown rot-component near \"%s\" .", start);
      return *v = Fail(IE_SYNTAX), 1;
  }
}

int32_t PackDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  // The FAT layout for date and time: years count from 1980, and a year below 1980 is taken as
  // that offset already. 2024-03-05 12:34:56 gives 0x5865645C. Seconds are stored in steps of two,
  // so 57 gives the same as 56, and from 2044 on the signed result is negative.
  if (year >= 1980) year -= 1980;
  uint32_t r = uint32_t(second / 2) | uint32_t(minute) << 5 | uint32_t(hour) << 11 | uint32_t(day) << 16 |
               uint32_t(month) << 21 | uint32_t(year) << 25;
  return int32_t(r);
}

int Clock(uint8_t, int32_t* v) {
  RTC_GetDate(0);
  RTC_GetTime(0);
  // RTC_Now is copied once after both calls, and the texts and the packed value below are built
  // from these copies.
  const ScanDate date{RTC_Now.year, RTC_Now.month, RTC_Now.day};
  const ScanTime time{RTC_Now.hour, RTC_Now.minute, RTC_Now.second};
  const char* start = Cur();
  char text[48];
  // The long names come before the switch, which would otherwise take the "d" of "dstr" as a day
  // component.
  if (Prefix("dstr")) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(date.Year), date.Month, date.Day);
    return *v = Text(text), 1;
  }
  if (Prefix("tstr")) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.Hour, time.Minute, time.Second);
    return *v = Text(text), 1;
  }
  // Has to be tested before "pack", which would match here too and leave "ed" behind.
  if (Prefix("packed")) return *v = Int(PackDate(date.Year, date.Month, date.Day, time.Hour, time.Minute, time.Second)), 1;
  if (Prefix("pack")) {
    int32_t a[6] = {};
    int count = 0;
    if (Scan_AcceptOpenParen()) {
      // Reads up to six arguments, the size of the array; the count is tested before the comma is
      // accepted, so a seventh is not taken.
      do a[count++] = CalcSum(0);
      while (count < 6 && Scan_AcceptComma());
      Scan_AcceptCloseParen();
    }
    if (count < 6) {
      Interp_Report("Too few arguments for rtc.pack(year,month,day,hour,minute,second) near \"%s\" .", start);
      return *v = Fail(IE_SYNTAX), 1;
    }
    return *v = Int(PackDate(a[0], a[1], a[2], a[3], a[4], a[5])), 1;
  }
  char c = *Cur();
  switch (c) {
    case 'd': {
      ++Cur();
      char d = *Cur();
      if (d == 'a' || d == 'm') return ++Cur(), *v = Int(date.Day), 1;
      if (d == 'w') return ++Cur(), *v = Int(RTC_GetWeekday()), 1;
      return *v = Int(0), 1;
    }
    case 'h': ++Cur(); Opt('r'); return *v = Int(time.Hour), 1;
    case 'm':
      ++Cur();
      // "mo" and "mon" are the month; "mi", "min" and a bare "m" are the minute.
      if (Opt('o')) return Opt('n'), *v = Int(date.Month), 1;
      if (Opt('i')) Opt('n');
      return *v = Int(time.Minute), 1;
    case 's': ++Cur(); if (Opt('e')) Opt('c'); return *v = Int(time.Second), 1;
    case 'y': ++Cur(); Opt('e'), Opt('a'), Opt('r'); return *v = Int(date.Year), 1;
    default:
      Interp_Report("Unknown rtc-component near \"%s\" .", start);
      return *v = Fail(IE_SYNTAX), 1;
  }
}

int Letter_r(uint8_t flags, int L, int32_t* v) {
  // "ro", "rot", "rt" and "rtc" with an optional "." before the component
  const char* p = Cur();
  // Longer words are let in only when they start with "rot" or "rtc"; the rest go back before a
  // prefix can match.
  if (L > 3 && std::strncmp(p, "rot", 3) != 0 && std::strncmp(p, "rtc", 3) != 0) return 0;
  if (Prefix("ro")) {
    Opt('t'), Opt('.');
    return Encoder(flags, v);
  }
  if (Prefix("rt")) {
    Opt('c'), Opt('.');
    return Clock(flags, v);
  }
  return 0;
}

// ---------------------------------------------------------------- s

int TextArray(bool byNumber, int32_t* v) {
  // An error that was already set is not reported over; only a fresh bracket error gets a message.
  bool hadCode = Intp->ErrorCode != 0;
  int32_t index = 0;
  uint8_t code = 0;
  if (!Scan_AcceptChar('[')) {
    code = IE_MISSING_LBRACKET;
    // Evaluated even without the bracket, so the cursor passes the index and the rest of the
    // expression can be read.
    index = CalcSum(0);
  } else {
    index = CalcSum(0);
    if (!Scan_AcceptChar(']')) code = IE_MISSING_RBRACKET;
  }
  if (code && !hadCode) {
    Interp_SetError(code);
    Interp_Report("CalcArg,sa[]: %s", Interp_ErrorText(code));
  }
  if (byNumber) index = STOR_FindTextLine(index);
  // A negative index or a line that cannot be read gives an empty string and no error.
  const char* text = (index >= 0 && STOR_ReadTextLine(index)) ? STOR_CurrentLineText() : "";
  return *v = Text(text), 1;
}

int Script(uint8_t flags, int reference, int32_t* v) {
  const char* nameStart = Cur();
  char name[129];
  int n = 0;
  if (!Scan_IsNameStart(At(Cur()))) {
    Interp_SetError(IE_SYNTAX);
    Intp->ArgRes = {VT_INT, 0.0};
    return *v = 0, 1;
  }
  while (Scan_IsAlnum(At(Cur())) || *Cur() == '_') {
    // 127 characters are kept and the rest skipped, which leaves room in the 129 bytes for one
    // type suffix and the terminator.
    if (n < 127) name[n++] = *Cur();
    ++Cur();
  }
  if (*Cur() == '%' || *Cur() == '!' || *Cur() == '$') name[n++] = *Cur()++;
  name[n] = 0;
  Intp->Dynamic = 1;
  // Variables come first and are read even while outside effects are refused; only what is not a
  // scalar or array variable is treated as a call below.
  const ScriptVariable* var = Script_FindVariable(Script_HostContext(), 0, name);
  if (var && (var->kind == SVK_SCALAR || var->kind == SVK_ARRAY)) {
    int32_t r = Interp_ReadScriptVariable(var, reference);
    if (VT_Code(Intp->ArgRes.Type) == 8) Intp->ArgRes.Type = VT_INT;
    return *v = r, 1;
  }
  // The name is given back, because CalcScriptComponent parses it again from its start.
  Cur() = nameStart;
  if (Interp_OutsideEffectsRefused(flags)) return *v = RefuseOutsideEffect("script."), 1;
  int32_t type = 0;
  uint32_t value = 0;
  int rc = CalcScriptComponent(&Cur(), Intp->StringBuf, 129, &type, &value);
  int32_t result = 0;
  if (rc == 0 || rc == 1) {
    Intp->ArgRes = {type, 0.0};
    switch (VT_Code(type)) {
      case VT_INT: case 8: case VT_INTVAR: result = int32_t(value); Intp->ArgRes.Value = result; break;
      case VT_FLOAT: {
        float f;
        // The 32-bit value carries the bit pattern of a float and must be copied, not converted:
        // 0x3F800000 is 1.0.
        std::memcpy(&f, &value, 4);
        Intp->ArgRes.Value = f;
        result = DoubleToInt32(f);
        break;
      }
      case VT_STRING: break;
      case VT_DOUBLE:
      case VT_INT64: {
        double d = 0.0;
        // Eight-byte results come as a terminal address and not as a value. If TA_ToPtr gives null
        // the result stays 0; a 64-bit integer becomes a double and is exact only up to 2^53.
        if (VT_Code(type) == VT_DOUBLE) {
          if (const void* p = TA_ToPtr(value, 8)) std::memcpy(&d, p, 8);
        } else {
          int64_t i64 = 0;
          if (const void* p = TA_ToPtr(value, 8)) std::memcpy(&i64, p, 8);
          d = double(i64);
        }
        Intp->ArgRes = {VT_DOUBLE, d};
        result = DoubleToInt32(d);
        break;
      }
      default: Interp_SetError(IE_TYPE_CONFLICT); break;
    }
  } else if (rc == IE_SCRIPT_NOT_INIT || rc == 124) {
    // A script that is not compiled or not initialised is no error here: the display shows this
    // text in place of the value.
    StrCopyBounded(Intp->StringBuf, "<script not running>", 129);
    Intp->ArgRes = {VT_STRING, 0.0};
  } else if (rc == 16 && VT_Code(type) == VT_STRING) {
    Intp->ArgRes = {VT_STRING, 0.0};
  } else {
    Interp_SetError(uint8_t(rc));
    if (Silent()) {
      StrCopyBounded(Intp->StringBuf, Interp_ErrorText(uint8_t(rc)), 129);
      Intp->ArgRes = {VT_STRING, 0.0};
    } else if (DISP_GetCurrentPage() != Builtins.ScriptErrorPage) {
      // Reported once for a page: without the remembered page number, each redraw would put the
      // same message into the log.
      Interp_Report("Script error: \"%s\" .", Interp_ErrorText(uint8_t(rc)));
      Builtins.ScriptErrorPage = DISP_GetCurrentPage();
    }
  }
  if (VT_Code(Intp->ArgRes.Type) == 8) Intp->ArgRes.Type = VT_INT;
  return *v = result, 1;
}

int Str(int32_t* v) {
  bool paren = Scan_AcceptOpenParen();
  char picture[129];
  // The first character tells an empty picture from a missing one: both read as length 0, but only
  // the empty one begins with a quote.
  int c = Scan_SkipBlanks();
  if (!Scan_ParseStringOrName(picture, 128) && c != '"') {
    Interp_Report("Missing format string in str()-function.");
    return *v = Fail(IE_SYNTAX), 1;
  }
  if (!Scan_AcceptComma()) {
    Interp_Report("Missing value in str()-function.");
    return *v = Fail(IE_SYNTAX), 1;
  }
  int32_t value = CalcSum(0);
  int32_t type = VT_Code(Intp->SumRes.Type);
  if (paren) Scan_AcceptCloseParen();
  if (type == VT_FLOAT || type == VT_DOUBLE) {
    // The formatter takes a 32-bit value, so a double is narrowed to float and its bits are put
    // into the integer.
    float f = float(Intp->SumRes.Value);
    std::memcpy(&value, &f, 4);
    type = VT_FLOAT;
  } else if (type == VT_INTVAR) {
    type = VT_INT;
  }
  char out[129];
  Fmt_ApplyDisplayFormat(type, value, picture, out, sizeof out);
  return *v = Text(out), 1;
}

int Letter_s(uint8_t flags, int L, int32_t* v, int reference) {
  if (Prefix("script.")) return Script(flags, reference, v);
  const char* p = Cur();
  if (L == 3 && p[1] == 't' && p[2] == 'r') return Cur() += 3, Str(v);
  // Must stand before the "sy" test, which would match "sys" as well and leave the "s" behind.
  if (L <= 3 && p[1] == 'y' && p[2] == 's') return Cur() += 3, *v = OutsideComponent(CalcSysName, flags, "sys"), 1;
  if (L <= 3 && p[1] == 'y') {
    Cur() += 2;
    Opt('n'), Opt('.');
    if (Opt('c')) {
      if (Opt('n')) Opt('t');
      return *v = Int(COP_Mirror.SyncCounter), 1;
    }
    if (Opt('r')) {
      if (Opt('c')) Opt('v');
      // Bit 0 is read and cleared as for the pdo flags, and kept when the evaluation is silent.
      int32_t r = COP_Mirror.SyncReceived & 1;
      if (r && !Silent()) COP_Mirror.SyncReceived &= uint8_t(~1u);
      return *v = Int(r), 1;
    }
    Interp_Report("Unknown sync-component near \"%s\" .", Cur());
    return *v = Int(0), 1;
  }
  if (L <= 3 && p[1] == 'd') {
    Cur() += 2;
    Opt('o');
    return *v = OutsideComponent(CalcSdo, flags, "sdo"), 1;
  }
  if (L <= 3 && p[1] == 'e') {
    Cur() += 2;
    Opt('r');
    return *v = OutsideComponent(SER_EvalFunction, flags, "ser"), 1;
  }
  if (L == 2 && (p[1] == 'a' || p[1] == 'r')) return Cur() += 2, TextArray(p[1] == 'r', v);
  return 0;
}

// ---------------------------------------------------------------- t .. y

int Letter_t(uint8_t flags, int L, int32_t* v) {
  const char* p = Cur();
  // Both names with an underscore come before "ti", which would otherwise match and leave "_ms" or
  // "_sec" over.
  if (Prefix("ti_ms")) return *v = Int(int32_t(APPL_MillisSinceStart())), 1;
  if (Prefix("ti_sec")) {
    TIM_UpdateTicks();
    // One tick is 1/40000 s, so 40000 ticks give 1.0. The cast to unsigned keeps the time positive
    // past 2^31 ticks; it starts again at 0 after 2^32 ticks, about 29.8 hours.
    double seconds = double(uint32_t(TIM_Ticks40k.load())) * 0.000025;
    Intp->ArgRes = {VT_DOUBLE, seconds};
    Intp->Dynamic = 1;
    return *v = DoubleToInt32(seconds), 1;
  }
  // L is 2 for "ty2s" because the digit ends the run of lower-case letters.
  if (Prefix("type2str") || (L == 2 && Prefix("ty2s"))) {
    int32_t type = CalcSum(flags);
    return *v = Text(Interp_DataTypeShortName(type)), 1;
  }
  if (Scan_IsDigit(At(p + 1))) {
    int n = p[1] - '0';
    Cur() += 2;
    // "t3" is 1 once timer 3 stands at 0, while "tv3" below gives its current count.
    return *v = Int(APPL_UserTimers[n] == 0 ? 1 : 0), 1;
  }
  if (L == 2 && p[1] == 'v') {
    Cur() += 2;
    if (Scan_IsDigit(At(Cur()))) return *v = Int(APPL_UserTimers[*Cur()++ - '0']), 1;
    return *v = Int(0), 1;
  }
  if (L <= 4 && p[1] == 'i') {
    Cur() += 2;
    if (Opt('m')) Opt('e');
    // Counts in tenths of a second: 12345 ms give 123.
    return *v = Int(int32_t(APPL_MillisSinceStart() / 100)), 1;
  }
  return 0;
}

int Letter_v(uint8_t flags, int L, int32_t* v) {
  const char* p = Cur();
  // A lone "v" is the display line's own value; its type decides whether the float or the integer
  // field is used.
  if (!Scan_IsAlnum(At(p + 1))) {
    ++Cur();
    Intp->Dynamic = 1;
    const LineValue& line = DISP_WorkValue;
    if (line.type == 2 || line.type == 10) {
      Intp->ArgRes = {VT_FLOAT, line.value};
      return *v = DoubleToInt32(line.value), 1;
    }
    return *v = Int(line.int_value), 1;
  }
  // Tested before the length check below, which turns away names of more than three letters.
  if (Prefix("vkey")) return *v = Component(DISP_VirtualKeyboardComponent, flags), 1;
  if (L > 3) return 0;
  if (Prefix("val")) {
    bool paren = Scan_AcceptOpenParen();
    char selected[129];
    int got = Interp_SelectConditionalText(selected, 128, 0);
    int32_t result = 0;
    // The result when no text was selected: the integer 0.
    Intp->ArgRes = {VT_INT, 0.0};
    if (got) {
      const char* saved = Intp->ScanPtr;
      // The cursor is lent to the local buffer, and must be put back before the return because the
      // buffer ends with this function.
      Intp->ScanPtr = selected;
      result = CalcSum(flags);
      // The whole result is copied, so a float or string stays what it was and is not reduced to
      // the integer.
      Intp->ArgRes = Intp->SumRes;
      Intp->ScanPtr = saved;
    }
    if (paren) Scan_AcceptCloseParen();
    Intp->Dynamic = 1;
    return *v = result, 1;
  }
  if (Prefix("var")) return *v = Component(Interp_IndirectVar, flags), 1;
  return 0;
}

int Letter_x(uint8_t, int L, int32_t* v) {
  const char* p = Cur();
  if (L <= 4 && p[1] == 'x') {
    Cur() += 2;
    // Recognised, but without a value: the type is VT_NONE.
    Intp->ArgRes = {VT_NONE, 0.0};
    return *v = 0, 1;
  }
  if (L <= 4 && p[1] == 'm') {
    Cur() += 2;
    Opt('a'), Opt('x');
    // The highest column, one less than the width, since columns count from 0.
    return *v = Int(LCD_GetWidth() - 1), 1;
  }
  return 0;
}

int Letter_y(uint8_t, int, int32_t* v) {
  if (Word("ymax") || Word("ym")) return *v = Int(LCD_GetHeight() - 1), 1;
  return 0;
}
}  // namespace

int Interp_CalcBuiltin(uint8_t flags, int leadingLower, int reference, int32_t* value) {
  // Kept so that a name no Letter function claims can be given back whole. The first character
  // picks the function, and letters without a case go straight to the refusal below.
  const char* start = Intp->ScanPtr;
  int L = leadingLower;
  int32_t v = 0;
  int hit = 0;
  switch (*start) {
    case 'a': hit = Letter_a(flags, L, &v); break;
    case 'b': hit = Letter_b(flags, L, &v); break;
    case 'c': hit = Letter_c(flags, L, &v); break;
    case 'd': hit = Letter_d(flags, L, &v); break;
    case 'e': hit = Letter_e(flags, L, &v); break;
    case 'g': hit = Letter_g(flags, L, &v); break;
    case 'h': hit = Letter_h(flags, L, &v); break;
    case 'i': hit = Letter_i(flags, L, &v); break;
    case 'j': hit = Letter_j(flags, L, &v); break;
    case 'k': hit = Letter_k(flags, L, &v); break;
    case 'l': hit = Letter_l(flags, L, &v); break;
    case 'm': hit = Letter_m(flags, L, &v); break;
    case 'n': hit = Letter_n(flags, L, &v); break;
    case 'o': hit = Letter_o(flags, L, &v); break;
    case 'p': hit = Letter_p(flags, L, &v); break;
    case 'r': hit = Letter_r(flags, L, &v); break;
    case 's': hit = Letter_s(flags, L, &v, reference); break;
    case 't': hit = Letter_t(flags, L, &v); break;
    case 'u':
      if (Prefix("udp")) v = OutsideComponent(UDP_InterpretCommand, flags, "udp"), hit = 1;
      break;
    case 'v': hit = Letter_v(flags, L, &v); break;
    case 'x': hit = Letter_x(flags, L, &v); break;
    case 'y': hit = Letter_y(flags, L, &v); break;
    default: break;
  }
  if (!hit) {
    // Undoes whatever a Letter function consumed before it gave up; value is left unwritten, so
    // the caller must look at the return first.
    Intp->ScanPtr = start;
    return 0;
  }
  *value = v;
  return 1;
}

// The general clearing comes first, because it would wipe the two start values set after it. The
// ring index and the references in the ring are reset together, so that slot 0 is the next one
// again.
void Builtins_ResetModule() {
  Builtins = BuiltinState{};
  g_arrayRing = 0;
  Array_ResetRing();
  Builtins.ScriptErrorPage = -1;
  Builtins.PkTime = 20;
}
