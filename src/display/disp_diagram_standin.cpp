/*
 * Gives the diagram element a position and a plain frame without plotting anything; sampling does
 * nothing, and touch and script access answer 0.
 */
#include "display/disp_diagram.h"

#include <algorithm>

#include "display/disp_elements_standin.h"
#include "runtime/interp_state.h"

DiagramElement DISP_Diagram;
int32_t DIA_DrawSuspended = 0;

namespace {
// Text cursor of the interpreter over the element text behind its tag.
const char*& Cursor() { return Intp->ScanPtr; }
}  // namespace

void DIA_InitDiagram(DiagramElement* d) {
  if (d) *d = DiagramElement{};
}
void DIA_ResetChannels(DiagramElement*) {}

// Sizes below 1 count as 1, and x2 and y2 are inclusive. The cursor moves to the next character
// below 0x20, the terminating zero included, so that the interpreter goes on behind the element's
// text.
int DIA_ParseDefinition(DiagramElement* d, void*, int x, int, const void*, const char*, int height, int width, int y) {
  if (!d) return 0;
  d->x1 = x, d->y1 = y;
  d->x2 = x + std::max(width, 1) - 1, d->y2 = y + std::max(height, 1) - 1;
  d->defined = 1;
  d->changed = 1;
  const char* p = Cursor();
  while (uint8_t(*p) >= 0x20) ++p;
  Cursor() = p;
  return 1;
}

void DIA_Draw(DiagramElement* d, void*) {
  // Returning here leaves changed and full_redraw set for a later call.
  if (!d || !d->defined || DIA_DrawSuspended) return;
  StandIn_Frame(d->x1, d->y1, d->x2, d->y2);
  d->changed = 0;
  d->full_redraw = 0;
}

int32_t DIA_ScriptAccess(uint8_t) { return Interp_IntResult(0); }
void DAQ_SampleTick() {}
int DISP_DiagramTouchOption(int) { return 0; }
int DIA_HandleTouch(int, const SysMessage*) { return 0; }
