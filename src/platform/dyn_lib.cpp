/*
 * Loads shared libraries by plain name and looks up their functions through the dynamic loader.
 * DynLib_Open builds the file name and puts the search folder in front when one is set. That
 * folder and the last error are static buffers shared by all callers.
 */
#include "platform/dyn_lib.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
char g_searchDir[512] = "";
char g_lastError[256] = "";

void SetError(const char* text) {
  std::snprintf(g_lastError, sizeof g_lastError, "%s", text ? text : "");
}
}  // namespace

void DynLib_FileName(const char* name, char* out, int size) {
  if (!out || size <= 0) return;
  char lower[128];
  int n = 0;
  // Names are cut at 127 characters. The cast is needed because tolower is undefined for negative
  // values.
  for (const char* p = name ? name : ""; *p && n < int(sizeof lower) - 1; ++p)
    lower[n++] = char(std::tolower(static_cast<unsigned char>(*p)));
  lower[n] = 0;
  std::snprintf(out, size_t(size), "lib%s.so", lower);
}

void* DynLib_Open(const char* name) {
  SetError("");
  // A plain name only: a path would bypass the loader's search.
  if (!name || !*name || std::strchr(name, '/')) {
    SetError("not a plain library name");
    return nullptr;
  }
  char file[160];
  DynLib_FileName(name, file, sizeof file);
  char path[700];
  // Without a slash in the path dlopen uses its own search. With the folder "/opt/t", "NTCAN"
  // becomes "/opt/t/libntcan.so".
  if (g_searchDir[0])
    std::snprintf(path, sizeof path, "%s/%s", g_searchDir, file);
  else
    std::snprintf(path, sizeof path, "%s", file);
  // RTLD_NOW makes a library with unresolved functions fail here and not at a later call.
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) SetError(dlerror());
  return lib;
}

void* DynLib_Symbol(void* lib, const char* name) {
  if (!lib || !name) return nullptr;
  return dlsym(lib, name);
}

void DynLib_Close(void* lib) {
  if (lib) dlclose(lib);
}

const char* DynLib_LastError() { return g_lastError; }

void DynLib_SetSearchDir(const char* dir) {
  std::snprintf(g_searchDir, sizeof g_searchDir, "%s", dir ? dir : "");
}
