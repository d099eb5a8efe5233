// The openABK client's lists, its HTTP connection and the tool's session
// against a Python openABK server on 127.0.0.1.
#include "net/abk_client.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "log_lines.h"
#include "base/common_text.h"
#include "base/json.h"
#include "net/XUT_HttpSrv.h"
#include "net_fixture.h"
#include "platform/clock.h"
#include "py_process.h"
#include "base/please_wait.h"
#include "base/tool_settings.h"

namespace {

// Shared by the list tests. A test calls Fill first, since records written by an earlier test
// would otherwise still be there.
AbkVarMeta g_table[8];

// Writes the pairs to the records from index 0 on, without a bounds check, so a test may pass at
// most eight.
void Fill(const std::vector<std::pair<const char*, uint32_t>>& names) {
  std::memset(g_table, 0, sizeof g_table);
  for (size_t i = 0; i < names.size(); ++i) {
    StrCopyBounded(g_table[i].Name, names[i].first, ABK_NAME_SIZE);
    g_table[i].Kind = names[i].second;
  }
}

}  // namespace

TEST(AbkLists, ParseVarList) {
  Fill({{"Old", 1}, {"Temp", 2}});
  // A mark on the old Temp record. It can still be 3 after the parse if the record was reused and
  // not filled anew.
  g_table[1].ValueType = 3;
  // The list stands between other keys and has a blank before its colon. The four names include an
  // escape, an empty string and a repeated Temp, so a count of 3 means that the empty one is left
  // out.
  const char* reply = "{\"Other\":[\"x\"], \"VarList\" : [\"Temp\", \"A\\u00e9\", \"\" , \"Temp\"], \"Tail\":1}";
  // Reuse: a name of the same kind takes its record again.
  EXPECT_EQ(ABKcli_ParseVarList(reply, int(std::strlen(reply)), 2, 8, g_table, ABK_LIST_REUSE), 3);
  EXPECT_STREQ(g_table[1].Name, "Temp");
  EXPECT_EQ(g_table[1].ValueType, 3);
  EXPECT_STREQ(g_table[2].Name, "A\xE9");
  EXPECT_EQ(g_table[2].Kind, 2u);
  // The second Temp was counted but matched record 1 again, so the three counted names fill two
  // records and record 3 stays free.
  EXPECT_EQ(g_table[3].Name[0], 0);
  // Clear: everything goes first; duplicates take records of their own.
  EXPECT_EQ(ABKcli_ParseVarList(reply, 0, 1, 8, g_table, ABK_LIST_CLEAR), 3);
  // Names take records in reply order: Temp, A\xE9, Temp. The length 0 passed in this call does
  // not cut the text short; it is read up to its terminator.
  EXPECT_STREQ(g_table[0].Name, "Temp");
  EXPECT_STREQ(g_table[2].Name, "Temp");
  EXPECT_EQ(g_table[1].Kind, 1u);
  // A full table skips further names; a long name is cut to the field.
  const std::string longName(60, 'n');
  const std::string many = "{\"VarList\":[\"a\",\"b\",\"c\",\"" + longName + "\"]}";
  // The table size passed here is 3, so the fourth name finds no record and is not counted either.
  EXPECT_EQ(ABKcli_ParseVarList(many.c_str(), 0, 1, 3, g_table, ABK_LIST_CLEAR), 3);
  const std::string cut = "{\"VarList\":[\"" + longName + "\",\"z\"]}";
  EXPECT_EQ(ABKcli_ParseVarList(cut.c_str(), 0, 1, 8, g_table, ABK_LIST_CLEAR), 2);
  EXPECT_EQ(std::string(g_table[0].Name), longName.substr(0, ABK_NAME_SIZE - 1));
  // The cut is made in the record, not in the reading position: the name after the long one is
  // still read whole.
  EXPECT_STREQ(g_table[1].Name, "z");
  // A reply that is no JSON and a valid empty list both count 0, so the count cannot tell a caller
  // which of them came.
  EXPECT_EQ(ABKcli_ParseVarList("<html></html>", 0, 1, 8, g_table, 0), 0);
  EXPECT_EQ(ABKcli_ParseVarList("{\"VarList\":[]}", 0, 1, 8, g_table, 0), 0);
}

