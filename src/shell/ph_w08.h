// Stand-in for the tool setting that shows page switches in the messages panel.
#pragma once
#include <cstdint>

extern int32_t ShowPageSwitchTrace;   // 1 = log page switches
