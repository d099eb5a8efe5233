// The system's message text for an error code (stand-in).
#pragma once

const char* FormatSystemErrorText(int code);
