// The tool's openABK session: reads one server's variable and mailbox lists and
// their meta data into the session table, blocking the graphical thread with
// time-outs while the please-wait window stays painted.
#include <cstdio>
#include <cstring>

#include "base/common_text.h"
#include "net/XUT_HttpSrv.h"
#include "net/abk_client.h"
#include "platform/clock.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/tool_settings.h"
#include "base/translation.h"

namespace {

constexpr int kLogSource = 11;
constexpr int kConnectMs = 3000;
// Limits the sending of a request and, counted afresh, the collecting of its reply.
constexpr int kReplyMs = 1000;

AbkHttpConnection* g_connection = nullptr;

// One request of the session; reported is used as a log format and must take the server text first
// and the count second.
struct Step {
  int32_t method;
  uint32_t path;
  uint32_t kind;
  const char* reported;
};
// The order matters: the two lists fill the session table, and the bodies of the two meta-data
// requests are then built from it.
constexpr Step kSteps[] = {
    {HTTP_GET, ABK_PATH_VAR_LIST, ABK_KIND_VARIABLE, "Server at %s reported %d variable(s)"},
    {HTTP_GET, ABK_PATH_MAILBOX_LIST, ABK_KIND_MAILBOX, "Server at %s reported %d mailbox(es)"},
    {HTTP_POST, ABK_PATH_VAR_META, ABK_KIND_VARIABLE, "Server at %s reported %d var-meta(s)"},
    {HTTP_POST, ABK_PATH_MAILBOX_META, ABK_KIND_MAILBOX, "Server at %s reported %d mbox-meta(s)"},
};

// A translated text whose one "%s" takes the argument (the translation is
// never used as a format).
void SetLine1(const char* english, const char* argument) {
  const char* text = TranslateText(1, english);
  // The text is split around the mark and printed in pieces: "Reading %s" becomes "Reading ", the
  // argument and an empty rest. A translation that lacks the mark is shown whole, without the
  // argument.
  const char* mark = std::strstr(text, "%s");
  if (!mark) {
    PleaseWait_SetLine1("%s", text);
    return;
  }
  PleaseWait_SetLine1("%.*s%s%s", int(mark - text), text, argument ? argument : "", mark + 2);
}

// Runs one connection from connect to disconnect. It borrows the connection, the server text and
// the error buffer, so all three must outlive it, and SetServer has to come before Run because the
// address and port start as zeros.
class Session {
 public:
  Session(AbkHttpConnection* c, const char* server, char* errorText, int errorSize)
      : c_(c), server_(server), error_(errorText), errorSize_(errorSize) {}

  void Run() {
    if (ABKcli_StartConnect(c_, address_, port_, kConnectMs) != 1) {
      ConnectFailed();
      return;
    }
    Log("Connected to %s", server_);
    Clock_SleepMs(100);
    ABK_ClearRemoteVarTable();
    for (const Step& s : kSteps) {
      // A stop request takes effect only between steps; a request already under way runs to its
      // reply or time-out. A failed step does not end the loop, so the later ones are still tried.
      if (PleaseWait_StopRequested()) break;
      RunStep(s);
    }
    Log("Disconnecting from %s", server_);
    ABKcli_Disconnect(c_, 500);
  }
  void SetServer(const uint8_t address[4], uint16_t port) {
    std::memcpy(address_, address, 4);
    port_ = port;
  }
  // Becomes 1 with the first accepted reply and stays so, even when other steps fail.
  int result = 0;

 private:
  template <typename... Args>
  void Log(const char* format, Args... args) {
    // Progress messages depend on the setting, whereas failures and the reported counts are logged
    // directly, without this test.
    if (ToolSet.ShowTransMessages) LogPrintfWithTime(kLogSource, MSG_LEVEL_TRACE, format, args...);
  }
  void SetError(const char* text) {
    // Each call replaces the text before it, so the caller sees the latest one; a missing buffer
    // is allowed.
    if (error_ && errorSize_ > 0) StrCopyBounded(error_, text, errorSize_);
  }
  const char* Content() const { return c_->rx + c_->contentStart; }
  // True as soon as one byte of the content has arrived, not only when all of it has.
  bool HasContent() const { return c_->contentLength > 0 && c_->rxLength > c_->contentStart; }

  void ConnectFailed() {
    if (c_->errorText[0]) {
      PleaseWait_SetLine1("Error: %s", c_->errorText);
      SetError(c_->errorText);
    } else {
      SetLine1("Failed to connect, please check address", nullptr);
      SetError("Connection failed, client didn't say why");
    }
    PleaseWait_Pump();
    LogPrintfWithTime(kLogSource, MSG_LEVEL_TRACE, "Failed to connect %s, %s", server_,
                      error_ && errorSize_ > 0 ? error_ : c_->errorText);
  }

