// The script socket library: scripts run in the virtual machine on the test
// clock against python3 socket peers; the clock moves only by hand, so the
// peers get real time for their bytes and deadlines pass when a test says so.
#include <unistd.h>

#include <string>

#include "script_fixture.h"
#include "platform/clock.h"
#include "platform/wsock.h"
#include "py_process.h"
#include "runtime/interp/interp_state.h"
#include "script/inet.h"
#include "base/trace.h"

namespace {

// A port nobody uses right now on 127.0.0.1.
int FreePort(int kind) {
  // Binding to port 0 makes the system choose a free port, which is then read back. The socket is
  // closed before returning because the script binds the same number itself. The kind matters, as
  // TCP and UDP ports are separate sets.
  int s = WSock_Socket(kind);
  static const uint8_t loopback[4] = {127, 0, 0, 1};
  WSock_Bind(s, loopback, 0);
  int port = WSock_LocalPort(s);
  WSock_Close(s);
  return port;
}

// "port N" of a peer.
int PeerPort(PyProcess& peer) {
  // rfind with position 0 tests only the start of the line, and substr(5) drops the word and its
  // space. Any other line, an empty one included, gives 0, which callers treat as a failed start.
  std::string line = peer.ReadLine();
  return line.rfind("port ", 0) == 0 ? std::stoi(line.substr(5)) : 0;
}

// A python peer listening with the backlog; its port (0 when it did not start).
int ListeningPeer(PyProcess& peer, int backlog) {
  if (!peer.Started()) return 0;
  peer.WriteLine("listen " + std::to_string(backlog));
  return PeerPort(peer);
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, because an empty one is found at every position.
std::string Replace(std::string text, const std::string& what, const std::string& by) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
    text.replace(at, what.size(), by);
  return text;
}

// Runs scripts slice by slice against a peer process while the test clock stands still. Its
// RunToEnd hides the base class version: it returns true when the script ended, by finishing or by
// an error, so tests check errorCode separately. Start must come first, because it compiles the
// script and sets goFlag, which the slices here do not set.
class InetTest : public ScriptRunTest {
 protected:
  void SetUp() override {
    // The base reset comes first, giving a fresh runtime before the socket modules are set up on
    // top of it. The injected address makes inet.my_addr the same on every machine, and the TCP
    // trace mask lets Traced find the library's entries.
    ScriptRunTest::SetUp();
    Clock_SetManual(true);
    WSock_ResetModule();
    static const uint8_t loopback[4] = {127, 0, 0, 1};
    WSock_InjectOwnAddress(loopback);
    Inet_ResetModule();
    Trace_ResetModule();
    Trace_EnableMask = TRACE_TCP;
  }
  // These modules and the clock are global to the test process, so sockets left open by a script
  // and the manual clock must not reach the next test.
  void TearDown() override {
    Inet_ResetModule();
    WSock_ResetModule();
    Trace_ResetModule();
    Clock_SetManual(false);
  }

  // ASSERT_EQ leaves only this function, not the calling test, so after a failed compile the test
  // carries on without goFlag having been set here.
  void Start(const std::string& source) {
    ASSERT_EQ(Compile(source), 0) << ctx()->errorText;
    ctx()->goFlag = 1;
  }
  void Slice() { Script_RunSlice(host(), 500, 1); }
  // An error counts as an end too, which keeps the waiting loops from running out their full time
  // on a stopped script.
  bool Ended() { return ctx()->run.mainEnded || host()->errorCode; }
  // The operation number counts only while waitFlag is set, so 0 stands for a script that is not
  // waiting. The tests below meet 11 for inet.connect and 13 for inet.recv.
  int WaitOperation() { return ctx()->run.waitFlag ? ctx()->run.waitOperation : 0; }

