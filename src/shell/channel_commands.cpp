/*
 * Carries out the commands of the channel tabs through a ChannelTabPort, which does the showing
 * and asking. The grids are an editing copy: ChanCmd_Refresh fills them from the configuration
 * tables and ChanCmd_Apply checks them and writes them back. The PDO dialogs apply the grids
 * first, so that typed text is stored before the refill replaces it. While UiUpdateCounter is
 * above zero, changes of fields and options are ignored, because they come from filling the
 * controls and not from the user.
 */
#include "shell/channel_commands.h"

#include <unistd.h>

#include <cstdio>

#include "appeditors/cop_cfg_grids.h"
#include "appeditors/cop_tab_rules.h"
#include "base/msg_log.h"
#include "base/overwrite_question.h"
#include "base/tool_link.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "base/translation.h"
#include "can/ucan.h"
#include "model/appl_data.h"
#include "model/appl_file_state.h"
#include "platform/guards.h"
#include "platform/message_box.h"
#include "shell/message_panel.h"
#include "shell/tool_commands.h"
#include "toolbase/window_state.h"

// The server grid is for display only: ChanCmd_Apply reads back just the client and the PDO grid.
StringGrid ChanSdoClientGrid, ChanSdoServerGrid, ChanPdoGrid;

namespace {

// The texts of the export dialogs: German for language 49.
const char* Lang(const char* english, const char* german) { return Language == LANGUAGE_GERMAN ? german : english; }

int Hex(ChannelTabPort& port) { return port.HexIds() ? 1 : 0; }

// Integer arithmetic widens the operands, hence the casts. Flags 3 with bit 2 switched off gives
// 1.
void SetFlag(uint8_t& flags, uint8_t bit, bool on) { flags = on ? uint8_t(flags | bit) : uint8_t(flags & ~bit); }

// After a dialog changed the channel tables.
void AfterTablesChanged(ChannelTabPort& port) {
  MarkApplicationModified();
  // 119 is 64 + 32 + 16 + 4 + 2 + 1: bit 1 refills the grids, while bit 8 is not set, so the PDO
  // grid is filled with 0 as its last argument.
  ChanCmd_Refresh(port, 119);
}

}  // namespace

void ChanCmd_Refresh(ChannelTabPort& port, int32_t flags) {
  UiUpdateGuard filling;
  if (flags & 1) {
    const int hex = Hex(port);
    CopCfg_FillSdoClientGrid(ChanSdoClientGrid, hex);
    CopCfg_FillSdoServerGrid(ChanSdoServerGrid, hex);
    CopCfg_FillPdoGrid(ChanPdoGrid, hex, (flags & 8) ? 1 : 0);
    port.ShowChannelGrids(false);
  }
  // Runs for any flags, so the status line follows the tables even when the grids are not
  // refilled.
  ChanCmd_Check(port);
}

bool ChanCmd_Check(ChannelTabPort& port) {
  const char* problem = CopCfg_CheckCanIds();
  port.ShowChannelStatus(problem);
  // An empty text, not null, means that no problem was found.
  return problem[0] == 0;
}

bool ChanCmd_Apply(ChannelTabPort& port) {
  std::string problem;
  // Both grids are checked before either is read, so a refused entry leaves the tables as they
  // were. The message is that of the first grid that fails.
  if (!CopCfg_CheckSdoGrid(ChanSdoClientGrid, &problem) || !CopCfg_CheckPdoGrid(ChanPdoGrid, &problem)) {
    ShowMessageBox(problem.c_str(), nullptr, MB_OK | MB_ICONWARNING, 0);
    return false;
  }
  {
    // The enclosing block ends this guard before ChanCmd_Refresh sets up its own.
    UiUpdateGuard reading;
    CopCfg_ReadSdoGrid(ChanSdoClientGrid);
    CopCfg_ParsePdoGrid(ChanPdoGrid);
    MarkApplicationModified();
  }
  ChanCmd_Refresh(port, 119);
  return true;
}

// The grids still hold text in the old ID format, so it is stored before the switch; false means
// that an entry was refused. During a programmatic update nothing is applied and the switch may go
// on.
bool ChanCmd_SwitchIdFormat(ChannelTabPort& port) { return UiUpdateCounter > 0 || ChanCmd_Apply(port); }

void ChanCmd_DefaultPdoIds(ChannelTabPort& port) {
  // The defaults go straight into the tables. Text typed into the PDO grid but not yet applied is
  // lost in the refill below.
  CopCfg_SetDefaults();
  MarkApplicationModified();
  UiUpdateGuard filling;
  CopCfg_FillPdoGrid(ChanPdoGrid, Hex(port), 0);
  port.ShowChannelGrids(true);
}

