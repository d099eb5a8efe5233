// Script language: the run slice of the virtual machine. The run operations
// by opcode and one instruction's run are in cli_script_step.h.
#pragma once

#include "script/cli_script_step.h"
