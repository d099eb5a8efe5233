// The "File exists" question before a file is written over.
#pragma once
#include <cstdint>

// True when path names no file, or when the user answered Yes to the question
// (a box with caption, null for the product title, and the given icon flags).
bool MayWriteOver(const char* path, const char* caption, uint32_t iconFlags);
