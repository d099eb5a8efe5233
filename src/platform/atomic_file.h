// Replacing a file whole without ever leaving it half-written: the new bytes go
// to a temporary file in the target's folder, which is flushed to the disk and
// then renamed over the target. Until the rename the target keeps its old bytes;
// on any failure the temporary file is removed and the target is left as it was.
#pragma once
#include <cstddef>

// A plain record (it may be zeroed); fd is only valid after AtomicFile_Begin.
struct AtomicFile {
  int fd;              // the temporary file, -1 when none is open
  int error;           // errno of the first failure
  char target[4096];
  char temp[4096 + 32];  // empty when there is no temporary file
};

// Creates the temporary file beside path with the permission bits mode (the
// process's umask applies). 1, or 0 with file->error.
// Writes every byte to fd, again after an interrupted call: 0 when all is
// written, else the error number, or -1 when a write took nothing.
int FD_WriteAll(int fd, const void* bytes, size_t count);

int AtomicFile_Begin(AtomicFile* file, const char* path, unsigned mode);
// Writes every byte, retrying short writes; 0 with file->error when the disk
// refuses a byte (the file must then be abandoned).
int AtomicFile_WriteAll(AtomicFile* file, const void* bytes, size_t count);
// Syncs, closes and renames the temporary file over the target. 1, or 0 with
// file->error and the temporary file removed.
int AtomicFile_Commit(AtomicFile* file);
// Closes and removes the temporary file; the target stays as it was.
void AtomicFile_Abandon(AtomicFile* file);

// The whole sequence for bytes held in memory. 1, or 0 with *error (errno).
int AtomicFile_Replace(const char* path, const void* bytes, size_t count, unsigned mode, int* error);
