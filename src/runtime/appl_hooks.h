// The hooks through which the lower ranks of the terminal reach the higher
// ones: APPL_InstallHooks installs each owner's functions. The entry calls it
// first, and so does every test program and benchmark before anything runs.
#pragma once

void APPL_InstallHooks();
