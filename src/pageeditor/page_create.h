// Creating an empty display page in the application's page table.
#pragma once
#include <cstdint>

// Creates a page in slot page; with a negative page in the first free slot. When
// the slot is in use, the pages from it up to the next free slot move up by one.
// The page gets the name "page<n>", the target's display size and the default
// page colours. Returns the slot, or -1 (logged) when no slot is free or the
// index is illegal.
int32_t PageEd_CreatePage(int32_t page);