  void RunStep(const Step& s) {
    char path[128];
    ABK_PathFromCode(s.path, path, sizeof path);
    Log("Reading %s", path);
    SetLine1("Reading %s", path);
    PleaseWait_Pump();
    const char* body = nullptr;
    if (s.method == HTTP_POST) {
      // Built in the transmit buffer, beside the room the head needs.
      ABKcli_BuildVarListBody(c_->tx, ABK_BUFFER_SIZE - ABK_HEAD_ROOM, s.kind, ABK_SESSION_VARS, ABK_SessionVars);
      body = c_->tx;
    }
    if (ABKcli_SendRequest(c_, s.method, path, kReplyMs, body) != 1) {
      SendFailed();
      return;
    }
    SetLine1("Waiting for response from %s", server_);
    PleaseWait_Pump();
    Collect();
    // State 0 after the wait means that nothing usable came in; a partial reply goes on to the
    // checks below.
    if (c_->responseState == 0) {
      LogPrintfWithTime(kLogSource, MSG_LEVEL_TRACE, "No response from %s (%s)", server_, c_->errorText);
      SetError(c_->errorText);
      return;
    }
    Log("Received a response from %s%s, ContentLength=%d", server_, path, int(c_->contentLength));
    // The content goes into the error buffer for accepted replies too, so callers must judge
    // success by the return value and not by an empty text. Buffers of 40 bytes or less are left
    // out.
    if (error_ && errorSize_ > 40 && HasContent()) {
      StrCopyBounded(error_, Content(), errorSize_);
      PleaseWait_SetLine1("Server response: %s", error_);
      PleaseWait_Pump();
    }
    if (!ABKcli_ReplyAccepted(c_)) {
      // A reply cut short by the connection's own error names that error.
      if (c_->responseState != 2 && c_->errorText[0]) {
        SetError(c_->errorText);
      } else if (!result && error_ && errorSize_ > 40) {
        StrCopyBounded(error_, "Unexpected: ", errorSize_);
        const int used = int(std::strlen(error_));
        StrCopyBounded(error_ + used, Content(), errorSize_ - used);
      }
      return;
    }
    result = 1;
    int count;
    // The variable list is parsed with ABK_LIST_CLEAR and the mailbox list with ABK_LIST_REUSE, as
    // both go into the same table.
    if (s.method == HTTP_GET)
      count = ABKcli_ParseVarList(Content(), c_->contentLength, s.kind, ABK_SESSION_VARS, ABK_SessionVars,
                                  s.kind == ABK_KIND_VARIABLE ? ABK_LIST_CLEAR : ABK_LIST_REUSE);
    else
      count = ABKcli_ParseMetaData(Content(), c_->contentLength, s.kind, ABK_SESSION_VARS, ABK_SessionVars);
    LogPrintfWithTime(kLogSource, MSG_LEVEL_TRACE, s.reported, server_, count);
  }

  // A reply that arrives in pieces is collected until it is complete or the
  // time-out has passed.
  void Collect() {
    const uint32_t start = Clock_Millis();
    while (c_->responseState != 2 && c_->sock >= 0) {
      // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00 to
      // 0x64 it gives 356, which leaves 644 of the 1000. Each exchange gets only the time that is
      // left, so many small pieces cannot extend the total.
      const int left = kReplyMs - int(Clock_Millis() - start);
      if (left <= 0 || ABKcli_Exchange(c_, left) != 1) break;
    }
  }

  void SendFailed() {
    if (c_->errorText[0]) {
      LogPrintfWithTime(kLogSource, MSG_LEVEL_TRACE, "Error from %s : %s", server_, c_->errorText);
      PleaseWait_SetLine1("Error: %s", c_->errorText);
      SetError(c_->errorText);
    } else {
      LogPrintfWithTime(kLogSource, MSG_LEVEL_TRACE, "Error from %s (no details reported)", server_);
      SetLine1("Failed read from remote server", nullptr);
      SetError("Couldn't send request, client didn't say why");
    }
    PleaseWait_Pump();
  }

  AbkHttpConnection* c_;
  const char* server_;
  char* error_;
  int errorSize_;
  uint8_t address_[4] = {0, 0, 0, 0};
  uint16_t port_ = 0;
};

}  // namespace

// Prepares the connection and the please-wait window, lets a Session do the work and tidies up
// whatever its outcome. A null address or a failed creation returns 0 before the window opens;
// after PleaseWait_Begin there is no early return, so that PleaseWait_End is always reached.
int ABK_ReadVariableListsFromServer(const uint8_t address[4], uint16_t port, char* errorText, int errorSize) {
  if (errorText && errorSize >= 2) errorText[0] = 0;
  if (!address) return 0;
  char server[32];
  std::snprintf(server, sizeof server, "%d.%d.%d.%d:%d", address[0], address[1], address[2], address[3], int(port));
  if (!g_connection) g_connection = ABKcli_Create();
  if (!g_connection) return 0;

  PleaseWait_Begin(1, TranslateText(1, "Communicating with openABK server"), nullptr, nullptr, nullptr);
  PleaseWait_SetLine2(" Remote IP: %s", server);
  if (ToolSet.ShowTransMessages) LogPrintfWithTime(kLogSource, MSG_LEVEL_TRACE, "Trying to connect openABK server at %s", server);
  SetLine1("Trying to connect server at %s", server);
  PleaseWait_Pump();

  Session session(g_connection, server, errorText, errorSize);
  session.SetServer(address, port);
  session.Run();

  ABKcli_Destroy(&g_connection);
  PleaseWait_Pump();
  // Leaves the last message on the screen for a moment before the window closes.
  Clock_SleepMs(200);
  PleaseWait_End();
  return session.result;
}
