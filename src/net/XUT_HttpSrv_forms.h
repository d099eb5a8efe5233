// The web server's login table and the parser of multipart uploads.
#pragma once
#include <cstdint>

struct HttpConnection;

// Upload parser state, one per connection.
struct MultipartState {
  uint8_t state;  // 0 off, 1 request header lines, 2 part data, 3 part header lines
  char window[1024 + 3];
  int32_t windowFill;
  char boundary[84];  // CR LF, "--" and the boundary text
  int32_t boundaryLength;
  uint32_t requestContentType;
  uint32_t partContentType;
  uint8_t partDisposition;  // 1 form-data, 2 attachment
  int32_t contentLength;
};

// Access level of a client address: 1 logged in, -1 last login failed, 0 otherwise.
int HttpSrv_GetClientLevel(uint32_t address);
void HttpSrv_ClearLoginTable();
// All zero, state 1.
void HttpSrv_ResetMultipart(MultipartState* state);
// Takes upload bytes; 0 when the state was invalid (off), else 1.
int HttpSrv_ReceiveMultipart(HttpConnection* connection, MultipartState* state, const char* data, int length);
void HttpSrv_CloseUploadFile(HttpConnection* connection);