TEST(AbkLists, BuildVarListBodyEndsAfterAWholeName) {
  // Box is of kind 2 and must be missing from a list of kind 1. The tab and the quote each grow to
  // two characters when escaped, which the size check has to count.
  Fill({{"Temp", 1}, {"Box", 2}, {"Tab\there", 1}, {"Quote\"d", 1}});
  char body[128];
  EXPECT_EQ(ABKcli_BuildVarListBody(body, sizeof body, 1, 8, g_table), 1);
  EXPECT_STREQ(body, "{\"VarList\":[\"Temp\",\"Tab\\there\",\"Quote\\\"d\"]}");
  // Too small for the third name: the array ends after the second, still JSON.
  EXPECT_EQ(ABKcli_BuildVarListBody(body, 40, 1, 8, g_table), 0);
  EXPECT_STREQ(body, "{\"VarList\":[\"Temp\",\"Tab\\there\"]}");
  // The smallest size for one name: 12 characters for {"VarList":[, 6 for "Temp" with its quotes,
  // 2 for ]} and the terminator make 21. With 20 the name is dropped whole.
  EXPECT_EQ(ABKcli_BuildVarListBody(body, 21, 1, 8, g_table), 0);
  EXPECT_STREQ(body, "{\"VarList\":[\"Temp\"]}");
  EXPECT_EQ(ABKcli_BuildVarListBody(body, 20, 1, 8, g_table), 0);
  EXPECT_STREQ(body, "{\"VarList\":[]}");
  // No record is of kind 3. The array is empty, yet the result is 1, because 0 means that a name
  // was left out for lack of room.
  EXPECT_EQ(ABKcli_BuildVarListBody(body, sizeof body, 3, 8, g_table), 1);
  EXPECT_STREQ(body, "{\"VarList\":[]}");
  // 15 is the empty body of 14 characters plus its terminator. The complete list needs 44 bytes,
  // so the loop passes through sizes that cut at every name and sizes that cut at none.
  for (int size = 15; size < 60; ++size) {
    ABKcli_BuildVarListBody(body, size, 1, 8, g_table);
    const char* p = body;
    // The skip must consume exactly the whole body. A cut inside a name or a missing bracket would
    // give another length.
    EXPECT_EQ(JSON_SkipObject(&p, 0), int(std::strlen(body))) << size;
    EXPECT_LT(int(std::strlen(body)), size);
  }
}

TEST(AbkLists, ParseMetaData) {
  Fill({{"Temp", 1}, {"Speed", 1}, {"Temp", 2}});
  // Old contents in both records: Temp's unit must be replaced, Speed's unit must survive, and the
  // factor 7 must fall back to its default.
  StrCopyBounded(g_table[0].Unit, "old", 20);
  StrCopyBounded(g_table[1].Unit, "keep", 20);
  g_table[1].Factor = 7;
  const char* reply =
      "{\"MetaData\":[{\"Name\":\"Temp\",\"Unit\":\"degC\",\"Comment\":\"Oil\",\"RangeMin\":-40,\"RangeMax\":1.5e2,"
      "\"Factor\":0.5,\"Text\":\"x\",\"Thresholds\":[90,120.5,1,2,3,4,5]},"
      "{\"Name\":\"Speed\",\"Offset\":1e39,\"RangeMax\":\"NaN\",\"Symbol\":\"n\"},"
      "{\"Name\":\"Unknown\",\"Unit\":\"z\"}]}";
  // Three objects come in but two count, since no record of kind 1 is called Unknown and metadata
  // does not create one.
  EXPECT_EQ(ABKcli_ParseMetaData(reply, 0, 1, 8, g_table), 2);
  const AbkVarMeta& t = g_table[0];
  EXPECT_STREQ(t.Unit, "degC");
  EXPECT_STREQ(t.Comment, "Oil");
  EXPECT_FLOAT_EQ(t.RangeMin, -40);
  EXPECT_FLOAT_EQ(t.RangeMax, 150);
  EXPECT_FLOAT_EQ(t.Factor, 0.5f);
  EXPECT_FLOAT_EQ(t.Thresholds[1], 120.5f);
  EXPECT_FLOAT_EQ(t.Thresholds[4], 3);  // five at most
  const AbkVarMeta& s = g_table[1];
  EXPECT_STREQ(s.Unit, "keep");  // absent: left as it was
  EXPECT_FLOAT_EQ(s.Factor, 1);  // absent number: its default
  EXPECT_FLOAT_EQ(s.Offset, 0);  // beyond float range: the default
  // RangeMax came as the string "NaN", not as a number, and gives 0 as well.
  EXPECT_FLOAT_EQ(s.RangeMax, 0);
  EXPECT_STREQ(s.Symbol, "n");
  EXPECT_EQ(g_table[2].Unit[0], 0);  // the mailbox Temp is another kind
}

