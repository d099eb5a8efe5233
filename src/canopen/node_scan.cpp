// The node scan: reads 0x1000, 0x1008 and 0x291A of every node id but the own
// one through SDO client channel 0, lists the nodes that answered in a window
// on the display, and moves channel 0 to the node the operator picks.
#include "canopen/node_scan.h"

#include <cstring>

#include "canopen/ccm.h"
#include "canopen/cop_slave.h"
#include "canopen/sdoc.h"
#include "can/can_timebase.h"
#include "display/lcd/lcd_draw.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "base/common_bytes.h"
#include "base/common_text.h"
#include "model/appl_run_state.h"
#include "model/display_requests.h"
#include "model/appl_calls.h"
#include "runtime/interp/interp_eval.h"
#include "runtime/interp/interp_scan.h"
#include "runtime/interp/interp_state.h"
#include "canopen/sdo_slots.h"
#include "base/msg_log.h"

NodeScanRecord NodeScanData;
int32_t COP_NodeScanState = 0;

namespace {

constexpr uint8_t kVisibleString = 9;
constexpr uint8_t kKeyEnter = 13, kKeyUp = 72, kKeyDown = 80;

// S, State and Cur are shorthands for globals shared with other modules, so an assignment through
// them changes NodeScanData, COP_NodeScanState or the interpreter's scan position directly.
NodeScanRecord& S() { return NodeScanData; }
int32_t& State() { return COP_NodeScanState; }
inline const char*& Cur() { return Intp->ScanPtr; }

// States 1, 2, 3 and 6 count as running. The finished states 5 and 7, and 4 after a stop, do not,
// so a new "run" may start from them.
bool Running() {
  const int32_t s = State();
  return s == 1 || s == 2 || s == 3 || s == 6;
}

// The received text of channel 0's slot, at most 30 characters.
void CopyReceivedText(char* out, const SdoTransferSlot& slot) {
  // Both targets, name and text, hold 32 bytes, so 30 characters and the terminator fit.
  const int n = slot.length > 30 ? 30 : slot.length;
  std::memcpy(out, slot.data, size_t(n));
  out[n] = 0;
  out[StrLenBounded(out, n)] = 0;
}

// The next node id to read, skipping the own one; state 5 and the selection
// when the ids are used up.
void Advance() {
  NodeScanRecord& s = S();
  s.object = 0x1000;
  // The loop steps at least once and passes over the own id. With own id 5, node 4 is followed by
  // 6; with own id 127, node 126 is followed by 128, which ends the scan below.
  do {
    ++s.currentNode;
  } while (s.currentNode == COP_GetNodeId());
  if (s.currentNode <= 127) {
    State() = 2;
    return;
  }
  State() = 5;
  // The first entry is selected unless the node that channel 0 served before the scan was found
  // again. An empty list gives -1.
  s.selection = s.count ? 0 : -1;
  for (int i = 0; i < s.count; ++i)
    if (s.entries[i].nodeId == s.preselected) s.selection = i;
}

// Points an SDO client channel at a node and returns 1, or 0 when the definition fails. Both
// NodeScanStartRead and the final switch to the picked node go through here.
int NodeScanDefineClient(int channel, int node) {
  SdoClientParam& p = COP_SdoClients[channel];
  // Flags of 0x0F mark a channel that is already defined. It has to be undefined before its
  // parameters are overwritten.
  if (p.flags == 0x0F) CcmUndefineSdoClient(uint16_t(0x1280 + channel));
  p = SdoClientParam{};
  p.flags = 0x0F;
  p.timeout = 1000;
  p.clientIndex = uint16_t(0x1280 + channel);
  // The default SDO identifiers follow from the node id: node 5 answers on 0x585 and listens on
  // 0x605.
  p.cobIdRx = 0x580u + uint32_t(node);
  p.cobIdTx = 0x600u + uint32_t(node);
  p.serverNodeId = uint8_t(node);
  const tCopKernel r = CcmDefineSdoClients(&p, 1);
  if (r != kCopSuccessful) {
    trace("NodeScan: Error defining SDO client (id=%d): Ret = 0x%X \n", node, unsigned(r));
    return 0;
  }
  return 1;
}

// Takes the end of a read started by NodeScanStartRead and picks the next step from the object
// that was read: 0x1000 decides whether the node exists, 0x1008 and 0x291A only add texts. Going
// back to state 2 lets NodeScanProcess start the next read.
void NodeScanCallback(int channel) {
  NodeScanRecord& s = S();
  SdoTransferSlot& slot = SdoSlots[channel >= 0 && channel < 16 ? channel : 0];
  // The entry behind the last counted one is filled across three reads. It stays out of the list
  // until count is raised after the third.
  const int i = s.count;
  if (i > 126) {
    Advance();
  } else {
    NodeScanEntry& e = s.entries[i];
    const bool finished = slot.state == 4;
    switch (s.object) {
      case 0x1000:
        if (finished) {
          e.nodeId = s.currentNode;
          e.deviceType = GetLE32(slot.data);
          // The placeholder stays as the name when the following read of 0x1008 fails.
          StrCopyBounded(e.name, "<NoName>", sizeof e.name);
          e.text[0] = 0;
          s.object = 0x1008;
          State() = 2;
        } else if (slot.state == 5 && slot.abortCode == kSdoAbortCannotStore) {
          s.errors |= 1;  // stays in state 3 until stopped or reset
        } else if (slot.state == 5) {
          // Another abort on 0x1000 means that this node id gave no usable answer, so the scan
          // goes on with the next id and adds no entry.
          Advance();
        } else {
          // Neither finished nor aborted: object and node stay as they are, so the same read is
          // made again.
          State() = 2;
        }
        break;
      case 0x1008:
        if (finished) CopyReceivedText(e.name, slot);
        s.object = 0x291A;
        State() = 2;
        break;
      case 0x291A:
        if (finished) CopyReceivedText(e.text, slot);
        else e.text[0] = 0;
        ++s.count;
        Advance();
        break;
      default: Advance(); break;
    }
  }
  // Releases the slot. NodeScanStartRead needs a requester of 0 or 'n', and other users of channel
  // 0 can tell from the 0 that the scan has let go.
  slot.state = 0;
  slot.requester = 0;
}

// Starts one read on channel 0. A return of 0 leaves NodeScanProcess in state 2, so the same read
// is tried again at its next call.
int NodeScanStartRead(int node, uint16_t index) {
  SdoTransferSlot& slot = SdoSlots[0];
  if (XUT_Prot_IsSdoBusy(0) || (slot.requester != 0 && slot.requester != 'n')) return 0;
  S().busy = 1;
  slot.requester = 'n';
  // The client is redefined only when the node changes, so the three reads of one node share one
  // definition.
  if (COP_SdoClients[0].serverNodeId != node && !NodeScanDefineClient(0, node)) return 0;
  XUT_Prot_PackSdoValue(0, kVisibleString, &slot);
  S().readStart = TIM_GetTime100us();
  return XutProt(0, index, 0, NodeScanCallback, 'n', 0, kVisibleString);
}

// Only requests a scan. NodeScanProcess does the rest once it sees state 1, and a second request
// before that changes nothing.
void Start() {
  NodeScanRecord& s = S();
  if (State() == 1) return;
  s.visible = (s.options & 1) ? 0 : 1;
  s.redrawFrame = 1;
  s.count = 0;
  s.errors = 0;
  s.currentNode = 0;
  s.selection = -1;
  State() = 1;
}

void Stop() {
  NodeScanRecord& s = S();
  if (s.visible) {
    // The window covered part of the page, so the page has to be drawn again once it closes.
    DISP_Page.redraw_all = 1;
    APPL_LatchEncoderPosition(1);
  }
  s.visible = 0;
  State() = 4;
  s.busy = 0;
}

void Show(bool visible) {
  NodeScanRecord& s = S();
  // Opening the window again after a switch goes back from 7 to 5, so the heading shows the number
  // of nodes found again.
  if (visible && !s.visible && State() == 7) State() = 5;
  s.visible = visible ? 1 : 0;
}

// The value of an assignment: in parentheses, after "=", or the assigned value;
// a following "," gives the options byte.
int32_t AssignedValue(uint8_t flags, bool withOptions) {
  // Only these two flags pass to the nested expression. The assignment flag must not, or the
  // operands would be evaluated as assignment targets too.
  const uint8_t nested = uint8_t(flags & (EF_SYNTAX_ONLY | EF_NO_OUTSIDE_EFFECT));
  int32_t v = Intp->PendingInt;
  const bool paren = Scan_AcceptOpenParen();
  if (paren || Scan_AcceptAssign()) {
    v = CalcSum(nested);
    if (withOptions && Scan_AcceptComma()) S().options = uint8_t(CalcSum(nested));
    if (paren) Scan_AcceptCloseParen();
  }
  return v;
}

// Reading tells whether a scan runs. Assigning 0 stops it, 2 opens the window and scans only if
// the list is empty, a negative value just asks, and other values start a scan unless one is
// running.
int32_t Run(uint8_t flags) {
  if (!(flags & EF_ASSIGN)) return Interp_IntResult(Running() ? 1 : 0);
  int32_t v = AssignedValue(flags, true);
  if (flags & EF_SYNTAX_ONLY) return Interp_IntResult(0);
  if (v == 2) {
    if (!S().visible && State() == 7) State() = 5;
    S().visible = 1;
    // With three nodes listed, v becomes -1 and the code below only reports the running state.
    // With none it becomes 1 and starts a scan.
    v = S().count ? -1 : 1;
  }
  if (v == 0) {
    if (!DISP_OfflineRendering) Stop();
    return Interp_IntResult(0);
  }
  if (v < 0) return Interp_IntResult(Running() ? 1 : 0);
  if (!Running()) Start();
  return Interp_IntResult(1);
}

void PrintEntry(const NodeScanEntry& e) {
  char line[64];
  int n = 0;
  // Appends at most max characters and keeps the last byte of line free for the terminator.
  auto put = [&](const char* text, int max) {
    for (int k = 0; text[k] && k < max && n < int(sizeof line) - 1; ++k) line[n++] = text[k];
  };
  // Three digits with leading zeros keep the columns aligned: node 7 becomes "007".
  char id[4] = {char('0' + e.nodeId / 100 % 10), char('0' + e.nodeId / 10 % 10), char('0' + e.nodeId % 10), 0};
  put("\r\n", 2);
  put(id, 3);
  put(" ", 1);
  put(e.name, 31);
  // The text column starts 15 characters into the row, behind the id, a blank and 11 characters of
  // name. A longer name pushes it to the right.
  if (e.text[0]) {
    while (n < 2 + 15) line[n++] = ' ';
    put(e.text, 21);
  }
  line[n] = 0;
  LCD_PutString(line);
}

}  // namespace

