// The Transfer menu without widgets: its captions and enabling, the serial
// port's checks before a transfer, send, read, remote connect, the
// file-transfer utility's start and title, the COM port list and the PC's
// IPv4 addresses. The main window implements TransferUiPort.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "shell/tool_commands.h"

struct TransferMenuView {
  std::string connectionCaption;  // "Connection &Parameters : " and the medium
  bool mediumAvailable;
  std::string canCaption;
  bool canChecked, serialChecked, udpChecked;
  std::string localIpCaption, remoteIpCaption, serialNumberCaption;
  bool readEnabled, sendEnabled, fontsEnabled, snapshotEnabled, firmwareEnabled;
};
// What the menu shows for the settings now.
TransferMenuView TransferMenu_View();

// SerialBaudrate, or 19200 when it lies outside 1200..115200.
int32_t TransferBaudrate();
// 1 when the tool's serial port is open; else the problem box and 0.
int CheckSerialPortOpen();
// Stops the simulated terminal and reopens the serial port with the transfer
// bit rate (asking first when the application changed the rate); 1 when ready.
int PrepareSerialTransfer();
// Opens the serial port with the transfer bit rate (character format bytes
// cleared); 1, or the driver's error box and 0.
int OpenTransferPort();
// Before a CAN transfer: 1, nothing shown.
int ConfirmTransferPort(const char* caption, const char* hint);

class TransferUiPort {
 public:
  virtual ~TransferUiPort() = default;
  virtual void CloseSimulatorWindow() {}
  virtual void ShowErrorsTab() {}
  // The application check before sending; 0 when the user does not send a faulty one.
  virtual int ConfirmApplication(const char* caption) { (void)caption; return 1; }
};

// Send with or without flashing; the result of Transfer_Start, or 0.
int TransferCmd_SendProgram(ToolCommandPort& tools, TransferUiPort& ui, int withFlash);
// Send the user fonts (transfer mode 4); the result of Transfer_Start, or 0.
int TransferCmd_SendFonts(ToolCommandPort& tools, TransferUiPort& ui);
// Read the application from the terminal; the result of Transfer_Start, or 0.
int TransferCmd_ReadProgram(ToolCommandPort& tools, TransferUiPort& ui);
// Connect a terminal for remote control; the result of Transfer_Start, or 0.
int TransferCmd_ConnectRemote(ToolCommandPort& tools, TransferUiPort& ui);

// The file-transfer utility's window flags for the medium.
int32_t FtuFlagsForMedium(int32_t medium);
// The window's title for the flags ("XUT File Transfer via ...").
std::string FtuWindowTitle(int32_t flags);
// Opens the client, starts the transfer and shows the window; 0 when it could not start.
int TransferCmd_StartFileTransferUtility(ToolCommandPort& tools, const char* preselected, const char* localFolder, int32_t option,
                                        const char* remoteMask);
// The application's user fonts as "%s.fnt" names, each ended by a zero byte,
// the list by another.
std::string UserFontFileList();

// What the connection parameters and the openABK read ask and show; the main
// window answers with its dialogs.
class TransferAskPort {
 public:
  virtual ~TransferAskPort() = default;
  // The text dialog: *text holds the proposal and gets the entry (at most
  // maxLength characters); 1 on OK.
  virtual int EditText(const char* prompt1, const char* prompt2, int32_t helpContext, int32_t maxLength,
                       const char* defaultText, std::string* text) = 0;
  // The number dialog: the number entered, initial unless closed with OK.
  virtual int32_t EditNumber(const char* prompt1, const char* prompt2, int32_t helpContext, int32_t initial) = 0;
  // The list dialog: the chosen item's index, -1 when cancelled or none chosen.
  virtual int ChooseItem(const char* prompt1, const char* prompt2, int32_t helpContext,
                         const std::vector<std::string>& items, int selected) = 0;
  virtual void ShowMessage(const char* text, const char* caption, int32_t helpContext) = 0;
  virtual void ShowOpenAbkWindow() = 0;
};

// "Remote IP": the address and port typed go into RemoteIP; 1 when entered.
int TransferCmd_EditRemoteIp(TransferAskPort& ask);
// "Remote serial number": the number entered goes into RemoteSerialNumber.
void TransferCmd_EditRemoteSerialNumber(TransferAskPort& ask);
// "Local IP": one of the PC's IPv4 addresses goes into LocalIP; 1 when chosen.
int TransferCmd_SelectLocalIp(TransferAskPort& ask);
// Asks for the openABK server's address (RemoteIP's, port 8080 when it has
// none), reads its definitions and shows the openABK window, or says what failed.
void TransferCmd_ReadAbkDefinitionsFromServer(TransferAskPort& ask);

// The openABK server's address as typed ("a.b.c.d[:port]", port 0 is 8080):
// stored in RemoteIP, the remote variable table cleared and the variable and
// mailbox lists read. 1 read, 0 failed (error text), -1 the text does not parse.
int TransferCmd_ReadAbkDefinitions(const char* text, char* error, int errorSize);

// The COM-port combo's items: "none / don't occupy" and "COM<n>  <path>" for the
// devices present, or "COM<n> *INVALID*" for a wanted port that is not there.
struct ComPortItems {
  std::vector<std::string> texts;
  std::vector<int> numbers;  // 0 for "none"
  int selected;              // -1 none
};
ComPortItems ComPortComboItems(int wanted);

// The PC's IPv4 addresses in dotted form (at most max).
std::vector<std::string> LocalIPv4Addresses(int max = 10);
