// Names from application files, scripts, web requests, transfers and peers,
// confined to their root folder. '/' and '\' both separate the parts of a name.
#pragma once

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
