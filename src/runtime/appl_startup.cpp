/*
 * Brings up the simulated terminal in two stages and supplies its basic screens and soft keys.
 * APPL_HardwareInit sets up the devices and raises APPL_HardwareReady as its last step; MainInit
 * then prepares storage, boot picture, network servers and main window and ends in APPL_Reset. A
 * click on a soft key passes through APPL_MainWindowProc into the key buffer, where the loop of
 * APPL_ConfirmBox reads it like a key press. The static Impl functions are handed out through the
 * table that APPL_StartupInstallCalls fills, so that has to happen before the table is used.
 */
#include "runtime/appl_startup.h"
#include "model/appl_calls.h"

#include "runtime/interp_command.h"

#include <cstdarg>
#include <cstdio>

#include "can/can_intf_settings.h"
#include "can/ucan.h"
#include "canopen/node_scan.h"
#include "devices/adc_beeper.h"
#include "devices/audio.h"
#include "devices/audio_recorder.h"
#include "devices/file_system.h"
#include "devices/gui.h"
#include "devices/key_matrix.h"
#include "devices/ser_port.h"
#include "devices/storage.h"
#include "devices/sys_menu.h"
#include "devices/sys_services.h"
#include "devices/text_menu.h"
#include "devices/tim_timebase.h"
#include "display/disp_bitmaps.h"
#include "display/disp_boxes.h"
#include "display/disp_colors.h"
#include "display/disp_page.h"
#include "display/disp_text.h"
#include "display/lcd/lcd_driver.h"
#include "display/lcd/lcd_fonts.h"
#include "display/lcd/lcd_text.h"
#include "model/appl_data.h"
#include "base/common_text.h"
#include "model/device_types.h"
#include "model/terminal_memory.h"
#include "net/XUT_HttpSrv.h"
#include "net/abk_server.h"
#include "net/udp_channels.h"
#include "platform/guards.h"
#include "runtime/appl_mainloop.h"
#include "runtime/appl_messages.h"
#include "runtime/appl_reset.h"
#include "runtime/appl_tick.h"
#include "runtime/sim_calls.h"
#include "script/cli_script_context.h"
#include "script/daq.h"
#include "base/trace.h"
#include "base/msg_log.h"
#include "base/please_wait.h"
#include "base/tool_settings.h"
#include "base/tool_state.h"
#include "transfer/serial_driver.h"
#include "transfer/t3964r.h"
#include "transfer/transfer.h"

SoftkeyButton APPL_Softkeys[4];
GuiWindow APPL_MainWindow;
int32_t APPL_DisplayOwner = -1;
// MainInit compares these four words with the same literal numbers, so a change here has to be
// made there too.
const uint16_t APPL_LayoutWords[4] = {0, 32, 64, 2304};

namespace {

constexpr int kSmallFont = FONT_6x8;
// The four buttons use this id plus their index, and APPL_MainWindowProc subtracts it again: id
// 12347 is soft key 2.
constexpr int32_t kSoftkeyFirstId = 12345;
constexpr int32_t kSoftkeyWidth = 64, kSoftkeyHeight = 24;
constexpr int kMediumFont = FONT_8x16;
// The web server's area for large responses.
constexpr uint32_t kHttpResponseArea = 0x300000;

// Does nothing while the wait box is hidden. The text goes through "%s", so a percent sign in it
// is not taken as a format.
void WaitText(const char* text) {
  if (PleaseWait_Visible()) PleaseWait_SetLine1("%s", text);
}

void SelectFont(int number) { LCD_SetFont(FONT_BuiltinBitmap[number]); }

// Whole screen as the window, white on black, draw mode 0, no inversion.
void PlainScreen() {
  LCD_SetClipWindow(nullptr, 0);
  DISP_SetColors(7, 0);
  LCD_SetDrawMode(0);
  LCD_SetInverseDisplay(0);
}

}  // namespace

