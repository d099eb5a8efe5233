#include "script/ph_w06.h"

int Script_PushContext(ScriptContext*) { return 0; }
