// No menu-link dialog yet: keeps what it was asked and answers as set.
#include "appeditors/menu_link_form.h"

MenuLinkFormCalls MenuLinkFormPh = {0, -1, -1, 0, 1};

int TMenuLinkForm::Execute(int32_t page, int32_t line, int32_t pageStepping) {
  ++MenuLinkFormPh.calls;
  MenuLinkFormPh.page = page;
  MenuLinkFormPh.line = line;
  MenuLinkFormPh.pageStepping = pageStepping;
  return MenuLinkFormPh.answer;
}