void APPL_HardwareInit() {
  ADC_ResetRegisters();
  Trace_Init();
  // 11-bit identifiers reach 0x7FF; only larger ones are marked as 29-bit.
  for (int i = 0; i < TRACE_BLACKLIST_SIZE; ++i) Trace_SetBlacklistEntry(i, ToolSet.TraceExcludeCanID[i]);
  Daq_ResetAssignments();
  BEEP_Init();
  // The list is emptied before SYS_InitServices, so the EEPROM error that may be entered right
  // after it stays in the list.
  ErrList_Clear();
  SYS_InitServices();
  if (SYS_ConfigMemStatus.error_flag) ErrList_Add("Error reading config-EEPROM");
  TIM_Init();
  // The 10 ms schedule starts at the clock's present reading, wherever an
  // earlier run of the terminal left it.
  PollCommunication_Reset();
  APPL_ClearDigitalIo();
  APPL_ResetTimers();
  KEY_Init();
  WaitText("Init: Calling LCD_Init() ..");
  LCD_Init();
  LCD_Screen.blinkCountdown = 100;
  AUDIO_Init();
  AUDIO_SetSampleRate(11025);
  // A CAN channel that is still open from an earlier run is kept as it is; UCAN_Init runs only
  // when channel 0 is closed.
  if (!UCAN_IsChannelOpen(0)) {
    WaitText("Init: Calling UCAN_Init() ..");
    UCAN_Init(&CanIntf_Settings);
  }
  WaitText("Init: CAN_Init() done ..");
  APPL_FlushPendingMessage();
  int32_t baud = ToolSet.SerialBaudrate;
  // Rates outside 1200..115200 fall back to 19200, for example 0 or 230400; both limits themselves
  // are accepted.
  if (baud < 1200 || baud > 115200) baud = 19200;
  SER_Open(1, baud, 32);
  SER_Init();
  for (int i = 0; i < 3; ++i) APPL_FlushPendingMessage();
  NodeScanReset();
  T3964R_Init(0);
  Transfer_ResetPartnerInfo();
  GUI_Init();
  SYS_YieldToGui("init done");
  WaitText("Init almost done ..");
  APPL_SetPowerState(1);  // switched on
  // Raised last, so code that tests the flag finds the devices above set up.
  // APPL_StartupResetModule lowers it again.
  APPL_HardwareReady = 1;
}

void MainInit() {
  WaitText("MainInit: Interrupts off ...");
  WaitText("MainInit: initializing storage ..");
  APPL_TransferLineCount = 0;
  Transfer_ClearLoadCounters();
  STOR_Init(1);
  ApplLoop.shell_connected_shown = 0;
  DISP_ResetState(1);
  DISP_ClearBitmapStore();
  // Remembers whether a splash picture exists, because it decides below between redrawing the
  // picture and merely clearing the screen.
  bool splash = DISP_LoadSplashBitmap() != nullptr;
  if (splash) {
    LCD_ClearScreen();
    DISP_DrawSplashBitmap();
  }
  if (terminal_constants.bootup_display) {
    APPL_DrawBootScreen(0x07);
    // Drawing the boot text clears the whole screen, so the splash drawn before it is gone and has
    // to be painted a second time.
    if (splash) DISP_DrawSplashBitmap();
  } else if (!splash) {
    LCD_ClearScreen();
  }
  LCD_Update();
  if (APPL_LayoutWords[0] != 0 || APPL_LayoutWords[1] != 32 || APPL_LayoutWords[2] != 64 ||
      APPL_LayoutWords[3] != 2304) {
    LCD_ClearScreen();
    LCD_Printf("Library Error: wrong EEPROM adr defs");
  }
  // Gives the system menu at most 1000 display updates to finish its start; a menu that never
  // reports done cannot hold up the start-up here.
  for (int i = 0; i < 1000 && !SysMenu_StartupDone(); ++i) LCD_Update();
  UDP_InitChannels();
  APPL_RestartWebServer();
  ABK_ServerInit();
  // The serial file shell needs its transfer context before the first pass.
  APPL_ShellInit();
  WaitText("MainInit: reset application ..");
  GUI_Init();
  APPL_CreateMainWindow();
  // The three flags add up to 0x13: load the pages, restart the CAN protocols and clear the
  // non-volatile values as well. It comes after the main window exists and the servers are set up.
  APPL_Reset(0x01 | 0x02 | 0x10);
  WaitText("MainInit ready.");
}

