// The main window's tables that belong to editors not built yet.
#include "shell/main_form.h"

void TMainForm::UpdateCanopenChannelGrids(int32_t) {}
