// The display interpreter's "dia" object: run and stop, clear, ready, channel
// and scale ranges, DAQ plots and the script polylines of the page diagram.
#include <cstdio>
#include <cstring>

#include "display/disp_diagram.h"
#include "display/disp_page.h"
#include "base/common_text.h"
#include "runtime/interp/interp_arrays.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"

namespace {
// Carries out script access to the page diagram by reading the member text at the shared scan
// cursor and changing DISP_Diagram or DIA_Channels. The entry function at the end picks the member
// word and passes channels, scales and polylines on to a helper each, which goes on from where the
// cursor stands. EF_ASSIGN in the flags separates writes from reads. Changed ranges and polylines
// are not drawn here: the helpers set redraw requests, mostly only when a value really differs.
const char*& Cur() { return Intp->ScanPtr; }

bool Writing(uint8_t flags) { return (flags & EF_ASSIGN) != 0; }

int32_t FloatResult(float v) {
  // The full value travels in ArgRes; the returned integer is cut off, so 2.7 returns 2.
  Intp->ArgRes = {VT_FLOAT, double(v)};
  return int32_t(v);
}

int32_t ErrorResult() {
  Intp->ArgRes = {VT_ERROR, 0.0};
  return 0;
}

// A member word at the cursor (letters, digits and "_").
bool Member(const char* word) {
  // Only whole words match: "ch" fits "ch[2]" but not "chart". The cursor moves on a match alone,
  // so callers can try one word after another.
  const size_t n = std::strlen(word);
  if (std::strncmp(Cur(), word, n) != 0 || Scan_IsAlnum(uint8_t(Cur()[n])) || Cur()[n] == '_') return false;
  Cur() += n;
  return true;
}

// "[n]" when it follows; def when not.
int32_t OptionalIndex(int32_t def, bool* given = nullptr) {
  // Lets the caller tell a missing index from "[0]", as both can yield 0.
  if (given) *given = false;
  if (*Cur() != '[') return def;
  if (given) *given = true;
  return Scan_ParseBracketIndex();
}

bool PreviewMode() { return DISP_OfflineRendering != 0; }

int32_t ChannelMember(DiagramElement* d, uint8_t flags) {
  const int32_t n = OptionalIndex(0);
  // A bad index does not end the parse: reads give 0 and writes change nothing, yet the member is
  // still consumed.
  const bool valid = n >= 0 && n < DIA_CHANNELS;
  if (!Scan_AcceptChar('.')) return ErrorResult();
  if (Member("reset")) {
    if (Writing(flags) && valid) {
      // Unlocking alone leaves the limits as they are. The reparse request makes the next
      // definition line clear view_modified as well, so the line's own limits count again.
      DIA_Channels[n].flags &= uint8_t(~1u);
      d->reparse_request = 1;
      d->redraw_all = 1;
      DISP_MarkAllLinesDirty();
    }
    return Interp_IntResult(0);
  }
  const bool isMin = Member("min");
  if (!isMin && !Member("max")) return ErrorResult();
  DaqChannel* ch = valid ? &DIA_Channels[n] : nullptr;
  if (!Writing(flags)) return FloatResult(ch ? (isMin ? ch->minimum : ch->maximum) : 0.0f);
  if (!Scan_AcceptAssign()) return Interp_IntResult(0);
  // Evaluated before the checks, so the cursor passes the expression even when the value is then
  // not used.
  const float v = float(CalcSumAsFloat(0));
  if (!ch || PreviewMode()) return Interp_IntResult(0);
  float& target = isMin ? ch->minimum : ch->maximum;
  // Writing the present value to an unlocked channel still has to lock it, or the next definition
  // line could replace it. Repeating the same write afterwards causes no redraw.
  if (target != v || !(ch->flags & 1)) {
    target = v;
    ch->flags |= 1;
    d->redraw_all = 1;
    DISP_MarkAllLinesDirty();
  }
  return Interp_IntResult(0);
}

int32_t ScaleMember(DiagramElement* d, uint8_t flags) {
  if (!Scan_AcceptChar('.')) return ErrorResult();
  static const struct {
    char letter;
    int index;
  } kScales[] = {{'l', DIA_SC_LEFT}, {'r', DIA_SC_RIGHT}, {'t', DIA_SC_TOP}, {'b', DIA_SC_BOTTOM}};
  int index = -1;
  // The letter must be followed by a dot, as in "l.min". Each entry carries its own index, so the
  // order of the table is free.
  for (const auto& s : kScales)
    if (Cur()[0] == s.letter && Cur()[1] == '.') index = s.index;
  if (index < 0) return ErrorResult();
  Cur() += 2;
  const bool isMin = Member("min");
  if (!isMin && !Member("max")) return ErrorResult();
  DiagramScale& s = d->scales[index];
  // Only the visible range is reached here; def_min and def_max keep the values of the definition
  // line.
  float& target = isMin ? s.view_min : s.view_max;
  if (!Writing(flags)) return FloatResult(target);
  float v = 0.0f;
  if (Scan_AcceptAssign()) v = float(CalcSumAsFloat(0));
  if (target != v) {
    target = v;
    s.needs_redraw = 1;
  }
  return Interp_IntResult(0);
}

// The value of "= v" or "(v)"; def when neither follows.
int32_t AssignedOrParenthesised(int32_t def) {
  if (Scan_AcceptAssign()) return CalcSum(0);
  if (Scan_AcceptChar('(')) {
    const int32_t v = CalcSum(0);
    Scan_AcceptCloseParen();
    return v;
  }
  return def;
}

// ---- polylines ----

struct PolySelection {
  int first, count;  // the lists addressed
};

// Loads lists from rows of the interpreter's array: an array reference or row,
// last row, first index, last index; then options o, c, t[=label], s.
bool DrawPolylines(DiagramElement* d, PolySelection sel) {
  if (!Scan_AcceptChar('(')) return false;
  int32_t firstRow, lastRow, firstIndex = 0, lastIndex = 0;
  const int32_t v = CalcSum(0);
  // The type belongs to the evaluation just done and must be read before another CalcSum can
  // replace it.
  const int32_t type = VT_Code(Intp->SumRes.Type);
  // Four consecutive type codes stand for array references, and the offset selects the entry. Its
  // first dimension gives the rows, its second the index range.
  if (type >= VT_ARRAYREF && type < VT_ARRAYREF + 4) {
    const ArrayRef* ref = Array_RingRef(type - VT_ARRAYREF);
    firstRow = ref->First1, lastRow = ref->Last1;
    firstIndex = ref->First2, lastIndex = ref->Last2;
  } else {
    // A single number addresses just that row, with both indices 0 unless they follow.
    firstRow = lastRow = v;
    if (Scan_AcceptComma()) lastRow = CalcSum(0);
    if (Scan_AcceptComma()) firstIndex = CalcSum(0);
    if (Scan_AcceptComma()) lastIndex = CalcSum(0);
  }
  // Lists do not scroll unless option "s" is given, which takes this bit out of the set mask and
  // puts it into the clear mask.
  uint8_t setFlags = DIA_PF_NO_SCROLL, clearFlags = 0;
  char label[21] = "";
  bool labelled = false;
  if (Scan_AcceptComma()) {
    for (;;) {
      // The comma between options is optional, so "oc" reads like "o,c"; the first other
      // character, such as ")", ends the list.
      Scan_AcceptComma();
      Scan_SkipBlanks();
      const char c = *Cur();
      if (c == 'o') setFlags |= DIA_PF_OPEN, clearFlags |= DIA_PF_CLOSED;
      else if (c == 'c') setFlags |= DIA_PF_CLOSED, clearFlags |= DIA_PF_OPEN;
      else if (c == 's') clearFlags |= DIA_PF_NO_SCROLL, setFlags &= uint8_t(~DIA_PF_NO_SCROLL);
      else if (c == 't') labelled = true;
      else break;
      ++Cur();
      if (c == 't' && Scan_AcceptChar('=')) Scan_ParseStringOrName(label, 8);
    }
  }
  Scan_AcceptCloseParen();
  // Checked only after the closing parenthesis, so a rejected row leaves the cursor behind the
  // call.
  if (firstRow < 0 || firstRow > 3999) return false;
  bool changed = false;
  for (int k = 0; k < sel.count; ++k) {
    DiagramPolyline& p = d->polylines[sel.first + k];
    const DiagramPolyline before = p;
    // List k takes row firstRow + k. Rows 10 to 12 over all twenty lists fill lists 0 to 2 and
    // switch the others off, while a single selected list takes row 10 only.
    const int32_t row = firstRow + k;
    if (row > lastRow) {
      p.array_number = -1;
    } else {
      p.array_number = row;
      p.first_index = firstIndex;
      p.last_index = lastIndex;
      p.flags = uint8_t((p.flags & ~clearFlags) | setFlags);
      if (labelled) {
        // Option "t" without a text labels each list with its own number.
        if (label[0]) StrCopyBounded(p.label, label, sizeof p.label);
        else std::snprintf(p.label, sizeof p.label, "%d", sel.first + k);
      }
    }
    // Comparing with the copy taken before means a script may repeat the same call without
    // requesting a redraw each time.
    changed |= std::memcmp(&before, &p, sizeof p) != 0;
  }
  d->polylines_enabled = 1;
  if (changed) d->polyline_redraw = 1;
  return true;
}

int32_t PolylineMember(DiagramElement* d, uint8_t flags) {
  bool given = false;
  const int32_t n = OptionalIndex(0, &given);
  if (given && (n < 0 || n >= DIA_POLYLINES)) return Interp_IntResult(0);
  // Without an index a write goes to all twenty lists, and a read answers for list 0.
  const PolySelection sel = given ? PolySelection{n, 1} : PolySelection{0, DIA_POLYLINES};
  // "poly(...)" and "poly.draw(...)" do the same. When another word follows the dot, the dot is
  // already consumed and the tests below start right at that word.
  if (*Cur() == '(' || (Scan_AcceptChar('.') && Member("draw"))) {
    if (Writing(flags)) DrawPolylines(d, sel);
    return Interp_IntResult(0);
  }
  DiagramPolyline& first = d->polylines[sel.first];
  bool changed = false;
  auto each = [&](auto&& apply) {
    for (int k = 0; k < sel.count; ++k) {
      DiagramPolyline& p = d->polylines[sel.first + k];
      const DiagramPolyline before = p;
      apply(p);
      changed |= std::memcmp(&before, &p, sizeof p) != 0;
    }
  };
  if (Member("clear")) {
    if (Writing(flags)) {
      each([](DiagramPolyline& p) { p.array_number = -1; });
      d->polylines_enabled = 0;
    }
  } else if (Member("dmode") || Member("width")) {
    // Member has just moved past the word, so its last letter tells "width" from "dmode".
    const bool width = Cur()[-1] == 'h';
    if (!Writing(flags)) return Interp_IntResult(width ? first.width : first.draw_mode);
    if (Scan_AcceptAssign()) {
      // Evaluated once outside the loop, because the expression can be read from the cursor only
      // once.
      const uint8_t v = uint8_t(CalcSum(0));
      each([&](DiagramPolyline& p) { (width ? p.width : p.draw_mode) = v; });
    }
  } else if (Member("color")) {
    if (!Writing(flags)) return Interp_IntResult(int32_t(first.colour));
    if (Scan_AcceptAssign()) {
      const uint32_t c = CalcColour(0);
      each([&](DiagramPolyline& p) { p.colour = c; });
    }
  } else if (Member("text")) {
    if (!Writing(flags)) {
      StrCopyBounded(Intp->StringBuf, first.label, sizeof Intp->StringBuf);
      Intp->ArgRes = {VT_STRING, 0.0};
      return 0;
    }
    if (Scan_AcceptAssign()) {
      char text[64];
      Scan_ParseStringExpr(text, sizeof text - 1, 0);
      each([&](DiagramPolyline& p) { StrCopyBounded(p.label, text, sizeof p.label); });
    }
  } else {
    return ErrorResult();
  }
  if (changed) d->polyline_redraw = 1;
  return Interp_IntResult(0);
}
}  // namespace