void APPL_RestartWebServer() {
  // When HttpSrv_ClearState returns null there is no server to set up: the response area is then
  // not requested and nothing is started.
  if (HttpServer* server = HttpSrv_ClearState())
    HttpSrv_Init(server, TA_RegionPtr<uint8_t>("HttpResponseArea", kHttpResponseArea), kHttpResponseArea);
}

// With flags 0 just the title is drawn; APPL_ConfirmBox uses that as its background and goes on
// printing at the cursor. Bit 0x04 is not tested, so the 0x07 from MainInit shows the same as
// 0x03.
static void DrawBootScreenImpl(uint32_t flags) {
  PlainScreen();
  LCD_ClearScreen();
  DISP_SetColors(1, 6);
  if (LCD_GetWidth() <= 160) {
    LCD_SetDrawMode(6);
    SelectFont(kSmallFont);
    LCD_Printf(" Xuterian  ");
    LCD_Printf("\r\n");
    LCD_Printf("\r\n   CANopen Terminal  ");
    LCD_Printf("\r\n");
  } else {
    LCD_SetDrawMode(6);
    SelectFont(kMediumFont);
    LCD_SetZoom(1, 1);
    LCD_Printf(" ");
    LCD_ClearToEndOfLine();
    LCD_Printf("\r\n");
    LCD_SetZoom(1, 2);
    LCD_Printf("  CANopen Terminal (XUT)");
    LCD_Printf("\r\n");
    LCD_Printf("\r\n");
  }
  // The wide layout leaves double-height zoom and the title's colours and draw mode behind. They
  // are put back here because the lines below, and the text a caller prints afterwards, rely on
  // plain settings.
  LCD_SetZoom(1, 1);
  DISP_SetColors(7, 0);
  LCD_SetDrawMode(0);
  if (flags & 0x02) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    APPL_ReadClock(&y, &mo, &d, &h, &mi, &s);
    LCD_Printf("CurrDate: ");
    LCD_Printf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  }
  if (flags & 0x01) {
    LCD_Printf("\r\nSoftware: art%ld V%d.%d.%d-%d", long(APPL_FirmwareArticle), APPL_FirmwareVersion[0],
               APPL_FirmwareVersion[1], APPL_FirmwareVersion[2], APPL_FirmwareVersion[3]);
    LCD_Printf("\r\nCompiled: %s", APPL_FirmwareDateText());
  }
  if (flags & 0x08) {
    LCD_Printf("\r\nIP-addr.: %d.%d.%d.%d", NET_GetOwnIpAddress(0), NET_GetOwnIpAddress(1), NET_GetOwnIpAddress(2),
               NET_GetOwnIpAddress(3));
  }
}

static void ShowStatusScreenImpl(const char* text) {
  DISP_CloseOrphanWindows();
  LCD_SetClipWindow(nullptr, 0);
  LCD_SetDrawMode(0);
  LCD_SetZoom(1, 1);
  SelectFont(kSmallFont);
  LCD_SetInverseDisplay(0);
  DISP_SetColors(7, 0);
  DISP_SetTransparentColor(0xF0000000u);
  LCD_ClearScreen();
  // A null text leaves an empty screen, which is still sent to the display.
  if (text) LCD_PutString(text);
  LCD_Update();
}

static void ShowMessageNowImpl(const char* text) {
  DISP_MessageBoxPrintf(2, "%s", text ? text : "");
  // Updates the display at once, so the box is visible even if the caller goes on working without
  // returning to the main loop.
  LCD_Update();
}

void APPL_CreateMainWindow() {
  // The class record is static, so its address stays valid after this function has returned.
  static const GuiWindowClass kMainClass = {44, 0, APPL_MainWindowProc, 0, 0, nullptr, 0xC61A, 0, 8, 0, "MainWnd"};
  GUI_RegisterClass(&kMainClass);
  GUI_CreateWindow(&APPL_MainWindow, "MainWnd", nullptr, GUI_WS_MAINWND | GUI_WS_DISABLED, nullptr, 0, 0, 0, 0,
                   nullptr, 0);
  AudioRec_Create(&AudioRecorder, -1, -1, 0, nullptr, -1, -1);
  for (int i = 0; i < 4; ++i) {
    // Code 0 means no key: a click is then swallowed by APPL_MainWindowProc until
    // ShowSoftkeyButtonImpl assigns a real code.
    APPL_Softkeys[i].key_code = 0;
    GUI_CreateButton(&APPL_Softkeys[i].button, "", kSoftkeyFirstId + i, nullptr, 0, &APPL_MainWindow, 24, 80,
                     kSoftkeyWidth, kSoftkeyHeight);
  }
}

