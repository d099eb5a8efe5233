// Placeholder: the virtual machine's context push that a call of a script
// function from the display needs, until the virtual machine exists.
#pragma once

struct ScriptContext;

// 0: no context could be pushed (no virtual machine yet).
int Script_PushContext(ScriptContext* context);
