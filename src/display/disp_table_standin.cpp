/*
 * Keeps a table element's position and size and hands its inclusive corners to a frame helper;
 * arguments are skipped rather than stored, and touch events are ignored.
 */
#include "display/disp_table.h"

#include "display/disp_elements_standin.h"

void TABLE_Init(TableElement* t, const int16_t* g) {
  if (!t) return;
  *t = TableElement{};
  if (g) t->x = g[0], t->y = g[1], t->width = g[2], t->height = g[3];
}

int TABLE_ParseArgs(const char** cursor, TableElement*, int) {
  if (!cursor || !*cursor) return 0;
  // The first ')' ends the arguments, even inside nested parentheses or quotes.
  const char* p = *cursor;
  while (*p && *p != ')') ++p;
  const int any = p != *cursor;
  *cursor = *p ? p + 1 : p;
  return any;
}

void TABLE_Draw(TableElement* t, int) {
  if (t) StandIn_Frame(t->x, t->y, t->x + t->width - 1, t->y + t->height - 1);
}

int TABLE_TouchEvent(int, const SysMessage*) { return 0; }
int32_t DISP_RecordPenGesture(const SysMessage*) { return 0; }