TEST(AbkLists, RemoteLookups) {
  ABK_ClearRemoteVarTable();
  StrCopyBounded(ABK_SessionVars[0].Name, "Temp", ABK_NAME_SIZE);
  ABK_SessionVars[0].Kind = 2;
  StrCopyBounded(ABK_SessionVars[2].Name, "Behind", ABK_NAME_SIZE);  // behind a free record
  // The lookup goes by the exact name, so "temp" in the next check finds nothing.
  EXPECT_EQ(ABK_FindRemoteVariable("Temp"), &ABK_SessionVars[0]);
  EXPECT_EQ(ABK_FindRemoteVariable("temp"), nullptr);
  // Record 1 has an empty name, which ends the search before record 2 is reached. Session records
  // must therefore be filled without gaps.
  EXPECT_EQ(ABK_FindRemoteVariable("Behind"), nullptr);
  EXPECT_EQ(ABK_FindRemoteMailbox("Temp"), nullptr);
  ABK_ClearRemoteVarTable();
  EXPECT_EQ(ABK_FindRemoteVariable("Temp"), nullptr);
}

TEST(AbkConnection, RequestHeadCarriesTheHostLine) {
  ABKcli_ResetPool();
  AbkHttpConnection* c = ABKcli_Create();
  AbkHttpConnection* d = ABKcli_Create();
  ASSERT_TRUE(c && d);
  // The pool holds two connections. A third request gets a null pointer, which callers must check
  // for.
  EXPECT_EQ(ABKcli_Create(), nullptr);
  const uint8_t server[4] = {10, 0, 0, 5};
  // The address is written straight into the connection and no connect is made. The request text
  // is built in tx all the same, which is what this test reads.
  std::memcpy(c->serverAddress, server, 4);
  c->serverPort = 80;
  ABKcli_SendRequest(c, HTTP_GET, "/abk/variables/var_list", 0, nullptr);
  // The Host line pads each part of the address to three digits and names the port even when it is
  // 80.
  EXPECT_EQ(std::string(c->tx, size_t(c->txLength)),
            "GET /abk/variables/var_list HTTP/1.1\r\nHost: 010.000.000.005:80\r\n\r\n");
  // The body lies at the start of tx, the same buffer the request is built in. SendRequest has to
  // move it behind the head before writing the head, or the head would overwrite it.
  StrCopyBounded(c->tx, "{\"VarList\":[]}", ABK_BUFFER_SIZE);
  ABKcli_SendRequest(c, HTTP_POST, "/p", 0, c->tx);
  EXPECT_EQ(std::string(c->tx, size_t(c->txLength)),
            "POST /p HTTP/1.1\r\nHost: 010.000.000.005:80\r\nContent-Type:application/json\r\n"
            "Content-Length: 14\r\n\r\n{\"VarList\":[]}");
  // One byte more than the buffer has left once the head's room is set aside, so the request is
  // refused with -1.
  std::string big(ABK_BUFFER_SIZE - ABK_HEAD_ROOM + 1, 'x');
  EXPECT_EQ(ABKcli_SendRequest(c, HTTP_POST, "/p", 0, big.c_str()), -1);
  ABKcli_Destroy(&c);
  EXPECT_EQ(c, nullptr);
  // The connection d is still taken, so this one can be had because Destroy gave its place back.
  EXPECT_NE(ABKcli_Create(), nullptr);
  ABKcli_ResetPool();
}

