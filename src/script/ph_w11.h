// Stand-ins for neighbours of the virtual machine and the compile driver that
// later work of this folder provides (the script event table).
#pragma once

// Name of an event code 0..31 ("" for 0, "??" for 31 and others).
const char* Script_EventName(int code);
