// Libraries loaded at run time by plain name. "ntcan" becomes "libntcan.so",
// found by the dynamic loader's search (never the working directory).
#pragma once

// The library handle, or null when it cannot be loaded (reason in DynLib_LastError).
void* DynLib_Open(const char* name);
// The address of an exported function, or null.
void* DynLib_Symbol(void* lib, const char* name);
void DynLib_Close(void* lib);
// The loader's text for the last failure of DynLib_Open ("" when none).
const char* DynLib_LastError();
// The file name a plain name is loaded by ("libntcan.so"), bounded by size.
void DynLib_FileName(const char* name, char* out, int size);

// Tests: load from this folder only instead of the loader's search; null or ""
// returns to the loader's search.
void DynLib_SetSearchDir(const char* dir);