int32_t CalcNodeScan(uint8_t flags) {
  Intp->Dynamic = 1;
  NodeScanRecord& s = S();
  const bool assign = (flags & EF_ASSIGN) != 0;
  if (*Cur() != '.') return Intp->ArgRes = {VT_ERROR, 0.0}, 0;
  ++Cur();
  if (Scan_PtrAcceptKeyword(&Cur(), "count")) return Interp_IntResult(s.count);
  if (Scan_PtrAcceptKeyword(&Cur(), "reset")) {
    if (assign && !(flags & EF_SYNTAX_ONLY) && !DISP_OfflineRendering) NodeScanReset();
    return Interp_IntResult(State() == 0 ? 1 : 0);
  }
  if (Scan_PtrAcceptKeyword(&Cur(), "run")) return Run(flags);
  // Has to be tried before "sel", which is the beginning of the same text.
  if (Scan_PtrAcceptText(&Cur(), "sel.id")) {
    const int32_t sel = s.selection;
    return Interp_IntResult(sel >= 0 && sel < NODE_SCAN_ENTRIES ? s.entries[sel].nodeId : 0);
  }
  if (Scan_PtrAcceptKeyword(&Cur(), "sel")) {
    if (!assign) return Intp->ArgRes = {VT_ERROR, 0.0}, 0;
    const int32_t v = AssignedValue(flags, false);
    // The value is stored as given. Enter, "sel.id" and the switch in NodeScanProcess check the
    // range before they use it as an index.
    if (!(flags & EF_SYNTAX_ONLY)) s.selection = v;
    return Interp_IntResult(v);
  }
  if (Scan_PtrAcceptKeyword(&Cur(), "show")) {
    if (assign) {
      const int32_t v = AssignedValue(flags, false);
      if (!(flags & EF_SYNTAX_ONLY)) Show(v != 0);
    }
    return Interp_IntResult(s.visible);
  }
  if (Scan_PtrAcceptKeyword(&Cur(), "state")) return Interp_IntResult(State());
  return Intp->ArgRes = {VT_ERROR, 0.0}, 0;
}

