// Stand-in for a scanner helper that the script language shares with the
// display interpreter.
#include "runtime/ph_w09.h"

int Scan_PtrAcceptCharAlias(const char** cursor, char c) {
  const char* p = *cursor;
  while (*p == ' ') ++p;
  if (*p != c) return 0;
  *cursor = p + 1;
  return 1;
}
