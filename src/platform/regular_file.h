// Opening a file that a user named: only a regular file is opened, and opening
// never waits. A FIFO without a writer would block open() and a device would
// never end a read, so such a path is refused with the file still closed.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// The error number for a path that names a FIFO, a socket or a device (outside
// the range of errno values).
constexpr int kErrNotRegularFile = 0x7E01;

// Opens path with the flags of open(2) (O_RDONLY, O_WRONLY, O_RDWR, O_APPEND,
// O_TRUNC, O_CREAT with the permission bits mode) when it names a regular file.
// The open is non-blocking and the kind is checked on the opened descriptor, so
// a path swapped for a FIFO between a check and the open cannot block either;
// the descriptor is then made blocking again. Returns it (close-on-exec), or -1
// with errno: the open's own, EISDIR for a folder, kErrNotRegularFile for the
// rest.
int OpenRegularFile(const char* path, int flags, unsigned mode = 0644);
// The same for reading as a stdio stream; null with errno on failure (files
// written over go through platform/atomic_file.h).
std::FILE* OpenRegularFileStream(const char* path);
// Reads a whole regular file of at most limit bytes (a longer one: EFBIG).
// 1, or 0 with *error.
int ReadRegularFile(const char* path, std::string* bytes, size_t limit, int* error);
// "not a regular file" for kErrNotRegularFile, else the system's text.
const char* OpenErrorText(int error);
