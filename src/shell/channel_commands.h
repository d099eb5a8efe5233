// The CANopen tabs' commands without the widgets: the SDO and PDO channel grids
// (fill, check, apply, default PDO identifiers, the PDO dialogs a row opens),
// the SYNC and NMT fields, the node IDs, the frame counters' reset and the
// EDS/DCF export. The main window implements ChannelTabPort, tests record.
#pragma once
#include <cstdint>
#include <string>

#include "toolbase/file_dialog_request.h"
#include "toolbase/string_grid.h"

class ToolCommandPort;

// The grids' models: the SDO clients and the PDO channels take the user's
// edits, the SDO servers are shown only.
extern StringGrid ChanSdoClientGrid, ChanSdoServerGrid, ChanPdoGrid;

class ChannelTabPort {
 public:
  virtual ~ChannelTabPort() = default;
  // The identifiers are shown in hexadecimal ("hex" of the ID format).
  virtual bool HexIds() { return true; }
  // The grids show their models again: all three, or the PDO grid only.
  virtual void ShowChannelGrids(bool pdoOnly) { (void)pdoOnly; }
  // The status line: the identifier collision, "" when there is none.
  virtual void ShowChannelStatus(const char* problem) { (void)problem; }
  // The SYNC and NMT fields and checks from the configuration.
  virtual void ShowCanopenConfig() {}
  // The dialogs a PDO row opens; 1 when confirmed.
  virtual int AskPdoCommParameters(int32_t object) {
    (void)object;
    return 0;
  }
  virtual int AskPdoMapping(const char* title, uint32_t* entries, int32_t count) {
    (void)title, (void)entries, (void)count;
    return 0;
  }
  // 1 and the chosen path, or 0 when cancelled.
  virtual int ChooseSaveFile(const FileDialogRequest& request, std::string* chosen) {
    (void)request, (void)chosen;
    return 0;
  }
  // The EDS/DCF creator writes the file.
  virtual void RunEdsCreator(const char* path) { (void)path; }
};

// Bit 0: the grids are filled from the channel tables (bit 3: the PDO grid's
// narrow columns); the identifiers are checked in every case.
void ChanCmd_Refresh(ChannelTabPort& port, int32_t flags);
// The collision check of the CAN identifiers into the status line; true when clean.
bool ChanCmd_Check(ChannelTabPort& port);
// The SDO client and PDO grids into the channel tables. A cell that holds no
// number refuses the whole apply with a warning box; the grids keep the text.
bool ChanCmd_Apply(ChannelTabPort& port);
// The ID format was switched: the grids are read in the old format and shown
// in the new one; false when they were refused (the format switches back).
bool ChanCmd_SwitchIdFormat(ChannelTabPort& port);
// The PDO identifiers by the terminal's node ID.
void ChanCmd_DefaultPdoIds(ChannelTabPort& port);
// The communication parameters or the mapping of a PDO grid row (1..6); the
// grids are applied first, other rows do nothing.
void ChanCmd_EditPdoComm(ChannelTabPort& port, int32_t row);
void ChanCmd_EditPdoMapping(ChannelTabPort& port, int32_t row);
// A double click on a PDO cell: the mapping columns open the mapping, the
// communication columns the parameters.
void ChanCmd_PdoCellDoubleClick(ChannelTabPort& port, int32_t col, int32_t row);

// The CANopen tab's text fields and checks; nothing while the fields are filled.
enum class ChanField { SyncId, SyncInterval, BootupTime };
void ChanCmd_SetField(ChanField field, const char* text);
enum class ChanOption { ReceiveSync, SendSync, NmtSlave, NmtMaster };
void ChanCmd_SetOption(ChannelTabPort& port, ChanOption option, bool on);

// A node-ID field (terminal != 0: the terminal's, else the simulated one's):
// true when the ID was stored (the settings are written at once where allowed).
bool ChanCmd_SetNodeId(ToolCommandPort& tool, int terminal, const char* text);

// The frame counters and the error frames shown start again from 0.
void ChanCmd_ClearFrameCounters();

// The EDS (dcf 0) or DCF export: the file is chosen, an existing one only
// overwritten after Yes, then the creator writes it.
void ChanCmd_ExportEdsDcf(ChannelTabPort& port, int dcf);