void ChanCmd_EditPdoComm(ChannelTabPort& port, int32_t row) {
  const int32_t object = CopTab_PdoCommObject(row);
  // Object 0 marks a row without communication parameters. If the grids cannot be applied, the
  // dialog does not open.
  if (!object || !ChanCmd_Apply(port)) return;
  if (port.AskPdoCommParameters(object)) AfterTablesChanged(port);
}

void ChanCmd_EditPdoMapping(ChannelTabPort& port, int32_t row) {
  const int32_t channel = CopTab_PdoChannelOfRow(row);
  if (channel < 0 || !ChanCmd_Apply(port)) return;
  char title[80];
  CopTab_PdoMappingTitle(row, title, sizeof title);
  // The dialog works directly on the channel's eight mapping entries, so there is nothing to copy
  // back afterwards.
  if (port.AskPdoMapping(title, pdo_chnl[channel].ma, 8)) AfterTablesChanged(port);
}

void ChanCmd_PdoCellDoubleClick(ChannelTabPort& port, int32_t col, int32_t row) {
  // The row is selected even if the column opens no dialog, as with 0, 1 and 6.
  ChanPdoGrid.currentRow = row;
  if (col >= 7 && col <= 14) ChanCmd_EditPdoMapping(port, row);
  else if (col >= 2 && col <= 5) ChanCmd_EditPdoComm(port, row);
}

void ChanCmd_SetField(ChanField field, const char* text) {
  if (UiUpdateCounter > 0) return;
  switch (field) {
    case ChanField::SyncId:
      // Only a setter that reports success marks the application modified; the boot-up time below
      // has no such result and marks it each time.
      if (CopTab_SetSyncId(text)) MarkApplicationModified();
      break;
    case ChanField::SyncInterval:
      if (CopTab_SetSyncInterval(text)) MarkApplicationModified();
      break;
    case ChanField::BootupTime:
      CopTab_SetBootupTime(text);
      MarkApplicationModified();
      break;
  }
}

void ChanCmd_SetOption(ChannelTabPort& port, ChanOption option, bool on) {
  if (UiUpdateCounter > 0) return;
  switch (option) {
    // sf and nf each hold two independent switches, 1 and 2, so receiving and sending SYNC
    // together gives 3.
    case ChanOption::ReceiveSync: SetFlag(canopen_cfg.sf, 1, on); break;
    case ChanOption::SendSync: SetFlag(canopen_cfg.sf, 2, on); break;
    case ChanOption::NmtSlave: SetFlag(canopen_cfg.nf, 1, on); break;
    case ChanOption::NmtMaster: SetFlag(canopen_cfg.nf, 2, on); break;
  }
  MarkApplicationModified();
  port.ShowCanopenConfig();
}

bool ChanCmd_SetNodeId(ToolCommandPort& tool, int terminal, const char* text) {
  if (UiUpdateCounter > 0 || EditorStartupPending) return false;
  // Any result other than 1 means there is nothing to save.
  if (CopTab_SetNodeId(terminal, text) != 1) return false;
  ToolCmd_SaveSettingsNow(tool, CopTab_MaySaveSettingsNow());
  return true;
}

void ChanCmd_ClearFrameCounters() {
  RxFrameCounter = 0;
  TxFrameCounter = 0;
  // The bus statistics keep counting and are not cleared. Their present total becomes the new
  // base: after 40 error frames the base is 40 and the shown count 0.
  MsgPanel.errorFrameBase = int32_t(UCAN_BusStats.errorFrames);
  MsgPanel.errorFramesShown = 0;
}

void ChanCmd_ExportEdsDcf(ChannelTabPort& port, int dcf) {
  FileDialogRequest request{};
  if (dcf) {
    request.title = Lang("Generate CANopen Device Configation File", "Erzeuge CANopen Device Configation File");
    request.defaultExt = "DCF";
    request.filter = "Device Configuration Files (*.dcf)|*.DCF";
  } else {
    request.title = Lang("Generate CANopen Electronic Datasheet", "Erzeuge CANopen Electronic Datasheet");
    request.defaultExt = "EDS";
    request.filter = "Electronic Datasheets (*.eds)|*.EDS";
  }
  request.initialDir = ToolDirs.CANopenEDS;
  std::string chosen;
  // A cancelled dialog and an empty name both end the export without a message.
  if (!port.ChooseSaveFile(request, &chosen) || chosen.empty()) return;
  if (chosen.size() > 255) {  // a cut name would be another file
    LogPrintf(MSG_LEVEL_WARNING, "%s", Tr("Error: the file name is too long."));
    return;
  }
  // The overwrite question comes last, when the name is known to be usable, and a refusal leaves
  // the existing file alone.
  if (!MayWriteOver(chosen.c_str(), ProductTitle, MB_ICONQUESTION)) return;
  port.RunEdsCreator(chosen.c_str());
}
