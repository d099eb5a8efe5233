// The script event table: event codes and names.
#pragma once

// Name of an event code 0..31 ("" for 0, "??" for 31 and others).
const char* Script_EventName(int code);
