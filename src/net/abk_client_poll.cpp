// The simulated terminal's openABK client: discovery of servers by broadcast,
// the state machine that reads one server's definitions, and its log.
#include <cstdio>
#include <cstring>

#include "can/cvudp.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "base/code_pages.h"
#include "base/common_text.h"
#include "base/json.h"
#include "net/XUT_HttpSrv.h"
#include "net/abk_client.h"
#include "platform/wsock.h"
#include "base/trace.h"
#include "base/msg_log.h"

// Lets the simulated terminal find a server on the network and read its name lists, one small step
// per call of ABKcli_Poll. ABK_ClientReinit arms it with a connection; the state then goes from
// broadcasting and collecting replies to connecting, and on through the list and meta data
// requests, where a complete response triggers the next request. State, servers and connection
// live in ABK_Client and the names in ABK_ClientVars, while the discovery socket stays open beside
// them until ABK_CloseDiscoverySocket. Without a connection ABKcli_Poll does nothing.
AbkClient ABK_Client;

namespace {

constexpr int kBroadcastRepeats = 3;
constexpr int kRepeatMs = 1000;
constexpr int kDatagramMax = 256;
constexpr uint8_t kBroadcast[4] = {255, 255, 255, 255};
constexpr uint8_t kChannelOpenAbk = 32;

int g_discoverySocket = -1;

// The position is the state number. Positions 9 to 15 have no constant in the header, but they
// must stay so that "error" lands on 16, the value of ABK_ST_ERROR.
constexpr const char* kStateNames[] = {
    "passive",        "start_iscovery", "discovering",    "discovery_end",  "connecting",    "list_vars",
    "list_mboxes",    "read_var_meta",  "read_mbox_meta", "create_session", "create_var_daq", "create_mam_daq",
    "polling_events", "sending_event",  "reading_form",   "sending_form",  "error",
};

bool OpenDiscoverySocket() {
  if (g_discoverySocket >= 0) return true;
  g_discoverySocket = WSock_Socket(WSOCK_UDP);
  if (g_discoverySocket < 0) return false;
  if (WSock_SetBroadcast(g_discoverySocket, 1) != 0 || WSock_SetNonBlocking(g_discoverySocket, 1) != 0) {
    ABK_CloseDiscoverySocket();
    return false;
  }
  return true;
}

void Broadcast(AbkClient* client) {
  const char* text = ABK_SearchDatagram();
  if (WSock_SendTo(g_discoverySocket, text, int(std::strlen(text)), kBroadcast, ABK_DISCOVERY_PORT) < 0 &&
      client->connection && !client->connection->errorText[0])
    StrCopyBounded(client->connection->errorText, HttpSrv_WinsockErrorText(WSock_GetLastError()),
                   sizeof client->connection->errorText);
}

// To be called right after the failed socket call, because the text comes from the last error
// code.
void RecordError(AbkClient* client, const char* call) {
  AbkHttpConnection* c = client->connection;
  if (!c || c->errorText[0]) return;
  std::snprintf(c->errorText, sizeof c->errorText, "%s failed (\"%s\")", call,
                HttpSrv_WinsockErrorText(WSock_GetLastError()));
}

int32_t ServerClass(const char* text) {
  if (std::strcmp(text, "Logger") == 0) return 1;
  if (std::strcmp(text, "Display") == 0) return 2;
  if (std::strcmp(text, "Keypad") == 0) return 3;
  return 0;
}

void ReadMember(const char* json, const char* key, char* out, int size) {
  out[0] = 0;
  const char* v = JSON_FindKey(json, key);
  if (v && *v == '"') JSON_ReadString(&v, out, size, ENC_CP1252);
}

// A reply names its server by "Address"; the server is taken where the reply
// came from, and a different "Address" is only reported.
void TakeReply(AbkClient* client, const char* json, const uint8_t sender[4]) {
  char key[16];
  ReadMember(json, "Key", key, sizeof key);
  if (std::strcmp(key, "AbkServer") != 0) return;
  // A server can answer each of the repeated broadcasts; the first answer from an address makes
  // the entry, later ones are dropped.
  for (int i = 0; i < client->serverCount; ++i)
    if (std::memcmp(client->servers[i].address, sender, 4) == 0) return;
  const char* address = JSON_FindKey(json, "Address");
  uint8_t reported[4] = {0, 0, 0, 0};
  if (address && *address == '"') {
    ++address;
    if (ParseIPv4Address(&address, reported) == 4 && std::memcmp(reported, sender, 4) != 0)
      LogPrintf(MSG_LEVEL_WARNING, "ABKcli: server at %d.%d.%d.%d reported the address %d.%d.%d.%d", sender[0], sender[1],
                sender[2], sender[3], reported[0], reported[1], reported[2], reported[3]);
  }
  AbkServerEntry& s = client->servers[client->serverCount];
  s = AbkServerEntry{};
  std::memcpy(s.address, sender, 4);
  const int32_t port = JSON_ReadIntOrBool(JSON_FindKey(json, "Port"), 8080);
  // The port is later narrowed to 16 bits, where 70000 would turn into 4464; out-of-range values
  // become 8080 here instead.
  s.port = port >= 1 && port <= 65535 ? port : 8080;
  char text[16];
  ReadMember(json, "Class", text, sizeof text);
  s.serverClass = ServerClass(text);
  ReadMember(json, "Type", s.type, sizeof s.type);
  ReadMember(json, "Serial", s.serial, sizeof s.serial);
  ReadMember(json, "Name", s.name, sizeof s.name);
  s.preferred = JSON_ReadIntOrBool(JSON_FindKey(json, "Preferred"), 0);
  ++client->serverCount;
  char line[80];
  std::snprintf(line, sizeof line, "Discovered ABK server at %d.%d.%d.%d:%d, pref=%d", s.address[0], s.address[1],
                s.address[2], s.address[3], int(s.port), int(s.preferred));
  ABK_LogMessage(1, line);
}

void PollReply(AbkClient* client) {
  const int ready = WSock_Poll(g_discoverySocket, WSOCK_READABLE, 10);
  if (ready < 0) {
    RecordError(client, "select");
    return;
  }
  if (!(ready & WSOCK_READABLE)) return;
  char datagram[kDatagramMax + 1];
  uint8_t from[4];
  uint16_t fromPort = 0;
  const int n = WSock_RecvFrom(g_discoverySocket, datagram, kDatagramMax, from, &fromPort);
  if (n < 0) {
    if (WSock_GetLastError() != WSAEWOULDBLOCK) RecordError(client, "recvfrom");
    return;
  }
  datagram[n] = 0;
  // The n > 2 test comes first and keeps datagram[n - 1] inside the data. The length comparison
  // drops text with a zero byte in the middle, of which string functions would see only the front.
  if (n > 2 && datagram[0] == '{' && datagram[n - 1] == '}' && client->serverCount < ABK_MAX_SERVERS &&
      int(std::strlen(datagram)) == n)
    TakeReply(client, datagram, from);
}

void Request(AbkClient* client, int32_t state, int32_t method, uint32_t pathCode, uint32_t kind) {
  client->state = state;
  ABK_PathFromCode(pathCode, client->path, sizeof client->path);
  AbkHttpConnection* c = client->connection;
  const char* body = nullptr;
  // kind selects the names for a POST body and has no effect on a GET, whose body stays null.
  if (method == HTTP_POST) {
    // Built in the transmit buffer, beside the room the head needs.
    ABKcli_BuildVarListBody(c->tx, ABK_BUFFER_SIZE - ABK_HEAD_ROOM, kind, ABK_CLIENT_VARS, ABK_ClientVars);
    body = c->tx;
  }
  ABKcli_SendRequest(c, method, client->path, 0, body);
}

void StoreNames(AbkClient* client, uint32_t kind) {
  AbkHttpConnection* c = client->connection;
  // Names are matched with those already there or appended, so reading the same list twice makes
  // no duplicates. A response without JSON content stores nothing.
  if (!ABKcli_ReplyAccepted(c)) return;
  ABKcli_ParseVarList(c->rx + c->contentStart, c->contentLength, kind, ABK_CLIENT_VARS, ABK_ClientVars,
                      ABK_LIST_REUSE);
}

}  // namespace

