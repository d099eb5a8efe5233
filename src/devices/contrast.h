// The LCD contrast table.
#pragma once

void CONTRAST_LoadTable();
