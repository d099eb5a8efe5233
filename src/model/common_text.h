// Common text, number, path and code-page routines shared by every subsystem.
#pragma once
#include <cstddef>
#include <cstdint>

// Length of text, but not more than maximum.
int StrLenBounded(const char* text, int maximum);
// Copies source into destination of size bytes, always terminated; size <= 0 writes nothing.
void StrCopyBounded(char* destination, const char* source, int size);
