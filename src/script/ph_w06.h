// Placeholder: the virtual machine's context push that a call of a script
// function from the display needs, until the virtual machine exists.
#pragma once

#include "script/ph_w05.h"

struct ScriptContext;