namespace {

// Runs whole sessions against the Python server. The socket layer, the connection pool, the
// session table and the wait window outlive a test, so SetUp resets them each time.
class AbkSession : public ::testing::Test {
 protected:
  void SetUp() override {
    WSock_ResetModule();
    ABKcli_ResetPool();
    ABK_ClearRemoteVarTable();
    PleaseWait_Reset();
    ToolSet.ShowTransMessages = 1;
    // Sleeps and lingering take no time; waits still end by real time.
    Clock_SetManual(true);
    Clock_SetManualStep(1000);
    // Throws away log lines of earlier tests, so that a later DrainLog returns this test's own.
    DrainLog();
  }
  void TearDown() override {
    // The hook, the manual clock and the pool are global; left set, they would act on tests
    // outside this fixture.
    PleaseWait_SetPumpHook(nullptr);
    Clock_SetManual(false);
    ABKcli_ResetPool();
  }
  // Starts the Python server in a mode; its port, 0 when it did not start.
  static uint16_t Start(PyProcess& server) {
    const std::string line = server.ReadLine(5000);
    // rfind with position 0 is a prefix test: "port 40123" gives 40123, while an empty or
    // different line gives 0, on which the tests stop.
    return line.rfind("port ", 0) == 0 ? uint16_t(std::stoi(line.substr(5))) : 0;
  }
  int Read(uint16_t port) {
    const uint8_t localhost[4] = {127, 0, 0, 1};
    return ABK_ReadVariableListsFromServer(localhost, port, error, sizeof error);
  }
  static std::vector<std::string> PeerLines(PyProcess& server) {
    std::vector<std::string> lines;
    // An empty result ends the collection, so the lines must have been printed soon after the
    // session. The tests call this once Read has returned.
    for (std::string l; !(l = server.ReadLine(300)).empty();) lines.push_back(l);
    return lines;
  }
  // Looks through the whole table by name and kind. Unlike ABK_FindRemoteVariable it does not stop
  // at a free record.
  static const AbkVarMeta* Find(const char* name, uint32_t kind) {
    for (const AbkVarMeta& r : ABK_SessionVars)
      if (r.Kind == kind && std::strcmp(r.Name, name) == 0) return &r;
    return nullptr;
  }
  // Starts with text, so that a call that does not write to the buffer can be told from one that
  // empties it.
  char error[200] = "untouched";
};

}  // namespace

TEST_F(AbkSession, ReadsListsAndMetaData) {
  for (const char* mode : {"normal", "pieces"}) {
    SCOPED_TRACE(mode);
    PyProcess server("abk_server.py", {mode});
    const uint16_t port = Start(server);
    ASSERT_NE(port, 0);
    // SetUp ran once for both modes. Without this, records from the first pass could satisfy the
    // checks of the second.
    ABK_ClearRemoteVarTable();
    EXPECT_EQ(Read(port), 1) << error;
    const AbkVarMeta* temp = Find("Temp", 1);
    ASSERT_NE(temp, nullptr);
    EXPECT_STREQ(temp->Unit, "degC");
    EXPECT_FLOAT_EQ(temp->Factor, 0.5f);
    EXPECT_FLOAT_EQ(temp->Thresholds[1], 120);
    ASSERT_NE(Find("Pressure", 1), nullptr);
    EXPECT_FLOAT_EQ(Find("Pressure", 1)->Offset, 0);  // 1e39 does not fit a float
    EXPECT_STREQ(Find("Mbox1", 2)->Comment, "first mailbox");
    EXPECT_NE(Find("Mbox2", 2), nullptr);

    const std::vector<std::string> peer = PeerLines(server);
    const std::string host = "host 127.000.000.001:" + std::to_string(port);
    // Four requests give six lines: a host line for each, and a post line after it for the third
    // and the fourth. The size is asserted first because the indexes below rely on it.
    ASSERT_EQ(peer.size(), 6u) << Joined(peer);
    for (int i : {0, 1, 2, 4}) EXPECT_EQ(peer[size_t(i)], host);
    EXPECT_EQ(peer[3], "post /abk/variables/var_meta ok 3 application/json");
    EXPECT_EQ(peer[5], "post /abk/variables/mailbox_meta ok 2 application/json");
    const std::vector<std::string> log = DrainLog();
    // The log shows the address without padding, unlike the Host line above.
    const std::string at = "Server at 127.0.0.1:" + std::to_string(port);
    EXPECT_TRUE(Contains(log, at + " reported 3 variable(s)")) << Joined(log);
    EXPECT_TRUE(Contains(log, at + " reported 2 mailbox(es)"));
    EXPECT_TRUE(Contains(log, at + " reported 3 var-meta(s)"));
    // Two mailboxes are listed but one gets metadata. Mbox2 keeps its record regardless, as
    // checked above.
    EXPECT_TRUE(Contains(log, at + " reported 1 mbox-meta(s)"));
    EXPECT_TRUE(Contains(log, "Disconnecting from 127.0.0.1"));
  }
}

TEST_F(AbkSession, ThousandNamesGoBackAsJson) {
  PyProcess server("abk_server.py", {"many"});
  const uint16_t port = Start(server);
  ASSERT_NE(port, 0);
  EXPECT_EQ(Read(port), 1) << error;
  // The last of 1024 names. With names of nine characters the body that goes back is 1024 * 12 - 1
  // + 14 = 12301 bytes, within the buffer of 16384.
  EXPECT_NE(Find("Var_01023", 1), nullptr);
  const std::vector<std::string> peer = PeerLines(server);
  EXPECT_TRUE(Contains(peer, "post /abk/variables/var_meta ok 1024 ")) << Joined(peer);
}

