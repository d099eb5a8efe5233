// Names from application files, scripts, web requests, transfers and peers,
// confined to their root folder. '/' and '\' both separate the parts of a name.
#pragma once
#include <cstdint>

// 1 when name stays below the folder it is given to: not empty, no leading
// separator, no drive letter or stream (no ':'), no ".." part and no control
// character; else 0.
int IsConfinedName(const char* name);

// root, '/' and name, with every '\' turned into '/', into output (size bytes);
// an empty root gives the name alone. The path must also stay below the root
// with its links followed: a link out of the root, or one that leads nowhere,
// is refused. Returns the length, or 0 with an empty output when the name is
// not confined or the path does not fit.
int JoinConfinedPath(char* output, int size, const char* root, const char* name);

// Joins folder and name with "/" into a buffer that the next call overwrites;
// cut 0..511 ends the text there. A result that does not fit is not cut: the
// call logs it and returns an empty text.
const char* AppendPathComponent(const char* folder, const char* name, int32_t cut);

// The longest file name (in bytes) that folder's file system takes when name is
// longer than that, else 0.
long FileNameLimitExceeded(const char* folder, const char* name);
