/*
 * Both request handlers ignore their connection and return 0 at once.
 */
#include "net/XUT_HttpSrv_pages.h"

int HttpSrv_HandleGet(HttpConnection*) { return 0; }
int HttpSrv_HandlePost(HttpConnection*) { return 0; }
