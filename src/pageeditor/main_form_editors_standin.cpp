// The main window's tables that belong to editors not built yet.
#include "shell/main_form.h"

MainFormEditorCalls MainFormEditorsPh = {0, -1, -1, -1, -1};

void TMainForm::UpdateCanopenChannelGrids(int32_t) {}
