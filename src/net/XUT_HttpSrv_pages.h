// The web server's pages: what a parsed GET or POST answers.
#pragma once

struct HttpConnection;

// 1 when a response was prepared, 0 when there is no such page (the core then
// sends its 404 text).
int HttpSrv_HandleGet(HttpConnection* connection);
int HttpSrv_HandlePost(HttpConnection* connection);