  // Runs slices until the condition holds, giving a peer at most ms of real
  // time; the test clock stays where it is.
  template <typename Condition>
  bool RunUntil(Condition done, int ms = 5000) {
    // The condition is tested before Ended, so a script that meets it in its last slice still
    // counts as a success. Each pass sleeps one real millisecond. Passing a condition that is
    // always false simply gives the peer time for its bytes, with the test clock unmoved.
    for (int i = 0; i < ms; ++i) {
      Slice();
      if (done()) return true;
      if (Ended()) return false;
      usleep(1000);
    }
    return false;
  }
  bool RunToEnd() {
    return RunUntil([this] { return Ended(); });
  }
  bool RunUntilWaiting(int operation) {
    return RunUntil([this, operation] { return WaitOperation() == operation; });
  }
  // A line of the peer while the script runs.
  std::string Answer(PyProcess& peer, const std::string& command) {
    peer.WriteLine(command);
    // The callback keeps the script running while the reply is awaited; otherwise a peer that
    // needs bytes or a connection from the script would block both sides.
    return peer.ReadLine(5000, [this] { Slice(); });
  }
  static bool Traced(const char* text) {
    char line[TRACE_TEXT_SIZE];
    // Reads the trace without emptying it, so several texts can be looked for in turn, whereas Log
    // drains the message queue on each call.
    for (int i = 0; i < Trace_GetCount(); ++i) {
      Trace_EntryToText(i, line, sizeof line);
      if (std::string(line).find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// The peer only listens at first: the system completes the connection from the backlog, so connect
// and both sends finish before the peer accepts. The script then stops in its first recv, and the
// test feeds the bytes in pieces.
TEST_F(InetTest, TcpEchoSendsTypedBytesAndReceivesAnIntAndALine) {
  PyProcess peer("tcp_peer.py", {});
  const int port = ListeningPeer(peer, 1);
  ASSERT_GT(port, 0);
  Start(Replace(
      "var\nint s;\nint r;\nint n1;\nint n2;\nint i;\nint got;\nint got2;\nint st;\nstring line;\nstring line2;\n"
      "string peer;\nendvar\n"
      "s = inet.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)\n"
      "r = inet.connect(s, 1000, \"127.0.0.1:PORT\")\n"
      "st = inet.getsockstate(s)\n"
      "peer = inet.getpeername(s)\n"
      "n1 = inet.send(s, 1000, 258, \"xy\")\n"
      "n2 = inet.send(s, 1000, 258, \"xy\")\n"
      "line = \"old\"\n"
      "got = inet.recv(s, 1000, &i, &line)\n"
      "line2 = \"keep\"\n"
      "got2 = inet.recv(s, 200, &line2)\n"
      "end_script\n",
      "PORT", std::to_string(port)));
  ASSERT_TRUE(RunUntilWaiting(13)) << Log();
  EXPECT_EQ(Int("r"), 0);
  EXPECT_EQ(Int("st"), 5);  // SCKS_CONNECTED
  EXPECT_EQ(Text("peer"), "127.0.0.1:" + std::to_string(port));
  // The int takes four bytes and the text two, without a terminator, so each send counts 6.
  EXPECT_EQ(Int("n1"), 6);
  EXPECT_EQ(Int("n2"), 6);
  EXPECT_STREQ(ctx()->run.waitLabel, "inet.recv");
  EXPECT_EQ(Answer(peer, "accept"), "accepted");
  // 258 is 0x102 and travels low byte first as 02 01 00 00, followed by 78 79 for the text; the
  // twelve bytes are the two sends back to back.
  EXPECT_EQ(Answer(peer, "recv 12"), "got 020100007879020100007879");

  // Two bytes of the int: the recv goes on waiting.
  EXPECT_EQ(Answer(peer, "send 7856"), "sent");
  RunUntil([] { return false; }, 50);
  EXPECT_EQ(WaitOperation(), 13);
  EXPECT_EQ(Int("i"), 0);
  EXPECT_EQ(Text("line"), "old");
  // 34 12 completes the earlier 78 56 to 0x12345678, and the rest is the line with its line end.
  // Four bytes of int and four of text give the count 8.
  EXPECT_EQ(Answer(peer, "send 341261620d0a"), "sent");
  ASSERT_TRUE(RunUntil([this] { return Int("got") != 0; })) << Log();
  EXPECT_EQ(Int("got"), 8);
  EXPECT_EQ(Int("i"), 0x12345678);
  EXPECT_EQ(Text("line"), "ab\r\n");

  // "abc" without a line end: the string keeps its value; after 200 ms the count so far, 0.
  EXPECT_EQ(WaitOperation(), 13);
  EXPECT_EQ(Answer(peer, "send 616263"), "sent");
  RunUntil([] { return false; }, 50);
  // The deadline is 200 ms on the test clock. At 199 the recv must still wait, and the one further
  // millisecond must end it, which pins the limit exactly.
  Clock_AdvanceMs(199);
  Slice();
  EXPECT_EQ(WaitOperation(), 13);
  Clock_AdvanceMs(1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(host()->errorCode, 0);
  EXPECT_EQ(Int("got2"), 0);
  EXPECT_EQ(Text("line2"), "keep");
  EXPECT_EQ(ctx()->depth, 0u);
  EXPECT_TRUE(Traced("Inet: created new socket"));
}

// inet.accept does not wait, so the script polls it in a loop until a handle above 0 comes back.
// The peer plays the client here.
TEST_F(InetTest, ScriptServerAcceptsAnswersAndCloses) {
  const int port = FreePort(WSOCK_TCP);
  Start(Replace(
      "var\nint s;\nint b;\nint l;\nint c;\nint n;\nint sent;\nint st;\nstring line;\nstring peer;\nendvar\n"
      "s = inet.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)\n"
      "b = inet.bind(s, PORT)\n"
      "l = inet.listen(s, 1)\n"
      "repeat\n"
      "c = inet.accept(s)\n"
      "until c > 0\n"
      "st = inet.getsockstate(c)\n"
      "peer = inet.getpeername(c)\n"
      "n = inet.recv(c, 1000, &line)\n"
      "sent = inet.send(c, 1000, \"echo:\", line)\n"
      "inet.close(c)\n"
      "inet.close(s)\n"
      "end_script\n",
      "PORT", std::to_string(port)));
  // One slice gets through bind and listen and into the accept loop, so the port is open before
  // the peer tries to connect.
  Slice();
  EXPECT_EQ(Int("b"), 0);
  EXPECT_EQ(Int("l"), 0);
  PyProcess peer("tcp_peer.py", {});
  ASSERT_TRUE(peer.Started());
  const std::string connected = Answer(peer, "connect " + std::to_string(port));
  ASSERT_EQ(connected.rfind("connected ", 0), 0u) << connected;
  EXPECT_EQ(Answer(peer, "send 68690d0a"), "sent");
  // The peer asks for ten bytes but the script sends nine and closes, so the peer's read ends
  // short at the close.
  EXPECT_EQ(Answer(peer, "recv 10"), "got 6563686f3a68690d0a");  // "echo:hi\r\n", then the close
  EXPECT_EQ(peer.ReadLine(), "eof");
  ASSERT_TRUE(RunToEnd()) << Log();
  EXPECT_EQ(host()->errorCode, 0);
  // The listener holds the first handle, so the accepted connection gets the second.
  EXPECT_EQ(Int("c"), 2);
  EXPECT_EQ(Int("st"), 3);  // SCKS_ACCEPTED
  // The peer reports its own port after the ten characters of the word connected and a space, and
  // that is the remote port the script must see.
  EXPECT_EQ(Text("peer"), "127.0.0.1:" + connected.substr(10));
  EXPECT_EQ(Int("n"), 4);
  EXPECT_EQ(Int("sent"), 9);
  const std::string p = std::to_string(port);
  // The space after the number keeps a longer port that starts with the same digits from matching.
  EXPECT_TRUE(Traced(("Inet : listening on port " + p + " ").c_str()));
  EXPECT_TRUE(Traced(("Inet : accepted connection on port " + p + " ").c_str()));
  EXPECT_TRUE(Traced("Inet: closed a socket"));
}

// One recv may draw on several datagrams, and a value may be split between them. The replies are
// sent only once the script is waiting in recv, after its own datagram has shown the peer is
// reachable.
TEST_F(InetTest, UdpRoundTripTakesValuesAcrossDatagrams) {
  PyProcess peer("udp_peer.py", {"127.0.0.1"});
  ASSERT_TRUE(peer.Started());
  const int peerPort = PeerPort(peer);
  ASSERT_GT(peerPort, 0);
  const int myPort = FreePort(WSOCK_UDP);
  Start(Replace(Replace("var\nint s;\nint b;\nint a;\nint n;\nint got;\nint i;\nword w;\nstring line;\nendvar\n"
                        "s = inet.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)\n"
                        "b = inet.bind(s, MYPORT)\n"
                        "a = inet.SetRemoteAddress(s, \"127.0.0.1:PEERPORT\")\n"
                        "n = inet.send(s, 1000, \"ping\", 7)\n"
                        "got = inet.recv(s, 1000, &i, &w, &line)\n"
                        "end_script\n",
                        "MYPORT", std::to_string(myPort)),
                "PEERPORT", std::to_string(peerPort)));
  ASSERT_TRUE(RunUntilWaiting(13)) << Log();
  EXPECT_EQ(Int("b"), 0);
  EXPECT_EQ(Int("a"), 0);
  // Four bytes of text and four of int leave in a single datagram, seen below as 70696e67 and
  // 07000000.
  EXPECT_EQ(Int("n"), 8);
  EXPECT_EQ(peer.ReadLine(), "got 127.0.0.1 " + std::to_string(myPort) + " 70696e6707000000");
  peer.WriteLine("send " + std::to_string(myPort) + " 0403");
  // The first datagram brought only 04 03. This one adds 02 01 to finish the int as 0x01020304,
  // then ef be for the word 0xBEEF and four bytes of line, so the count is 4 + 2 + 4 = 10.
  peer.WriteLine("send " + std::to_string(myPort) + " 0201efbe6f6b0d0a");
  ASSERT_TRUE(RunToEnd()) << Log();
  EXPECT_EQ(host()->errorCode, 0);
  EXPECT_EQ(Int("got"), 10);
  EXPECT_EQ(Int("i"), 0x01020304);
  EXPECT_EQ(Int("w"), 0xBEEF);
  EXPECT_EQ(Text("line"), "ok\r\n");
}

// A close by the peer delivers an unfinished line, unlike a timeout, which leaves the string
// alone: the first recv gives 2 and the text ab. Only the next recv, with nothing left to read,
// reports -6 and keeps its string, and the socket's state and last error then agree with it.
TEST_F(InetTest, PeerCloseEndsTheLineThenGivesClosed) {
  PyProcess peer("tcp_peer.py", {});
  const int port = ListeningPeer(peer, 1);
  ASSERT_GT(port, 0);
  Start(Replace("var\nint s;\nint r;\nint n1;\nint n2;\nint st;\nint e;\nstring line;\nstring line2;\nendvar\n"
                "s = inet.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)\n"
                "r = inet.connect(s, 1000, \"127.0.0.1:PORT\")\n"
                "n1 = inet.recv(s, 1000, &line)\n"
                "line2 = \"keep\"\n"
                "n2 = inet.recv(s, 1000, &line2)\n"
                "st = inet.getsockstate(s)\n"
                "e = inet.getlasterror(s)\n"
                "end_script\n",
                "PORT", std::to_string(port)));
  ASSERT_TRUE(RunUntilWaiting(13)) << Log();
  EXPECT_EQ(Answer(peer, "accept"), "accepted");
  EXPECT_EQ(Answer(peer, "send 6162"), "sent");
  EXPECT_EQ(Answer(peer, "close"), "closed");
  ASSERT_TRUE(RunToEnd()) << Log();
  EXPECT_EQ(host()->errorCode, 0);
  EXPECT_EQ(Int("n1"), 2);
  EXPECT_EQ(Text("line"), "ab");
  EXPECT_EQ(Int("n2"), -6);  // SOCK_ECLOSED
  EXPECT_EQ(Text("line2"), "keep");
  EXPECT_EQ(Int("st"), 7);  // SCKS_CLOSED
  EXPECT_EQ(Int("e"), -6);
}

// With backlog 0 and the queue filled by the peer itself, the connect can neither succeed nor be
// refused, so only the deadline can end it.
TEST_F(InetTest, ConnectHeldPendingByAFullListenerTimesOutAfter500Ms) {
  PyProcess peer("tcp_peer.py", {});
  const int port = ListeningPeer(peer, 0);
  ASSERT_GT(port, 0);
  EXPECT_EQ(Answer(peer, "fill"), "filled");
  Start(Replace("var\nint s;\nint r;\nint e;\nint done;\nendvar\n"
                "s = inet.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)\n"
                "r = inet.connect(s, 500, \"127.0.0.1:PORT\")\n"
                "e = inet.getlasterror(s)\n"
                "done = 1\n"
                "end_script\n",
                "PORT", std::to_string(port)));
  Slice();
  ASSERT_EQ(WaitOperation(), 11) << Log();
  EXPECT_STREQ(ctx()->run.waitLabel, "inet.connect");
  // The pending connect is already logged with code 10035 although it has not failed for good. The
  // script sees no result until the deadline, when r becomes -8.
  EXPECT_NE(Log().find("inet.connect failed : \"A non-blocking socket operation could not be completed "
                       "immediately\" (10035)"),
            std::string::npos);
  RunUntil([] { return false; }, 100);  // real time passes; the connect stays pending
  // As the real pause above has no effect on the deadline, 499 ms leaves the connect waiting and
  // the next millisecond ends it.
  Clock_AdvanceMs(499);
  Slice();
  EXPECT_EQ(WaitOperation(), 11);
  EXPECT_EQ(Int("done"), 0);
  Clock_AdvanceMs(1);
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Int("r"), -8);  // SOCK_ETIMEOUT
  EXPECT_EQ(Int("e"), -8);
  EXPECT_EQ(Int("done"), 1);
}

// There are four socket records. The fifth request gives -5, and handle 9 shows how each member
// answers a handle that does not exist: -1 for the state, -2 for the others and an empty peer
// name, all without stopping the script.
TEST_F(InetTest, FifthSocketBadHandlesAndRefusedKinds) {
  Start(
      "var\nint h1;\nint h2;\nint h3;\nint h4;\nint h5;\nint bad;\nint st9;\nint le9;\nint b9;\nint l9;\n"
      "int a9;\nint c9;\nint st4;\nstring p9;\nendvar\n"
      "h1 = inet.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)\n"
      "h2 = inet.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)\n"
      "h3 = inet.socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)\n"
      "h4 = inet.socket(AF_INET, SOCK_STREAM, 0)\n"
      "h5 = inet.socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)\n"
      "st9 = inet.getsockstate(9)\n"
      "le9 = inet.getlasterror(9)\n"
      "p9 = inet.getpeername(9)\n"
      "b9 = inet.bind(9, 4000)\n"
      "l9 = inet.listen(9, 1)\n"
      "a9 = inet.accept(9)\n"
      "c9 = inet.connect(9, 100, \"127.0.0.1:1\")\n"
      "inet.close(h4)\n"
      "st4 = inet.getsockstate(h4)\n"
      "bad = inet.socket(AF_INET, 3, 0)\n"
      "end_script\n");
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(host()->errorCode, 0) << ctx()->errorText;
  // Packs the four handles into one decimal number, so a single check proves they are 1, 2, 3 and
  // 4 in order of creation.
  EXPECT_EQ(Int("h1") * 1000 + Int("h2") * 100 + Int("h3") * 10 + Int("h4"), 1234);
  EXPECT_EQ(Int("h5"), -5);  // SOCK_EMEMNOTAVAIL
  EXPECT_EQ(Int("st9"), -1);
  EXPECT_EQ(Int("le9"), -2);
  EXPECT_EQ(Text("p9"), "");
  EXPECT_EQ(Int("b9"), -2);
  EXPECT_EQ(Int("l9"), -2);
  EXPECT_EQ(Int("a9"), -2);
  EXPECT_EQ(Int("c9"), -2);
  EXPECT_EQ(Int("st4"), -1);  // closed: free again
  // Closing h4 freed a record first, so this call fails because of its socket type with -1, and
  // not with the -5 of a full table.
  EXPECT_EQ(Int("bad"), -1);  // a raw socket is refused; the record stays taken
  EXPECT_NE(Log().find("inet.socket failed : \"The socket type is not supported in this address family\" (10044)"),
            std::string::npos);
  EXPECT_TRUE(Traced("Inet: FAILED to create socket"));
}

TEST_F(InetTest, ScriptErrorsOfTheMembers) {
  // These lines compile and fail only when run. Receiving needs references to supported types, so
  // both n by value and a reference to the double f are type conflicts, and the long send passes
  // nine values after the handle and the timeout.
  struct Case {
    const char* line;
    int error;
  } cases[] = {
      {"n = inet.send(9, 100, 1)", IE_ILLEGAL_HANDLE},
      {"n = inet.recv(1, 100, n)", IE_TYPE_CONFLICT},
      {"n = inet.recv(1, 100, &f)", IE_TYPE_CONFLICT},
      {"n = inet.send(1, 100, f)", IE_TYPE_CONFLICT},
      {"n = inet.send(1, 100, 1, 2, 3, 4, 5, 6, 7, 8, 9)", IE_WRONG_ARG_COUNT},
      {"inet.gethostname = \"x\"", IE_READ_ONLY},
      {"inet.my_addr[0] = 5", IE_READ_ONLY},
  };
  for (const Case& c : cases) {
    Start(std::string("var\nint n;\ndouble f;\nendvar\nn = inet.socket(AF_INET, SOCK_DGRAM, 0)\n") + c.line +
          "\nend_script\n");
    RunToEnd();
    EXPECT_EQ(host()->errorCode, c.error) << c.line;
    // Picks out the recv that was given n by value, the one case whose message text is checked as
    // well.
    if (c.error == IE_TYPE_CONFLICT && std::string(c.line).find("100, n)") != std::string::npos) {
      EXPECT_STREQ(ctx()->errorText, "inet.recv expects REFERENCES");
    }
    // There is no SetUp between passes, and Ended treats a leftover error code as the end of the
    // script, so it is cleared by hand.
    host()->errorCode = 0;
  }
  // These mistakes are found by the compiler, so the code comes from Compile and nothing is run.
  struct Refused {
    const char* line;
    int error;
  } refused[] = {
      {"n = inet.close(1)", IE_PROC_ONLY},
      {"n = inet.connect(1, 5)", IE_MISSING_ARG},
  };
  for (const Refused& r : refused) {
    EXPECT_EQ(Compile(std::string("var\nint n;\nendvar\n") + r.line + "\n"), r.error) << r.line;
    host()->errorCode = 0;
  }
}

TEST_F(InetTest, OwnAddressAndHostName) {
  Start("var\nint whole;\nint b0;\nint b3;\nint b4;\nstring host;\nendvar\n"
        "whole = inet.my_addr\n"
        "b0 = inet.my_addr[0]\n"
        "b3 = inet.my_addr[3]\n"
        "b4 = inet.my_addr[4]\n"
        "host = inet.gethostname\n"
        "inet.getsockstate(1)\n"
        "end_script\n");
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(host()->errorCode, 0) << ctx()->errorText;
  EXPECT_EQ(Int("whole"), 0x0100007F);
  EXPECT_EQ(Int("b0"), 127);
  EXPECT_EQ(Int("b3"), 1);
  EXPECT_EQ(Int("b4"), 0);
  EXPECT_EQ(Text("host"), WSock_GetHostName());
  EXPECT_EQ(ctx()->depth, 0u) << "a member's value is dropped in a statement";
}

// The mapping is a plain lookup, so no fixture is needed. Different codes may share a script code,
// such as 10061 and 10065 with -11, and still keep separate texts. An unlisted code like 12345
// gives -1 and a fixed text.
TEST(InetErrors, WinsockCodesMapToScriptCodesAndTexts) {
  struct Row {
    int code;
    int32_t script;
    const char* text;
  } rows[] = {
      {10035, -4, "A non-blocking socket operation could not be completed immediately"},
      {10036, -9, "A blocking operation is currently executing"},
      {10038, -2, "An operation was attempted on something that is not a socket"},
      {10053, -6, "An established connection was aborted by the software in your host machine"},
      {10054, -54, "An existing connection was forcibly closed by the remote host"},
      {10056, -56, "A connect request was made on an already connected socket"},
      {10060, -8, "A connection attempt failed because the connected party did not respond in time"},
      {10061, -11, "No connection could be made for various possible reasons"},
      {10065, -11, "A socket operation was attempted to an unreachable host"},
      {11001, -10, "No such host is known"},
      {12345, -1, "unknown WSA-error-code"},
  };
  for (const Row& r : rows) {
    // Starting from null makes the text check fail if the call does not set the pointer.
    const char* text = nullptr;
    EXPECT_EQ(Inet_MapWsaError(r.code, &text), r.script) << r.code;
    EXPECT_STREQ(text, r.text) << r.code;
  }
  // The table's other codes all give SOCK_ERROR with a text of their own.
  const int others[] = {10004, 10009, 10013, 10014, 10022, 10024, 10037, 10048, 10055, 10057, 10071,
                        10091, 10093, 10101, 10112, 11002, 11004};
  for (int code : others) {
    const char* text = nullptr;
    const int32_t script = Inet_MapWsaError(code, &text);
    EXPECT_STRNE(text, "unknown WSA-error-code") << code;
    // Two of these codes have a script code of their own, 10055 with -55 and 10057 with -57; the
    // other fifteen give -1.
    EXPECT_EQ(script, code == 10055 ? -55 : code == 10057 ? -57 : -1) << code;
  }
}

}  // namespace