TEST_F(AbkSession, FailuresReachTheErrorText) {
  struct Case {
    const char* mode;
    const char* error;  // the start of the error text
  } cases[] = {
      {"html", "Unexpected: <html><body><h1>Not an openABK server"},
      {"big", "Header (500 byte) + Content (16000 byte) won't fit in buffer (16384 byte) !"},
      {"nolength", "Unexpected: "},  // the head alone: no content
      {"silent", "Couldn't send request, client didn't say why"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The step stays raised for the rest of the loop, so this mode belongs at the end. SetUp sets
    // it back for the next test.
    if (std::strcmp(c.mode, "silent") == 0) Clock_SetManualStep(50000);  // one-second waits, quickly
    PyProcess server("abk_server.py", {c.mode});
    const uint16_t port = Start(server);
    ASSERT_NE(port, 0);
    EXPECT_EQ(Read(port), 0);
    EXPECT_EQ(std::string(error).rfind(c.error, 0), 0u) << error;
    // A failed session stores nothing, which is also why the table needs no clearing between
    // cases.
    EXPECT_EQ(ABK_SessionVars[0].Name[0], 0);
  }
}

TEST_F(AbkSession, RefusedPortAndNoConnection) {
  // A port nothing listens on: the socket layer's text.
  int probe = WSock_Socket(WSOCK_TCP);
  const uint8_t localhost[4] = {127, 0, 0, 1};
  // Port 0 lets the system choose a free port. The probe does not listen on it and is closed
  // before the connect, which is therefore refused.
  WSock_Bind(probe, localhost, 0);
  const uint16_t port = WSock_LocalPort(probe);
  WSock_Close(probe);
  EXPECT_EQ(Read(port), 0);
  EXPECT_STREQ(error, WSock_ErrorText(WSAECONNREFUSED));
  EXPECT_TRUE(Contains(DrainLog(), "Failed to connect 127.0.0.1:" + std::to_string(port) + ", "));
  // Both connections taken: nothing happens, the error text stays empty.
  AbkHttpConnection* a = ABKcli_Create();
  AbkHttpConnection* b = ABKcli_Create();
  EXPECT_EQ(Read(port), 0);
  // The buffer still held the refusal text from above, so the session empties it even when it gets
  // no connection.
  EXPECT_STREQ(error, "");
  ABKcli_Destroy(&a);
  ABKcli_Destroy(&b);
}

TEST_F(AbkSession, StopEndsBeforeTheNextRequest) {
  PyProcess server("abk_server.py", {"normal"});
  const uint16_t port = Start(server);
  ASSERT_NE(port, 0);
  // The user presses Stop while the first request is under way.
  PleaseWait_SetPumpHook([] {
    // Runs while the session waits and goes by the window's first line, so Stop falls inside a
    // request and not between two.
    if (std::strstr(PleaseWait_Snapshot(false).line1, "Waiting for response")) PleaseWait_RequestStop();
  });
  // Stop is not a failure: the request under way is finished and its variables are stored, but the
  // mailbox list is not asked for.
  EXPECT_EQ(Read(port), 1);
  EXPECT_NE(Find("Temp", 1), nullptr);
  EXPECT_EQ(Find("Mbox1", 2), nullptr);
  // A single host line shows that one request reached the server.
  EXPECT_EQ(PeerLines(server).size(), 1u);
  EXPECT_FALSE(PleaseWait_Visible());
}

TEST_F(AbkSession, OversizedResponseNeverCompletes) {
  PyProcess server("abk_server.py", {"big"});
  const uint16_t port = Start(server);
  ASSERT_NE(port, 0);
  AbkHttpConnection* c = ABKcli_Create();
  const uint8_t localhost[4] = {127, 0, 0, 1};
  // Works on the connection without the session, so that its state can be read after the failure.
  ASSERT_EQ(ABKcli_StartConnect(c, localhost, port, 3000), 1);
  ABKcli_SendRequest(c, HTTP_GET, "/abk/variables/var_list", 1000, nullptr);
  // Ends at the first result other than 1, or after 50 rounds, so that a response that stays
  // pending cannot hang the test.
  for (int i = 0; i < 50 && ABKcli_Exchange(c, 100) == 1;) ++i;
  EXPECT_STREQ(c->errorText, "Header (500 byte) + Content (16000 byte) won't fit in buffer (16384 byte) !");
  EXPECT_NE(c->responseState, 2);
  // The head was read to its end at byte 500 before the content was refused: 500 + 16000 = 16500
  // is more than 16384.
  EXPECT_EQ(c->contentStart, 500);
  ABKcli_Destroy(&c);
}
