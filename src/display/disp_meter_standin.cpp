/*
 * Gives the meter element a minimal behaviour: its box is copied from the line geometry at init
 * and drawn as a plain frame, the value is ignored, and a written definition has no keys.
 */
#include "display/disp_meter.h"

#include "display/disp_elements_standin.h"
#include "display/disp_table.h"
#include "model/common_text.h"

void METER_Init(MeterElement* m, const int16_t* g) {
  if (!m) return;
  *m = MeterElement{0, 0, 100, 100, 1};
  if (g) m->x = g[0], m->y = g[1], m->width = g[2], m->height = g[3];
}

int METER_ParseArgs(const char** cursor, MeterElement* m) { return m ? TABLE_ParseArgs(cursor, nullptr, 0) : 0; }

void METER_Draw(MeterElement* m, float) {
  if (m) StandIn_Frame(m->x, m->y, m->x + m->width - 1, m->y + m->height - 1);
}

void METER_WriteDefinition(const MeterElement*, char* output, int size) {
  if (output && size > 0) StrCopyBounded(output, "\\meter()", size);
}
