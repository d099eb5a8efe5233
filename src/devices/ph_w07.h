// Stand-in for the LCD contrast table the LCD driver loads, with the least
// behaviour it needs until its module exists.
#pragma once

void CONTRAST_LoadTable();               // LCD contrast table: nothing for now
