// The openABK client: the definitions of remote variables and mailboxes in two
// tables, their JSON lists and meta data, an HTTP client connection (a pool of
// two), discovery of servers by UDP broadcast, the simulated terminal's client
// state machine, and the tool's blocking session that reads one server's
// definitions for the mapping window.
//
// Everything runs on the graphical thread; sockets are non-blocking and are
// polled, waits use poll with the one clock's time-outs.
#pragma once
#include <cstdint>

#include "net/abk_server.h"

// ---- remote definitions ----
constexpr int ABK_NAME_SIZE = 40;
enum : uint32_t { ABK_KIND_VARIABLE = 1, ABK_KIND_MAILBOX = 2 };
// Flags set by the mapping window.
enum : uint32_t { ABK_FLAG_ASSIGN = 1, ABK_FLAG_REMOVE = 2, ABK_FLAG_NAME_TAKEN = 0x10 };

struct AbkVarMeta {
  char Name[ABK_NAME_SIZE];  // empty: a free record
  int32_t ValueType;         // display-interpreter value type, 0 unknown
  uint32_t Kind;             // 1 variable, 2 mailbox
  uint32_t Flags;
  char Comment[80];
  char Unit[20];
  char Symbol[20];
  char Tags[20];
  float RangeMin, RangeMax, Factor, Offset;
  float Thresholds[5];
};

constexpr int ABK_SESSION_VARS = 1024;
constexpr int ABK_CLIENT_VARS = 256;
// Both filled from the first record on without gaps.
extern AbkVarMeta ABK_SessionVars[ABK_SESSION_VARS];  // the tool's session and the mapping window
extern AbkVarMeta ABK_ClientVars[ABK_CLIENT_VARS];    // the simulated terminal's client

// The first record of the session table with exactly that name (either kind).
AbkVarMeta* ABK_FindRemoteVariable(const char* name, int unused = 0);
// The same in the client table.
AbkVarMeta* ABK_FindRemoteMailbox(const char* name);
void ABK_ClearRemoteVarTable();

enum : int { ABK_LIST_CLEAR = 1, ABK_LIST_REUSE = 2 };
// The names of "VarList" into the table (records of that kind); the number stored.
int ABKcli_ParseVarList(const char* text, int length, uint32_t kind, int recordCount, AbkVarMeta* table, int flags);
// {"VarList":[...]} of the names of that kind, ended after the last whole name
// that fits; 1 when every name fitted.
int ABKcli_BuildVarListBody(char* buffer, int size, uint32_t kind, int recordCount, const AbkVarMeta* table);
// The objects of "MetaData" into the records of that kind; the number updated.
int ABKcli_ParseMetaData(const char* text, int length, uint32_t kind, int recordCount, AbkVarMeta* table);

// ---- HTTP client connection ----
constexpr int ABK_BUFFER_SIZE = 16384;
// Room a request head needs beside its body.
constexpr int ABK_HEAD_ROOM = 500;
// Connection states.
enum : uint8_t {
  ABK_CONN_IDLE = 0,
  ABK_CONN_CONNECTING = 1,
  ABK_CONN_SENDING = 3,
  ABK_CONN_SENT = 5,
  ABK_CONN_CONTENT_PENDING = 6,
  ABK_CONN_COMPLETE = 7,
  ABK_CONN_CLOSING = 8,
};
// Network events a wait selects.
enum : uint32_t { ABK_FD_READ = 0x01, ABK_FD_WRITE = 0x02, ABK_FD_CONNECT = 0x10 };

