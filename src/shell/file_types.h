// Registering the application-file extension with the desktop: a shared-mime-info
// package in $XDG_DATA_HOME/mime/packages (then update-mime-database), a desktop
// entry in $XDG_DATA_HOME/applications that opens the file with the executable,
// made the default handler with xdg-mime, and the type's icon copied from data/.
// $XDG_DATA_HOME defaults to ~/.local/share. Tools run with an argument vector.
#pragma once
#include <cstdint>
#include <string>

// The MIME type for a type name: "application/x-" and the name in lower case
// with blanks as "-" ("Xuterian Terminal" -> "application/x-xuterian-terminal").
std::string FileType_MimeType(const char* typeName);
// The desktop entry's file name (without folder).
extern const char* const FileType_DesktopFileName;
// The Exec value for the executable: the path in double quotes, escaped as the
// desktop entry format wants, and " %f".
std::string FileType_ExecValue(const char* executable);

// Writes the entries and runs the tools; 1 when everything succeeded. A failed
// write or tool run is logged (level 63). The icon is the executable's folder's
// data/xut_file.svg; the icon index has no meaning on this desktop.
int RegisterFileType(const char* extension, const char* typeName, const char* description, int32_t iconIndex,
                     const char* executable);

// Stores the executable's full path as the tool's Executable value.
int FileType_StoreExecutable(const char* executable);
