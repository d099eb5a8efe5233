// Stand-ins for the shell services the simulator window uses that the shell does
// not offer yet: the help topics. (The edited element's marker is the main
// window's own state.)
#pragma once
#include <cstdint>

#include "shell/main_form_state.h"

// Shows a help topic; non-zero when known.
int Help_ShowTopic(int topic);
