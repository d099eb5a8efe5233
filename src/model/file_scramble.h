// The file password's scramble of an application's lines: the 15-bit key made
// from the password and the line scrambler that keeps every character outside
// 0-9, A-Z, a-z.
#pragma once
#include <cstdint>

int32_t PasswordToKey(const char* password);
// Scrambles text into output (may be the same buffer) of maximum bytes; key 0 copies.
void ScrambleText(const char* text, char* output, int maximum, int32_t key);
void DescrambleText(const char* text, char* output, int maximum, int32_t key);
void CopyTextBounded(const char* source, char* destination, int size);