// Clears the list, options and state, then sets what must not be zero: no selection, and a window
// inset from the display edges. A width of 320 gives x from 16 to 303.
void NodeScanReset() {
  NodeScanRecord& s = S();
  s = NodeScanRecord{};
  State() = 0;
  s.selection = -1;
  s.shownSelection = -1;
  s.x1 = 16;
  s.y1 = 32;
  s.x2 = int16_t(LCD_GetWidth() - 1 - 16);
  s.y2 = int16_t(LCD_GetHeight() - 1 - 40);
}

// Does one step per call and never waits. State 3 has no case because NodeScanCallback ends it.
void NodeScanProcess() {
  if (APPL_RunMode != 1) return;
  NodeScanRecord& s = S();
  if (State() > 7) State() = 4;
  switch (State()) {
    case 1:
      // Stays in state 1 while the NMT state is 0; the window shows the waiting note meanwhile.
      if (COP_GetNmtState() == 0) return;
      // Must be saved before the first read, which points channel 0 at another node.
      s.preselected = COP_SdoClients[0].serverNodeId;
      s.count = 0;
      s.currentNode = 0;
      s.redrawFrame = 1;
      Advance();
      break;
    case 2:
      if (NodeScanStartRead(s.currentNode, s.object)) State() = 3;
      break;
    case 5: s.busy = 0; break;
    case 6:
      // The 16-bit difference survives a wrap of the tick counter: from 65500 to 165 it is 201,
      // just past the 2 second delay. The client is defined last in the condition, so a failed
      // definition keeps state 6 and is tried again.
      if (uint16_t(uint16_t(TIM_GetTickCount()) - s.switchTick) > 200 && s.selection >= 0 && s.selection <= 126 &&
          NodeScanDefineClient(0, s.entries[s.selection].nodeId)) {
        State() = 7;
        APPL_LatchEncoderPosition(1);
        s.redrawFrame = 1;
      }
      break;
    default: break;
  }
}

