// The simulated terminal runs headless on the real clock, its node 5 a client
// of a CAN-via-UDP bus that an independent CANopen master (npm "canopen", in
// master.js) serves and drives; the master's script gives the verdict.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "appl_test_hooks.h"
#include "can/can_test_util.h"
#include "canopen/cop_setup.h"
#include "canopen/node_script.h"
#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "canopen/ccm.h"
#include "canopen/cop_slave.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "model/device_types.h"
#include "platform/clock.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/display_vars.h"
#include "shell/heartbeat.h"
#include "shell/msg_log.h"
#include "shell/tool_settings.h"

namespace {

// One SDO client transfer the master asked for.
struct ClientTransfer {
  bool running = false;
  uint16_t client = 0;
  std::string tag;
  uint8_t buffer[256] = {};
  static inline bool done = false;
  static inline SdocResult result{};
  static inline uint16_t count = 0;
  static void Done(const SdocResult* r) {
    result = *r;
    SdocGetTransferSize(r->clientIndex, &count);
    done = true;
  }
};

std::vector<uint8_t> FromHex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

std::string ToHex(const uint8_t* data, size_t n) {
  std::string out;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", data[i]);
    out += two;
  }
  return out;
}

class CanopenMaster : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock_SetManual(false);
    TIM_ResetModule();
    CopTest_ResetNode(5);
    sdo_chnl[1] = EEP_SdoChnl{0x609, 0x589, 9};
    TestAppl_Clear();
    const uint16_t objects[4] = {0x4005, 0x4006, 0x4007, 0x4008};
    for (int v = 0; v < 4; ++v) {
      TestAppl_DefineVariable(("Shown" + std::to_string(v)).c_str(), v);
      APPL_VarDefs()[v].CopIndex = objects[v];
      APPL_VarDefs()[v].CopSubindex = 1;
    }
  }
  void TearDown() override {
    CopTest_StopNode();
    CanIntf_DefaultSettings(&CanIntf_Settings);
    TestAppl_Clear();
    for (EEP_SdoChnl& c : sdo_chnl) c = EEP_SdoChnl{};
  }

  // The terminal's part of a request; false when the answer comes later.
  bool Serve(const std::vector<std::string>& words, ClientTransfer& transfer, std::string* answer) {
    if (words.size() >= 3 && words[2] == "DISPVAR") {
      char text[32];
      for (int v = 0; v < 4; ++v) {
        APPL_ReadMappedVar(uint16_t(v));
        std::snprintf(text, sizeof text, "%s%.10g", v ? " " : "", APPL_VarValues()[v].scaled_double);
        *answer += text;
      }
      return true;
    }
    if (words.size() >= 7 && (words[2] == "SDOC_READ" || words[2] == "SDOC_WRITE")) {
      const bool read = words[2] == "SDOC_READ";
      std::vector<uint8_t> data = read ? std::vector<uint8_t>() : FromHex(words[6]);
      transfer = ClientTransfer{};
      transfer.running = true;
      transfer.tag = words[1];
      transfer.client = uint16_t(0x1280 + std::stoi(words[3]));
      for (size_t i = 0; i < data.size() && i < sizeof transfer.buffer; ++i) transfer.buffer[i] = data[i];
      ClientTransfer::done = false;
      SdocTransferParam p{transfer.client,
                          uint16_t(std::stoul(words[4], nullptr, 0)),
                          uint8_t(std::stoul(words[5], nullptr, 0)),
                          transfer.buffer,
                          uint16_t(read ? std::stoul(words[6]) : data.size()),
                          0,
                          uint8_t(read ? 1 : 0),
                          ClientTransfer::Done};
      tCopKernel r = CcmSdocStartTransfer(&p);
      if (r) {
        transfer.running = false;
        *answer = "start-failed " + std::to_string(r);
        return true;
      }
      return false;
    }
    *answer = "unknown";
    return true;
  }
};

TEST_F(CanopenMaster, NodeAnswersAnIndependentMasterOverCanViaUdp) {
  struct stat st{};
  ASSERT_EQ(stat((std::string(CANOPEN_TEST_DIR) + "/node_modules/canopen/package.json").c_str(), &st), 0)
      << "the npm package canopen is missing: run scripts/setup.sh";
  NodeScript master;
  std::string why;
  ASSERT_TRUE(master.Start(std::string(CANOPEN_TEST_DIR) + "/master.js", {}, &why)) << why;
  std::vector<std::string> transcript;
  int port = 0;
  const auto start = std::chrono::steady_clock::now();
  while (port == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20) && !master.Exited()) {
    for (const std::string& line : master.Lines()) {
      transcript.push_back(line);
      if (line.rfind("PORT ", 0) == 0) port = std::stoi(line.substr(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(port, 0) << "the master did not start its bus";

  cantest::LoopbackClientSettings(&CanIntf_Settings, uint16_t(port));
  ReopenCanInterface();
  ASSERT_EQ(UCAN_Ready, 1) << UCAN_StatusText;
  // The application reset restarts the protocols: the node starts.
  APPL_RestartProtocols(0);
  ASSERT_EQ(COP_IsRunning(), 1);

  ClientTransfer transfer;
  bool verdict = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    PollCommunication();
    APPL_PollCommunication(0);
    if (transfer.running && ClientTransfer::done) {
      transfer.running = false;
      char text[64];
      std::snprintf(text, sizeof text, "ACK %s %d %lX ", transfer.tag.c_str(),
                    int(ClientTransfer::result.transferState),
                    static_cast<unsigned long>(ClientTransfer::result.abortCode));
      master.Answer(text + ToHex(transfer.buffer, ClientTransfer::count));
    }
    for (const std::string& line : master.Lines()) {
      transcript.push_back(line);
      if (line.rfind("VERDICT PASS", 0) == 0) verdict = true;
      if (line.rfind("REQ ", 0) != 0) continue;
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string w; in >> w;) words.push_back(w);
      std::string answer;
      if (Serve(words, transfer, &answer)) master.Answer("ACK " + words[1] + " " + answer);
    }
    cantest::DrainLog();
    if (master.Exited()) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (const std::string& line : master.Lines()) {
    transcript.push_back(line);
    if (line.rfind("VERDICT PASS", 0) == 0) verdict = true;
  }
  std::string all;
  for (const std::string& line : transcript) all += line + "\n";
  EXPECT_TRUE(master.Exited()) << "the master did not finish\n" << all;
  EXPECT_EQ(master.status(), 0) << all;
  EXPECT_TRUE(verdict) << all;
  std::printf("%s", all.c_str());
}

}  // namespace
