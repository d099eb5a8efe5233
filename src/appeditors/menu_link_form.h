// The menu-link check dialog: the menu lines of a page whose page link leads
// nowhere, one after the other, each with a new target to choose.
#pragma once
#include <cstdint>

class TMenuLinkForm {
 public:
  // Modal; returns the modal result (1 OK). line: the first line shown (-1 the
  // first menu line); pageStepping 1 lets the dialog go on to other pages.
  static int Execute(int32_t page, int32_t line, int32_t pageStepping);
};

// What the dialog was last asked and how it answers (kept by its stand-in).
struct MenuLinkFormCalls {
  int32_t calls;
  int32_t page, line, pageStepping;
  int32_t answer;  // the modal result it gives, 1 unless a test sets it
};
extern MenuLinkFormCalls MenuLinkFormPh;