void NodeScanRequestRedraw() { S().redrawFrame = 1; }

int NodeScanIsBusy() { return State() == 2 || State() == 3 ? 1 : 0; }
// Set by the first read and kept between reads, unlike NodeScanIsBusy, which follows the state.
int NodeScanDisplayActive() { return S().busy; }
int NodeScanWindowOpen() { return S().visible; }

// Enter is taken even when nothing valid is selected, so the key does not reach the page below the
// window.
int NodeScanHandleKey(uint8_t key) {
  NodeScanRecord& s = S();
  if (DISP_OfflineRendering || !s.visible || (s.options & 2)) return 0;
  switch (key) {
    case kKeyEnter:
      if (s.selection >= 0 && s.selection < s.count) {
        State() = 6;
        s.switchTick = uint16_t(TIM_GetTickCount());
        s.redrawFrame = 1;
      }
      return 1;
    case kKeyUp:
      // Up wraps from the first entry to the last: with five nodes 0 becomes 4. An empty list
      // gives 0, which Enter then rejects.
      s.selection = s.selection > 0 ? s.selection - 1 : (s.count ? s.count - 1 : 0);
      return 1;
    case kKeyDown:
      s.selection = s.selection + 1 < s.count ? s.selection + 1 : 0;
      return 1;
    default: return 0;
  }
}

