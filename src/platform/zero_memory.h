// Clearing of large blocks that a process often never uses whole.
#pragma once
#include <cstddef>

// Sets n bytes at p to zero like memset, but leaves out the whole pages that
// were never touched (neither in memory nor swapped out): they read as zero
// already, and writing them would only commit them, which on a first clear of a
// big table costs more than the clear. Only for anonymous memory (zero-
// initialised statics, the heap, anonymous mappings), never for initialised
// data or file mappings. Small blocks, and a system that does not tell which
// pages are in use, get a plain memset.
void Mem_ZeroBlock(void* p, size_t n);

// Tests: act as if the system had swap, so that pages not in memory are looked
// up in the kernel's page map (without swap they are known to be untouched).
void Mem_AssumeSwapForTests(bool on);
