/*
 * Stores the six date and time parts in an entry as given, without conversion.
 */
#include "model/dir_entry.h"

void DirEntry_SetTime(DirEntry* e, int year, int month, int day, int hour, int minute, int second) {
  e->year = year;
  e->month = month;
  e->day = day;
  e->hour = hour;
  e->minute = minute;
  e->second = second;
}