const char* ABK_SearchDatagram() {
  // Returned text, overwritten by the next call; it holds nothing a reset must clear.
  static char text[128];
  std::snprintf(text, sizeof text,
                "{ \"Key\":\"AbkSearchForServer\", \"Class\":\"Display\", \"Type\":\"Stelvo\", \"Serial\":\"%d\" }",
                12345);
  return text;
}

void ABK_CloseDiscoverySocket() {
  if (g_discoverySocket >= 0) WSock_Close(g_discoverySocket);
  g_discoverySocket = -1;
}

void ABK_ClearClient() {
  // Without this, the memset would drop the pointer and the pool record would stay in use.
  ABKcli_Destroy(&ABK_Client.connection);
  std::memset(&ABK_Client, 0, sizeof ABK_Client);
}

void ABK_ClientReinit() {
  const EEP_VarDef* defs = APPL_VarDefs();
  int connected = 0;
  for (int i = 0; i < MAX_NR_OF_VARIABLES; ++i)
    if (defs[i].CommChannel == kChannelOpenAbk && defs[i].Name[0] && uint8_t(defs[i].Name[0]) != 0xFF) ++connected;
  AbkClient* client = &ABK_Client;
  // The old list and connection go back first; the pool has two records, and repeated resets would
  // otherwise use it up.
  ABK_FreeDaqList(client->dataList);
  client->dataList = nullptr;
  ABKcli_Destroy(&client->connection);
  client->state = ABK_ST_PASSIVE;
  if (connected == 0) return;
  client->dataList = ABK_NewDaqList(1);
  client->connection = ABKcli_Create();
  // Both or neither: without a connection the list is freed too, and the passive state set above
  // stays.
  if (!client->connection) {
    ABK_FreeDaqList(client->dataList);
    client->dataList = nullptr;
    return;
  }
  client->state = ABK_ST_START_DISCOVERY;
}

