// Placeholder: main-window state that the display interpreter reads.
#pragma once

// Full path of the loaded application file.
extern char CurrentFileName[260];
