// The web server's remote control of the simulated terminal (touch, keys,
// display commands and expressions) and its script inspector (globals,
// resources, stack, marked source, the poll record and debugger commands).
#pragma once
#include <cstdint>

struct HttpConnection;

// ---- remote control ----
// Back to no button pressed at (0, 0), and no web debugger attached.
void HttpSrv_ResetRemoteControl();
// Answers "_remctrl.htm" with its query (GET or POST).
void HttpSrv_OnRemoteControl(HttpConnection* connection);
// Browser key code to terminal key code (0: no key).
int HttpSrv_KeyNameToCode(int browserCode);

// ---- script inspector ----
// Section flags.
enum : int { INSPECT_GLOBALS = 1, INSPECT_RESOURCES = 2, INSPECT_STACK = 4, INSPECT_SOURCE = 8 };
// Fragment flags: HTML (escapes, marks, anchors) or plain text.
enum : int { INSPECT_HTML = 1, INSPECT_TEXT = 2 };
// Answers a path that starts with "script", rest being what follows; the body length.
int UpdateAfterDebuggerCmd(HttpConnection* connection, const char* rest);
// The fragments, appended at *out before end.
void HttpSrv_ScriptGlobalsPage(char** out, const char* end, int flags);
void HttpSrv_ScriptStatusPage(char** out, const char* end, int flags);
void HttpSrv_ScriptStackPage(char** out, const char* end, int flags);
void HttpSrv_ScriptSourcePage(HttpConnection* connection, char** out, const char* end, int flags);
// The web debugger's attached mark, set by the inspector.
extern int32_t HttpSrv_WebDebuggerAttached;
