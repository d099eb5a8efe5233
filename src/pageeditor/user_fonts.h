// The six user-font slots as the font commands list them, the font memory
// line, and replacing a slot's font from a font file.
#pragma once
#include <cstdint>
#include <string>

// "User Font #%d (unused)", "User Font #%d : \"%s\" , %d * %d pixel" or
// "User Font #%d : \"%s\" - FAILED LOADING" (at most 80 characters).
std::string UserFontSlotText(int32_t slot);
// " Font Memory: %ld of %ld bytes used" (German for language 49).
std::string UserFontMemoryLine();
// The font of a slot from a file whose name is a valid short name; the
// application is marked modified (the stored font records change). Returns 1,
// or 0 with the short-name error in *error, or -1 with why the file is no font
// the display can draw (it cannot be read, its header or size is wrong) in
// *error; the slot is unchanged then.
int UserFont_Replace(int32_t slot, const char* path, std::string* error);