void NodeScan() {
  NodeScanRecord& s = S();
  if (!s.visible) return;
  // 1.
  LcdDrawContext saved;
  LCD_SaveDrawContext(&saved);
  LCD_SetClipWindow(nullptr, 0);
  LCD_SetDrawMode(0);
  LCD_SetFont(FONT_Default());
  LCD_SetZoom(1, 1);
  // 2.
  const int progress = s.currentNode * 100 / 127;
  // The list is drawn again only when something in it differs from what was last shown; the
  // heading is written on each call.
  if (s.count != s.shownCount || s.selection != s.shownSelection || s.errors != s.shownErrors) s.redrawList = 1;
  s.shownCount = s.count;
  s.shownSelection = s.selection;
  s.shownErrors = s.errors;
  // Progress has to rise by more than five points: after 0, the next redraw comes at 6 percent.
  if (progress > s.shownProgress + 5) {
    s.shownProgress = progress;
    s.redrawList = 1;
  }
  const DisplayRect rect{s.x1, s.y1, s.x2, s.y2};
  // 3.
  if (s.redrawFrame) {
    // The border lies one pixel outside the window, so it is drawn before the clip narrows to the
    // window, and only if that pixel is still on the display.
    if (s.x1 > 0 && s.y1 > 0 && s.x2 < LCD_GetWidth() - 1 && s.y2 < LCD_GetHeight() - 1) {
      LCD_DrawLineAbs(s.x1 - 1, s.y1 - 1, s.x2 + 1, s.y1 - 1, 1, 0xFFFF, 0);
      LCD_DrawLineAbs(s.x2 + 1, s.y1 - 1, s.x2 + 1, s.y2 + 1, 1, 0xFFFF, 0);
      LCD_DrawLineAbs(s.x2 + 1, s.y2 + 1, s.x1 - 1, s.y2 + 1, 1, 0xFFFF, 0);
      LCD_DrawLineAbs(s.x1 - 1, s.y2 + 1, s.x1 - 1, s.y1 - 1, 1, 0xFFFF, 0);
    }
    LCD_SetClipWindow(&rect, 0);
    LCD_SetDrawMode(0);
    LCD_ClearScreen();
    // Clearing the window also wiped the list.
    s.redrawList = 1;
  }
  // 4.
  LCD_SetClipWindow(&rect, 0);
  LCD_SetDrawMode(0);
  LCD_GotoCell(0, 0);
  const int32_t state = State();
  if (state == 0 || state == 5) {
    LCD_Printf("NodeScan: %d node%c found", int(s.count), s.count == 1 ? ' ' : 's');
  } else if (state == 6) {
    const int sel = s.selection >= 0 && s.selection < NODE_SCAN_ENTRIES ? s.selection : 0;
    LCD_Printf("Switch to node %d ..", int(s.entries[sel].nodeId));
  } else {
    LCD_Printf("Scanning.. %d %%", progress);
  }
  LCD_ClearToEndOfLine();
  // 5.
  if (s.redrawList) {
    for (int i = 0; i < s.count && i < NODE_SCAN_ENTRIES; ++i) {
      // The selected row has its own draw mode, and a different one once the switch was requested
      // or done.
      LCD_SetDrawMode(i == s.selection ? (state == 6 || state == 7 ? 12 : 6) : 0);
      PrintEntry(s.entries[i]);
      LCD_ClearToEndOfLine();
    }
    LCD_SetDrawMode(0);
    if (state == 5 && s.count == 0) LCD_Printf("\r\n Note: skipped own node ID (%03d) !", int(COP_GetNodeId()));
    if (state == 1) LCD_Printf("\r\n Waiting for NMT (NmtState=%d) !", int(COP_GetNmtState()));
    if (LCD_GetCursorRow() < LCD_GetLastRow() && (s.errors & 1)) LCD_PutString("\r\n Error: CAN-transmission failed !");
  }
  // 6.
  LCD_RestoreDrawContext(&saved);
  // Requests are cleared only after drawing. Those made while the window is hidden stay pending,
  // because the function returns early then.
  s.redrawFrame = 0;
  s.redrawList = 0;
}