const char* ABKcli_StateName(int32_t state) {
  return state >= 0 && state < int32_t(sizeof kStateNames / sizeof kStateNames[0]) ? kStateNames[state] : "??";
}

void ABK_LogMessage(uint32_t type, const char* text) {
  if (Trace_EnableMask.load() & TRACE_ABK) Trace_AddText(type, text);
}

void ABKcli_Poll(AbkClient* client) {
  if (!client || !client->connection) return;
  AbkHttpConnection* c = client->connection;
  int result = 0;
  // A fast server's answer may complete inside the request's own exchange:
  // it is taken here, not lost to the closed connection's next read.
  if (client->state >= ABK_ST_CONNECTING && client->state < ABK_ST_ERROR)
    result = c->state == ABK_CONN_COMPLETE ? 1 : ABKcli_Exchange(c, 0);
  switch (client->state) {
    case ABK_ST_START_DISCOVERY:
      if (!CvUDP_IsAvailable()) break;
      if (!OpenDiscoverySocket()) {
        client->state = ABK_ST_ERROR;
        break;
      }
      client->broadcastsLeft = kBroadcastRepeats;
      Broadcast(client);
      TIM_StopwatchStart(&client->stopwatch);
      client->state = ABK_ST_DISCOVERING;
      break;
    case ABK_ST_DISCOVERING:
      PollReply(client);
      if (TIM_StopwatchElapsed(&client->stopwatch) <= kRepeatMs) break;
      TIM_StopwatchStart(&client->stopwatch);
      // The first broadcast plus three repeats make four datagrams, at about 0, 1, 2 and 3 s. At 4
      // s the state moves on, and since the stopwatch was restarted just above, the connect waits
      // another second, to about 5 s.
      if (client->broadcastsLeft > 0) {
        --client->broadcastsLeft;
        Broadcast(client);
      } else {
        client->state = ABK_ST_DISCOVERY_END;
        LogPrintf(MSG_LEVEL_INFO, "ABKcli: discovered %d server(s).", int(client->serverCount));
      }
      break;
    case ABK_ST_DISCOVERY_END: {
      // Only a single discovered server is connected to; with none or several the client stays in
      // this state.
      if (TIM_StopwatchElapsed(&client->stopwatch) <= kRepeatMs || client->serverCount != 1) break;
      const AbkServerEntry& s = client->servers[0];
      // The time-out of 0 keeps this pass short. While the connect is still under way, later
      // passes finish it through ABKcli_Exchange.
      if (ABKcli_StartConnect(c, s.address, uint16_t(s.port), 0) == 1)
        Request(client, ABK_ST_LIST_VARS, HTTP_GET, ABK_PATH_VAR_LIST, 0);
      else
        client->state = ABK_ST_CONNECTING;
      break;
    }
    case ABK_ST_CONNECTING:
      // In this state 1 means connected, not a response: ABKcli_Exchange hands back the result of
      // ABKcli_Connect.
      if (result != 1) break;
      {
        char line[80];
        std::snprintf(line, sizeof line, "Connected ABK server at %d.%d.%d.%d:%d", c->serverAddress[0],
                      c->serverAddress[1], c->serverAddress[2], c->serverAddress[3], int(c->serverPort));
        ABK_LogMessage(1, line);
      }
      Request(client, ABK_ST_LIST_VARS, HTTP_GET, ABK_PATH_VAR_LIST, 0);
      break;
    case ABK_ST_LIST_VARS:
      if (result != 1) break;
      // Names are stored before the next request, because ABKcli_SendRequest empties the receive
      // buffer that holds them.
      StoreNames(client, ABK_KIND_VARIABLE);
      Request(client, ABK_ST_LIST_MBOXES, HTTP_GET, ABK_PATH_MAILBOX_LIST, 0);
      break;
    case ABK_ST_LIST_MBOXES:
      if (result != 1) break;
      StoreNames(client, ABK_KIND_MAILBOX);
      // The body is built from the table, so the variable names must have been stored by now.
      Request(client, ABK_ST_READ_VAR_META, HTTP_POST, ABK_PATH_VAR_META, ABK_KIND_VARIABLE);
      break;
    case ABK_ST_READ_VAR_META:
      if (result != 1) break;
      Request(client, ABK_ST_READ_MBOX_META, HTTP_POST, ABK_PATH_MAILBOX_META, ABK_KIND_MAILBOX);
      break;
    default: break;
  }
}
