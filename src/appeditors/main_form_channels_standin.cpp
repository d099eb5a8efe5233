// No check of the CANopen channel definitions yet: they count as correct.
#include "shell/main_form.h"

bool TMainForm::CheckChannelDefinitions() { return true; }
