// The web server's pages: what a parsed GET or POST answers, the built-in page
// set with its server-side includes and placeholders, and the pages made in
// code (file directory and downloads, debug utilities, trace history,
// variable dump).
#pragma once
#include <cstdint>

struct HttpConnection;

// 1 when a response was prepared, 0 when there is no such page (the core then
// sends its 404 text). A response area without room for the answer gives 503.
int HttpSrv_HandleGet(HttpConnection* connection);
int HttpSrv_HandlePost(HttpConnection* connection);
// The rest of a POST: its form applied (from where a password check stopped
// it) and its page, unless a password check runs (then 1, and the
// connection's passwordCheck is set).
int HttpSrv_ResumePost(HttpConnection* connection);
// 503: the response area has no room now; the connection ends after it. 1.
int HttpSrv_AnswerUnavailable(HttpConnection* connection);

// The first page-set row with that name and variant, else with that name in
// any variant; null when none.
const char* HttpSrv_FindPageText(const char* name, int variant);
// The template with includes and placeholders expanded into out (size bytes);
// the length written (0 for a size below 4 or no buffer).
uint32_t HttpSrv_ExpandPage(HttpConnection* connection, const char* text, char* out, uint32_t size);
// "<!--#include file=NAME -->" at the cursor: the characters written; the
// cursor moves behind the tag only when that count is above 0.
int HttpSrv_DoServerSideInclude(HttpConnection* connection, const char** cursor, char* out, const char* end);
// 1 when text starts with exactly three upper-case letters.
int HttpSrv_IsPlaceholderTag(const char* text);
// The rows of the variable dump.
void HttpSrv_FormatVariableValue(char** out, const char* end);

// A listing, or the first chunk of a download (then the response is set up).
int HttpSrv_FilesPage(HttpConnection* connection, const char* path, char* out, uint32_t size);
// Refills the body of a download once it is sent.
void HttpSrv_SendNextFileChunk(HttpConnection* connection);
// Ends a running download and closes its file.
void HttpSrv_EndDownload(HttpConnection* connection);
int HttpSrv_DebugPage(HttpConnection* connection, const char* path, char* out, uint32_t size);
int HttpSrv_TracePage(HttpConnection* connection, const char* path);

// Pieces of the generated pages.
void HttpSrv_AppendPageHead(const char* title, char** out, const char* end, int loginLevel);
// The login table: logged in (1), last login failed (-1) or not logged in (0).
void HttpSrv_AppendInfoTableStart(char** out, const char* end, int loginLevel);
const char* HttpSrv_CheckedAttribute(int checked);
void HttpSrv_AppendCheckBox(char** out, const char* end, const char* name, int checked, const char* label);
void HttpSrv_AppendPeriodicUpdateBox(char** out, const char* end);
void HttpSrv_AppendPeriodicScript(char** out, const char* end, int ms);
// The answer body in the response buffer: length bytes.
void HttpSrv_SetPageBody(HttpConnection* connection, int32_t length);

// The built-in icon.
constexpr int HTTP_FAVICON_SIZE = 894;
const uint8_t* HttpSrv_FavIcon();
