// The simulated terminal runs headless on the real clock, its node 5 a client
// of a CAN-via-UDP bus that an independent CANopen master (npm "canopen", in
// master.js) serves and drives; the master's script gives the verdict.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appeditors/cop_cfg_grids.h"
#include "appl_test_hooks.h"
#include "can_test_util.h"
#include "cop_setup.h"
#include "canopen/master_peer.h"
#include "can/can_intf_settings.h"
#include "can/cvudp.h"
#include "can/ucan.h"
#include "canopen/ccm.h"
#include "canopen/cop_slave.h"
#include "devices/tim_timebase.h"
#include "model/appl_data.h"
#include "project/appl_file.h"
#include "model/device_types.h"
#include "platform/clock.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_reset.h"
#include "runtime/display_vars.h"
#include "windows/lcd_emu_form.h"
#include "shell/heartbeat.h"
#include "shell/main_form.h"
#include "shell_env.h"
#include "shell/shell_helpers.h"
#include "base/msg_log.h"
#include "base/tool_settings.h"
#include "devices/device_setup.h"
#include "runtime/sim_calls.h"
#include "transfer/xut_prot.h"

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

  // The terminal's part of a request; none when the answer comes later.
  std::optional<std::string> Serve(const std::vector<std::string>& words, ClientTransfer& transfer) {
    if (words[2] == "APPLY_PDO_GRID") {
      // The main window's PDO grid, edited and applied: TPDO1 gets a new
      // COB-ID, type and mapping.
      StringGrid grid;
      CopCfg_FillPdoGrid(grid, 1, 0);
      grid.SetCell(2, 4, "0x1A5");
      grid.SetCell(3, 4, "254 (MANUF SPEC)");
      grid.SetCell(7, 4, "4007.01.20");
      CopCfg_ParsePdoGrid(grid);
      return std::string("applied");
    }
    if (words[2] == "DISPVAR") {
      std::string answer;
      char text[32];
      for (int v = 0; v < 4; ++v) {
        APPL_ReadMappedVar(uint16_t(v));
        std::snprintf(text, sizeof text, "%s%.10g", v ? " " : "", APPL_VarValues()[v].scaled_double);
        answer += text;
      }
      return answer;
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
                          50000,  // 5 s: the master's process may be slow to answer on a busy machine
                          uint8_t(read ? 1 : 0),
                          ClientTransfer::Done};
      tCopKernel r = CcmSdocStartTransfer(&p);
      if (r) {
        transfer.running = false;
        return "start-failed " + std::to_string(r);
      }
      return std::nullopt;
    }
    return "unknown";
  }
  // The master's script against the terminal; each pass of the terminal
  // starts with what polls the communication.
  void RunMaster(const std::function<void()>& poll, const char* script = "master.js") {
    MasterPeer master;
    std::string why;
    const int port = master.Start(script, &why);
    ASSERT_GT(port, 0) << why;

    cantest::LoopbackClientSettings(&CanIntf_Settings, uint16_t(port));
    ReopenCanInterface();
    ASSERT_EQ(UCAN_Ready, 1) << UCAN_StatusText;
    // The application reset restarts the protocols: the node starts.
    APPL_RestartProtocols(0);
    ASSERT_EQ(COP_IsRunning(), 1);

    ClientTransfer transfer;
    master.Run(
        [&] {
          poll();
          APPL_PollCommunication(0);
          if (transfer.running && ClientTransfer::done) {
            transfer.running = false;
            char text[48];
            std::snprintf(text, sizeof text, "%d %lX ", int(ClientTransfer::result.transferState),
                          static_cast<unsigned long>(ClientTransfer::result.abortCode));
            master.Answer(transfer.tag, text + ToHex(transfer.buffer, ClientTransfer::count));
          }
        },
        [&](const std::vector<std::string>& words) { return Serve(words, transfer); });
    master.ExpectPassed();
  }
};

TEST_F(CanopenMaster, NodeAnswersAnIndependentMasterOverCanViaUdp) { RunMaster([] { PollCommunication(); }); }

// An edited PDO grid applied in the tool reaches the node's dictionary (the
// terminal's pass writes the PDO parameters and saves them), where the master
// reads it by SDO.
TEST_F(CanopenMaster, AppliedPdoGridReachesTheNodesDictionary) {
  for (EEP_PdoChnl& p : pdo_chnl) p = EEP_PdoChnl{};
  pdo_chnl[3] = EEP_PdoChnl{0x185, 0, 255, 0, 0, {0x40040120, 0, 0, 0, 0, 0, 0, 0}};
  RunMaster(
      [] {
        PollCommunication();
        XUT_Prot_ReceiveOnTerminal();
      },
      "pdo_grid.js");
  EXPECT_EQ(PdoParamsPending, 0);
  for (EEP_PdoChnl& p : pdo_chnl) p = EEP_PdoChnl{};
}

// The same checks (the heartbeat and SYNC timing among them) with the tool's
// main and simulator windows up (offscreen): the communication is polled by
// the yield that also lets the windows work.
class CanopenMasterWithWindows : public CanopenMaster {
 protected:
  void SetUp() override {
    UsePrivateToolFolder(dir_);
    HasAdminRights = 1;
    DoNotSaveConfiguration = 1;
    app_ = MakeQtApplication();
    form_ = std::make_unique<TMainForm>();
    form_->Timer1->stop();
    lcd_ = std::make_unique<TLcdEmuForm>();
    form_->show();
    lcd_->show();
    QCoreApplication::processEvents();
    CanopenMaster::SetUp();
  }
  void TearDown() override {
    CanopenMaster::TearDown();
    lcd_.reset();
    form_.reset();
    app_.reset();
    UserStore_SetPath("");
    MsgLog_ResetModule();
  }
  TempDir dir_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<TMainForm> form_;
  std::unique_ptr<TLcdEmuForm> lcd_;
};

TEST_F(CanopenMasterWithWindows, NodeAnswersAnIndependentMasterOverCanViaUdp) {
  RunMaster([] { MainWindowYield(); });
}

}  // namespace
