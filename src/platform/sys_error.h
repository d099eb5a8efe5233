// The system's message text for an error code.
#pragma once

// The text of a Windows Sockets code or an errno value, without a trailing LF
// or CR; "Strange error code (%d)" when the system has no text for it (or one
// longer than 254 characters). One buffer per thread, overwritten by the next call.
const char* FormatSystemErrorText(int code);
