// The system's message text for an error code.
#pragma once

// strerror's text; "Strange error code (%d)" when the system has none.
const char* FormatSystemErrorText(int code);
