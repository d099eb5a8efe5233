// The table element ("\table(") with its touch, keys and pen gestures.
#pragma once
#include <cstdint>

struct SysMessage;

struct TableElement {
  int32_t x, y, width, height;
  char name[32];
  int32_t relayout;
};
void TABLE_Init(TableElement* table, const int16_t* geometry);
// Parses the key list at cursor; 1 when it was not empty.
int TABLE_ParseArgs(const char** cursor, TableElement* table, int apply);
void TABLE_Draw(TableElement* table, int force);
int TABLE_TouchEvent(int line, const SysMessage* message);
// Feeds a pen message to the gesture recogniser; the recognised gesture code or 0.
int32_t DISP_RecordPenGesture(const SysMessage* message);