int32_t DIA_ScriptAccess(uint8_t flags) {
  DiagramElement* d = &DISP_Diagram;
  // The caller has consumed "dia", so this also accepts the long form "diagram".
  if (std::strncmp(Cur(), "gram", 4) == 0) Cur() += 4;
  if (!Scan_AcceptChar('.')) return ErrorResult();
  Scan_SkipBlanks();
  if (Member("clear")) {
    if (Writing(flags)) DIA_ClearPlot(d);
    return Interp_IntResult(0);
  }
  if (Member("ch")) return ChannelMember(d, flags);
  if (Member("poly")) return PolylineMember(d, flags);
  if (Member("sc")) return ScaleMember(d, flags);
  if (Member("plot_daq")) {
    if (!Writing(flags)) return Interp_IntResult(0);
    uint64_t end = DIA_Clock;
    if (Scan_AcceptChar('(')) {
      // Going through uint32_t prevents sign extension: -1 becomes 4294967295 and not the largest
      // 64-bit value.
      end = uint64_t(uint32_t(CalcSum(0)));
      Scan_AcceptCloseParen();
    }
    // Freezes the diagram at the present clock before loading. The next main line overwrites the
    // flags and decides anew.
    d->flags |= DIAF_FROZEN;
    d->view_time = DIA_Clock;
    d->time_base_start = DIA_Clock;
    DIA_LoadFromDaq(d, end);
    return Interp_IntResult(0);
  }
  if (Member("ready")) {
    if (!Writing(flags)) return Interp_IntResult(d->ready);
    // A bare "ready" keeps the present state; any nonzero value is stored as 1.
    d->ready = AssignedOrParenthesised(d->ready) != 0;
    return Interp_IntResult(0);
  }
  if (Member("run")) {
    if (!Writing(flags)) return Interp_IntResult(d->running);
    // A bare "run" starts the diagram, while "run = 0" and "run(0)" stop it.
    DIA_SetRunning(d, AssignedOrParenthesised(1) != 0);
    return Interp_IntResult(0);
  }
  return ErrorResult();
}