struct AbkHttpConnection {
  uint8_t state;
  uint8_t serverAddress[4];
  uint16_t serverPort;
  uint8_t ownAddress[4];
  int32_t inUse;
  int32_t method;
  uint32_t contentType;  // of the last response; of the next request with a body
  uint32_t acceptTypes;
  int32_t connectionKind;  // keep-alive 1, close 2, upgrade 3
  char errorText[81];      // the first error since the connect
  char rx[ABK_BUFFER_SIZE + 1];
  int32_t rxLength;
  int32_t responseState;  // 0 waiting for the head, 1 content pending, 2 complete
  int32_t contentStart;
  int32_t contentLength;
  int32_t oversized;      // head and content cannot fit: never completes
  char tx[ABK_BUFFER_SIZE];
  int32_t txLength;
  int32_t txSent;
  int32_t wouldBlock;
  int32_t sock;  // -1 closed
  uint32_t eventMask;
  int32_t stopwatch;
  uint32_t valid;
};

AbkHttpConnection* ABKcli_Create();
void ABKcli_Destroy(AbkHttpConnection** holder);
int ABKcli_StartConnect(AbkHttpConnection* c, const uint8_t address[4], uint16_t port, int timeoutMs);
int ABKcli_Connect(AbkHttpConnection* c, int timeoutMs, uint32_t eventMask);
// -1 when the body does not fit; else the result of ABKcli_Exchange.
int ABKcli_SendRequest(AbkHttpConnection* c, int32_t method, const char* path, int timeoutMs, const char* body);
int ABKcli_Exchange(AbkHttpConnection* c, int timeoutMs);
int ABKcli_Disconnect(AbkHttpConnection* c, int lingerMs);
// The response is complete, has content and is JSON.
int ABKcli_ReplyAccepted(const AbkHttpConnection* c);
// The connection pool back to the program start (sockets closed).
void ABKcli_ResetPool();

// ---- discovery and the terminal's client ----
constexpr uint16_t ABK_DISCOVERY_PORT = 51234;
constexpr int ABK_MAX_SERVERS = 4;

struct AbkServerEntry {
  uint8_t address[4];
  int32_t port;
  int32_t serverClass;  // Logger 1, Display 2, Keypad 3, else 0
  char type[40];
  char serial[20];
  char name[40];
  int32_t preferred;
};

enum : int32_t {
  ABK_ST_PASSIVE = 0,
  ABK_ST_START_DISCOVERY = 1,
  ABK_ST_DISCOVERING = 2,
  ABK_ST_DISCOVERY_END = 3,
  ABK_ST_CONNECTING = 4,
  ABK_ST_LIST_VARS = 5,
  ABK_ST_LIST_MBOXES = 6,
  ABK_ST_READ_VAR_META = 7,
  ABK_ST_READ_MBOX_META = 8,
  ABK_ST_ERROR = 16,
};

struct AbkClient {
  int32_t state;
  int32_t sessionId;  // never set by this client
  int32_t stopwatch;
  int32_t broadcastsLeft;
  AbkHttpConnection* connection;
  AbkDaqList* dataList;
  AbkServerEntry servers[ABK_MAX_SERVERS];
  int32_t serverCount;
  char path[256];
};

extern AbkClient ABK_Client;

// The discovery datagram ("Serial" 12345), sent as the client's and the discovery window's search.
const char* ABK_SearchDatagram();
// After every application reset: takes a data list and a connection when the
// application has variables on channel 32, else releases both.
void ABK_ClientReinit();
// One step of the client's state machine (once per variable-update pass).
void ABKcli_Poll(AbkClient* client);
const char* ABKcli_StateName(int32_t state);
// To the trace history when the trace option "Show openABK messages" is on.
void ABK_LogMessage(uint32_t type, const char* text);
// Clears the client record, its connection released first (terminal start).
void ABK_ClearClient();
// The discovery socket closed (tests).
void ABK_CloseDiscoverySocket();

// ---- the tool's session ----
// Reads the variable and mailbox lists and their meta data of one server into
// the session table; 1 when a reply was accepted. errorText (may be null)
// receives the reason of a failure.
int ABK_ReadVariableListsFromServer(const uint8_t address[4], uint16_t port, char* errorText, int errorSize);