// Places one button, alone or in a centred row. Example for a display 320 wide and x = -3: the gap
// is 16, the automatic width 320 / 3 - 16 = 90 and the row starts at (320 - 90 - 2 * 106) / 2 = 9,
// so indexes 0, 1 and 2 land at 9, 115 and 221. An index outside 0..3 is returned unchanged and
// nothing is touched.
static int32_t ShowSoftkeyButtonImpl(int32_t index, int32_t x, int32_t y, const char* label, int32_t keyCode,
                                     int32_t flags, int32_t width) {
  int32_t count = x < 0 ? -x : 1;
  const int32_t displayWidth = LCD_GetWidth();
  const int32_t gap = displayWidth >= 320 ? 16 : 8;
  if (!label) label = " ";
  if (index < 0 || index > 3) return index;
  SoftkeyButton& b = APPL_Softkeys[index];
  GuiWindow* w = &b.button.window;
  b.key_code = keyCode;
  if (width < 0) {
    int32_t divisor = count;
    // A row of few buttons is sized as if it had at least three on a wide display or two on a
    // narrow one; a single button therefore does not fill the whole width.
    int32_t least = displayWidth >= 320 ? 3 : 2;
    if (divisor < least) divisor = least;
    width = displayWidth / divisor - gap;
  }
  GUI_SetFont(w, FONT_8x16, 0);
  if (GfxCanvas* c = GUI_GetWindowCanvas(w)) {
    GFX_SetFont(c, FONT_8x16, 0);
    // The 8 pixels are kept free for the button's edges; a label that does not fit gets the
    // narrower font of the same height.
    if (GFX_TextWidth(c, label) > width - 8) GUI_SetFont(w, FONT_6x16, 0);
  }
  if (x < 0) {
    int32_t start = (displayWidth - width - (count - 1) * (width + gap)) / 2;
    x = start + index * (width + gap);
  }
  // Negative y counts from the bottom: -1 on a display 240 high gives 207, and the 24 high button
  // ends at 231.
  if (y < 0) y = y + LCD_GetHeight() - 32;
  GUI_MoveWindow(w, x, y, width, kSoftkeyHeight, 1);
  GUI_SetWindowText(w, label);
  const uint32_t style = GUI_GetWindowStyle(w);
  // The style bit is set or removed explicitly, because the same button may carry it from an
  // earlier use.
  GUI_SetWindowStyle(w, (flags & 1) ? style | GUI_WS_NOENCODERKEYS : style & ~GUI_WS_NOENCODERKEYS);
  return GUI_ShowWindow(w, 4);
}

static void HideSoftkeyButtonsImpl() {
  for (SoftkeyButton& b : APPL_Softkeys) GUI_ShowWindow(&b.button.window, 0);
}

int32_t APPL_MainWindowProc(GuiWindow*, uint32_t message, GuiParam param, GuiParam) {
  // The low 16 bits of the parameter hold the control id and the upper 16 must be 0; other
  // commands and messages are reported as not handled.
  const uint32_t id = uint32_t(param) & 0xFFFF;
  if (message != GUI_WM_COMMAND || ((uint32_t(param) >> 16) & 0xFFFF) != 0 || id < uint32_t(kSoftkeyFirstId) ||
      id > uint32_t(kSoftkeyFirstId + 3))
    return GUI_NOT_HANDLED;
  int32_t key = APPL_Softkeys[id - kSoftkeyFirstId].key_code;
  if (key != 0) KEY_PutKey(uint8_t(key));
  return 0;
}

int32_t APPL_ConfirmBox(const char* text, uint32_t flags) {
  APPL_HideSoftkeyButtons();
  // YES (0x01) and Ok (0x08) share soft key 0, so the two bits together count as one button.
  int32_t count = ((flags & 0x09) ? 1 : 0) + ((flags & 0x02) ? 1 : 0) + ((flags & 0x04) ? 1 : 0);
  if (flags & 0x02) APPL_ShowSoftkeyButton(1, -count, -1, "No", 'n', 0, -1);
  if (flags & 0x04) APPL_ShowSoftkeyButton(2, -count, -1, "Cancel", 27, 0, -1);
  if (flags & 0x01) APPL_ShowSoftkeyButton(0, -3, -1, "YES", 13, 0, -1);
  else if (flags & 0x08) APPL_ShowSoftkeyButton(0, -count, -1, "Ok", 13, 0, -1);
  int32_t result = 0;
  while (result == 0) {
    SYS_YieldToGui("confirm");
    // The background is redrawn in each pass, which clears the screen and sets the cursor back;
    // otherwise the question would be printed again below itself.
    APPL_DrawBootScreen(0);
    LCD_Printf("\r\n");
    LCD_PutString(text ? text : "");
    if (flags & 0x10) LCD_Printf("\r\n\n Are you sure ?");
    LCD_Update();
    // Lets the windows handle their clicks, which put 13, 'n' or 27 into the key buffer; mouse and
    // keyboard thus share the test below.
    APPL_ProcessMessages(12);
    if (KEY_KeyHit()) {
      uint8_t key = KEY_GetKey();
      if (key == 13) result = 1;
      else if (key == 27) result = 3;
      else if (key == 'n') result = 2;
    }
    // A break request ends the wait without an answer, so the result stays 0 unless a key was
    // accepted in this same pass.
    if (BreakRequest) break;
    if (result == 0) SYS_Sleep10ms();
  }
  APPL_HideSoftkeyButtons();
  return result;
}

// 0x17 asks for YES, No, Cancel and the "Are you sure" line. No, Cancel and a break request all
// give false.
static bool AskAreYouSureImpl(const char* text) { return APPL_ConfirmBox(text, 0x17) == 1; }

void APPL_LockDisplay(int32_t owner) { APPL_DisplayOwner = owner; }
void APPL_UnlockDisplay(int32_t) { APPL_DisplayOwner = -1; }

void APPL_CardInsert() { APPL_CardState = 1; }
void APPL_ClearDigitalIo() {
  DigitalInputs = 0;
  DigitalOutputs = 0;
}
void APPL_OutputsHook() {}
int32_t APPL_PdoReconfigureHook() { return 0; }
void APPL_MainLoopHook() {}

int APPL_ReadClockFresh() {
  // Only this first call asks for a fresh reading; the date then comes from the same one, so the
  // two fit together around midnight. If it fails, the date is not read.
  if (!RTC_GetTime(1)) return 0;
  RTC_GetDate(0);
  return 1;
}

void APPL_ClearClock() {
  RTC_Now.hour = RTC_Now.minute = RTC_Now.second = RTC_Now.hundredths = 0;
  RTC_Now.year = 0;
  RTC_Now.month = RTC_Now.day = 0;
}

void APPL_ReadClock(int* year, int* month, int* day, int* hour, int* minute, int* second) {
  RTC_GetDate(1);
  RTC_GetTime(0);
  *year = RTC_Now.year;
  *month = RTC_Now.month;
  *day = RTC_Now.day;
  *hour = RTC_Now.hour;
  *minute = RTC_Now.minute;
  *second = RTC_Now.second;
}

void APPL_StartupResetModule() {
  APPL_HardwareReady = 0;
  APPL_ClearDigitalIo();
  APPL_TraceEnabled = 1;
  Trace_Init();
  // The soft keys and "MainWnd" are windows: the window system goes back to its start with them.
  GUI_ResetModule();
  for (SoftkeyButton& b : APPL_Softkeys) b = SoftkeyButton{};
  APPL_MainWindow = GuiWindow{};
  APPL_PendingErrorText[0] = 0;
  APPL_LockNesting = 0;
  APPL_DisplayOwner = -1;
}

void APPL_StartupInstallCalls(ApplCalls* calls) {
  calls->drawBootScreen = DrawBootScreenImpl;
  calls->showStatusScreen = ShowStatusScreenImpl;
  calls->showMessageNow = ShowMessageNowImpl;
  calls->showSoftkeyButton = ShowSoftkeyButtonImpl;
  calls->hideSoftkeyButtons = HideSoftkeyButtonsImpl;
  calls->askAreYouSure = AskAreYouSureImpl;
}
